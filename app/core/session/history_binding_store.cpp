#include "core/session/history_binding_store.h"

namespace trivalo::auth {

HistoryBindingStore::HistoryBindingStore(std::shared_ptr<SessionStore> sessions) : _sessions(std::move(sessions)) {}

bool HistoryBindingStore::stillWanted(int64_t epoch, const StillCurrent& isCurrent) const {
    if (_poisoned || _sessions->isListPreviewBlocked() || _sessions->storeEpoch() != epoch) return false;
    if (!isCurrent) return true;
    // A check that cannot answer is no confirmation.
    try {
        return isCurrent();
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> HistoryBindingStore::saveHistoryBinding(QString environmentId, StoredAuthenticatedSession session,
                                                          StillCurrent isCurrent) {
    const std::shared_ptr<HistoryBindingStore> keepAlive = weak_from_this().lock();
    const int64_t epoch = _sessions->storeEpoch();
    auto action = [this, environmentId, session, isCurrent, epoch](SessionMutation) {
        return saveLocked(environmentId, session, isCurrent, epoch);
    };
    auto locked = _sessions->mutationLock().run(std::move(action));
    co_return co_await std::move(locked);
}

QCoro::Task<bool> HistoryBindingStore::saveLocked(QString environmentId, StoredAuthenticatedSession session,
                                                  StillCurrent isCurrent, int64_t epoch) {
    if (!history_binding::isEnvironmentId(environmentId) || !history_binding::isBindable(session) ||
        !stillWanted(epoch, isCurrent)) {
        co_return false;
    }
    const std::optional<StoredAuthenticatedSession> active = co_await _sessions->readAuthenticatedSession();
    if (!stillWanted(epoch, isCurrent) || active != session) co_return false;
    const QString encoded = history_binding::encode(environmentId, session);
    bool failed = false;
    bool saved = false;
    try {
        auto verified = writeAndVerify(environmentId, session, isCurrent, epoch);
        saved = co_await std::move(verified);
    } catch (...) {
        failed = true;
    }
    if (!failed) co_return saved;
    // A rejection that fails poisons the store and reports that failure instead: the caller must
    // learn that a binding may be left behind, not just that the save did not happen.
    if (!_poisoned) {
        auto rejected = reject(encoded);
        co_await std::move(rejected);
    }
    throw SessionStoreException(history_binding_errors::saveFailed);
}

QCoro::Task<bool> HistoryBindingStore::writeAndVerify(QString environmentId, StoredAuthenticatedSession session,
                                                      StillCurrent isCurrent, int64_t epoch) {
    platform::SecureStore& store = _sessions->secureStore();
    const QString encoded = history_binding::encode(environmentId, session);
    co_await store.write(session_keys::historyBinding, encoded);
    if (stillWanted(epoch, isCurrent)) {
        const std::optional<QString> back = co_await store.read(session_keys::historyBinding);
        if (stillWanted(epoch, isCurrent) && back == encoded) {
            const std::optional<StoredAuthenticatedSession> active = co_await _sessions->readAuthenticatedSession();
            if (stillWanted(epoch, isCurrent) && active == session) co_return true;
        }
    }
    auto rejected = reject(encoded);
    co_await std::move(rejected);
    co_return false;
}

QCoro::Task<void> HistoryBindingStore::reject(QString written) {
    platform::SecureStore& store = _sessions->secureStore();
    bool failed = false;
    try {
        const std::optional<QString> current = co_await store.read(session_keys::historyBinding);
        // Someone else's later write is not ours to withdraw.
        if (current != written) co_return;
        co_await store.write(session_keys::historyBinding, history_binding::invalidatedText);
        const std::optional<QString> back = co_await store.read(session_keys::historyBinding);
        failed = back != history_binding::invalidatedText;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        _poisoned = true;
        throw SessionStoreException(history_binding_errors::invalidationFailed);
    }
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> HistoryBindingStore::readHistoryBinding(QString environmentId) {
    const std::shared_ptr<HistoryBindingStore> keepAlive = weak_from_this().lock();
    const int64_t epoch = _sessions->storeEpoch();
    auto action = [this, environmentId, epoch](SessionMutation) { return readLocked(environmentId, epoch); };
    auto locked = _sessions->mutationLock().run(std::move(action));
    co_return co_await std::move(locked);
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> HistoryBindingStore::readLocked(QString environmentId,
                                                                                        int64_t epoch) {
    if (!history_binding::isEnvironmentId(environmentId) || !stillWanted(epoch, {})) co_return std::nullopt;
    const std::optional<StoredAuthenticatedSession> active = co_await _sessions->readAuthenticatedSession();
    if (!stillWanted(epoch, {}) || !active || !history_binding::isBindable(*active)) co_return std::nullopt;
    const std::optional<QString> stored = co_await _sessions->secureStore().read(session_keys::historyBinding);
    if (!stillWanted(epoch, {}) || !stored) co_return std::nullopt;
    const std::optional<StoredAuthenticatedSession> bound = history_binding::decode(*stored, environmentId);
    if (!bound || bound != active) co_return std::nullopt;
    const std::optional<StoredAuthenticatedSession> again = co_await _sessions->readAuthenticatedSession();
    if (!stillWanted(epoch, {}) || again != bound) co_return std::nullopt;
    co_return bound;
}

}  // namespace trivalo::auth
