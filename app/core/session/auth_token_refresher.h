#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/auth/token_store.h"
#include "core/network/http_client.h"
#include "core/network/token_refresher.h"
#include "core/session/session_guard.h"
#include "core/session/session_store.h"
#include "core/session/stored_authenticated_session.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace trivalo::auth {

// Gets a new access token after the server refused the current one (HTTP 401). One instance
// serves the process: the account client and, through SessionTokenRefresher, every client of a
// signed-in session. Guarantees:
// - one refresh in flight per stored session: twenty simultaneous 401s send one request and all
//   twenty get the same token;
// - tokens obtained for one session never land in another: a refresh is bound to the stored
//   session that was active when it started, and its tokens are stored and handed out only while
//   that session is still the active one (checked and written under the store's mutation lock);
// - a rejected refresh token ends the session everywhere: the store is wiped under the
//   tombstone, the memory tokens emptied and `invalidate` (the invalidation signal) raised;
// - renewed tokens the key store refuses are not lost: the server has rotated the stored refresh
//   token away, so they are handed out from memory, used for the next renewal, and written again
//   after 1, 2, 4, 8, 16 and then every 30 s until the store takes them or the session ends.
//
// `refresh` answers the new access token, or none when there is nothing to refresh, the session
// changed or `stillCurrent` said no; it throws network::ApiException when the server could not be
// reached or answered badly. Create it with std::make_shared: running refreshes keep it alive.
class AuthTokenRefresher final : public network::TokenRefresher,
                                 public std::enable_shared_from_this<AuthTokenRefresher> {
public:
    static constexpr std::chrono::milliseconds requestLimit{15000};

    AuthTokenRefresher(std::shared_ptr<network::HttpClient> http,
                       QUrl apiBaseUrl,
                       async::Clock& clock,
                       std::shared_ptr<TokenStore> sharedTokenStore,
                       std::shared_ptr<SessionStore> sessionStore,
                       std::function<void()> invalidate);

    // Renews whichever session is stored.
    QCoro::Task<std::optional<QString>> refresh(network::IsCurrent stillCurrent) override;
    // Renews `session` only: none at once when the store holds another session (or none).
    QCoro::Task<std::optional<QString>> refreshSession(StoredAuthenticatedSession session,
                                                       network::IsCurrent stillCurrent);

    // After this, refresh answers none at once, running refreshes answer none and write nothing.
    void dispose() {
        _active = false;
        _unsaved.clear();
    }
    bool isActive() const { return _active; }

    // The address the refresh request goes to.
    QUrl refreshUrl() const;

private:
    struct StoredTokens {
        std::optional<QString> accessToken;
        std::optional<QString> refreshToken;
    };
    struct Operation {
        uint64_t id = 0;
        async::Future<std::optional<QString>> result;
    };
    // Renewed tokens of a session that the key store has not taken yet.
    struct Unsaved {
        QString accessToken;
        QString refreshToken;
        int attempts = 0;
        std::unique_ptr<async::Timer> retry;
    };
    enum class SaveOutcome { dropped, saved, keptInMemory };
    struct SaveTokens;

    QCoro::Task<std::optional<QString>> renew(std::optional<StoredAuthenticatedSession> expected,
                                              network::IsCurrent stillCurrent);
    QCoro::Task<std::optional<QString>> boundRefresh(StoredAuthenticatedSession session);
    QCoro::Task<std::optional<QString>> requestNewTokens(StoredAuthenticatedSession session, QString refreshToken);
    QCoro::Task<network::HttpReply> send(QString refreshToken);
    QCoro::Task<bool> persistRefreshedTokens(StoredAuthenticatedSession session, QString accessToken,
                                             QString refreshToken);
    QCoro::Task<void> invalidateSession(StoredAuthenticatedSession session);
    void scheduleSave(const StoredAuthenticatedSession& session);
    QCoro::Task<void> retrySave(StoredAuthenticatedSession session);
    QCoro::Task<bool> isStillStored(StoredAuthenticatedSession session);

    std::shared_ptr<network::HttpClient> _http;
    QUrl _apiBaseUrl;
    async::Clock& _clock;
    std::shared_ptr<TokenStore> _sharedTokenStore;
    std::shared_ptr<SessionStore> _sessionStore;
    std::function<void()> _invalidate;
    bool _active = true;
    QHash<StoredAuthenticatedSession, Operation> _operations;
    std::unordered_map<StoredAuthenticatedSession, Unsaved> _unsaved;
    uint64_t _nextOperationId = 0;
};

// The refresher as one signed-in session sees it: a thin binding over the process's engine that
// renews only the stored session the scope was opened for (user id and generation), and answers
// none once that session is over, whatever the shared token holder carries by then.
class SessionTokenRefresher final : public network::TokenRefresher {
public:
    SessionTokenRefresher(std::shared_ptr<AuthTokenRefresher> engine, StoredAuthenticatedSession session,
                          SessionGuard guard);

    QCoro::Task<std::optional<QString>> refresh(network::IsCurrent stillCurrent) override;

private:
    std::shared_ptr<AuthTokenRefresher> _engine;
    StoredAuthenticatedSession _session;
    SessionGuard _guard;
};

namespace refresh_texts {
inline const QString unavailableStatus = QStringLiteral("Session renewal is unavailable.");
inline const QString timedOut = QStringLiteral("Session renewal timed out.");
inline const QString invalidResponse = QStringLiteral("Invalid session renewal response.");
inline const QString unreachable = QStringLiteral("Session renewal unavailable.");
inline const QString invalidSession = QStringLiteral("Sessão inválida.");
}  // namespace refresh_texts

}  // namespace trivalo::auth
