#include "features/calls/data/negotiation/call_media_answer_creation.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"

#include <map>
#include <set>

namespace trivalo::calls {

namespace {

using Identity = CallMediaRemoteDescriptionIdentity;
using Result = CallMediaAnswerNegotiationResult;
using Disposition = CallMediaAnswerNegotiationDisposition;
using AppliedPtr = std::shared_ptr<const CallMediaRemoteDescriptionApplied>;

const QString kNonAnswer = QStringLiteral("Media renegotiation produced a non-answer SDP.");

Result resultOf(Disposition disposition, const CallMediaRemoteDescriptionApplied& applied,
                std::optional<CallMediaNegotiationLocalAnswer> localAnswer = std::nullopt) {
    return Result{disposition, applied.identity, applied.eventId, std::move(localAnswer)};
}

async::Future<Result> answer(Result result) { return async::Future<Result>::ready(std::move(result)); }

}  // namespace

namespace detail {

struct CallMediaAnswerNegotiationMemory {
    CallMediaNegotiationContextReaders readers;
    std::shared_ptr<CallMediaAnswerNegotiationPeer> peer;
    bool disposed = false;
    std::map<Identity, QString> offerEventIds;
    std::map<Identity, QString> offerSdps;
    std::set<Identity> answered;
    CallMediaHighestRevisionGuard highest;
    CallMediaNegotiationFlightSlot<Identity, Result> flight;

    bool isAuthorised(const CallMediaRemoteDescriptionApplied& applied) const {
        return isAppliedMediaOfferAuthorised(readers, applied);
    }

    bool isOperationCurrent(const CallMediaRemoteDescriptionApplied& applied, std::int64_t readyToken) const {
        return !disposed && isAppliedMediaOfferStepCurrent(readers, applied, readyToken, highest);
    }
};

}  // namespace detail

QString toName(CallMediaAnswerNegotiationDisposition disposition) {
    switch (disposition) {
    case Disposition::localAnswerApplied: return QStringLiteral("localAnswerApplied");
    case Disposition::noRemoteDescription: return QStringLiteral("noRemoteDescription");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::conflict: return QStringLiteral("conflict");
    case Disposition::notReady: return QStringLiteral("notReady");
    case Disposition::duplicate: return QStringLiteral("duplicate");
    case Disposition::busy: return QStringLiteral("busy");
    }
    return {};
}

async::Future<CallSessionDescription> CallPeerMediaAnswerNegotiationPeer::createAnswer() {
    return _engine->createAnswer();
}

async::Future<void> CallPeerMediaAnswerNegotiationPeer::setLocalDescription(CallSessionDescription description) {
    return _engine->setLocalDescription(std::move(description));
}

CallMediaAnswerNegotiationExecutor::CallMediaAnswerNegotiationExecutor(
    CallMediaNegotiationContextReaders readers, std::shared_ptr<CallMediaAnswerNegotiationPeer> peer)
    : _memory(std::make_unique<detail::CallMediaAnswerNegotiationMemory>()) {
    _memory->readers = std::move(readers);
    _memory->peer = std::move(peer);
}

CallMediaAnswerNegotiationExecutor::~CallMediaAnswerNegotiationExecutor() = default;

namespace {

QCoro::Task<Result> runExecution([[maybe_unused]] std::shared_ptr<CallMediaAnswerNegotiationExecutor> self,
                                 detail::CallMediaAnswerNegotiationMemory* memory, AppliedPtr applied,
                                 std::int64_t readyToken) {
    const auto stale = resultOf(Disposition::stale, *applied);
    if (!memory->isOperationCurrent(*applied, readyToken)) co_return stale;
    auto description = co_await memory->peer->createAnswer();
    if (!memory->isOperationCurrent(*applied, readyToken)) co_return stale;
    if (description.type() != CallSessionDescriptionType::answer || description.sdp().isEmpty()) {
        throw CallMediaAnswerNegotiationStateError(kNonAnswer);
    }
    co_await memory->peer->setLocalDescription(description);
    if (!memory->isOperationCurrent(*applied, readyToken)) co_return stale;
    memory->answered.insert(applied->identity);
    co_return resultOf(Disposition::localAnswerApplied, *applied,
                       CallMediaNegotiationLocalAnswer{applied, std::move(description)});
}

}  // namespace

async::Future<Result> CallMediaAnswerNegotiationExecutor::execute(const CallMediaRemoteDescriptionResult& remoteDescription) {
    auto& memory = *_memory;
    if (!isAppliedMediaOffer(remoteDescription)) {
        return answer(Result{Disposition::noRemoteDescription, std::nullopt, std::nullopt, std::nullopt});
    }
    const AppliedPtr appliedPtr = remoteDescription.applied;
    const auto& applied = *appliedPtr;
    const auto& identity = applied.identity;

    if (memory.disposed || !memory.isAuthorised(applied)) return answer(resultOf(Disposition::stale, applied));

    const auto recordedEventId = memory.offerEventIds.find(identity);
    const auto recordedSdp = memory.offerSdps.find(identity);
    if ((recordedEventId != memory.offerEventIds.end() && recordedEventId->second != applied.eventId) ||
        (recordedSdp != memory.offerSdps.end() && recordedSdp->second != applied.description.sdp())) {
        return answer(resultOf(Disposition::conflict, applied));
    }

    const auto readyToken = memory.readers.readReadyToken();
    if (!readyToken || !memory.readers.isReadyTokenCurrent(*readyToken)) {
        return answer(resultOf(Disposition::notReady, applied));
    }
    if (memory.disposed || !memory.isAuthorised(applied) || !memory.readers.isReadyTokenCurrent(*readyToken)) {
        return answer(resultOf(Disposition::stale, applied));
    }
    if (memory.highest.isStale(identity)) return answer(resultOf(Disposition::stale, applied));
    memory.highest.record(identity);
    if (!memory.isOperationCurrent(applied, *readyToken)) return answer(resultOf(Disposition::stale, applied));

    if (auto pending = memory.flight.pendingFor(identity, applied.eventId)) return *pending;
    memory.offerEventIds.insert_or_assign(identity, applied.eventId);
    memory.offerSdps.insert_or_assign(identity, applied.description.sdp());
    if (memory.answered.contains(identity)) return answer(resultOf(Disposition::duplicate, applied));
    if (memory.flight.isOccupied()) return answer(resultOf(Disposition::busy, applied));

    auto ticket = memory.flight.begin(identity, applied.eventId);
    auto self = shared_from_this();
    auto* state = _memory.get();
    settleCallMediaNegotiationFlight<Result>(
        runExecution(self, state, appliedPtr, *readyToken), ticket->completer,
        [self, state, appliedPtr, token = *readyToken] { return state->isOperationCurrent(*appliedPtr, token); },
        [appliedPtr] { return resultOf(Disposition::stale, *appliedPtr); },
        [self, state, ticket] { state->flight.releaseIfMine(ticket); });
    return ticket->future();
}

void CallMediaAnswerNegotiationExecutor::dispose() {
    auto& memory = *_memory;
    memory.disposed = true;
    memory.offerEventIds.clear();
    memory.offerSdps.clear();
    memory.answered.clear();
    memory.highest.clear();
}

}  // namespace trivalo::calls
