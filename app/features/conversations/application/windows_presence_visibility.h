#pragma once

#include "core/async/clock.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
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
    // Asks for a fresh report; a changed value is announced through `changed`.
    virtual void resample() = 0;
    virtual void dispose() = 0;

signals:
    // Only real changes.
    void changed(std::optional<bool> visible);
};

// Reads the visibility from a sampler at start, on request and every 30 s, so a change the
// window did not announce is still noticed. Stands in until the host reports window visibility
// itself.
class SampledPresenceVisibility final : public WindowsPresenceVisibility {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds resampleInterval{30000};

    SampledPresenceVisibility(async::Clock& clock, std::function<std::optional<bool>()> sample,
                              QObject* parent = nullptr);

    std::optional<bool> last() const override { return _last; }
    void resample() override;
    void dispose() override;

private:
    std::function<std::optional<bool>()> _sample;
    std::optional<bool> _last;
    std::unique_ptr<async::Timer> _timer;
    bool _disposed = false;
};

// Seen while the window is exposed and neither hidden nor minimised; unknown without a window.
std::optional<bool> windowExposure(const QPointer<QWindow>& window);

}  // namespace trivalo::conversations
