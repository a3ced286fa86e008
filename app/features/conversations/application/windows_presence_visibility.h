#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/platform/binary_messenger.h"
#include "core/platform/encodable_value.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// Whether the app's window can be seen: true visible, false hidden, none unknown (nothing
// reported yet, or the host could not tell).
class WindowsPresenceVisibility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<bool> last() const = 0;
    // Asks for a fresh report; a changed value is announced through `changed`. The future
    // completes once the request has been handled; it never fails.
    virtual async::Future<void> resample() = 0;
    virtual void dispose() = 0;

signals:
    // Only real changes.
    void changed(std::optional<bool> visible);
};

// Reads the visibility from a sampler at start, on request and every 30 s, so a change the
// window did not announce is still noticed. Serves where no host channels exist.
class SampledPresenceVisibility final : public WindowsPresenceVisibility {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds resampleInterval{30000};

    SampledPresenceVisibility(async::Clock& clock, std::function<std::optional<bool>()> sample,
                              QObject* parent = nullptr);

    std::optional<bool> last() const override { return _last; }
    async::Future<void> resample() override;
    void dispose() override;

private:
    std::function<std::optional<bool>()> _sample;
    std::optional<bool> _last;
    std::unique_ptr<async::Timer> _timer;
    bool _disposed = false;
};

// The host's report of the main window ("trivalo/window_visibility", method "snapshot", and the
// events of "trivalo/window_visibility/events"), each a map {"protocolVersion": 1, "sequence",
// "visible"}. Only a report with a higher sequence than the last accepted one counts, so a late
// snapshot or an out-of-order event never overrides newer news. A failing channel makes the value
// unknown until the next valid report; the snapshot is asked for at start, on request and every
// 30 s, and one at a time.
class ChannelPresenceVisibility final : public WindowsPresenceVisibility {
    Q_OBJECT
public:
    static inline const QString methodChannelName = QStringLiteral("trivalo/window_visibility");
    static inline const QString eventChannelName = QStringLiteral("trivalo/window_visibility/events");
    static constexpr std::chrono::milliseconds resampleInterval{30000};
    static constexpr std::chrono::milliseconds snapshotLimit{2000};

    // How the host is reached; tests script both.
    struct HostChannels {
        std::function<QCoro::Task<platform::EncodableValue>()> snapshot;
        // Starts listening; `onFailure` stands for an error event and for the stream's end. The
        // returned function stops listening.
        std::function<std::function<void()>(std::function<void(const platform::EncodableValue&)> onEvent,
                                            std::function<void()> onFailure)>
            listen;
    };
    // `host` must outlive every call it serves.
    static HostChannels channelsOf(platform::BinaryMessenger& host);

    ChannelPresenceVisibility(async::Clock& clock, HostChannels channels, QObject* parent = nullptr);
    ~ChannelPresenceVisibility() override;

    std::optional<bool> last() const override { return _last; }
    async::Future<void> resample() override;
    void dispose() override;

    // The visible value of a well-formed report, else none (such a report is ignored).
    struct Report {
        std::int64_t sequence = 0;
        bool visible = false;
    };
    static std::optional<Report> reportOf(const platform::EncodableValue& payload);

private:
    void accept(const platform::EncodableValue& payload);
    void publish(std::optional<bool> value);
    void invalidate();
    static QCoro::Task<void> runSnapshot(QPointer<ChannelPresenceVisibility> self, async::Clock& clock,
                                         std::function<QCoro::Task<platform::EncodableValue>()> snapshot,
                                         std::uint64_t generation, std::int64_t sequence,
                                         async::Completer<void> done);

    async::Clock& _clock;
    HostChannels _channels;
    std::optional<bool> _last;
    std::int64_t _sequence = 0;
    std::uint64_t _generation = 0;
    std::optional<async::Future<void>> _inFlight;
    std::function<void()> _stopListening;
    std::unique_ptr<async::Timer> _timer;
    bool _disposed = false;
};

// Seen while the window is exposed and neither hidden nor minimised; unknown without a window.
std::optional<bool> windowExposure(const QPointer<QWindow>& window);

}  // namespace trivalo::conversations
