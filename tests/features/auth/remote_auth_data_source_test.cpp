/*
 * Runs the account API client against a development server over HTTP and checks both the client's
 * results and the server's own record of them. Two clients share one HTTP client and one token
 * store: accounts has a refresher that answers a 401 with a new token, while the refresher itself
 * works through plainAccounts, which has none. A refused refresh therefore cannot start another
 * refresh. Failures arrive as AuthException, with a user text and a definitive() flag.
 */
#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "core/session/auth_exception.h"
#include "features/auth/data/remote_auth_data_source.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

namespace trivalo::auth {
namespace {

using testing::waitForTask;
using Json = nlohmann::ordered_json;

// 26 lower-case and 17 upper-case letters make 43 characters, the length of 32 bytes in unpadded
// base64url. The value is fixed so that the server's session can be compared with it.
const QString deviceKey = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ");

QCoro::Task<QString> fixedDeviceKey() {
    co_return deviceKey;
}

// Refreshes through the account API and stores the pair, as the session's refresher does.
class AccountRefresher final : public network::TokenRefresher {
public:
    AccountRefresher(std::shared_ptr<AuthRepositoryContract> accounts, std::shared_ptr<TokenStore> tokens)
        : _accounts(std::move(accounts)), _tokens(std::move(tokens)) {}

    QCoro::Task<std::optional<QString>> refresh(network::IsCurrent) override {
        ++calls;
        auto refreshing = _accounts->refresh(_tokens->refreshToken().value_or(QString()));
        // Declared outside the try block so that an empty value can stand for a definitive refusal
        // once the block is left.
        std::optional<AuthResponse> answer;
        try {
            answer = co_await refreshing;
        } catch (const AuthException& failure) {
            // A rejected refresh token: nothing to repeat with; the 401 stands.
            if (!failure.definitive()) {
                // A failure that is not definitive, such as a lost connection, goes on to the
                // caller. Turning it into nullopt would make it look like a rejected token.
                throw;
            }
        }
        if (!answer) {
            co_return std::nullopt;
        }
        const AuthResponse pair = *answer;
        // Both tokens are replaced together. The server rotates the refresh token, so storing only
        // the access token would leave the next refresh with an outdated one.
        _tokens->setAccessToken(pair.accessToken);
        _tokens->setRefreshToken(pair.refreshToken);
        co_return pair.accessToken;
    }

    int calls = 0;

private:
    std::shared_ptr<AuthRepositoryContract> _accounts;
    std::shared_ptr<TokenStore> _tokens;
};

class AccountApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto seeded = server.control("POST", QStringLiteral("/__dev/accounts"),
                                           Json{{"name", "Ana"}, {"email", "ana@example.com"}, {"password", "secret1"}});
        // A failed assertion here also keeps the test body from running, and the tail of the
        // server's stderr shows why the account was not created.
        ASSERT_EQ(seeded.status, 201) << server.stderrTail().toStdString();
        userId = QString::fromStdString(seeded.body["user"]["id"].get<std::string>());
    }

    // Turns the expected exception into a value whose text and flag can be checked. If the task
    // ends normally, the failure is recorded and an empty exception returned, so the test runs on.
    // Exceptions of other types pass through.
    AuthException authFailureOf(QCoro::Task<void> task) {
        try {
            waitForTask(std::move(task));
        } catch (const AuthException& failure) {
            return failure;
        }
        ADD_FAILURE() << "no AuthException";
        return AuthException(QString());
    }

    // The order of these members matters. The clients need the server's address and the shared
    // HTTP client when they are built, and http refers to manager, which as the earlier member is
    // destroyed after it.
    testing::DevServer server;
    QNetworkAccessManager manager;
    std::shared_ptr<network::HttpClient> http = std::make_shared<network::NetworkHttpClient>(manager);
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    // Plain client for the refresher, refreshing client for everything else, as in the app.
    std::shared_ptr<RemoteAuthDataSource> plainAccounts = std::make_shared<RemoteAuthDataSource>(
        std::make_shared<network::HttpApiClient>(http, server.baseUrl(), async::systemClock(), tokens),
        fixedDeviceKey);
    std::shared_ptr<AccountRefresher> refresher = std::make_shared<AccountRefresher>(plainAccounts, tokens);
    RemoteAuthDataSource accounts{
        std::make_shared<network::HttpApiClient>(http, server.baseUrl(), async::systemClock(), tokens, refresher),
        fixedDeviceKey};
    QString userId;
};

// authFailureOf takes a task without a result, so these overloads await one that has a result and
// drop it. An exception still passes through, and the by-value parameter keeps the inner task
// alive.
QCoro::Task<void> ignoreResult(QCoro::Task<AuthResponse> task) { co_await task; }
QCoro::Task<void> ignoreResult(QCoro::Task<RegistrationResponse> task) { co_await task; }
QCoro::Task<void> ignoreResult(QCoro::Task<AuthUser> task) { co_await task; }

