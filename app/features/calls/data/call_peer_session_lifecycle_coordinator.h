#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/calls/data/call_peer_session_lifecycle_source.h"
#include "features/calls/data/call_peer_session_resource_lifecycle.h"
#include "features/calls/domain/direct_call_records.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The lifecycle of one accepted call on this device: it follows the controller and decides when
// the call's one peer session may start, when it must keep running, and when it is over.
namespace trivalo::calls {

enum class CallPeerSessionLifecycleFailureKind {
    disposed,
    alreadyStarted,
    invalidInput,
    sourceUnavailable,
    sourceProtocol,
    sessionGenerationMismatch,
    callGenerationMismatch,
    participantMismatch,
    peerSession,
    cleanup,
};
QString toName(CallPeerSessionLifecycleFailureKind kind);
// "CallPeerSessionLifecycleFailureKind." + the member name.
QString toString(CallPeerSessionLifecycleFailureKind kind);

// The message follows from the kind; the text form (what()) is
// "CallPeerSessionLifecycleFailure(CallPeerSessionLifecycleFailureKind.<kind>)".
class CallPeerSessionLifecycleFailure : public Exception {
public:
    explicit CallPeerSessionLifecycleFailure(CallPeerSessionLifecycleFailureKind kind,
                                             std::exception_ptr cause = nullptr);

    CallPeerSessionLifecycleFailureKind kind() const { return _kind; }
    // What made the peer session end, or the first cleanup step that failed; may be empty.
    std::exception_ptr cause() const { return _cause; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallPeerSessionLifecycleFailureKind _kind;
    std::exception_ptr _cause;
    QByteArray _text;
};

// Builds the call's peer session; asked at most once per set-up attempt.
using CallPeerSessionResourceLifecycleFactory = std::function<std::shared_ptr<CallPeerSessionResourceLifecycle>()>;
// Whether a peer session that ended with this failure died during its set-up for a reason a new
// attempt may not meet again (not a capture failure, not after negotiation began).
using CallPeerSessionSetUpRetryPredicate = std::function<bool(std::exception_ptr)>;

class CallPeerSessionLifecycleCoordinator final
    : public std::enable_shared_from_this<CallPeerSessionLifecycleCoordinator> {
public:
    // Waits before each new set-up attempt of a peer session that failed while setting up; after
    // the last one the lifecycle fails as it would have without them.
    static constexpr std::chrono::milliseconds setUpRetryDelays[] = {std::chrono::milliseconds(1000),
                                                                     std::chrono::milliseconds(2000),
                                                                     std::chrono::milliseconds(4000)};

    // `call` is the accepted call as the runtime owner saw it. The clock must outlive the
    // coordinator. The product passes `isRetryableCallPeerSessionSetUpFailure` of the peer
    // session; an empty predicate retries nothing. Nothing starts here.
    static std::shared_ptr<CallPeerSessionLifecycleCoordinator> create(
        std::int64_t sessionGeneration, DirectCallSession call, std::shared_ptr<CallPeerSessionLifecycleSource> source,
        CallPeerSessionResourceLifecycleFactory peerSessionFactory, async::Clock& clock,
        CallPeerSessionSetUpRetryPredicate isRetryableSetUpFailure);

    ~CallPeerSessionLifecycleCoordinator();
    CallPeerSessionLifecycleCoordinator(const CallPeerSessionLifecycleCoordinator&) = delete;
    CallPeerSessionLifecycleCoordinator& operator=(const CallPeerSessionLifecycleCoordinator&) = delete;

    // Once. Pending for the call's whole runtime on this device: settles normally when the call
    // ended normally (or after disposal) and the cleanup succeeded, otherwise with the failure
    // that ended it (a CallPeerSessionLifecycleFailure).
    async::Future<void> start();
    // Once; later calls answer the same result, the cleanup's.
    async::Future<void> dispose();

    const DirectCallSession& call() const { return _call; }
    std::int64_t sessionGeneration() const { return _sessionGeneration; }
    bool isRunning() const { return _running; }
    bool isTerminal() const { return _terminal; }
    // The peer session of the current attempt, if one is built.
    const std::shared_ptr<CallPeerSessionResourceLifecycle>& peerSession() const { return _peerSession; }
    // How many set-up retries have been started.
    int setUpRetries() const { return _setUpRetries; }
    bool setUpRetryPending() const;

private:
    struct PassKey {};

public:
    CallPeerSessionLifecycleCoordinator(PassKey, std::int64_t sessionGeneration, DirectCallSession call,
                                        std::shared_ptr<CallPeerSessionLifecycleSource> source,
                                        CallPeerSessionResourceLifecycleFactory peerSessionFactory, async::Clock& clock,
                                        CallPeerSessionSetUpRetryPredicate isRetryableSetUpFailure);

private:
    bool initialIdentityValid() const;
    bool sameImmutableIdentity(const DirectCallSession& record) const;
    bool acceptedHere(const CallPeerSessionLifecycleSnapshot& snapshot) const;
    void onSourceChanged();
    void evaluate(const CallPeerSessionLifecycleSnapshot& snapshot);
    void ensurePeerSessionStarted();
    void onPeerSessionEnded(std::shared_ptr<CallPeerSessionResourceLifecycle> session, std::exception_ptr error);
    void finishNormally();
    void fail(CallPeerSessionLifecycleFailureKind kind, std::exception_ptr cause = nullptr);
    async::Future<void> beginCleanup();
    void onRetryTimer();

    static QCoro::Task<void> retireFailedAttempt(std::weak_ptr<CallPeerSessionLifecycleCoordinator> weak,
                                                 std::shared_ptr<CallPeerSessionResourceLifecycle> session);
    static QCoro::Task<void> cleanupBody(std::shared_ptr<CallPeerSessionLifecycleCoordinator> self);
    static QCoro::Task<void> settleAfterCleanup(std::shared_ptr<CallPeerSessionLifecycleCoordinator> self,
                                                async::Future<void> cleanup, bool normal, std::exception_ptr failure);

    const std::int64_t _sessionGeneration;
    const DirectCallSession _call;
    std::shared_ptr<CallPeerSessionLifecycleSource> _source;
    CallPeerSessionResourceLifecycleFactory _peerSessionFactory;
    async::Clock& _clock;
    CallPeerSessionSetUpRetryPredicate _isRetryableSetUpFailure;

    std::unique_ptr<CallPeerSessionLifecycleSubscription> _sourceSubscription;
    std::shared_ptr<CallPeerSessionResourceLifecycle> _peerSession;
    std::optional<async::Completer<void>> _lifecycleCompletion;
    std::optional<async::Completer<void>> _startCompletion;
    std::optional<async::Future<void>> _cleanup;
    std::optional<async::Future<void>> _disposal;

    // A failed attempt being disposed before the next, or the wait before it.
    bool _retryingSetUp = false;
    std::unique_ptr<async::Timer> _retryTimer;
    std::exception_ptr _lastSetUpFailure;
    int _setUpRetries = 0;

    bool _started = false;
    bool _running = false;
    bool _terminal = false;
    bool _disposed = false;
    bool _starting = false;
};

}  // namespace trivalo::calls
