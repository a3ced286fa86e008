#include "features/calls/data/negotiation/call_media_answer_application.h"

namespace trivalo::calls {

using Disposition = CallMediaAnswerRemoteDescriptionDisposition;

async::Future<void> CallPeerMediaAnswerRemoteDescriptionPeerAdapter::setRemoteDescription(
    CallSessionDescription description) {
    return _peer.setRemoteDescription(std::move(description));
}

QString toName(CallMediaAnswerRemoteDescriptionDisposition disposition) {
    switch (disposition) {
    case Disposition::applied: return QStringLiteral("applied");
    case Disposition::notMediaAnswer: return QStringLiteral("notMediaAnswer");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::conflict: return QStringLiteral("conflict");
    case Disposition::notReady: return QStringLiteral("notReady");
    case Disposition::duplicate: return QStringLiteral("duplicate");
    case Disposition::busy: return QStringLiteral("busy");
    }
    return {};
}

namespace detail {

// An inbound event taken for a media answer, with the mode the server's media state showed when it
// was taken: the authority check then demands that the mode still be the transition's and the
// current one.
struct AcceptedMediaAnswer {
    CallSignalEvent event;
    CallAnswerSignal signal;
    std::function<bool()> isCurrent;
    CallMediaRemoteDescriptionIdentity identity;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;

    CallSessionDescription description() const {
        return CallSessionDescription(CallSessionDescriptionType::answer, signal.sdp());
    }

    // A missing or throwing callback cannot vouch for the caller's hold: not current.
    bool callerStillHolds() const {
        if (!isCurrent) return false;
        try {
            return isCurrent();
        } catch (...) {
            return false;
        }
    }

