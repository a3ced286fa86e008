/*
 * Keeps one local history open for the current session and publishes its conversation list as a
 * view state. authChanged turns each auth state into an activation, which closes the previous
 * history, finds or saves the binding, opens the new history, reads the list and, when signed in,
 * starts synchronisation. Opening and closing run one at a time on a shared chain, while counters
 * for activation, read epoch and task serials let work that resumes after an await notice that it
 * is outdated. Passes import through the coordinator, whose change reports are gathered and merged
 * into the held list. Reads and writes from outside go through throughBoundStore, which checks the
 * session before and after each call.
 */
#include "features/conversations/application/local_history_controller.h"

#include "core/async/scheduler.h"
#include "core/network/api_client.h"
#include "core/session/history_binding_store.h"
#include "features/conversations/data/history_sync/history_sync_coordinator.h"
#include "features/conversations/data/history_sync/history_sync_repository.h"
#include "trivalo_local_history/history_exception.h"
#include "trivalo_local_history/sqlite_database.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace trivalo::conversations {

namespace {

// These codes leave the controller either in a LocalHistorySessionException or as the issue of the
// published state.
const QString kSessionChanged = QStringLiteral("session_changed");
const QString kHistoryUnavailable = QStringLiteral("history_unavailable");
const QString kBindingUnavailable = QStringLiteral("history_binding_unavailable");
const QString kReadUnavailable = QStringLiteral("history_read_unavailable");
const QString kCloseFailed = QStringLiteral("history_close_failed");
const QString kSynchronizationUnavailable = QStringLiteral("synchronization_unavailable");
const QString kNotSynchronized = QStringLiteral("history_not_synchronized");
// This code is only compared with the one a HistoryException carries when a close fails; the
// controller itself neither throws nor publishes it.
const QString kWorkerUnavailable = QStringLiteral("worker_unavailable");

// The window counts inbox-eligible conversations, not rows: it starts at 100 and each "more" adds
// 100, so after two of them it is 300.
constexpr int kWindowStep = 100;
// This bounds one store read, not the list: 250 conversations are read in three pages of 100, 100
// and 50 when the store fills each page.
constexpr std::int64_t kConversationPageLimit = 100;
// A pass imports a page every few milliseconds: the changes of that long are shown together, so
// the list, the open chat and the outbox read the history again a few times a second, not once per
// page. A lone change is shown at once.
constexpr std::chrono::milliseconds kConversationChangeHold{250};
// The coordinator reports this code when a pass stops early; runPass answers it with another pass
// if the last one made progress.
const QString kPassBudgetExhausted = QStringLiteral("pass_budget_exhausted");
// The page token of a window that leaves held conversations out ("more" shows them).
const QString kHeldBeyondWindow = QStringLiteral("held");

[[noreturn]] void fail(const QString& code) { throw LocalHistorySessionException(code); }

// The REST repository with the client it reads through, which must outlive every read.
class RestSyncSource final : public HistorySyncSource {
public:
    RestSyncSource(std::shared_ptr<network::ApiClient> client, const QString& userId, std::function<bool()> isCurrent)
        : _client(std::move(client)), _repository(*_client, userId, std::move(isCurrent)) {}

