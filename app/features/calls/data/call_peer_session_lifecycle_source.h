#pragma once

#include "core/async/completer.h"
#include "features/calls/domain/direct_call_records.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

// What the lifecycle of one accepted call sees of the controller and the realtime connection.
// A disposed controller answers every flag false, its generation, and no calls.
struct CallPeerSessionLifecycleSnapshot {
    // The controller is alive, the realtime connection is not disposed, and none of the streams
    // the lifecycle follows has ended.
    bool sourceAvailable = false;
    // The controller holds an authoritative picture of its call.
    bool authoritative = false;
    // The realtime connection has a socket that reports connected.
    bool realtimeConnected = false;
    std::int64_t sessionGeneration = 0;
    std::optional<DirectCallSession> call;
    std::optional<DirectCallSession> lastTerminalCall;
    // A followed stream failed, or the controller's current error is an invalid response.
    bool protocolInconsistent = false;
    std::optional<QString> retiredCallId;

    friend bool operator==(const CallPeerSessionLifecycleSnapshot&, const CallPeerSessionLifecycleSnapshot&) = default;
};

// One listener of a lifecycle source. cancel() runs once; later calls answer the same result.
class CallPeerSessionLifecycleSubscription {
public:
    virtual ~CallPeerSessionLifecycleSubscription() = default;
    virtual async::Future<void> cancel() = 0;
};

class CallPeerSessionLifecycleSource {
public:
    virtual ~CallPeerSessionLifecycleSource() = default;
    virtual CallPeerSessionLifecycleSnapshot currentSnapshot() const = 0;
    virtual std::unique_ptr<CallPeerSessionLifecycleSubscription> listen(std::function<void()> onChange) = 0;
};

}  // namespace trivalo::calls
