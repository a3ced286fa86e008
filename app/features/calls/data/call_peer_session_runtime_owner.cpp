/*
 * Watches a source of call snapshots and runs one child object for each accepted call, one at a
 * time. start() opens the subscription and evaluates a first snapshot; later change callbacks lead
 * to evaluate(), which may start a child, and the end of a child's own work retires it and
 * evaluates again. The runtime ends through fail() or finishNormally(), whichever comes first, and
 * both share one cleanup run whose result is stored in the state. Callbacks into the owner hold
 * weak references, while the cleanup coroutine holds a strong one, so teardown can finish after
 * outside references are gone.
 */
#include "features/calls/data/call_peer_session_runtime_owner.h"

#include <utility>

namespace trivalo::calls {

using FailureKind = CallPeerSessionRuntimeFailureKind;

QString toName(CallPeerSessionRuntimeFailureKind kind) {
    const auto member = [kind] {
        switch (kind) {
        case FailureKind::disposed: return QStringLiteral("disposed");
        case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
        case FailureKind::source: return QStringLiteral("source");
        case FailureKind::cleanup: return QStringLiteral("cleanup");
        }
        // Reached only for a value outside the enumerators; the result is then the bare prefix
        // with nothing after the dot.
        return QString();
    };
    return QStringLiteral("CallPeerSessionRuntimeFailureKind.") + member();
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("Runtime da peer session encerrado.");
    case FailureKind::alreadyStarted: return QStringLiteral("Runtime da peer session ja iniciado.");
    case FailureKind::source: return QStringLiteral("Estado autoritativo da chamada indisponivel.");
    case FailureKind::cleanup: return QStringLiteral("Falha ao encerrar runtime da peer session.");
    }
    return {};
}

// Builds the failure as an exception pointer so it can go into a future or completer without being
// thrown here.
std::exception_ptr failureOf(FailureKind kind, std::exception_ptr cause = {}) {
    return std::make_exception_ptr(CallPeerSessionRuntimeFailure(kind, std::move(cause)));
}

// Results nobody may wait for still count as heard.
template<class T>
async::Future<T> observed(async::Future<T> future) {
    future.then([] {}, [](std::exception_ptr) {});
    return future;
}

// A future of whatever `start` or `dispose` of a collaborator does, a synchronous throw included.
template<class F>
async::Future<void> guarded(F&& operation) {
    try {
        return operation();
    } catch (...) {
        return async::Future<void>::failed(std::current_exception());
    }
}

}  // namespace

// The text is built once and stored because what() returns a raw pointer into it. toString() reads
// _kind, so _kind must stay declared before _text.
CallPeerSessionRuntimeFailure::CallPeerSessionRuntimeFailure(FailureKind kind, std::exception_ptr cause)
    : Exception(messageOf(kind)), _kind(kind), _cause(std::move(cause)), _text(toString().toUtf8()) {}

const CallPeerSessionRuntimeFailure* CallPeerSessionRuntimeFailure::of(const std::exception_ptr& error) {
    // Rethrowing a null exception pointer is undefined behaviour, so null has to be answered
    // first.
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const CallPeerSessionRuntimeFailure& failure) {
        // The object lives as long as the exception pointer that holds it.
        return &failure;
    } catch (...) {
    }
    return nullptr;
}

QString CallPeerSessionRuntimeFailure::toString() const {
    return QStringLiteral("CallPeerSessionRuntimeFailure(") + toName(_kind) + QStringLiteral(")");
}

namespace detail {

// The mutable state of one owner. The flags only move forward, except `starting`, which covers the
// synchronous part of start(), and `lastCallEnded`, which is cleared for each new call.
struct CallPeerSessionRuntimeOwnerState {
    std::shared_ptr<CallPeerSessionRuntimeSource> runtimeSource;
    CallPeerSessionRuntimeChildFactory childFactory;
    std::shared_ptr<CallPeerSessionRuntimeRecovery> recovery;

    std::unique_ptr<CallPeerSessionRuntimeSubscription> sourceSubscription;
    std::shared_ptr<CallPeerSessionRuntimeChild> child;
    // Id of the last call a child was attempted for, kept after that child is gone so that the
    // same call is not started again.
    std::optional<QString> lastCallId;
    // Backs the future returned by start(). It stays empty if dispose() comes first, and the
    // endings then have no lifecycle to complete.
    std::optional<async::Completer<void>> lifecycleCompletion;
    std::optional<async::Completer<void>> startCompletion;
    std::optional<async::Completer<void>> childStartCompletion;
    // Result of the current child's dispose(), shared by retireChild() and runCleanup() so that
    // whichever comes second waits instead of disposing again.
    std::optional<async::Future<void>> childDisposal;
    std::optional<async::Future<void>> cleanup;
    std::optional<async::Future<void>> disposal;
    // Goes up by one for each child start, so a late callback can tell that it belongs to an
    // earlier child.
    std::int64_t childGeneration = 0;
    bool started = false;
    bool running = false;
    bool terminal = false;
    bool disposed = false;
    bool starting = false;
    // Latched once the last call is seen ended. It stays true even if later snapshots no longer
    // carry the evidence.
    bool lastCallEnded = false;
};

}  // namespace detail