    QString userId() const override { return _repository.userId(); }
    QCoro::Task<HistorySyncChangesPage> changes(std::optional<QString> cursor, std::optional<QString> epoch) override {
        return _repository.changes(std::move(cursor), std::move(epoch));
    }
    QCoro::Task<HistorySyncCatalogPage> catalog(std::optional<QString> cursor, std::optional<QString> epoch) override {
        return _repository.catalog(std::move(cursor), std::move(epoch));
    }
    QCoro::Task<HistorySyncProjection> projection(QString conversationId, int pageSize, std::optional<QString> cursor,
                                                  std::optional<QString> epoch) override {
        return _repository.projection(std::move(conversationId), pageSize, std::move(cursor), std::move(epoch));
    }

private:
    // The client must stay declared before the repository: members are built in this order, and
    // the repository is built from `*_client`. Destruction runs the other way, so the repository
    // goes before the client it refers to.
    std::shared_ptr<network::ApiClient> _client;
    HistorySyncRepository _repository;
};

QCoro::Task<void> awaitFuture(async::Future<void> future) { co_await future; }

// Whether closing ended the history. A worker that had already ended holds nothing open any more,
// so its refusal to close counts as closed; any other failure may leave the file open.
bool closedAfterFailure(std::exception_ptr failure) {
    // An exception_ptr can only be examined by throwing it again, so the type and code are sorted
    // out by these handlers.
    try {
        std::rethrow_exception(failure);
    } catch (const history::HistoryException& error) {
        return error.code() == kWorkerUnavailable;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The lifecycle chain and what closing learns; shared so that a close still pending when the
// controller goes away still runs and reports.
struct LocalHistoryController::Lifecycle {
    async::Future<void> tail = async::Future<void>::ready();
    // Counts the steps ever appended, so settled() can tell whether the chain grew while it
    // waited.
    std::int64_t appended = 0;
    // Once set, nothing sets it back: later activations refuse to open a history, and settled()
    // throws history_close_failed.
    bool closeFailed = false;
};

// The synchronisation of an authenticated history: the coordinator holds references to the
// source and the session, so the three live and die together.
struct LocalHistoryController::Sync {
    // The order matters, since members are destroyed in reverse: the coordinator goes first, while
    // the source and session it refers to still exist.
    std::shared_ptr<LocalHistorySession> session;
    std::unique_ptr<HistorySyncSource> source;
    std::unique_ptr<HistorySyncCoordinator> coordinator;
};

namespace {

using Lifecycle = LocalHistoryController::Lifecycle;

// Closes a history as a step of the chain. It accepts null and does not throw; a failure that may
// leave the file open is recorded in the shared lifecycle, which needs no living controller.
QCoro::Task<void> closeHistory(std::shared_ptr<Lifecycle> lifecycle, std::shared_ptr<LocalHistorySession> session) {
    if (!session) co_return;
    std::exception_ptr failure;
    try {
        auto closing = session->close();
        co_await closing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !closedAfterFailure(failure)) lifecycle->closeFailed = true;
}

// Links one step behind another. Failures of the previous step and of this one are both swallowed,
// because an exception kept in the tail would reach whatever waits on it. The step is held in the
// coroutine's frame, so what it captured lives until it has finished.
QCoro::Task<void> runAfter(async::Future<void> previous, std::function<QCoro::Task<void>()> step) {
    try {
        co_await previous;
    } catch (...) {
    }
    try {
        auto running = step();
        co_await running;
    } catch (...) {
    }
}

// A history opened for an activation that no longer wants it.
QCoro::Task<void> discardHistory(std::shared_ptr<LocalHistorySession> session) {
    // Unlike closeHistory, a failure here is dropped and does not set closeFailed, so it does not
    // block later activations.
    try {
        auto closing = session->close();
        co_await closing;
    } catch (...) {
    }
}

}  // namespace

// Each function captures the shared pointer, so the store lives as long as the bindings or a copy
// of them.
LocalHistoryController::Bindings LocalHistoryController::bindingsOver(std::shared_ptr<auth::HistoryBindingStore> store) {
    Bindings bindings;
    bindings.read = [store](QString environmentId) { return store->readHistoryBinding(std::move(environmentId)); };
    bindings.save = [store](QString environmentId, Owner session, std::function<bool()> isCurrent) {
        return store->saveHistoryBinding(std::move(environmentId), std::move(session), std::move(isCurrent));
    };
    return bindings;
}

// The client is read when a source is made, that is once per authenticated activation that gets so
// far, and not when this maker is created. With no client it throws, and activate() turns that
// into the issue history_unavailable while the history it already opened stays readable.
LocalHistoryController::SourceMaker LocalHistoryController::restSource(
    std::function<std::shared_ptr<network::ApiClient>()> readClient) {
    return [readClient = std::move(readClient)](const QString& userId,
                                                std::function<bool()> isCurrent) -> std::unique_ptr<HistorySyncSource> {
        std::shared_ptr<network::ApiClient> client = readClient();
        if (!client) fail(kHistoryUnavailable);
        return std::make_unique<RestSyncSource>(std::move(client), userId, std::move(isCurrent));
    };
}

LocalHistoryController::LocalHistoryController(Dependencies dependencies)
    : _d(std::move(dependencies)), _lifecycle(std::make_shared<Lifecycle>()) {
    if (!_d.clock) _d.clock = &async::systemClock();
}

// The close queued by dispose() captures the lifecycle and the session rather than the controller,
// so it can still finish after destruction.
LocalHistoryController::~LocalHistoryController() { dispose(); }

// ---- checks ------------------------------------------------------------------------------------

std::optional<auth::AuthState> LocalHistoryController::readAuthState() const {
    // A reader that throws counts as no known state, which makes isCurrent() answer false instead
    // of passing the exception to its callers.
    try {
        return _d.readAuthState();
    } catch (...) {
        return std::nullopt;
    }
}

// The test that work repeats after an await. A newer activation, a disposed controller, an
// unauthenticated session or a withdrawn permission for retained history all end it.
bool LocalHistoryController::isCurrent(std::int64_t activation, const Owner& identity,
                                       bool requireAuthenticated) const {
    if (_disposed || _activation != activation) return false;
    const std::optional<auth::AuthState> authState = readAuthState();
    if (!authState || authState->status() == auth::AuthStatus::unauthenticated) return false;
    if (!authState->retainedHistoryAllowed()) return false;
    // Without authentication, as during a restore, user and generation are not compared: a
    // retained history may be read, but callers that ask for authentication are refused.
    if (!authState->isAuthenticated()) return !requireAuthenticated;
    // Both must match: with an identity of generation 3, a new sign-in of the same user at
    // generation 4 is no longer current.
    return authState->userId() == identity.userId && authState->generation() == identity.generation;
}

// Wraps isCurrent() for the stores, the source and the coordinator, which may call it after the
// controller is gone. The guarded pointer then makes the answer false.
std::function<bool()> LocalHistoryController::currentCheck(std::int64_t activation, Owner identity,
                                                           bool requireAuthenticated) const {
    QPointer<const LocalHistoryController> self(this);
    return [self, activation, identity = std::move(identity), requireAuthenticated] {
        return self && self->isCurrent(activation, identity, requireAuthenticated);
    };
}

// A retained history has no Sync, so synchronisation needs both an authenticated activation that
// completed its set-up and a session that is still authenticated.
bool LocalHistoryController::syncAllowed() const {
    return _sync && state().identity && isCurrent(_activation, *state().identity, true);
}

// The copy of the shared pointer keeps the session object alive for the length of a call, even if
// the controller lets go of it meanwhile.
LocalHistoryController::BoundStore LocalHistoryController::captureBoundStore() const {
    return BoundStore{_session, state().identity, _activation};
}

// Compares what was captured with what the controller holds now. The same function serves before
// the call, where the two are equal, and after it, where a switch of session shows up as a
// difference.
bool LocalHistoryController::boundStoreHolds(const BoundStore& bound, const std::optional<Owner>& owner) const {
    if (!bound.session || !bound.identity) return false;
    // An owner given by the caller must be the bound identity, so work prepared for one sign-in
    // cannot land in the history of another. Without an owner, whichever identity is bound is
    // accepted.
    if (owner && *owner != *bound.identity) return false;
    if (!isCurrent(bound.activation, *bound.identity, false)) return false;
    if (_session != bound.session || state().identity != bound.identity) return false;
    // The session's own access is checked too: its environment, user and generation must agree
    // with the identity the controller publishes.
    const LocalHistoryAccess& access = bound.session->access();
    return access.scope().environmentId() == _d.environmentId && access.scope().userId() == bound.identity->userId &&
           access.generation() == bound.identity->generation;
}

// Runs one store call for the bound session and drops its result if the binding changed meanwhile.
// For a write, session_changed after the call does not mean nothing was written: the store may
// have completed it before the second check failed.
template <class T>
QCoro::Task<T> LocalHistoryController::throughBoundStore(std::optional<Owner> owner,
                                                         std::function<QCoro::Task<T>(LocalHistorySession&)> call) {
    QPointer<LocalHistoryController> self(this);
    const BoundStore bound = captureBoundStore();
    // In a coroutine this throw is delivered through the task, so callers meet it where they
    // await.
    if (!boundStoreHolds(bound, owner)) fail(kSessionChanged);
    auto running = call(*bound.session);
    if constexpr (std::is_void_v<T>) {
        co_await running;
        // The pointer is tested first because the controller may have been destroyed during the
        // await; only then may its members be read.
        if (!self || !self->boundStoreHolds(bound, owner)) fail(kSessionChanged);
    } else {
        T value = co_await running;
        if (!self || !self->boundStoreHolds(bound, owner)) fail(kSessionChanged);
        co_return value;
    }
}

bool LocalHistoryController::localStorageReady() const {
    return !_disposed && boundStoreHolds(captureBoundStore(), std::nullopt);
}

// ---- publication and the lifecycle chain -------------------------------------------------------

void LocalHistoryController::publish(LocalHistoryViewState next) {
    // The revision is stamped here, so code that builds a state need not set it, and a raised
    // revision becomes visible with the next publication.
    if (_disposed) return;
    next.localRevision = _localRevision;
    setState(std::move(next));
}

// Starts the next state from the identity, rows and page token shown now. Reading, synchronizing,
// issue and change are left at their defaults, so a caller that wants to keep one must copy it
// over, as the changed-conversation path does.
LocalHistoryViewState LocalHistoryController::kept() const {
    LocalHistoryViewState next;
    next.identity = state().identity;
    next.conversations = state().conversations;
    next.nextPageToken = state().nextPageToken;
    return next;
}

// Replaces the tail with a future that ends after the old tail and this step. Steps therefore run
// in the order of the calls: with a close queued by a sign-out and an activation queued by the
// next sign-in, the second opens nothing until the first has ended.
async::Future<void> LocalHistoryController::appendToLifecycle(std::function<QCoro::Task<void>()> step) {
    _lifecycle->tail = async::toFuture(runAfter(_lifecycle->tail, std::move(step)));
    ++_lifecycle->appended;
    return _lifecycle->tail;
}

QCoro::Task<void> LocalHistoryController::settled() {
    // The local copy keeps the lifecycle alive if the controller is destroyed while this waits.
    const std::shared_ptr<Lifecycle> lifecycle = _lifecycle;
    std::int64_t seen = 0;
    do {
        // Waiting for one tail is not enough, as steps may be appended meanwhile. If two steps
        // were counted before the wait and three after it, the loop waits again for the new tail.
        seen = lifecycle->appended;
        const async::Future<void> tail = lifecycle->tail;
        co_await tail;
    } while (lifecycle->appended != seen);
    if (lifecycle->closeFailed) fail(kCloseFailed);
}

// ---- following the session ---------------------------------------------------------------------

async::Future<void> LocalHistoryController::authChanged(const auth::AuthState& authState) {
    // After disposal no activation starts, but the caller can still wait for pending closes and
    // learn whether one failed.
    if (_disposed) return async::toFuture(settled());
    if (authState.status() == auth::AuthStatus::unauthenticated || !authState.retainedHistoryAllowed()) {
        invalidate();
        // The returned future does not cover the close that invalidate() queued; settled() is what
        // waits for it.
        return async::Future<void>::ready();
    }
    const bool authenticated = authState.isAuthenticated();
    std::optional<Owner> identity;
    // Without an authenticated user the identity stays empty, and activate() looks it up in the
    // stored binding.
    if (authenticated && authState.userId()) identity = Owner{*authState.userId(), authState.generation()};

    // A repeated notification of the same state joins the activation that is already running
    // instead of closing what that one is about to open.
    if (_activationInFlight && _activationInFlight->authenticated == authenticated &&
        _activationInFlight->identity == identity) {
        return _activationInFlight->done;
    }
    // A repeated restore keeps the retained history open; the same sign-in keeps its history.
    if (_session && _lastAuthenticated == authenticated && (!authenticated || _sync)) {
        if (!identity || identity == state().identity) return async::Future<void>::ready();
    }

    // The controller gives up the session now, so throughBoundStore refuses at once, while the
    // closing itself waits its turn on the chain.
    std::shared_ptr<LocalHistorySession> previous = std::exchange(_session, nullptr);
    _sync.reset();
    // Resetting these only forgets the futures. A pass or loop that is running holds its own
    // references and ends when its next isCurrent() check fails.
    _pass.reset();
    _loop.reset();
    _pending = false;
    _changeHold.reset();
    _changesHeld = false;
    _changedIds.clear();
    // Raising the activation makes every check handed out for the earlier one answer false, and
    // the raised read epoch makes list reads in flight drop their results.
    const std::int64_t id = ++_activation;
    ++_readEpoch;
    _lastAuthenticated = authenticated;
    LocalHistoryViewState next;
    // The rows stay on screen only when the identity is known and unchanged, as when a retained
    // history of user A at generation 3 becomes the signed-in one of the same user and generation.
    // In a restore the identity is still unknown here, so the list starts empty.
    if (!identity || identity != state().identity) {
        _windowSize = kWindowStep;
        _held.clear();
    } else {
        next = kept();
    }
    next.reading = true;
    publish(std::move(next));

    QPointer<LocalHistoryController> self(this);
    const std::shared_ptr<Lifecycle> lifecycle = _lifecycle;
    async::Future<void> done = appendToLifecycle([self, lifecycle, previous, id, identity, authenticated] {
        return activationStep(self, lifecycle, previous, id, identity, authenticated);
    });
    _activationInFlight = ActivationInFlight{id, authenticated, identity, done};
    // The id is compared because a newer activation may have replaced the record: the end of
    // activation 4 must not clear the entry of activation 5.
    done.then([self, id] {
        if (self && self->_activationInFlight && self->_activationInFlight->id == id) self->_activationInFlight.reset();
    });
    return done;
}

// One step of the chain. It is static and takes a guarded pointer so that the previous history is
// closed even when the controller has gone.
QCoro::Task<void> LocalHistoryController::activationStep(QPointer<LocalHistoryController> self,
                                                         std::shared_ptr<Lifecycle> lifecycle,
                                                         std::shared_ptr<LocalHistorySession> previous, std::int64_t id,
                                                         std::optional<Owner> identity, bool authenticated) {
    auto closing = closeHistory(lifecycle, std::move(previous));
    co_await closing;
    if (!self) co_return;
    // A close that failed, in this step or an earlier one, may leave a file open, so nothing new
    // is opened; the rows shown stay, with the issue beside them.
    if (!lifecycle->closeFailed) {
        auto activation = self->activate(id, std::move(identity), authenticated);
        co_await activation;
    } else if (!self->_disposed && self->_activation == id) {
        LocalHistoryViewState failed;
        failed.identity = self->state().identity;
        failed.conversations = self->state().conversations;
        failed.issue = kCloseFailed;
        self->publish(std::move(failed));
    }
}

// Opens the history of one activation and then shows and synchronises it. Each await may outlast
// the activation, so each is followed by a check before state is touched. A history opened too
// late is closed again.
QCoro::Task<void> LocalHistoryController::activate(std::int64_t id, std::optional<Owner> identity,
                                                   bool authenticated) {
    QPointer<LocalHistoryController> self(this);
    std::shared_ptr<LocalHistorySession> opened;
    std::exception_ptr failure;
    try {
        // The step may have waited long on the chain, and a newer activation or a disposal makes
        // it pointless.
        if (_disposed || _activation != id) co_return;
        if (!identity) {
            auto reading = _d.bindings.read(_d.environmentId);
            identity = co_await reading;
            // `self` must be tested before the other two, which read members of an object that may
            // no longer exist.
            if (!self || _disposed || _activation != id) co_return;
            if (!identity) {
                // No binding means no history is known for this environment: the list is empty,
                // and that is no issue.
                publish(LocalHistoryViewState{});
                co_return;
            }
        }
        // The two checks differ when authentication lapses but retained history stays allowed:
        // `current` still passes, so reading may go on, while `currentAuthenticated` fails and
        // stops saving the binding and synchronising.
        const std::function<bool()> current = currentCheck(id, *identity, false);
        const std::function<bool()> currentAuthenticated = currentCheck(id, *identity, true);
        if (!current()) co_return;
        if (authenticated) {
            // The binding is what lets a later restore find this history: without it stored and
            // verified, nothing is opened for writing.
            auto saving = _d.bindings.save(_d.environmentId, *identity, currentAuthenticated);
            const bool saved = co_await saving;
            if (!self) co_return;
            if (!saved && current()) {
                LocalHistoryViewState next = kept();
                next.issue = kBindingUnavailable;
                publish(std::move(next));
                co_return;
            }
            if (!currentAuthenticated()) co_return;
            auto opening = _d.factory->openAuthenticated(_d.environmentId, currentAuthenticated, current,
                                                         identity->generation, identity->userId);
            opened = co_await opening;
        } else {
            auto opening = _d.factory->openRetained(_d.environmentId, current, identity->generation, identity->userId);
            opened = co_await opening;
        }
        // The history was opened for an activation that has ended. Nothing else refers to it, so
        // it has to be closed here.
        if (!self || !current()) {
            if (opened) {
                auto discarding = discardHistory(std::exchange(opened, nullptr));
                co_await discarding;
            }
            co_return;
        }
        _session = opened;
        // The new revision tells whoever reads through the controller that the content behind it
        // is another one.
        if (opened) ++_localRevision;
        LocalHistoryViewState next = kept();
        next.identity = identity;
        next.reading = opened != nullptr;
        publish(std::move(next));
        if (!opened) co_return;

        // The stored list is read before the Sync is built, so local rows do not wait for the
        // first pass.
        auto reloading = reload();
        co_await reloading;
        if (!self || !current()) co_return;
        if (authenticated) {
            // The Sync is filled in locally and assigned only when complete. If making the source
            // or the coordinator throws, `_sync` stays empty, which is how authChanged() and
            // runRetry() see that a signed-in history needs another activation.
            auto sync = std::make_shared<Sync>();
            sync->session = opened;
            sync->source = _d.makeSource(identity->userId, currentAuthenticated);
            const Owner owner = *identity;
            sync->coordinator = std::make_unique<HistorySyncCoordinator>(
                currentAuthenticated,
                [self, id, owner](const QString& conversationId) {
                    // The activation and owner travel with each report, so one from a superseded
                    // coordinator is rejected by conversationChanged().
                    if (self) self->conversationChanged(id, owner, conversationId);
                },
                *sync->source, *sync->session, *_d.clock);
            _sync = std::move(sync);
            synchronize();
        }
    } catch (...) {
        // The exception is kept and handled below because C++ does not allow co_await inside a
        // handler, and the clean-up has to await a close.
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // A history the controller does not hold is closed here. One it does hold stays open, so its
    // list can still be read although a later step failed.
    if (opened && (!self || self->_session != opened)) {
        auto discarding = discardHistory(opened);
        co_await discarding;
    }
    if (self && !self->_disposed && self->_activation == id) {
        LocalHistoryViewState next = self->kept();
        next.issue = kHistoryUnavailable;
        self->publish(std::move(next));
    }
}

// Drops everything tied to the session at once and publishes an empty state. Only the close of the
// file is left to the chain, where the next activation waits for it.
void LocalHistoryController::invalidate() {
    ++_activation;
    ++_readEpoch;
    std::shared_ptr<LocalHistorySession> taken = std::exchange(_session, nullptr);
    _sync.reset();
    _pass.reset();
    _loop.reset();
    _pending = false;
    _changeHold.reset();
    _changesHeld = false;
    _changedIds.clear();
    // Without this, signing out and back in with the same identity could join the old activation,
    // which now ends without opening anything.
    _activationInFlight.reset();
    // A retry still running finishes by itself; its serial keeps it from clearing a later one.
    _retry.reset();
    _retryKey.reset();
    _windowSize = kWindowStep;
    _held.clear();
    publish(LocalHistoryViewState{});
    if (taken) {
        const std::shared_ptr<Lifecycle> lifecycle = _lifecycle;
        appendToLifecycle([lifecycle, taken] { return closeHistory(lifecycle, taken); });
    }
}

void LocalHistoryController::dispose() {
    if (_disposed) return;
    // The order matters: publish() does nothing once `_disposed` is set, so the empty state has to
    // go out first.
    invalidate();
    _disposed = true;
}

// ---- the list ----------------------------------------------------------------------------------

QCoro::Task<void> LocalHistoryController::reload(bool more) {
    QPointer<LocalHistoryController> self(this);
    // With nothing open or no current identity there is nothing to read, and the call ends without
    // publishing.
    if (!_session || !state().identity || !isCurrent(_activation, *state().identity, false)) co_return;
    if (more) {
        // Everything is held already: a wider window is shown at once.
        if (!state().nextPageToken) co_return;
        _windowSize += kWindowStep;
        // Only the window grows here, for example from 100 to 200. The read epoch is left alone,
        // so a full read in progress goes on and uses the wider window when it publishes.
        LocalHistoryViewState wider = kept();
        wider.synchronizing = state().synchronizing;
        wider.issue = state().issue;
        publish(shownWindow(std::move(wider)));
        co_return;
    }
    // The newest read wins: raising the epoch makes an earlier reload or a read of changed
    // conversations discard what it has.
    const std::int64_t epoch = ++_readEpoch;
    const std::int64_t activation = _activation;
    const Owner identity = *state().identity;
    const std::shared_ptr<LocalHistorySession> session = _session;
    // What changed before this read is in it; what changes while it runs is read again after it.
    _changedIds.clear();
    // This is a count and not a flag, because an outdated reload may still be waiting for a page
    // when the next one starts. The guard below lowers it on every way out, early returns
    // included.
    ++_reloadsRunning;
    const auto reloadEnded = qScopeGuard([self] {
        if (self) --self->_reloadsRunning;
    });

    QList<ConversationSummary> read;
    std::optional<QString> token;
    int counted = 0;
    // Rows already on screen count as the first window, so the early publication below happens
    // only for an empty list.
    bool firstWindowShown = !state().conversations.isEmpty();
    bool failed = false;
    try {
        do {
            auto reading = session->conversations(kConversationPageLimit, token);
            LocalHistoryPage<ConversationSummary> page = co_await reading;
            // Checked after each page, so an outdated read stops asking for more and leaves the
            // published state alone.
            if (!self || !isCurrent(activation, identity, false) || _readEpoch != epoch) co_return;
            for (ConversationSummary& conversation : page.items) {
                if (conversation.inboxEligible()) ++counted;
                read.append(std::move(conversation));
            }
            token = std::move(page.nextPageToken);
            // An empty list shows its first rows as soon as they are read; a shown list is only
            // ever replaced whole, so no row leaves and comes back while the rest is read.
            if (!firstWindowShown && counted >= _windowSize && token) {
                // With 250 eligible conversations and a window of 100, the first full page already
                // shows 100 rows and the rest follows at the end. If ten of that page are not
                // eligible, the count is 90 and the rows wait for the second page.
                firstWindowShown = true;
                // A copy, since the loop goes on appending to `read`.
                _held = read;
                LocalHistoryViewState first = kept();
                first.identity = identity;
                first.reading = true;
                first.synchronizing = state().synchronizing;
                first.issue = state().issue;
                // The second argument forces a page token: nothing beyond the window may be held
                // yet, but more is known to come.
                publish(shownWindow(std::move(first), true));
            }
        } while (token);
    } catch (...) {
        failed = true;
    }
    // Needed again here because a failed page leaves the loop without passing the check inside it.
    if (!self || !isCurrent(activation, identity, false) || _readEpoch != epoch) co_return;
    LocalHistoryViewState next;
    next.identity = identity;
    next.synchronizing = state().synchronizing;
    if (failed) {
        // A failed read keeps the rows and token already shown and adds only the issue; the partly
        // read list is thrown away.
        next.conversations = state().conversations;
        next.nextPageToken = state().nextPageToken;
        next.issue = kReadUnavailable;
        publish(std::move(next));
    } else {
        _held = std::move(read);
        // A successful read settles an earlier read failure. Any other issue, such as one left by
        // a pass, is not answered by reading and stays.
        if (state().issue != kReadUnavailable) next.issue = state().issue;
        publish(shownWindow(std::move(next)));
    }
    // What changed while the list was read may be missing from it.
    if (!_changedIds.isEmpty()) readChangedConversations();
}

// The list shown is a window of the held one: the first conversations of the inbox in the store's
// order (newest activity first), and beyond them every pinned or archived one, whose sections the
// list shows whatever their age. Everything read is held, so a wider window needs no read; the
// shown list stays small however large the history, so what draws it keeps up with a pass.
LocalHistoryViewState LocalHistoryController::shownWindow(LocalHistoryViewState next, bool moreToRead) const {
    // With a window of 100, 250 eligible conversations held and only the 180th and 240th pinned,
    // 102 rows result: the first 100 and the two pinned ones. Rows that are not eligible are also
    // taken until the window is full, but do not count.
    next.conversations.clear();
    int counted = 0;
    bool beyond = false;
    for (const ConversationSummary& conversation : _held) {
        if (counted < _windowSize) {
            next.conversations.append(conversation);
            if (conversation.inboxEligible()) ++counted;
        } else if (conversation.isPinned() || conversation.isArchived()) {
            next.conversations.append(conversation);
        } else if (conversation.inboxEligible()) {
            // Only an inbox conversation left out asks for "more"; pinned and archived ones are
            // already shown, and the remaining kinds would add nothing to the inbox.
            beyond = true;
        }
    }
    next.nextPageToken.reset();
    // The token's text is no store cursor: reload() merely tests that a token is there.
    if (beyond || moreToRead) next.nextPageToken = kHeldBeyondWindow;
    return next;
}

// Searches everything held, so it also finds conversations outside the shown window; an id that is
// not held gives an empty result.
std::optional<ConversationSummary> LocalHistoryController::heldConversation(const QString& conversationId) const {
    for (const ConversationSummary& conversation : _held) {
        if (conversation.id() == conversationId) return conversation;
    }
    return std::nullopt;
}

void LocalHistoryController::conversationChanged(std::int64_t activation, const Owner& identity,
                                                 const QString& conversationId) {
    if (!isCurrent(activation, identity, true)) return;
    _changedIds.insert(conversationId);
    // A first change at 0 ms is shown at once and starts the hold. Changes at 60 and 120 ms are
    // only noted, and at 250 ms they are shown together, which starts the next hold.
    if (_changeHold) {
        _changesHeld = true;
        return;
    }
    showConversationChanges();
}

// Only the conversations that changed are read again, and the list stays as it is meanwhile: a
// conversation taken out and put back moved every row below it under the pointer, and a pass that
// imports thousands of conversations kept the list short of rows for as long as it ran.
void LocalHistoryController::showConversationChanges() {
    // The revision rises before the rows are read again, so an open chat or the outbox need not
    // wait for the list.
    ++_localRevision;
    LocalHistoryViewState next = kept();
    next.reading = true;
    next.synchronizing = state().synchronizing;
    next.issue = state().issue;
    publish(std::move(next));
    if (_d.clock) {
        // The callback holds a plain `this`, so the timer must not outlive the controller;
        // dispose() drops it through invalidate().
        _changeHold = _d.clock->createTimer(kConversationChangeHold, [this] { endConversationChangeHold(); });
    }
    readChangedConversations();
}

void LocalHistoryController::endConversationChangeHold() {
    _changeHold.reset();
    // If nothing was noted during the hold, no new one starts, and the next change is again shown
    // at once.
    if (!std::exchange(_changesHeld, false)) return;
    if (!state().identity || !isCurrent(_activation, *state().identity, true)) return;
    showConversationChanges();
}

void LocalHistoryController::readChangedConversations() {
    // A reload in flight reads them again when it ends; one read of changes at a time.
    if (_reloadsRunning > 0 || _readingChanges || _changedIds.isEmpty()) return;
    if (!_session || !state().identity) return;
    // A set has no fixed order, so the ids are sorted to make the order of the store reads
    // repeatable.
    QStringList ids(_changedIds.begin(), _changedIds.end());
    // Cleared before the read starts, so an id reported while it runs is entered anew and not lost
    // with this batch.
    _changedIds.clear();
    std::sort(ids.begin(), ids.end());
    // Set before the call because a QCoro task starts running at once: the read may finish inside
    // the call and clear the flag, and setting it afterwards would leave it stuck.
    _readingChanges = true;
    runChangedRead(std::move(ids));
}

// Reads the given conversations one by one and merges them into the held list in a single
// publication. The epoch and activation are captured first, so a reload or a change of session
// that happens meanwhile voids the result.
QCoro::Task<void> LocalHistoryController::runChangedRead(QStringList ids) {
    QPointer<LocalHistoryController> self(this);
    const std::int64_t epoch = _readEpoch;
    const std::int64_t activation = _activation;
    const Owner identity = *state().identity;
    const std::shared_ptr<LocalHistorySession> session = _session;
    std::map<QString, std::optional<ConversationSummary>> read;
    bool failed = false;
    try {
        for (const QString& id : ids) {
            auto reading = session->listedConversation(id);
            std::optional<ConversationSummary> conversation = co_await reading;
            // Leaves the loop rather than the coroutine, because `_readingChanges` must still be
            // cleared below or no further changes would be read.
            if (!self || !isCurrent(activation, identity, false) || _readEpoch != epoch) break;
            // An empty value is recorded as well: it means the list no longer holds the
            // conversation, and the merge removes it.
            read.emplace(id, std::move(conversation));
        }
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    _readingChanges = false;
    if (!isCurrent(activation, identity, false)) co_return;
    if (failed || _readEpoch != epoch) {
        // A reload started meanwhile (it reads them too) or the store refused: read the list whole.
        if (failed) reload();
        co_return;
    }
    // The merge works on everything held, not on the rows shown, so a conversation from beyond the
    // window can move into it.
    _held = mergedConversations(_held, read);
    LocalHistoryViewState next = kept();
    next.synchronizing = state().synchronizing;
    next.issue = state().issue;
    next = shownWindow(std::move(next));
    // Must be worked out before publishing, while state() still has the rows the positions in
    // `before` refer to.
    next.change = conversationsChange(state().conversations, next.conversations, read);
    publish(std::move(next));
    if (!_changedIds.isEmpty() && !_changeHold) readChangedConversations();
}

// The rows that differ from the list shown to the one that replaces it: the conversations read
// again, and the ones the window took in or let go because those moved. Every other row is in
// both, in the same order, as the merge keeps it.
LocalHistoryViewState::ConversationsChange LocalHistoryController::conversationsChange(
    const QList<ConversationSummary>& shown, const QList<ConversationSummary>& next,
    const std::map<QString, std::optional<ConversationSummary>>& read) {
    // Positions in `before` refer to the old list and those in `after` to the new one. If B moves
    // to the top of A, B, C, the new list is B, A, C, with before = 1 and after = 0. If C enters a
    // window of two showing A, B at the top, the new list is C, A: before = 1 for B, which dropped
    // out, and after = 0 for C.
    QSet<QString> inShown;
    for (const ConversationSummary& conversation : shown) inShown.insert(conversation.id());
    QSet<QString> inNext;
    for (const ConversationSummary& conversation : next) inNext.insert(conversation.id());
    LocalHistoryViewState::ConversationsChange change;
    change.from = shown;
    for (qsizetype at = 0; at < shown.size(); ++at) {
        const QString& id = shown.at(at).id();
        // A conversation that was read again is listed even if it kept its place, since its
        // content may differ.
        if (read.find(id) != read.end() || !inNext.contains(id)) change.before.push_back(int(at));
    }
    for (qsizetype at = 0; at < next.size(); ++at) {
        const QString& id = next.at(at).id();
        if (read.find(id) != read.end() || !inShown.contains(id)) change.after.push_back(int(at));
    }
    return change;
}

// The list in the store's order (newest activity first, then id, both descending) with each read
// conversation in its new place, or gone when the list no longer holds it.
QList<ConversationSummary> LocalHistoryController::mergedConversations(
    const QList<ConversationSummary>& shown, const std::map<QString, std::optional<ConversationSummary>>& read) {
    QList<ConversationSummary> merged;
    merged.reserve(shown.size() + qsizetype(read.size()));
    for (const ConversationSummary& conversation : shown) {
        // The conversations read again are taken out first, so each can be inserted at its new
        // place without appearing twice.
        if (read.find(conversation.id()) == read.end()) merged.append(conversation);
    }
    // This must agree with the store's order. The binary search below relies on the list being
    // sorted this way, and a different rule would put rows where the next full read would not.
    const auto before = [](const ConversationSummary& a, const ConversationSummary& b) {
        const qint64 left = a.lastMessageAt().millisecondsSinceEpoch();
        const qint64 right = b.lastMessageAt().millisecondsSinceEpoch();
        if (left != right) return left > right;
        return a.id() > b.id();
    };
    for (const auto& [id, conversation] : read) {
        if (!conversation) continue;
        // With activity times 90, 70 and 50, a conversation at 80 goes in at index 1. At equal
        // times the greater id comes first.
        merged.insert(std::upper_bound(merged.begin(), merged.end(), *conversation, before), *conversation);
    }
    return merged;
}

// ---- synchronisation ---------------------------------------------------------------------------

async::Future<void> LocalHistoryController::synchronize() {
    // There is at most one pass at a time for an activation; further callers share its future.
    if (_pass) return *_pass;
    if (!syncAllowed()) return async::Future<void>::ready();
    async::Completer<void> done;
    // Stored before the pass is posted, so a second call in the same turn joins it too.
    _pass = done.future();
    const std::int64_t serial = ++_passSerial;
    // kept() leaves out the previous issue, so a new pass starts with none shown.
    LocalHistoryViewState next = kept();
    next.synchronizing = true;
    publish(std::move(next));
    QPointer<LocalHistoryController> self(this);
    const std::int64_t activation = _activation;
    const Owner identity = *state().identity;
    const std::shared_ptr<Sync> sync = _sync;
    async::postToNextTurn([self, done, serial, activation, identity, sync]() mutable {
        if (!self) {
            // Completed even though nothing ran, as whoever waits on the future would otherwise
            // wait for ever.
            done.complete();
            return;
        }
        self->runPass(done, serial, activation, identity, sync);
    });
    return done.future();
}

// Runs the coordinator until the history is up to date, fails or stops advancing, then reads the
// list and publishes the outcome. The shared Sync parameter keeps coordinator, source and session
// alive even if the controller drops them midway.
QCoro::Task<void> LocalHistoryController::runPass(async::Completer<void> done, std::int64_t serial,
                                                  std::int64_t activation, Owner identity, std::shared_ptr<Sync> sync) {
    QPointer<LocalHistoryController> self(this);
    std::optional<QString> outcome;
    for (;;) {
        // Only the last round's outcome is reported: a round that ran out of budget followed by
        // one that finished leaves no issue.
        outcome.reset();
        try {
            const async::Future<HistorySyncRunResult> pass = sync->coordinator->runOnce();
            co_await pass;
        } catch (const HistorySyncCoordinatorException& error) {
            outcome = error.code();
        } catch (...) {
            outcome = kSynchronizationUnavailable;
        }
        // A history larger than one pass's requests (thousands of conversations) is brought up to
        // date by several, each going on where the last one stopped, for as long as each gets
        // further; one that got nowhere would only spend its requests the same way again.
        if (outcome != kPassBudgetExhausted || !sync->coordinator->lastPassProgressed()) break;
        if (!self || !isCurrent(activation, identity, true)) break;
    }
    if (self && isCurrent(activation, identity, true)) {
        // Changes still held are shown with the list read at the pass's end.
        _changeHold.reset();
        // Dropping the hold also drops its callback, so the revision that callback would have
        // raised is raised here; the reload publishes it.
        if (std::exchange(_changesHeld, false)) ++_localRevision;
        auto reloading = reload();
        co_await reloading;
        if (self && isCurrent(activation, identity, true)) {
            LocalHistoryViewState next = kept();
            // The pass's own failure takes precedence. If the pass went well but the reload
            // failed, the issue the reload published is kept.
            next.issue = outcome ? outcome : state().issue;
            publish(std::move(next));
        }
    }
    // Cleared before the future completes, so a waiter that calls synchronize() again gets a new
    // pass and not the finished one. The serial protects a pass started by a later activation.
    if (self && self->_passSerial == serial) self->_pass.reset();
    done.complete();
}

QCoro::Task<void> LocalHistoryController::requestSynchronization() {
    const async::Future<void> loop = requestSynchronizationLoop();
    co_await loop;
}

async::Future<void> LocalHistoryController::requestSynchronizationLoop() {
    if (!syncAllowed()) return async::Future<void>::ready();
    // Noted before joining a running loop, so a request made during a pass leads to one more pass
    // after it. Three requests during the same pass still add only one.
    _pending = true;
    if (_loop) return *_loop;
    async::Completer<void> done;
    _loop = done.future();
    const std::int64_t serial = ++_loopSerial;
    QPointer<LocalHistoryController> self(this);
    const std::int64_t activation = _activation;
    const Owner identity = *state().identity;
    async::postToNextTurn([self, done, serial, activation, identity]() mutable {
        if (!self) {
            done.complete();
            return;
        }
        self->runLoop(done, serial, activation, identity);
    });
    return done.future();
}

QCoro::Task<void> LocalHistoryController::runLoop(async::Completer<void> done, std::int64_t serial,
                                                  std::int64_t activation, Owner identity) {
    QPointer<LocalHistoryController> self(this);
    // A pass already running may have gone past what the caller wants included, so it is waited
    // for but does not satisfy the request.
    if (const std::optional<async::Future<void>> running = _pass) {
        co_await *running;
    }
    while (self && isCurrent(activation, identity, true) && _pending) {
        // Cleared before the pass starts, not after it, so that a request arriving during the pass
        // sets it again and keeps the loop going.
        _pending = false;
        const async::Future<void> pass = synchronize();
        co_await pass;
    }
    if (self && self->_loopSerial == serial) self->_loop.reset();
    done.complete();
}

// ---- retry -------------------------------------------------------------------------------------

LocalHistoryController::RetryKey LocalHistoryController::retryKeyOf(const auth::AuthState& authState) {
    // Retries with the same key share one run. A change of status, user, generation or permission
    // makes a different key, and the next call starts its own.
    return RetryKey{authState.status(), authState.userId(), authState.generation(),
                    authState.retainedHistoryAllowed()};
}

QCoro::Task<void> LocalHistoryController::retry() {
    if (_disposed) co_return;
    const std::optional<auth::AuthState> authState = readAuthState();
    if (!authState) co_return;
    const RetryKey key = retryKeyOf(*authState);
    if (!(_retry && _retryKey == key)) {
        async::Completer<void> done;
        _retry = done.future();
        _retryKey = key;
        const std::int64_t serial = ++_retrySerial;
        QPointer<LocalHistoryController> self(this);
        async::postToNextTurn([self, done, serial, key]() mutable {
            if (!self) {
                done.complete();
                return;
            }
            self->runRetry(done, serial, key);
        });
    }
    // A copy, because `_retry` is reset by runRetry() or invalidate() while this still waits.
    const async::Future<void> running = *_retry;
    co_await running;
}

QCoro::Task<void> LocalHistoryController::runRetry(async::Completer<void> done, std::int64_t serial, RetryKey key) {
    QPointer<LocalHistoryController> self(this);
    const std::optional<auth::AuthState> authState = readAuthState();
    // A turn has passed since the call, so the auth state is read again; if it changed, this retry
    // does nothing and the change is left to authChanged().
    if (authState && retryKeyOf(*authState) == key && authState->status() != auth::AuthStatus::unauthenticated &&
        authState->retainedHistoryAllowed()) {
        // A missing history, or a signed-in one without a Sync, needs a full activation. Otherwise
        // the open history is only read again.
        if (!_session || (authState->isAuthenticated() && !_sync)) {
            const async::Future<void> activation = authChanged(*authState);
            try {
                // On a disposed controller authChanged() hands back settled(), which can throw;
                // the retry still has to reach its completion below.
                co_await activation;
            } catch (...) {
            }
        } else {
            auto reloading = reload();
            co_await reloading;
            // The synchronisation is requested but not awaited, so a retry ends when the list has
            // been read. For a retained history syncAllowed() is false and nothing is requested.
            if (self && self->syncAllowed()) self->requestSynchronizationLoop();
        }
    }
    if (self && self->_retrySerial == serial) {
        self->_retry.reset();
        self->_retryKey.reset();
    }
    done.complete();
}

// ---- reads and store access --------------------------------------------------------------------

QCoro::Task<LocalHistoryPage<ConversationSummary>> LocalHistoryController::conversationPage(
    std::optional<QString> pageToken) {
    // The token goes straight to the store, so it must come from a page answered here; the token
    // in the published state marks a window and is no cursor.
    return throughBoundStore<LocalHistoryPage<ConversationSummary>>(
        std::nullopt, [pageToken](LocalHistorySession& session) {
            return session.conversations(kConversationPageLimit, pageToken);
        });
}

QCoro::Task<LocalHistoryPage<ChatMessage>> LocalHistoryController::messages(QString conversationId,
                                                                           std::optional<QString> pageToken,
                                                                           std::int64_t limit) {
    return throughBoundStore<LocalHistoryPage<ChatMessage>>(
        std::nullopt, [conversationId, pageToken, limit](LocalHistorySession& session) {
            // The ids and tokens are captured by value because the store call may still be running
            // after the caller's arguments are gone.
            return session.messages(conversationId, limit, pageToken);
        });
}

QCoro::Task<std::optional<bool>> LocalHistoryController::conversationAvailable(QString conversationId) {
    return throughBoundStore<std::optional<bool>>(std::nullopt, [conversationId](LocalHistorySession& session) {
        return session.conversationAvailable(conversationId);
    });
}

QCoro::Task<void> LocalHistoryController::writeConversationDraft(Owner owner, QString conversationId, QString text) {
    // The calls that take an owner pass it on, so a draft, star or outgoing message prepared under
    // one sign-in is refused with session_changed once another is bound.
    return throughBoundStore<void>(owner, [conversationId, text](LocalHistorySession& session) {
        return session.writeConversationDraft(conversationId, text);
    });
}

QCoro::Task<std::map<QString, QString>> LocalHistoryController::readConversationDrafts(Owner owner) {
    return throughBoundStore<std::map<QString, QString>>(
        owner, [](LocalHistorySession& session) { return session.readConversationDrafts(); });
}

QCoro::Task<void> LocalHistoryController::setStar(Owner owner, history::StarReference star, bool selected) {
    return throughBoundStore<void>(owner,
                                   [star, selected](LocalHistorySession& session) { return session.setStar(star, selected); });
}

QCoro::Task<void> LocalHistoryController::clearStars(Owner owner, QString conversationId) {
    return throughBoundStore<void>(owner,
                                   [conversationId](LocalHistorySession& session) { return session.clearStars(conversationId); });
}

QCoro::Task<std::vector<history::StarReference>> LocalHistoryController::readStars(Owner owner) {
    return throughBoundStore<std::vector<history::StarReference>>(
        owner, [](LocalHistorySession& session) { return session.readStars(); });
}

QCoro::Task<std::vector<history::OutboxRecord>> LocalHistoryController::outgoing(Owner owner) {
    return throughBoundStore<std::vector<history::OutboxRecord>>(
        owner, [](LocalHistorySession& session) { return session.outgoing(); });
}

QCoro::Task<history::OutboxRecord> LocalHistoryController::enqueueOutgoing(Owner owner, history::OutboxRecord record,
                                                                          std::optional<QString> sentDraft) {
    return throughBoundStore<history::OutboxRecord>(owner, [record, sentDraft](LocalHistorySession& session) {
        // The record and the draft it was sent from reach the store in one call, so the caller has
        // no separate step in between.
        return session.enqueueOutgoing(record, sentDraft);
    });
}

QCoro::Task<std::optional<bool>> LocalHistoryController::conversationAvailable(Owner owner, QString conversationId) {
    // Differs from the overload without an owner in that it refuses to answer for any identity but
    // the given one.
    return throughBoundStore<std::optional<bool>>(owner, [conversationId](LocalHistorySession& session) {
        return session.conversationAvailable(conversationId);
    });
}

QCoro::Task<std::optional<history::OutboxRecord>> LocalHistoryController::markOutgoingDispatched(Owner owner,
                                                                                                QString clientId) {
    return throughBoundStore<std::optional<history::OutboxRecord>>(
        owner, [clientId](LocalHistorySession& session) { return session.markOutgoingDispatched(clientId); });
}

QCoro::Task<std::optional<history::OutboxRecord>> LocalHistoryController::confirmOutgoing(
    Owner owner, QString clientId, history::VersionedPayload confirmation) {
    return throughBoundStore<std::optional<history::OutboxRecord>>(
        owner, [clientId, confirmation](LocalHistorySession& session) {
            return session.confirmOutgoing(clientId, confirmation);
        });
}

QCoro::Task<bool> LocalHistoryController::failOutgoing(Owner owner, QString clientId) {
    return throughBoundStore<bool>(owner,
                                   [clientId](LocalHistorySession& session) { return session.failOutgoing(clientId); });
}

QCoro::Task<bool> LocalHistoryController::cancelOutgoing(Owner owner, QString clientId) {
    return throughBoundStore<bool>(owner,
                                   [clientId](LocalHistorySession& session) { return session.cancelOutgoing(clientId); });
}

// Brings the history up to date, then lets the session write or restore the snapshot. Both
// directions need a signed-in history that belongs to the owner.
QCoro::Task<void> LocalHistoryController::portableSnapshot(Owner owner, QString path, QString password, bool restore) {
    const history::TextWiper wipePassword(password);
    QPointer<LocalHistoryController> self(this);
    if (!_sync || state().identity != owner) fail(kHistoryUnavailable);
    const async::Future<void> synchronized = requestSynchronizationLoop();
    co_await synchronized;
    // Any issue left after the synchronisation stops the copy, including a list that could not be
    // read, so no snapshot is handled on top of a pass that reported failure.
    if (!self || self->_disposed || self->state().identity != owner || self->state().issue) fail(kNotSynchronized);
    auto copying = throughBoundStore<void>(owner, [path, password, restore](LocalHistorySession& session) {
        return session.portableSnapshot(path, password, restore);
    });
    co_await copying;
    if (restore && self) {
        // A restore can change anything in the store, so the revision is raised for the other
        // readers and the whole list is read again. An export changes nothing shown and skips
        // this.
        ++self->_localRevision;
        auto reloading = self->reload();
        co_await reloading;
    }
}

}  // namespace trivalo::conversations
