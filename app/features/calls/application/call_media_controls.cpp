/*
 * Runs one media operation at a time on an accepted call: start() checks the call controller's
 * state, records an Intent and publishes the in-flight state, then exchange() emits the event and
 * checks the acknowledgement. After that the authoritative state is read again, and finish()
 * compares it with the stored intent. synchronize() repeats just the re-read, while
 * authorityChanged() settles or drops the intent when the call controller's state moves. All of
 * them share the generation counter in Private, and code that resumes after a wait must pass
 * owns() before it touches the controls.
 */
#include "features/calls/application/call_media_controls.h"

#include "base/json_reading.h"
#include "features/calls/data/call_realtime_acknowledgement.h"

#include <QPointer>

#include <utility>

namespace trivalo::calls {

namespace {

// A refusal whose code is not a media control code returns false here, so exchange() goes on to
// judge it as an ordinary acknowledgement.
bool isKnownRefusal(const Json& acknowledgement) {
    const auto refusal = readBackendRefusal(acknowledgement);
    return refusal && isCallMediaControlErrorCode(refusal->code);
}

// The re-read's own failure is ignored: the outcome is judged on whatever the controller then holds.
// A free coroutine, so it touches nothing of the controls after its wait.
QCoro::Task<void> reconcileIgnoringErrors(std::function<async::Future<void>()> reconcileMedia) {
    // With no re-read function the outcome is judged on the state already held.
    if (!reconcileMedia) {
        co_return;
    }
    // The call sits inside the try as well, so a throw from the function itself is swallowed like
    // a failure of its future.
    try {
        co_await reconcileMedia();
    } catch (...) {
    }
}

}  // namespace

QString toName(CallMediaControlOperation operation) {
    switch (operation) {
    case CallMediaControlOperation::accept: return QStringLiteral("accept");
    case CallMediaControlOperation::decline: return QStringLiteral("decline");
    case CallMediaControlOperation::requestAudio: return QStringLiteral("requestAudio");
    case CallMediaControlOperation::requestVideo: return QStringLiteral("requestVideo");
    case CallMediaControlOperation::synchronize: return QStringLiteral("synchronize");
    }
    // Reached just by a value outside the enumerators; the result is then a null string. The
    // switch has no default label, so a compiler can warn when a new enumerator is left out.
    return {};
}

QString toName(CallMediaControlFailure failure) {
    switch (failure) {
    case CallMediaControlFailure::notConfirmed: return QStringLiteral("notConfirmed");
    case CallMediaControlFailure::rejected: return QStringLiteral("rejected");
    }
    return {};
}

// What the controls expect the authoritative state to show once the server has acted.
struct CallMediaControls::Intent {
    QString callId;
    QString requesterUserId;
    QString targetUserId;
    // One above the current revision for a request, the current revision for an answer. At
    // revision 4 a request expects 5, while an answer to the transition pending at 4 expects 4.
    std::int64_t expectedMediaRevision = 0;
    // A mode request of this user, rather than an answer to the other participant's.
    bool request = false;
    // The mode the requester wants; an answer copies it from the transition, also when it
    // declines.
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;
};

struct CallMediaControls::Private {
    Dependencies dependencies;
    // Raised by every new operation, synchronize, a loss of the call and disposal: a running
    // operation acts on its result only while its own value is current.
    std::int64_t generation = 0;
    bool disposed = false;
    // Outlives its operation when the re-read did not confirm it; synchronize() and
    // authorityChanged() then work on what is left here.
    std::optional<Intent> intent;

