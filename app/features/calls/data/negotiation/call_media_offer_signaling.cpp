/*
 * Takes the executor's result through send, which checks it, pins the offer to its identity and
 * starts the transmit coroutine; transmit picks the event id, sends, and compares the
 * acknowledgement. Three records keyed by identity carry state between attempts: _localOffers
 * holds the admitted offer, _eventIds the id it travels under, and _done the acknowledged sends.
 * Because _done is filled only after a matching acknowledgement, a failed send may be repeated
 * with the same offer and id, unlike offer creation, which admits an identity once. One
 * transmission runs at a time, and a repeat of it shares its future.
 */
#include "features/calls/data/negotiation/call_media_offer_signaling.h"

#include "core/async/async_errors.h"

namespace trivalo::calls {

using Disposition = CallMediaOfferSignalingDisposition;

async::Future<QString> CallPeerMediaOfferSenderAdapter::sendMediaOffer(QString callId, CallSessionDescription description,
                                                                      QString eventId, std::int64_t mediaRevision,
                                                                      std::int64_t peerGeneration) {
    return async::toFuture(_sender.sendMediaOffer(std::move(callId), std::move(description), std::move(eventId),
                                                  mediaRevision, peerGeneration));
}

QString toName(CallMediaOfferSignalingDisposition disposition) {
    switch (disposition) {
    case Disposition::sent: return QStringLiteral("sent");
    case Disposition::noLocalOffer: return QStringLiteral("noLocalOffer");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::conflict: return QStringLiteral("conflict");
    case Disposition::notReady: return QStringLiteral("notReady");
    case Disposition::duplicate: return QStringLiteral("duplicate");
    case Disposition::busy: return QStringLiteral("busy");
    }
    return {};
}

// One admitted send. The event id is chosen when the transmission starts; a stale end reports it.
struct CallMediaOfferSignalingCoordinator::Transmission {
    CallMediaNegotiationLocalOffer offer;
    std::int64_t readyToken = 0;
    std::optional<QString> eventId;

