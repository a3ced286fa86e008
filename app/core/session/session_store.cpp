#include "core/session/session_store.h"

#include <algorithm>
#include <exception>

namespace trivalo::auth {

namespace {

const QString tombstoneValue = QStringLiteral("true");

std::optional<int64_t> parseInteger(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text->trimmed().toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

QString clearFailedText() {
    return QStringLiteral("Não foi possível limpar completamente a sessão.");
}

}  // namespace

QString SessionStoreException::toString() const {
    return QStringLiteral("SessionStoreException: ") + message();
}

SessionStore::SessionStore(std::shared_ptr<platform::SecureStore> secureStore, SessionMutationLock& lock)
    : _secureStore(std::move(secureStore)), _lock(lock) {}

// --- reads ------------------------------------------------------------------------------------

QCoro::Task<bool> SessionStore::hasTombstone() {
    const std::optional<QString> tombstone = co_await _secureStore->read(session_keys::logoutTombstone);
    co_return tombstone.has_value();
}

QCoro::Task<std::optional<QString>> SessionStore::readUnlessTombstoned(QString key) {
    const bool tombstoned = co_await hasTombstone();
    if (tombstoned) {
        co_return std::nullopt;
    }
    co_return co_await _secureStore->read(key);
}

QCoro::Task<std::optional<QString>> SessionStore::readAccessToken() {
    return readUnlessTombstoned(session_keys::accessToken);
}

QCoro::Task<std::optional<QString>> SessionStore::readRefreshToken() {
    return readUnlessTombstoned(session_keys::refreshToken);
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> SessionStore::readAuthenticatedSession() {
    const bool tombstoned = co_await hasTombstone();
    if (tombstoned) {
        co_return std::nullopt;
    }
    co_return co_await readActiveSessionIgnoringTombstone();
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> SessionStore::readActiveSessionIgnoringTombstone() {
    const std::optional<QString> userId = co_await _secureStore->read(session_keys::sessionUserId);
    const std::optional<QString> generationText = co_await _secureStore->read(session_keys::sessionGeneration);
    const std::optional<int64_t> generation = parseInteger(generationText);
    if (!userId || userId->isEmpty() || !generation || *generation <= 0) {
        co_return std::nullopt;
    }
    co_return StoredAuthenticatedSession{*userId, *generation};
}

// --- mutations --------------------------------------------------------------------------------

QCoro::Task<void> SessionStore::saveTokens(QString accessToken, QString refreshToken, Within within) {
    auto action = [this, accessToken, refreshToken](SessionMutation) {
        return saveTokensLocked(accessToken, refreshToken);
    };
    co_await _lock.run(std::move(action), within);
}

QCoro::Task<void> SessionStore::saveTokensLocked(QString accessToken, QString refreshToken) {
    co_await _secureStore->write(session_keys::accessToken, accessToken);
    co_await _secureStore->write(session_keys::refreshToken, refreshToken);
    // Only now may the tokens become visible: a tombstone left by a failed sign-out hides them
    // until both are in place.
    co_await _secureStore->remove(session_keys::logoutTombstone);
}

QCoro::Task<StoredAuthenticatedSession> SessionStore::createAuthenticatedSession(QString userId, Within within) {
    auto action = [this, userId](SessionMutation) { return createLocked(userId); };
    co_return co_await _lock.run(std::move(action), within);
}

QCoro::Task<StoredAuthenticatedSession> SessionStore::createLocked(QString userId) {
    if (userId.isEmpty()) {
        throw SessionStoreException(QStringLiteral("Identidade de sessão inválida."));
    }
    const std::optional<StoredAuthenticatedSession> active = co_await readActiveSessionIgnoringTombstone();
    const std::optional<QString> counterText = co_await _secureStore->read(session_keys::lastSessionGeneration);
    std::optional<int64_t> counter = counterText ? parseInteger(counterText) : std::optional<int64_t>(0);
    const bool counterUsable = counter && *counter >= 0;
    if (!counterUsable && !active) {
        throw SessionStoreException(QStringLiteral("Contador de sessão persistido inválido."));
    }
    int64_t highest = 0;
    if (counterUsable) {
        highest = std::max(highest, *counter);
    }
    if (active) {
        highest = std::max(highest, active->generation);
    }
    const StoredAuthenticatedSession created{userId, highest + 1};

    // The counter goes first and is never lowered, so a generation is never issued twice even
    // when the writes below fail.
    co_await _secureStore->write(session_keys::lastSessionGeneration, QString::number(created.generation));
    std::exception_ptr failure;
    try {
        co_await _secureStore->write(session_keys::sessionUserId, created.userId);
        co_await _secureStore->write(session_keys::sessionGeneration, QString::number(created.generation));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A half-written identity must not survive as some other user's session.
        try {
            co_await _secureStore->remove(session_keys::sessionUserId);
        } catch (...) {
        }
        try {
            co_await _secureStore->remove(session_keys::sessionGeneration);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    ++_storeEpoch;
    _listPreviewBlocked = false;
    co_return created;
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> SessionStore::ensureAuthenticatedSession(
    StillCurrent stillCurrent, QString userId, Within within) {
    auto action = [this, stillCurrent, userId](SessionMutation) { return ensureLocked(stillCurrent, userId); };
    co_return co_await _lock.run(std::move(action), within);
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> SessionStore::ensureLocked(StillCurrent stillCurrent,
                                                                                  QString userId) {
    if (!stillCurrent()) {
        co_return std::nullopt;
    }
    const std::optional<StoredAuthenticatedSession> active = co_await readAuthenticatedSession();
    if (active && active->userId == userId) {
        co_return active;
    }
    const StoredAuthenticatedSession created = co_await createLocked(userId);
    if (!stillCurrent()) {
        co_return std::nullopt;
    }
    co_return created;
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> SessionStore::persistRestoredAuthenticatedSession(
    QString accessToken, StillCurrent stillCurrent, QString refreshToken, QString userId, Within within) {
    auto action = [this, accessToken, stillCurrent, refreshToken, userId](SessionMutation) {
        return persistLocked(accessToken, stillCurrent, refreshToken, userId, false);
    };
    co_return co_await _lock.run(std::move(action), within);
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> SessionStore::persistNewAuthenticatedSession(
    QString accessToken, StillCurrent stillCurrent, QString refreshToken, QString userId, Within within) {
    auto action = [this, accessToken, stillCurrent, refreshToken, userId](SessionMutation) {
        return persistLocked(accessToken, stillCurrent, refreshToken, userId, true);
    };
    co_return co_await _lock.run(std::move(action), within);
}

QCoro::Task<std::optional<StoredAuthenticatedSession>> SessionStore::persistLocked(
    QString accessToken, StillCurrent stillCurrent, QString refreshToken, QString userId, bool alwaysCreate) {
    if (!stillCurrent()) {
        co_return std::nullopt;
    }
    co_await saveTokensLocked(accessToken, refreshToken);
    if (!stillCurrent()) {
        co_return std::nullopt;
    }
    std::optional<StoredAuthenticatedSession> session;
    if (!alwaysCreate) {
        session = co_await readAuthenticatedSession();
    }
    if (!session || session->userId != userId) {
        session = co_await createLocked(userId);
    }
    if (!stillCurrent()) {
        co_return std::nullopt;
    }
    co_return session;
}

QCoro::Task<void> SessionStore::clear(Within within) {
    // Synchronous, before the first suspension: the preview must vanish even while the wipe still
    // waits for the lock.
    blockListPreview();
    auto action = [this](SessionMutation) { return clearLocked(); };
    co_await _lock.run(std::move(action), within);
}

QCoro::Task<void> SessionStore::clearLocked() {
    bool failed = false;
    try {
        co_await _secureStore->write(session_keys::logoutTombstone, tombstoneValue);
    } catch (...) {
        failed = true;
    }
    static const QString deletionOrder[] = {
        session_keys::accessToken,       session_keys::refreshToken,  session_keys::listPreview,
        session_keys::listPreviewPending, session_keys::historyBinding, session_keys::sessionUserId,
        session_keys::sessionGeneration,
    };
    for (const QString& key : deletionOrder) {
        try {
            co_await _secureStore->remove(key);
        } catch (...) {
            failed = true;
        }
    }
    // The tombstone goes only when everything else went: a half-wiped session stays unreadable.
    if (!failed) {
        try {
            co_await _secureStore->remove(session_keys::logoutTombstone);
        } catch (...) {
            failed = true;
        }
    }
    if (failed) {
        throw SessionStoreException(clearFailedText());
    }
}

void SessionStore::blockListPreview() {
    _listPreviewBlocked = true;
    ++_storeEpoch;
}

}  // namespace trivalo::auth
