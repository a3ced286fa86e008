#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"

#include "core/async/scheduler.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"

#include <map>
#include <set>

namespace trivalo::calls {

namespace {

using Identity = CallMediaRemoteDescriptionIdentity;
using Result = CallMediaNegotiationPreAnswerPreparationResult;
using Disposition = CallMediaNegotiationPreAnswerPreparationDisposition;
using Prepared = CallMediaNegotiationPreAnswerPrepared;

async::Future<Result> answer(Result result) { return async::Future<Result>::ready(std::move(result)); }

}  // namespace

namespace detail {

struct CallMediaPreAnswerPreparationMemory {
    CallMediaNegotiationContextReaders readers;
    CallMediaNegotiationPreAnswerPeerReader readPreAnswerPeer;
    CallMediaNegotiationBootstrapGraphKindReader readBootstrapGraphKind;
    bool disposed = false;
};

}  // namespace detail

QString toName(CallMediaNegotiationPreAnswerPreparationKind kind) {
    switch (kind) {
    case CallMediaNegotiationPreAnswerPreparationKind::none: return QStringLiteral("none");
    case CallMediaNegotiationPreAnswerPreparationKind::ensureCalleeVideoSendDirection:
        return QStringLiteral("ensureCalleeVideoSendDirection");
    case CallMediaNegotiationPreAnswerPreparationKind::existingInitialVideoGraph:
        return QStringLiteral("existingInitialVideoGraph");
    }
    return {};
}

QString toName(CallMediaNegotiationPreAnswerPreparationDisposition disposition) {
    switch (disposition) {
    case Disposition::prepared: return QStringLiteral("prepared");
    case Disposition::noRemoteDescription: return QStringLiteral("noRemoteDescription");
    case Disposition::notCallee: return QStringLiteral("notCallee");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::conflict: return QStringLiteral("conflict");
    case Disposition::notReady: return QStringLiteral("notReady");
    case Disposition::duplicate: return QStringLiteral("duplicate");
    }
    return {};
}

Prepared Prepared::fromRemoteDescription(const CallMediaRemoteDescriptionApplied& applied) {
    Prepared prepared;
    prepared.identity = applied.identity;
    prepared.callRevision = applied.callRevision;
    prepared.offerEventId = applied.eventId;
    prepared.targetMode = applied.targetMode;
    prepared.kind = applied.targetMode == DirectCallMediaMode::video
                        ? CallMediaNegotiationPreAnswerPreparationKind::ensureCalleeVideoSendDirection
                        : CallMediaNegotiationPreAnswerPreparationKind::none;
    return prepared;
}

Prepared Prepared::initialGraph(std::shared_ptr<const CallMediaCalleeInitialVideoGraphPreparationEvidence> evidence) {
    Prepared prepared;
    prepared.targetMode = DirectCallMediaMode::video;
    prepared.kind = CallMediaNegotiationPreAnswerPreparationKind::existingInitialVideoGraph;
    prepared.initialGraphEvidence = std::move(evidence);
    return prepared;
}

CallMediaNegotiationPreAnswerPreparationCoordinator::CallMediaNegotiationPreAnswerPreparationCoordinator(
    CallMediaNegotiationContextReaders readers, CallMediaNegotiationPreAnswerPeerReader readPreAnswerPeer,
    CallMediaNegotiationBootstrapGraphKindReader readBootstrapGraphKind)
    : _memory(std::make_unique<detail::CallMediaPreAnswerPreparationMemory>()) {
    _memory->readers = std::move(readers);
    _memory->readPreAnswerPeer = std::move(readPreAnswerPeer);
    _memory->readBootstrapGraphKind = std::move(readBootstrapGraphKind);
}

CallMediaNegotiationPreAnswerPreparationCoordinator::~CallMediaNegotiationPreAnswerPreparationCoordinator() = default;

async::Future<Result> CallMediaNegotiationPreAnswerPreparationCoordinator::prepare(
    const CallMediaRemoteDescriptionResult&, CallMediaNegotiationPreAnswerPreparationOptions) {
    return answer(Result{Disposition::noRemoteDescription, std::nullopt, std::nullopt, std::nullopt});
}

void CallMediaNegotiationPreAnswerPreparationCoordinator::dispose() { _memory->disposed = true; }

}  // namespace trivalo::calls