std::shared_ptr<CallPeerSessionRuntimeOwner> CallPeerSessionRuntimeOwner::create(
    std::shared_ptr<CallPeerSessionRuntimeSource> runtimeSource, CallPeerSessionRuntimeChildFactory childFactory,
    std::shared_ptr<CallPeerSessionRuntimeRecovery> recovery) {
    // make_shared needs a public constructor; the private Token type marks it as meant for
    // create(), because shared_from_this() only works on an owner held by a shared_ptr.
    return std::make_shared<CallPeerSessionRuntimeOwner>(Token{}, std::move(runtimeSource), std::move(childFactory),
                                                         std::move(recovery));
}

CallPeerSessionRuntimeOwner::CallPeerSessionRuntimeOwner(Token, std::shared_ptr<CallPeerSessionRuntimeSource> runtimeSource,
                                                         CallPeerSessionRuntimeChildFactory childFactory,
                                                         std::shared_ptr<CallPeerSessionRuntimeRecovery> recovery)
    : _d(std::make_unique<detail::CallPeerSessionRuntimeOwnerState>()) {
    _d->runtimeSource = std::move(runtimeSource);
    _d->childFactory = std::move(childFactory);
    _d->recovery = std::move(recovery);
}

// Defined here because the header only forward-declares the state, and unique_ptr needs the
// complete type to delete it.
CallPeerSessionRuntimeOwner::~CallPeerSessionRuntimeOwner() = default;

bool CallPeerSessionRuntimeOwner::isRunning() const { return _d->running; }
bool CallPeerSessionRuntimeOwner::isTerminal() const { return _d->terminal; }
std::shared_ptr<CallPeerSessionRuntimeChild> CallPeerSessionRuntimeOwner::currentChild() const { return _d->child; }
std::optional<QString> CallPeerSessionRuntimeOwner::lastCallId() const { return _d->lastCallId; }
std::int64_t CallPeerSessionRuntimeOwner::childGeneration() const { return _d->childGeneration; }

async::Future<void> CallPeerSessionRuntimeOwner::start() {
    // Checked before `started`, so an owner that was started and then disposed answers `disposed`,
    // not `alreadyStarted`.
    if (_d->disposed) return observed(async::Future<void>::failed(failureOf(FailureKind::disposed)));
    if (_d->started) return observed(async::Future<void>::failed(failureOf(FailureKind::alreadyStarted)));
    _d->started = true;
    // Held across the whole start: a listener it triggers may drop the last other reference.
    const std::shared_ptr<CallPeerSessionRuntimeOwner> self = shared_from_this();

    _d->lifecycleCompletion.emplace();
    observed(_d->lifecycleCompletion->future());
    _d->startCompletion.emplace();
    // Change callbacks fired while recovery starts or listen() runs are ignored; the explicit
    // snapshot read further down picks up what they announced.
    _d->starting = true;
    _d->running = true;
    const async::Future<void> result = _d->lifecycleCompletion->future();

    try {
        if (_d->recovery) _d->recovery->start();
        // The state owns the subscription, so a strong capture in its callback could form a cycle
        // that keeps the owner alive.
        const std::weak_ptr<CallPeerSessionRuntimeOwner> weak = self;
        _d->sourceSubscription = _d->runtimeSource->listen([weak] {
            if (const auto owner = weak.lock()) owner->onSourceChanged();
        });
        // Starting recovery or listening may already have led to dispose(), in which case the
        // snapshot is not read.
        if (_d->running) evaluate(_d->runtimeSource->currentSnapshot());
    } catch (...) {
        if (_d->running) fail(FailureKind::source);
    }

    _d->starting = false;
    // Releases a cleanup that began during start(). If dispose() is called from inside listen(),
    // the subscription is not stored yet; waiting for this point lets the cleanup find it and
    // cancel it.
    _d->startCompletion->complete();
    return result;
}

async::Future<void> CallPeerSessionRuntimeOwner::dispose() {
    if (_d->disposal) return *_d->disposal;
    _d->disposed = true;
    // After fail() this step is skipped and the cleanup begun there is reused. Without a prior
    // start() there is no subscription or child, so the cleanup only has recovery to dispose.
    if (!_d->terminal) finishNormally();
    _d->disposal = *_d->cleanup;
    return *_d->disposal;
}

