#pragma once

#include "core/async/completer.h"
#include "features/calls/domain/direct_call_records.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

// What the call runtime of one signed-in identity sees of the call controller at one moment.
// A disposed controller answers sourceAvailable false with nothing else set.
struct CallPeerSessionRuntimeSnapshot {
    // The controller is alive.
    bool sourceAvailable = false;
    // The controller is bound to its session and not restoring: its state may be trusted.
    bool authoritative = false;
    std::optional<DirectCallSession> call;
    std::optional<DirectCallSession> lastTerminalCall;
    std::optional<QString> retiredCallId;

    friend bool operator==(const CallPeerSessionRuntimeSnapshot&, const CallPeerSessionRuntimeSnapshot&) = default;
};

// One listener of a runtime source. cancel() acts once and its result is always complete.
class CallPeerSessionRuntimeSubscription {
public:
    virtual ~CallPeerSessionRuntimeSubscription() = default;
    virtual async::Future<void> cancel() = 0;
};

// The controller as the call runtime reads it: a snapshot, and a callback without arguments
// whenever it may have changed (the runtime reads the snapshot again then).
class CallPeerSessionRuntimeSource {
public:
    virtual ~CallPeerSessionRuntimeSource() = default;
    virtual CallPeerSessionRuntimeSnapshot currentSnapshot() const = 0;
    virtual std::unique_ptr<CallPeerSessionRuntimeSubscription> listen(std::function<void()> onChange) = 0;
};

}  // namespace trivalo::calls
