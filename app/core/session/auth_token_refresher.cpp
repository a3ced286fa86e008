/*
 * Exchanges a stored session's refresh token for new tokens, with at most one running exchange
 * shared by callers of the same session. renew() checks the session and joins or starts an
 * operation; boundRefresh() reads the tokens, sends the request and checks the session again
 * before handing out the result. New tokens go to the session store and the shared holder, and are
 * kept in memory with timed retries when the key store refuses them. A 401 wipes the session and
 * raises the invalidation callback. Since the session can change at every co_await, the code
 * rechecks it after waiting.
 */
#include "core/session/auth_token_refresher.h"

#include "base/json_reading.h"
#include "core/network/api_exception.h"
#include "core/platform/secure_store.h"
#include "core/session/auth_exception.h"
#include "core/session/auth_response.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace trivalo::auth {

namespace {

using network::ApiErrorKind;
using network::ApiException;

// The request ran out of time (internal; mapped before it leaves).
struct RefreshTimedOut : Exception {
    RefreshTimedOut() : Exception(QStringLiteral("The refresh request timed out.")) {}
};

// Failures leave the refresher only as ApiException.
[[noreturn]] void rethrowMapped(const std::exception_ptr& failure) {
    try {
        // Rethrown only to sort it by type; the general handler has to stay below the specific
        // ones or it would catch them first.
        std::rethrow_exception(failure);
    } catch (const ApiException&) {
        // Already in the outgoing form, such as the server error for a status outside 200 to 299,
        // so its kind and status code survive.
        throw;
    } catch (const RefreshTimedOut&) {
        throw ApiException(ApiErrorKind::timeout, refresh_texts::timedOut);
    } catch (const nlohmann::json::parse_error&) {
        throw ApiException(ApiErrorKind::invalidResponse, refresh_texts::invalidResponse);
    } catch (const AuthException&) {
        throw ApiException(ApiErrorKind::invalidResponse, refresh_texts::invalidResponse);
    } catch (const std::exception& other) {
        // The original text travels along as the last argument, beside the user message.
        throw ApiException(ApiErrorKind::network, refresh_texts::unreachable, std::nullopt, std::nullopt,
                           std::nullopt, QString::fromUtf8(other.what()));
    } catch (...) {
        throw ApiException(ApiErrorKind::network, refresh_texts::unreachable);
    }
}

}  // namespace

AuthTokenRefresher::AuthTokenRefresher(std::shared_ptr<network::HttpClient> http,
                                       QUrl apiBaseUrl,
                                       async::Clock& clock,
                                       std::shared_ptr<TokenStore> sharedTokenStore,
                                       std::shared_ptr<SessionStore> sessionStore,
                                       std::function<void()> invalidate)
    : _http(std::move(http)),
      _apiBaseUrl(std::move(apiBaseUrl)),
      _clock(clock),
      _sharedTokenStore(std::move(sharedTokenStore)),
      _sessionStore(std::move(sessionStore)),
      _invalidate(std::move(invalidate)) {}

QUrl AuthTokenRefresher::refreshUrl() const {
    // Resolved as a relative reference: a base path of "/app/" gives "/app/api/v1/auth/refresh",
    // but "/app" without the final slash loses that segment and gives "/api/v1/auth/refresh".
    return _apiBaseUrl.resolved(QUrl(QStringLiteral("api/v1/auth/refresh")));
}

QCoro::Task<std::optional<QString>> AuthTokenRefresher::refresh(network::IsCurrent stillCurrent) {
    // Names no expected session, so whichever one is stored when the read finishes gets renewed.
    return renew(std::nullopt, std::move(stillCurrent));
}

QCoro::Task<std::optional<QString>> AuthTokenRefresher::refreshSession(StoredAuthenticatedSession session,
                                                                       network::IsCurrent stillCurrent) {
    return renew(std::move(session), std::move(stillCurrent));
}

