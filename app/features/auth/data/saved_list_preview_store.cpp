/*
 * Reads, saves and withdraws one saved conversation list in the session store's secure storage.
 * The public calls queue a private step on the mutation lock; reads and saves first note the store
 * epoch, so that they can tell whether the session state changed while they waited. A read needs
 * an active session, no pending marker and a record with the same scope, user and generation. A
 * withdrawal is kept twice: in _invalidated for this object and as a marker in the store.
 */
#include "features/auth/data/saved_list_preview_store.h"

namespace trivalo::auth {

SavedListPreviewStore::SavedListPreviewStore(std::shared_ptr<SessionStore> sessions) : _sessions(std::move(sessions)) {}

// An empty isCurrent means the caller has no condition of its own, which is how readLocked calls
// this. The answer holds just for the moment of the call, so the locked steps ask again after they
// have waited.
bool SavedListPreviewStore::stillWanted(int64_t epoch, const StillCurrent& isCurrent) const {
    if (_sessions->isListPreviewBlocked() || _sessions->storeEpoch() != epoch) return false;
    return !isCurrent || isCurrent();
}

QCoro::Task<std::optional<LocalListSnapshot>> SavedListPreviewStore::readListPreview(QString scope, QDateTime now) {
    // Taken before waiting for the lock: if the epoch goes from 4 to 5 while this call is queued,
    // readLocked compares 5 with 4 and returns nothing.
    const int64_t epoch = _sessions->storeEpoch();
    auto action = [this, scope, now, epoch](SessionMutation mutation) {
        return readLocked(scope, now, epoch, mutation);
    };
    auto locked = _sessions->mutationLock().run(std::move(action));
    co_return co_await std::move(locked);
}

QCoro::Task<std::optional<LocalListSnapshot>> SavedListPreviewStore::readLocked(QString scope, QDateTime now,
                                                                                int64_t epoch, SessionMutation) {
    if (!stillWanted(epoch, {}) || _invalidated) co_return std::nullopt;
    const std::optional<StoredAuthenticatedSession> active = co_await _sessions->readAuthenticatedSession();
    if (!active) co_return std::nullopt;
    platform::SecureStore& store = _sessions->secureStore();
    const std::optional<QString> pending = co_await store.read(session_keys::listPreviewPending);
    if (pending) co_return std::nullopt;
    const std::optional<QString> stored = co_await store.read(session_keys::listPreview);
    if (!stored) co_return std::nullopt;
    const LocalListSnapshot snapshot = LocalListSnapshot::decode(*stored);
    if (snapshot.scope != scope) {
        // If the run stops between these three steps, the marker is still there and the next read
        // ends at the pending check.
        co_await store.write(session_keys::listPreviewPending, pendingMarker);
        co_await store.remove(session_keys::listPreview);
        co_await store.remove(session_keys::listPreviewPending);
        co_return std::nullopt;
    }
    // Another generation's list is kept: it is that session's to replace, not ours to delete.
    if (snapshot.user != active->userId || snapshot.generation != active->generation) co_return std::nullopt;
    if (!stillWanted(epoch, {})) co_return std::nullopt;
    if (snapshot.validAt(now)) {
        const LocalListSnapshot observed = snapshot.observedAt(now);
        // Encoded before the marker is written, so a failure here leaves the stored record
        // readable as it was.
        const QString encoded = observed.encode();
        co_await store.write(session_keys::listPreviewPending, pendingMarker);
        co_await store.write(session_keys::listPreview, encoded);
        co_await store.remove(session_keys::listPreviewPending);
        if (!stillWanted(epoch, {})) co_return std::nullopt;
        co_return observed;
    }
    // Set before the withdrawal first waits, so reads through this object stay refused even if the
    // store then fails. invalidateLocked is called directly because the lock is already held here.
    _invalidated = true;
    co_await invalidateLocked(snapshot);
    co_return std::nullopt;
}

QCoro::Task<bool> SavedListPreviewStore::saveListPreview(LocalListSnapshot snapshot, StillCurrent isCurrent,
                                                         bool authoritativeRead) {
    const int64_t epoch = _sessions->storeEpoch();
    auto action = [this, snapshot, isCurrent, authoritativeRead, epoch](SessionMutation) {
        return saveLocked(snapshot, isCurrent, authoritativeRead, epoch);
    };
    auto locked = _sessions->mutationLock().run(std::move(action));
    co_return co_await std::move(locked);
}

QCoro::Task<bool> SavedListPreviewStore::saveLocked(LocalListSnapshot snapshot, StillCurrent isCurrent,
                                                    bool authoritativeRead, int64_t epoch) {
    if (_invalidated && !authoritativeRead) co_return false;
    if (!stillWanted(epoch, isCurrent)) co_return false;
    const std::optional<StoredAuthenticatedSession> active = co_await _sessions->readAuthenticatedSession();
    if (!active || active->userId != snapshot.user || active->generation != snapshot.generation) co_return false;
    // Reading the session may have taken time, so the epoch and the caller's condition are checked
    // again before the first write.
    if (!stillWanted(epoch, isCurrent)) co_return false;
    // Encoded before anything is written: a record that breaks a rule fails the save without
    // leaving a marker behind.
    const QString encoded = snapshot.encode();
    platform::SecureStore& store = _sessions->secureStore();
    co_await store.write(session_keys::listPreviewPending, pendingMarker);
    co_await store.write(session_keys::listPreview, encoded);
    if (stillWanted(epoch, isCurrent)) {
        co_await store.remove(session_keys::listPreviewPending);
        if (authoritativeRead) _invalidated = false;
        co_return true;
    }
    // The marker stays, so this half-wanted write is never read back.
    co_await store.remove(session_keys::listPreview);
    co_return false;
}

QCoro::Task<void> SavedListPreviewStore::invalidateListPreview(LocalListSnapshot snapshot) {
    auto action = [this, snapshot](SessionMutation) { return invalidateLocked(snapshot); };
    auto locked = _sessions->mutationLock().run(std::move(action));
    co_await std::move(locked);
}

QCoro::Task<void> SavedListPreviewStore::invalidateLocked(LocalListSnapshot snapshot) {
    platform::SecureStore& store = _sessions->secureStore();
    const std::optional<QString> stored = co_await store.read(session_keys::listPreview);
    if (!stored) co_return;
    // Both sides are compared as encoded text, so a different list saved in the meantime is left
    // alone.
    if (LocalListSnapshot::decode(*stored).encode() != snapshot.encode()) co_return;
    _invalidated = true;
    // _invalidated is gone after a restart but this marker is not: it makes readLocked stop at its
    // pending check.
    co_await store.write(session_keys::listPreviewPending, invalidatedMarker);
    co_await store.remove(session_keys::listPreview);
}

}  // namespace trivalo::auth