void CallPeerSessionRuntimeOwner::onSourceChanged() {
    // A callback that arrives after the runtime has ended does nothing.
    if (!_d->running || _d->starting) return;
    try {
        evaluate(_d->runtimeSource->currentSnapshot());
    } catch (...) {
        if (_d->running) fail(FailureKind::source);
    }
}

// Reads the snapshot again without waiting for a change; onChildRetired() uses it after checking
// that the runtime still runs.
void CallPeerSessionRuntimeOwner::evaluateCurrent() {
    try {
        evaluate(_d->runtimeSource->currentSnapshot());
    } catch (...) {
        if (_d->running) fail(FailureKind::source);
    }
}

// Decides from one snapshot whether to fail, wait or start a child. An unavailable source ends the
// whole runtime, while a call that cannot start yet is simply left for a later evaluation.
void CallPeerSessionRuntimeOwner::evaluate(const CallPeerSessionRuntimeSnapshot& snapshot) {
    if (!_d->running) return;
    if (!snapshot.sourceAvailable) {
        fail(FailureKind::source);
        return;
    }
    // A restoring controller may still change its mind: wait for the next change.
    if (!snapshot.authoritative) return;

    // Evidence of an ending counts only when its id matches the last call. It is recorded before
    // the child check below, so it is not lost while the old child is still being retired.
    if (_d->lastCallId) {
        const bool terminalSeen = snapshot.lastTerminalCall && snapshot.lastTerminalCall->callId == *_d->lastCallId &&
                                  snapshot.lastTerminalCall->isTerminal();
        const bool retired = snapshot.retiredCallId && *snapshot.retiredCallId == *_d->lastCallId;
        if (terminalSeen || retired) _d->lastCallEnded = true;
    }

    if (!snapshot.call || snapshot.call->status != DirectCallStatus::accepted || _d->child) return;
    const DirectCallSession& call = *snapshot.call;
    // The same id never starts twice, and another id waits for the last call to end. With last
    // call A and B accepted, nothing happens until a snapshot shows A terminal or retired; then
    // `lastCallEnded` turns true and B may start.
    if (_d->lastCallId && (*_d->lastCallId == call.callId || !_d->lastCallEnded)) return;
    // Recorded before the factory runs, so a re-entrant change for the same call is stopped by the
    // id check even though no child is stored yet.
    _d->lastCallId = call.callId;
    _d->lastCallEnded = false;
    // A copy: the child factory may re-enter and replace what `snapshot` refers to.
    const DirectCallSession accepted = call;
    startChild(accepted);
}

// Creates, stores and starts the child for one call. If the factory throws or returns null, no
// child is kept, the runtime goes on running and this call id is not tried again.
void CallPeerSessionRuntimeOwner::startChild(const DirectCallSession& call) {
    const std::shared_ptr<CallPeerSessionRuntimeOwner> self = shared_from_this();
    _d->childStartCompletion.emplace();
    // A local handle, so the end of this function completes this start's completer even if a
    // nested start has replaced the field.
    async::Completer<void> done = *_d->childStartCompletion;
    const std::int64_t generation = ++_d->childGeneration;
    try {
        std::shared_ptr<CallPeerSessionRuntimeChild> child = _d->childFactory(call);
        // Stored before start() is called, so a cleanup triggered from inside it can find the
        // child. If the factory ended the runtime, the child is not started but the cleanup still
        // disposes it.
        _d->child = child;
        if (_d->running && child) {
            const std::weak_ptr<CallPeerSessionRuntimeOwner> weak = self;
            const auto retire = [weak, child, generation] {
                if (const auto owner = weak.lock()) owner->retireChild(child, generation);
            };
            // A normal end and a failure both just retire the child; a failed child does not fail
            // the runtime.
            child->start().then(retire, [retire](std::exception_ptr) { retire(); });
        }
    } catch (...) {
        // Retiring what was stored keeps a child whose start threw from blocking later calls.
        if (_d->child) retireChild(_d->child, generation);
    }
    // A disposal the child's start triggered waits for this before it tears anything down.
    done.complete();
}

void CallPeerSessionRuntimeOwner::retireChild(const std::shared_ptr<CallPeerSessionRuntimeChild>& child,
                                              std::int64_t generation) {
    // Ignores a callback for a child that is no longer current. The generation also tells two
    // starts apart if the factory returned the same object for both.
    if (!child || child != _d->child || generation != _d->childGeneration) return;
    if (!_d->childDisposal) {
        _d->childDisposal = observed(guarded([&child] { return child->dispose(); }));
    }
    const std::weak_ptr<CallPeerSessionRuntimeOwner> weak = weak_from_this();
    // Only a successful disposal frees the slot for the next call. A failed one ends a running
    // runtime with `cleanup`; once it has ended, runCleanup() collects the error instead.
    _d->childDisposal->then(
        [weak, child, generation] {
            if (const auto owner = weak.lock()) owner->onChildRetired(child, generation);
        },
        [weak](std::exception_ptr) {
            if (const auto owner = weak.lock(); owner && owner->_d->running) owner->fail(FailureKind::cleanup);
        });
}

