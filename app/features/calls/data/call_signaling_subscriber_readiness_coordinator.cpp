/*
 * Tracks when both sides of a call's signaling are ready, one generation at a time. A ready
 * ownership snapshot with a new epoch starts a generation: the client announces the subscriber,
 * and readiness needs both that acknowledgement and a pair-ready event for the same call. Losing
 * ownership withdraws the generation and waiters wait for the next one, while failure or disposal
 * ends everything for good. The public class forwards to a shared Core, which callbacks and
 * waiting coroutines hold only weakly, so none of them keeps it alive. start comes first, and
 * works once.
 */
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"

#include "core/async/stream.h"
#include "features/calls/domain/direct_call_records.h"

#include <map>
#include <vector>

namespace trivalo::calls {

using FailureKind = CallSignalingSubscriberReadinessFailureKind;

QString toName(CallSignalingSubscriberReadinessFailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case FailureKind::invalidCallId: return QStringLiteral("invalidCallId");
    case FailureKind::source: return QStringLiteral("source");
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::disposed: return QStringLiteral("Readiness de signaling encerrada.");
    case FailureKind::alreadyStarted: return QStringLiteral("Readiness de signaling ja iniciada.");
    case FailureKind::invalidCallId: return QStringLiteral("Identificador de chamada invalido.");
    case FailureKind::source: return QStringLiteral("Readiness de signaling indisponivel.");
    }
    return {};
}

std::exception_ptr failureOf(FailureKind kind) {
    return std::make_exception_ptr(CallSignalingSubscriberReadinessFailure(kind));
}

// Nobody may be awaiting it; a failure must not be reported as unhandled.
async::Completer<void> quietCompleter() {
    async::Completer<void> completer;
    completer.future().then([] {}, [](std::exception_ptr) {});
    return completer;
}

}  // namespace

