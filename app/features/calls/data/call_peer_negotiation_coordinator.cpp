#include "features/calls/data/call_peer_negotiation_coordinator.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"

#include <stdexcept>
#include <utility>

namespace trivalo::calls {

using FailureKind = CallPeerNegotiationFailureKind;

QString toName(CallPeerNegotiationRole role) {
    switch (role) {
    case CallPeerNegotiationRole::caller: return QStringLiteral("caller");
    case CallPeerNegotiationRole::callee: return QStringLiteral("callee");
    }
    return {};
}

QString toName(CallPeerNegotiationFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case FailureKind::invalidCallId: return QStringLiteral("invalidCallId");
    case FailureKind::invalidExpectedRevision: return QStringLiteral("invalidExpectedRevision");
    case FailureKind::childCleanup: return QStringLiteral("childCleanup");
    case FailureKind::unexpectedChildCompletion: return QStringLiteral("unexpectedChildCompletion");
    case FailureKind::unexpectedLocalDescriptionType: return QStringLiteral("unexpectedLocalDescriptionType");
    }
    return {};
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("Coordinator de negociacao encerrado.");
    case FailureKind::alreadyStarted: return QStringLiteral("Uma negociacao inicial ja foi iniciada.");
    case FailureKind::invalidCallId: return QStringLiteral("Identificador de chamada invalido.");
    case FailureKind::invalidExpectedRevision: return QStringLiteral("Revisao esperada invalida.");
    case FailureKind::childCleanup: return QStringLiteral("Falha ao encerrar signaling da negociacao.");
    case FailureKind::unexpectedChildCompletion: return QStringLiteral("Um fluxo de signaling terminou inesperadamente.");
    case FailureKind::unexpectedLocalDescriptionType: return QStringLiteral("Tipo de description local inesperado.");
    }
    return {};
}

}  // namespace

CallPeerNegotiationFailure::CallPeerNegotiationFailure(FailureKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

const CallPeerNegotiationFailure* CallPeerNegotiationFailure::of(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const CallPeerNegotiationFailure& failure) {
        return &failure;
    } catch (...) {
    }
    return nullptr;
}

QString CallPeerNegotiationFailure::toString() const {
    return QStringLiteral("CallPeerNegotiationFailure: ") + message();
}

namespace detail {

CallPeerOrdinaryNegotiationLease::CallPeerOrdinaryNegotiationLease(std::weak_ptr<CallPeerNegotiationCoordinator> coordinator,
                                                                   std::int64_t leaseEpoch, std::int64_t peerGeneration)
    : _coordinator(std::move(coordinator)), _leaseEpoch(leaseEpoch), _peerGeneration(peerGeneration) {}

bool CallPeerOrdinaryNegotiationLease::isCurrent() const { throw std::logic_error("not yet"); }
void CallPeerOrdinaryNegotiationLease::release() { throw std::logic_error("not yet"); }

}  // namespace detail

CallPeerPhysicalMediaMutationLease::CallPeerPhysicalMediaMutationLease(
    std::weak_ptr<CallPeerNegotiationCoordinator> coordinator, std::int64_t peerGeneration,
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken)
    : _coordinator(std::move(coordinator)), _peerGeneration(peerGeneration), _handleToken(std::move(handleToken)) {}

bool CallPeerPhysicalMediaMutationLease::isCurrent() { throw std::logic_error("not yet"); }
async::Future<void> CallPeerPhysicalMediaMutationLease::invalidated() { throw std::logic_error("not yet"); }
void CallPeerPhysicalMediaMutationLease::release() { throw std::logic_error("not yet"); }
void CallPeerPhysicalMediaMutationLease::invalidate() {}

CallPeerNegotiationCoordinator::CallPeerNegotiationCoordinator(
    std::shared_ptr<CallPeerConnectionEngine> engine, CallPeerSignalingOutboundBridge outboundBridge,
    std::shared_ptr<CallSignalingRealtimeClient> signalingClient,
    std::shared_ptr<CallSignalingSubscriberReadinessCoordinator> subscriberReadiness)
    : _engine(std::move(engine)),
      _outboundBridge(std::move(outboundBridge)),
      _signalingClient(std::move(signalingClient)),
      _subscriberReadiness(std::move(subscriberReadiness)) {}

CallPeerNegotiationCoordinator::~CallPeerNegotiationCoordinator() = default;

async::Future<void> CallPeerNegotiationCoordinator::start(QString, std::int64_t, CallPeerNegotiationRole) {
    throw std::logic_error("not yet");
}
async::Future<void> CallPeerNegotiationCoordinator::dispose() { throw std::logic_error("not yet"); }
std::function<void()> CallPeerNegotiationCoordinator::listenOrdinaryMediaNegotiationState(std::function<void()>) {
    throw std::logic_error("not yet");
}
bool CallPeerNegotiationCoordinator::isOrdinaryMediaNegotiationAvailable() const { throw std::logic_error("not yet"); }
std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease>
CallPeerNegotiationCoordinator::tryAcquireOrdinaryMediaNegotiation(std::int64_t) {
    throw std::logic_error("not yet");
}
std::shared_ptr<CallPeerPhysicalMediaMutationLease> CallPeerNegotiationCoordinator::tryAcquirePhysicalMediaMutation(
    std::shared_ptr<CallPeerHandleLifetimeToken>, std::int64_t) {
    throw std::logic_error("not yet");
}
std::shared_ptr<CallPeerHandleLifetimeToken> CallPeerNegotiationCoordinator::separateScreenScopeToken() const {
    throw std::logic_error("not yet");
}

}  // namespace trivalo::calls
