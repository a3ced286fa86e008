#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/calls/data/call_media_physical_mutation_admission.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The negotiation of one call as the peer session sees it: the ordinary offer/answer coordinator,
// the readiness it waits for, and the admission of physical media changes, owned together and
// disposed together.
namespace trivalo::calls {

class CallPeerConnectionEngine;
class CallPeerHandleLifetimeToken;
class CallPeerNegotiationCoordinator;
class CallSignalingEndpointOwnershipSource;
class CallSignalingRealtimeClient;
class CallSignalingSubscriberReadinessCoordinator;
class DirectCallController;
enum class CallPeerNegotiationRole;

// Tells the physical application that a media change of this peer generation and media revision
// may now be applied. Passed through unchanged by the peer session.
struct CallMediaNegotiationPhysicalApplyEligibility {
    std::int64_t peerGeneration = 0;
    std::int64_t mediaRevision = 0;

    friend bool operator==(const CallMediaNegotiationPhysicalApplyEligibility&,
                           const CallMediaNegotiationPhysicalApplyEligibility&) = default;
};

using CallMediaPhysicalApplyEligibilityListener =
    std::function<void(const std::optional<CallMediaNegotiationPhysicalApplyEligibility>&)>;

// What the physical application follows: the peer session, which answers none unless active.
class CallPeerSessionPhysicalApplyEligibilitySource {
public:
    virtual ~CallPeerSessionPhysicalApplyEligibilitySource() = default;
    virtual std::optional<CallMediaNegotiationPhysicalApplyEligibility> currentPhysicalApplyEligibility() const = 0;
    // Answers the removal action.
    virtual std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener listener) = 0;
};

class CallPeerSessionNegotiationLifecycle {
public:
    virtual ~CallPeerSessionNegotiationLifecycle() = default;

    // Pending until the negotiation is disposed or has failed.
    virtual async::Future<void> start(QString callId, std::int64_t callRevision, CallPeerNegotiationRole role) = 0;
    // The same result on every call.
    virtual async::Future<void> dispose() = 0;

    // The listener runs on every change of eligibility; answers the removal action.
    virtual std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener listener) = 0;
    virtual std::optional<CallMediaNegotiationPhysicalApplyEligibility> currentPhysicalApplyEligibility() const = 0;
    virtual CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibility& eligibility) = 0;
    virtual CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const = 0;

    virtual std::int64_t currentPeerGeneration() const = 0;
    // The handle token screen sharing may run under, or none.
    virtual std::shared_ptr<CallPeerHandleLifetimeToken> separateScreenScopeToken() const = 0;
};

// The lifecycle of a call whose media mode never changes once the connection is up: it runs the
// ordinary negotiation, builds the media senders a later mode switch will use, and reports no
// physical-apply eligibility, so its gate admits nothing.
class CallPeerSessionOrdinaryMediaNegotiationLifecycle final
    : public CallPeerSessionNegotiationLifecycle,
      public std::enable_shared_from_this<CallPeerSessionOrdinaryMediaNegotiationLifecycle> {
public:
    // `ownershipSource` is the session's endpoint lease controller. Nothing starts here.
    CallPeerSessionOrdinaryMediaNegotiationLifecycle(QPointer<DirectCallController> callController,
                                                     QString localUserId,
                                                     std::shared_ptr<CallPeerConnectionEngine> engine,
                                                     CallPeerSignalingOutboundBridge outboundBridge,
                                                     std::shared_ptr<CallSignalingEndpointOwnershipSource> ownershipSource,
                                                     std::shared_ptr<CallSignalingRealtimeClient> signalingClient,
                                                     async::Clock& clock = async::systemClock());
    ~CallPeerSessionOrdinaryMediaNegotiationLifecycle() override;

    CallPeerSessionOrdinaryMediaNegotiationLifecycle(const CallPeerSessionOrdinaryMediaNegotiationLifecycle&) = delete;
    CallPeerSessionOrdinaryMediaNegotiationLifecycle& operator=(
        const CallPeerSessionOrdinaryMediaNegotiationLifecycle&) = delete;

    async::Future<void> start(QString callId, std::int64_t callRevision, CallPeerNegotiationRole role) override;
    async::Future<void> dispose() override;

    std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener listener) override;
    std::optional<CallMediaNegotiationPhysicalApplyEligibility> currentPhysicalApplyEligibility() const override;
    CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibility& eligibility) override;
    CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const override;

    std::int64_t currentPeerGeneration() const override;
    std::shared_ptr<CallPeerHandleLifetimeToken> separateScreenScopeToken() const override;

    // What the lifecycle owns, for the media runtimes to come and for tests. The senders exist
    // from the first start on: the caller's offer sender and answer peer, or the callee's answer
    // sender.
    const std::shared_ptr<CallSignalingSubscriberReadinessCoordinator>& subscriberReadiness() const {
        return _subscriberReadiness;
    }
    const std::shared_ptr<CallPeerNegotiationCoordinator>& negotiationCoordinator() const { return _coordinator; }
    const std::shared_ptr<CallPeerMediaOfferSender>& mediaOfferSender() const { return _offerSender; }
    const std::shared_ptr<CallPeerMediaAnswerRemoteDescriptionPeer>& mediaAnswerRemoteDescriptionPeer() const {
        return _answerRemoteDescriptionPeer;
    }
    const std::shared_ptr<CallPeerMediaAnswerSender>& mediaAnswerSender() const { return _answerSender; }

private:
    static QCoro::Task<void> disposeBody(std::shared_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> self,
                                         async::Completer<void> done);
    void buildMediaSide(CallPeerNegotiationRole role);
    void refreshEligibility();

    QPointer<DirectCallController> _callController;
    QString _localUserId;
    std::shared_ptr<CallPeerConnectionEngine> _engine;
    CallPeerSignalingOutboundBridge _outboundBridge;
    std::shared_ptr<CallSignalingRealtimeClient> _signalingClient;
    std::shared_ptr<CallSignalingSubscriberReadinessCoordinator> _subscriberReadiness;
    std::shared_ptr<CallPeerNegotiationCoordinator> _coordinator;
    std::unique_ptr<CallMediaPhysicalMutationAdmissionGate> _admissionGate;

    std::shared_ptr<CallPeerMediaOfferSender> _offerSender;
    std::shared_ptr<CallPeerMediaAnswerRemoteDescriptionPeer> _answerRemoteDescriptionPeer;
    std::shared_ptr<CallPeerMediaAnswerSender> _answerSender;

    std::function<void()> _removeStateListener;
    std::map<std::uint64_t, CallMediaPhysicalApplyEligibilityListener> _eligibilityListeners;
    std::uint64_t _nextEligibilityListener = 0;
    std::optional<CallMediaNegotiationPhysicalApplyEligibility> _eligibility;

    bool _started = false;
    bool _disposed = false;
    std::optional<async::Future<void>> _disposal;
};

}  // namespace trivalo::calls
