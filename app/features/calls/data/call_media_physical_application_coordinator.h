#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/domain/direct_call_records.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Applies a negotiated media change to the call's devices (attaching or detaching the local video
// sender, starting or stopping remote video) once the negotiation says it may, under the
// admission of the peer session. The renegotiation already produces eligibilities, but changing the
// devices for them has not landed yet, so this coordinator applies nothing: it starts, never has an
// application in progress, and its terminal stop is settled from the outset.
namespace trivalo::calls {

class CallPeerEnginePhysicalApplicationRemoteSourceResolver;
class CallPeerHandleLifetimeToken;
class CallPeerSessionPhysicalApplyEligibilitySource;
class CallPeerSessionPhysicalMutationAdmissionSource;

class CallMediaPhysicalApplicationCoordinator {
public:
    // In the order the peer session hands them over. The local and remote video resource
    // lifecycles and the peer video coordinator join when media switching needs them.
    struct Dependencies {
        // The peer session; held weakly, since the session owns this coordinator.
        std::weak_ptr<CallPeerSessionPhysicalMutationAdmissionSource> admissionSource;
        QString callId;
        std::int64_t callRevision = 0;
        std::weak_ptr<CallPeerSessionPhysicalApplyEligibilitySource> eligibilitySource;
        DirectCallKind baseKind = DirectCallKind::voice;
        std::function<std::int64_t()> currentPeerGeneration;
        // None unless the engine is ready and not closed.
        std::function<std::shared_ptr<CallPeerHandleLifetimeToken>()> currentPeerHandleToken;
        std::function<CallPeerLocalVideoSenderMutationSelection()> currentLocalVideoSenderMutation;
        // True once the peer session failed, was disposed or is not active.
        std::function<bool()> isTerminal;
        std::shared_ptr<CallPeerEnginePhysicalApplicationRemoteSourceResolver> remoteSourceResolver;
    };

    explicit CallMediaPhysicalApplicationCoordinator(Dependencies dependencies);
    ~CallMediaPhysicalApplicationCoordinator();

    CallMediaPhysicalApplicationCoordinator(const CallMediaPhysicalApplicationCoordinator&) = delete;
    CallMediaPhysicalApplicationCoordinator& operator=(const CallMediaPhysicalApplicationCoordinator&) = delete;

    void start();
    // Stops physical application for teardown; the same result on every call, settled once no
    // application runs any more.
    async::Future<void> beginTerminal();
    bool hasApplicationInProgress() const;

    bool isStarted() const { return _started; }
    bool isTerminal() const { return _terminal; }
    const QString& callId() const { return _dependencies.callId; }
    std::int64_t callRevision() const { return _dependencies.callRevision; }

private:
    Dependencies _dependencies;
    bool _started = false;
    bool _terminal = false;
    async::Future<void> _terminalResult = async::Future<void>::ready();
};

}  // namespace trivalo::calls
