#pragma once

#include "base/exception.h"
#include "core/platform/secure_store.h"
#include "core/session/session_mutation_lock.h"
#include "core/session/stored_authenticated_session.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace trivalo::auth {

class SessionStoreException : public Exception {
public:
    using Exception::Exception;

    // "SessionStoreException: " followed by the message.
    QString toString() const;
};

namespace session_keys {
inline const QString accessToken = QStringLiteral("access_token");
inline const QString refreshToken = QStringLiteral("refresh_token");
inline const QString sessionUserId = QStringLiteral("authenticated_session_user_id");
inline const QString sessionGeneration = QStringLiteral("authenticated_session_generation");
inline const QString lastSessionGeneration = QStringLiteral("last_session_generation");
inline const QString logoutTombstone = QStringLiteral("session_logout_incomplete");
inline const QString listPreview = QStringLiteral("local_list_preview_v1");
inline const QString listPreviewPending = QStringLiteral("local_list_preview_pending_v1");
inline const QString historyBinding = QStringLiteral("local_history_binding_v1");
}  // namespace session_keys

// The signed-in session in the secure key store: tokens, the active session's identity and the
// counter its generations come from. Three guarantees:
// - changes never overlap: every mutation runs under the process-wide SessionMutationLock;
// - a half-finished sign-out never reads as a live session: `clear` writes the logout tombstone
//   first and removes it last, and while it exists every session read answers none;
// - every new session gets a generation no earlier session on this installation had.
//
// Mutations take an optional `within`: the SessionMutation of the caller's running mutation,
// which makes the nested operation run at once (see SessionMutationLock). One store serves the
// process; it must outlive the operations it runs.
class SessionStore {
public:
    using StillCurrent = std::function<bool()>;
    using Within = std::optional<SessionMutation>;

    // Mobile builds keep the list preview in a configuration of its own; on this platform both
    // configurations are the same store with the same options, so one SecureStore serves both.
    explicit SessionStore(std::shared_ptr<platform::SecureStore> secureStore,
                          SessionMutationLock& lock = SessionMutationLock::processWide());

    // Tombstone-aware reads: none while a sign-out is incomplete. They take no lock.
    QCoro::Task<std::optional<QString>> readAccessToken();
    QCoro::Task<std::optional<QString>> readRefreshToken();
    QCoro::Task<std::optional<StoredAuthenticatedSession>> readAuthenticatedSession();

    // Writes both tokens, then lifts a tombstone left by an earlier failed sign-out.
    QCoro::Task<void> saveTokens(QString accessToken, QString refreshToken, Within within = std::nullopt);
    // Issues the next generation for `userId` and makes it the active session.
    QCoro::Task<StoredAuthenticatedSession> createAuthenticatedSession(QString userId, Within within = std::nullopt);
    // Restore with a valid access token: the stored session when it is this user's (generation
    // kept), else a new one. None when the caller stopped being current.
    QCoro::Task<std::optional<StoredAuthenticatedSession>> ensureAuthenticatedSession(
        StillCurrent stillCurrent, QString userId, Within within = std::nullopt);
    // Restore through the refresh token: saves the tokens and keeps the stored session of the
    // same user.
    QCoro::Task<std::optional<StoredAuthenticatedSession>> persistRestoredAuthenticatedSession(
        QString accessToken, StillCurrent stillCurrent, QString refreshToken, QString userId,
        Within within = std::nullopt);
    // A sign-in: saves the tokens and always creates a new session.
    QCoro::Task<std::optional<StoredAuthenticatedSession>> persistNewAuthenticatedSession(
        QString accessToken, StillCurrent stillCurrent, QString refreshToken, QString userId,
        Within within = std::nullopt);

    // Runs `action(SessionMutation)` (returning QCoro::Task<R>) only while `session` is the
    // active one, under the lock so that no clear or creation slips between check and act.
    // Answers the action's result, or none when it did not run (for a void action: whether it
    // ran).
    template <class Action>
    auto withCurrentSession(StoredAuthenticatedSession session, Action action)
        -> QCoro::Task<std::conditional_t<
            std::is_void_v<typename std::invoke_result_t<Action&, SessionMutation>::value_type>, bool,
            std::optional<typename std::invoke_result_t<Action&, SessionMutation>::value_type>>>;

    // Wipes the session under the logout tombstone. The list preview is blocked at once, before
    // waiting for the lock. Every deletion is attempted; any failure ends in SessionStoreException
    // "Não foi possível limpar completamente a sessão." with the tombstone left in place.
    QCoro::Task<void> clear(Within within = std::nullopt);

    // Withdraws the saved list preview and history binding until the next session is created.
    void blockListPreview();
    bool isListPreviewBlocked() const { return _listPreviewBlocked; }
    // Raised by blockListPreview and every session creation; preview and binding work captures it.
    int64_t storeEpoch() const { return _storeEpoch; }

    platform::SecureStore& secureStore() { return *_secureStore; }
    // The lock every change of the stored session runs under; the preview and binding records
    // share it so that none of their writes can interleave with a sign-in or sign-out.
    SessionMutationLock& mutationLock() { return _lock; }

private:
    QCoro::Task<bool> hasTombstone();
    QCoro::Task<std::optional<QString>> readUnlessTombstoned(QString key);
    QCoro::Task<std::optional<StoredAuthenticatedSession>> readActiveSessionIgnoringTombstone();
    QCoro::Task<void> saveTokensLocked(QString accessToken, QString refreshToken);
    QCoro::Task<StoredAuthenticatedSession> createLocked(QString userId);
    QCoro::Task<std::optional<StoredAuthenticatedSession>> ensureLocked(StillCurrent stillCurrent, QString userId);
    QCoro::Task<std::optional<StoredAuthenticatedSession>> persistLocked(QString accessToken, StillCurrent stillCurrent,
                                                                         QString refreshToken, QString userId,
                                                                         bool alwaysCreate);
    QCoro::Task<void> clearLocked();

    std::shared_ptr<platform::SecureStore> _secureStore;
    SessionMutationLock& _lock;
    bool _listPreviewBlocked = false;
    int64_t _storeEpoch = 0;
};

namespace session_store_detail {
template <class Action, class R>
QCoro::Task<std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>> runIfCurrent(
    SessionStore& store, StoredAuthenticatedSession session, Action action, SessionMutation mutation) {
    const std::optional<StoredAuthenticatedSession> active = co_await store.readAuthenticatedSession();
    if constexpr (std::is_void_v<R>) {
        if (!active || *active != session) {
            co_return false;
        }
        co_await action(mutation);
        co_return true;
    } else {
        if (!active || *active != session) {
            co_return std::nullopt;
        }
        R value = co_await action(mutation);
        co_return std::optional<R>(std::move(value));
    }
}
}  // namespace session_store_detail

template <class Action>
auto SessionStore::withCurrentSession(StoredAuthenticatedSession session, Action action)
    -> QCoro::Task<std::conditional_t<
        std::is_void_v<typename std::invoke_result_t<Action&, SessionMutation>::value_type>, bool,
        std::optional<typename std::invoke_result_t<Action&, SessionMutation>::value_type>>> {
    using R = typename std::invoke_result_t<Action&, SessionMutation>::value_type;
    struct Step {
        SessionStore* store;
        StoredAuthenticatedSession session;
        Action action;
        auto operator()(SessionMutation mutation) {
            return session_store_detail::runIfCurrent<Action, R>(*store, session, action, mutation);
        }
    };
    Step step{this, std::move(session), std::move(action)};
    auto locked = _lock.run(std::move(step));
    co_return co_await std::move(locked);
}

}  // namespace trivalo::auth