QCoro::Task<std::optional<QString>> AuthTokenRefresher::renew(std::optional<StoredAuthenticatedSession> expected,
                                                              network::IsCurrent stillCurrent) {
    // Keeps the refresher alive across the suspensions below, even if its last outside owner lets
    // go meanwhile.
    const auto self = shared_from_this();
    const std::optional<StoredAuthenticatedSession> session = co_await _sessionStore->readAuthenticatedSession();
    // Tested after the read, because the session or the caller's interest may have changed during
    // it. A mismatch answers none without sending anything.
    if (!_active || !session || (expected && *session != *expected) || (stillCurrent && !stillCurrent())) {
        co_return std::nullopt;
    }
    // Callers that arrive during a refresh share its outcome. A second request could present a
    // refresh token that the first has already had replaced, and a 401 would end the session.
    if (const auto running = _operations.constFind(*session); running != _operations.constEnd()) {
        // Copied out of the entry, since the map may change while this caller waits.
        const async::Future<std::optional<QString>> shared = running->result;
        co_return co_await shared;
    }
    const uint64_t id = ++_nextOperationId;
    const async::Future<std::optional<QString>> started = async::toFuture(boundRefresh(*session));
    // Stored before the cleanup below is attached, so the cleanup finds the entry even when the
    // refresh has already ended. No suspension lies between the lookup and this insert, so two
    // callers cannot both start one.
    _operations.insert(*session, Operation{id, started});
    // Forget the entry once it ended, unless a newer refresh of the same session replaced it.
    const std::weak_ptr<AuthTokenRefresher> weak = self;
    const StoredAuthenticatedSession key = *session;
    auto forget = [weak, key, id] {
        if (const auto refresher = weak.lock()) {
            const auto entry = refresher->_operations.constFind(key);
            if (entry != refresher->_operations.constEnd() && entry->id == id) {
                refresher->_operations.erase(entry);
            }
        }
    };
    // Cleanup runs on failure as well; otherwise a failed refresh would stay in the map and later
    // callers would receive its old error.
    started.then([forget](const std::optional<QString>&) { forget(); }, [forget](std::exception_ptr) { forget(); });
    co_return co_await started;
}

