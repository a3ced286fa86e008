/*
 * Feeds a peer connection engine from a stream of remote signals: one session description first,
 * then the ICE candidates in arrival order. The coordinator is a thin handle over a shared state
 * object, which its coroutines keep alive and its stream listeners only observe. Events pass a
 * filter, wait in a pending description or an ICE queue, and move on once start() has run and the
 * matching hold is lifted. The first failure ends the run, drops what is pending and settles the
 * futures still open. Call start() once, then the release methods if holds were requested, and
 * dispose() to finish.
 */
#include "features/calls/data/call_peer_remote_signaling_coordinator.h"

#include "core/async/stream.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_signal_event_filter.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/domain/direct_call_records.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <optional>
#include <utility>
#include <variant>

namespace trivalo::calls {

using FailureKind = CallPeerRemoteSignalingFailureKind;

QString toName(CallPeerRemoteSignalingFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case FailureKind::invalidCallId: return QStringLiteral("invalidCallId");
    case FailureKind::invalidExpectedRevision: return QStringLiteral("invalidExpectedRevision");
    case FailureKind::invalidExpectedPeerGeneration: return QStringLiteral("invalidExpectedPeerGeneration");
    case FailureKind::signalingStartup: return QStringLiteral("signalingStartup");
    case FailureKind::incomingStream: return QStringLiteral("incomingStream");
    case FailureKind::incomingStreamClosed: return QStringLiteral("incomingStreamClosed");
    case FailureKind::revisionMismatch: return QStringLiteral("revisionMismatch");
    case FailureKind::eventIdBudgetExceeded: return QStringLiteral("eventIdBudgetExceeded");
    case FailureKind::remoteIceBufferOverflow: return QStringLiteral("remoteIceBufferOverflow");
    case FailureKind::unexpectedDescriptionType: return QStringLiteral("unexpectedDescriptionType");
    case FailureKind::duplicateDescription: return QStringLiteral("duplicateDescription");
    }
    // Reached only by a value outside the listed enumerators; the result is then a null QString.
    // messageOf() ends the same way.
    return {};
}

QString CallPeerRemoteSignalingFailure::messageOf(CallPeerRemoteSignalingFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("Coordinator de signaling remoto encerrado.");
    case FailureKind::alreadyStarted: return QStringLiteral("O processamento remoto ja foi iniciado.");
    case FailureKind::invalidCallId: return QStringLiteral("Identificador de chamada invalido.");
    case FailureKind::invalidExpectedRevision: return QStringLiteral("Revisao esperada invalida.");
    case FailureKind::invalidExpectedPeerGeneration: return QStringLiteral("Geração de peer esperada inválida.");
    case FailureKind::signalingStartup: return QStringLiteral("Fonte de signaling remoto indisponivel no startup.");
    case FailureKind::incomingStream: return QStringLiteral("Fluxo de signaling remoto falhou.");
    case FailureKind::incomingStreamClosed: return QStringLiteral("Fluxo de signaling remoto terminou inesperadamente.");
    case FailureKind::revisionMismatch: return QStringLiteral("Revisao de signaling inesperada.");
    case FailureKind::eventIdBudgetExceeded: return QStringLiteral("Limite de eventos remotos excedido.");
    case FailureKind::remoteIceBufferOverflow: return QStringLiteral("Limite de ICE remoto pendente excedido.");
    case FailureKind::unexpectedDescriptionType: return QStringLiteral("Tipo de description remota inesperado.");
    case FailureKind::duplicateDescription: return QStringLiteral("Uma segunda description remota foi recusada.");
    }
    return {};
}

// The text is fixed at construction from the kind, so callers can branch on the kind and never
// need to parse the message.
CallPeerRemoteSignalingFailure::CallPeerRemoteSignalingFailure(CallPeerRemoteSignalingFailureKind kind)
    : Exception(messageOf(kind)), _kind(kind) {}

QString CallPeerRemoteSignalingFailure::toString() const {
    return QStringLiteral("CallPeerRemoteSignalingFailure: ") + message();
}

