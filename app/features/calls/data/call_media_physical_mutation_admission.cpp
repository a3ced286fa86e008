/*
 * Admits one physical media mutation at a time on a call's peer connection. An acquisition
 * compares the requested eligibility, by object identity, with the one its source reports, takes
 * the coordinator's peer lease, then checks again before wrapping both in an admission lease.
 * Listener callbacks, isCurrent() and snapshot reads all lead back to the same re-test, which can
 * invalidate the held lease but cannot revive it. An invalidated lease still blocks new admissions
 * until its holder releases it. Calls into the source, the coordinator and the peer lease may
 * re-enter the gate, so the flags and the repeated disposal checks around them matter. Disposal
 * ends once no lease is held, no acquisition runs and both listeners are removed.
 */
#include "features/calls/data/call_media_physical_mutation_admission.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"

#include <utility>

namespace trivalo::calls {

namespace {

using Disposition = CallMediaPhysicalMutationAdmissionDisposition;
using Result = CallMediaPhysicalMutationAdmissionResult;

// The few facts the gate reads of an eligibility's evidence.
const CallMediaNegotiationCompletionEvidence& evidenceOf(const CallMediaNegotiationPhysicalApplyEligibility& eligibility) {
    // Dereferences without a check, so evidence() must be non-null; acquire() tests that before it
    // gets here.
    return *eligibility.evidence();
}

// A missing token counts as ended, just like one that is no longer valid.
bool handleEnded(const CallMediaNegotiationPhysicalApplyEligibility& eligibility) {
    const auto& token = evidenceOf(eligibility).handleToken();
    return !token || !token->isValid();
}

CallMediaPhysicalMutationAdmissionIdentity identityOf(const CallMediaNegotiationPhysicalApplyEligibility& eligibility,
                                                      std::int64_t sequence) {
    const auto& evidence = evidenceOf(eligibility);
    // Role and completion kind both derive from this one flag, so they cannot disagree; a role
    // other than callee is recorded as caller.
    const bool callee = evidence.role() == CallMediaNegotiationEndpointRole::callee;
    return {
        .callId = evidence.identity().callId,
        .offerEventId = evidence.offerEventId(),
        .answerEventId = evidence.answerEventId(),
        .callRevision = evidence.callRevision(),
        .peerGeneration = evidence.identity().peerGeneration,
        .mediaRevision = evidence.identity().mediaRevision,
        .admissionSequence = sequence,
        .endpointRole = callee ? CallMediaNegotiationEndpointRole::callee : CallMediaNegotiationEndpointRole::caller,
        .completionKind = callee ? CallMediaNegotiationCompletionKind::calleeOfferAppliedAndAnswerSent
                                 : CallMediaNegotiationCompletionKind::callerOfferSentAndAnswerApplied,
        .targetMode = evidence.targetMode(),
        .handleToken = evidence.handleToken(),
    };
}

}  // namespace

QString toName(CallMediaPhysicalMutationAdmissionDisposition disposition) {
    switch (disposition) {
        case Disposition::acquired: return QStringLiteral("acquired");
        case Disposition::busy: return QStringLiteral("busy");
        case Disposition::conflict: return QStringLiteral("conflict");
        case Disposition::duplicateActive: return QStringLiteral("duplicateActive");
        case Disposition::staleEligibility: return QStringLiteral("staleEligibility");
        case Disposition::notEligible: return QStringLiteral("notEligible");
        case Disposition::disposed: return QStringLiteral("disposed");
        case Disposition::internalFailure: return QStringLiteral("internalFailure");
    }
    // Reached only for a value outside the enumerators, which yields a null QString. Without a
    // default label, compilers can warn when a new enumerator lacks a case.
    return {};
}

QString toName(CallMediaPhysicalMutationAdmissionState state) {
    switch (state) {
        case CallMediaPhysicalMutationAdmissionState::idle: return QStringLiteral("idle");
        case CallMediaPhysicalMutationAdmissionState::acquiring: return QStringLiteral("acquiring");
        case CallMediaPhysicalMutationAdmissionState::heldCurrent: return QStringLiteral("heldCurrent");
        case CallMediaPhysicalMutationAdmissionState::heldStale: return QStringLiteral("heldStale");
        case CallMediaPhysicalMutationAdmissionState::draining: return QStringLiteral("draining");
        case CallMediaPhysicalMutationAdmissionState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

CallMediaPhysicalMutationAdmissionSnapshot CallMediaPhysicalMutationAdmissionSnapshot::withoutLifecycle(
    bool sessionTerminal) {
    if (sessionTerminal) return {CallMediaPhysicalMutationAdmissionState::disposed, false, true, false};
    return {CallMediaPhysicalMutationAdmissionState::idle, false, false, false};
}

// The state has to be tested besides the flag: an acquisition that has no peer lease yet reports
// held=false, whether it shows as acquiring or, after a disposal, as draining. A stale lease is
// covered by held.
bool CallMediaPhysicalMutationAdmissionSnapshot::holdsOrAcquiresLease() const {
    return held || state == CallMediaPhysicalMutationAdmissionState::acquiring ||
           state == CallMediaPhysicalMutationAdmissionState::draining;
}

// An invalidated but unreleased lease reads "state=heldStale held=true disposed=false
// releasePending=true".
QString toString(const CallMediaPhysicalMutationAdmissionSnapshot& snapshot) {
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("state=%1 held=%2 disposed=%3 releasePending=%4")
        .arg(toName(snapshot.state), flag(snapshot.held), flag(snapshot.disposed), flag(snapshot.releasePending));
}

// ---- Lease ---------------------------------------------------------------------------------------

CallMediaPhysicalMutationAdmissionLease::CallMediaPhysicalMutationAdmissionLease(
    std::weak_ptr<CallMediaPhysicalMutationAdmissionGate> gate, CallMediaNegotiationPhysicalApplyEligibilityPtr eligibility,
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> peerLease, CallMediaPhysicalMutationAdmissionIdentity identity)
    : _gate(std::move(gate)),
      _eligibility(std::move(eligibility)),
      _peerLease(std::move(peerLease)),
      _identity(std::move(identity)) {
    // Nobody has to wait on it for the failure-free signal to be safe to drop.
    _invalidation.future().then({}, [](std::exception_ptr) {});
}

// Needs the lease to be owned by a shared_ptr. While a refresh is already running, the gate skips
// the re-test and the answer is the last known state.
bool CallMediaPhysicalMutationAdmissionLease::isCurrent() {
    if (const auto gate = _gate.lock()) {
        gate->refreshLease(shared_from_this());
    } else {
        // Without its gate nothing can vouch for the lease any more, so it becomes invalid for
        // good.
        invalidate();
    }
    return !_released && !isInvalidated();
}

async::Future<void> CallMediaPhysicalMutationAdmissionLease::invalidated() {
    // Called for its side effect: a lease whose conditions have already lapsed hands out a
    // completed future.
    isCurrent();
    return _invalidation.future();
}

void CallMediaPhysicalMutationAdmissionLease::release() {
    if (_released) return;
    // Set before anything else runs, so that a release() re-entered from the calls below returns
    // at once and the peer lease is given back once.
    _released = true;
    invalidate();
    if (const auto gate = _gate.lock()) {
        gate->releaseLease(*this);
    } else if (_peerLease) {
        // The gate is gone, so the lease returns the peer lease itself; otherwise the
        // coordinator's lease would stay taken.
        _peerLease->release();
    }
}

void CallMediaPhysicalMutationAdmissionLease::invalidate() {
    if (!_invalidation.isCompleted()) _invalidation.complete();
}

// ---- Gate ----------------------------------------------------------------------------------------

struct CallMediaPhysicalMutationAdmissionGate::Token {};

std::shared_ptr<CallMediaPhysicalMutationAdmissionGate> CallMediaPhysicalMutationAdmissionGate::create(
    std::shared_ptr<CallPeerNegotiationCoordinator> coordinator,
    CallPeerSessionPhysicalApplyEligibilitySource& eligibilitySource) {
    // Subscribing happens here and not in the constructor because the listeners need a weak
    // pointer, which exists only once a shared_ptr owns the gate. Token is defined in this source
    // file alone, so code elsewhere cannot call the constructor.
    auto gate = std::make_shared<CallMediaPhysicalMutationAdmissionGate>(Token{}, std::move(coordinator), eligibilitySource);
    const std::weak_ptr<CallMediaPhysicalMutationAdmissionGate> weak = gate;
    gate->_removeEligibilityListener =
        eligibilitySource.listenPhysicalApplyEligibility([weak](const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
            if (const auto self = weak.lock()) self->onEligibilityChanged(eligibility);
        });
    // Without a coordinator there is no state to listen to, and an otherwise valid request ends as
    // busy because no peer lease can be obtained.
    if (gate->_coordinator) {
        gate->_removeStateListener = gate->_coordinator->listenOrdinaryMediaNegotiationState([weak] {
            if (const auto self = weak.lock()) self->refresh();
        });
    }
    return gate;
}

CallMediaPhysicalMutationAdmissionGate::CallMediaPhysicalMutationAdmissionGate(
    Token, std::shared_ptr<CallPeerNegotiationCoordinator> coordinator,
    CallPeerSessionPhysicalApplyEligibilitySource& eligibilitySource)
    : _coordinator(std::move(coordinator)), _eligibilitySource(eligibilitySource) {}

CallMediaPhysicalMutationAdmissionGate::~CallMediaPhysicalMutationAdmissionGate() {
    // A gate dropped without disposal must not leave its listeners behind in longer-lived owners.
    for (auto* remove : {&_removeEligibilityListener, &_removeStateListener}) {
        // The exchange empties the member, so a removal already run by dispose() is not run again.
        // Exceptions are swallowed because one leaving a destructor would terminate the program.
        if (auto removal = std::exchange(*remove, {})) {
            try {
                removal();
            } catch (...) {
            }
        }
    }
}

CallMediaPhysicalMutationAdmissionResult CallMediaPhysicalMutationAdmissionGate::tryAcquirePhysicalMutation(
    const CallMediaNegotiationPhysicalApplyEligibilityPtr& requested) {
    if (_disposed) return Result::disposed();
    // Re-entry from a listener that runs while the gate reads the lifecycle or asks the
    // coordinator: nesting would let two acquisitions share one check.
    if (_acquiring || _refreshing) return Result::of(Disposition::busy);
    // Callbacks during the acquisition may drop the last outside owner; the members touched
    // afterwards must still exist.
    const auto keepAlive = shared_from_this();
    _acquiring = true;
    // Set before acquire() so that a change reported while it runs can be noticed and flagged.
    _underAcquisition = requested;
    _eligibilityChanged = false;
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> peerLease;
    Result result;
    try {
        result = acquire(requested, peerLease);
    } catch (...) {
        // Still set only if acquire() threw after the grant and before handing the peer lease on.
        // Both releasePeer and a successful admission empty it, so it is not released twice.
        if (peerLease) {
            try {
                peerLease->release();
            } catch (...) {
            }
        }
        result = Result::of(_disposed ? Disposition::disposed : Disposition::internalFailure);
    }
    _acquisitionPeerLease.reset();
    _underAcquisition.reset();
    _acquiring = false;
    // A dispose() that arrived during the acquisition could not finish while _acquiring was set,
    // so its future is completed from here.
    completeDrain();
    return result;
}

CallMediaPhysicalMutationAdmissionResult CallMediaPhysicalMutationAdmissionGate::acquire(
    const CallMediaNegotiationPhysicalApplyEligibilityPtr& requested, std::shared_ptr<CallPeerPhysicalMediaMutationLease>& peerLease) {
    const auto releasePeer = [&peerLease] {
        if (const auto lease = std::exchange(peerLease, nullptr)) lease->release();
    };
    auto current = _eligibilitySource.currentPhysicalApplyEligibility();
    // Disposal is tested again after each call that leaves the gate, since such a call may have
    // disposed it.
    if (_disposed) return Result::disposed();

    if (const auto held = _lease) {
        const bool heldCurrent = held->isCurrent();
        if (_disposed) return Result::disposed();
        // isCurrent() may have led to the lease being released; in that case the request goes on
        // as if none had been held.
        if (_lease == held) {
            // Only the same eligibility object on a still current lease is a duplicate. Asking
            // again for A while A's lease is stale gives busy, with that lease's identity.
            const bool same = heldCurrent && requested == current && requested == held->eligibility();
            return {same ? Disposition::duplicateActive : Disposition::busy, held->identity(), nullptr};
        }
    }

    if (!current) return Result::notEligible();
    // The order guards the dereferences: current is non-null here, so a null request already
    // differs from it, and evidence() is tested before handleEnded() reads through it.
    if (_eligibilityChanged || requested != current || !requested->evidence() || handleEnded(*requested)) {
        return Result::of(Disposition::staleEligibility);
    }

    const auto& evidence = evidenceOf(*requested);
    peerLease = _coordinator ? _coordinator->tryAcquirePhysicalMediaMutation(evidence.handleToken(),
                                                                            evidence.identity().peerGeneration)
                             : nullptr;
    // Lets a snapshot taken during the remaining checks report held=true although _lease is not
    // set yet.
    _acquisitionPeerLease = peerLease;
    if (_disposed) {
        releasePeer();
        return Result::disposed();
    }
    if (!peerLease) return Result::of(Disposition::busy);

    // Second reading, because the coordinator call may have changed the eligibility, ended the
    // handle or already invalidated the new peer lease.
    current = _eligibilitySource.currentPhysicalApplyEligibility();
    if (_disposed) {
        releasePeer();
        return Result::disposed();
    }
    if (_eligibilityChanged || requested != current || handleEnded(*requested) || !peerLease->isCurrent()) {
        releasePeer();
        return Result::of(Disposition::staleEligibility);
    }

    // Incremented only past all refusals: a grant, a refusal and another grant give the numbers 1
    // and 2.
    auto identity = identityOf(*requested, ++_admissionSequence);
    auto lease = std::make_shared<CallMediaPhysicalMutationAdmissionLease>(weak_from_this(), requested, peerLease,
                                                                          identity);
    // Weak, so that a pending callback keeps neither the gate nor the lease alive.
    const std::weak_ptr<CallMediaPhysicalMutationAdmissionGate> weakGate = weak_from_this();
    const std::weak_ptr<CallMediaPhysicalMutationAdmissionLease> weakLease = lease;
    peerLease->invalidated().then(
        [weakGate, weakLease] {
            const auto gate = weakGate.lock();
            const auto admission = weakLease.lock();
            if (gate && admission) gate->invalidateExact(admission);
        },
        [](std::exception_ptr) {});
    // The gate now shares ownership, so a holder that drops its pointer without release() leaves
    // the lease held.
    _lease = lease;
    peerLease.reset();
    return {Disposition::acquired, std::move(identity), std::move(lease)};
}

void CallMediaPhysicalMutationAdmissionGate::onEligibilityChanged(const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
    // The flag stays set until the next acquisition starts. If the eligibility goes from A to B
    // and back to A meanwhile, the request for A still ends as staleEligibility.
    if (_underAcquisition && eligibility != _underAcquisition) _eligibilityChanged = true;
    if (_lease && eligibility != _lease->eligibility()) _lease->invalidate();
    refresh();
}

void CallMediaPhysicalMutationAdmissionGate::refresh() {
    // Skipped while another refresh reads the source, which keeps a listener fired by that read
    // from recursing.
    if (_underAcquisition && !_refreshing) {
        _refreshing = true;
        try {
            if (_eligibilitySource.currentPhysicalApplyEligibility() != _underAcquisition) _eligibilityChanged = true;
        } catch (...) {
            // A source that cannot be read counts as changed, so the running acquisition is
            // refused.
            _eligibilityChanged = true;
        }
        _refreshing = false;
    }
    // The local copy keeps the lease alive if it is released while being re-tested.
    if (const auto lease = _lease) refreshLease(lease);
}

void CallMediaPhysicalMutationAdmissionGate::refreshLease(const std::shared_ptr<CallMediaPhysicalMutationAdmissionLease>& lease) {
    if (lease->isInvalidated()) return;
    if (_disposed || lease->isReleased() || lease != _lease) {
        lease->invalidate();
        return;
    }
    // A nested call leaves the lease as it is; the outer refresh that set the flag decides.
    if (_refreshing) return;
    _refreshing = true;
    try {
        const auto current = _eligibilitySource.currentPhysicalApplyEligibility();
        // Disposal and ownership are compared again because reading the source may have altered
        // both. The peer lease is asked only when the eligibility still matches.
        if (current == lease->eligibility() && !_disposed && lease == _lease) {
            if (!lease->peerLease()->isCurrent()) lease->invalidate();
        } else {
            lease->invalidate();
        }
    } catch (...) {
        lease->invalidate();
    }
    _refreshing = false;
}

void CallMediaPhysicalMutationAdmissionGate::releaseLease(const CallMediaPhysicalMutationAdmissionLease& lease) {
    if (_lease.get() != &lease) return;
    const auto keepAlive = shared_from_this();
    // The gate forgets the lease first, so a throwing peer release cannot block later admissions.
    // The local pointer also keeps the object behind the reference alive until the end.
    const auto held = std::exchange(_lease, nullptr);
    try {
        held->peerLease()->release();
    } catch (...) {
        // The drain must complete even when the release fails, or a waiting dispose() would hang;
        // the error then goes on to the holder.
        completeDrain();
        throw;
    }
    completeDrain();
}

void CallMediaPhysicalMutationAdmissionGate::invalidateExact(
    const std::shared_ptr<CallMediaPhysicalMutationAdmissionLease>& lease) {
    // A late notice for a lease the gate no longer holds is ignored.
    if (lease == _lease) lease->invalidate();
}

CallMediaPhysicalMutationAdmissionSnapshot CallMediaPhysicalMutationAdmissionGate::physicalMutationAdmissionSnapshot() const {
    // Reading the snapshot refreshes, so that a lease whose conditions lapsed reads as stale.
    auto& self = const_cast<CallMediaPhysicalMutationAdmissionGate&>(*this);
    self.refresh();
    using State = CallMediaPhysicalMutationAdmissionState;
    // Counts a peer lease already granted to a running acquisition. Before that grant the snapshot
    // is acquiring with held=false, after it acquiring with held=true.
    const bool held = _lease != nullptr || (_acquiring && _acquisitionPeerLease != nullptr);
    State state;
    if (_disposed) {
        // Disposal takes precedence over the other states: the gate reads draining until the last
        // lease is released and no acquisition runs, then disposed.
        state = held || _acquiring ? State::draining : State::disposed;
    } else if (_acquiring) {
        state = State::acquiring;
    } else if (!_lease) {
        state = State::idle;
    } else {
        state = _lease->isInvalidated() ? State::heldStale : State::heldCurrent;
    }
    return {state, held, _disposed, held};
}

async::Future<void> CallMediaPhysicalMutationAdmissionGate::dispose() {
    // An existing drain means disposal has begun, so later and re-entrant calls share its future.
    if (_drain) return _drain->future();
    const auto keepAlive = shared_from_this();
    _drain.emplace();
    _drain->future().then({}, [](std::exception_ptr) {});
    // Set before the lease is invalidated and the listeners are removed, so an acquisition
    // attempted from either is answered with disposed.
    _disposed = true;
    if (_lease) _lease->invalidate();
    // Holds completeDrain() back while removals run: a lease released from inside one would
    // otherwise complete the future before a removal failure is recorded.
    _unsubscribing = true;
    bool removalFailed = false;
    for (auto* remove : {&_removeEligibilityListener, &_removeStateListener}) {
        if (auto removal = std::exchange(*remove, {})) {
            try {
                removal();
            } catch (...) {
                // Noted rather than thrown, so that the second listener is removed even if the
                // first removal fails.
                removalFailed = true;
            }
        }
    }
    if (removalFailed && !_cleanupError) {
        _cleanupError = std::make_exception_ptr(async::StateError(QStringLiteral("Physical admission observer cleanup failed.")));
    }
    _unsubscribing = false;
    // Completes at once when nothing is held or being acquired; otherwise releaseLease() or the
    // end of the acquisition does it.
    completeDrain();
    return _drain->future();
}

// Called whenever one of its blocking conditions may have cleared; it does nothing until all of
// them have, and the isCompleted() test makes repeated calls harmless.
void CallMediaPhysicalMutationAdmissionGate::completeDrain() {
    if (!_disposed || _acquiring || _unsubscribing || _lease || !_drain || _drain->isCompleted()) return;
    if (_cleanupError) {
        _drain->completeError(_cleanupError);
    } else {
        _drain->complete();
    }
}

}  // namespace trivalo::calls
