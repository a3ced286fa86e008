/*
 * Captures the local video sender that the callee will answer with, and turns that capture or an
 * incoming binding into evidence tied to one offer. A capture holds the handle token and the
 * sender identity and compares both with the engine's present state when it is asked, so it needs
 * no notice of changes. Both evidence factories check the operation's fields and then the media
 * side, and give null when a check fails. The two kinds share the base class's comparison of
 * identity, revision, event id and token; the initial-graph kind can also be asked whether its
 * graph still holds.
 */
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"

#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "features/calls/domain/direct_call_records.h"

namespace trivalo::calls {

namespace {

using Phase = CallPeerLocalVideoSenderMutationPhase;

// A null token counts as dead, so callers may pass on whatever the engine reported without testing
// it first.
bool isLive(const std::shared_ptr<CallPeerHandleLifetimeToken>& token) { return token && token->isValid(); }

// The engine is ready and `token` is its live handle's token.
bool engineHolds(const CallPeerConnectionEngine& engine, const std::shared_ptr<CallPeerHandleLifetimeToken>& token) {
    // Tokens are compared by pointer: an engine that is ready under a different token object fails
    // here.
    return engine.state() == CallPeerConnectionEngineState::ready && engine.currentHandleToken() == token;
}

// The engine's selected capability when it is a valid one of `token` that belongs to the initial
// video sender outside every binding; else null.
CallPeerLocalVideoSenderMutationCapabilityPtr initialSenderCapability(
    const CallPeerConnectionEngine& engine, const std::shared_ptr<CallPeerHandleLifetimeToken>& token) {
    const auto selection = engine.currentLocalVideoSenderMutation();
    if (selection.kind() != CallPeerLocalVideoSenderMutationSelectionKind::ready) return nullptr;
    const auto& capability = selection.capability();
    // The null test comes first because the tests after it dereference the capability. The token
    // test ties it to the caller's handle, so a valid capability of another handle is refused.
    if (!capability || !capability->isValid() || capability->lifetimeToken() != token) return nullptr;
    if (capability->origin() != CallPeerLocalVideoSenderMutationOrigin::initialVideoSender) return nullptr;
    if (capability->videoMediaBinding()) return nullptr;
    return capability;
}

}  // namespace

// Evidence of either kind can't exist with fields out of range. The media revision starts at 1
// while the other two counters may be 0: peer generation 0 with media revision 1 passes, media
// revision 0 fails. Revision 0 could have no applied revision before it, and the runtime demands
// an applied revision of exactly one less.
bool detail::isValidCalleeVideoPreparationOperation(const CallMediaRemoteDescriptionIdentity& identity,
                                                    std::int64_t callRevision, const QString& offerEventId) {
    return isBackendObjectId(identity.callId) && callRevision >= 0 && callRevision <= maxWireCounter
           && identity.peerGeneration >= 0 && identity.peerGeneration <= maxWireCounter
           && identity.mediaRevision >= 1 && identity.mediaRevision <= maxWireCounter
           && isValidMediaEventId(offerEventId);
}

// ---- The initial video graph ---------------------------------------------------------------------

CallMediaCalleeInitialVideoGraph::CallMediaCalleeInitialVideoGraph(
    std::weak_ptr<CallPeerConnectionEngine> engine, std::shared_ptr<CallPeerHandleLifetimeToken> handleToken,
    CallPeerLocalVideoSenderMutationIdentityPtr senderIdentity, async::Future<void> invalidated)
    : _engine(std::move(engine)),
      _handleToken(std::move(handleToken)),
      _senderIdentity(std::move(senderIdentity)),
      _invalidated(std::move(invalidated)) {}

// Reads the selection twice, once directly and once through initialSenderCapability, and demands
// the same capability from both, so a selection that changes in between gives null and not a mix
// of two senders. The closing isReadyForPreparation reads the engine again for the finished object
// and adds the phase test, which the earlier checks leave out.
std::shared_ptr<const CallMediaCalleeInitialVideoGraph> CallMediaCalleeInitialVideoGraph::tryCapture(
    const std::shared_ptr<CallPeerConnectionEngine>& engine) {
    if (!engine) return nullptr;
    const auto selection = engine->currentLocalVideoSenderMutation();
    if (selection.kind() != CallPeerLocalVideoSenderMutationSelectionKind::ready || !selection.capability()) {
        return nullptr;
    }
    const auto token = engine->currentHandleToken();
    if (engine->state() != CallPeerConnectionEngineState::ready || !isLive(token)) return nullptr;
    const auto capability = initialSenderCapability(*engine, token);
    if (!capability || capability != selection.capability()) return nullptr;
    if (engine->currentVideoMediaBinding()) return nullptr;

    // The constructor is private and std::make_shared can't reach it, hence the plain new. The
    // capability itself isn't kept: its identity and its invalidation future are enough to
    // recognise it later.
    std::shared_ptr<const CallMediaCalleeInitialVideoGraph> graph(
        new CallMediaCalleeInitialVideoGraph(engine, token, capability->identity(), capability->invalidated()));
    return graph->isReadyForPreparation() ? graph : nullptr;
}

// Nothing is remembered between calls: the answer comes from the engine's readings at this moment.
// An engine that has been destroyed gives false, because the weak pointer no longer locks.
bool CallMediaCalleeInitialVideoGraph::isCurrent() const {
    if (!isLive(_handleToken)) return false;
    const auto engine = _engine.lock();
    if (!engine || !engineHolds(*engine, _handleToken)) return false;
    const auto capability = initialSenderCapability(*engine, _handleToken);
    if (!capability || capability->identity() != _senderIdentity) return false;
    // A binding on the engine ends the graph even when the sender's own capability is unchanged.
    return engine->currentVideoMediaBinding() == nullptr;
}

bool CallMediaCalleeInitialVideoGraph::isReadyForPreparation() const {
    if (!isCurrent()) return false;
    const auto engine = _engine.lock();
    const auto capability = initialSenderCapability(*engine, _handleToken);
    if (!capability) return false;
    // Validity, owner, identity and phase come from one snapshot, so they describe the same
    // moment. A sender in the middle of a change is refused although isCurrent accepts it.
    const auto snapshot = capability->snapshot();
    if (!snapshot.valid || !snapshot.ownerLive || snapshot.identity != _senderIdentity) return false;
    return snapshot.phase == Phase::attached || snapshot.phase == Phase::detached;
}

// Compares pointers, so two captures of the same sender under the same handle match although they
// are separate objects. Currency isn't tested: two captures that have both gone stale still match.
bool CallMediaCalleeInitialVideoGraph::matches(const CallMediaCalleeInitialVideoGraph& other) const {
    return _handleToken == other._handleToken && _senderIdentity == other._senderIdentity;
}

// ---- Preparation evidence ------------------------------------------------------------------------

QString toName(CallMediaCalleeVideoPreparationOrigin origin) {
    // There is no default case, so a compiler that checks enum switches can point out an
    // enumerator added later. A value outside the enum gives a null QString.
    switch (origin) {
    case CallMediaCalleeVideoPreparationOrigin::initialVideoGraph: return QStringLiteral("initialVideoGraph");
    case CallMediaCalleeVideoPreparationOrigin::ordinaryIncomingBinding:
        return QStringLiteral("ordinaryIncomingBinding");
    }
    return {};
}

CallMediaCalleeVideoPreparationEvidence::CallMediaCalleeVideoPreparationEvidence(
    CallMediaRemoteDescriptionIdentity identity, std::int64_t callRevision, QString offerEventId,
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken)
    : _identity(std::move(identity)),
      _callRevision(callRevision),
      _offerEventId(std::move(offerEventId)),
      _handleToken(std::move(handleToken)) {}

CallMediaCalleeVideoPreparationEvidence::~CallMediaCalleeVideoPreparationEvidence() = default;

// Evidence stops matching the very operation it was made for once its handle token is invalidated,
// although none of its stored fields changed.
bool CallMediaCalleeVideoPreparationEvidence::matchesOperation(
    const CallMediaRemoteDescriptionIdentity& identity, std::int64_t callRevision, const QString& offerEventId,
    const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken) const {
    return _identity == identity && _callRevision == callRevision && _offerEventId == offerEventId
           && _handleToken == handleToken && isLive(_handleToken);
}

// Bases are initialised before members, so graph->handleToken() runs before the move empties the
// parameter. A null graph would be dereferenced here, which is why tryCreate refuses one first.
CallMediaCalleeInitialVideoGraphPreparationEvidence::CallMediaCalleeInitialVideoGraphPreparationEvidence(
    CallMediaRemoteDescriptionIdentity identity, std::int64_t callRevision, QString offerEventId,
    CallMediaCalleeInitialVideoGraphPtr graph)
    : CallMediaCalleeVideoPreparationEvidence(std::move(identity), callRevision, std::move(offerEventId),
                                              graph->handleToken()),
      _graph(std::move(graph)) {}

std::shared_ptr<const CallMediaCalleeInitialVideoGraphPreparationEvidence>
CallMediaCalleeInitialVideoGraphPreparationEvidence::tryCreate(std::int64_t callRevision,
                                                               const CallMediaCalleeInitialVideoGraphPtr& graph,
                                                               const CallMediaRemoteDescriptionIdentity& identity,
                                                               const QString& offerEventId) {
    if (!graph || !detail::isValidCalleeVideoPreparationOperation(identity, callRevision, offerEventId)) {
        return nullptr;
    }
    // The sender's phase is tested at creation only. Later isCurrent gives the weaker answer,
    // which leaves the phase out.
    if (!graph->isReadyForPreparation()) return nullptr;
    return std::shared_ptr<const CallMediaCalleeInitialVideoGraphPreparationEvidence>(
        new CallMediaCalleeInitialVideoGraphPreparationEvidence(identity, callRevision, offerEventId, graph));
}

bool CallMediaCalleeInitialVideoGraphPreparationEvidence::isCurrent() const { return _graph->isCurrent(); }

bool CallMediaCalleeInitialVideoGraphPreparationEvidence::matchesGraph(
    const CallMediaCalleeInitialVideoGraph& graph) const {
    return _graph->matches(graph);
}

CallMediaCalleeOrdinaryVideoPreparationEvidence::CallMediaCalleeOrdinaryVideoPreparationEvidence(
    CallMediaRemoteDescriptionIdentity identity, std::int64_t callRevision, QString offerEventId,
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken)
    : CallMediaCalleeVideoPreparationEvidence(std::move(identity), callRevision, std::move(offerEventId),
                                              std::move(handleToken)) {}

// The binding is tested and not kept: the evidence records the operation and the token, so whoever
// needs the binding's later state has to read it elsewhere.
std::shared_ptr<const CallMediaCalleeOrdinaryVideoPreparationEvidence>
CallMediaCalleeOrdinaryVideoPreparationEvidence::tryCreate(
    const std::shared_ptr<CallPeerVideoMediaBinding>& observedBinding, std::int64_t callRevision,
    const std::shared_ptr<CallPeerVideoMediaBinding>& currentBinding,
    const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken,
    const CallMediaRemoteDescriptionIdentity& identity, const QString& offerEventId) {
    if (!detail::isValidCalleeVideoPreparationOperation(identity, callRevision, offerEventId)) return nullptr;
    if (!isLive(handleToken)) return nullptr;
    // The same object is required, not equal content: a binding that has been replaced since it
    // was observed is refused.
    if (!observedBinding || observedBinding != currentBinding) return nullptr;
    if (observedBinding->origin() != CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent) return nullptr;
    const auto remote = observedBinding->remoteMediaReference();
    if (!remote || !remote->isValid()) return nullptr;
    // The direction must already be sendRecv, so evidence asked for before the callee's sending
    // direction was set comes back null.
    if (observedBinding->desiredDirection() != CallPeerVideoMediaDirection::sendRecv) return nullptr;
    return std::shared_ptr<const CallMediaCalleeOrdinaryVideoPreparationEvidence>(
        new CallMediaCalleeOrdinaryVideoPreparationEvidence(identity, callRevision, offerEventId, handleToken));
}

// ---- Binding observation -------------------------------------------------------------------------

detail::CallMediaCalleeVideoBindingObservation detail::CallMediaCalleeVideoBindingObservation::available(
    std::shared_ptr<CallPeerVideoMediaBinding> binding) {
    // A null binding isn't refused here. Such an observation counts as available, and the
    // runtime's bindingMatches turns it down later.
    return CallMediaCalleeVideoBindingObservation(true, std::move(binding));
}

detail::CallMediaCalleeVideoBindingObservation detail::CallMediaCalleeVideoBindingObservation::failed() {
    return CallMediaCalleeVideoBindingObservation(false, nullptr);
}

}  // namespace trivalo::calls
