#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/auth/token_store.h"
#include "core/session/auth_response.h"
#include "core/session/auth_state.h"
#include "core/session/session_store.h"
#include "core/state/controller.h"
#include "features/auth/data/auth_repository_contract.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::auth {

// Work of later subsystems that a sign-out runs right after it has published the explicit
// operation state and before it wipes anything. Empty callbacks do nothing; a failing one is
// ignored, because a sign-out never fails.
struct SignOutHooks {
    std::function<void()> closeLocalHistory;
    std::function<void()> disconnectRealtime;
};

// Owns the session state of the app: restores the stored session at start (with a retry ladder
// of 1, 2, 4, 8, 16 and then 30 s while the server cannot be reached), signs in and out, accepts
// sign-ins that a passwordless flow verified, and reacts to an invalidated session. It keeps the
// in-memory token holder and the secure session store in step with the published state.
//
// Every asynchronous step carries the epoch it started in; `epoch` rises with every explicit
// sign-in, sign-out and invalidation, and a step whose epoch is no longer current stops at its
// next check without publishing or touching tokens. The check survives the controller itself:
// a step that resumes after the controller was destroyed stops too.
class AuthController final : public state::Controller<AuthState> {
public:
    static constexpr int maxRetryExponent = 5;
    static constexpr int maxRetryDelaySeconds = 30;

    AuthController(std::shared_ptr<AuthRepositoryContract> repository,
                   std::shared_ptr<SessionStore> sessionStore,
                   std::shared_ptr<TokenStore> tokenStore,
                   bool useRemoteApi,
                   async::Clock& clock,
                   SignOutHooks signOutHooks = {});
    ~AuthController() override;

    // Raised by login, registerAccount, acceptVerifiedLogin, logout and markSessionInvalidated.
    // The passwordless pages capture it when they open and hand it back to acceptVerifiedLogin.
    int64_t epoch() const;

    // Restores the stored session. Safe at any time: does nothing while an explicit operation
    // runs or someone is signed in (unless that session's tokens still wait to be stored, which
    // it then tries again at once), and joins a restore that is already running.
    QCoro::Task<void> restore();

    // A password sign-in. A refusal (AuthException) is published as the sign-in failed state,
    // not raised; any other failure publishes signed out and reaches the caller.
    QCoro::Task<void> login(QString email, QString password);

    // Registers an account and signs in when the server answers tokens at once. Answers the
    // verification token, if any. Failures reach the caller.
    QCoro::Task<std::optional<QString>> registerAccount(QString name, QString email, QString password);
    QCoro::Task<void> verifyEmail(QString verificationToken);
    QCoro::Task<void> requestPasswordReset(QString email);

    // Makes tokens that a passwordless flow already verified the signed-in session. False when
    // someone is signed in, a restore is under way, or `loginGeneration` is no longer the epoch
    // (the session changed while the user was signing in).
    QCoro::Task<bool> acceptVerifiedLogin(AuthResponse response, int64_t loginGeneration);

    // Signs out: the local sign-out completes and is published first, the server is told last
    // and its answer ignored. Never fails.
    QCoro::Task<void> logout();

    // The server rejected the refresh token; the refresher has already wiped the store.
    void markSessionInvalidated();

    std::optional<AuthenticatedSessionIdentity> currentIdentity() const { return state().sessionIdentity(); }

    // Cancels a pending retry; afterwards no step is current. Also run by the destructor.
    void dispose();

    // For tests and diagnostics: whether a restore retry (or a retry of storing the restored
    // tokens) is scheduled.
    bool hasPendingRetry() const { return _restoreRetryTimer != nullptr; }

private:
    struct Life {
        bool alive = true;
        int64_t epoch = 0;
    };

    // The one check every step makes after each wait: still alive, and still in its epoch.
    class StepGuard {
    public:
        StepGuard(std::shared_ptr<const Life> life, int64_t epoch) : _life(std::move(life)), _epoch(epoch) {}
        bool current() const { return _life->alive && _life->epoch == _epoch; }
        bool controllerAlive() const { return _life->alive; }
        int64_t epoch() const { return _epoch; }
        SessionStore::StillCurrent stillCurrent() const {
            return [life = _life, epoch = _epoch] { return life->alive && life->epoch == epoch; };
        }

    private:
        std::shared_ptr<const Life> _life;
        int64_t _epoch;
    };

    StepGuard guard() const { return StepGuard(_life, _life->epoch); }
    int64_t raiseEpoch();
    void releaseBusy(int64_t epoch);

    QCoro::Task<void> runRestore(StepGuard guard);
    QCoro::Task<void> persistRestoredSession(StepGuard guard, AuthResponse response);
    QCoro::Task<void> persistNewSession(StepGuard guard, AuthResponse response);
    QCoro::Task<void> clearSession(StepGuard guard, bool publishUnauthenticated);
    void scheduleRetry(const StepGuard& guard);
    void cancelRetries();
    void publishSignedIn(const StoredAuthenticatedSession& session);
    void runSignOutHooks();

    std::shared_ptr<AuthRepositoryContract> _repository;
    std::shared_ptr<SessionStore> _sessionStore;
    std::shared_ptr<TokenStore> _tokenStore;
    bool _useRemoteApi;
    async::Clock& _clock;
    SignOutHooks _signOutHooks;

    std::shared_ptr<Life> _life = std::make_shared<Life>();
    std::optional<QString> _lastRefreshToken;
    // Tokens a restore's refresh obtained that the key store refused to take. The server has
    // rotated the refresh token already, so these are the only ones that still work: they stay in
    // memory and are written again on the retry ladder until the store takes them. Dropped when
    // the epoch changes.
    std::optional<AuthResponse> _unsavedTokens;
    std::optional<async::Future<void>> _restoreOperation;
    uint64_t _restoreSerial = 0;
    std::unique_ptr<async::Timer> _restoreRetryTimer;
    int _restoreAttempts = 0;
    std::optional<int64_t> _busyEpoch;
};

namespace texts {
inline const QString restoreFailed = QStringLiteral(QT_TR_NOOP("Não foi possível restaurar a sessão."));
inline const QString signInFailed = QStringLiteral(QT_TR_NOOP("Não foi possível iniciar a sessão."));
}  // namespace texts

}  // namespace trivalo::auth
