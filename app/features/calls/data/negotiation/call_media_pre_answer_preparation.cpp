/*
 * Prepares the callee's connection after a remote media offer was applied and before it is
 * answered. `prepare` decides admission synchronously: it tests authority and readiness, picks one
 * of three paths, and sorts out conflicting, outdated and repeated offers. It then opens a flight
 * and schedules `runPreparation` as a microtask, which tests again, carries out the path and
 * records the identity as prepared. Both work on one memory object owned by the coordinator, and
 * once `dispose` has marked it, every authority check on it fails.
 */
#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"

#include "core/async/scheduler.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"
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
using AuthorityStatus = detail::CallMediaNegotiationPreAnswerAuthorityStatus;

// Which of the three ways the target mode and the connection's base kind call for.
enum class PreparationPath {
    // A switch to voice: nothing to change before the answer.
    audio,
    // Video on a connection built for voice: the caller's incoming transceiver must send too.
    incomingBinding,
    // Video on a connection built for video: the initial video sender must still be the one captured.
    initialGraph,
};

// What was admitted, and what every later check compares with.
struct Admission {
    // `identity()` and the later checks dereference this, so it has to be set before an admission
    // is used.
    std::shared_ptr<const CallMediaRemoteDescriptionApplied> applied;
    std::int64_t readyToken = 0;
    // Held strongly, so the pointer comparison in `isAuthorityCurrent` cannot mistake a new engine
    // at a reused address for this one.
    std::shared_ptr<CallPeerConnectionEngine> engine;
    PreparationPath path = PreparationPath::audio;
    // Set only on the `initialGraph` path.
    CallMediaCalleeInitialVideoGraphPtr graph;
    // Set only on the `incomingBinding` path, where `runPreparation` dereferences it without a
    // test.
    std::shared_ptr<CallPeerVideoMediaBinding> binding;

    const Identity& identity() const { return applied->identity; }
};

Result resultOf(Disposition disposition, const CallMediaRemoteDescriptionApplied& applied,
                std::optional<Prepared> prepared = std::nullopt) {
    return Result{disposition, applied.identity, applied.eventId, std::move(prepared)};
}

async::Future<Result> answer(Result result) { return async::Future<Result>::ready(std::move(result)); }

}  // namespace

namespace detail {

// Owned by the coordinator. The microtask and the coroutine reach it through a bare pointer, so
// they must hold the coordinator for as long as they use it.
struct CallMediaPreAnswerPreparationMemory {
    CallMediaNegotiationContextReaders readers;
    CallMediaNegotiationPreAnswerPeerReader readPreAnswerPeer;
    CallMediaNegotiationBootstrapGraphKindReader readBootstrapGraphKind;
    bool disposed = false;
    // Together with `offerSdps`, remembers the offer admitted under each identity, so that a
    // different offer under the same identity can be told from a repeat.
    std::map<Identity, QString> offerEventIds;
    std::map<Identity, QString> offerSdps;
    // Filled only when a preparation succeeds; a repeat of such an offer is answered `duplicate`.
    std::set<Identity> prepared;
    CallMediaHighestRevisionGuard highest;
    CallMediaNegotiationFlightMap<Identity, Result> flights;

    // Builds the target anew and goes back to the readers on every call, so the answer reflects
    // the present state and not that of admission.
    CallMediaNegotiationPreAnswerAuthorityStatus authorityStatus(const CallMediaRemoteDescriptionApplied& applied) const {
        return callMediaNegotiationPreAnswerAuthorityStatus(
            readers, CallMediaNegotiationAuthorityTarget::forRemoteDescription(
                         applied.identity, applied.callRevision, applied.targetMode, CallMediaNegotiationRoleTest::callee));
    }

    // A peer over another engine is another connection, whatever else still matches.
    bool isAuthorityCurrent(const Admission& admission) const {
        if (disposed || authorityStatus(*admission.applied) != AuthorityStatus::current ||
            !readers.isReadyTokenCurrent(admission.readyToken)) {
            return false;
        }
        const auto peer = readPreAnswerPeer();
        // Engines are compared, not peers: a different peer object over the same engine still
        // passes.
        return peer && peer->engine() == admission.engine;
    }

