#pragma once

#include "base/exception.h"
#include "core/async/completer.h"

#include <qcoro/qcorotask.h>
#include "features/calls/data/call_peer_session_runtime_source.h"
#include "features/calls/domain/direct_call_records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The call runtime of one signed-in identity: it watches the call controller and runs one per-call
// child for each accepted call, one call at a time, retiring each child once its own lifecycle has
// ended. Failures here are never shown to the user; the starter ignores them.
namespace trivalo::calls {

enum class CallPeerSessionRuntimeFailureKind {
    disposed,
    alreadyStarted,
    source,
    cleanup,
};
// "CallPeerSessionRuntimeFailureKind.<member>".
QString toName(CallPeerSessionRuntimeFailureKind kind);

// The text form (what()) is "CallPeerSessionRuntimeFailure(CallPeerSessionRuntimeFailureKind.<member>)";
// message() is the kind's Portuguese developer text.
class CallPeerSessionRuntimeFailure : public Exception {
public:
    // `cause` is the first underlying failure, when there was one (a cleanup step's).
    explicit CallPeerSessionRuntimeFailure(CallPeerSessionRuntimeFailureKind kind, std::exception_ptr cause = {});

    // The failure inside `error`, or null when it holds something else.
    static const CallPeerSessionRuntimeFailure* of(const std::exception_ptr& error);

    CallPeerSessionRuntimeFailureKind kind() const { return _kind; }
    const std::exception_ptr& cause() const { return _cause; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallPeerSessionRuntimeFailureKind _kind;
    std::exception_ptr _cause;
    QByteArray _text;
};

// Start and dispose of the identity's runtime, as its provider holds it.
class CallPeerSessionRuntimeLifecycle {
public:
    virtual ~CallPeerSessionRuntimeLifecycle() = default;
    virtual async::Future<void> start() = 0;
    virtual async::Future<void> dispose() = 0;
};

// The runtime's child for one accepted call.
class CallPeerSessionRuntimeChild {
public:
    virtual ~CallPeerSessionRuntimeChild() = default;
    // Completes (normally or not) once the call's lifecycle has ended.
    virtual async::Future<void> start() = 0;
    virtual async::Future<void> dispose() = 0;
};

// The foreground and realtime recovery driver, started and disposed with the runtime.
class CallPeerSessionRuntimeRecovery {
public:
    virtual ~CallPeerSessionRuntimeRecovery() = default;
    virtual void start() = 0;
    virtual async::Future<void> dispose() = 0;
};

using CallPeerSessionRuntimeChildFactory =
    std::function<std::shared_ptr<CallPeerSessionRuntimeChild>(const DirectCallSession& call)>;

namespace detail {
struct CallPeerSessionRuntimeOwnerState;
}

// Held by std::shared_ptr (make it with create()): its continuations keep it alive.
//
// A child is started at most once per call id, and a child for a new call waits until the previous
// call has been seen ended (terminal or retired). A child is only retired when its own result has
// settled; the owner never stops a child because of the call state itself.
class CallPeerSessionRuntimeOwner final : public CallPeerSessionRuntimeLifecycle,
                                          public std::enable_shared_from_this<CallPeerSessionRuntimeOwner> {
public:
    static std::shared_ptr<CallPeerSessionRuntimeOwner> create(std::shared_ptr<CallPeerSessionRuntimeSource> runtimeSource,
                                                               CallPeerSessionRuntimeChildFactory childFactory,
                                                               std::shared_ptr<CallPeerSessionRuntimeRecovery> recovery);
    ~CallPeerSessionRuntimeOwner() override;
    CallPeerSessionRuntimeOwner(const CallPeerSessionRuntimeOwner&) = delete;
    CallPeerSessionRuntimeOwner& operator=(const CallPeerSessionRuntimeOwner&) = delete;

    // Fails at once with `disposed` after dispose() and with `alreadyStarted` on a second call.
    // Otherwise completes only when the owner ends: normally after dispose() or a normal finish,
    // with the owner's failure otherwise (after its cleanup).
    async::Future<void> start() override;
    // Idempotent (the same result every time); fails with `cleanup` when any cleanup step failed.
    async::Future<void> dispose() override;

    // For tests and diagnostics.
    bool isRunning() const;
    bool isTerminal() const;
    std::shared_ptr<CallPeerSessionRuntimeChild> currentChild() const;
    std::optional<QString> lastCallId() const;
    std::int64_t childGeneration() const;

private:
    struct Token {};

public:
    CallPeerSessionRuntimeOwner(Token, std::shared_ptr<CallPeerSessionRuntimeSource> runtimeSource,
                                CallPeerSessionRuntimeChildFactory childFactory,
                                std::shared_ptr<CallPeerSessionRuntimeRecovery> recovery);

private:
    void onSourceChanged();
    void evaluate(const CallPeerSessionRuntimeSnapshot& snapshot);
    void evaluateCurrent();
    void startChild(const DirectCallSession& call);
    void retireChild(const std::shared_ptr<CallPeerSessionRuntimeChild>& child, std::int64_t generation);
    void onChildRetired(const std::shared_ptr<CallPeerSessionRuntimeChild>& child, std::int64_t generation);
    void fail(CallPeerSessionRuntimeFailureKind kind);
    void finishNormally();
    async::Future<void> beginCleanup();
    static QCoro::Task<void> runCleanup(std::shared_ptr<CallPeerSessionRuntimeOwner> self);

    std::unique_ptr<detail::CallPeerSessionRuntimeOwnerState> _d;
};

}  // namespace trivalo::calls