namespace detail {

namespace {

// Equals 2^53 - 1, the end of the range in which a double represents each integer exactly. start()
// accepts 0 and this value itself, and refuses -1 or 9007199254740992.
constexpr std::int64_t maxWireCounter = 9007199254740991;

std::exception_ptr failureOf(FailureKind kind) { return std::make_exception_ptr(CallPeerRemoteSignalingFailure(kind)); }

// A failure nobody waits for must not be reported as unhandled.
async::Completer<void> observedCompleter() {
    async::Completer<void> completer;
    completer.future().then([] {}, [](std::exception_ptr) {});
    return completer;
}

// The first outcome wins: a completer that already succeeded or failed is left alone, so the
// ending paths can call this without checking.
void failIfOpen(async::Completer<void>& completer, const std::exception_ptr& error) {
    if (!completer.isCompleted()) completer.completeError(error);
}

struct PendingRemoteCandidate {
    CallIceCandidateSignal signal;
};
// Marks the end of the peer's candidates. It takes a queue slot and counts towards the limit like
// a candidate does.
struct PendingRemoteIceEnd {};
using PendingRemoteIce = std::variant<PendingRemoteCandidate, PendingRemoteIceEnd>;

}  // namespace

// Must be owned by a shared_ptr, because the apply and flush steps call shared_from_this() to keep
// the state alive across their awaits.
struct RemoteSignalingState : std::enable_shared_from_this<RemoteSignalingState> {
    RemoteSignalingState(std::shared_ptr<CallPeerConnectionEngine> engine,
                         std::shared_ptr<CallSignalingRealtimeClient> client)
        : engine(std::move(engine)), client(std::move(client)) {}

    std::shared_ptr<CallPeerConnectionEngine> engine;
    std::shared_ptr<CallSignalingRealtimeClient> client;
    std::deque<PendingRemoteIce> pendingRemoteIce;
    // Succeeds once the engine has taken the description. A later failure does not undo that,
    // since failIfOpen() skips completed completers.
    async::Completer<void> remoteDescriptionApplied = observedCompleter();
    async::Completer<void> signalingReady = observedCompleter();
    async::ScopedSubscription inboundSubscription;
    // Empty until the subscription is first cancelled; having a value also serves as the guard
    // against cancelling twice.
    std::optional<async::Future<void>> subscriptionCancellation;
    std::exception_ptr cancellationFailure;
    // Backs the future returned by start(). It succeeds only through a dispose that follows no
    // failure.
    async::Completer<void> lifecycle = observedCompleter();
    std::optional<async::Future<void>> disposal;
    std::optional<CallSignalEventFilter> eventFilter;
    CallSessionDescriptionType expectedDescriptionType = CallSessionDescriptionType::answer;
    std::optional<CallSessionDescription> pendingDescription;
    bool started = false;
    // True from the end of validation in start() until the first failure or dispose. Code that
    // resumes after an await checks it before acting on the result.
    bool active = false;
    // runDispose() sets this too, so a true value means the run has ended, not necessarily that an
    // error occurred.
    bool failed = false;
    bool disposed = false;
    // Stays true after pendingDescription has been handed over, which is how a late second
    // description is still recognised.
    bool descriptionAccepted = false;
    bool descriptionReleased = false;
    // Never reset: a state hands at most one description to the engine.
    bool applying = false;
    bool applied = false;
    bool iceReleased = false;
    bool flushing = false;

    // ---- Inbound signals ----

    void handleSignal(const CallSignalEvent& event) {
        if (!active || !eventFilter) return;
        switch (eventFilter->evaluate(event)) {
        case CallSignalEventFilterDecision::accept: break;
        // These events are dropped quietly and the run goes on, whereas the two cases below end
        // it.
        case CallSignalEventFilterDecision::ignoreCallId:
        case CallSignalEventFilterDecision::generationMismatch:
        case CallSignalEventFilterDecision::duplicateEvent: return;
        case CallSignalEventFilterDecision::revisionMismatch: fail(failureOf(FailureKind::revisionMismatch)); return;
        case CallSignalEventFilterDecision::eventIdBudgetExceeded:
            fail(failureOf(FailureKind::eventIdBudgetExceeded));
            return;
        }
        const CallSignal& signal = event.signal;
        if (const auto* offer = signal.as<CallOfferSignal>()) {
            // Offers and answers with a media revision belong to the voice/video switching.
            if (!offer->mediaRevision()) acceptDescription(CallSessionDescriptionType::offer, offer->sdp());
        } else if (const auto* answer = signal.as<CallAnswerSignal>()) {
            if (!answer->mediaRevision()) acceptDescription(CallSessionDescriptionType::answer, answer->sdp());
        } else if (const auto* candidate = signal.as<CallIceCandidateSignal>()) {
            queueRemoteIce(PendingRemoteCandidate{*candidate});
        } else {
            // Whatever is not an offer, answer or candidate is queued as the end of candidates, so
            // a new signal type needs its own branch above.
            queueRemoteIce(PendingRemoteIceEnd{});
        }
    }