    DirectCallState callState() const {
        return dependencies.callState ? dependencies.callState() : DirectCallState{};
    }
};

namespace {

// The acknowledgement of a request or answer shows exactly the change the intent expects. A
// state that fails its reader throws that reader's DirectCallFormatException.
bool acknowledgesIntent(const Json& acknowledgement, const QString& callId, const QString& requesterUserId,
                        const QString& targetUserId, std::int64_t expectedMediaRevision,
                        DirectCallMediaMode targetMode, CallMediaControlOperation operation,
                        DirectCallMediaMode modeBefore) {
    // The key check comes first so that both reads by key find their entry.
    if (!hasExactKeys(acknowledgement, {"ok", "state"}) || acknowledgement.at("ok") != Json(true)) {
        return false;
    }
    const DirectCallMediaState state = DirectCallMediaState::fromJson(acknowledgement.at("state"));
    if (state.callId != callId || state.mediaRevision != expectedMediaRevision || !state.transition) {
        return false;
    }
    const DirectCallMediaTransition& transition = *state.transition;
    // A request must come back as still pending, since the other participant has yet to answer;
    // accept and decline replace this value.
    DirectCallMediaTransitionStatus expectedStatus = DirectCallMediaTransitionStatus::pending;
    if (operation == CallMediaControlOperation::accept) {
        expectedStatus = DirectCallMediaTransitionStatus::accepted;
    } else if (operation == CallMediaControlOperation::decline) {
        expectedStatus = DirectCallMediaTransitionStatus::declined;
    }
    // Only accept changes the mode at once. When video is requested on an audio call, the
    // acknowledgement of the request or of a decline must still show audio, and that of an accept
    // must show video.
    const DirectCallMediaMode expectedMode =
        operation == CallMediaControlOperation::accept ? transition.targetMode : modeBefore;
    return transition.revision == expectedMediaRevision && transition.targetMode == targetMode
        && transition.status == expectedStatus && transition.requesterUserId == requesterUserId
        && transition.targetUserId == targetUserId && state.mediaMode == expectedMode;
}

}  // namespace

CallMediaControls::CallMediaControls(Dependencies dependencies, QObject* parent)
    : state::Controller<CallMediaControlState>(CallMediaControlState{}, parent), d(std::make_unique<Private>()) {
    d->dependencies = std::move(dependencies);
}

CallMediaControls::~CallMediaControls() = default;

bool CallMediaControls::isDisposed() const { return d->disposed; }

bool CallMediaControls::live() const {
    if (!d->dependencies.isLive) {
        return false;
    }
    try {
        return d->dependencies.isLive();
    } catch (...) {
        return false;
    }
}

// The ownership test for work that resumes after a wait. It fails once another operation raised
// the generation, the controls were disposed, the session ended, or the call is no longer this
// accepted one. live() is asked before callState(), so the call controller's state is not read
// after it is gone.
bool CallMediaControls::owns(std::int64_t generation, const QString& callId) const {
    if (d->disposed || d->generation != generation || !live()) {
        return false;
    }
    const DirectCallState current = d->callState();
    return current.call && current.call->callId == callId && current.call->status == DirectCallStatus::accepted;
}

// Compares the authoritative state with the stored intent; without an intent, or with media of
// another call, nothing is resolved.
bool CallMediaControls::intentResolved() const {
    if (!d->intent) {
        return false;
    }
    const Intent& intent = *d->intent;
    const DirectCallState current = d->callState();
    if (!current.media || current.media->callId != intent.callId) {
        return false;
    }
    const DirectCallMediaState& media = *current.media;
    // With 5 expected, revision 4 is unresolved and 6 is resolved whatever it contains; only
    // exactly 5 needs the closer look below.
    if (media.mediaRevision != intent.expectedMediaRevision) {
        // Past the expected revision the server has moved on; before it, nothing happened yet.
        return media.mediaRevision > intent.expectedMediaRevision;
    }
    // A request is confirmed by the new revision alone, whatever has become of its transition
    // since.
    if (intent.request) {
        return true;
    }
    // Without a transition to inspect, the change must be applied at this revision and the mode
    // must already be the target.
    if (!media.transition) {
        return media.appliedMediaRevision == intent.expectedMediaRevision && media.mediaMode == intent.targetMode;
    }
    // The transition has to be the very one that was answered. Its status is not compared with the
    // operation: having left pending is enough.
    const DirectCallMediaTransition& transition = *media.transition;
    return transition.revision == intent.expectedMediaRevision && transition.requesterUserId == intent.requesterUserId
        && transition.targetUserId == intent.targetUserId && transition.targetMode == intent.targetMode
        && transition.status != DirectCallMediaTransitionStatus::pending;
}

// The re-read state outranks the refusal: a resolved intent records no failure even when rejected
// is true. Unresolved and rejected drops the intent, so the user can try again. Unresolved without
// a refusal keeps it and reports notConfirmed with pending set, which makes start() refuse new
// operations.
void CallMediaControls::finish(const QString& callId, bool rejected) {
    // Has to be computed before the reset below, because intentResolved() returns false once the
    // intent is gone.
    const bool resolved = intentResolved();
    if (resolved || rejected) {
        d->intent.reset();
    }
    CallMediaControlState next;
    next.callId = callId;
    if (!resolved) {
        next.failure = rejected ? CallMediaControlFailure::rejected : CallMediaControlFailure::notConfirmed;
    }
    // Read after the reset, so pending is true exactly when an intent is still waiting.
    next.pending = d->intent.has_value();
    setState(std::move(next));
}

async::Future<void> CallMediaControls::request(DirectCallMediaMode mode) {
    return start(mode == DirectCallMediaMode::video ? CallMediaControlOperation::requestVideo
                                                    : CallMediaControlOperation::requestAudio,
                 mode == DirectCallMediaMode::video ? DirectCallMediaMode::video : DirectCallMediaMode::audio);
}

async::Future<void> CallMediaControls::accept() { return start(CallMediaControlOperation::accept, std::nullopt); }

async::Future<void> CallMediaControls::decline() { return start(CallMediaControlOperation::decline, std::nullopt); }

async::Future<void> CallMediaControls::start(CallMediaControlOperation operation,
                                             std::optional<DirectCallMediaMode> mode) {
    const auto nothing = [] { return async::Future<void>::ready(); };
    // An unconfirmed intent blocks new operations just like a running one, until synchronize() or
    // authorityChanged() settles it.
    if (d->disposed || state().operation || state().pending || !live()) {
        return nothing();
    }
    const DirectCallState current = d->callState();
    // An operation of the call controller itself also blocks, since it may be about to change the
    // call.
    if (!current.call || current.call->status != DirectCallStatus::accepted || current.operation) {
        return nothing();
    }
    const DirectCallSession& call = *current.call;
    const QString& userId = d->dependencies.userId;
    // The participant check matters for the request branch, which takes whichever side is not the
    // caller's own as the target.
    if (!isBackendObjectId(call.callId) || !current.media || current.media->callId != call.callId
        || !call.isParticipant(userId)) {
        return nothing();
    }
    const DirectCallMediaState& media = *current.media;

    Intent intent;
    intent.callId = call.callId;
    QString event;
    Json payload = Json::object();
    payload["callId"] = formatting::textJson(call.callId);
    if (mode) {
        // Applied revision 4 with media revision 5 means the last change has not converged yet,
        // and a further request would pile onto it.
        const bool stillApplying = media.appliedMediaRevision < media.mediaRevision;
        const bool awaitingAnswer =
            media.transition && media.transition->status == DirectCallMediaTransitionStatus::pending;
        if (stillApplying || *mode == media.mediaMode || awaitingAnswer) {
            return nothing();
        }
        intent.requesterUserId = userId;
        intent.targetUserId = call.isCaller(userId) ? call.calleeUserId : call.callerUserId;
        // The server is expected to raise the revision by one for the new transition.
        intent.expectedMediaRevision = media.mediaRevision + 1;
        intent.request = true;
        intent.targetMode = *mode;
        event = QStringLiteral("call:media:request");
        payload["targetMode"] = formatting::textJson(toWire(*mode));
    } else {
        const auto& transition = media.transition;
        // Only the target of a pending transition may answer it, so a requester cannot accept
        // their own request. The revision must be the current one, or the answer would concern a
        // superseded change.
        if (!transition || transition->status != DirectCallMediaTransitionStatus::pending
            || transition->targetUserId != userId || transition->revision != media.mediaRevision) {
            return nothing();
        }
        intent.requesterUserId = transition->requesterUserId;
        intent.targetUserId = userId;
        intent.expectedMediaRevision = media.mediaRevision;
        intent.request = false;
        intent.targetMode = transition->targetMode;
        event = operation == CallMediaControlOperation::accept ? QStringLiteral("call:media:accept")
                                                               : QStringLiteral("call:media:decline");
        // An answer names the revision it refers to; a request sends only the call and the mode.
        payload["expectedMediaRevision"] = transition->revision;
    }

    // Raised before the state is published, so that anything still running from earlier has lost
    // ownership by the time listeners hear of this operation.
    const std::int64_t generation = ++d->generation;
    const QString callId = call.callId;
    const DirectCallMediaMode modeBefore = media.mediaMode;
    // Copied, not moved: exchange() receives its own intent below, while this one stays for
    // finish() and a later synchronize().
    d->intent = intent;
    CallMediaControlState inFlight;
    inFlight.callId = callId;
    inFlight.operation = operation;
    // A listener of this change may already reach back into the controls: the exchange works on its
    // own copies and finds out through the generation whether it still owns the call.
    setState(std::move(inFlight));
    return async::toFuture(
        exchange(generation, operation, std::move(event), std::move(payload), modeBefore, std::move(intent)));
}

QCoro::Task<void> CallMediaControls::exchange(std::int64_t generation, CallMediaControlOperation operation,
                                              QString event, Json payload, DirectCallMediaMode modeBefore,
                                              Intent intent) {
    // Turns null when the controls are destroyed during a wait; after the first wait every access
    // goes through it instead of this.
    QPointer<CallMediaControls> self(this);
    // Copies: the controls may be gone by the time the server answers.
    const std::shared_ptr<CallMediaRealtimeTransport> transport = d->dependencies.transport;
    const std::function<async::Future<void>()> reconcileMedia = d->dependencies.reconcileMedia;

    bool rejected = false;
    std::exception_ptr error;
    // A listener of the in-flight state may already have disposed the controls or caused the call
    // to be dropped; then nothing is sent.
    if (owns(generation, intent.callId)) {
        try {
            const Json acknowledgement = co_await transport->emitWithAck(event, std::move(payload));
            // An acknowledgement that arrives after ownership was lost is not judged at all, so it
            // can neither count as a refusal nor fail the caller.
            if (self && self->owns(generation, intent.callId)) {
                if (isKnownRefusal(acknowledgement)) {
                    rejected = true;
                } else if (!acknowledgesIntent(acknowledgement, intent.callId, intent.requesterUserId,
                                               intent.targetUserId, intent.expectedMediaRevision, intent.targetMode,
                                               operation, modeBefore)) {
                    // Thrown inside the try on purpose: the handler below stores it, and the state
                    // is still re-read and finished first.
                    throw formatting::FormatException(QString());
                }
            }
        } catch (...) {
            // Stored instead of handled here, because C++ does not allow co_await inside a handler
            // and the re-read has to come before the rethrow.
            error = std::current_exception();
        }
    }

    // Runs after success, refusal and error alike: a request that timed out may still have reached
    // the server, and only the re-read can tell.
    if (self && self->owns(generation, intent.callId)) {
        co_await reconcileIgnoringErrors(reconcileMedia);
    }
    // Asked again because the call may have ended, or the controls may be gone, after the re-read.
    if (self && self->owns(generation, intent.callId)) {
        self->finish(intent.callId, rejected);
    }
    // Uses locals only, so the caller gets the error even when the controls no longer exist.
    if (error) {
        std::rethrow_exception(error);
    }
}

async::Future<void> CallMediaControls::synchronize() {
    // Unlike in start(), a pending intent does not stop this operation, as settling it is the main
    // use.
    if (d->disposed || state().operation || !live()) {
        return async::Future<void>::ready();
    }
    // Besides an unconfirmed intent, a change that stays "being applied" is worth a re-read: the
    // state that shows both devices converged may have been missed, and without this the page's
    // sync for a stalled change would do nothing. Only an accepted change is being applied: one
    // that still awaits an answer is not, and a re-read then would hold up that answer.
    std::optional<QString> callId;
    if (d->intent) {
        callId = d->intent->callId;
    } else {
        const DirectCallState current = d->callState();
        const auto& media = current.media;
        if (current.call && media && media->callId == current.call->callId
            && media->appliedMediaRevision < media->mediaRevision && media->transition
            && media->transition->status == DirectCallMediaTransitionStatus::accepted) {
            callId = current.call->callId;
        }
    }
    if (!callId) {
        return async::Future<void>::ready();
    }
    // Raised first so that owns() is asked with the current value; what it then really tests is
    // the session and that the call is still accepted.
    const std::int64_t generation = ++d->generation;
    if (!owns(generation, *callId)) {
        return async::Future<void>::ready();
    }
    const bool forIntent = d->intent.has_value();
    CallMediaControlState synchronizing;
    synchronizing.callId = callId;
    synchronizing.operation = CallMediaControlOperation::synchronize;
    // Keeps an unconfirmed intent visible as pending while the re-read runs.
    synchronizing.pending = forIntent;
    setState(std::move(synchronizing));
    return async::toFuture(synchronizeRun(generation, *callId, forIntent));
}

QCoro::Task<void> CallMediaControls::synchronizeRun(std::int64_t generation, QString callId, bool forIntent) {
    QPointer<CallMediaControls> self(this);
    co_await reconcileIgnoringErrors(d->dependencies.reconcileMedia);
    // Without ownership the state is left alone, because whatever raised the generation is now in
    // charge of it.
    if (!self || !self->owns(generation, callId)) {
        co_return;
    }
    if (forIntent) {
        self->finish(callId, false);
        co_return;
    }
    // Nothing was asked, so nothing can be unconfirmed: the re-read state speaks for itself.
    CallMediaControlState settled;
    settled.callId = callId;
    self->setState(std::move(settled));
}

void CallMediaControls::authorityChanged() {
    if (d->disposed) {
        return;
    }
    const DirectCallState current = d->callState();
    // A state with no call id yet fits any accepted call; one with an id fits only that call.
    const bool sameAcceptedCall = live() && current.call && current.call->status == DirectCallStatus::accepted
        && (!state().callId || *state().callId == current.call->callId);
    if (sameAcceptedCall) {
        // A running operation does its own finish() after its re-read, so a change seen meanwhile
        // must not settle the intent early.
        if (state().operation || !d->intent) {
            return;
        }
        // Late confirmation: the state arrived by another way than synchronize(), and publishing
        // the fresh state also clears the failure and pending.
        if (intentResolved()) {
            d->intent.reset();
            CallMediaControlState confirmed;
            confirmed.callId = current.call->callId;
            setState(std::move(confirmed));
        }
        return;
    }
    // The call ended, was replaced or the session is gone: a running operation loses ownership and
    // its intent has nothing left to confirm it.
    ++d->generation;
    d->intent.reset();
    // Each state published for an operation carries a call id, so one without it is already the
    // initial state and needs no notification.
    if (state().callId) {
        setState(CallMediaControlState{});
    }
}

// The state stays as it was; a running exchange publishes nothing more but still passes its error
// to its caller.
void CallMediaControls::dispose() {
    d->disposed = true;
    ++d->generation;
}

}  // namespace trivalo::calls