void CallPeerSessionRuntimeOwner::onChildRetired(const std::shared_ptr<CallPeerSessionRuntimeChild>& child,
                                                 std::int64_t generation) {
    if (child != _d->child || generation != _d->childGeneration) return;
    _d->child.reset();
    _d->childDisposal.reset();
    // A call accepted while the old child was in the way was passed over and may bring no further
    // notification, so the snapshot is read again now.
    if (_d->running) evaluateCurrent();
}

// Ends the runtime with an error. The flags change before the cleanup begins, so callbacks set off
// by the teardown find it no longer running.
void CallPeerSessionRuntimeOwner::fail(FailureKind kind) {
    if (_d->terminal) return;
    _d->terminal = true;
    _d->running = false;
    const std::exception_ptr failure = failureOf(kind);
    const std::optional<async::Completer<void>> lifecycle = _d->lifecycleCompletion;
    const auto settle = [lifecycle, failure] {
        if (lifecycle && !lifecycle->isCompleted()) async::Completer<void>(*lifecycle).completeError(failure);
    };
    // start() fails with the original kind whether or not the cleanup succeeds. After a `source`
    // failure, a cleanup error shows up only in the result of dispose().
    beginCleanup().then(settle, [settle](std::exception_ptr) { settle(); });
}

void CallPeerSessionRuntimeOwner::finishNormally() {
    if (_d->terminal) return;
    _d->terminal = true;
    _d->running = false;
    const std::optional<async::Completer<void>> lifecycle = _d->lifecycleCompletion;
    // start() completes only after the teardown, and a cleanup error becomes its error too.
    beginCleanup().then(
        [lifecycle] {
            if (lifecycle && !lifecycle->isCompleted()) async::Completer<void>(*lifecycle).complete();
        },
        [lifecycle](std::exception_ptr error) {
            if (lifecycle && !lifecycle->isCompleted()) async::Completer<void>(*lifecycle).completeError(error);
        });
}

async::Future<void> CallPeerSessionRuntimeOwner::beginCleanup() {
    if (!_d->cleanup) _d->cleanup = observed(async::toFuture(runCleanup(shared_from_this())));
    return *_d->cleanup;
}

// Static with `self` by value, so the coroutine frame owns a reference and `d` stays valid across
// every wait.
QCoro::Task<void> CallPeerSessionRuntimeOwner::runCleanup(std::shared_ptr<CallPeerSessionRuntimeOwner> self) {
    detail::CallPeerSessionRuntimeOwnerState& d = *self->_d;
    std::exception_ptr first;
    const auto keep = [&first](std::exception_ptr error) {
        if (!first) first = std::move(error);
    };

    // The synchronous work of start() and of a child's start finishes before anything is torn down.
    if (d.startCompletion && !d.startCompletion->isCompleted()) {
        const async::Future<void> started = d.startCompletion->future();
        co_await started;
    }
    // Checked after waiting for start(), because start() may itself have started a child.
    if (d.childStartCompletion && !d.childStartCompletion->isCompleted()) {
        const async::Future<void> childStarted = d.childStartCompletion->future();
        co_await childStarted;
    }

    // Taken out of the state before the wait, so it is cancelled at most once. Each step has its
    // own try block, so one failure does not skip the next.
    if (std::unique_ptr<CallPeerSessionRuntimeSubscription> subscription = std::move(d.sourceSubscription)) {
        try {
            const async::Future<void> cancelled = subscription->cancel();
            co_await cancelled;
        } catch (...) {
            keep(std::current_exception());
        }
    }

    if (d.recovery) {
        try {
            const async::Future<void> recoveryDisposed = guarded([&d] { return d.recovery->dispose(); });
            co_await recoveryDisposed;
        } catch (...) {
            keep(std::current_exception());
        }
    }

    if (const std::shared_ptr<CallPeerSessionRuntimeChild> child = d.child) {
        try {
            // If the child had already ended and its retirement is under way, this waits for that
            // same disposal.
            if (!d.childDisposal) d.childDisposal = observed(guarded([&child] { return child->dispose(); }));
            const async::Future<void> childDisposed = *d.childDisposal;
            co_await childDisposed;
        } catch (...) {
            keep(std::current_exception());
        }
        // The retirement callback may have cleared the child during the wait, so it is compared
        // before being reset.
        if (d.child == child) {
            d.child.reset();
            d.childDisposal.reset();
        }
    }

    // Only the first error becomes the cause: if both the cancel and the child's disposal fail,
    // the cause is the cancel's error.
    if (first) throw CallPeerSessionRuntimeFailure(FailureKind::cleanup, first);
}

}  // namespace trivalo::calls