    void acceptDescription(CallSessionDescriptionType type, const QString& sdp) {
        if (!active) return;
        // The type is checked before duplication. When an answer is expected and was already
        // accepted, a further answer fails as duplicateDescription, but an offer fails as
        // unexpectedDescriptionType.
        if (type != expectedDescriptionType) {
            fail(failureOf(FailureKind::unexpectedDescriptionType));
        } else if (descriptionAccepted) {
            fail(failureOf(FailureKind::duplicateDescription));
        } else {
            descriptionAccepted = true;
            pendingDescription.emplace(type, sdp);
            tryApplyDescription();
        }
    }

    // ---- The description ----

    void tryApplyDescription() {
        // Called both when the description arrives and when its hold is lifted; whichever comes
        // last gets past this check and starts the apply.
        if (!active || !descriptionReleased || applying || !pendingDescription) return;
        applying = true;
        CallSessionDescription description = std::move(*pendingDescription);
        pendingDescription.reset();
        // A QCoro task starts running at once and continues after its handle is dropped, so the
        // result can be ignored. Errors are caught inside and routed to fail().
        runApply(shared_from_this(), std::move(description));
    }

    // Static with by-value parameters, so the coroutine frame owns both the state and the
    // description even if the coordinator is destroyed during the await.
    static QCoro::Task<void> runApply(std::shared_ptr<RemoteSignalingState> self, CallSessionDescription description) {
        std::exception_ptr error;
        try {
            co_await self->engine->setRemoteDescription(description);
        } catch (...) {
            error = std::current_exception();
        }
        // The run may have ended during the await. Its futures are then already settled, so the
        // engine's result, good or bad, is ignored.
        if (!self->active) co_return;
        if (error) {
            self->fail(error);
            co_return;
        }
        // Must be set before the flush below, because mayFlush() requires it.
        self->applied = true;
        if (!self->remoteDescriptionApplied.isCompleted()) self->remoteDescriptionApplied.complete();
        self->tryFlushRemoteIce();
    }

    // ---- Remote candidates ----

    void queueRemoteIce(PendingRemoteIce item) {
        if (!active) return;
        // Checked before the push, so the queue never exceeds the limit. With the limit's number
        // of entries waiting, the next one ends the run instead of being dropped, even if it is
        // only an end marker. An entry the flush has already taken out no longer counts.
        if (pendingRemoteIce.size() >= std::size_t(CallPeerRemoteSignalingCoordinator::maxPendingRemoteIce)) {
            fail(failureOf(FailureKind::remoteIceBufferOverflow));
            return;
        }
        pendingRemoteIce.push_back(std::move(item));
        tryFlushRemoteIce();
    }

    bool mayFlush() const { return active && applied && iceReleased; }

    void tryFlushRemoteIce() {
        // The flushing flag admits one runFlush() at a time. Two in parallel could hand candidates
        // to the engine out of order.
        if (!mayFlush() || flushing || pendingRemoteIce.empty()) return;
        // Set before the call, since the coroutine runs immediately up to its first suspension.
        flushing = true;
        runFlush(shared_from_this());
    }

    static QCoro::Task<void> runFlush(std::shared_ptr<RemoteSignalingState> self) {
        // Evaluated again after each await, so entries queued meanwhile are picked up and a run
        // that ended meanwhile stops here.
        while (self->mayFlush() && !self->pendingRemoteIce.empty()) {
            // The entry is moved out before awaiting, because the queue can grow or be cleared
            // while the engine works.
            PendingRemoteIce item = std::move(self->pendingRemoteIce.front());
            self->pendingRemoteIce.pop_front();
            const auto* pending = std::get_if<PendingRemoteCandidate>(&item);
            // The peer's end of candidates needs nothing from the engine.
            if (!pending) continue;
            std::exception_ptr error;
            try {
                const CallIceCandidateSignal& signal = pending->signal;
                // A missing line index stays empty instead of turning into 0, which would name the
                // first media line.
                std::optional<int> lineIndex;
                if (signal.sdpMLineIndex()) lineIndex = int(*signal.sdpMLineIndex());
                CallIceCandidate candidate(signal.candidate(), signal.sdpMid(), lineIndex);
                co_await self->engine->addRemoteCandidate(std::move(candidate));
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                if (self->active) self->fail(error);
                break;
            }
        }
        // Cleared first, or the retry would return at once. After a failure active is false, so
        // the retry does not start another loop.
        self->flushing = false;
        self->tryFlushRemoteIce();
    }