// The base must be built first, because toString reads message() from it. Called in this
// constructor, toString resolves to this class's version even if a subclass overrides it.
CallSignalingSubscriberReadinessFailure::CallSignalingSubscriberReadinessFailure(FailureKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

QString CallSignalingSubscriberReadinessFailure::toString() const {
    return QStringLiteral("CallSignalingSubscriberReadinessFailure: ") + message();
}

// Must be owned by a shared_ptr, since start, listen and announce call weak_from_this. The usual
// state is _started with _active true; fail and dispose both clear _active, and nothing sets it
// again.
class CallSignalingSubscriberReadinessCoordinator::Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::shared_ptr<CallSignalingEndpointOwnershipSource> ownership, std::shared_ptr<CallSignalingRealtimeClient> client)
        : _ownership(std::move(ownership)), _client(std::move(client)) {}

    async::Future<void> start(QString callId) {
        if (_disposed) return async::Future<void>::failed(failureOf(FailureKind::disposed));
        if (_started) return async::Future<void>::failed(failureOf(FailureKind::alreadyStarted));
        // Set before the ID is checked, so a call with an invalid ID uses up the single start: a
        // second call gets alreadyStarted.
        _started = true;
        if (!isBackendObjectId(callId)) {
            _failed = true;
            return async::Future<void>::failed(failureOf(FailureKind::invalidCallId));
        }
        _callId = std::move(callId);
        _readiness = quietCompleter();
        _lifecycle = quietCompleter();
        _active = true;
        // Taken before subscribing, because a step below may already call fail. The caller then
        // receives this same future, completed with the source failure. Otherwise it stays pending
        // until fail or dispose.
        const async::Future<void> result = _lifecycle->future();
        const std::weak_ptr<Core> weak = weak_from_this();
        try {
            // Subscribed before any announcement goes out, so a pair-ready event that quickly
            // follows the announcement is not missed.
            _pairReadySubscription = _client->pairReadyEvents().listen(
                [weak](const CallSignalingPairReadyEvent& event) {
                    if (auto core = weak.lock()) core->onPairReady(event);
                },
                [weak](std::exception_ptr) {
                    if (auto core = weak.lock()) core->fail();
                },
                [weak] {
                    if (auto core = weak.lock()) core->fail();
                });
            // An inactive source could deliver no pair-ready event, so waiting on it would never
            // end. The _active test in the next branch covers a subscription that failed or ended
            // while it was being set up.
            if (!_client->isPairReadySourceActive()) {
                fail();
            } else if (_active) {
                _ownershipUnsubscribe = _ownership->listen([weak] {
                    if (auto core = weak.lock()) core->onOwnershipChanged();
                });
                // Reads the snapshot at once, so an endpoint that is already ready gets its
                // generation without waiting for a change.
                onOwnershipChanged();
            }
        } catch (...) {
            fail();
        }
        return result;
    }

    // Static with a weak pointer by value, so a suspended waiter holds no reference to Core. It
    // returns the token of the ready generation. A failure during the wait arrives through the
    // awaited future: source from fail, disposed from dispose. A call made before start, or after
    // either of those, throws source.
    static QCoro::Task<std::int64_t> waitUntilReady(std::weak_ptr<Core> weak) {
        {
            const auto core = weak.lock();
            if (!core || !core->_started || core->_failed) throw CallSignalingSubscriberReadinessFailure(FailureKind::source);
        }
        while (true) {
            std::optional<async::Future<void>> pending;
            {
                // This lock ends with its block, before the co_await, so the strong reference is
                // not held across the suspension.
                const auto core = weak.lock();
                if (!core || !core->_active || !core->_readiness) break;
                pending = core->_readiness->future();
            }
            co_await *pending;
            const auto core = weak.lock();
            if (!core) break;
            // A generation withdrawn between its completion and this wake-up sends us back to
            // wait for the one that is current now.
            if (core->_active && core->_epoch && core->_ready) co_return core->_token;
        }
        throw CallSignalingSubscriberReadinessFailure(FailureKind::source);
    }

    bool isReady() const { return _active && _ready && _epoch.has_value(); }
    std::int64_t token() const { return _token; }

    // Ids only grow and the map is ordered by them, so listeners run in order of registration. The
    // returned function may be called twice or after Core is gone. Once disposed, the callback is
    // dropped and the returned function does nothing.
    std::function<void()> listen(std::function<void()> onChange) {
        if (_disposed) return [] {};
        const std::uint64_t id = _nextListenerId++;
        _listeners.emplace(id, std::move(onChange));
        const std::weak_ptr<Core> weak = weak_from_this();
        return [weak, id] {
            if (auto core = weak.lock()) core->_listeners.erase(id);
        };
    }

    async::Future<void> dispose() {
        if (_disposal) return *_disposal;
        // Remembered because _failed is set just below, which also turns a fail() called by a
        // listener into a no-op.
        const bool failedBefore = _failed;
        _disposed = true;
        _failed = true;
        _active = false;
        ++_token;
        async::Completer<void> disposal = quietCompleter();
        // Stored before the listeners run, so one that calls dispose again gets this future
        // instead of starting a second disposal.
        _disposal = disposal.future();
        const std::exception_ptr listenerError = notify();
        if (_readiness && !_readiness->isCompleted()) _readiness->completeError(failureOf(FailureKind::disposed));
        cleanup();
        // An orderly disposal completes the future from start successfully, while waiters for
        // readiness get the disposed failure.
        if (!failedBefore && _lifecycle && !_lifecycle->isCompleted()) _lifecycle->complete();
        disposal.complete();
        // Thrown only after the teardown is complete. A later dispose call returns the stored
        // future without throwing.
        if (listenerError) std::rethrow_exception(listenerError);
        return *_disposal;
    }

