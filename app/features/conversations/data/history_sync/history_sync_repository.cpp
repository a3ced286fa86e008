/*
 * Reads the three history-sync resources through the ApiClient and reports failed reads as
 * HistorySyncRepositoryException. Each public read gives runRead a path, a query builder and a
 * parser; runRead waits for a slot, sends the request, parses the body on the background pool and
 * returns the page. All reads of a repository share one State, which holds the slots, the queue of
 * waiting reads and two flags that end its use for good. A slot is given back when the exchange
 * has drained, not when its response arrives. The session is tested again after each wait, so a
 * page that comes too late is dropped.
 */
#include "features/conversations/data/history_sync/history_sync_repository.h"

#include "core/async/background_work.h"
#include "core/async/completer.h"
#include "features/conversations/data/history_sync/history_sync_protocol_exception.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"

#include <deque>

namespace trivalo::conversations {

namespace codes = history_sync_repository_codes;
namespace hs = history_sync;
using network::ApiErrorKind;
using network::ApiException;
using network::Json;
using network::QueryParameters;

// A status outside 100 to 599 is treated as none: 0 gives "null" in the text and leaves statusCode
// unset. The wait time is kept only with the rateLimited code, whatever the caller passes. The
// base class reads code before it is moved into the member, since bases are built first.
HistorySyncRepositoryException::HistorySyncRepositoryException(QString code,
                                                               std::optional<int> statusCode,
                                                               std::optional<int> retryAfterSeconds)
    : Exception(QStringLiteral("HistorySyncRepositoryException(%1, %2)")
                    .arg(code,
                         statusCode && *statusCode >= 100 && *statusCode <= 599 ? QString::number(*statusCode)
                                                                                 : QStringLiteral("null"))),
      _code(std::move(code)) {
    if (statusCode && *statusCode >= 100 && *statusCode <= 599) _statusCode = statusCode;
    if (_code == codes::rateLimited) _retryAfterSeconds = retryAfterSeconds;
}

// Each running read holds a shared pointer to this, so it can outlive the repository. The client
// is only borrowed and must outlive the reads. The fields have no lock, so the code that touches
// them counts on running on one thread.
struct HistorySyncRepository::State {
    network::ApiClient* client = nullptr;
    QString userId;
    std::function<bool()> isCurrent;
    // Both flags only ever go from clear to set.
    bool stale = false;
    bool drainFailed = false;
    // Exchanges started and not yet drained, and the reads waiting for one of them to drain, first
    // come first served.
    int open = 0;
    std::deque<async::Completer<void>> waiting;

    // Returns a ready future if a slot is free. Otherwise the read joins the queue without raising
    // open, because the slot it will get is already counted.
    async::Future<void> takeSlot() {
        if (open < HistorySyncRepository::maxExchanges) {
            ++open;
            return async::Future<void>::ready();
        }
        async::Completer<void> turn;
        waiting.push_back(turn);
        return turn.future();
    }
    // A drained exchange hands its slot to the longest-waiting read.
    void releaseSlot() {
        if (waiting.empty()) {
            --open;
            return;
        }
        // open stays as it is: the slot changes hands without becoming free, so a newly arriving
        // read cannot slip in ahead of the queue. The entry is removed before complete(), which
        // may resume the waiting read and bring it back to this queue.
        async::Completer<void> next = waiting.front();
        waiting.pop_front();
        next.complete();
    }

    // A missing test or one that throws counts as an ended session. The first negative answer is
    // final, and isCurrent is not asked again after it.
    bool current() {
        if (stale) return false;
        bool answer = false;
        try {
            answer = isCurrent && isCurrent();
        } catch (...) {
            answer = false;
        }
        if (!answer) stale = true;
        return answer;
    }