    // ---- Ending ----

    void beginCancellingSubscription() {
        if (subscriptionCancellation) return;
        try {
            // A throw from cancel() is stored as a failed future, so fail() can still settle its
            // completers and runDispose() meets the error when it awaits.
            inboundSubscription.cancel();
            subscriptionCancellation = async::Future<void>::ready();
        } catch (...) {
            subscriptionCancellation = async::Future<void>::failed(std::current_exception());
        }
    }

    void dropPendingWork() {
        // Cleared before cancelling, so a signal delivered during the cancellation is ignored by
        // handleSignal().
        active = false;
        pendingDescription.reset();
        pendingRemoteIce.clear();
        if (eventFilter) eventFilter->clear();
        beginCancellingSubscription();
    }

    void fail(const std::exception_ptr& error) {
        if (failed || disposed) return;
        // Set before the cleanup, so a nested fail() raised by the cancellation returns early and
        // the first error is the one reported.
        failed = true;
        dropPendingWork();
        failIfOpen(remoteDescriptionApplied, error);
        failIfOpen(signalingReady, error);
        failIfOpen(lifecycle, error);
    }

    static QCoro::Task<void> runDispose(std::shared_ptr<RemoteSignalingState> self) {
        // Read before failed is overwritten below; it decides at the end whether lifecycle may
        // still succeed.
        const bool hadFailed = self->failed;
        self->disposed = true;
        self->failed = true;
        self->dropPendingWork();
        const auto disposedFailure = failureOf(FailureKind::disposed);
        failIfOpen(self->remoteDescriptionApplied, disposedFailure);
        failIfOpen(self->signalingReady, disposedFailure);
        bool cancelled = true;
        try {
            // Always holds a value here, because dropPendingWork() has just filled it or an
            // earlier failure did.
            co_await *self->subscriptionCancellation;
        } catch (...) {
            cancelled = false;
        }
        if (!cancelled) {
            // The disposal future reports this kind in place of the original cancellation error.
            self->cancellationFailure = failureOf(FailureKind::incomingStream);
            std::rethrow_exception(self->cancellationFailure);
        }
        // Disposing is the normal ending, so lifecycle succeeds here, while the two futures above
        // fail with disposed if they were still open.
        if (!hadFailed && !self->lifecycle.isCompleted()) self->lifecycle.complete();
    }
};

}  // namespace detail

CallPeerRemoteSignalingCoordinator::CallPeerRemoteSignalingCoordinator(
    std::shared_ptr<CallPeerConnectionEngine> engine, std::shared_ptr<CallSignalingRealtimeClient> signalingClient)
    : _state(std::make_shared<detail::RemoteSignalingState>(std::move(engine), std::move(signalingClient))) {}

// A child dropped without dispose ends as if disposed, so that an apply or a flush still in flight
// stops at its next step instead of touching the engine for a generation nobody owns.
CallPeerRemoteSignalingCoordinator::~CallPeerRemoteSignalingCoordinator() {
    if (!_state->disposal) dispose();
}

