#pragma once

#include "core/async/completer.h"
#include "core/session/auth_state.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/calls/data/remote_call_history_repository.h"
#include "features/calls/domain/call_history.h"

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace trivalo::calls {

struct CallHistoryState {
    CallHistoryLoadPhase phase = CallHistoryLoadPhase::idle;
    // The items the tab shows; each state holds its own copy.
    QList<CallHistoryItem> items;
    // The next page's cursor; none on the last page and before the first page.
    std::optional<QString> nextCursor;
    // A first-page reload runs while the loaded items stay visible.
    bool isRefreshing = false;
    // A next-page request runs.
    bool isLoadingMore = false;
    // The failure of the last reload of a loaded list (an ApiException, or a
    // CallHistoryPageConflictException), or null.
    std::exception_ptr refreshError;
    // The failure of the last next-page request, or null.
    std::exception_ptr loadMoreError;

    // Idle, empty, no cursor, no flag, no error.
    static CallHistoryState initial() { return {}; }

    friend bool operator==(const CallHistoryState&, const CallHistoryState&) = default;
};

// The Calls tab's list: the first page, reloads that keep the list visible, and next pages
// appended without repeating a call. No operation fails its caller: every failure ends up in the
// state. A result that arrives after a reload started, or after dispose, is dropped.
class CallHistoryController final : public state::Controller<CallHistoryState> {
    Q_OBJECT
public:
    // `identity` is the session the controller serves for its whole life; without one it stays
    // idle. The repository is not bound here (the provider does that).
    CallHistoryController(std::shared_ptr<CallHistoryRepository> repository,
                          std::optional<auth::AuthenticatedSessionIdentity> identity,
                          QObject* parent = nullptr);
    ~CallHistoryController() override;

    // The first page, unless the list is loaded already; joins a first page in flight.
    async::Future<void> loadInitial();
    // The first page again, also over a loaded list; joins a first page in flight.
    async::Future<void> refresh();
    // The page after the cursor, only over a loaded list with a cursor and no request running;
    // joins a next page in flight.
    async::Future<void> loadMore();
    // Drops every result still in flight; the state stays as it is.
    void dispose();

    bool isDisposed() const { return _disposed; }
    const std::optional<auth::AuthenticatedSessionIdentity>& identity() const { return _identity; }

private:
    // One running request: the future its callers share and the number that tells it apart from
    // a later request of the same kind.
    struct Pending {
        async::Future<void> done;
        std::uint64_t request = 0;
    };

    async::Future<void> startFirstPage();
    async::Future<void> loadNextPage();
    static QCoro::Task<void> runFirstPage(QPointer<CallHistoryController> self,
                                          std::shared_ptr<CallHistoryRepository> repository, std::uint64_t request,
                                          std::int64_t generation, bool reload, CallHistoryState captured,
                                          async::Completer<void> done);
    static QCoro::Task<void> runNextPage(QPointer<CallHistoryController> self,
                                         std::shared_ptr<CallHistoryRepository> repository, std::uint64_t request,
                                         std::int64_t generation, CallHistoryState captured,
                                         async::Completer<void> done);
    // The one check every result passes before it is published.
    bool isCurrent(std::int64_t generation) const { return !_disposed && _generation == generation; }

    std::shared_ptr<CallHistoryRepository> _repository;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    std::int64_t _generation = 0;
    std::optional<Pending> _firstPage;
    std::optional<Pending> _nextPage;
    std::uint64_t _requests = 0;
    bool _disposed = false;
};

// ---- session scope (state::ScopeKind::Identity), both released when nothing watches them --------

// The session's history over its authenticated REST client; unbound, generation 0.
extern const state::Provider<std::shared_ptr<CallHistoryRepository>> callHistoryRepositoryProvider;

// The history of the open session's identity, in the initial state. Building it binds the shared
// repository to that identity again, so a request of an earlier controller still in flight is
// answered as belonging to an ended session.
extern const state::ControllerProvider<CallHistoryController> callHistoryControllerProvider;

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::CallHistoryState)
