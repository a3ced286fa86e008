#pragma once

#include "base/json_reading.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

class RemoteRealtimeDataSource;

// The presence companions of the realtime source (the reconnect policy is a concrete class of its
// own). The source owns one of each, created by the factories it is given, and tells them about
// the socket in a fixed order; what they do in between (presence batches, visibility
// publications) is theirs. They reach back into the source only through its public companion
// hooks (isConnected, emitWithTimeout, refreshHandshake, publishPresenceSnapshot).

// The presence subscription manager: told about the connection and about the presence and block
// events the source receives; publishes through RemoteRealtimeDataSource::publishPresenceSnapshot.
class RealtimePresenceCompanion {
public:
    virtual ~RealtimePresenceCompanion() = default;

    virtual void authenticated() = 0;
    virtual void disconnected() = 0;
    // The source's disconnect: forget everything that was watched.
    virtual void reset() = 0;
    virtual void dispose() = 0;
    // Brings the watched users up to date now (the source's resumeConnection).
    virtual void reconcile() = 0;
    // A block event changed whether `userId` may be seen.
    virtual void privacyChanged(const QString& userId, std::int64_t revision, bool available) = 0;
    // "presence:snapshot", "presence:update", "presence:ready" or "presence:privacy-changed" with
    // its raw payload. Must not throw; the source drops anything that does.
    virtual void handleEvent(const QString& event, const formatting::Json& payload) = 0;
};

// The own-visibility publisher. Its wish travels in every handshake payload.
class RealtimeVisibilityCompanion {
public:
    virtual ~RealtimeVisibilityCompanion() = default;

    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void authenticated() = 0;
    virtual void disconnected() = 0;
    virtual void dispose() = 0;
};

using RealtimePresenceCompanionFactory =
    std::function<std::unique_ptr<RealtimePresenceCompanion>(RemoteRealtimeDataSource& source)>;
using RealtimeVisibilityCompanionFactory =
    std::function<std::unique_ptr<RealtimeVisibilityCompanion>(RemoteRealtimeDataSource& source)>;

}  // namespace trivalo::conversations
