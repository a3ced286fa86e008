#include "features/calls/data/negotiation/call_media_answer_signaling.h"

#include "features/calls/data/call_signaling_outbound_bridge.h"

#include <map>
#include <set>

namespace trivalo::calls {

namespace {

using Identity = CallMediaRemoteDescriptionIdentity;
using Result = CallMediaAnswerSignalingResult;
using Disposition = CallMediaAnswerSignalingDisposition;
using AppliedPtr = std::shared_ptr<const CallMediaRemoteDescriptionApplied>;

const QString kInvalidGeneratedEventId = QStringLiteral("Media answer eventId generator returned invalid UUID.");
const QString kEventIdMismatch = QStringLiteral("Media answer ACK eventId mismatch.");

Result resultOf(Disposition disposition, const Identity& identity, std::optional<QString> answerEventId = std::nullopt) {
    return Result{disposition, identity, std::move(answerEventId)};
}

async::Future<Result> answer(Result result) { return async::Future<Result>::ready(std::move(result)); }

bool isOfType(const CallSessionDescription& description, CallSessionDescriptionType type) {
    return description.type() == type && !description.sdp().isEmpty();
}

// An applied answer to an applied offer, each speaking of the result that carries it.
bool isLocalAnswer(const CallMediaAnswerNegotiationResult& result) {
    if (result.disposition != CallMediaAnswerNegotiationDisposition::localAnswerApplied || !result.localAnswer) {
        return false;
    }
    const auto& remote = result.localAnswer->remoteDescription;
    return remote && result.identity == remote->identity && result.offerEventId == remote->eventId &&
           isOfType(remote->description, CallSessionDescriptionType::offer) &&
           isOfType(result.localAnswer->description, CallSessionDescriptionType::answer);
}

QCoro::Task<QString> sendOverPeerSender(std::shared_ptr<CallPeerMediaAnswerSender> sender, QString callId,
                                        CallSessionDescription answer, QString eventId, std::int64_t mediaRevision,
                                        std::int64_t peerGeneration) {
    co_return co_await sender->sendMediaAnswer(std::move(callId), std::move(answer), std::move(eventId), mediaRevision,
                                               peerGeneration);
}

}  // namespace

namespace detail {

struct CallMediaAnswerSignalingMemory {
    CallMediaNegotiationContextReaders readers;
    std::shared_ptr<CallMediaAnswerSender> sender;
    CallMediaEventIdGenerator generateEventId;
    bool disposed = false;
    // Kept for the coordinator's life: a repeated send of the same answer carries the same id, and
    // another answer for the same renegotiation is a conflict.
    std::map<Identity, QString> answerEventIds;
    std::map<Identity, QString> offerEventIds;
    std::map<Identity, QString> answerSdps;
    std::map<Identity, AppliedPtr> remoteDescriptions;
    std::set<Identity> sent;
    CallMediaHighestRevisionGuard highest;
    CallMediaNegotiationFlightSlot<Identity, Result> flight;

    bool isAuthorised(const CallMediaRemoteDescriptionApplied& applied) const {
        return isAppliedMediaOfferAuthorised(readers, applied);
    }

    bool isOperationCurrent(const CallMediaRemoteDescriptionApplied& applied, std::int64_t readyToken) const {
        return !disposed && isAppliedMediaOfferStepCurrent(readers, applied, readyToken, highest);
    }