    CallMediaAnswerRemoteDescriptionResult withDisposition(CallMediaAnswerRemoteDescriptionDisposition disposition) const {
        return {disposition, identity, event.eventId, std::nullopt};
    }
};

}  // namespace detail

namespace {

using detail::AcceptedMediaAnswer;

std::shared_ptr<const AcceptedMediaAnswer> acceptMediaAnswer(const CallSignalEvent& event,
                                                             std::function<bool()> isCurrent,
                                                             const CallMediaNegotiationStateReader& readState) {
    const auto* signal = event.signal.as<CallAnswerSignal>();
    if (!signal || !signal->mediaRevision() || !isValidMediaEventId(event.eventId)) return nullptr;
    const DirectCallState state = readState();
    if (!state.media) return nullptr;
    return std::make_shared<const AcceptedMediaAnswer>(AcceptedMediaAnswer{
        event,
        *signal,
        std::move(isCurrent),
        CallMediaRemoteDescriptionIdentity{event.callId, signal->peerGeneration(), *signal->mediaRevision()},
        state.media->mediaMode,
    });
}

async::Future<CallMediaAnswerRemoteDescriptionResult> refuse(const AcceptedMediaAnswer& answer, Disposition disposition) {
    return async::Future<CallMediaAnswerRemoteDescriptionResult>::ready(answer.withDisposition(disposition));
}

}  // namespace

std::shared_ptr<CallMediaAnswerRemoteDescriptionCoordinator> CallMediaAnswerRemoteDescriptionCoordinator::create(
    CallMediaNegotiationContextReaders readers, std::shared_ptr<CallMediaAnswerRemoteDescriptionPeer> peer) {
    return std::make_shared<CallMediaAnswerRemoteDescriptionCoordinator>(std::move(readers), std::move(peer));
}

CallMediaAnswerRemoteDescriptionCoordinator::CallMediaAnswerRemoteDescriptionCoordinator(
    CallMediaNegotiationContextReaders readers, std::shared_ptr<CallMediaAnswerRemoteDescriptionPeer> peer)
    : _readers(std::move(readers)), _peer(std::move(peer)) {}

bool CallMediaAnswerRemoteDescriptionCoordinator::isAuthorised(const AcceptedMediaAnswer& answer) const {
    return isCallMediaNegotiationAuthorised(
        _readers, CallMediaNegotiationAuthorityTarget::forRemoteDescription(
                      answer.identity, answer.event.callRevision, answer.targetMode, CallMediaNegotiationRoleTest::caller));
}

bool CallMediaAnswerRemoteDescriptionCoordinator::isOperationCurrent(const AcceptedMediaAnswer& answer,
                                                                     std::int64_t readyToken) const {
    return !_disposed && answer.callerStillHolds() && isAuthorised(answer) &&
           _readers.isReadyTokenCurrent(readyToken) && _highest.isHighest(answer.identity);
}

async::Future<CallMediaAnswerRemoteDescriptionResult> CallMediaAnswerRemoteDescriptionCoordinator::apply(
    const CallSignalEvent& event, std::function<bool()> isCurrent) {
    const auto answer = acceptMediaAnswer(event, std::move(isCurrent), _readers.readState);
    if (!answer) {
        return async::Future<Result>::ready(Result{Disposition::notMediaAnswer, std::nullopt, std::nullopt, std::nullopt});
    }
    const CallMediaRemoteDescriptionIdentity& identity = answer->identity;
    if (_disposed || !isAuthorised(*answer)) return refuse(*answer, Disposition::stale);
    // A second answer to the same offer is never applied, whether or not the first was.
    const auto recordedEventId = _answerEventIds.find(identity);
    const auto recordedSdp = _answerSdps.find(identity);
    if ((recordedEventId != _answerEventIds.end() && recordedEventId->second != event.eventId) ||
        (recordedSdp != _answerSdps.end() && recordedSdp->second != answer->signal.sdp())) {
        return refuse(*answer, Disposition::conflict);
    }
    const std::optional<std::int64_t> readyToken = _readers.readReadyToken();
    if (!readyToken || !_readers.isReadyTokenCurrent(*readyToken)) return refuse(*answer, Disposition::notReady);
    if (!isAuthorised(*answer) || !_readers.isReadyTokenCurrent(*readyToken) || !answer->callerStillHolds()) {
        return refuse(*answer, Disposition::stale);
    }
    if (_highest.isStale(identity)) return refuse(*answer, Disposition::stale);
    _highest.record(identity);
    if (!isOperationCurrent(*answer, *readyToken)) return refuse(*answer, Disposition::stale);
    if (auto pending = _flight.pendingFor(identity, event.eventId)) return *pending;
    _answerEventIds.insert_or_assign(identity, event.eventId);
    _answerSdps.insert_or_assign(identity, answer->signal.sdp());
    if (_done.contains(identity)) return refuse(*answer, Disposition::duplicate);
    if (_flight.isOccupied()) return refuse(*answer, Disposition::busy);

    const auto ticket = _flight.begin(identity, event.eventId);
    const auto self = shared_from_this();
    const std::int64_t token = *readyToken;
    settleCallMediaNegotiationFlight<Result>(
        run(self, answer, token), ticket->completer,
        [self, answer, token] { return self->isOperationCurrent(*answer, token); },
        [answer] { return answer->withDisposition(Disposition::stale); },
        [self, ticket] { self->_flight.releaseIfMine(ticket); });
    return ticket->future();
}

QCoro::Task<CallMediaAnswerRemoteDescriptionResult> CallMediaAnswerRemoteDescriptionCoordinator::run(
    std::shared_ptr<CallMediaAnswerRemoteDescriptionCoordinator> self, std::shared_ptr<const AcceptedMediaAnswer> answer,
    std::int64_t readyToken) {
    if (!self->isOperationCurrent(*answer, readyToken)) co_return answer->withDisposition(Disposition::stale);
    co_await self->_peer->setRemoteDescription(answer->description());
    if (!self->isOperationCurrent(*answer, readyToken)) co_return answer->withDisposition(Disposition::stale);
    self->_done.insert(answer->identity);
    Result result = answer->withDisposition(Disposition::applied);
    result.applied = CallMediaAnswerRemoteDescriptionApplied{answer->identity, answer->event.callRevision,
                                                             answer->event.eventId, answer->targetMode};
    co_return result;
}

void CallMediaAnswerRemoteDescriptionCoordinator::dispose() {
    _disposed = true;
    _answerEventIds.clear();
    _answerSdps.clear();
    _done.clear();
    _highest.clear();
    _flight.clear();
}

}  // namespace trivalo::calls
