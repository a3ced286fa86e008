/*
 * Loads the shared content of one conversation page by page and publishes each step as a complete
 * new state. The public calls test their guards and then start a static coroutine that reaches the
 * controller only through a QPointer. A refresh, a filter change and disposal raise `_generation`,
 * while a further page runs under the number already in force. After its await a page load
 * compares generation and filter before it publishes, so a late answer cannot overwrite a newer
 * list.
 */
#include "features/conversations/application/shared_content/shared_content_controller.h"

#include "base/exception.h"
#include "base/json_reading.h"

#include <QSet>

namespace trivalo::conversations {

// For the ids a, b, a the result is a, b: an item already listed keeps its place when a later page
// repeats it.
QList<SharedContentItem> deduplicateSharedContent(const QList<SharedContentItem>& items) {
    QList<SharedContentItem> kept;
    kept.reserve(items.size());
    QSet<QString> seen;
    for (const SharedContentItem& item : items) {
        if (seen.contains(item.attachmentId)) continue;
        seen.insert(item.attachmentId);
        kept.append(item);
    }
    return kept;
}

SharedContentController::SharedContentController(std::shared_ptr<SharedContentRepository> repository,
                                                 QString conversationId,
                                                 std::optional<auth::AuthenticatedSessionIdentity> identity,
                                                 QObject* parent)
    : state::Controller<SharedContentState>(SharedContentState{}, parent),
      _repository(std::move(repository)),
      _conversationId(std::move(conversationId)),
      _identity(std::move(identity)) {
    if (!_identity) {
        _repository->clearSession();
        return;
    }
    // The session has to be active before refresh(), whose coroutine starts at once and can reach
    // fetchPage() before this constructor returns.
    _repository->activateSession(*_identity);
    refresh();
}

SharedContentController::~SharedContentController() { dispose(); }

// The null test has to come first: the QPointer empties when the controller is destroyed during an
// await.
bool SharedContentController::isCurrent(const Self& self, std::int64_t generation, SharedContentFilter filter) {
    return self && !self->_disposed && self->_generation == generation && self->state().filter == filter;
}

async::Future<void> SharedContentController::refresh() {
    if (!_identity || _disposed) return async::Future<void>::ready();
    if (_refreshInFlight) return *_refreshInFlight;
    // A new number also outdates a further page still under way, so its items are not appended to
    // the reloaded list.
    const std::int64_t generation = ++_generation;
    _refreshGeneration = generation;
    async::Future<void> running = async::toFuture(runRefresh(Self(this), generation, state().filter));
    // A page that was already there ends the refresh before it could be kept: nothing is in flight.
    if (_refreshGeneration == generation) _refreshInFlight = running;
    return running;
}

QCoro::Task<void> SharedContentController::runRefresh(Self self, std::int64_t generation, SharedContentFilter filter) {
    auto loading = loadFirst(self, generation, filter, false);
    co_await std::move(loading);
    // Only the refresh that still holds the mark clears it. If refresh 3 is overtaken by a filter
    // change (4) and a new refresh (5), the end of 3 finds 5 here and leaves the newer future
    // alone.
    if (self && self->_refreshGeneration == generation) {
        self->_refreshGeneration.reset();
        self->_refreshInFlight.reset();
    }
}

async::Future<void> SharedContentController::selectFilter(SharedContentFilter filter) {
    if (!_identity || _disposed || filter == state().filter) return async::Future<void>::ready();
    const std::int64_t generation = ++_generation;
    // The refresh still running keeps going, but its page no longer counts.
    _refreshGeneration.reset();
    _refreshInFlight.reset();
    // Built from scratch, not copied, so the items, cursor and errors of the former filter are
    // gone while the first page loads.
    SharedContentState loading;
    loading.filter = filter;
    loading.isLoading = true;
    setState(std::move(loading));
    return async::toFuture(loadFirst(Self(this), generation, filter, true));
}

QCoro::Task<void> SharedContentController::loadFirst(Self self, std::int64_t generation, SharedContentFilter filter,
                                                     bool loadingShown) {
    if (!loadingShown) {
        SharedContentState loading;
        loading.filter = filter;
        loading.isLoading = true;
        self->setState(std::move(loading));
    }
    // This copy keeps the repository alive across the await even if the controller goes in the
    // meantime.
    const std::shared_ptr<SharedContentRepository> repository = self->_repository;
    SharedContentPage page;
    bool failed = false;
    try {
        auto fetching = repository->fetchPage(self->_conversationId, filter, std::nullopt);
        page = co_await std::move(fetching);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!isCurrent(self, generation, filter)) co_return;
    // After a failure this leaves an empty list with `hasMore` false, so loadMore() does nothing
    // until a refresh or another filter succeeds.
    SharedContentState next;
    next.filter = filter;
    if (failed) {
        next.error = QString::fromUtf8(kSharedContentLoadFailed);
    } else {
        next.items = deduplicateSharedContent(page.items);
        next.hasMore = page.hasMore;
        next.nextCursor = page.nextCursor;
    }
    self->setState(std::move(next));
}

async::Future<void> SharedContentController::loadMore(bool retry) {
    const SharedContentState& now = state();
    if (!_identity || _disposed || now.isLoading || now.isLoadingMore || !now.hasMore ||
        (now.paginationError && !retry) || !now.nextCursor || now.nextCursor->isEmpty()) {
        return async::Future<void>::ready();
    }
    // Taken by value, so the cursor does not depend on `now` once setState() replaces the state.
    const QString cursor = *now.nextCursor;
    SharedContentState loading = now;
    loading.isLoadingMore = true;
    loading.paginationError.reset();
    setState(std::move(loading));
    // The generation is passed on without being raised: the page belongs to the list on show and
    // is outdated together with it.
    return async::toFuture(loadNext(Self(this), _generation, state().filter, cursor));
}

QCoro::Task<void> SharedContentController::loadNext(Self self, std::int64_t generation, SharedContentFilter filter,
                                                    QString cursor) {
    const std::shared_ptr<SharedContentRepository> repository = self->_repository;
    SharedContentPage page;
    bool failed = false;
    try {
        auto fetching = repository->fetchPage(self->_conversationId, filter, cursor);
        page = co_await std::move(fetching);
        // A page that claims more but names no new cursor would ask for itself forever.
        if (page.hasMore && (!page.nextCursor || *page.nextCursor == cursor)) {
            // Caught just below, so it ends like a failed request: items and old cursor stay, and
            // a retry asks for the same page.
            throw formatting::FormatException(QStringLiteral("Invalid pagination cursor."));
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (!isCurrent(self, generation, filter)) co_return;
    SharedContentState next = self->state();
    next.isLoadingMore = false;
    if (failed) {
        next.paginationError = QString::fromUtf8(kSharedContentLoadFailed);
    } else {
        // Pages may overlap: a, b held and b, c fetched give a, b, c.
        next.items = deduplicateSharedContent(next.items + page.items);
        next.hasMore = page.hasMore;
        next.nextCursor = page.nextCursor;
    }
    self->setState(std::move(next));
}

void SharedContentController::dispose() {
    // The provider's disposal callback and the destructor may both come here; the second call
    // changes nothing.
    if (_disposed) return;
    _disposed = true;
    ++_generation;
    _refreshGeneration.reset();
    _refreshInFlight.reset();
}

}  // namespace trivalo::conversations
