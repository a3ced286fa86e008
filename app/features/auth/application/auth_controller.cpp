#include "features/auth/application/auth_controller.h"

#include "core/platform/secure_store.h"
#include "core/session/auth_exception.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <exception>

namespace trivalo::auth {

namespace {

// The account error carried by `error`, if it is one.
std::optional<AuthException> asAuthException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthException& authError) {
        return authError;
    } catch (...) {
        return std::nullopt;
    }
}

bool isKeyStoreFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::SecureStoreException&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

}  // namespace

AuthController::AuthController(std::shared_ptr<AuthRepositoryContract> repository,
                               std::shared_ptr<SessionStore> sessionStore,
                               std::shared_ptr<TokenStore> tokenStore,
                               bool useRemoteApi,
                               async::Clock& clock,
                               SignOutHooks signOutHooks)
    : state::Controller<AuthState>(AuthState::initial()),
      _repository(std::move(repository)),
      _sessionStore(std::move(sessionStore)),
      _tokenStore(std::move(tokenStore)),
      _useRemoteApi(useRemoteApi),
      _clock(clock),
      _signOutHooks(std::move(signOutHooks)) {}

AuthController::~AuthController() {
    dispose();
}

void AuthController::dispose() {
    _restoreRetryTimer.reset();
    _restoreAttempts = 0;
    _life->alive = false;
}

int64_t AuthController::epoch() const {
    return _life->epoch;
}

int64_t AuthController::raiseEpoch() {
    _unsavedTokens.reset();
    return ++_life->epoch;
}

void AuthController::releaseBusy(int64_t epoch) {
    if (_busyEpoch == epoch) {
        _busyEpoch.reset();
    }
}

// --- restore ----------------------------------------------------------------------------------

QCoro::Task<void> AuthController::restore() {
    if ((_busyEpoch && *_busyEpoch == _life->epoch) || (state().isAuthenticated() && !_unsavedTokens)) {
        co_return;
    }
    std::shared_ptr<const Life> life = _life;
    if (_restoreOperation && !_restoreOperation->isCompleted()) {
        const async::Future<void> running = *_restoreOperation;
        co_await running;
        co_return;
    }
    _restoreRetryTimer.reset();
    const uint64_t serial = ++_restoreSerial;
    const async::Future<void> started = async::toFuture(runRestore(guard()));
    _restoreOperation = started;
    co_await started;
    if (life->alive && _restoreSerial == serial) {
        _restoreOperation.reset();
    }
}