QCoro::Task<std::optional<QString>> AuthTokenRefresher::boundRefresh(StoredAuthenticatedSession session) {
    // Also covers the helper coroutines awaited below, which use this object without holding a
    // reference of their own.
    const auto self = shared_from_this();
    struct ReadTokens {
        SessionStore* store;
        QCoro::Task<StoredTokens> operator()(SessionMutation) const { return read(store); }
        // Static, so the coroutine frame holds its own copy of the store pointer instead of a
        // pointer to the functor, which need not outlive the call.
        static QCoro::Task<StoredTokens> read(SessionStore* store) {
            StoredTokens tokens;
            tokens.accessToken = co_await store->readAccessToken();
            tokens.refreshToken = co_await store->readRefreshToken();
            co_return tokens;
        }
    };
    // Always the refresh token stored for this session, never one of another session that the
    // shared holder may carry meanwhile.
    ReadTokens read{_sessionStore.get()};
    // Both tokens are read as one step bound to the session; none comes back if another session
    // has taken its place.
    std::optional<StoredTokens> tokens = co_await _sessionStore->withCurrentSession(session, read);
    if (!_active || !tokens) {
        co_return std::nullopt;
    }
    // If the store still holds R1 but an earlier renewal issued R2 and could not save it, R2 must
    // be sent now.
    if (const auto unsaved = _unsaved.find(session); unsaved != _unsaved.end()) {
        // The stored one was rotated away when these were issued.
        tokens->refreshToken = unsaved->second.refreshToken;
    }
    if (!tokens->refreshToken || tokens->refreshToken->isEmpty()) {
        co_return std::nullopt;
    }
    const std::optional<QString> result = co_await requestNewTokens(session, *tokens->refreshToken);
    if (!_active) {
        co_return std::nullopt;
    }
    // The session may have been replaced or removed during the request, and its new access token
    // must not reach a caller then.
    const bool stillStored = co_await isStillStored(session);
    if (!stillStored || !_active) {
        co_return std::nullopt;
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> AuthTokenRefresher::requestNewTokens(StoredAuthenticatedSession session,
                                                                         QString refreshToken) {
    std::exception_ptr failure;
    try {
        const network::HttpReply reply = co_await send(refreshToken);
        if (reply.statusCode == 401) {
            // Answers none instead of throwing, so callers can tell a rejected session from a
            // passing failure, which arrives as an exception.
            co_await invalidateSession(session);
            co_return std::nullopt;
        }
        if (reply.statusCode < 200 || reply.statusCode > 299) {
            throw ApiException(ApiErrorKind::server, refresh_texts::unavailableStatus, reply.statusCode);
        }
        const std::optional<nlohmann::ordered_json> body = formatting::parseJson(reply.body);
        if (!body || !body->is_object()) {
            // Raised inside the try on purpose: rethrowMapped() turns it into an invalid-response
            // ApiException.
            throw AuthException(refresh_texts::invalidSession);
        }
        const AuthResponse response = AuthResponse::fromJson(*body);
        const bool persisted = co_await persistRefreshedTokens(session, response.accessToken, response.refreshToken);
        if (persisted) {
            // Returned also when the key store refused the tokens, because
            // persistRefreshedTokens() counts tokens kept in memory as success.
            co_return response.accessToken;
        }
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowMapped(failure);
}

QCoro::Task<network::HttpReply> AuthTokenRefresher::send(QString refreshToken) {
    network::HttpRequest request;
    request.method = "POST";
    request.url = refreshUrl();
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    const nlohmann::ordered_json body = {{"refreshToken", refreshToken.toStdString()}};
    request.body = QByteArray::fromStdString(body.dump());

    const std::shared_ptr<network::HttpCall> call = _http->send(std::move(request));
    // The reply, the call's error and the time limit compete for this completer. Each one tests
    // isCompleted() first, so the earliest wins and later ones are ignored.
    async::Completer<network::HttpReply> outcome;
    call->finished().then(
        [outcome](const network::HttpReply& reply) mutable {
            if (!outcome.isCompleted()) {
                outcome.complete(reply);
            }
        },
        [outcome](std::exception_ptr error) mutable {
            if (!outcome.isCompleted()) {
                outcome.completeError(error);
            }
        });
    // The timer callback holds the call weakly, so it does not prolong its life; the local `call`
    // keeps it alive while this coroutine waits.
    const std::weak_ptr<network::HttpCall> weakCall = call;
    const std::unique_ptr<async::Timer> limit = _clock.createTimer(requestLimit, [outcome, weakCall]() mutable {
        if (!outcome.isCompleted()) {
            // Completed before the abort, so an error that the abort itself causes finds the
            // outcome settled and callers see a timeout.
            outcome.completeError(std::make_exception_ptr(RefreshTimedOut{}));
            if (const auto running = weakCall.lock()) {
                running->abort();
            }
        }
    });
    const async::Future<network::HttpReply> answered = outcome.future();
    co_return co_await answered;
}

// Writes a session's tokens inside its running mutation and hands them out from memory even when
// the key store refuses them. With `pending` set, the tokens are read from the unsaved ones at that
// moment, so a retry never writes tokens that a later renewal has replaced.
struct AuthTokenRefresher::SaveTokens {
    AuthTokenRefresher* refresher;
    QString accessToken;
    QString refreshToken;
    std::optional<StoredAuthenticatedSession> pending;
    QCoro::Task<SaveOutcome> operator()(SessionMutation mutation) const {
        return save(refresher, accessToken, refreshToken, pending, mutation);
    }
    static QCoro::Task<SaveOutcome> save(AuthTokenRefresher* refresher, QString accessToken, QString refreshToken,
                                         std::optional<StoredAuthenticatedSession> pending, SessionMutation mutation) {
        // The mutation may start long after it was requested, so the refresher can have been shut
        // down in between.
        if (!refresher->_active) {
            co_return SaveOutcome::dropped;
        }
        if (pending) {
            const auto latest = refresher->_unsaved.find(*pending);
            // No entry means that the tokens were written or the session ended since the retry was
            // scheduled, so there is nothing left to write.
            if (latest == refresher->_unsaved.end()) {
                co_return SaveOutcome::dropped;
            }
            accessToken = latest->second.accessToken;
            refreshToken = latest->second.refreshToken;
        }
        bool stored = true;
        try {
            co_await refresher->_sessionStore->saveTokens(accessToken, refreshToken, mutation);
        } catch (const platform::SecureStoreException&) {
            stored = false;
        }
        if (!refresher->_active) {
            co_return SaveOutcome::dropped;
        }
        // Updated after a refused write too, so requests go on with the new tokens. This still
        // happens inside the mutation, while the session is the current one.
        refresher->_sharedTokenStore->setAccessToken(accessToken);
        refresher->_sharedTokenStore->setRefreshToken(refreshToken);
        co_return stored ? SaveOutcome::saved : SaveOutcome::keptInMemory;
    }
};

QCoro::Task<bool> AuthTokenRefresher::persistRefreshedTokens(StoredAuthenticatedSession session,
                                                             QString accessToken, QString refreshToken) {
    const SaveTokens save{this, accessToken, refreshToken, std::nullopt};
    const std::optional<SaveOutcome> outcome = co_await _sessionStore->withCurrentSession(session, save);
    // No outcome means that the session was no longer current, so the tokens are discarded and the
    // caller gets none.
    if (!_active || !outcome || *outcome == SaveOutcome::dropped) {
        co_return false;
    }
    if (*outcome == SaveOutcome::saved) {
        // Removes any older unsaved tokens together with their retry timer and attempt count.
        _unsaved.erase(session);
        co_return true;
    }
    Unsaved& unsaved = _unsaved[session];
    unsaved.accessToken = accessToken;
    unsaved.refreshToken = refreshToken;
    // A timer already waiting is left alone: when it fires, it picks up the tokens just stored
    // here.
    if (!unsaved.retry) {
        scheduleSave(session);
    }
    co_return true;
}

void AuthTokenRefresher::scheduleSave(const StoredAuthenticatedSession& session) {
    // The entry must exist, because at() throws for an unknown session.
    Unsaved& unsaved = _unsaved.at(session);
    // Doubles the wait up to a ceiling: attempts 0 to 4 give 1, 2, 4, 8 and 16 seconds, and from 5
    // on the 32 is cut to 30. Capping the exponent also keeps the shift from overflowing.
    const int seconds = std::min(1 << std::min(unsaved.attempts, 5), 30);
    ++unsaved.attempts;
    // Owned by the entry: a refresher that is gone, or a session that ended, fires nothing.
    unsaved.retry = _clock.createTimer(std::chrono::seconds(seconds), [this, session] { retrySave(session); });
}

QCoro::Task<void> AuthTokenRefresher::retrySave(StoredAuthenticatedSession session) {
    const auto self = shared_from_this();
    if (const auto found = _unsaved.find(session); found != _unsaved.end()) {
        // Emptied first, so that a timer found after the write below can only come from a renewal
        // that ran meanwhile.
        found->second.retry.reset();
    }
    // The token fields stay empty because `pending` makes save() read the newest unsaved pair when
    // it runs.
    const SaveTokens save{this, {}, {}, session};
    const std::optional<SaveOutcome> outcome = co_await _sessionStore->withCurrentSession(session, save);
    // Looked up again, since the entry may have been erased or replaced during the wait.
    const auto found = _unsaved.find(session);
    if (!_active || found == _unsaved.end() || found->second.retry) {
        // Ended, or a later renewal already scheduled its own write.
        co_return;
    }
    if (outcome == SaveOutcome::keptInMemory) {
        scheduleSave(session);
    } else {
        // Written, or the session is no longer the stored one.
        _unsaved.erase(found);
    }
}

QCoro::Task<void> AuthTokenRefresher::invalidateSession(StoredAuthenticatedSession session) {
    struct Wipe {
        AuthTokenRefresher* refresher;
        QCoro::Task<void> operator()(SessionMutation mutation) const { return wipe(refresher, mutation); }
        static QCoro::Task<void> wipe(AuthTokenRefresher* refresher, SessionMutation mutation) {
            if (!refresher->_active) {
                co_return;
            }
            try {
                co_await refresher->_sessionStore->clear(mutation);
            } catch (const SessionStoreException&) {
                // The tombstone keeps what is left unreadable; the session is over either way.
            }
        }
    };
    // A rejected token of a session that was replaced meanwhile must not end the new session.
    const Wipe wipe{this};
    // False when another session is current; the shared tokens and the callback are then left
    // untouched.
    const bool wasCurrent = co_await _sessionStore->withCurrentSession(session, wipe);
    if (!wasCurrent || !_active) {
        co_return;
    }
    _unsaved.erase(session);
    // The shared holder is emptied before the callback, so whoever reacts to it no longer finds
    // the rejected tokens there.
    _sharedTokenStore->setAccessToken(std::nullopt);
    _sharedTokenStore->setRefreshToken(std::nullopt);
    if (_invalidate) {
        _invalidate();
    }
}

QCoro::Task<bool> AuthTokenRefresher::isStillStored(StoredAuthenticatedSession session) {
    const std::optional<StoredAuthenticatedSession> active = co_await _sessionStore->readAuthenticatedSession();
    // With nobody signed in, the empty optional compares unequal to the session, so the answer is
    // false.
    co_return active == session;
}

SessionTokenRefresher::SessionTokenRefresher(std::shared_ptr<AuthTokenRefresher> engine,
                                             StoredAuthenticatedSession session, SessionGuard guard)
    : _engine(std::move(engine)), _session(std::move(session)), _guard(std::move(guard)) {}

QCoro::Task<std::optional<QString>> SessionTokenRefresher::refresh(network::IsCurrent stillCurrent) {
    // Guard and engine are copied into the coroutine, so it can finish even if this object is
    // destroyed during the wait.
    const SessionGuard guard = _guard;
    if (!guard.isCurrent()) {
        co_return std::nullopt;
    }
    // Joins the session guard with the caller's own condition; a caller that passes none is bound
    // by the guard alone.
    network::IsCurrent current = [guard, stillCurrent] {
        return guard.isCurrent() && (!stillCurrent || stillCurrent());
    };
    const std::shared_ptr<AuthTokenRefresher> engine = _engine;
    const std::optional<QString> token = co_await engine->refreshSession(_session, std::move(current));
    // The engine asks `current` only before it starts or joins a refresh, so a session change
    // during the request has to be caught here.
    if (!guard.isCurrent()) {
        co_return std::nullopt;
    }
    co_return token;
}

}  // namespace trivalo::auth
