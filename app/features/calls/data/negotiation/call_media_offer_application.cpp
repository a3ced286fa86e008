/*
 * Applies the media offer of a renegotiation to the callee's peer connection and reports the
 * outcome as a disposition. apply() turns an event into an offer, passes it through checks whose
 * order matters, and either answers at once or starts a single flight that repeated deliveries of
 * the same event join. The coroutine behind the flight tests authority, ready token and highest
 * revision before and after the peer call, because the server state may move on meanwhile. Event
 * ids, SDPs, applied identities and revisions live in one memory object shared by apply() and the
 * running step. The helpers on an applied offer let later steps repeat those tests.
 */
#include "features/calls/data/negotiation/call_media_offer_application.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"

#include <map>
#include <set>

namespace trivalo::calls {

namespace {

using Identity = CallMediaRemoteDescriptionIdentity;
using Result = CallMediaRemoteDescriptionResult;
using Disposition = CallMediaRemoteDescriptionDisposition;

// An inbound event taken for the media offer of a renegotiation. The target mode is the server's
// media mode when the event was taken: the offer itself does not say which way the switch goes.
struct AcceptedMediaOffer {
    CallSignalEvent event;
    CallOfferSignal signal;
    Identity identity;
    DirectCallMediaMode targetMode;

    CallSessionDescription description() const {
        return CallSessionDescription(CallSessionDescriptionType::offer, signal.sdp());
    }
};

// `applied` stays null except for the applied disposition, so a duplicate does not carry the
// earlier payload.
Result resultOf(Disposition disposition, const AcceptedMediaOffer& offer,
                std::shared_ptr<const CallMediaRemoteDescriptionApplied> applied = nullptr) {
    return Result{disposition, offer.identity, offer.event.eventId, std::move(applied)};
}

// Wraps an immediate outcome so that refusals and running flights reach the caller as the same
// type.
async::Future<Result> answer(Result result) { return async::Future<Result>::ready(std::move(result)); }

}  // namespace

namespace detail {

struct CallMediaRemoteDescriptionMemory {
    CallMediaNegotiationContextReaders readers;
    std::shared_ptr<CallMediaRemoteDescriptionPeer> peer;
    // Makes later apply() calls answer stale and a running step end as stale.
    bool disposed = false;
    // The first offer seen for an identity; any other is a conflict for the coordinator's life.
    std::map<Identity, QString> offerEventIds;
    // Compared as exact text, so the same event id with a changed SDP is a conflict too.
    std::map<Identity, QString> offerSdps;
    // Filled only after the peer has taken the description and the step was still current.
    std::set<Identity> applied;
    CallMediaHighestRevisionGuard highest;
    CallMediaNegotiationFlightSlot<Identity, Result> flight;

    // Uses the call revision carried by the event and the mode captured on arrival, so a later
    // change of either on the server makes the offer stale.
    bool isAuthorised(const AcceptedMediaOffer& offer) const {
        return isCallMediaNegotiationAuthorised(
            readers, CallMediaNegotiationAuthorityTarget::forRemoteDescription(
                         offer.identity, offer.event.callRevision, offer.targetMode, CallMediaNegotiationRoleTest::callee));
    }

