#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

// The ordinary offer/answer exchange of one accepted call, one peer generation at a time: the
// caller offers, the callee answers, and neither description flows before both endpoints listen
// for it. The same owner arbitrates the later work that must never overlap a change of
// generation: a media renegotiation (the ordinary negotiation lease) and a physical change of the
// local media (the physical media mutation lease), and it names the handle under which screen
// sharing may run.
namespace trivalo::calls {

class CallPeerConnectionEngine;
class CallPeerLocalSignalingCoordinator;
class CallPeerRemoteSignalingCoordinator;
class CallSignalingRealtimeClient;
class CallSignalingSubscriberReadinessCoordinator;

enum class CallPeerNegotiationRole { caller, callee };
QString toName(CallPeerNegotiationRole role);

enum class CallPeerNegotiationFailureKind {
    disposed,
    alreadyStarted,
    invalidCallId,
    invalidExpectedRevision,
    childCleanup,
    unexpectedChildCompletion,
    unexpectedLocalDescriptionType,
};
QString toName(CallPeerNegotiationFailureKind kind);

// The message follows from the kind; the text form (what()) is
// "CallPeerNegotiationFailure: " + message.
class CallPeerNegotiationFailure : public Exception {
public:
    explicit CallPeerNegotiationFailure(CallPeerNegotiationFailureKind kind);

    // The failure inside `error`, or null when it holds something else.
    static const CallPeerNegotiationFailure* of(const std::exception_ptr& error);

    CallPeerNegotiationFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallPeerNegotiationFailureKind _kind;
    QByteArray _text;
};

class CallPeerNegotiationCoordinator;

namespace detail {

// Permission for one media renegotiation of one peer generation. Handed on by the negotiation
// lifecycle to the media runtimes, which read isCurrent() after every wait and release it at the
// end. It never keeps its coordinator alive.
class CallPeerOrdinaryNegotiationLease {
public:
    CallPeerOrdinaryNegotiationLease(std::weak_ptr<CallPeerNegotiationCoordinator> coordinator, std::int64_t leaseEpoch,
                                     std::int64_t peerGeneration);
    CallPeerOrdinaryNegotiationLease(const CallPeerOrdinaryNegotiationLease&) = delete;
    CallPeerOrdinaryNegotiationLease& operator=(const CallPeerOrdinaryNegotiationLease&) = delete;

    std::int64_t leaseEpoch() const { return _leaseEpoch; }
    std::int64_t peerGeneration() const { return _peerGeneration; }
    bool isReleased() const { return _released; }

    // False once released, once the coordinator is gone, and as soon as anything the lease
    // relies on changed (another lease, a physical lease, a generation change, lost conditions).
    bool isCurrent() const;
    // The first call gives the permission back; later calls do nothing.
    void release();

private:
    std::weak_ptr<CallPeerNegotiationCoordinator> _coordinator;
    std::int64_t _leaseEpoch;
    std::int64_t _peerGeneration;
    bool _released = false;
};

}  // namespace detail

// Permission for one physical change of the local media (attaching or detaching a track) under
// one peer generation and one live peer connection handle. While it is held nothing else is
// negotiated, and the coordinator's cleanup waits for its release before it disposes anything.
class CallPeerPhysicalMediaMutationLease : public std::enable_shared_from_this<CallPeerPhysicalMediaMutationLease> {
public:
    CallPeerPhysicalMediaMutationLease(std::weak_ptr<CallPeerNegotiationCoordinator> coordinator,
                                       std::int64_t peerGeneration,
                                       std::shared_ptr<CallPeerHandleLifetimeToken> handleToken);
    CallPeerPhysicalMediaMutationLease(const CallPeerPhysicalMediaMutationLease&) = delete;
    CallPeerPhysicalMediaMutationLease& operator=(const CallPeerPhysicalMediaMutationLease&) = delete;

    std::int64_t peerGeneration() const { return _peerGeneration; }
    const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken() const { return _handleToken; }
    bool isReleased() const { return _released; }

