/*
 * Gives callers a checked way to change and query the track of one video sender, whose real state
 * lives in a separate owner. A capability passes each request to the owner's mutate() and turns
 * the outcome into an immutable result, whose constructor rejects fields that contradict each
 * other; requests with the same key share one future. Snapshots copy the owner's state after a
 * lifetime check, and direction reads use the snapshot's revision to notice a change made while
 * they waited. Since such a check may make the owner let go of the capability, the methods that
 * trigger one hold a reference to themselves. A selection then picks between two capabilities by
 * the identity of their owners.
 */
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"

namespace trivalo::calls {

// ---- Names ----------------------------------------------------------------------------------------

QString toName(CallPeerLocalVideoSenderMutationOrigin value) {
    using E = CallPeerLocalVideoSenderMutationOrigin;
    // No default branch here or in the similar switches below, so a compiler that warns about
    // switches can point out a member without a name. A value outside the enumeration gives a null
    // string.
    switch (value) {
    case E::initialVideoSender: return QStringLiteral("initialVideoSender");
    case E::ordinaryVideoBinding: return QStringLiteral("ordinaryVideoBinding");
    }
    return {};
}

QString toName(CallPeerLocalVideoSenderMutationPhase value) {
    using E = CallPeerLocalVideoSenderMutationPhase;
    switch (value) {
    case E::attached: return QStringLiteral("attached");
    case E::detached: return QStringLiteral("detached");
    case E::mutating: return QStringLiteral("mutating");
    case E::failedOrUnknown: return QStringLiteral("failedOrUnknown");
    case E::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallPeerLocalVideoSenderTrackState value) {
    using E = CallPeerLocalVideoSenderTrackState;
    switch (value) {
    case E::attached: return QStringLiteral("attached");
    case E::detached: return QStringLiteral("detached");
    case E::unknown: return QStringLiteral("unknown");
    case E::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

// Unlike the switches, this has no null result: whatever is not `attached` is named `detached`, so
// a third target would need a branch of its own.
QString toName(CallPeerLocalVideoSenderMutationTarget value) {
    return value == CallPeerLocalVideoSenderMutationTarget::attached ? QStringLiteral("attached")
                                                                     : QStringLiteral("detached");
}

QString toName(CallPeerLocalVideoSenderMutationDisposition value) {
    using E = CallPeerLocalVideoSenderMutationDisposition;
    switch (value) {
    case E::attached: return QStringLiteral("attached");
    case E::detached: return QStringLiteral("detached");
    case E::noOp: return QStringLiteral("noOp");
    case E::busy: return QStringLiteral("busy");
    case E::invalidTrack: return QStringLiteral("invalidTrack");
    case E::staleHandle: return QStringLiteral("staleHandle");
    case E::disposed: return QStringLiteral("disposed");
    case E::failure: return QStringLiteral("failure");
    case E::unknownAfterFailure: return QStringLiteral("unknownAfterFailure");
    }
    return {};
}

QString toName(CallPeerLocalVideoSenderMutationFailure value) {
    using E = CallPeerLocalVideoSenderMutationFailure;
    switch (value) {
    case E::conflictingTarget: return QStringLiteral("conflictingTarget");
    case E::disposed: return QStringLiteral("disposed");
    case E::explicitRecoveryRequired: return QStringLiteral("explicitRecoveryRequired");
    case E::invalidTrack: return QStringLiteral("invalidTrack");
    case E::nativeOutcomeUncertain: return QStringLiteral("nativeOutcomeUncertain");
    case E::staleHandle: return QStringLiteral("staleHandle");
    case E::unknownAtAcquisition: return QStringLiteral("unknownAtAcquisition");
    }
    return {};
}

QString toName(CallPeerLocalVideoSenderMutationSelectionKind value) {
    using E = CallPeerLocalVideoSenderMutationSelectionKind;
    switch (value) {
    case E::ready: return QStringLiteral("ready");
    case E::notReady: return QStringLiteral("notReady");
    case E::conflict: return QStringLiteral("conflict");
    }
    return {};
}

// For a value that toName() does not know, this and the overloads below return the prefix with its
// dot and nothing after it.
QString toString(CallPeerLocalVideoSenderMutationOrigin value) {
    return QStringLiteral("CallPeerLocalVideoSenderMutationOrigin.") + toName(value);
}
QString toString(CallPeerLocalVideoSenderMutationPhase value) {
    return QStringLiteral("CallPeerLocalVideoSenderMutationPhase.") + toName(value);
}
QString toString(CallPeerLocalVideoSenderTrackState value) {
    return QStringLiteral("CallPeerLocalVideoSenderTrackState.") + toName(value);
}
QString toString(CallPeerLocalVideoSenderMutationTarget value) {
    return QStringLiteral("CallPeerLocalVideoSenderMutationTarget.") + toName(value);
}
QString toString(CallPeerLocalVideoSenderMutationDisposition value) {
    return QStringLiteral("CallPeerLocalVideoSenderMutationDisposition.") + toName(value);
}
QString toString(CallPeerLocalVideoSenderMutationFailure value) {
    return QStringLiteral("CallPeerLocalVideoSenderMutationFailure.") + toName(value);
}
QString toString(CallPeerLocalVideoSenderMutationSelectionKind value) {
    return QStringLiteral("CallPeerLocalVideoSenderMutationSelectionKind.") + toName(value);
}

// ---- Result -------------------------------------------------------------------------------------

namespace {

using Disposition = CallPeerLocalVideoSenderMutationDisposition;
using Phase = CallPeerLocalVideoSenderMutationPhase;
using TrackState = CallPeerLocalVideoSenderTrackState;
using Target = CallPeerLocalVideoSenderMutationTarget;

// Tells whether the fields of a result can be true together. It expects `target` to be derived
// from `requested`, as the constructor does, and does not compare the two itself.
bool consistent(Disposition disposition, const QuorvelCallLocalVideoTrackPtr& requested, Target target, bool attempted,
                bool nativeSucceeded, bool current, const CallPeerLocalVideoSenderMutationSnapshot& snapshot,
                const std::optional<CallPeerLocalVideoSenderMutationFailure>& failure) {
    // These two rules hold for every disposition: no negative revision, and no native success
    // without an attempt.
    if (snapshot.revision < 0 || (nativeSucceeded && !attempted)) return false;
    // What a claim of success needs besides the track: the change is still current, the handle
    // valid, the owner live and no failure given.
    const bool cleanAndLive = current && snapshot.valid && snapshot.ownerLive && !failure;
    switch (disposition) {
    // Success must show in the snapshot too: it has to hold the very track that was asked for, not
    // merely some track.
    case Disposition::attached:
        return attempted && nativeSucceeded && cleanAndLive && target == Target::attached
               && snapshot.trackState == TrackState::attached && snapshot.localTrack == requested;
    case Disposition::detached:
        return attempted && nativeSucceeded && cleanAndLive && target == Target::detached
               && snapshot.trackState == TrackState::detached && !snapshot.localTrack;
    // Compares the phase, not the track state, so nothing counts as a no-op while a change runs.
    // Asking for no track when the phase is `detached` and the snapshot has none passes; the same
    // request in phase `mutating` does not.
    case Disposition::noOp:
        return !attempted && !nativeSucceeded && cleanAndLive && requested == snapshot.localTrack
               && snapshot.phase == (target == Target::attached ? Phase::attached : Phase::detached);
    // Asks neither for a live owner nor for a failure code, only that a native attempt failed and
    // left the track state unknown.
    case Disposition::unknownAfterFailure:
        return attempted && !nativeSucceeded && snapshot.trackState == TrackState::unknown;
    // busy, invalidTrack, staleHandle, disposed and failure meet only the general rules above. A
    // new disposition lands here as well, unchecked until it gets a case.
    default:
        return true;
    }
}

}  // namespace

CallPeerLocalVideoSenderMutationResult::CallPeerLocalVideoSenderMutationResult(
    CallPeerLocalVideoSenderMutationDisposition disposition, const QuorvelCallLocalVideoTrackPtr& requestedTrack,
    bool attempted, bool nativeSucceeded, bool current, CallPeerLocalVideoSenderMutationSnapshot snapshot,
    std::optional<CallPeerLocalVideoSenderMutationFailure> failure)
    : _disposition(disposition),
      _revision(snapshot.revision),
      _target(requestedTrack ? Target::attached : Target::detached),
      _attempted(attempted),
      _nativeSucceeded(nativeSucceeded),
      _current(current),
      _snapshot(std::move(snapshot)),
      _failure(failure) {
    // Checks the members, not the parameters: `snapshot` has been moved from and may no longer
    // hold its track.
    if (!consistent(_disposition, requestedTrack, _target, _attempted, _nativeSucceeded, _current, _snapshot,
                    _failure)) {
        throw async::StateError(QStringLiteral("Invalid physical video sender result."));
    }
}

// ---- Capability ---------------------------------------------------------------------------------

CallPeerLocalVideoSenderMutationCapability::CallPeerLocalVideoSenderMutationCapability(
    std::shared_ptr<detail::ExactVideoSenderMutationOwner> owner,
    std::shared_ptr<CallPeerHandleLifetimeToken> lifetimeToken)
    : _owner(std::move(owner)), _lifetimeToken(std::move(lifetimeToken)) {}

// A missing token counts as invalid, but the owner must not be null. This only reads: it does not
// run the owner's lifetime check, so it can still say true where snapshot() would find the end.
bool CallPeerLocalVideoSenderMutationCapability::isValid() const {
    return _lifetimeToken && _lifetimeToken->isValid() && _owner->isActive();
}

CallPeerLocalVideoSenderMutationSnapshot CallPeerLocalVideoSenderMutationCapability::describe(bool valid) const {
    const auto& state = _owner->state();
    // Filled by position, so the order must match the struct's fields. `ownerLive` and `valid` are
    // neighbouring booleans, and swapping them would still compile.
    return CallPeerLocalVideoSenderMutationSnapshot{
        _lifetimeToken, _owner->origin(), _owner->identity(), state.phase,  state.trackState,
        state.localTrack, state.ownerLive, valid,           state.revision,
    };
}

CallPeerLocalVideoSenderMutationSnapshot CallPeerLocalVideoSenderMutationCapability::snapshot() const {
    // The owner drops its hold on this capability when the check disposes it.
    const auto keep = shared_from_this();
    // Runs before anything is read, so that an end found by the check already shows in the copied
    // state and in `valid`.
    _owner->checkLifetime();
    return describe(isValid());
}

async::Future<CallPeerLocalVideoSenderMutationResultPtr> CallPeerLocalVideoSenderMutationCapability::replaceLocalVideoTrack(
    QuorvelCallLocalVideoTrackPtr track, bool recovery) {
    // The owner drops its hold on this capability when the request disposes it.
    const auto keep = shared_from_this();
    // The owner sees every request, even one that is answered from the cache below: it decides,
    // through the key it returns, whether a call joins an earlier one.
    auto request = _owner->mutate(std::move(track), recovery);
    // Nothing else removes entries, so without this the map would grow with each new key. The keys
    // are weak and do not keep a request alive; owner_less orders them by control block, so an
    // expired key keeps its place until it is erased.
    std::erase_if(_resultCache, [](const auto& entry) { return entry.first.expired(); });
    // If two calls get the same key, the first builds the result and the second returns here with
    // the same future, hence the same result object.
    if (auto cached = _resultCache.find(request.key); cached != _resultCache.end()) return cached->second;

    async::Completer<CallPeerLocalVideoSenderMutationResultPtr> result;
    // The callback holds the token and the owner instead of `this`, as it may run after the
    // capability is gone.
    auto token = _lifetimeToken;
    auto owner = _owner;
    request.outcome.then(
        [result, token, owner](const detail::VideoMutationOutcome& outcome) mutable {
            try {
                // Uses the state recorded with the outcome, not the owner's present one, which a
                // later change may have altered by the time this runs.
                const auto& after = outcome.stateAfter;
                CallPeerLocalVideoSenderMutationSnapshot snapshot{
                    token,          owner->origin(),  owner->identity(), after.phase, after.trackState,
                    after.localTrack, after.ownerLive, outcome.current,  after.revision,
                };
                result.complete(std::make_shared<const CallPeerLocalVideoSenderMutationResult>(
                    outcome.disposition, outcome.requestedTrack, outcome.attempted, outcome.nativeSucceeded,
                    outcome.current, std::move(snapshot), outcome.failure));
            } catch (...) {
                // Contradictory fields make the result's constructor throw; the caller then gets a
                // failed future, and no exception leaves the callback.
                result.completeError(std::current_exception());
            }
        },
        [result](std::exception_ptr error) mutable { result.completeError(error); });
    _resultCache.emplace(request.key, result.future());
    return result.future();
}

// The coroutine gets its own reference, so the capability lives until the read ends. It must
// therefore be owned by a shared pointer.
async::Future<std::optional<CallPeerVideoMediaDirection>> CallPeerLocalVideoSenderMutationCapability::readCurrentDirection() {
    return async::toFuture(readDirection(shared_from_this()));
}

QCoro::Task<std::optional<CallPeerVideoMediaDirection>> CallPeerLocalVideoSenderMutationCapability::readDirection(
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> self) {
    using Direction = std::optional<CallPeerVideoMediaDirection>;
    try {
        if (!self->isValid()) co_return std::nullopt;
        detail::VideoDirectionReader reader;
        // A present binding is asked directly and kept alive by the lambda; otherwise the owner's
        // initial reader is used, which may be empty and then means no answer.
        if (auto binding = self->_owner->binding()) {
            reader = [binding] { return binding->readCurrentDirection(); };
        } else {
            reader = self->_owner->initialDirectionReader();
        }
        if (!reader) co_return std::nullopt;
        // Noted before the engine is asked. With revision 4 here and 5 after the wait, the answer
        // is dropped even though it arrived, as it may describe the sender before the change.
        const int64_t revision = self->snapshot().revision;
        const auto answer = reader();

        // Whichever comes first: the engine's answer, or the owner's end.
        async::Completer<Direction> first;
        answer.then(
            [first](const Direction& direction) mutable {
                // Both sources can fire, and a completer may be completed only once; the later one
                // is ignored.
                if (!first.isCompleted()) first.complete(direction);
            },
            [first](std::exception_ptr) mutable {
                if (!first.isCompleted()) first.complete(std::nullopt);
            });
        // Without this, an engine that never answers would leave the caller waiting after the
        // owner has ended.
        self->_owner->invalidated().then([first]() mutable {
            if (!first.isCompleted()) first.complete(std::nullopt);
        });
        const Direction direction = co_await first.future();

        // A change that started meanwhile may have changed what the engine negotiates.
        if (!self->isValid() || self->snapshot().revision != revision) co_return std::nullopt;
        co_return direction;
    } catch (...) {
    }
    // Reached only through the empty handler above: whatever was thrown, by the reader or by the
    // checks, becomes an unknown direction.
    co_return std::nullopt;
}

async::Future<void> CallPeerLocalVideoSenderMutationCapability::invalidated() const {
    return _owner->invalidated();
}

CallPeerLocalVideoSenderMutationOrigin CallPeerLocalVideoSenderMutationCapability::origin() const {
    return _owner->origin();
}

CallPeerLocalVideoSenderMutationIdentityPtr CallPeerLocalVideoSenderMutationCapability::identity() const {
    return _owner->identity();
}

// Can be null, a case that readDirection() handles by falling back to the initial reader.
std::shared_ptr<CallPeerVideoMediaBinding> CallPeerLocalVideoSenderMutationCapability::videoMediaBinding() const {
    return _owner->binding();
}

// ---- Selection ----------------------------------------------------------------------------------

const CallPeerLocalVideoSenderMutationSelection& CallPeerLocalVideoSenderMutationSelection::notReady() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. conflict() works the same way.
    static const CallPeerLocalVideoSenderMutationSelection selection(
        CallPeerLocalVideoSenderMutationSelectionKind::notReady, nullptr);
    return selection;
}

const CallPeerLocalVideoSenderMutationSelection& CallPeerLocalVideoSenderMutationSelection::conflict() {
    static const CallPeerLocalVideoSenderMutationSelection selection(
        CallPeerLocalVideoSenderMutationSelectionKind::conflict, nullptr);
    return selection;
}

CallPeerLocalVideoSenderMutationSelection CallPeerLocalVideoSenderMutationSelection::ready(
    CallPeerLocalVideoSenderMutationCapabilityPtr capability) {
    // Keeps the rule that a `ready` selection has a capability, so callers may use it without a
    // null check once they have seen that kind.
    if (!capability) return notReady();
    return CallPeerLocalVideoSenderMutationSelection(CallPeerLocalVideoSenderMutationSelectionKind::ready,
                                                     std::move(capability));
}

CallPeerLocalVideoSenderMutationSelection CallPeerLocalVideoSenderMutationSelection::fromCandidates(
    const CallPeerLocalVideoSenderMutationCapabilityPtr& initial,
    const CallPeerLocalVideoSenderMutationCapabilityPtr& binding) {
    // Two capabilities of one owner are no conflict. With owners A and B, initial A and binding A
    // give the binding's capability, initial A and binding B give a conflict, and initial A alone
    // gives the initial one.
    if (initial && binding && initial->identity() != binding->identity()) return conflict();
    // Only presence counts here, not isValid(): a candidate that has ended is still chosen, or
    // still conflicts, for as long as the caller passes it in.
    const auto& chosen = binding ? binding : initial;
    if (!chosen) return notReady();
    return ready(chosen);
}

}  // namespace trivalo::calls