    // The identity must already be recorded in `highest`; without a record this is false.
    bool isOperationCurrent(const AcceptedMediaOffer& offer, std::int64_t readyToken) const {
        return !disposed && isAuthorised(offer) && readers.isReadyTokenCurrent(readyToken) &&
               highest.isHighest(offer.identity);
    }
};

}  // namespace detail

QString toName(CallMediaRemoteDescriptionDisposition disposition) {
    switch (disposition) {
    case CallMediaRemoteDescriptionDisposition::applied: return QStringLiteral("applied");
    case CallMediaRemoteDescriptionDisposition::notMediaOffer: return QStringLiteral("notMediaOffer");
    case CallMediaRemoteDescriptionDisposition::stale: return QStringLiteral("stale");
    case CallMediaRemoteDescriptionDisposition::conflict: return QStringLiteral("conflict");
    case CallMediaRemoteDescriptionDisposition::notReady: return QStringLiteral("notReady");
    case CallMediaRemoteDescriptionDisposition::duplicate: return QStringLiteral("duplicate");
    case CallMediaRemoteDescriptionDisposition::busy: return QStringLiteral("busy");
    }
    return {};
}

// Checks that the result and its payload agree, not just the disposition. A result without an
// identity or event id cannot match.
bool isAppliedMediaOffer(const CallMediaRemoteDescriptionResult& result) {
    const auto& applied = result.applied;
    return result.disposition == Disposition::applied && applied && result.identity == applied->identity &&
           result.eventId == applied->eventId && applied->description.type() == CallSessionDescriptionType::offer &&
           !applied->description.sdp().isEmpty();
}

bool isAppliedMediaOfferAuthorised(const CallMediaNegotiationContextReaders& readers,
                                   const CallMediaRemoteDescriptionApplied& applied) {
    return isCallMediaNegotiationAuthorised(
        readers, CallMediaNegotiationAuthorityTarget::forRemoteDescription(
                     applied.identity, applied.callRevision, applied.targetMode, CallMediaNegotiationRoleTest::callee));
}

// The same conditions as a running application, apart from disposal, for steps that follow it. The
// guard passed in must have recorded this identity, or the answer is false.
bool isAppliedMediaOfferStepCurrent(const CallMediaNegotiationContextReaders& readers,
                                    const CallMediaRemoteDescriptionApplied& applied, std::int64_t readyToken,
                                    const CallMediaHighestRevisionGuard& highest) {
    return isAppliedMediaOfferAuthorised(readers, applied) && readers.isReadyTokenCurrent(readyToken) &&
           highest.isHighest(applied.identity);
}

async::Future<void> CallPeerMediaRemoteDescriptionPeer::setRemoteDescription(CallSessionDescription description) {
    return _engine->setRemoteDescription(std::move(description));
}

CallMediaRemoteDescriptionCoordinator::CallMediaRemoteDescriptionCoordinator(
    CallMediaNegotiationContextReaders readers, std::shared_ptr<CallMediaRemoteDescriptionPeer> peer)
    : _memory(std::make_unique<detail::CallMediaRemoteDescriptionMemory>()) {
    _memory->readers = std::move(readers);
    _memory->peer = std::move(peer);
}

// A std::unique_ptr can destroy only a type whose definition is visible, and the memory struct is
// defined in this source.
CallMediaRemoteDescriptionCoordinator::~CallMediaRemoteDescriptionCoordinator() = default;

namespace {

// Only an offer that carries a media revision, under a valid event id, while the server has a
// media state, is a media offer; an offer without a revision is the peer generation's own.
std::optional<AcceptedMediaOffer> acceptMediaOffer(const CallSignalEvent& event, const DirectCallState& state) {
    const auto* signal = event.signal.as<CallOfferSignal>();
    // The null test comes first because the other tests dereference `signal`; the revision and
    // media state tested here are dereferenced below.
    if (!signal || !signal->mediaRevision() || !isValidMediaEventId(event.eventId) || !state.media) {
        return std::nullopt;
    }
    return AcceptedMediaOffer{event, *signal, Identity{event.callId, signal->peerGeneration(), *signal->mediaRevision()},
                              state.media->mediaMode};
}

QCoro::Task<Result> runApplication([[maybe_unused]] std::shared_ptr<CallMediaRemoteDescriptionCoordinator> self,
                                   detail::CallMediaRemoteDescriptionMemory* memory, AcceptedMediaOffer offer,
                                   std::int64_t readyToken);

}  // namespace

async::Future<Result> CallMediaRemoteDescriptionCoordinator::apply(const CallSignalEvent& event) {
    auto& memory = *_memory;
    const auto accepted = acceptMediaOffer(event, memory.readers.readState());
    if (!accepted) return answer(Result{Disposition::notMediaOffer, std::nullopt, std::nullopt, nullptr});
    const auto& offer = *accepted;
    const auto& identity = offer.identity;

    // Comes before anything is recorded, so an unauthorised offer cannot raise the highest
    // revision or claim an identity.
    if (memory.disposed || !memory.isAuthorised(offer)) return answer(resultOf(Disposition::stale, offer));

    const auto recordedEventId = memory.offerEventIds.find(identity);
    const auto recordedSdp = memory.offerSdps.find(identity);
    // Once event A is recorded for an identity, event B for the same identity is refused, even
    // with an equal SDP.
    if ((recordedEventId != memory.offerEventIds.end() && recordedEventId->second != event.eventId) ||
        (recordedSdp != memory.offerSdps.end() && recordedSdp->second != offer.signal.sdp())) {
        return answer(resultOf(Disposition::conflict, offer));
    }

    // Before the readiness test: an offer of a superseded revision is refused whatever the
    // signalling says.
    if (memory.highest.isStale(identity)) return answer(resultOf(Disposition::stale, offer));
    // Recorded before the readiness test, so an offer of revision 4 that arrives too early still
    // makes revision 3 stale. The currency test below also needs the record.
    memory.highest.record(identity);

    const auto readyToken = memory.readers.readReadyToken();
    // Event id and SDP are not stored yet, so the same event can be passed in again once
    // signalling is ready.
    if (!readyToken || !memory.readers.isReadyTokenCurrent(*readyToken)) {
        return answer(resultOf(Disposition::notReady, offer));
    }
    if (!memory.isOperationCurrent(offer, *readyToken)) return answer(resultOf(Disposition::stale, offer));

    // Must precede the duplicate and busy answers: a repeat of the running event shares its result
    // instead of being refused.
    if (auto pending = memory.flight.pendingFor(identity, event.eventId)) return *pending;

    // Stored even if the answer below is busy: that event may be tried again, while another one
    // for the identity becomes a conflict.
    memory.offerEventIds.insert_or_assign(identity, event.eventId);
    memory.offerSdps.insert_or_assign(identity, offer.signal.sdp());

    if (memory.applied.contains(identity)) return answer(resultOf(Disposition::duplicate, offer));
    // The slot runs another identity here. If revision 3 is running and 4 arrives, 4 is answered
    // busy, yet its record already makes 3 end as stale, so 4 has to be passed in again.
    if (memory.flight.isOccupied()) return answer(resultOf(Disposition::busy, offer));

    // Installed before the work starts, because a QCoro task runs at once and may finish before
    // the call below returns; release must find the ticket in the slot.
    auto ticket = memory.flight.begin(identity, event.eventId);
    // Requires the coordinator to be owned by a std::shared_ptr. The copies held by the step and
    // its callbacks keep the memory behind the raw `state` pointer alive.
    auto self = shared_from_this();
    auto* state = _memory.get();
    // The outcome reaches callers through the completer, so the returned task is not kept. A
    // failure of the peer call is passed on as an error only while the operation is current;
    // otherwise the callers get stale. A failed offer is not in `applied`, so the same event can
    // be tried again.
    settleCallMediaNegotiationFlight<Result>(
        runApplication(self, state, offer, *readyToken), ticket->completer,
        [self, state, offer, token = *readyToken] { return state->isOperationCurrent(offer, token); },
        [offer] { return resultOf(Disposition::stale, offer); },
        [self, state, ticket] { state->flight.releaseIfMine(ticket); });
    // Taken from the ticket, since the slot may already be empty.
    return ticket->future();
}

namespace {

// The offer is taken by value because the coroutine outlives the frame of apply().
QCoro::Task<Result> runApplication([[maybe_unused]] std::shared_ptr<CallMediaRemoteDescriptionCoordinator> self,
                                   detail::CallMediaRemoteDescriptionMemory* memory, AcceptedMediaOffer offer,
                                   std::int64_t readyToken) {
    if (!memory->isOperationCurrent(offer, readyToken)) co_return resultOf(Disposition::stale, offer);
    co_await memory->peer->setRemoteDescription(offer.description());
    // The peer already has the description, but the call, token or revision may have changed
    // during the wait. The offer is then reported stale and not marked as applied.
    if (!memory->isOperationCurrent(offer, readyToken)) co_return resultOf(Disposition::stale, offer);
    // Marked before the flight is released, so a repeat finds either the running flight or this
    // entry and never starts a second application.
    memory->applied.insert(offer.identity);
    co_return resultOf(Disposition::applied, offer,
                       std::make_shared<const CallMediaRemoteDescriptionApplied>(CallMediaRemoteDescriptionApplied{
                           offer.identity, offer.event.callRevision, offer.event.eventId, offer.targetMode,
                           offer.description()}));
}

}  // namespace

// Does not cancel a running flight: its peer call continues, its callers get stale, and it frees
// the slot itself. A repeat of an applied offer is stale from now on, not a duplicate, as disposal
// is tested first.
void CallMediaRemoteDescriptionCoordinator::dispose() {
    auto& memory = *_memory;
    memory.disposed = true;
    memory.offerEventIds.clear();
    memory.offerSdps.clear();
    memory.applied.clear();
    memory.highest.clear();
}

}  // namespace trivalo::calls
