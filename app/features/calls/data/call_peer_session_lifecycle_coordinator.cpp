/*
 * Runs the peer session of one accepted call for as long as snapshots from a lifecycle source show
 * that call unchanged. start() subscribes and feeds the first snapshot to evaluate(); later source
 * changes and an expired retry wait lead there too, and it waits, builds the session or ends the
 * lifecycle. An ending goes through finishNormally() or fail(): the first one wins, clears
 * _running and shares a single cleanup with dispose(). The future of a start that was not refused
 * settles after that cleanup. A session that fails during set-up may be disposed and rebuilt a
 * limited number of times.
 */
#include "features/calls/data/call_peer_session_lifecycle_coordinator.h"

#include <utility>

namespace trivalo::calls {

using Kind = CallPeerSessionLifecycleFailureKind;

QString toName(CallPeerSessionLifecycleFailureKind kind) {
    switch (kind) {
    case Kind::disposed: return QStringLiteral("disposed");
    case Kind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case Kind::invalidInput: return QStringLiteral("invalidInput");
    case Kind::sourceUnavailable: return QStringLiteral("sourceUnavailable");
    case Kind::sourceProtocol: return QStringLiteral("sourceProtocol");
    case Kind::sessionGenerationMismatch: return QStringLiteral("sessionGenerationMismatch");
    case Kind::callGenerationMismatch: return QStringLiteral("callGenerationMismatch");
    case Kind::participantMismatch: return QStringLiteral("participantMismatch");
    case Kind::peerSession: return QStringLiteral("peerSession");
    case Kind::cleanup: return QStringLiteral("cleanup");
    }
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added without a name. A value outside the enum gives an empty string.
    return {};
}

QString toString(CallPeerSessionLifecycleFailureKind kind) {
    return QStringLiteral("CallPeerSessionLifecycleFailureKind.") + toName(kind);
}

namespace {

// This text becomes the message of the Exception base, while what() returns the name-based form
// from toString().
QString messageOf(Kind kind) {
    switch (kind) {
    case Kind::disposed: return QStringLiteral("Lifecycle da peer session encerrado.");
    case Kind::alreadyStarted: return QStringLiteral("Lifecycle da peer session ja iniciado.");
    case Kind::invalidInput: return QStringLiteral("Identidade inicial da chamada invalida.");
    case Kind::sourceUnavailable: return QStringLiteral("Lifecycle autoritativo indisponivel.");
    case Kind::sourceProtocol: return QStringLiteral("Lifecycle autoritativo inconsistente.");
    case Kind::sessionGenerationMismatch: return QStringLiteral("Sessao autenticada substituida.");
    case Kind::callGenerationMismatch: return QStringLiteral("Generation da chamada substituida.");
    case Kind::participantMismatch: return QStringLiteral("Participantes da chamada divergentes.");
    case Kind::peerSession: return QStringLiteral("Peer session terminou inesperadamente.");
    case Kind::cleanup: return QStringLiteral("Falha ao encerrar lifecycle da peer session.");
    }
    return {};
}

// Wrapped without a throw, so the result can go straight into Future::failed() or completeError().
std::exception_ptr failureOf(Kind kind, std::exception_ptr cause = nullptr) {
    return std::make_exception_ptr(CallPeerSessionLifecycleFailure(kind, std::move(cause)));
}

// True implies that the record is present, so callers dereference it after this check without
// testing again.
bool hasId(const std::optional<DirectCallSession>& record, const QString& callId) {
    return record && record->callId == callId;
}

}  // namespace

// _text is built last because toString() reads _kind; members initialise in declaration order, so
// _kind must stay declared before _text. Holding the bytes in a member gives what() a pointer that
// lives as long as the exception.
CallPeerSessionLifecycleFailure::CallPeerSessionLifecycleFailure(CallPeerSessionLifecycleFailureKind kind,
                                                                 std::exception_ptr cause)
    : Exception(messageOf(kind)), _kind(kind), _cause(std::move(cause)), _text(toString().toUtf8()) {}

QString CallPeerSessionLifecycleFailure::toString() const {
    // The qualifier is needed: inside the class the member toString() hides the free function.
    return QStringLiteral("CallPeerSessionLifecycleFailure(") + calls::toString(_kind) + QLatin1Char(')');
}

// ---- Coordinator -------------------------------------------------------------------------------

std::shared_ptr<CallPeerSessionLifecycleCoordinator> CallPeerSessionLifecycleCoordinator::create(
    std::int64_t sessionGeneration, DirectCallSession call, std::shared_ptr<CallPeerSessionLifecycleSource> source,
    CallPeerSessionResourceLifecycleFactory peerSessionFactory, async::Clock& clock,
    CallPeerSessionSetUpRetryPredicate isRetryableSetUpFailure) {
    // The constructor is public so that make_shared can reach it, and the private PassKey type
    // steers outside code to create(). Shared ownership is a precondition, because start(), the
    // endings and the cleanup call shared_from_this().
    return std::make_shared<CallPeerSessionLifecycleCoordinator>(PassKey{}, sessionGeneration, std::move(call),
                                                                 std::move(source), std::move(peerSessionFactory),
                                                                 clock, std::move(isRetryableSetUpFailure));
}

CallPeerSessionLifecycleCoordinator::CallPeerSessionLifecycleCoordinator(
    PassKey, std::int64_t sessionGeneration, DirectCallSession call,
    std::shared_ptr<CallPeerSessionLifecycleSource> source, CallPeerSessionResourceLifecycleFactory peerSessionFactory,
    async::Clock& clock, CallPeerSessionSetUpRetryPredicate isRetryableSetUpFailure)
    : _sessionGeneration(sessionGeneration),
      _call(std::move(call)),
      _source(std::move(source)),
      _peerSessionFactory(std::move(peerSessionFactory)),
      _clock(clock),
      _isRetryableSetUpFailure(std::move(isRetryableSetUpFailure)) {}

CallPeerSessionLifecycleCoordinator::~CallPeerSessionLifecycleCoordinator() = default;

bool CallPeerSessionLifecycleCoordinator::setUpRetryPending() const {
    return _retryingSetUp;
}

// Looks only at what create() was given, before the source is touched. Revision 0 and generation 0
// pass, -1 does not, and a call whose caller is also its callee is refused.
bool CallPeerSessionLifecycleCoordinator::initialIdentityValid() const {
    return _call.status == DirectCallStatus::accepted && isBackendObjectId(_call.callId) && _call.revision >= 0 &&
           _call.callerUserId != _call.calleeUserId && _sessionGeneration >= 0;
}

// Leaves out id, status and revision, which evaluate() and acceptedHere() check on their own
// because each leads to a different outcome there.
bool CallPeerSessionLifecycleCoordinator::sameImmutableIdentity(const DirectCallSession& record) const {
    return record.callerUserId == _call.callerUserId && record.calleeUserId == _call.calleeUserId &&
           record.kind == _call.kind;
}

// Disposal is tested first, so a start after dispose() reports disposed even if an earlier start
// had succeeded. Invalid input uses up the one start: the next call gets alreadyStarted.
async::Future<void> CallPeerSessionLifecycleCoordinator::start() {
    if (_disposed) {
        return async::Future<void>::failed(failureOf(Kind::disposed));
    }
    if (_started) {
        return async::Future<void>::failed(failureOf(Kind::alreadyStarted));
    }
    _started = true;
    if (!initialIdentityValid()) {
        // Set directly instead of through fail(): there is no completer to settle and nothing to
        // clean up yet. A later dispose() sees the flag and skips finishNormally().
        _terminal = true;
        return async::Future<void>::failed(failureOf(Kind::invalidInput));
    }

    _lifecycleCompletion.emplace();
    _startCompletion.emplace();
    // Taken before the source is touched, so the caller gets the same future even when the
    // lifecycle ends inside this call.
    const auto result = _lifecycleCompletion->future();
    // While this is set, onSourceChanged() drops notifications that arrive during listen(); the
    // explicit evaluate() below covers them.
    _starting = true;
    _running = true;

    // Held for the whole start: a failure inside it may begin the cleanup, which waits for us.
    const auto self = shared_from_this();
    try {
        std::weak_ptr<CallPeerSessionLifecycleCoordinator> weak = self;
        // Subscribing comes before reading the snapshot, so a change between the two is not lost.
        // The listener holds a weak pointer and does not keep the coordinator alive.
        _sourceSubscription = _source->listen([weak] {
            if (const auto coordinator = weak.lock()) {
                coordinator->onSourceChanged();
            }
        });
        // dispose() may have been called from within listen(), in which case the lifecycle is
        // already over.
        if (_running) {
            evaluate(_source->currentSnapshot());
        }
    } catch (...) {
        if (_running) {
            fail(Kind::sourceUnavailable, std::current_exception());
        }
    }

    _starting = false;
    // Lets a cleanup that began inside the start go on. By now _sourceSubscription is stored, so
    // that cleanup cancels it instead of finding nothing.
    _startCompletion->complete();
    return result;
}

async::Future<void> CallPeerSessionLifecycleCoordinator::dispose() {
    if (_disposal) {
        return *_disposal;
    }
    _disposed = true;
    // A lifecycle that is still open ends normally here. One that already failed keeps its
    // failure, and the caller gets the result of the cleanup that failure began.
    if (!_terminal) {
        finishNormally();
    }
    _disposal = beginCleanup();
    return *_disposal;
}

void CallPeerSessionLifecycleCoordinator::onSourceChanged() {
    // Covers late notifications after the ending as well as those during start().
    if (!_running || _starting) {
        return;
    }
    const auto self = shared_from_this();
    try {
        evaluate(_source->currentSnapshot());
    } catch (...) {
        if (_running) {
            fail(Kind::sourceUnavailable, std::current_exception());
        }
    }
}

// The decision table; the first matching branch wins. With _call.revision 5, the same call
// accepted at 5 goes on, accepted at 6 fails with callGenerationMismatch, a terminal record at 6
// ends normally, and a terminal record at 5 fails.
void CallPeerSessionLifecycleCoordinator::evaluate(const CallPeerSessionLifecycleSnapshot& snapshot) {
    if (!_running) {
        return;
    }
    const QString& id = _call.callId;
    const bool callIsThis = hasId(snapshot.call, id);
    const bool terminalIsThis = hasId(snapshot.lastTerminalCall, id);

    // The order matters: a lost or inconsistent source outranks anything its records say.
    if (!snapshot.sourceAvailable || !snapshot.authoritative) {
        fail(Kind::sourceUnavailable);
    } else if (snapshot.protocolInconsistent) {
        fail(Kind::sourceProtocol);
    } else if (snapshot.sessionGeneration != _sessionGeneration) {
        fail(Kind::sessionGenerationMismatch);
    } else if (callIsThis && terminalIsThis) {
        // The same id as both the current and the last terminal call contradicts itself, so
        // neither record is believed.
        fail(Kind::callGenerationMismatch);
    } else if (callIsThis && !sameImmutableIdentity(*snapshot.call)) {
        fail(Kind::participantMismatch);
    } else if (callIsThis && snapshot.call->status == DirectCallStatus::accepted &&
               snapshot.call->revision == _call.revision) {
        // A realtime drop keeps a running peer session; only a first start waits for the connection.
        if (snapshot.realtimeConnected) {
            ensurePeerSessionStarted();
        }
    } else if (callIsThis) {
        // Same call and same participants, but no longer accepted or at another revision than the
        // one this lifecycle was created for.
        fail(Kind::callGenerationMismatch);
    } else if (terminalIsThis && !sameImmutableIdentity(*snapshot.lastTerminalCall)) {
        fail(Kind::participantMismatch);
    } else if (terminalIsThis && snapshot.lastTerminalCall->isTerminal() &&
               snapshot.lastTerminalCall->revision > _call.revision) {
        finishNormally();
    } else if (terminalIsThis) {
        // Terminal at our revision or below is not an end of this call as we know it.
        fail(Kind::callGenerationMismatch);
    } else if (!snapshot.call && snapshot.retiredCallId == id) {
        // No current call and no terminal record of ours, but the source names our id as retired:
        // that counts as a normal end.
        finishNormally();
    } else {
        // The snapshot has no trace of our call, or shows only another one.
        fail(Kind::callGenerationMismatch);
    }
}

void CallPeerSessionLifecycleCoordinator::ensurePeerSessionStarted() {
    // While a failed set-up is being retired or waited out, its retry timer decides when to build.
    if (!_running || _peerSession || _retryingSetUp) {
        return;
    }
    const auto self = shared_from_this();
    try {
        // An empty factory and a factory that returns null are treated alike: both fail the
        // lifecycle with peerSession.
        auto session = _peerSessionFactory ? _peerSessionFactory() : nullptr;
        if (!session) {
            throw Exception(QStringLiteral("No peer session was built."));
        }
        // Stored before start() so that an ending during it finds the session to dispose, and so
        // that onPeerSessionEnded() recognises it.
        _peerSession = session;
        const auto result = session->start();
        // Weak both ways: a peer session that never ends must not keep itself or us alive.
        std::weak_ptr<CallPeerSessionLifecycleCoordinator> weak = self;
        std::weak_ptr<CallPeerSessionResourceLifecycle> weakSession = session;
        result.then(
            [weak, weakSession] {
                if (const auto coordinator = weak.lock()) {
                    // Even an end without error is reported: the session is expected to last until
                    // the cleanup disposes it, so a null error fails the lifecycle without a
                    // retry.
                    coordinator->onPeerSessionEnded(weakSession.lock(), nullptr);
                }
            },
            [weak, weakSession](std::exception_ptr error) {
                if (const auto coordinator = weak.lock()) {
                    coordinator->onPeerSessionEnded(weakSession.lock(), error);
                }
            });
    } catch (...) {
        // A throw from the factory or straight out of start() fails at once; the retries apply to
        // failures delivered through the session's future.
        if (_running) {
            fail(Kind::peerSession, std::current_exception());
        }
    }
}

// The same conditions as the keep-running branch of evaluate(), plus the media still being on this
// device. realtimeConnected is left out on purpose: a dropped connection does not forbid a retry,
// since evaluate() waits for it afterwards.
bool CallPeerSessionLifecycleCoordinator::acceptedHere(const CallPeerSessionLifecycleSnapshot& snapshot) const {
    return snapshot.sourceAvailable && snapshot.authoritative && !snapshot.protocolInconsistent &&
           snapshot.sessionGeneration == _sessionGeneration && hasId(snapshot.call, _call.callId) &&
           !hasId(snapshot.lastTerminalCall, _call.callId) && sameImmutableIdentity(*snapshot.call) &&
           snapshot.call->status == DirectCallStatus::accepted && snapshot.call->revision == _call.revision &&
           snapshot.call->mediaOnThisDevice != false;
}

void CallPeerSessionLifecycleCoordinator::onPeerSessionEnded(std::shared_ptr<CallPeerSessionResourceLifecycle> session,
                                                             std::exception_ptr error) {
    // Ignores ends that no longer matter: after the lifecycle is over, from a session already
    // destroyed, or from one that is not the current attempt.
    if (!_running || !session || session != _peerSession) {
        return;
    }
    // An accepted call whose peer session died while setting up would otherwise stay without
    // media: the runtime owner never starts a second lifecycle for the same call.
    bool retry = false;
    // The table holds three waits, so there are at most four attempts in all, with 1000, 2000 and
    // 4000 ms between them. The count is not reset during the lifecycle, and this bound keeps the
    // later index into the table within 0 to 2.
    if (error && _setUpRetries < static_cast<int>(std::size(setUpRetryDelays)) && _isRetryableSetUpFailure) {
        try {
            retry = _isRetryableSetUpFailure(error) && acceptedHere(_source->currentSnapshot());
        } catch (...) {
            // A predicate or source that throws means no retry; the session's own error is still
            // the one reported.
            retry = false;
        }
    }
    if (!retry) {
        fail(Kind::peerSession, error);
        return;
    }
    // Set before the retirement begins, so that a source change in the meantime cannot build a
    // second session beside the one being disposed.
    _retryingSetUp = true;
    _lastSetUpFailure = error;
    // The coordinator is passed weakly and the session strongly: the wait must not prolong the
    // coordinator's life, while the session has to exist until its disposal is done.
    retireFailedAttempt(weak_from_this(), std::move(session));
}

QCoro::Task<void> CallPeerSessionLifecycleCoordinator::retireFailedAttempt(
    std::weak_ptr<CallPeerSessionLifecycleCoordinator> weak, std::shared_ptr<CallPeerSessionResourceLifecycle> session) {
    // The next attempt claims the same endpoint: the failed one lets go of everything first.
    std::exception_ptr disposeError;
    try {
        const auto disposal = session->dispose();
        co_await disposal;
    } catch (...) {
        disposeError = std::current_exception();
    }
    // Anything may have happened during the wait, so both the object and its running state are
    // checked again.
    const auto self = weak.lock();
    if (!self || !self->_running) {
        co_return;
    }
    // Without a completed disposal the endpoint may still be held, so there is no further attempt.
    // The set-up failure is reported as the cause, not the disposal error.
    if (disposeError) {
        self->fail(Kind::peerSession, self->_lastSetUpFailure);
        co_return;
    }
    if (self->_peerSession == session) {
        self->_peerSession.reset();
    }
    // The count goes up only when the wait is over, so the first failure reads index 0 (1000 ms)
    // and the third reads index 2 (4000 ms).
    const auto delay = setUpRetryDelays[self->_setUpRetries];
    std::weak_ptr<CallPeerSessionLifecycleCoordinator> timerWeak = self;
    self->_retryTimer = self->_clock.createTimer(delay, [timerWeak] {
        if (const auto coordinator = timerWeak.lock()) {
            coordinator->onRetryTimer();
        }
    });
}

void CallPeerSessionLifecycleCoordinator::onRetryTimer() {
    if (!_running || !_retryingSetUp) {
        return;
    }
    const auto self = shared_from_this();
    _retryTimer.reset();
    try {
        const auto snapshot = _source->currentSnapshot();
        if (hasId(snapshot.call, _call.callId) && snapshot.call->mediaOnThisDevice == false) {
            // The call's media went to another device while we waited: nothing left to retry.
            fail(Kind::peerSession, _lastSetUpFailure);
            return;
        }
        // Must be cleared before evaluate(), because ensurePeerSessionStarted() builds nothing
        // while it is set.
        _retryingSetUp = false;
        // Counts the finished wait, even if evaluate() finds the connection down and builds
        // nothing yet.
        ++_setUpRetries;
        // The table decides again: the call may have moved on, or the connection may be down, in
        // which case the next connect builds the new attempt.
        evaluate(snapshot);
    } catch (...) {
        if (_running) {
            fail(Kind::sourceUnavailable, std::current_exception());
        }
    }
}

void CallPeerSessionLifecycleCoordinator::finishNormally() {
    if (_terminal) {
        return;
    }
    _terminal = true;
    // Both flags change before the cleanup starts, so callbacks set off by disposing the session
    // find the lifecycle over and do nothing.
    _running = false;
    const auto self = shared_from_this();
    settleAfterCleanup(self, beginCleanup(), true, nullptr);
}

void CallPeerSessionLifecycleCoordinator::fail(CallPeerSessionLifecycleFailureKind kind, std::exception_ptr cause) {
    if (_terminal) {
        return;
    }
    _terminal = true;
    _running = false;
    const auto self = shared_from_this();
    // The failure is fixed before the cleanup runs, so a cleanup error cannot take its place.
    settleAfterCleanup(self, beginCleanup(), false, failureOf(kind, std::move(cause)));
}

async::Future<void> CallPeerSessionLifecycleCoordinator::beginCleanup() {
    // Created once; the ending and dispose() await the same run, so nothing is cancelled or
    // disposed twice through here.
    if (!_cleanup) {
        _cleanup = async::toFuture(cleanupBody(shared_from_this()));
    }
    return *_cleanup;
}

QCoro::Task<void> CallPeerSessionLifecycleCoordinator::cleanupBody(
    std::shared_ptr<CallPeerSessionLifecycleCoordinator> self) {
    std::exception_ptr first;
    // An ending inside start() gets here before the subscription is stored, so it waits until
    // start() is through. Without a start there is no completer and the wait is skipped.
    if (self->_startCompletion && !self->_startCompletion->isCompleted()) {
        const auto started = self->_startCompletion->future();
        co_await started;
    }
    self->_retryTimer.reset();

    // Cancelled before the session goes. An error is only noted, so that the session is still
    // disposed.
    if (auto subscription = std::move(self->_sourceSubscription)) {
        try {
            const auto cancellation = subscription->cancel();
            co_await cancellation;
        } catch (...) {
            first = std::current_exception();
        }
    }

    // Moved out first, so peerSession() answers null from here on and a late end of this session
    // no longer matches.
    if (auto session = std::move(self->_peerSession)) {
        self->_peerSession.reset();
        try {
            const auto disposal = session->dispose();
            co_await disposal;
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }

    if (first) {
        throw CallPeerSessionLifecycleFailure(Kind::cleanup, first);
    }
}

QCoro::Task<void> CallPeerSessionLifecycleCoordinator::settleAfterCleanup(
    std::shared_ptr<CallPeerSessionLifecycleCoordinator> self, async::Future<void> cleanup, bool normal,
    std::exception_ptr failure) {
    std::exception_ptr cleanupError;
    try {
        co_await cleanup;
    } catch (...) {
        cleanupError = std::current_exception();
    }
    // There is no completer when dispose() came before start() or when start() refused its input.
    if (!self->_lifecycleCompletion || self->_lifecycleCompletion->isCompleted()) {
        co_return;
    }
    // The failure that ended the lifecycle outranks a cleanup error, which then shows only in the
    // result of dispose(). After a normal end the cleanup error is what start() reports.
    if (!normal) {
        self->_lifecycleCompletion->completeError(failure);
    } else if (cleanupError) {
        self->_lifecycleCompletion->completeError(cleanupError);
    } else {
        self->_lifecycleCompletion->complete();
    }
}

}  // namespace trivalo::calls