TEST_F(AccountApiTest, SignsInRefreshesAnExpiredAccessTokenOnceAndSignsOut) {
    const AuthResponse signedIn = waitForTask(accounts.login(QStringLiteral("  Ana@Example.COM "), QStringLiteral("secret1")));
    EXPECT_EQ(signedIn.userId, userId);
    // Signing in leaves storing the pair to the caller. The clients read their tokens from this
    // store, so me can be called with an empty first argument.
    tokens->setAccessToken(signedIn.accessToken);
    tokens->setRefreshToken(signedIn.refreshToken);

    EXPECT_EQ(waitForTask(accounts.me(QString(), {})).id, userId);
    EXPECT_EQ(refresher->calls, 0);

    server.control("POST", QStringLiteral("/__dev/expire-access-tokens"), Json::object());
    // The first attempt meets a 401, the refresher fetches a new pair and the request is repeated;
    // the caller sees only the final answer.
    const AuthUser afterExpiry = waitForTask(accounts.me(QString(), {}));
    EXPECT_EQ(afterExpiry.id, userId);
    EXPECT_EQ(afterExpiry.name, "Ana");
    EXPECT_EQ(refresher->calls, 1);
    EXPECT_NE(tokens->refreshToken(), signedIn.refreshToken);  // rotated

    auto state = server.control("GET", QStringLiteral("/__dev/auth-state")).body;
    // The refresher's own counter shows how often it was asked, this one how many refresh requests
    // reached the server.
    EXPECT_EQ(state["refreshRequests"], 1);
    EXPECT_EQ(state["sessions"][0]["deviceKey"], deviceKey.toStdString());
    EXPECT_EQ(state["sessions"][0]["clientPlatform"], "windows");

    waitForTask(accounts.logout(*tokens->refreshToken()));
    // The plain client shows the server's refusal directly, with no refresher in between.
    const auto revoked = authFailureOf(ignoreResult(plainAccounts->refresh(*tokens->refreshToken())));
    EXPECT_TRUE(revoked.definitive());
    // Here the refresher is asked, its refresh is refused, it returns nullopt, and the 401 stands
    // as a definitive failure.
    const auto lookup = authFailureOf(ignoreResult(accounts.me(QString(), {})));
    EXPECT_TRUE(lookup.definitive());
}

TEST_F(AccountApiTest, AccountErrorsBecomeUserTexts) {
    const auto wrongPassword = authFailureOf(ignoreResult(accounts.login(QStringLiteral("ana@example.com"), QStringLiteral("nope12"))));
    EXPECT_EQ(wrongPassword.message(), "E-mail ou senha inválidos.");
    EXPECT_TRUE(wrongPassword.definitive());

    const auto taken = authFailureOf(ignoreResult(accounts.registerAccount(QStringLiteral("Ana"), QStringLiteral("ANA@example.com"), QStringLiteral("other12"))));
    EXPECT_EQ(taken.message(), "Este e-mail já está cadastrado.");
    // A taken address is no verdict on credentials, unlike the wrong password above, so it is not
    // definitive.
    EXPECT_FALSE(taken.definitive());

    const RegistrationResponse registered = waitForTask(accounts.registerAccount(QStringLiteral(" Bia "), QStringLiteral("bia@example.com"), QStringLiteral("secret2")));
    // Registration opens no session: it hands out a token for verifyEmail, which is dereferenced
    // below and so must be present.
    ASSERT_TRUE(registered.verificationToken);
    EXPECT_FALSE(registered.tokens);
    waitForTask(accounts.verifyEmail(*registered.verificationToken));
    waitForTask(accounts.requestPasswordReset(QStringLiteral(" Bia@Example.com")));
    const auto badToken = authFailureOf(accounts.verifyEmail(QStringLiteral("nope")));
    EXPECT_EQ(badToken.message(), "Não foi possível concluir a operação.");
}

TEST_F(AccountApiTest, UnreachableServerIsNotDefinitive) {
    QUrl closed = server.baseUrl();
    closed.setPort(1);  // nothing listens there
    // Only the port differs from the working set-up, so the failure can come only from the
    // connection. It says nothing about the password and must not count as a refusal.
    RemoteAuthDataSource offline(std::make_shared<network::HttpApiClient>(http, closed, async::systemClock(), tokens),
                                 fixedDeviceKey);
    const auto failure = authFailureOf(ignoreResult(offline.login(QStringLiteral("ana@example.com"), QStringLiteral("secret1"))));
    EXPECT_EQ(failure.message(), "Não foi possível conectar ao servidor.");
    EXPECT_FALSE(failure.definitive());
}

}  // namespace
}  // namespace trivalo::auth