QCoro::Task<void> AuthController::runRestore(StepGuard guard) {
    auto store = _sessionStore;
    auto repository = _repository;
    auto tokens = _tokenStore;
    const bool useRemoteApi = _useRemoteApi;
    std::exception_ptr failure;
    bool storeRead = false;
    try {
        if (_unsavedTokens) {
            // The store still holds the refresh token the server has rotated away; only the
            // tokens in memory can continue this session.
            const AuthResponse unsaved = *_unsavedTokens;
            co_await persistRestoredSession(guard, unsaved);
            co_return;
        }
        const std::optional<QString> accessToken = co_await store->readAccessToken();
        const std::optional<QString> refreshToken = co_await store->readRefreshToken();
        storeRead = true;
        if (!guard.current()) {
            co_return;
        }
        tokens->setAccessToken(accessToken);
        tokens->setRefreshToken(refreshToken);
        _lastRefreshToken = refreshToken;

        if (!useRemoteApi) {
            if (!refreshToken) {
                co_await clearSession(guard, true);
                co_return;
            }
            const AuthResponse response = co_await repository->refresh(*refreshToken);
            if (!guard.current()) {
                co_return;
            }
            co_await persistRestoredSession(guard, response);
        } else if (accessToken) {
            // Through the account client: a 401 refreshes the tokens once and repeats, neither of
            // them once this restore is stale.
            const AuthUser user = co_await repository->me(*accessToken, guard.stillCurrent());
            if (!guard.current()) {
                co_return;
            }
            const SessionStore::StillCurrent stillCurrent = guard.stillCurrent();
            const std::optional<StoredAuthenticatedSession> session =
                co_await store->ensureAuthenticatedSession(stillCurrent, user.id);
            if (guard.current() && session) {
                publishSignedIn(*session);
            }
        } else if (refreshToken) {
            const AuthResponse response = co_await repository->refresh(*refreshToken);
            if (!guard.current()) {
                co_return;
            }
            co_await persistRestoredSession(guard, response);
        } else {
            co_await clearSession(guard, true);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!guard.current()) {
        co_return;
    }
    // Without a Secret Service (or with a locked keyring) every read fails, however often it is
    // retried. With no session in memory to go on, the sign-in page says why instead of a
    // reconnection that never ends; the store is left alone, because a locked keyring may still
    // hold a session that works once it is unlocked.
    const bool sessionKnown = _tokenStore->accessToken() || _tokenStore->refreshToken();
    if (!storeRead && isKeyStoreFailure(failure) && !sessionKnown) {
        cancelRetries();
        setState(AuthState::keyStoreUnavailable());
        co_return;
    }
    const std::optional<AuthException> authError = asAuthException(failure);
    if (!useRemoteApi || (authError && authError->definitive())) {
        co_await clearSession(guard, true);
        co_return;
    }
    setState(AuthState::reconnecting());
    scheduleRetry(guard);
}

void AuthController::scheduleRetry(const StepGuard& guard) {
    if (!guard.current() || _restoreRetryTimer) {
        return;
    }
    const int exponent = std::clamp(_restoreAttempts, 0, maxRetryExponent);
    ++_restoreAttempts;
    const int seconds = std::clamp(1 << exponent, 1, maxRetryDelaySeconds);
    _restoreRetryTimer = _clock.createTimer(std::chrono::seconds(seconds), [this, guard] {
        _restoreRetryTimer.reset();
        if (guard.current()) {
            restore();
        }
    });
}

void AuthController::cancelRetries() {
    _restoreRetryTimer.reset();
    _restoreAttempts = 0;
}

// --- session changes --------------------------------------------------------------------------

QCoro::Task<void> AuthController::persistRestoredSession(StepGuard guard, AuthResponse response) {
    if (!guard.current()) {
        co_return;
    }
    auto store = _sessionStore;
    auto tokens = _tokenStore;
    if (!hasText(response.userId)) {
        co_await clearSession(guard, true);
        throw AuthException(texts::restoreFailed);
    }
    std::optional<StoredAuthenticatedSession> session;
    bool stored = false;
    try {
        const SessionStore::StillCurrent stillCurrent = guard.stillCurrent();
        session = co_await store->persistRestoredAuthenticatedSession(response.accessToken, stillCurrent,
                                                                      response.refreshToken, *response.userId);
        stored = true;
    } catch (...) {
        // Handled below: a refused write is no reason to give up tokens the server just issued.
    }
    if (!guard.current()) {
        co_return;
    }
    _lastRefreshToken = response.refreshToken;
    tokens->setAccessToken(response.accessToken);
    tokens->setRefreshToken(response.refreshToken);
    if (stored) {
        _unsavedTokens.reset();
        if (session) {
            publishSignedIn(*session);
        }
        co_return;
    }

    // The store did not take the rotated tokens. Wiping it (or dropping them) would leave only a
    // refresh token the server no longer accepts: the user would be signed out for good. Keep
    // them in memory, stay signed in as the stored session of this user, and write them again on
    // the retry ladder.
    _unsavedTokens = response;
    std::optional<StoredAuthenticatedSession> active;
    try {
        active = co_await store->readAuthenticatedSession();
    } catch (...) {
    }
    if (!guard.current()) {
        co_return;
    }
    if (active && active->userId == *response.userId) {
        if (state().sessionIdentity() != active->identity()) {
            publishSignedIn(*active);
        }
    } else if (!state().isAuthenticated()) {
        // No stored identity of this user to sign in as: the retry creates one.
        setState(AuthState::reconnecting());
    }
    scheduleRetry(guard);
}

QCoro::Task<void> AuthController::persistNewSession(StepGuard guard, AuthResponse response) {
    if (!guard.current()) {
        co_return;
    }
    auto store = _sessionStore;
    auto tokens = _tokenStore;
    bool failed = false;
    try {
        if (!hasText(response.userId)) {
            throw AuthException(auth_texts::invalidAuthResponse);
        }
        const SessionStore::StillCurrent stillCurrent = guard.stillCurrent();
        const std::optional<StoredAuthenticatedSession> session = co_await store->persistNewAuthenticatedSession(
            response.accessToken, stillCurrent, response.refreshToken, *response.userId);
        if (!guard.current() || !session) {
            co_return;
        }
        _lastRefreshToken = response.refreshToken;
        tokens->setAccessToken(response.accessToken);
        tokens->setRefreshToken(response.refreshToken);
        publishSignedIn(*session);
        co_return;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        co_await clearSession(guard, true);
        throw AuthException(texts::signInFailed);
    }
}

QCoro::Task<void> AuthController::clearSession(StepGuard guard, bool publishUnauthenticated) {
    if (!guard.current()) {
        co_return;
    }
    auto store = _sessionStore;
    cancelRetries();
    _lastRefreshToken.reset();
    _unsavedTokens.reset();
    _tokenStore->setAccessToken(std::nullopt);
    _tokenStore->setRefreshToken(std::nullopt);
    try {
        co_await store->clear();
    } catch (...) {
        // The tombstone keeps a half-wiped session unreadable; nothing more to do here.
    }
    if (guard.current() && publishUnauthenticated) {
        setState(AuthState::signedOut());
    }
}

void AuthController::publishSignedIn(const StoredAuthenticatedSession& session) {
    cancelRetries();
    if (state().sessionIdentity() == session.identity()) {
        return;
    }
    setState(AuthState::signedIn(session.userId, session.generation));
}

// --- explicit operations ----------------------------------------------------------------------

QCoro::Task<void> AuthController::login(QString email, QString password) {
    cancelRetries();
    const int64_t epoch = raiseEpoch();
    _busyEpoch = epoch;
    const StepGuard step = guard();
    auto store = _sessionStore;
    auto repository = _repository;
    store->blockListPreview();
    setState(AuthState::explicitOperation());

    std::exception_ptr failure;
    try {
        co_await clearSession(step, false);
        if (step.current()) {
            const AuthResponse response = co_await repository->login(email, password);
            if (step.current()) {
                co_await persistNewSession(step, response);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!step.controllerAlive()) {
        co_return;
    }
    if (failure) {
        if (const std::optional<AuthException> refusal = asAuthException(failure)) {
            if (step.current()) {
                co_await clearSession(step, true);
                if (step.current()) {
                    setState(AuthState::signInFailed(refusal->message()));
                }
            }
        } else {
            // Not an account refusal (the installation key could not be read, ...). The store
            // was already wiped; leaving the explicit-operation state up would strand the app in
            // a loading screen that no restore ever leaves, so show the sign-in page again.
            if (step.current()) {
                setState(AuthState::signedOut());
            }
            releaseBusy(epoch);
            std::rethrow_exception(failure);
        }
    }
    if (step.controllerAlive()) {
        releaseBusy(epoch);
    }
}

QCoro::Task<std::optional<QString>> AuthController::registerAccount(QString name, QString email,
                                                                    QString password) {
    cancelRetries();
    const int64_t epoch = raiseEpoch();
    _busyEpoch = epoch;
    const StepGuard step = guard();
    auto repository = _repository;
    std::exception_ptr failure;
    std::optional<QString> verificationToken;
    try {
        const RegistrationResponse response = co_await repository->registerAccount(name, email, password);
        verificationToken = response.verificationToken;
        if (step.current() && response.tokens) {
            co_await persistNewSession(step, *response.tokens);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (step.controllerAlive()) {
        releaseBusy(epoch);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return verificationToken;
}

QCoro::Task<void> AuthController::verifyEmail(QString verificationToken) {
    auto repository = _repository;
    co_await repository->verifyEmail(verificationToken);
}

QCoro::Task<void> AuthController::requestPasswordReset(QString email) {
    auto repository = _repository;
    co_await repository->requestPasswordReset(email);
}

QCoro::Task<bool> AuthController::acceptVerifiedLogin(AuthResponse response, int64_t loginGeneration) {
    if (state().status() != AuthStatus::unauthenticated || !_life->alive || loginGeneration != _life->epoch) {
        co_return false;
    }
    cancelRetries();
    const int64_t epoch = raiseEpoch();
    _busyEpoch = epoch;
    const StepGuard step = guard();
    _sessionStore->blockListPreview();

    std::exception_ptr failure;
    bool accepted = false;
    try {
        co_await clearSession(step, false);
        if (step.current()) {
            co_await persistNewSession(step, response);
            const std::optional<AuthenticatedSessionIdentity> identity =
                step.current() ? currentIdentity() : std::nullopt;
            accepted = identity && response.userId && identity->userId == *response.userId;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (step.controllerAlive()) {
        releaseBusy(epoch);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return accepted;
}

QCoro::Task<void> AuthController::logout() {
    // 1-2: stop retries and make every running restore or sign-in stale.
    cancelRetries();
    const int64_t epoch = raiseEpoch();
    _busyEpoch = epoch;
    const StepGuard step = guard();
    auto repository = _repository;

    // 3: the memory holder may already be empty (a refresh just failed); the last token read or
    // written still lets the server revoke it.
    std::optional<QString> revoke = _tokenStore->refreshToken();
    if (!hasText(revoke)) {
        revoke = _lastRefreshToken;
    }

    // 4-5: withdraw stored content and tell every listener at once that nobody is signed in.
    _sessionStore->blockListPreview();
    setState(AuthState::explicitOperation());
    runSignOutHooks();

    // 6-7: wipe tokens and the stored session under the tombstone, then publish signed out.
    co_await clearSession(step, true);
    if (step.controllerAlive()) {
        releaseBusy(epoch);
    }

    // 8: only now, and whatever it answers, tell the server.
    if (hasText(revoke)) {
        try {
            co_await repository->logout(*revoke);
        } catch (...) {
        }
    }
}

void AuthController::runSignOutHooks() {
    for (const std::function<void()>* hook : {&_signOutHooks.closeLocalHistory, &_signOutHooks.disconnectRealtime}) {
        if (!*hook) {
            continue;
        }
        try {
            (*hook)();
        } catch (const std::exception& error) {
            qWarning() << "sign-out hook failed:" << error.what();
        } catch (...) {
            qWarning() << "sign-out hook failed";
        }
    }
}

void AuthController::markSessionInvalidated() {
    cancelRetries();
    raiseEpoch();
    _sessionStore->blockListPreview();
    _lastRefreshToken.reset();
    setState(AuthState::signedOut());
}

}  // namespace trivalo::auth