async::Future<void> CallPeerRemoteSignalingCoordinator::start(QString callId, std::int64_t expectedCallRevision,
                                                              std::int64_t expectedPeerGeneration,
                                                              CallSessionDescriptionType expectedDescriptionType,
                                                              bool holdRemoteDescription, bool holdRemoteIce,
                                                              QList<CallSignalEvent> initialEvents) {
    auto& s = *_state;
    if (s.disposed) return async::Future<void>::failed(detail::failureOf(FailureKind::disposed));
    if (s.started) return async::Future<void>::failed(detail::failureOf(FailureKind::alreadyStarted));
    // Set before validation, so a refused start also uses up the only attempt: a second call gets
    // alreadyStarted, even with valid arguments.
    s.started = true;

    // Settles the futures directly without the cleanup in fail(), as nothing has been subscribed
    // or queued yet.
    const auto refuse = [&s](FailureKind kind) {
        s.failed = true;
        const auto error = detail::failureOf(kind);
        detail::failIfOpen(s.remoteDescriptionApplied, error);
        detail::failIfOpen(s.signalingReady, error);
        detail::failIfOpen(s.lifecycle, error);
        return s.lifecycle.future();
    };
    if (!isBackendObjectId(callId)) return refuse(FailureKind::invalidCallId);
    if (expectedCallRevision < 0 || expectedCallRevision > detail::maxWireCounter) {
        return refuse(FailureKind::invalidExpectedRevision);
    }
    if (expectedPeerGeneration < 0 || expectedPeerGeneration > detail::maxWireCounter) {
        return refuse(FailureKind::invalidExpectedPeerGeneration);
    }

    // The filter, the hold flags and active are set before listening, so an event delivered during
    // listen() is already handled properly.
    s.eventFilter.emplace(callId, expectedCallRevision, expectedPeerGeneration);
    s.expectedDescriptionType = expectedDescriptionType;
    s.descriptionReleased = !holdRemoteDescription;
    s.iceReleased = !holdRemoteIce;
    s.active = true;

    try {
        // The state owns the subscription, so listeners holding a strong pointer would form a
        // cycle and keep both alive.
        std::weak_ptr<detail::RemoteSignalingState> weak = _state;
        s.inboundSubscription = s.client->signalEvents().listen(
            [weak](const CallSignalEvent& event) {
                if (auto self = weak.lock()) self->handleSignal(event);
            },
            [weak](std::exception_ptr) {
                if (auto self = weak.lock()) self->fail(detail::failureOf(FailureKind::incomingStream));
            },
            [weak] {
                // The stream is expected to outlast the run, so even an orderly close counts as a
                // failure. After dispose, fail() ignores it.
                if (auto self = weak.lock()) self->fail(detail::failureOf(FailureKind::incomingStreamClosed));
            });
        if (!s.client->isInboundSourceActive()) {
            // The failed check on the next branch covers a stream that already reported an error
            // or close during listen(); signalingReady is settled by then and must not be
            // completed again.
            s.fail(detail::failureOf(FailureKind::signalingStartup));
        } else if (!s.failed) {
            s.signalingReady.complete();
            // Replayed only after subscribing, so nothing is missed between the two. An event
            // present in both is left to the filter's duplicate check.
            for (const CallSignalEvent& event : initialEvents) {
                // An earlier replayed event may have ended the run, for example through a revision
                // mismatch.
                if (!s.active) break;
                s.handleSignal(event);
            }
        }
    } catch (...) {
        // Covers a throw from subscribing, the activity check or the replay alike. If a failure
        // was already recorded, that one stands.
        s.fail(detail::failureOf(FailureKind::signalingStartup));
    }
    return s.lifecycle.future();
}

async::Future<void> CallPeerRemoteSignalingCoordinator::signalingReady() const {
    return _state->signalingReady.future();
}

async::Future<void> CallPeerRemoteSignalingCoordinator::remoteDescriptionApplied() const {
    return _state->remoteDescriptionApplied.future();
}

void CallPeerRemoteSignalingCoordinator::releaseRemoteDescription() {
    auto& s = *_state;
    // A release before start() has no effect and is not remembered: start() sets the flag from its
    // own hold argument.
    if (!s.started || s.disposed || s.failed || s.descriptionReleased) return;
    s.descriptionReleased = true;
    s.tryApplyDescription();
}

void CallPeerRemoteSignalingCoordinator::releaseRemoteIce() {
    auto& s = *_state;
    if (!s.started || s.disposed || s.failed || s.iceReleased) return;
    s.iceReleased = true;
    // Lifting the hold before the description is applied sends nothing yet; runApply() tries the
    // flush again once it is.
    s.tryFlushRemoteIce();
}

async::Future<void> CallPeerRemoteSignalingCoordinator::dispose() {
    if (!_state->disposal) {
        // Stored so that repeated calls, and the destructor's check, share one disposal instead of
        // running it again.
        _state->disposal = async::toFuture(detail::RemoteSignalingState::runDispose(_state));
        // Observes the result, so a failed disposal is not reported as unhandled when the caller
        // drops the future, as the destructor does.
        _state->disposal->then([] {}, [](std::exception_ptr) {});
    }
    return *_state->disposal;
}

}  // namespace trivalo::calls
