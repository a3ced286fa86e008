/*
 * Sends a DELETE for one change, then runs the after-mutation step, and gives concurrent callers
 * with the same key one shared future. A public method builds the key and path, start() registers
 * the future and posts runOperation(), which runs mutate() and drops the in-flight entry when it
 * ends. The accepted set is separate from the in-flight table: a key stays in it when the
 * follow-up fails, so the next call for that key goes straight to the follow-up.
 */
#include "features/conversations/data/history_mutation_repository.h"

#include "base/json_reading.h"
#include "core/async/scheduler.h"

#include <QUrl>

namespace trivalo::conversations {

// Held by every running operation as well as by the repository: an operation that outlives a
// rebuilt repository still settles its own bookkeeping, and its currency test refuses the rest.
struct HistoryMutationRepository::Shared {
    std::shared_ptr<network::ApiClient> client;
    IsCurrent isCurrent;
    AfterMutation afterMutation;
    struct InFlight {
        // Tells an operation whether the entry under its key is still its own, so it erases no
        // other.
        uint64_t serial = 0;
        async::Future<void> operation;
    };
    QHash<QString, InFlight> inFlight;
    QSet<QString> accepted;
    uint64_t nextSerial = 0;
};

namespace {

using Shared = HistoryMutationRepository::Shared;

void checkCurrent(const Shared& shared) {
    // An empty callback counts as a changed session.
    if (!shared.isCurrent || !shared.isCurrent()) {
        throw async::StateError(QStringLiteral("history_mutation_session_changed"));
    }
}

bool isEmptyNoContent(const network::ApiResponse<network::Json>& response) {
    return response.statusCode == 204 && response.data.is_null();
}

QCoro::Task<void> mutate(std::shared_ptr<Shared> shared, QString key, QString path) {
    checkCurrent(*shared);
    if (!shared->accepted.contains(key)) {
        auto sent = shared->client->deleteForSession(path, shared->isCurrent);
        const network::ApiResponse<network::Json> response = co_await sent;
        // Tested before the response is judged, so a session that ended during the request is
        // reported as such and its key is not recorded as accepted.
        checkCurrent(*shared);
        if (!isEmptyNoContent(response)) throw formatting::FormatException(QStringLiteral("Invalid history mutation response"));
        shared->accepted.insert(key);
    }
    auto settled = shared->afterMutation();
    co_await settled;
    // A session that ended during the follow-up throws here, which leaves the key in accepted.
    checkCurrent(*shared);
    shared->accepted.remove(key);
}

QCoro::Task<void> runOperation(std::shared_ptr<Shared> shared, QString key, QString path, uint64_t serial) {
    std::exception_ptr failure;
    try {
        auto operation = mutate(shared, key, path);
        co_await operation;
    } catch (...) {
        // Held rather than passed on at once, so the in-flight entry is gone before the shared
        // future fails; a caller that retries on that failure gets a new operation, not the failed
        // one.
        failure = std::current_exception();
    }
    if (auto running = shared->inFlight.find(key); running != shared->inFlight.end() && running->serial == serial) {
        shared->inFlight.erase(running);
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> awaitOperation(async::Future<void> operation) { co_await operation; }

// Keeps an id within one path segment: "a/b" becomes "a%2Fb".
QString encoded(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

}  // namespace

HistoryMutationRepository::HistoryMutationRepository(std::shared_ptr<network::ApiClient> client,
                                                     IsCurrent isCurrent, AfterMutation afterMutation)
    : _shared(std::make_shared<Shared>()) {
    _shared->client = std::move(client);
    _shared->isCurrent = std::move(isCurrent);
    _shared->afterMutation = std::move(afterMutation);
}

QCoro::Task<void> HistoryMutationRepository::clearGroupHistory(QString conversationId) {
    // The prefix keeps a group and a message with the same id from sharing an operation.
    return awaitOperation(start(QStringLiteral("group:") + conversationId,
                                QStringLiteral("/api/v1/conversations/") + encoded(conversationId) +
                                    QStringLiteral("/history")));
}

QCoro::Task<void> HistoryMutationRepository::hideMessage(QString messageId) {
    return awaitOperation(start(QStringLiteral("message:") + messageId,
                                QStringLiteral("/api/v1/messages/") + encoded(messageId) +
                                    QStringLiteral("/visibility")));
}

QSet<QString> HistoryMutationRepository::acceptedKeys() const { return _shared->accepted; }

async::Future<void> HistoryMutationRepository::start(const QString& key, const QString& path) {
    if (auto running = _shared->inFlight.find(key); running != _shared->inFlight.end()) return running->operation;
    async::Completer<void> completer;
    const uint64_t serial = ++_shared->nextSerial;
    _shared->inFlight.insert(key, Shared::InFlight{serial, completer.future()});
    // Started on a later turn, so callers in the same turn all find it in flight.
    async::postToNextTurn([shared = _shared, key, path, serial, completer] {
        async::detail::settleFromTask<void>(runOperation(shared, key, path, serial), completer);
    });
    return completer.future();
}

}  // namespace trivalo::conversations
