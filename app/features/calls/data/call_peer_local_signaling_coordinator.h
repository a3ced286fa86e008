#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"

#include <QString>

#include <memory>

// The outbound half of one peer generation of a call. It applies the local description the
// owner created, sends it without candidate lines, and then forwards every local ICE event of the
// engine, one at a time and never before the description, for as long as the generation lives.
// It listens to the engine's candidates before it applies the description, since applying starts
// the gathering and a candidate found meanwhile must not be lost.
namespace trivalo::calls {

class CallPeerConnectionEngine;

enum class CallPeerLocalSignalingFailureKind {
    disposed,
    alreadyStarted,
    invalidCallId,
    localIceStream,
    localIceStreamClosed,
    bufferOverflow,
};
QString toName(CallPeerLocalSignalingFailureKind kind);

class CallPeerLocalSignalingFailure : public Exception {
public:
    explicit CallPeerLocalSignalingFailure(CallPeerLocalSignalingFailureKind kind);

    CallPeerLocalSignalingFailureKind kind() const { return _kind; }
    // "CallPeerLocalSignalingFailure: " + the message.
    QString toString() const;
    static QString messageOf(CallPeerLocalSignalingFailureKind kind);

private:
    CallPeerLocalSignalingFailureKind _kind;
};

namespace detail {
struct LocalSignalingState;
}

class CallPeerLocalSignalingCoordinator : public std::enable_shared_from_this<CallPeerLocalSignalingCoordinator> {
public:
    // Local ICE events that may wait to be sent; one more ends the child.
    static constexpr int maxPendingLocalIce = 128;

    CallPeerLocalSignalingCoordinator(std::shared_ptr<CallPeerConnectionEngine> engine,
                                      CallPeerSignalingOutboundBridge generationBridge);
    // Dropping a child that was not disposed disposes it.
    ~CallPeerLocalSignalingCoordinator();
    CallPeerLocalSignalingCoordinator(const CallPeerLocalSignalingCoordinator&) = delete;
    CallPeerLocalSignalingCoordinator& operator=(const CallPeerLocalSignalingCoordinator&) = delete;

    // The publication's result: completes when disposed, fails with the first failure (engine,
    // outbound and stream failures pass unchanged).
    async::Future<void> start(QString callId, CallSessionDescription localDescription);
    // Completes once the local description is in the engine.
    async::Future<void> localDescriptionApplied() const;
    // Idempotent: later calls return the first result.
    async::Future<void> dispose();

private:
    std::shared_ptr<detail::LocalSignalingState> _state;
};

}  // namespace trivalo::calls