    // Asks the coordinator while not yet invalidated, and invalidates the lease for good once the
    // answer is no. True only while neither released nor invalidated.
    bool isCurrent();
    // Completes once the lease stopped being current; re-tests isCurrent() first.
    async::Future<void> invalidated();
    // Completes once release() has run.
    async::Future<void> released() const { return _releasedSignal.future(); }
    // The first call marks the lease released, invalidates it, gives it back to the coordinator
    // and completes released() even when giving it back threw (the error is then passed on).
    // Later calls do nothing.
    void release();

private:
    friend class CallPeerNegotiationCoordinator;
    void invalidate();

    std::weak_ptr<CallPeerNegotiationCoordinator> _coordinator;
    std::int64_t _peerGeneration;
    std::shared_ptr<CallPeerHandleLifetimeToken> _handleToken;
    async::Completer<void> _invalidation;
    async::Completer<void> _releasedSignal;
    bool _released = false;
};

// One per call, created (always by std::make_shared: its steps keep it alive through
// shared_from_this), started and disposed by the call's media negotiation lifecycle. It owns
// the subscriber readiness it is given and disposes it with itself. Single event loop; every step
// of a generation captures the generation epoch and the peer generation when it begins and goes on
// after each wait only while the coordinator runs and both are unchanged.
class CallPeerNegotiationCoordinator : public std::enable_shared_from_this<CallPeerNegotiationCoordinator> {
public:
    CallPeerNegotiationCoordinator(std::shared_ptr<CallPeerConnectionEngine> engine,
                                   CallPeerSignalingOutboundBridge outboundBridge,
                                   std::shared_ptr<CallSignalingRealtimeClient> signalingClient,
                                   std::shared_ptr<CallSignalingSubscriberReadinessCoordinator> subscriberReadiness,
                                   async::Clock& clock = async::systemClock());
    ~CallPeerNegotiationCoordinator();

    CallPeerNegotiationCoordinator(const CallPeerNegotiationCoordinator&) = delete;
    CallPeerNegotiationCoordinator& operator=(const CallPeerNegotiationCoordinator&) = delete;

    // Once. Fails at once with `disposed` after dispose(), `alreadyStarted` on a second call,
    // `invalidCallId` / `invalidExpectedRevision` for refused values. Otherwise the result stays
    // pending for the coordinator's life: it completes after a disposal that followed no failure,
    // and fails with the first failure once the cleanup after it has finished.
    async::Future<void> start(QString callId, std::int64_t expectedCallRevision, CallPeerNegotiationRole role);
    // Idempotent (same result every time). Completes once cleanup has finished; fails with
    // `childCleanup` when closing a child failed.
    async::Future<void> dispose();

    // The generation being negotiated; 0 before the backend answered.
    std::int64_t peerGeneration() const { return _peerGeneration; }
    // `listener` runs on every change of what availability reads. Answers the removal action
    // (effective once). After disposal nothing is registered and the action does nothing.
    std::function<void()> listenOrdinaryMediaNegotiationState(std::function<void()> listener);
    bool isOrdinaryMediaNegotiationAvailable() const;
    // A lease for a renegotiation of `peerGeneration`, or null when that is not the current
    // generation or negotiation is not available.
    std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> tryAcquireOrdinaryMediaNegotiation(std::int64_t peerGeneration);
    // The physical lease for the engine's current handle `handleToken` under `peerGeneration`, or
    // null when one is held or the conditions do not hold.
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> tryAcquirePhysicalMediaMutation(
        std::shared_ptr<CallPeerHandleLifetimeToken> handleToken, std::int64_t peerGeneration);
    // The engine's live handle token while negotiation is settled on a connected signaling
    // client; null otherwise.
    std::shared_ptr<CallPeerHandleLifetimeToken> separateScreenScopeToken() const;
    // A media renegotiation found the peer connection of `peerGeneration` unusable: the caller
    // recovers that generation as after a failed transport, the callee asks the backend for that
    // recovery. Ignored before start, after disposal and for any generation but the current one,
    // so that a runtime reporting late cannot recover a generation that was already replaced.
    void requestMediaNegotiationRecovery(std::int64_t peerGeneration);

private:
    friend class detail::CallPeerOrdinaryNegotiationLease;
    friend class CallPeerPhysicalMediaMutationLease;

