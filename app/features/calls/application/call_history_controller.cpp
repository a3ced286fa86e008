/*
 * Loads the call history page by page and publishes every step as a fresh state object. The public
 * methods either join the request already running or start a coroutine, which asks the repository
 * and publishes the outcome. Two counters keep late answers out: the generation decides whether an
 * answer may still change the state, and the request number decides whether a finished coroutine
 * may clear its pending slot. Load failures end up in the state, not in the returned futures,
 * which only say that the work is over. The providers at the end tie a repository and a controller
 * to the signed-in identity.
 */
#include "features/calls/application/call_history_controller.h"

#include "core/session/session_providers.h"
#include "core/session/session_scope.h"

#include <QDebug>

namespace trivalo::calls {

// Without an identity every load returns a ready future and the state stays initial.
CallHistoryController::CallHistoryController(std::shared_ptr<CallHistoryRepository> repository,
                                             std::optional<auth::AuthenticatedSessionIdentity> identity,
                                             QObject* parent)
    : state::Controller<CallHistoryState>(CallHistoryState::initial(), parent),
      _repository(std::move(repository)),
      _identity(std::move(identity)) {}

CallHistoryController::~CallHistoryController() { dispose(); }

// After a failed first load the phase is not `loaded`, so calling this again retries; once a list
// is there it does nothing, and only `refresh()` asks again.
async::Future<void> CallHistoryController::loadInitial() {
    if (_firstPage) return _firstPage->done;
    if (_disposed || !_identity || state().phase == CallHistoryLoadPhase::loaded) return async::Future<void>::ready();
    return startFirstPage();
}

async::Future<void> CallHistoryController::refresh() {
    if (_firstPage) return _firstPage->done;
    if (_disposed || !_identity) return async::Future<void>::ready();
    return startFirstPage();
}

// An absent cursor means that the last page has been reached. Waiting for a running reload matters
// because its answer replaces the list this page would extend.
async::Future<void> CallHistoryController::loadMore() {
    if (_nextPage) return _nextPage->done;
    const CallHistoryState& current = state();
    if (_disposed || !_identity || current.phase != CallHistoryLoadPhase::loaded || current.isRefreshing ||
        current.isLoadingMore || !current.nextCursor) {
        return async::Future<void>::ready();
    }
    return loadNextPage();
}

void CallHistoryController::dispose() {
    if (_disposed) return;
    // Makes the answers of running requests stale. Their coroutines still finish and complete
    // their futures, so nobody who waits is left hanging.
    ++_generation;
    _firstPage.reset();
    _nextPage.reset();
    _disposed = true;
}

async::Future<void> CallHistoryController::startFirstPage() {
    // Moving the generation on invalidates a next page in flight; resetting its slot below only
    // lets a later `loadMore()` start anew.
    const std::int64_t generation = ++_generation;
    const CallHistoryState captured = state();
    const bool reload = captured.phase == CallHistoryLoadPhase::loaded;
    // A reload replaces the whole list, so a next page still in flight has nothing left to extend.
    _nextPage.reset();
    // Recorded before anything is published, so that a listener asking again joins this request.
    async::Completer<void> done;
    // The generation could not identify the slot's owner, because a next page runs under the
    // generation of the list it extends.
    const std::uint64_t request = ++_requests;
    _firstPage = Pending{done.future(), request};

    CallHistoryState next;
    // A reload keeps the old list visible while it runs. `refreshError` is not carried over, so
    // the failure of an earlier reload disappears when a new one starts.
    if (reload) {
        next.phase = CallHistoryLoadPhase::loaded;
        next.items = captured.items;
        next.nextCursor = captured.nextCursor;
        next.isRefreshing = true;
        next.loadMoreError = captured.loadMoreError;
    } else {
        next.phase = CallHistoryLoadPhase::loading;
    }
    setState(std::move(next));

    // A QCoro task starts at once and runs on after its handle is dropped. Its parameters are
    // passed by value, so the repository stays alive, and the `QPointer` turns null if the
    // controller is destroyed meanwhile.
    runFirstPage(this, _repository, request, generation, reload, captured, done);
    // Taken from the local completer, because a listener that disposed the controller during
    // `setState` has already emptied `_firstPage`.
    return done.future();
}

async::Future<void> CallHistoryController::loadNextPage() {
    // Read but not raised: a next page belongs to the current list and becomes stale as soon as a
    // reload starts.
    const std::int64_t generation = _generation;
    const CallHistoryState captured = state();
    async::Completer<void> done;
    const std::uint64_t request = ++_requests;
    _nextPage = Pending{done.future(), request};

    // `loadMoreError` is left out, so a retry clears the earlier failure, while an error from the
    // last reload stays visible.
    CallHistoryState next;
    next.phase = CallHistoryLoadPhase::loaded;
    next.items = captured.items;
    next.nextCursor = captured.nextCursor;
    next.isLoadingMore = true;
    next.refreshError = captured.refreshError;
    setState(std::move(next));

    runNextPage(this, _repository, request, generation, captured, done);
    return done.future();
}

QCoro::Task<void> CallHistoryController::runFirstPage(QPointer<CallHistoryController> self,
                                                      std::shared_ptr<CallHistoryRepository> repository,
                                                      std::uint64_t request, std::int64_t generation, bool reload,
                                                      CallHistoryState captured, async::Completer<void> done) {
    std::optional<CallHistoryPage> page;
    std::exception_ptr error;
    // A listener disposed the controller while it published the loading state: nothing to ask.
    if (self && self->isCurrent(generation)) {
        try {
            CallHistoryPage answer = co_await repository->getCallHistory(std::nullopt);
            // Done inside the `try`, so a failure while normalizing counts as a failed load too.
            answer.items = detail::normalizePage(answer.items);
            page = std::move(answer);
        } catch (...) {
            error = std::current_exception();
        }
    }
    // Cleared before the result is published, so that a listener calling `refresh()` from there
    // starts a new request instead of joining this finished one.
    if (self && self->_firstPage && self->_firstPage->request == request) self->_firstPage.reset();
    if (self && self->isCurrent(generation)) {
        CallHistoryState next;
        next.phase = CallHistoryLoadPhase::loaded;
        if (page) {
            // Items that earlier next pages added are dropped: the new first page starts the list over.
            next.items = std::move(page->items);
            next.nextCursor = std::move(page->nextCursor);
        } else if (reload) {
            // A failed reload gives back the list and cursor captured at its start, so the person
            // can go on reading and loading further pages.
            next.items = std::move(captured.items);
            next.nextCursor = std::move(captured.nextCursor);
            next.loadMoreError = captured.loadMoreError;
            next.refreshError = error;
        } else {
            // The tab shows its own fixed text for a first load that failed; the error is not kept.
            next.phase = CallHistoryLoadPhase::failed;
        }
        // An exception leaving the coroutine here would skip `done.complete()` and leave the
        // callers waiting.
        try {
            self->setState(std::move(next));
        } catch (const std::exception& failure) {
            qWarning() << "calls: a call history listener failed:" << failure.what();
        }
    }
    // Reached even when the controller is gone or the answer is stale.
    done.complete();
}

QCoro::Task<void> CallHistoryController::runNextPage(QPointer<CallHistoryController> self,
                                                     std::shared_ptr<CallHistoryRepository> repository,
                                                     std::uint64_t request, std::int64_t generation,
                                                     CallHistoryState captured, async::Completer<void> done) {
    std::optional<QList<CallHistoryItem>> merged;
    std::optional<QString> cursor;
    std::exception_ptr error;
    if (self && self->isCurrent(generation)) {
        try {
            CallHistoryPage answer = co_await repository->getCallHistory(captured.nextCursor);
            // Merges into the captured list, which is still the shown one if the generation check
            // below passes.
            merged = detail::mergePage(captured.items, answer.items);
            cursor = std::move(answer.nextCursor);
        } catch (...) {
            error = std::current_exception();
        }
    }
    // Say request 2 is a next page, request 3 a reload that resets the slot, and request 4 the
    // next page after it. If 2 answers last, the slot holds 4 and stays.
    if (self && self->_nextPage && self->_nextPage->request == request) self->_nextPage.reset();
    // A reload started meanwhile has moved the generation on, so its list is never extended with
    // a page of the list it replaced.
    if (self && self->isCurrent(generation) && !self->state().isRefreshing) {
        CallHistoryState next;
        next.phase = CallHistoryLoadPhase::loaded;
        next.refreshError = captured.refreshError;
        if (merged) {
            next.items = std::move(*merged);
            next.nextCursor = std::move(cursor);
        } else {
            // The cursor stays, so that a retry asks for the same page.
            next.items = std::move(captured.items);
            next.nextCursor = std::move(captured.nextCursor);
            next.loadMoreError = error;
        }
        try {
            self->setState(std::move(next));
        } catch (const std::exception& failure) {
            qWarning() << "calls: a call history listener failed:" << failure.what();
        }
    }
    done.complete();
}

// Both providers share the identity scope, so the repository and the controller using it belong to
// the same signed-in person.
const state::Provider<std::shared_ptr<CallHistoryRepository>> callHistoryRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<CallHistoryRepository> {
        return std::make_shared<RemoteCallHistoryRepository>(ref.watch(auth::authApiClientProvider));
    },
    {.name = QStringLiteral("callHistoryRepository"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerProvider<CallHistoryController> callHistoryControllerProvider{
    [](state::Ref& ref) {
        // The signed-in identity as the authentication state names it, as long as it is the one
        // this session scope was opened for; a scope about to close serves nobody.
        const auth::AuthenticatedSessionIdentity scopeIdentity = ref.watch(auth::sessionIdentityProvider);
        std::optional<auth::AuthenticatedSessionIdentity> identity =
            ref.watch(auth::sessionAuthStateProvider).sessionIdentity();
        // On a mismatch the controller is still built, but without an identity, so it never sends
        // a request.
        if (identity != scopeIdentity) identity.reset();

        const std::shared_ptr<CallHistoryRepository> repository = ref.watch(callHistoryRepositoryProvider);
        if (identity) {
            // The repository is prepared before the controller exists, so no load can reach it
            // ahead of its session.
            repository->activateSession(*identity);
        } else {
            repository->clearSession();
        }
        auto controller = std::make_unique<CallHistoryController>(repository, identity);
        // The `QPointer` covers a controller destroyed before this callback runs; if its
        // destructor calls `dispose()` later, the second call returns at once.
        ref.onDispose([target = QPointer<CallHistoryController>(controller.get())] {
            if (target) target->dispose();
        });
        return controller;
    },
    {.name = QStringLiteral("callHistoryController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::calls