private:
    void onOwnershipChanged() {
        if (!_active) return;
        CallSignalingEndpointOwnershipSnapshot snapshot;
        try {
            snapshot = _ownership->currentSnapshot();
        } catch (...) {
            fail();
            return;
        }
        if (!snapshot.ready) {
            // Every snapshot that is not ready comes here, even with no generation open, and each
            // one raises the token and notifies the listeners. A ready snapshot with the epoch
            // already held changes nothing.
            withdraw();
        } else if (!_epoch || *_epoch != snapshot.ownershipEpoch) {
            beginGeneration(snapshot.ownershipEpoch);
        }
    }

    // Example: epoch 7 becomes ready and the token goes from 0 to 1. Ownership is lost, so the
    // token is 2 and the epoch is empty. Epoch 7 returns and, as no epoch is held, a new
    // generation starts with token 3. A late acknowledgement for token 1 is then ignored.
    void beginGeneration(std::int64_t epoch) {
        if (!_active) return;
        ++_token;
        _epoch = epoch;
        clearGeneration();
        renewReadinessIfSettled();
        // Copied because a listener may change _token during notify. The announcement keeps the
        // number it was started for, so isCurrent can reject its outcome.
        const std::int64_t token = _token;
        // A listener that throws still lets the announcement go out; without it the generation
        // would wait for a pair-ready that the server never sends.
        const std::exception_ptr listenerError = notify();
        announce(token);
        if (listenerError) std::rethrow_exception(listenerError);
    }

    void announce(std::int64_t token) {
        const std::weak_ptr<Core> weak = weak_from_this();
        async::Future<void> acknowledged = async::toFuture(_client->announceSubscriberReady(_callId));
        acknowledged.then(
            [weak, token] {
                if (auto core = weak.lock()) core->onAnnounced(token);
            },
            [weak, token](std::exception_ptr error) {
                if (auto core = weak.lock()) core->onAnnounceFailed(token, error);
            });
    }

    bool isCurrent(std::int64_t token) const { return _active && token == _token && _epoch.has_value(); }

    void onAnnounced(std::int64_t token) {
        if (!isCurrent(token)) return;
        _subscriberAcknowledged = true;
        completeIfReady();
    }

    void onAnnounceFailed(std::int64_t token, std::exception_ptr error) {
        if (!isCurrent(token)) return;
        try {
            std::rethrow_exception(error);
        } catch (const CallSignalingFailure& failure) {
            // Lost socket or lost ownership: readiness comes back with the next ready snapshot.
            if (failure.kind() == CallSignalingFailureKind::disconnected
                || failure.code() == CallSignalingErrorCode::callSignalSubscriberNotOwned) {
                withdraw();
            } else {
                // Other refusals and failures, such as a timeout or rateLimitExceeded, end the
                // coordinator; a later ready snapshot does not revive it.
                fail();
            }
        } catch (...) {
            fail();
        }
    }

    // May arrive before the acknowledgement; the flag is kept and completeIfReady waits for the
    // other half. Events for another call, or while no generation is open, are dropped, and
    // repeats have no effect.
    void onPairReady(const CallSignalingPairReadyEvent& event) {
        if (!_active || !_epoch) return;
        if (event.callId == _callId && !_pairReady) {
            _pairReady = true;
            completeIfReady();
        }
    }

    void completeIfReady() {
        if (!_active || !_subscriberAcknowledged || !_pairReady || _ready) return;
        // Set before waiters and listeners are told, so both find isReady true. It also makes this
        // step happen once per generation.
        _ready = true;
        if (_readiness && !_readiness->isCompleted()) _readiness->complete();
        rethrowIfAny(notify());
    }

    // Waiters are not failed here: a pending readiness stays pending, and a completed one is
    // replaced so that new waiters do not wake at once.
    void withdraw() {
        if (!_active) return;
        ++_token;
        _epoch.reset();
        clearGeneration();
        renewReadinessIfSettled();
        rethrowIfAny(notify());
    }

    void fail() {
        if (_disposed || _failed) return;
        // Set before notify, so a listener that causes another failure cannot enter this twice.
        // Listeners see the inactive state before the futures complete with the source failure.
        _failed = true;
        _active = false;
        ++_token;
        const std::exception_ptr listenerError = notify();
        if (_readiness && !_readiness->isCompleted()) _readiness->completeError(failureOf(FailureKind::source));
        if (_lifecycle && !_lifecycle->isCompleted()) _lifecycle->completeError(failureOf(FailureKind::source));
        cleanup();
        rethrowIfAny(listenerError);
    }

    void cleanup() {
        if (_cleanedUp) return;
        _cleanedUp = true;
        // The member is emptied before the call, so the unsubscribe function runs at most once.
        if (auto unsubscribe = std::exchange(_ownershipUnsubscribe, {})) unsubscribe();
        _pairReadySubscription.cancel();
        _listeners.clear();
    }

    void clearGeneration() {
        _subscriberAcknowledged = false;
        _pairReady = false;
        _ready = false;
    }

    // A pending completion stays, so that earlier waiters keep waiting for this generation.
    void renewReadinessIfSettled() {
        if (!_readiness || _readiness->isCompleted()) _readiness = quietCompleter();
    }

    // Every listener of the moment runs, even when one throws; the first exception is handed
    // back for the caller to raise once the state it describes is in place.
    std::exception_ptr notify() {
        // Works on a copy, because a listener may add or remove listeners and that would disturb
        // iteration over the map. One removed during the round is therefore still called in it.
        std::vector<std::function<void()>> listeners;
        listeners.reserve(_listeners.size());
        for (const auto& [id, listener] : _listeners) listeners.push_back(listener);
        std::exception_ptr first;
        for (const auto& listener : listeners) {
            try {
                listener();
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        return first;
    }

    static void rethrowIfAny(const std::exception_ptr& error) {
        if (error) std::rethrow_exception(error);
    }

    std::shared_ptr<CallSignalingEndpointOwnershipSource> _ownership;
    std::shared_ptr<CallSignalingRealtimeClient> _client;
    async::ScopedSubscription _pairReadySubscription;
    std::function<void()> _ownershipUnsubscribe;
    // The future handed out by start; empty until a start with a valid ID.
    std::optional<async::Completer<void>> _lifecycle;
    // What waiters await; replaced for a later generation once it has completed.
    std::optional<async::Completer<void>> _readiness;
    std::optional<async::Future<void>> _disposal;
    bool _cleanedUp = false;
    QString _callId;
    std::optional<std::int64_t> _epoch;
    // Raised whenever a generation begins, is withdrawn or is ended, and never lowered, so an old
    // token cannot match again.
    std::int64_t _token = 0;
    bool _started = false;
    bool _active = false;
    // Also set by dispose and by an invalid call ID, so it means no readiness can come any more.
    bool _failed = false;
    bool _disposed = false;
    bool _subscriberAcknowledged = false;
    bool _pairReady = false;
    bool _ready = false;
    std::map<std::uint64_t, std::function<void()>> _listeners;
    std::uint64_t _nextListenerId = 0;
};

CallSignalingSubscriberReadinessCoordinator::CallSignalingSubscriberReadinessCoordinator(
    std::shared_ptr<CallSignalingEndpointOwnershipSource> ownership, std::shared_ptr<CallSignalingRealtimeClient> client)
    : _core(std::make_shared<Core>(std::move(ownership), std::move(client))) {}

CallSignalingSubscriberReadinessCoordinator::~CallSignalingSubscriberReadinessCoordinator() {
    try {
        _core->dispose();
    } catch (...) {
        // A listener's exception has nowhere to go from a destructor.
    }
}

async::Future<void> CallSignalingSubscriberReadinessCoordinator::start(QString callId) { return _core->start(std::move(callId)); }

QCoro::Task<std::int64_t> CallSignalingSubscriberReadinessCoordinator::waitUntilCurrentGenerationReady() {
    return Core::waitUntilReady(_core);
}

std::optional<std::int64_t> CallSignalingSubscriberReadinessCoordinator::currentReadyToken() const {
    if (!_core->isReady()) return std::nullopt;
    return _core->token();
}

// Lets a caller check, after asynchronous work, that the token it got earlier still stands. With
// token 1 held, a withdrawal moves the counter to 2 and this returns false, even after readiness
// comes back.
bool CallSignalingSubscriberReadinessCoordinator::isReadyTokenCurrent(std::int64_t token) const {
    return _core->isReady() && token == _core->token();
}

std::function<void()> CallSignalingSubscriberReadinessCoordinator::listen(std::function<void()> onChange) {
    return _core->listen(std::move(onChange));
}

async::Future<void> CallSignalingSubscriberReadinessCoordinator::dispose() { return _core->dispose(); }

}  // namespace trivalo::calls