    // The session comes first, so a read that meets both conditions reports sessionChanged.
    void check() {
        if (!current()) throw HistorySyncRepositoryException(codes::sessionChanged);
        if (drainFailed) throw HistorySyncRepositoryException(codes::drainUnavailable);
    }
};

namespace {

using State = HistorySyncRepository::State;

HistorySyncRepositoryException fromStatus(int status,
                                          const std::optional<QString>& serverCode,
                                          std::optional<int> retryAfterSeconds) {
    // A 409 with neither of the two server codes, like any status not listed, ends as httpError
    // with its status kept.
    switch (status) {
    case 401:
        return HistorySyncRepositoryException(codes::unauthorized, status);
    case 403:
        return HistorySyncRepositoryException(codes::forbidden, status);
    case 409:
        if (serverCode == QLatin1String("HISTORY_RESET_REQUIRED")) {
            return HistorySyncRepositoryException(codes::resetRequired, status);
        }
        if (serverCode == QLatin1String("HISTORY_CURSOR_AHEAD")) {
            return HistorySyncRepositoryException(codes::cursorAhead, status);
        }
        break;
    case 429:
        return HistorySyncRepositoryException(codes::rateLimited, status, retryAfterSeconds);
    default:
        break;
    }
    return HistorySyncRepositoryException(codes::httpError, status);
}

// Rethrows the stored exception to sort it by type. Errors that already carry a repository code
// pass unchanged. For an ApiException a status code outweighs the kind, and whatever matches
// nothing falls through to transportError.
HistorySyncRepositoryException translate(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HistorySyncRepositoryException& error) {
        return error;
    } catch (const HistorySyncProtocolException&) {
        // The detailed protocol code stays inside: callers only need to know the answer was bad.
        return HistorySyncRepositoryException(codes::invalidResponse);
    } catch (const ApiException& error) {
        if (error.statusCode()) return fromStatus(*error.statusCode(), error.code(), error.retryAfterSeconds());
        switch (error.kind()) {
        case ApiErrorKind::network:
            return HistorySyncRepositoryException(codes::networkError);
        case ApiErrorKind::timeout:
            return HistorySyncRepositoryException(codes::timeout);
        case ApiErrorKind::server:
            return HistorySyncRepositoryException(codes::httpError);
        case ApiErrorKind::invalidResponse:
            return HistorySyncRepositoryException(codes::invalidResponse);
        }
    } catch (...) {
    }
    return HistorySyncRepositoryException(codes::transportError);
}

[[noreturn]] void invalidRequest() { throw HistorySyncRepositoryException(codes::invalidRequest); }

// Without a cursor the parameter is left out. The limit is passed in because projection cursors
// have a maximum length of their own.
void addCursor(QueryParameters& query, const std::optional<QString>& cursor, int maxLength) {
    if (!cursor) return;
    if (!hs::isCursorText(*cursor, maxLength)) invalidRequest();
    query.append({QStringLiteral("cursor"), *cursor});
}

void checkEpoch(const std::optional<QString>& epoch) {
    if (epoch && !hs::isEpoch(*epoch)) invalidRequest();
}

// Uses the same bounds as the projection parser, so a limit that it would refuse is stopped before
// a request goes out.
QueryParameters baseQuery(int limit) {
    if (limit < 1 || limit > hs::maxPageSize) invalidRequest();
    return {{QStringLiteral("limit"), QString::number(limit)},
            {QStringLiteral("schemaVersion"), QString::number(hs::schemaVersion)}};
}

// One queued read: the steps of every resource, with its path, query and parser.
template<class Page>
QCoro::Task<Page> runRead(std::shared_ptr<State> state,
                          QString path,
                          std::function<QueryParameters()> buildQuery,
                          std::function<Page(const Json&)> parse) {
    // A read asked for after the session ended fails here, before anything is queued.
    state->check();

    // From here on the read owes one releaseSlot. That is why errors are caught and kept in
    // failure instead of leaving the coroutine directly.
    const async::Future<void> slot = state->takeSlot();
    co_await slot;

    std::optional<async::Future<void>> drained;
    std::optional<Page> page;
    std::exception_ptr failure;
    try {
        // The wait for a slot can be long, and in the meantime the session may have ended or the
        // drain of another exchange may have failed.
        state->check();
        QueryParameters query = buildQuery();
        state->check();

        std::optional<network::ApiReadOperation<Json>> operation;
        try {
            // The test handed to the client holds only a weak pointer, so it does not keep the
            // State alive. A State that is gone counts as an ended session.
            std::weak_ptr<State> weak = state;
            network::IsCurrent test = [weak] {
                const auto alive = weak.lock();
                return alive && alive->current();
            };
            operation.emplace(state->client->getWithDrain(path, std::move(test), std::move(query)));
        } catch (...) {
            // Without an operation there is no drained future, so nothing tells when this exchange
            // is over. The flag makes later reads fail with drainUnavailable.
            state->drainFailed = true;
            throw;
        }
        // Copied out before the response is awaited, so that a failed response still leaves the
        // drain to wait for.
        drained = operation->drained;
        const async::Future<network::ApiResponse<Json>> responseFuture = operation->response;
        network::ApiResponse<Json> response = co_await responseFuture;
        state->check();
        // Only 200 carries a page; even another success such as 204 becomes httpError.
        if (response.statusCode != 200) {
            const auto retryAfter = response.headers.value(QStringLiteral("retry-after"));
            throw fromStatus(response.statusCode, std::nullopt,
                             response.statusCode == 429 ? network::parseRetryAfterSeconds(retryAfter)
                                                        : std::nullopt);
        }
        // Reading a page of a hundred messages strictly is pure work on the body: the pool does
        // it, with the body copied in, while the window keeps drawing.
        auto parsing = async::runInBackground<Page>(
            [parse = std::move(parse), body = std::move(response.data)] { return parse(body); });
        page.emplace(co_await parsing);
        // The session may have ended while the pool was parsing, and then the finished page is
        // thrown away.
        state->check();
    } catch (...) {
        failure = std::current_exception();
    }

    // The slot is free again only once nothing of this exchange can still arrive.
    if (drained) {
        // The read does not wait for the drain itself; these callbacks return the slot later, and
        // do nothing if the State is gone by then.
        std::weak_ptr<State> weak = state;
        drained->then(
            [weak] {
                if (const auto alive = weak.lock()) alive->releaseSlot();
            },
            [weak](std::exception_ptr) {
                if (const auto alive = weak.lock()) {
                    // Set before the slot is passed on, so that the read woken by it finds the
                    // flag. That read fails its check, has no drain of its own and frees the slot
                    // below, which wakes the next one, until the queue is empty.
                    alive->drainFailed = true;
                    alive->releaseSlot();
                }
            });
    } else {
        state->releaseSlot();
    }

    if (failure) {
        // An ended session hides the real cause: a timeout that surfaces after the session changed
        // is reported as sessionChanged.
        if (!state->current()) throw HistorySyncRepositoryException(codes::sessionChanged);
        throw translate(failure);
    }
    // Without a failure the try block ran to its end, so page is set.
    co_return std::move(*page);
}

}  // namespace

