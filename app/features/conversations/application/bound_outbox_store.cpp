/*
 * Guards each outbox call by testing the binding on both sides of the history's answer. An
 * operation runs check(), hands the bound identity and its arguments to the history, waits, then
 * runs check() again before returning. The session can change during the wait, so the first test
 * says nothing about the moment the answer arrives.
 */
#include "features/conversations/application/bound_outbox_store.h"

#include "features/conversations/application/local_outbox_view.h"

namespace trivalo::conversations {

BoundOutboxStore::BoundOutboxStore(std::shared_ptr<LocalHistoryOutboxAccess> history,
                                   auth::StoredAuthenticatedSession identity, std::function<bool()> isCurrent)
    : _history(std::move(history)), _identity(std::move(identity)), _isCurrent(std::move(isCurrent)) {}

// An empty test function counts as no longer current, and is looked at first because calling an
// empty std::function would itself throw. Called inside a coroutine, the exception reaches whoever
// awaits the operation's task.
void BoundOutboxStore::check() const {
    if (!_isCurrent || !_isCurrent() || !_history->localStorageReady()) {
        throw LocalOutboxException(local_outbox_codes::sessionChanged);
    }
}

// Each operation is a member coroutine: the caller holds the store (a shared pointer) for as long
// as it awaits, so `this` outlives every suspension.
QCoro::Task<std::vector<history::OutboxRecord>> BoundOutboxStore::outgoing() {
    check();
    std::vector<history::OutboxRecord> records = co_await _history->outgoing(_identity);
    check();
    co_return records;
}

QCoro::Task<history::OutboxRecord> BoundOutboxStore::enqueue(history::OutboxRecord record,
                                                             std::optional<QString> sentDraft) {
    check();
    history::OutboxRecord stored =
        co_await _history->enqueueOutgoing(_identity, std::move(record), std::move(sentDraft));
    // A throw here does not undo the enqueue: the history has already answered, and the caller
    // just never receives the stored record.
    check();
    co_return stored;
}

QCoro::Task<std::optional<bool>> BoundOutboxStore::available(QString conversationId) {
    check();
    const std::optional<bool> answer = co_await _history->conversationAvailable(_identity, std::move(conversationId));
    check();
    // None passes through unchanged, so callers can tell it from a definite false.
    co_return answer;
}

QCoro::Task<std::optional<history::OutboxRecord>> BoundOutboxStore::dispatch(QString clientId) {
    check();
    std::optional<history::OutboxRecord> record = co_await _history->markOutgoingDispatched(_identity, std::move(clientId));
    check();
    co_return record;
}

QCoro::Task<void> BoundOutboxStore::confirm(QString clientId, history::VersionedPayload confirmation) {
    check();
    co_await _history->confirmOutgoing(_identity, std::move(clientId), std::move(confirmation));
    check();
}

QCoro::Task<void> BoundOutboxStore::fail(QString clientId) {
    check();
    co_await _history->failOutgoing(_identity, std::move(clientId));
    check();
}

QCoro::Task<bool> BoundOutboxStore::cancel(QString clientId) {
    check();
    const bool cancelled = co_await _history->cancelOutgoing(_identity, std::move(clientId));
    check();
    co_return cancelled;
}

}  // namespace trivalo::conversations