    bool ordinaryConditionsHold() const;
    bool physicalConditionsHold(std::int64_t peerGeneration, const CallPeerHandleLifetimeToken* token) const;
    bool ordinaryLeaseOutstanding() const { return _ordinaryLeaseGeneration.has_value(); }
    bool isCurrentGeneration(std::int64_t epoch, std::int64_t generation) const;
    bool isOrdinaryLeaseCurrent(const detail::CallPeerOrdinaryNegotiationLease& lease) const;
    void releaseOrdinaryLease(const detail::CallPeerOrdinaryNegotiationLease& lease);
    bool isPhysicalMediaMutationCurrent(const CallPeerPhysicalMediaMutationLease& lease) const;
    void releasePhysicalMediaMutation(const CallPeerPhysicalMediaMutationLease& lease);
    void invalidateOrdinaryLease();
    void notifyState();
    void runRecoveryDriver();
    void installSources();
    void onConnectionState(CallPeerConnectionTransportState state);
    void onLocalIceEvent(const CallLocalIceEventPtr& event);
    void retryRecovery();
    void fail(std::exception_ptr error);
    template<class Child>
    void observeChild(async::Future<void> lifecycle, std::int64_t epoch, std::weak_ptr<Child> child);
    void queueCallerRecovery(std::int64_t generation, bool requiresPendingIntent = true);
    void queueCalleeRecoveryRequest(std::int64_t generation);
    void onRecoveryRequested(const CallPeerRecoveryRequestedEvent& event);
    void onGenerationSignal(const CallSignalEvent& event);
    void onSignalingConnected();
    void appendToAdoptionBuffer(const CallSignalEvent& event);
    bool hasRecoveryWork() const;
    async::Future<void> openConnectedGate(std::int64_t generation);
    void closeConnectedGate();
    void finishRecoveryFlight(std::uint64_t serial, std::exception_ptr error);
    void startReadinessOnce();
    std::shared_ptr<CallPeerRemoteSignalingCoordinator> startRemoteChild(std::int64_t generation, std::int64_t epoch,
                                                                         CallSessionDescriptionType expectedType,
                                                                         bool holdDescription, bool holdIce,
                                                                         QList<CallSignalEvent> initialEvents);
    std::shared_ptr<CallPeerLocalSignalingCoordinator> startLocalChild(std::int64_t generation, std::int64_t epoch,
                                                                       CallSessionDescription description);
    async::Future<void> beginCleanup();

    static QCoro::Task<void> runInitialGeneration(std::shared_ptr<CallPeerNegotiationCoordinator> self);
    static QCoro::Task<void> driveGeneration(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                             std::int64_t generation, std::int64_t epoch,
                                             QList<CallSignalEvent> initialEvents);
    static QCoro::Task<void> callerRun(std::shared_ptr<CallPeerNegotiationCoordinator> self, std::int64_t generation,
                                       std::int64_t epoch);
    static QCoro::Task<void> calleeRun(std::shared_ptr<CallPeerNegotiationCoordinator> self, std::int64_t generation,
                                       std::int64_t epoch, QList<CallSignalEvent> initialEvents);
    static QCoro::Task<void> runRecoveryStep(std::shared_ptr<CallPeerNegotiationCoordinator> self);
    static QCoro::Task<std::int64_t> waitForControlPlane(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                         std::int64_t generation);
    static QCoro::Task<void> callerRecovery(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                            std::int64_t generation);
    static QCoro::Task<void> calleeRecoveryRequest(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                                   std::int64_t generation);
    static QCoro::Task<void> adoptCallerOffer(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                              CallSignalEvent offer);
    static QCoro::Task<void> replaceGeneration(std::shared_ptr<CallPeerNegotiationCoordinator> self,
                                               std::int64_t generation);
    static QCoro::Task<void> disposeChildren(std::shared_ptr<CallPeerNegotiationCoordinator> self);
    static QCoro::Task<void> runCleanup(std::shared_ptr<CallPeerNegotiationCoordinator> self);
    static QCoro::Task<void> runDisposal(std::shared_ptr<CallPeerNegotiationCoordinator> self, bool hadFailed,
                                         async::Completer<void> disposal);

