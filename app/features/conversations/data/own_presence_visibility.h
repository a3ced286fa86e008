#pragma once

#include "base/json_reading.h"
#include "core/async/clock.h"
#include "features/conversations/data/realtime_companions.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// Tells the server whether the signed-in user is to be seen as present. The wish is published
// with the acknowledged "presence:visibility" until the server confirms it, and again every 30 s,
// because an unconfirmed wish would leave the user shown (or hidden) against their will.
// One publication waits at a time; a wish that changes meanwhile follows as soon as it ends.
class PresenceVisibilityPublisher final : public QObject, public RealtimeVisibilityCompanion {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds acknowledgementLimit{5000};
    static constexpr std::chrono::milliseconds repeatInterval{30000};
    static constexpr int quickRetries = 3;

    using Acknowledge = std::function<void(std::optional<formatting::Json> value)>;
    // Emits "presence:visibility"; throws when the socket is down. `acknowledge` gets none on a
    // time-out or error.
    using Send = std::function<void(const formatting::Json& payload, Acknowledge acknowledge)>;

    PresenceVisibilityPublisher(async::Clock& clock, Send send,
                                std::function<void(const QString& label)> observe = {},
                                QObject* parent = nullptr);
    ~PresenceVisibilityPublisher() override;

    PresenceVisibilityPublisher(const PresenceVisibilityPublisher&) = delete;
    PresenceVisibilityPublisher& operator=(const PresenceVisibilityPublisher&) = delete;

    bool isVisible() const override { return _visible; }
    void setVisible(bool visible) override;
    void authenticated() override;
    void disconnected() override;
    void dispose() override;

    std::int64_t lastSequence() const { return _sequence; }
    bool isPublishing() const { return _inFlight.has_value(); }

    // {"protocolVersion": 1, "sequence": n, "visible": v}.
    static formatting::Json payload(std::int64_t sequence, bool visible);
    // True only for the server's confirmation of exactly that publication.
    static bool confirms(const std::optional<formatting::Json>& acknowledgement, std::int64_t sequence, bool visible);

private:
    void dispatch();
    void complete(std::uint64_t epoch, std::uint64_t token, std::int64_t sequence, bool visible,
                  const std::optional<formatting::Json>& acknowledgement);
    void observe(const char* label);

    async::Clock& _clock;
    Send _send;
    std::function<void(const QString&)> _observe;
    bool _visible = false;
    bool _connected = false;
    bool _disposed = false;
    std::uint64_t _connectionEpoch = 0;
    std::int64_t _sequence = 0;
    int _retries = 0;
    std::uint64_t _tokenCounter = 0;
    std::optional<std::uint64_t> _inFlight;
    std::unique_ptr<async::Timer> _timer;
};

}  // namespace trivalo::conversations
