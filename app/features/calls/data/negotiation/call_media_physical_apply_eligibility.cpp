/*
 * Turns completion evidence for a media renegotiation into a permission to apply it, and later
 * answers whether that permission still holds. `evaluate` tests the evidence against freshly read
 * call state, joins or starts one evaluation per identity, and leaves the rest to the coroutine
 * `complete`, which awaits the settle callback, repeats the tests and publishes. `isCurrent`
 * repeats them once more and also demands the published object itself. Three maps link these
 * steps: evaluations in flight, eligibilities issued, and the newest revision issued per call and
 * peer generation.
 */
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"

#include "features/calls/data/call_peer_connection.h"
#include "features/calls/domain/direct_call_state.h"

namespace trivalo::calls {

namespace {

using Result = CallMediaNegotiationPhysicalApplyEligibilityResult;

async::Future<Result> refused() { return async::Future<Result>::ready(Result{}); }

// Applied both to the live call and to the last terminal call, so either record can end an
// eligibility.
bool isClosed(DirectCallStatus status) {
    return status == DirectCallStatus::declined || status == DirectCallStatus::cancelled
           || status == DirectCallStatus::missed || status == DirectCallStatus::ended;
}

// Resumes its awaiter in a later microtask even when `future` is already complete: publication then
// always comes after whatever was queued before it, a state change included.
QCoro::Task<void> settleAsynchronously(async::Future<void> future) {
    async::Completer<void> later;
    // Both outcomes are forwarded, so a failed settle callback surfaces at the `co_await` in
    // `complete` and lands in its catch block.
    future.then([later]() mutable { later.complete(); },
                [later](std::exception_ptr error) mutable { later.completeError(error); });
    co_await later.future();
}

}  // namespace

template<class Evidence>
CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::CallMediaRolePhysicalApplyEligibilityCoordinator(
    CallMediaNegotiationEndpointRole role, CallMediaNegotiationContextReaders readers, SettleCallback settle)
    : _role(role), _readers(std::move(readers)), _settle(std::move(settle)) {}

template<class Evidence>
CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::~CallMediaRolePhysicalApplyEligibilityCoordinator() =
    default;

template<class Evidence>
typename CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::EvidencePtr
CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::asRoleEvidence(
    const CallMediaNegotiationCompletionEvidencePtr& evidence) const {
    // Null evidence, the other role and an unexpected dynamic type all give null, which `evaluate`
    // and `isCurrent` take as a no.
    if (!evidence || evidence->role() != _role) return nullptr;
    return std::dynamic_pointer_cast<const Evidence>(evidence);
}

template<class Evidence>
bool CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::isEvidenceCurrent(const Evidence& evidence) {
    if (evidence.role() != _role) return false;
    // Runs before the shared tests so that the callee's override can remember a failed graph even
    // when a later test would refuse anyway.
    if (!isRoleEvidenceCurrent(evidence)) return false;

    const auto& token = evidence.handleToken();
    // A token that is still valid is not enough: it must also equal the one read now, or the
    // evidence belongs to another handle.
    if (!token || !token->isValid() || _readers.readHandleToken() != token) return false;

    const DirectCallState state = _readers.readState();
    if (!state.call || isClosed(state.call->status)) return false;
    const DirectCallSession& call = *state.call;
    const auto& identity = evidence.identity();
    if (call.callId != identity.callId || call.revision != evidence.callRevision()) return false;
    if (_readers.readPeerGeneration() != identity.peerGeneration) return false;
    // The same call may still look live in `state.call` while it is already listed as terminal;
    // the terminal record wins.
    if (state.lastTerminalCall && state.lastTerminalCall->callId == call.callId
        && isClosed(state.lastTerminalCall->status)) {
        return false;
    }
    const QString userId = _readers.readCurrentUserId();
    if (!call.isParticipant(userId)) return false;
    if (_role == CallMediaNegotiationEndpointRole::caller ? !call.isCaller(userId) : !call.isCallee(userId)) {
        return false;
    }
    if (call.status != DirectCallStatus::accepted || !state.media) return false;
    const DirectCallMediaState& media = *state.media;
    if (media.callId != call.callId) return false;
    if (media.mediaRevision != identity.mediaRevision) return false;
    // The change must be exactly the next one to apply: media revision 5 needs applied revision 4.
    // The lower bound matters for media revision 0, where an applied revision of -1 would
    // otherwise satisfy the subtraction.
    if (media.appliedMediaRevision < 0 || media.appliedMediaRevision != media.mediaRevision - 1) return false;
    if (!media.transition || media.transition->revision != media.mediaRevision
        || media.transition->status != DirectCallMediaTransitionStatus::accepted) {
        return false;
    }
    const DirectCallMediaTransition& transition = *media.transition;
    // Transition, evidence and current media state must all name the same mode.
    if (transition.targetMode != evidence.targetMode() || evidence.targetMode() != media.mediaMode) return false;
    return call.isParticipant(transition.requesterUserId) && call.isParticipant(transition.targetUserId)
           && transition.requesterUserId != transition.targetUserId;
}

template<class Evidence>
bool CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::isAuthorityCurrent(const Evidence& evidence,
                                                                                    std::int64_t readyToken) {
    // Takes the token captured when the evaluation began instead of reading a new one, which ties
    // the answer to that readiness. Not const, because the callee's evidence test may record a
    // failure.
    return !_disposed && isEvidenceCurrent(evidence) && _readers.isReadyTokenCurrent(readyToken);
}

template<class Evidence>
bool CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::notRetired(const Evidence& evidence) const {
    const auto& identity = evidence.identity();
    const auto retired = _retiredRevisions.find({identity.callId, identity.peerGeneration});
    // After revision 5 is issued, 4 is refused while 5 and 6 pass. Equality has to pass, since
    // `isCurrent` puts the very eligibility that set the mark through this test.
    return retired == _retiredRevisions.end() || identity.mediaRevision >= retired->second;
}

template<class Evidence>
async::Future<CallMediaNegotiationPhysicalApplyEligibilityResult>
CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::evaluate(CallMediaNegotiationCompletionEvidencePtr evidence) {
    const EvidencePtr own = asRoleEvidence(evidence);
    if (!own || _disposed || !isEvidenceCurrent(*own) || !notRetired(*own)) return refused();

    const std::optional<std::int64_t> readyToken = _readers.readReadyToken();
    if (!readyToken || !_readers.isReadyTokenCurrent(*readyToken)) return refused();
    if (!isAuthorityCurrent(*own, *readyToken)) return refused();

    const Identity& identity = own->identity();
    if (const auto running = _inFlight.find(identity); running != _inFlight.end()) {
        // Joining requires matching evidence, not just an equal identity; different evidence is
        // refused while the first evaluation runs.
        return running->second->evidence->matches(*own) ? running->second->future : refused();
    }
    // One eligibility per identity for the coordinator's life: holders tell eligibilities apart by
    // object identity, so a second object for the same renegotiation would read as a new one.
    if (_published.contains(identity)) return refused();

    async::Completer<Result> completer;
    const auto flight = std::make_shared<const Flight>(Flight{own, completer.future()});
    // Registered before `complete` is called: a QCoro task starts at once, so the settle callback
    // runs inside that call, and a nested `evaluate` for this identity must find the flight.
    _inFlight[identity] = flight;
    // The task is not kept. Its by-value parameters hold the coordinator and the flight alive
    // until it ends, which is why the coordinator must be owned by a `std::shared_ptr`.
    complete(this->shared_from_this(), flight, *readyToken, completer);
    // Taken from the local flight, not the map: if the settle callback throws directly, `complete`
    // has already erased the entry.
    return flight->future;
}

template<class Evidence>
QCoro::Task<void> CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::complete(
    std::shared_ptr<CallMediaRolePhysicalApplyEligibilityCoordinator> self, std::shared_ptr<const Flight> flight,
    std::int64_t readyToken, async::Completer<Result> completer) {
    const Evidence& evidence = *flight->evidence;
    // Kept instead of rethrown: nobody awaits this task, so only the completer can carry a failure
    // to those waiting.
    std::exception_ptr error;
    Result result;
    try {
        async::Future<void> settling = async::Future<void>::ready();
        if (self->_settle) settling = self->_settle(evidence);
        co_await settleAsynchronously(settling);
        if (self->isAuthorityCurrent(evidence, readyToken) && self->notRetired(evidence)) {
            const auto& identity = evidence.identity();
            // The mark never moves down, because `notRetired` has just passed: a mark of 5 can
            // become 6, but not 4.
            self->_retiredRevisions[{identity.callId, identity.peerGeneration}] = identity.mediaRevision;
            auto eligibility =
                std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(flight->evidence, readyToken);
            // The entry stays even after the eligibility is withdrawn, so `evaluate` goes on
            // refusing this identity until `dispose` empties the map.
            self->_published[identity] = eligibility;
            result.eligibility = std::move(eligibility);
        }
    } catch (...) {
        error = std::current_exception();
    }

    const auto running = self->_inFlight.find(evidence.identity());
    // Comparing the pointer keeps this from erasing an entry that belongs to another flight.
    if (running != self->_inFlight.end() && running->second == flight) self->_inFlight.erase(running);

    // A failure of work that no longer counts is nobody's business: the result only says no.
    if (error && self->isAuthorityCurrent(evidence, readyToken) && self->notRetired(evidence)) {
        completer.completeError(error);
    } else {
        completer.complete(std::move(result));
    }
}

template<class Evidence>
bool CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::isCurrent(
    const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
    if (!eligibility) return false;
    const EvidencePtr evidence = asRoleEvidence(eligibility->evidence());
    if (!evidence) return false;
    const auto published = _published.find(evidence->identity());
    const bool current = isAuthorityCurrent(*evidence, eligibility->readyToken()) && published != _published.end()
                         && published->second == eligibility && notRetired(*evidence);
    // Any no counts, lost readiness included. After disposal the hook is skipped, or it would
    // refill the role state that `dispose` has cleared.
    if (!current && !_disposed) eligibilityWithdrawn(*evidence);
    return current;
}

template<class Evidence>
void CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>::dispose() {
    // Clearing the maps alone would not stop a suspended `complete` from publishing; the flag
    // makes its next authority check fail.
    _disposed = true;
    _published.clear();
    _retiredRevisions.clear();
    _inFlight.clear();
    clearRoleState();
}

// The member definitions above are visible only here, so each evidence type needs its
// instantiation here to match the `extern template` in the header.
template class CallMediaRolePhysicalApplyEligibilityCoordinator<CallMediaCallerNegotiationCompletionEvidence>;
template class CallMediaRolePhysicalApplyEligibilityCoordinator<CallMediaCalleeNegotiationCompletionEvidence>;

// ---- The two roles -------------------------------------------------------------------------------

CallMediaNegotiationPhysicalApplyEligibilityCoordinator::CallMediaNegotiationPhysicalApplyEligibilityCoordinator(
    CallMediaNegotiationContextReaders readers, SettleCallback settle)
    : CallMediaRolePhysicalApplyEligibilityCoordinator(CallMediaNegotiationEndpointRole::caller, std::move(readers),
                                                       std::move(settle)) {}

CallMediaCalleePhysicalApplyEligibilityCoordinator::CallMediaCalleePhysicalApplyEligibilityCoordinator(
    CallMediaNegotiationContextReaders readers, SettleCallback settle)
    : CallMediaRolePhysicalApplyEligibilityCoordinator(CallMediaNegotiationEndpointRole::callee, std::move(readers),
                                                       std::move(settle)) {}

namespace {

// Null when the callee's preparation is not of the initial graph type; the graph rules then do not
// apply.
CallMediaCalleeInitialVideoGraphPreparationEvidencePtr initialGraphEvidence(
    const CallMediaCalleeNegotiationCompletionEvidence& evidence) {
    return std::dynamic_pointer_cast<const CallMediaCalleeInitialVideoGraphPreparationEvidence>(
        evidence.videoPreparation());
}

}  // namespace

bool CallMediaCalleePhysicalApplyEligibilityCoordinator::isRoleEvidenceCurrent(
    const CallMediaCalleeNegotiationCompletionEvidence& evidence) {
    const auto graphEvidence = initialGraphEvidence(evidence);
    if (!graphEvidence) return true;
    // Looked up by pointer before asking the evidence, so a graph that becomes current again stays
    // refused. The set owns its entries, so a remembered address cannot be reused by new evidence.
    if (_invalidatedGraphEvidence.contains(graphEvidence)) return false;
    if (graphEvidence->isCurrent()) return true;
    _invalidatedGraphEvidence.insert(graphEvidence);
    return false;
}

void CallMediaCalleePhysicalApplyEligibilityCoordinator::eligibilityWithdrawn(
    const CallMediaCalleeNegotiationCompletionEvidence& evidence) {
    // Makes a no final for the callee: even if the cause passes, this graph evidence fails from
    // now on, also for other completion evidence that shares it.
    if (auto graphEvidence = initialGraphEvidence(evidence)) _invalidatedGraphEvidence.insert(std::move(graphEvidence));
}

void CallMediaCalleePhysicalApplyEligibilityCoordinator::clearRoleState() { _invalidatedGraphEvidence.clear(); }

}  // namespace trivalo::calls