    // Adds the revision guard to the authority test. `prepare` therefore uses `isAuthorityCurrent`
    // until it has recorded the identity in the guard, and this one afterwards.
    bool isOperationCurrent(const Admission& admission) const {
        return isAuthorityCurrent(admission) && highest.isHighest(admission.identity());
    }

    // The incoming binding the caller's video track created on a voice-built connection, still the
    // engine's, with a live remote track (the one expected, when one is).
    bool isCurrentCalleeVideoBinding(const std::shared_ptr<CallMediaNegotiationPreAnswerPeer>& peer,
                                     const std::shared_ptr<CallPeerVideoMediaBinding>& binding,
                                     const std::shared_ptr<CallPeerRemoteVideoMediaReference>& expected = nullptr) const {
        // Tests the base kind too, so callers need not. The binding must be the very object the
        // peer holds now, not merely an equivalent one.
        if (readBootstrapGraphKind() != DirectCallKind::voice || !peer || !binding ||
            binding->origin() != CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent ||
            binding != peer->currentVideoMediaBinding()) {
            return false;
        }
        const auto reference = binding->remoteMediaReference();
        // Without `expected`, as at admission, any valid reference will do; after the direction
        // change the one captured beforehand is required.
        return reference && reference->isValid() && (!expected || reference == expected);
    }

