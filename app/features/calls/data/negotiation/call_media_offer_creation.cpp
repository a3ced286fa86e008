/*
 * Admission and work are split: execute decides without waiting whether an intent may run, and the
 * run coroutine then drives the peer through createOffer and setLocalDescription. Both rely on
 * isOperationCurrent, which combines the disposed flag, the authority check, the ready token and
 * the highest recorded revision, so a change during a wait ends the work as stale. Requests for
 * the identity in flight share one future, and admitted identities stay in _done. The applied
 * offer leaves inside the result, in the form the signalling step's send takes.
 */
#include "features/calls/data/negotiation/call_media_offer_creation.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection_engine.h"

namespace trivalo::calls {

using Disposition = CallMediaNegotiationExecutionDisposition;

CallPeerConnectionMediaNegotiationPeer::CallPeerConnectionMediaNegotiationPeer(
    std::shared_ptr<CallPeerConnectionEngine> engine)
    : _engine(std::move(engine)) {}

// Hands on the engine's own future, so an engine error reaches run unchanged. The engine is
// dereferenced unchecked and must not be null.
async::Future<CallSessionDescription> CallPeerConnectionMediaNegotiationPeer::createOffer() {
    return _engine->createOffer();
}

async::Future<void> CallPeerConnectionMediaNegotiationPeer::setLocalDescription(CallSessionDescription description) {
    return _engine->setLocalDescription(std::move(description));
}

// With no default branch a compiler can warn about an enumerator without a name; a value outside
// the enumeration ends in a null QString.
QString toName(CallMediaNegotiationExecutionDisposition disposition) {
    switch (disposition) {
    case Disposition::localOfferApplied: return QStringLiteral("localOfferApplied");
    case Disposition::waitingForRemoteOffer: return QStringLiteral("waitingForRemoteOffer");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::notReady: return QStringLiteral("notReady");
    case Disposition::duplicate: return QStringLiteral("duplicate");
    case Disposition::busy: return QStringLiteral("busy");
    }
    return {};
}

std::shared_ptr<CallMediaNegotiationExecutor> CallMediaNegotiationExecutor::create(
    CallMediaNegotiationContextReaders readers, std::shared_ptr<CallMediaNegotiationPeer> peer) {
    // execute calls shared_from_this, which throws std::bad_weak_ptr for an object that no
    // shared_ptr owns.
    return std::make_shared<CallMediaNegotiationExecutor>(std::move(readers), std::move(peer));
}

CallMediaNegotiationExecutor::CallMediaNegotiationExecutor(CallMediaNegotiationContextReaders readers,
                                                           std::shared_ptr<CallMediaNegotiationPeer> peer)
    : _readers(std::move(readers)), _peer(std::move(peer)) {}

async::Future<CallMediaNegotiationExecutionResult> CallMediaNegotiationExecutor::refuse(
    const CallMediaNegotiationIntent& intent, Disposition disposition) {
    return async::Future<Result>::ready(Result{disposition, intent.identity, std::nullopt});
}

// Tests the role the intent itself names, so a callee's intent can pass too; that is why execute
// looks at the role separately.
bool CallMediaNegotiationExecutor::isAuthorised(const CallMediaNegotiationIntent& intent) const {
    return isCallMediaNegotiationAuthorised(
        _readers, CallMediaNegotiationAuthorityTarget::forIntent(intent, CallMediaNegotiationRoleTest::intentRole));
}

bool CallMediaNegotiationExecutor::isOperationCurrent(const CallMediaNegotiationIntent& intent,
                                                      std::int64_t readyToken) const {
    return !_disposed && isAuthorised(intent) && _readers.isReadyTokenCurrent(readyToken) &&
           _highest.isHighest(intent.identity);
}

async::Future<CallMediaNegotiationExecutionResult> CallMediaNegotiationExecutor::execute(
    const CallMediaNegotiationIntent& intent) {
    const CallMediaNegotiationIntentIdentity& identity = intent.identity;
    if (_disposed || !isAuthorised(intent)) return refuse(intent, Disposition::stale);
    // Recorded before the role is looked at: the callee's intent of a newer revision still makes
    // this device's older offers stale.
    if (_highest.isStale(identity)) return refuse(intent, Disposition::stale);
    _highest.record(identity);
    if (intent.role != CallMediaNegotiationIntentRole::callerInitiator) {
        return refuse(intent, Disposition::waitingForRemoteOffer);
    }
    const std::optional<std::int64_t> readyToken = _readers.readReadyToken();
    if (!readyToken || !_readers.isReadyTokenCurrent(*readyToken)) return refuse(intent, Disposition::notReady);
    // Authority was last checked before the token was read, so every condition is taken again
    // together with the token the run will be held to.
    if (!isOperationCurrent(intent, *readyToken)) return refuse(intent, Disposition::stale);
    // Must come before the _done test: an identity in flight is already in _done, and a repeat
    // would otherwise be answered duplicate instead of sharing the running result.
    if (auto pending = _flight.pendingFor(identity)) return *pending;
    if (_done.contains(identity)) return refuse(intent, Disposition::duplicate);
    // The revision is already recorded by now. With revision 4 running, a request for 5 of the
    // same call and peer generation is answered busy, yet 4 ends stale at its next check; 5 is not
    // in _done and can be requested again.
    if (_flight.isOccupied()) return refuse(intent, Disposition::busy);

    // Done from admission on: an offer that failed half-way may have changed the connection, so the
    // same renegotiation is never tried a second time here.
    _done.insert(identity);
    const auto ticket = _flight.begin(identity);
    const auto self = shared_from_this();
    const std::int64_t token = *readyToken;
    // A QCoro task starts at once, so run has already gone as far as its first real wait when the
    // helper receives it. The _done entry and the ticket therefore have to exist before this call.
    settleCallMediaNegotiationFlight<Result>(
        run(self, intent, token), ticket->completer,
        [self, intent, token] { return self->isOperationCurrent(intent, token); },
        [identity] { return Result{Disposition::stale, identity, std::nullopt}; },
        [self, ticket] { self->_flight.releaseIfMine(ticket); });
    return ticket->future();
}

// Takes its arguments by value because the coroutine outlives execute, whose intent is only a
// reference; self keeps the executor alive across the waits.
QCoro::Task<CallMediaNegotiationExecutionResult> CallMediaNegotiationExecutor::run(
    std::shared_ptr<CallMediaNegotiationExecutor> self, CallMediaNegotiationIntent intent, std::int64_t readyToken) {
    const Result stale{Disposition::stale, intent.identity, std::nullopt};
    if (!self->isOperationCurrent(intent, readyToken)) co_return stale;
    const CallSessionDescription description = co_await self->_peer->createOffer();
    // Checked before the type, so an unusable description for an outdated intent ends stale rather
    // than as an error.
    if (!self->isOperationCurrent(intent, readyToken)) co_return stale;
    if (description.type() != CallSessionDescriptionType::offer) {
        throw async::StateError(QStringLiteral("Media renegotiation produced a non-offer SDP."));
    }
    // A stale end after this wait returns no offer, although the peer has already been given the
    // description.
    co_await self->_peer->setLocalDescription(description);
    if (!self->isOperationCurrent(intent, readyToken)) co_return stale;
    co_return Result{Disposition::localOfferApplied, intent.identity, CallMediaNegotiationLocalOffer{intent, description}};
}

// Cancels nothing: a peer operation already started runs on, and only its outcome is dropped.
void CallMediaNegotiationExecutor::dispose() {
    _disposed = true;
}

}  // namespace trivalo::calls
