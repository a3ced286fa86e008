/*
 * Each operation counts itself, then calls throwIfFailing with its own one-shot slot, and reaches
 * _entries only if that returns. Failed calls are therefore counted too. The throw happens inside
 * the coroutine, so the caller meets it when awaiting the task.
 */
#include "support/fake_secure_store.h"

namespace trivalo::platform {

void FakeSecureStore::throwIfFailing(std::optional<QString>& once) {
    if (_failAll) {
        throw SecureStoreException(*_failAll);
    }
    if (once) {
        // Copied out first, since reset destroys the stored text. _failAll is tested before this,
        // so a one-shot failure stays armed until a call made after _failAll is cleared.
        const QString message = *once;
        once.reset();
        throw SecureStoreException(message);
    }
}

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key) {
    ++_reads;
    throwIfFailing(_failRead);
    const auto found = _entries.constFind(key);
    if (found == _entries.constEnd()) {
        co_return std::nullopt;
    }
    co_return found.value();
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value) {
    ++_writes;
    throwIfFailing(_failWrite);
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<void> FakeSecureStore::remove(QString key) {
    ++_removes;
    throwIfFailing(_failRemove);
    _entries.remove(key);
    co_return;
}

void FakeSecureStore::failNextRead(QString message) {
    _failRead = std::move(message);
}

void FakeSecureStore::failNextWrite(QString message) {
    _failWrite = std::move(message);
}

void FakeSecureStore::failNextRemove(QString message) {
    _failRemove = std::move(message);
}

void FakeSecureStore::failEverything(std::optional<QString> message) {
    _failAll = std::move(message);
}

}  // namespace trivalo::platform
