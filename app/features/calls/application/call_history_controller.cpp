#include "features/calls/application/call_history_controller.h"

#include "core/session/session_providers.h"
#include "core/session/session_scope.h"

#include <QDebug>

namespace trivalo::calls {

CallHistoryController::CallHistoryController(std::shared_ptr<CallHistoryRepository> repository,
                                             std::optional<auth::AuthenticatedSessionIdentity> identity,
                                             QObject* parent)
    : state::Controller<CallHistoryState>(CallHistoryState::initial(), parent),
      _repository(std::move(repository)),
      _identity(std::move(identity)) {}

CallHistoryController::~CallHistoryController() { dispose(); }

async::Future<void> CallHistoryController::loadInitial() {
    if (_firstPage) return *_firstPage;
    if (_disposed || !_identity || state().phase == CallHistoryLoadPhase::loaded) return async::Future<void>::ready();
    return startFirstPage();
}

async::Future<void> CallHistoryController::refresh() {
    if (_firstPage) return *_firstPage;
    if (_disposed || !_identity) return async::Future<void>::ready();
    return startFirstPage();
}

async::Future<void> CallHistoryController::loadMore() {
    if (_nextPage) return *_nextPage;
    const CallHistoryState& current = state();
    if (_disposed || !_identity || current.phase != CallHistoryLoadPhase::loaded || current.isRefreshing ||
        current.isLoadingMore || !current.nextCursor) {
        return async::Future<void>::ready();
    }
    return loadNextPage();
}

void CallHistoryController::dispose() {
    if (_disposed) return;
    ++_generation;
    _firstPage.reset();
    _nextPage.reset();
    _disposed = true;
}

async::Future<void> CallHistoryController::startFirstPage() {
    const std::int64_t generation = ++_generation;
    const CallHistoryState captured = state();
    const bool reload = captured.phase == CallHistoryLoadPhase::loaded;
    // A reload replaces the whole list, so a next page still in flight has nothing left to extend.
    _nextPage.reset();

    CallHistoryState next;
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

    const std::uint64_t request = ++_requests;
    _firstPageRequest = request;
    auto future = async::toFuture(runFirstPage(this, _repository, request, generation, reload, captured));
    // A request that ended before this line must not be recorded as pending.
    if (_firstPageRequest == request) _firstPage = future;
    return future;
}

async::Future<void> CallHistoryController::loadNextPage() {
    const std::int64_t generation = _generation;
    const CallHistoryState captured = state();

    CallHistoryState next;
    next.phase = CallHistoryLoadPhase::loaded;
    next.items = captured.items;
    next.nextCursor = captured.nextCursor;
    next.isLoadingMore = true;
    next.refreshError = captured.refreshError;
    setState(std::move(next));

    const std::uint64_t request = ++_requests;
    _nextPageRequest = request;
    auto future = async::toFuture(runNextPage(this, _repository, request, generation, captured));
    if (_nextPageRequest == request) _nextPage = future;
    return future;
}

QCoro::Task<void> CallHistoryController::runFirstPage(QPointer<CallHistoryController> self,
                                                      std::shared_ptr<CallHistoryRepository> repository,
                                                      std::uint64_t request, std::int64_t generation, bool reload,
                                                      CallHistoryState captured) {
    std::optional<CallHistoryPage> page;
    std::exception_ptr error;
    try {
        CallHistoryPage answer = co_await repository->getCallHistory(std::nullopt);
        answer.items = detail::normalizePage(answer.items);
        page = std::move(answer);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (self->_firstPageRequest == request) {
        self->_firstPage.reset();
        self->_firstPageRequest = 0;
    }
    if (!self->isCurrent(generation)) co_return;

    CallHistoryState next;
    next.phase = CallHistoryLoadPhase::loaded;
    if (page) {
        // Items that earlier next pages added are dropped: the new first page starts the list over.
        next.items = std::move(page->items);
        next.nextCursor = std::move(page->nextCursor);
    } else if (reload) {
        next.items = std::move(captured.items);
        next.nextCursor = std::move(captured.nextCursor);
        next.loadMoreError = captured.loadMoreError;
        next.refreshError = error;
    } else {
        // The tab shows its own fixed text for a first load that failed; the error is not kept.
        next.phase = CallHistoryLoadPhase::failed;
    }
    self->setState(std::move(next));
}

QCoro::Task<void> CallHistoryController::runNextPage(QPointer<CallHistoryController> self,
                                                     std::shared_ptr<CallHistoryRepository> repository,
                                                     std::uint64_t request, std::int64_t generation,
                                                     CallHistoryState captured) {
    std::optional<QList<CallHistoryItem>> merged;
    std::optional<QString> cursor;
    std::exception_ptr error;
    try {
        CallHistoryPage answer = co_await repository->getCallHistory(captured.nextCursor);
        merged = detail::mergePage(captured.items, answer.items);
        cursor = std::move(answer.nextCursor);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (self->_nextPageRequest == request) {
        self->_nextPage.reset();
        self->_nextPageRequest = 0;
    }
    if (!self->isCurrent(generation) || self->state().isRefreshing) co_return;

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
    self->setState(std::move(next));
}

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
        if (identity != scopeIdentity) identity.reset();

        const std::shared_ptr<CallHistoryRepository> repository = ref.watch(callHistoryRepositoryProvider);
        if (identity) {
            repository->activateSession(*identity);
        } else {
            repository->clearSession();
        }
        auto controller = std::make_unique<CallHistoryController>(repository, identity);
        ref.onDispose([target = QPointer<CallHistoryController>(controller.get())] {
            if (target) target->dispose();
        });
        return controller;
    },
    {.name = QStringLiteral("callHistoryController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::calls