    // The initial video sender of a video-built connection, untouched by any binding, between
    // sender changes, and still the one a fresh capture finds.
    bool isCurrentInitialVideoGraph(const std::shared_ptr<CallMediaNegotiationPreAnswerPeer>& peer,
                                    const CallMediaCalleeInitialVideoGraphPtr& graph) const {
        // Any current binding disqualifies the graph. The base kind is not tested here, so callers
        // have to do that themselves.
        if (!peer || !graph || peer->currentVideoMediaBinding() || !graph->isReadyForPreparation()) return false;
        const auto fresh = peer->currentInitialVideoGraph();
        // Compared through `matches`, since a fresh capture need not be the same object as the
        // admitted one.
        return fresh && fresh->matches(*graph);
    }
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
    // Reached only by a value outside the enumerators, which gives a null string. Without a
    // `default` label, compilers can warn when a new enumerator is not handled.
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
    // Derived from the target mode alone: video always gives the send-direction kind here, so the
    // `initialGraph` path has to use the other factory.
    prepared.kind = applied.targetMode == DirectCallMediaMode::video
                        ? CallMediaNegotiationPreAnswerPreparationKind::ensureCalleeVideoSendDirection
                        : CallMediaNegotiationPreAnswerPreparationKind::none;
    return prepared;
}

// `evidence` must not be null, as it is dereferenced at once. The mode is fixed because this path
// is chosen only for a video target.
Prepared Prepared::initialGraph(std::shared_ptr<const CallMediaCalleeInitialVideoGraphPreparationEvidence> evidence) {
    Prepared prepared;
    prepared.identity = evidence->identity();
    prepared.callRevision = evidence->callRevision();
    prepared.offerEventId = evidence->offerEventId();
    prepared.targetMode = DirectCallMediaMode::video;
    prepared.kind = CallMediaNegotiationPreAnswerPreparationKind::existingInitialVideoGraph;
    // Moved last, because the assignments above still read through the pointer.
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

// Defaulted here because `std::unique_ptr` can delete the memory only where its type is complete.
CallMediaNegotiationPreAnswerPreparationCoordinator::~CallMediaNegotiationPreAnswerPreparationCoordinator() = default;

namespace {

// `self` is never read, but its copy in the coroutine frame keeps the coordinator, and with it
// `memory`, alive across the suspension. `admission` is taken by value so that the references into
// it stay valid as well.
QCoro::Task<Result> runPreparation([[maybe_unused]] std::shared_ptr<CallMediaNegotiationPreAnswerPreparationCoordinator> self,
                                   detail::CallMediaPreAnswerPreparationMemory* memory, Admission admission) {
    const auto& applied = *admission.applied;
    const auto stale = resultOf(Disposition::stale, applied);
    // Time has passed since `prepare` returned: a disposal, a lost readiness or a replaced engine
    // ends the run here, before anything is changed.
    if (!memory->isOperationCurrent(admission)) co_return stale;

    std::optional<Prepared> prepared;
    switch (admission.path) {
    case PreparationPath::initialGraph: {
        // The base kind is read again because `isCurrentInitialVideoGraph` does not look at it,
        // unlike the test for bindings.
        if (memory->readBootstrapGraphKind() != DirectCallKind::video ||
            !memory->isCurrentInitialVideoGraph(memory->readPreAnswerPeer(), admission.graph)) {
            co_return stale;
        }
        auto evidence = CallMediaCalleeInitialVideoGraphPreparationEvidence::tryCreate(
            applied.callRevision, admission.graph, applied.identity, applied.eventId);
        if (!evidence || !memory->isOperationCurrent(admission)) co_return stale;
        prepared = Prepared::initialGraph(std::move(evidence));
        break;
    }
    case PreparationPath::incomingBinding: {
        // Captured before the wait, so that the test afterwards can notice a remote track that was
        // swapped meanwhile.
        const auto reference = admission.binding->remoteMediaReference();
        if (!reference) {
            // A reference lost since admission raises an error, while the failed checks around it
            // answer `stale`.
            throw CallPeerVideoMediaBindingFailure(CallPeerVideoMediaBindingFailureKind::unavailable,
                                                   QStringLiteral("remoteMediaReference"),
                                                   video_binding_texts::unavailable);
        }
        // The only suspension in this coroutine, and the step that alters the binding. Nothing
        // learned before it can be relied on afterwards, so the peer, the authority, the binding
        // and even the direction just requested are tested again.
        co_await admission.binding->setDesiredDirection(CallPeerVideoMediaDirection::sendRecv);
        const auto peer = memory->readPreAnswerPeer();
        // A binding replaced, or given another remote track, while its direction changed is another
        // transceiver than the one the answer would speak for.
        if (!memory->isOperationCurrent(admission) ||
            !memory->isCurrentCalleeVideoBinding(peer, admission.binding, reference) ||
            admission.binding->desiredDirection() != CallPeerVideoMediaDirection::sendRecv) {
            co_return stale;
        }
        prepared = Prepared::fromRemoteDescription(applied);
        break;
    }
    case PreparationPath::audio:
        if (!memory->isOperationCurrent(admission)) co_return stale;
        prepared = Prepared::fromRemoteDescription(applied);
        break;
    }
    // Reached only when a path has succeeded. A stale or failed run leaves the identity out, so a
    // later request for it is not answered `duplicate`.
    memory->prepared.insert(applied.identity);
    co_return resultOf(Disposition::prepared, applied, std::move(prepared));
}

}  // namespace

async::Future<Result> CallMediaNegotiationPreAnswerPreparationCoordinator::prepare(
    const CallMediaRemoteDescriptionResult& remoteDescription, CallMediaNegotiationPreAnswerPreparationOptions options) {
    auto& memory = *_memory;
    if (!isAppliedMediaOffer(remoteDescription)) {
        // Nothing was applied, so there is no identity or event id to report.
        return answer(Result{Disposition::noRemoteDescription, std::nullopt, std::nullopt, std::nullopt});
    }
    Admission admission;
    admission.applied = remoteDescription.applied;
    const auto& applied = *admission.applied;
    const auto& identity = applied.identity;

    if (memory.disposed) return answer(resultOf(Disposition::stale, applied));
    // Asked separately from `isAuthorityCurrent`, which folds both refusals into a plain false, so
    // that the wrong role can be reported as `notCallee`.
    switch (memory.authorityStatus(applied)) {
    case AuthorityStatus::notCallee: return answer(resultOf(Disposition::notCallee, applied));
    case AuthorityStatus::stale: return answer(resultOf(Disposition::stale, applied));
    case AuthorityStatus::current: break;
    }

    const auto readyToken = memory.readers.readReadyToken();
    if (!readyToken || !memory.readers.isReadyTokenCurrent(*readyToken)) {
        return answer(resultOf(Disposition::notReady, applied));
    }
    admission.readyToken = *readyToken;

    const auto peer = memory.readPreAnswerPeer();
    if (!peer) return answer(resultOf(Disposition::stale, applied));
    admission.engine = peer->engine();
    // The first check of the admission as a whole, now that token and engine are filled in; the
    // same check is repeated before and after the effects.
    if (!memory.isAuthorityCurrent(admission)) return answer(resultOf(Disposition::stale, applied));

    const bool video = applied.targetMode == DirectCallMediaMode::video;
    const auto baseKind = memory.readBootstrapGraphKind();
    // A video target on a video base takes the initial graph, and a video target on a voice base
    // the incoming binding. A switch to voice keeps the default `audio` path whatever the base,
    // and a binding passed in the options is then not looked at.
    if (video && baseKind == DirectCallKind::video) {
        admission.path = PreparationPath::initialGraph;
        // The caller must hand over the graph it captured, and no binding beside it; a missing
        // graph is not captured on its behalf.
        if (!options.initialVideoGraph || options.videoBinding ||
            !memory.isCurrentInitialVideoGraph(peer, options.initialVideoGraph)) {
            return answer(resultOf(Disposition::notReady, applied));
        }
        admission.graph = options.initialVideoGraph;
    } else if (options.initialVideoGraph) {
        // A graph supplied for any other combination is refused, not ignored.
        return answer(resultOf(Disposition::notReady, applied));
    } else if (video) {
        admission.path = PreparationPath::incomingBinding;
        // A binding from the options takes precedence but must still be the peer's current one. If
        // neither source has one, the null is caught by the next test and answered `notReady`.
        auto binding = options.videoBinding ? options.videoBinding : peer->currentVideoMediaBinding();
        if (!memory.isCurrentCalleeVideoBinding(peer, binding)) return answer(resultOf(Disposition::notReady, applied));
        admission.binding = std::move(binding);
    }

    const auto recordedEventId = memory.offerEventIds.find(identity);
    const auto recordedSdp = memory.offerSdps.find(identity);
    // Tested before staleness, pending flights and duplicates. If an identity was admitted with
    // event A, a request with event B is a conflict even after the first has finished; with event
    // A and the same SDP it goes on to the tests below.
    if ((recordedEventId != memory.offerEventIds.end() && recordedEventId->second != applied.eventId) ||
        (recordedSdp != memory.offerSdps.end() && recordedSdp->second != applied.description.sdp())) {
        return answer(resultOf(Disposition::conflict, applied));
    }
    if (memory.highest.isStale(identity)) return answer(resultOf(Disposition::stale, applied));
    // Asked before `prepared`, so a repeat made while the first run is still going shares its
    // future; a repeat after success falls through to `duplicate`.
    if (auto pending = memory.flights.pendingFor(identity)) return *pending;
    if (memory.prepared.contains(identity)) return answer(resultOf(Disposition::duplicate, applied));
    // Has to come before the next check, which asks the guard about this identity.
    memory.highest.record(identity);
    if (!memory.isOperationCurrent(admission)) return answer(resultOf(Disposition::stale, applied));
    // Stored only after the last refusal, so a rejected request leaves no offer behind for a later
    // one to conflict with.
    memory.offerEventIds.insert_or_assign(identity, applied.eventId);
    memory.offerSdps.insert_or_assign(identity, applied.description.sdp());

    auto ticket = memory.flights.begin(identity);
    auto self = shared_from_this();
    // A bare pointer into the coordinator; every lambda below that captures it also captures
    // `self` to keep it valid.
    auto* state = _memory.get();
    // Never inside prepare: every admission decision is taken again before the first effect, so a
    // caller that changes the world right after asking is judged by the world it made.
    async::scheduleMicrotask([self, state, admission, ticket] {
        // Besides the coroutine, the helper receives the completer behind the returned future, a
        // test of whether the operation still counts, a stale result to fall back on, and the
        // release of this ticket's flight.
        settleCallMediaNegotiationFlight<Result>(
            runPreparation(self, state, admission), ticket->completer,
            [self, state, admission] { return state->isOperationCurrent(admission); },
            [admission] { return resultOf(Disposition::stale, *admission.applied); },
            [self, state, ticket] { state->flights.releaseIfMine(ticket); });
    });
    return ticket->future();
}

void CallMediaNegotiationPreAnswerPreparationCoordinator::dispose() {
    auto& memory = *_memory;
    // A microtask already scheduled still runs and holds its own ticket; the flag makes its first
    // check fail, so `runPreparation` ends as stale without touching the connection.
    memory.disposed = true;
    memory.offerEventIds.clear();
    memory.offerSdps.clear();
    memory.prepared.clear();
    memory.highest.clear();
    memory.flights.clear();
}

}  // namespace trivalo::calls