// A malformed user id throws invalidRequest here, before any read can start. isCurrent is stored
// but not called yet.
HistorySyncRepository::HistorySyncRepository(network::ApiClient& client,
                                             QString userId,
                                             std::function<bool()> isCurrent)
    : _state(std::make_shared<State>()) {
    if (!hs::isObjectId(userId)) invalidRequest();
    _state->client = &client;
    _state->userId = std::move(userId);
    _state->isCurrent = std::move(isCurrent);
}

HistorySyncRepository::~HistorySyncRepository() = default;

QString HistorySyncRepository::userId() const { return _state->userId; }

QCoro::Task<HistorySyncChangesPage> HistorySyncRepository::changes(std::optional<QString> cursor,
                                                                   std::optional<QString> epoch) {
    // Copied so that the parser, which runs on the pool, does not read the shared State there. The
    // lambdas likewise capture by value, because they run after this function has returned or
    // while the read is suspended.
    const QString userId = _state->userId;
    return runRead<HistorySyncChangesPage>(
        _state, QStringLiteral("/api/v1/history-sync/changes"),
        [cursor, epoch] {
            // The feed validates the epoch but never sends it: the cursor already carries it.
            checkEpoch(epoch);
            QueryParameters query = baseQuery(hs::maxPageSize);
            addCursor(query, cursor, hs::maxCursorLength);
            return query;
        },
        [cursor, epoch, userId](const Json& body) {
            return HistorySyncChangesPage::parse(body, epoch, userId, cursor);
        });
}

// Works like changes, except that the epoch, when given, is sent in the query as well as compared
// with the answer.
QCoro::Task<HistorySyncCatalogPage> HistorySyncRepository::catalog(std::optional<QString> cursor,
                                                                   std::optional<QString> epoch) {
    const QString userId = _state->userId;
    return runRead<HistorySyncCatalogPage>(
        _state, QStringLiteral("/api/v1/history-sync/conversations"),
        [cursor, epoch] {
            checkEpoch(epoch);
            QueryParameters query = baseQuery(hs::maxPageSize);
            addCursor(query, cursor, hs::maxCursorLength);
            if (epoch) query.append({QStringLiteral("epoch"), *epoch});
            return query;
        },
        [cursor, epoch, userId](const Json& body) {
            return HistorySyncCatalogPage::parse(body, epoch, userId, cursor);
        });
}

QCoro::Task<HistorySyncProjection> HistorySyncRepository::projection(QString conversationId,
                                                                     int pageSize,
                                                                     std::optional<QString> cursor,
                                                                     std::optional<QString> epoch) {
    const QString userId = _state->userId;
    return runRead<HistorySyncProjection>(
        _state, QStringLiteral("/api/v1/history-sync/conversations/") + network::pathSegment(conversationId),
        [conversationId, pageSize, cursor, epoch] {
            // The id is tested only once the read has its slot, when the path has already been
            // built from it; a malformed one still stops the read before anything is sent.
            if (!hs::isObjectId(conversationId)) invalidRequest();
            checkEpoch(epoch);
            QueryParameters query = baseQuery(pageSize);
            addCursor(query, cursor, hs::maxProjectionCursorLength);
            if (epoch) query.append({QStringLiteral("epoch"), *epoch});
            return query;
        },
        [conversationId, pageSize, cursor, epoch, userId](const Json& body) {
            // The parser gets the same page size as the query, because it judges by it whether a
            // page is full and how many messages it may hold.
            return HistorySyncProjection::parse(body, conversationId, epoch, userId, cursor, pageSize);
        });
}

}  // namespace trivalo::conversations