    // Reads eventId at the moment of the call, so a result carries the id once transmit has chosen
    // one and none before that.
    Result withDisposition(Disposition disposition) const { return Result{disposition, offer.intent.identity, eventId}; }
};

namespace {

async::Future<CallMediaOfferSignalingResult> refuse(Disposition disposition,
                                                    const CallMediaNegotiationIntentIdentity& identity,
                                                    std::optional<QString> eventId = std::nullopt) {
    return async::Future<CallMediaOfferSignalingResult>::ready(
        CallMediaOfferSignalingResult{disposition, identity, std::move(eventId)});
}

}  // namespace

std::shared_ptr<CallMediaOfferSignalingCoordinator> CallMediaOfferSignalingCoordinator::create(
    CallMediaNegotiationContextReaders readers, std::shared_ptr<CallMediaOfferSender> sender,
    CallMediaEventIdGenerator generateEventId) {
    return std::make_shared<CallMediaOfferSignalingCoordinator>(std::move(readers), std::move(sender),
                                                                std::move(generateEventId));
}

CallMediaOfferSignalingCoordinator::CallMediaOfferSignalingCoordinator(CallMediaNegotiationContextReaders readers,
                                                                       std::shared_ptr<CallMediaOfferSender> sender,
                                                                       CallMediaEventIdGenerator generateEventId)
    : _readers(std::move(readers)), _sender(std::move(sender)), _generateEventId(std::move(generateEventId)) {}

// Stricter than the executor's test: it asks for the caller's role together with a callerInitiator
// intent, since a callee has no offer to send here.
bool CallMediaOfferSignalingCoordinator::isAuthorised(const CallMediaNegotiationIntent& intent) const {
    return isCallMediaNegotiationAuthorised(
        _readers,
        CallMediaNegotiationAuthorityTarget::forIntent(intent, CallMediaNegotiationRoleTest::callerWithCallerInitiator));
}

// The disposed flag comes first, so the readers are not consulted after dispose. This one test
// serves the checks around the wait and the settling of the future, so both judge a transmission
// alike.
bool CallMediaOfferSignalingCoordinator::isTransmissionCurrent(const CallMediaNegotiationIntent& intent,
                                                               std::int64_t readyToken) const {
    return !_disposed && isAuthorised(intent) && _readers.isReadyTokenCurrent(readyToken) &&
           _highest.isHighest(intent.identity);
}

// The order of the refusals decides which answer a request gets when several apply: a changed SDP
// for an older revision, for example, is a conflict and not stale. State is changed only after the
// readiness checks have passed.
async::Future<CallMediaOfferSignalingResult> CallMediaOfferSignalingCoordinator::send(
    const CallMediaNegotiationExecutionResult& executionResult) {
    const CallMediaNegotiationIntentIdentity& identity = executionResult.identity;
    const auto& localOffer = executionResult.localOffer;
    // The result's identity has to equal the intent's: send looks its records up by the former
    // while transmit writes them under the latter, and a mismatch would split one renegotiation
    // over two keys. Disposal is answered here too, as noLocalOffer.
    if (_disposed || executionResult.disposition != CallMediaNegotiationExecutionDisposition::localOfferApplied ||
        !localOffer || !(localOffer->intent.identity == identity) ||
        localOffer->description.type() != CallSessionDescriptionType::offer || localOffer->description.sdp().isEmpty()) {
        return refuse(Disposition::noLocalOffer, identity);
    }
    const CallMediaNegotiationIntent& intent = localOffer->intent;
    if (!isAuthorised(intent) || intent.role != CallMediaNegotiationIntentRole::callerInitiator) {
        return refuse(Disposition::stale, identity);
    }
    // The first offer admitted for a renegotiation is the only one it may ever carry: a different
    // SDP under the same event id would make the server's repeat detection lie.
    if (const auto recorded = _localOffers.find(identity); recorded != _localOffers.end()) {
        // An equal offer passes on, which is what allows a retry. If SDP A was admitted and its
        // send failed, A may be sent again but B is refused; after A was acknowledged, A is a
        // duplicate and B still a conflict.
        if (!(recorded->second.intent == intent) || recorded->second.description.sdp() != localOffer->description.sdp()) {
            return refuse(Disposition::conflict, identity);
        }
    }
    if (_highest.isStale(identity)) return refuse(Disposition::stale, identity);
    const std::optional<std::int64_t> readyToken = _readers.readReadyToken();
    if (!readyToken || !_readers.isReadyTokenCurrent(*readyToken)) return refuse(Disposition::notReady, identity);
    if (_disposed || !isAuthorised(intent) || !_readers.isReadyTokenCurrent(*readyToken)) {
        return refuse(Disposition::stale, identity);
    }
    // Recorded only after readiness, so an offer refused as notReady does not outdate an older
    // one. A busy offer does: while revision 4 is in flight, 5 of the same call and peer
    // generation is recorded and refused, and 4 ends stale at its next check.
    _highest.record(identity);
    if (auto pending = _flight.pendingFor(identity)) return *pending;
    if (_done.contains(identity)) {
        const auto eventId = _eventIds.find(identity);
        // Reports the id the offer was sent under, so the requester of a repeat learns the same id
        // as the first one did.
        return refuse(Disposition::duplicate, identity,
                      eventId == _eventIds.end() ? std::nullopt : std::optional<QString>(eventId->second));
    }
    if (_flight.isOccupied()) return refuse(Disposition::busy, identity);

    const auto ticket = _flight.begin(identity);
    // Pinned before the transmission starts, so the offer stays fixed even when the send fails. An
    // offer refused as busy never gets here and is not pinned.
    _localOffers.insert_or_assign(identity, *localOffer);
    const auto transmission = std::make_shared<Transmission>(Transmission{*localOffer, *readyToken, std::nullopt});
    const auto self = shared_from_this();
    // The transmission is shared between the coroutine and these callbacks, so a stale result
    // built here sees an event id that transmit has set in the meantime.
    settleCallMediaNegotiationFlight<Result>(
        transmit(self, transmission), ticket->completer,
        [self, transmission] { return self->isTransmissionCurrent(transmission->offer.intent, transmission->readyToken); },
        [transmission] { return transmission->withDisposition(Disposition::stale); },
        [self, ticket] { self->_flight.releaseIfMine(ticket); });
    return ticket->future();
}

// The references below point into the shared transmission, which the coroutine's own copy of the
// pointer keeps alive across the wait.
QCoro::Task<CallMediaOfferSignalingResult> CallMediaOfferSignalingCoordinator::transmit(
    std::shared_ptr<CallMediaOfferSignalingCoordinator> self, std::shared_ptr<Transmission> transmission) {
    const CallMediaNegotiationIntent& intent = transmission->offer.intent;
    const CallMediaNegotiationIntentIdentity& identity = intent.identity;

    // A repeat after a failed send carries the id of the first, so the server can tell it is one.
    if (const auto recorded = self->_eventIds.find(identity); recorded != self->_eventIds.end()) {
        transmission->eventId = recorded->second;
    } else {
        QString generated = self->_generateEventId();
        // Tested before it is stored: a rejected id never reaches _eventIds, so the next attempt
        // asks the generator again.
        if (!isValidMediaEventId(generated)) {
            throw async::StateError(QStringLiteral("Media offer eventId generator returned invalid UUID."));
        }
        transmission->eventId = std::move(generated);
    }
    const QString eventId = *transmission->eventId;
    // Without the test, an entry could reappear in a map that dispose has emptied.
    if (!self->_disposed) self->_eventIds.insert_or_assign(identity, eventId);

    // Last check before anything is sent. The id is already recorded, so if only the ready token
    // had changed, a later send of this offer goes out under the same id.
    if (!self->isTransmissionCurrent(intent, transmission->readyToken)) {
        co_return transmission->withDisposition(Disposition::stale);
    }
    const QString acknowledged = co_await self->_sender->sendMediaOffer(
        identity.callId, transmission->offer.description, eventId, identity.mediaRevision, identity.peerGeneration);
    // Comes before the comparison, so a wrong acknowledgement for an outdated transmission ends
    // stale and not as an error. The offer may have reached the server even so.
    if (!self->isTransmissionCurrent(intent, transmission->readyToken)) {
        co_return transmission->withDisposition(Disposition::stale);
    }
    // Throwing here leaves _done untouched while the offer and its id stay recorded, so the same
    // offer can be sent again under that id.
    if (acknowledged != eventId) throw async::StateError(QStringLiteral("Media offer ACK eventId mismatch."));
    self->_done.insert(identity);
    co_return transmission->withDisposition(Disposition::sent);
}

// The flight slot is left alone; the running transmission releases it through its own ticket.
// Clearing the records is harmless to that transmission, because it holds its own copy of the
// offer and id.
void CallMediaOfferSignalingCoordinator::dispose() {
    _disposed = true;
    _localOffers.clear();
    _eventIds.clear();
    _done.clear();
    _highest.clear();
}

}  // namespace trivalo::calls