    std::optional<QString> answerEventIdOf(const Identity& identity) const {
        const auto found = answerEventIds.find(identity);
        return found == answerEventIds.end() ? std::nullopt : std::optional<QString>(found->second);
    }
};

}  // namespace detail

QString toName(CallMediaAnswerSignalingDisposition disposition) {
    switch (disposition) {
    case Disposition::sent: return QStringLiteral("sent");
    case Disposition::noLocalAnswer: return QStringLiteral("noLocalAnswer");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::conflict: return QStringLiteral("conflict");
    case Disposition::notReady: return QStringLiteral("notReady");
    case Disposition::duplicate: return QStringLiteral("duplicate");
    case Disposition::busy: return QStringLiteral("busy");
    }
    return {};
}

async::Future<QString> CallPeerMediaAnswerSenderAdapter::sendMediaAnswer(QString callId, CallSessionDescription answer,
                                                                         QString eventId, std::int64_t mediaRevision,
                                                                         std::int64_t peerGeneration) {
    return async::toFuture(sendOverPeerSender(_sender, std::move(callId), std::move(answer), std::move(eventId),
                                              mediaRevision, peerGeneration));
}

CallMediaAnswerSignalingCoordinator::CallMediaAnswerSignalingCoordinator(CallMediaNegotiationContextReaders readers,
                                                                         std::shared_ptr<CallMediaAnswerSender> sender,
                                                                         CallMediaEventIdGenerator generateEventId)
    : _memory(std::make_unique<detail::CallMediaAnswerSignalingMemory>()) {
    _memory->readers = std::move(readers);
    _memory->sender = std::move(sender);
    _memory->generateEventId = generateEventId ? std::move(generateEventId) : defaultMediaEventIdGenerator();
}

CallMediaAnswerSignalingCoordinator::~CallMediaAnswerSignalingCoordinator() = default;

namespace {

// Every refusal found here is a result; what escapes is a failure the runtime must hear of (a
// sender error while current, an invalid generated id, an echo of another id).
QCoro::Task<Result> runTransmission([[maybe_unused]] std::shared_ptr<CallMediaAnswerSignalingCoordinator> self,
                                    detail::CallMediaAnswerSignalingMemory* memory, AppliedPtr applied,
                                    CallSessionDescription localAnswer, std::int64_t readyToken) {
    const auto& identity = applied->identity;
    QString eventId;
    if (auto recorded = memory->answerEventIdOf(identity)) {
        eventId = *recorded;
    } else {
        eventId = memory->generateEventId();
        if (!isValidMediaEventId(eventId)) throw CallMediaAnswerSignalingStateError(kInvalidGeneratedEventId);
        if (!memory->disposed) memory->answerEventIds.insert_or_assign(identity, eventId);
    }
    const auto stale = resultOf(Disposition::stale, identity, eventId);
    if (!memory->isOperationCurrent(*applied, readyToken)) co_return stale;

    QString acknowledged;
    try {
        acknowledged = co_await memory->sender->sendMediaAnswer(identity.callId, localAnswer, eventId,
                                                                identity.mediaRevision, identity.peerGeneration);
    } catch (...) {
        if (!memory->isOperationCurrent(*applied, readyToken)) co_return stale;
        throw;
    }
    if (!memory->isOperationCurrent(*applied, readyToken)) co_return stale;
    if (acknowledged != eventId) throw CallMediaAnswerSignalingStateError(kEventIdMismatch);
    memory->sent.insert(identity);
    co_return resultOf(Disposition::sent, identity, eventId);
}

}  // namespace

async::Future<Result> CallMediaAnswerSignalingCoordinator::send(const CallMediaAnswerNegotiationResult& input) {
    auto& memory = *_memory;
    if (!isLocalAnswer(input)) return answer(Result{Disposition::noLocalAnswer, std::nullopt, std::nullopt});
    const AppliedPtr appliedPtr = input.localAnswer->remoteDescription;
    const auto& applied = *appliedPtr;
    const auto& identity = applied.identity;
    const auto& localAnswer = input.localAnswer->description;

    if (memory.disposed || !memory.isAuthorised(applied)) return answer(resultOf(Disposition::stale, identity));

    if (const auto recorded = memory.offerEventIds.find(identity); recorded != memory.offerEventIds.end()) {
        const auto& recordedRemote = memory.remoteDescriptions.at(identity);
        if (recorded->second != applied.eventId || memory.answerSdps.at(identity) != localAnswer.sdp() ||
            recordedRemote->callRevision != applied.callRevision || recordedRemote->targetMode != applied.targetMode ||
            recordedRemote->description.sdp() != applied.description.sdp()) {
            return answer(resultOf(Disposition::conflict, identity));
        }
    }

    const auto readyToken = memory.readers.readReadyToken();
    if (!readyToken || !memory.readers.isReadyTokenCurrent(*readyToken)) {
        return answer(resultOf(Disposition::notReady, identity));
    }
    if (memory.disposed || !memory.isAuthorised(applied) || !memory.readers.isReadyTokenCurrent(*readyToken)) {
        return answer(resultOf(Disposition::stale, identity));
    }
    if (memory.highest.isStale(identity)) return answer(resultOf(Disposition::stale, identity));
    memory.highest.record(identity);
    if (!memory.isOperationCurrent(applied, *readyToken)) return answer(resultOf(Disposition::stale, identity));

    if (auto pending = memory.flight.pendingFor(identity, applied.eventId)) return *pending;
    if (memory.sent.contains(identity)) {
        return answer(resultOf(Disposition::duplicate, identity, memory.answerEventIdOf(identity)));
    }
    if (memory.flight.isOccupied()) {
        return answer(resultOf(Disposition::busy, identity, memory.answerEventIdOf(identity)));
    }

    auto ticket = memory.flight.begin(identity, applied.eventId);
    memory.offerEventIds.insert_or_assign(identity, applied.eventId);
    memory.answerSdps.insert_or_assign(identity, localAnswer.sdp());
    memory.remoteDescriptions.insert_or_assign(identity, appliedPtr);
    auto self = shared_from_this();
    auto* state = _memory.get();
    settleCallMediaNegotiationFlight<Result>(
        runTransmission(self, state, appliedPtr, localAnswer, *readyToken), ticket->completer,
        // The transmission decides itself which errors fail the result.
        [] { return true; }, [identity] { return resultOf(Disposition::stale, identity); },
        [self, state, ticket] { state->flight.releaseIfMine(ticket); });
    return ticket->future();
}

void CallMediaAnswerSignalingCoordinator::dispose() {
    auto& memory = *_memory;
    memory.disposed = true;
    memory.answerEventIds.clear();
    memory.offerEventIds.clear();
    memory.answerSdps.clear();
    memory.remoteDescriptions.clear();
    memory.sent.clear();
    memory.highest.clear();
}

}  // namespace trivalo::calls
