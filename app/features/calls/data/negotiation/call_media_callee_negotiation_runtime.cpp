#include "features/calls/data/negotiation/call_media_callee_negotiation_runtime.h"

namespace trivalo::calls {

QString toName(CallMediaCalleeRuntimePhase phase) {
    switch (phase) {
    case CallMediaCalleeRuntimePhase::idle: return QStringLiteral("idle");
    case CallMediaCalleeRuntimePhase::applyingRemoteDescription: return QStringLiteral("applyingRemoteDescription");
    case CallMediaCalleeRuntimePhase::preparingAnswer: return QStringLiteral("preparingAnswer");
    case CallMediaCalleeRuntimePhase::creatingLocalAnswer: return QStringLiteral("creatingLocalAnswer");
    case CallMediaCalleeRuntimePhase::signalingAnswer: return QStringLiteral("signalingAnswer");
    case CallMediaCalleeRuntimePhase::localAnswerApplied: return QStringLiteral("localAnswerApplied");
    case CallMediaCalleeRuntimePhase::eligible: return QStringLiteral("eligible");
    case CallMediaCalleeRuntimePhase::rejected: return QStringLiteral("rejected");
    case CallMediaCalleeRuntimePhase::failed: return QStringLiteral("failed");
    case CallMediaCalleeRuntimePhase::disposed: return QStringLiteral("disposed");
    }
    return QStringLiteral("unknown");
}

QString toName(CallMediaCalleeRuntimeDisposition disposition) {
    switch (disposition) {
    case CallMediaCalleeRuntimeDisposition::ignored: return QStringLiteral("ignored");
    case CallMediaCalleeRuntimeDisposition::disposed: return QStringLiteral("disposed");
    case CallMediaCalleeRuntimeDisposition::stale: return QStringLiteral("stale");
    case CallMediaCalleeRuntimeDisposition::notCallee: return QStringLiteral("notCallee");
    case CallMediaCalleeRuntimeDisposition::notReady: return QStringLiteral("notReady");
    case CallMediaCalleeRuntimeDisposition::conflict: return QStringLiteral("conflict");
    case CallMediaCalleeRuntimeDisposition::busy: return QStringLiteral("busy");
    case CallMediaCalleeRuntimeDisposition::duplicate: return QStringLiteral("duplicate");
    case CallMediaCalleeRuntimeDisposition::boundaryFailure: return QStringLiteral("boundaryFailure");
    case CallMediaCalleeRuntimeDisposition::remoteDescriptionRejected: return QStringLiteral("remoteDescriptionRejected");
    case CallMediaCalleeRuntimeDisposition::preparationRejected: return QStringLiteral("preparationRejected");
    case CallMediaCalleeRuntimeDisposition::answerRejected: return QStringLiteral("answerRejected");
    case CallMediaCalleeRuntimeDisposition::evidenceMismatch: return QStringLiteral("evidenceMismatch");
    case CallMediaCalleeRuntimeDisposition::localAnswerApplied: return QStringLiteral("localAnswerApplied");
    }
    return QStringLiteral("unknown");
}

CallMediaNegotiationCalleeRuntimeCoordinator::CallMediaNegotiationCalleeRuntimeCoordinator(Dependencies dependencies)
    : _deps(std::move(dependencies)), _intents(_deps.callId, _deps.currentUserId) {}

CallMediaNegotiationCalleeRuntimeCoordinator::~CallMediaNegotiationCalleeRuntimeCoordinator() = default;

void CallMediaNegotiationCalleeRuntimeCoordinator::start() {}

std::function<void()> CallMediaNegotiationCalleeRuntimeCoordinator::listen(CallMediaCalleeRuntimeListener) {
    return [] {};
}

async::Future<CallMediaCalleeRuntimeResult> CallMediaNegotiationCalleeRuntimeCoordinator::process(
    const CallSignalEvent&) {
    return async::Future<CallMediaCalleeRuntimeResult>::ready({});
}

void CallMediaNegotiationCalleeRuntimeCoordinator::refresh() {}

std::shared_ptr<const CallMediaNegotiationPhysicalApplyEligibility>
CallMediaNegotiationCalleeRuntimeCoordinator::currentPhysicalApplyEligibility() const {
    return nullptr;
}

async::Future<void> CallMediaNegotiationCalleeRuntimeCoordinator::dispose() {
    return async::Future<void>::ready();
}

}  // namespace trivalo::calls
