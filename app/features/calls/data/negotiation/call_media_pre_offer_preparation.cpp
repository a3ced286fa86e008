/*
 * Gives a caller's peer connection a video transceiver before the offer, when the target is video
 * and neither a video sender nor a transceiver exists; otherwise it only confirms that the intent
 * still holds. prepare() checks authority, role, ready token and peer, then joins a running
 * flight, refuses a finished identity or opens a flight for run(). run() awaits the peer if needed
 * and checks again that its admission is current before it answers. Done identities, the highest
 * revision and the flights are shared between calls and emptied by dispose().
 */
#include "features/calls/data/negotiation/call_media_pre_offer_preparation.h"

#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_connection_media_peers.h"

namespace trivalo::calls {

using Disposition = CallMediaNegotiationPreOfferPreparationDisposition;
using Result = CallMediaNegotiationPreOfferPreparationResult;

CallMediaNegotiationPreOfferPeer::~CallMediaNegotiationPreOfferPeer() = default;

CallPeerConnectionPreOfferPeerAdapter::CallPeerConnectionPreOfferPeerAdapter(
    std::shared_ptr<CallPeerConnectionMediaPreOfferPeer> peer)
    : _peer(std::move(peer)) {}

std::shared_ptr<CallPeerConnectionSenderReference> CallPeerConnectionPreOfferPeerAdapter::currentVideoSender() const {
    return _peer->currentVideoSender();
}

std::shared_ptr<CallPeerConnectionTransceiverReference>
CallPeerConnectionPreOfferPeerAdapter::currentVideoTransceiver() const {
    return _peer->currentVideoTransceiver();
}

async::Future<void> CallPeerConnectionPreOfferPeerAdapter::prepareVideoTransceiverCapability() {
    return _peer->prepareVideoTransceiverCapability();
}

QString toName(CallMediaNegotiationPreOfferPreparationDisposition disposition) {
    switch (disposition) {
    case Disposition::prepared: return QStringLiteral("prepared");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::notReady: return QStringLiteral("notReady");
    case Disposition::notCaller: return QStringLiteral("notCaller");
    case Disposition::duplicate: return QStringLiteral("duplicate");
    }
    return {};
}

QString toName(CallMediaNegotiationPreOfferPreparationFailureKind kind) {
    switch (kind) {
    case CallMediaNegotiationPreOfferPreparationFailureKind::capabilityUnavailable:
        return QStringLiteral("capabilityUnavailable");
    case CallMediaNegotiationPreOfferPreparationFailureKind::unexpectedVideoSender:
        return QStringLiteral("unexpectedVideoSender");
    }
    return {};
}

namespace {

Result refusal(Disposition disposition, const CallMediaNegotiationIntentIdentity& identity) {
    return Result{disposition, identity, std::nullopt};
}

}  // namespace

std::shared_ptr<CallMediaNegotiationPreOfferPreparationCoordinator>
CallMediaNegotiationPreOfferPreparationCoordinator::create(CallMediaNegotiationContextReaders readers,
                                                           CallMediaNegotiationPreOfferPeerReader readPreOfferPeer) {
    return std::make_shared<CallMediaNegotiationPreOfferPreparationCoordinator>(std::move(readers),
                                                                                std::move(readPreOfferPeer));
}

CallMediaNegotiationPreOfferPreparationCoordinator::CallMediaNegotiationPreOfferPreparationCoordinator(
    CallMediaNegotiationContextReaders readers, CallMediaNegotiationPreOfferPeerReader readPreOfferPeer)
    : _readers(std::move(readers)), _readPreOfferPeer(std::move(readPreOfferPeer)) {}

async::Future<Result> CallMediaNegotiationPreOfferPreparationCoordinator::prepare(
    const CallMediaNegotiationIntent& intent) {
    const auto& identity = intent.identity;
    const auto target =
        CallMediaNegotiationAuthorityTarget::forIntent(intent, CallMediaNegotiationRoleTest::intentRole);
    // Authority is tested before the role, so an outdated intent of the callee answers stale, not
    // notCaller.
    if (_disposed || !isCallMediaNegotiationAuthorised(_readers, target)) {
        return async::Future<Result>::ready(refusal(Disposition::stale, identity));
    }
    if (intent.role != CallMediaNegotiationIntentRole::callerInitiator) {
        return async::Future<Result>::ready(refusal(Disposition::notCaller, identity));
    }
    // The token travels in the admission, so later checks compare with the readiness seen here and
    // not with whichever one is current by then.
    const auto readyToken = _readers.readReadyToken();
    if (!readyToken || !_readers.isReadyTokenCurrent(*readyToken)) {
        return async::Future<Result>::ready(refusal(Disposition::notReady, identity));
    }
    auto peer = _readPreOfferPeer();
    // Reading the peer is a call out of this coordinator; whatever it set off is looked at again.
    if (_disposed || !isCallMediaNegotiationAuthorised(_readers, target) || !_readers.isReadyTokenCurrent(*readyToken)) {
        return async::Future<Result>::ready(refusal(Disposition::stale, identity));
    }
    // Without a peer there is no connection this step could prepare: whatever it would answer is
    // about a connection that no longer exists.
    if (!peer) return async::Future<Result>::ready(refusal(Disposition::stale, identity));
    // True only when a transceiver has to be created. A video target on a peer that already has a
    // transceiver gives false, and so does an audio target; run() then leaves the peer unchanged.
    const bool structural = intent.targetMode == DirectCallMediaMode::video && !peer->currentVideoSender() &&
                            !peer->currentVideoTransceiver();
    // The order of these tests decides what a repeated identity gets: outdated answers stale,
    // still running shares the same future, finished answers duplicate. A run that failed or ended
    // stale never entered _done, so it does not count as a duplicate.
    if (_highest.isStale(identity)) return async::Future<Result>::ready(refusal(Disposition::stale, identity));
    if (auto pending = _flights.pendingFor(identity)) return *pending;
    if (_done.contains(identity)) return async::Future<Result>::ready(refusal(Disposition::duplicate, identity));
    // Must precede run(), because isOperationCurrent() demands that this identity is the highest.
    // A newer intent admitted meanwhile takes that place and makes this run end stale.
    _highest.record(identity);

    // The flight is opened before run() is called: the coroutine runs inside that call up to its
    // first suspension, and a prepare() of the same identity made from there must find it.
    auto ticket = _flights.begin(identity);
    Admission admission{intent, *readyToken, std::move(peer), structural};
    auto self = shared_from_this();
    // The callbacks hold the coordinator weakly, so a waiting flight does not prolong its life;
    // once it is gone, the currency callback answers false.
    std::weak_ptr<CallMediaNegotiationPreOfferPreparationCoordinator> weak = self;
    settleCallMediaNegotiationFlight<Result>(
        run(self, admission), ticket->completer,
        [weak, admission] {
            const auto coordinator = weak.lock();
            return coordinator && coordinator->isOperationCurrent(admission);
        },
        [identity] { return refusal(Disposition::stale, identity); },
        [weak, ticket] {
            if (const auto coordinator = weak.lock()) coordinator->_flights.releaseIfMine(ticket);
        });
    return ticket->future();
}

bool CallMediaNegotiationPreOfferPreparationCoordinator::isOperationCurrent(const Admission& admission) const {
    if (_disposed) return false;
    const auto target =
        CallMediaNegotiationAuthorityTarget::forIntent(admission.intent, CallMediaNegotiationRoleTest::intentRole);
    if (!isCallMediaNegotiationAuthorised(_readers, target)) return false;
    if (!_readers.isReadyTokenCurrent(admission.readyToken)) return false;
    if (!_highest.isHighest(admission.intent.identity)) return false;
    // Compared by pointer: a replaced peer makes the operation stale even if the token and the
    // revision still match.
    return _readPreOfferPeer() == admission.peer;
}

// Takes self and the admission by value, so the coroutine frame owns both across the suspension
// and the identity reference below stays valid.
QCoro::Task<Result> CallMediaNegotiationPreOfferPreparationCoordinator::run(
    std::shared_ptr<CallMediaNegotiationPreOfferPreparationCoordinator> self, Admission admission) {
    const auto& identity = admission.intent.identity;
    if (admission.structural) {
        co_await admission.peer->prepareVideoTransceiverCapability();
    }
    // Comes before the capability tests, so a transceiver that is missing because the peer was
    // replaced ends as stale and not as a failure.
    if (!self->isOperationCurrent(admission)) co_return refusal(Disposition::stale, identity);
    if (admission.structural) {
        if (!admission.peer->currentVideoTransceiver()) {
            throw CallMediaNegotiationPreOfferPreparationFailure(
                CallMediaNegotiationPreOfferPreparationFailureKind::capabilityUnavailable,
                QStringLiteral("Current peer did not publish video capability."));
        }
        // The structural path was chosen because there was no sender. One that exists now breaks
        // the rule that this step adds a transceiver only.
        if (admission.peer->currentVideoSender()) {
            throw CallMediaNegotiationPreOfferPreparationFailure(
                CallMediaNegotiationPreOfferPreparationFailureKind::unexpectedVideoSender,
                QStringLiteral("Pre-offer preparation cannot create a video sender."));
        }
    }
    // The reads above call out to the peer again, so currency is confirmed once more before the
    // identity is marked as done.
    if (!self->isOperationCurrent(admission)) co_return refusal(Disposition::stale, identity);
    self->_done.insert(identity);
    co_return Result{Disposition::prepared, identity,
                     CallMediaNegotiationPreOfferPrepared{identity, admission.intent.callRevision,
                                                          admission.intent.targetMode}};
}

void CallMediaNegotiationPreOfferPreparationCoordinator::dispose() {
    // The flag is never reset, so each later prepare() answers stale.
    _disposed = true;
    _done.clear();
    _highest.clear();
    _flights.clear();
}

}  // namespace trivalo::calls