    const std::shared_ptr<CallPeerConnectionEngine> _engine;
    const CallPeerSignalingOutboundBridge _outboundBridge;
    const std::shared_ptr<CallSignalingRealtimeClient> _signalingClient;
    const std::shared_ptr<CallSignalingSubscriberReadinessCoordinator> _subscriberReadiness;
    async::Clock& _clock;
    std::shared_ptr<CallPeerLocalSignalingCoordinator> _localChild;
    std::shared_ptr<CallPeerRemoteSignalingCoordinator> _remoteChild;
    // Plain subscriptions, cancelled one by one by the cleanup so that a cancellation that throws
    // becomes the cleanup failure instead of escaping from a destructor.
    std::optional<async::StreamSubscription> _connectionStatesSubscription;
    std::optional<async::StreamSubscription> _recoveryRequestedSubscription;
    std::optional<async::StreamSubscription> _generationSignalsSubscription;
    std::optional<async::StreamSubscription> _signalingConnectedSubscription;
    std::optional<async::StreamSubscription> _signalingDisconnectedSubscription;
    std::optional<async::StreamSubscription> _localIceSubscription;
    async::Completer<void> _lifecycle;
    std::optional<async::Future<void>> _generationFlight;
    // Tells a finished run whether it is still the generation flight.
    std::uint64_t _generationFlightSerial = 0;
    std::optional<async::Future<void>> _recoveryFlight;
    // Tells a finished recovery step whether it is still the recovery flight.
    std::uint64_t _recoveryFlightSerial = 0;
    // Work was queued while a recovery step ran.
    bool _recoveryDriverDeferred = false;
    std::optional<async::Future<void>> _cleanup;
    std::optional<async::Future<void>> _disposal;
    QString _callId;
    std::int64_t _expectedCallRevision = 0;
    CallPeerNegotiationRole _role = CallPeerNegotiationRole::caller;
    std::int64_t _peerGeneration = 0;
    std::int64_t _generationEpoch = 0;
    std::optional<std::int64_t> _pendingCallerRecovery;
    std::optional<std::int64_t> _pendingCalleeRecoveryRequest;
    std::optional<CallSignalEvent> _pendingAdoptionOffer;
    std::optional<std::int64_t> _adoptingGeneration;
    std::optional<std::int64_t> _connectedGateGeneration;
    std::optional<async::Completer<void>> _connectedGate;
    // A local candidate came since the gate opened: the recovered generation reached the relay.
    bool _recoveryCandidateGathered = false;
    // The engine reports one state for the peer connection, old and restarted transport alike: a
    // transport that had not failed yet when the gate opened may still report that failure, which
    // is no verdict on the recovered generation. Cleared once the engine reports the restarted
    // transport trying (connecting or new) or once that late failure came.
    bool _replacedTransportMayStillFail = false;
    std::optional<CallPeerConnectionTransportState> _lastTransportState;
    std::function<void()> _readinessUnsubscribe;
    QList<CallSignalEvent> _adoptionBuffer;
    std::set<std::int64_t> _recoveryAttemptedGenerations;
    // Insertion-ordered: keys rise with each registration.
    std::map<std::uint64_t, std::function<void()>> _stateListeners;
    std::uint64_t _nextListenerKey = 0;
    std::optional<std::int64_t> _ordinaryLeaseGeneration;
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> _physicalLease;
    std::int64_t _ordinaryLeaseEpoch = 0;
    bool _started = false;
    bool _running = false;
    bool _failed = false;
    bool _disposed = false;
    bool _readinessStarted = false;
    bool _signalingDisconnected = false;
    bool _transportConnected = false;
};

}  // namespace trivalo::calls
