/*
 * Drives the passwordless API and the device-link login over HTTP against a development backend,
 * with their timers on a fake clock. The fixture turns coroutines into blocking calls: await
 * starts a task through collect, which records its end in a shared Outcome, while settleUntil
 * alternates between the fake clock and the Qt event loop until that end is seen. The link tests
 * first switch the server's sign-in policy, because it decides whether the email or the QR flow is
 * accepted. Steps that belong to a mailbox or to the server itself, such as reading a code or
 * expiring a link, go through its control endpoint.
 */
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "core/session/session_store.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/windows_link_login.h"
#include "features/auth/data/configured_login_api.h"
#include "features/auth/data/remote_auth_data_source.h"
#include "support/dev_server.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>

namespace trivalo::auth {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Gives the same key on every call, so the computer's and the phone's clients in one test present
// the same device key.
QCoro::Task<QString> fixedDeviceKey() {
    co_return QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ");
}

template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Nobody awaits the returned task, so a failure is stored in the outcome instead of leaving the
// coroutine. The shared pointer keeps the outcome alive even if the waiter has given up by the
// time the task ends.
template <class T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        outcome->value = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Set last: whoever sees done may read value or error straight away.
    outcome->done = true;
}

// Lets await take a task without a result: Outcome holds a std::optional of the result type, which
// cannot be void.
QCoro::Task<bool> finished(QCoro::Task<void> task) {
    co_await task;
    co_return true;
}

// The passwordless API and the device-link sign-in against the development backend. Time for
// the link screen's timers is the FakeClock's, which the loop below also pumps; the bound only
// matters when the server never answers.
class PasswordlessSignInTest : public ::testing::Test {
protected:
    // The clock is pumped on both sides of the event loop: before it, so that ready coroutines can
    // send their requests, and after it, so that replies just delivered are acted on before the
    // condition is tested. The condition is tested once more at the end, so success in the last
    // turn before the 20 s limit still counts.
    bool settleUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) {
            clock.pump();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            clock.pump();
        }
        return done();
    }

    // Rethrows the task's exception on the caller's stack, which is what lets problemOf turn it
    // into a login text. A timeout is reported together with the tail of the server's error
    // output.
    template <class T>
    T await(QCoro::Task<T> task) {
        auto outcome = std::make_shared<Outcome<T>>();
        collect(std::move(task), outcome);
        EXPECT_TRUE(settleUntil([&] { return outcome->done; })) << server.stderrTail().toStdString();
        if (outcome->error) {
            std::rethrow_exception(outcome->error);
        }
        return *outcome->value;
    }

    // A call that succeeds yields a marker string, so a refusal that did not happen shows up as a
    // readable mismatch.
    template <class T>
    QString problemOf(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (...) {
            return loginProblem(std::current_exception());
        }
        return QStringLiteral("<no failure>");
    }

    void setPolicy(Json fields) {
        ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/sign-in/policy"), fields).status, 200);
    }

    // Takes the place of opening the mail; the result is empty when the server's answer has no
    // code.
    QString codeFor(const QString& email) {
        const auto answer = server.control("GET", QStringLiteral("/__dev/sign-in/codes?email=") + email);
        return QString::fromStdString(answer.body.value("code", std::string()));
    }

    std::shared_ptr<network::ApiClient> clientWith(std::shared_ptr<TokenStore> tokens) {
        return std::make_shared<network::HttpApiClient>(http, server.baseUrl(), clock, std::move(tokens));
    }

    async::FakeClock clock{QDateTime::currentDateTimeUtc()};
    testing::DevServer server;
    QNetworkAccessManager manager;
    std::shared_ptr<network::HttpClient> http = std::make_shared<network::NetworkHttpClient>(manager);
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    // clientWith reads http, server and clock, and tokens is passed in, so all four must stay
    // declared above this field. api in turn needs the client.
    std::shared_ptr<network::ApiClient> client = clientWith(tokens);
    std::shared_ptr<ConfiguredLoginApi> api = std::make_shared<ConfiguredLoginApi>(client, fixedDeviceKey);
};

TEST_F(PasswordlessSignInTest, EmailCodeSignsUpANewUserAndSignsInAKnownOne) {
    const LoginPolicy policy = await(api->policy());
    EXPECT_TRUE(policy.configured);
    EXPECT_EQ(policy.windowsMethod, "email");

    const QString email = QStringLiteral("nova@example.com");
    const QString challenge = await(api->start(QStringLiteral("windows"), QStringLiteral("email"), email));
    // A wrong code does not use up the challenge: the next call verifies the same one with the
    // code the server holds.
    EXPECT_EQ(problemOf(api->verify(challenge, QStringLiteral("000000x"))), login_texts::checkData);
    const LoginDecision decision = await(api->verify(challenge, codeFor(email)));
    ASSERT_TRUE(decision.requiresProfile());
    const AuthResponse created = await(api->onboard(decision.profileRequest->profileToken, QStringLiteral("Nova"), QString()));
    ASSERT_TRUE(created.userId);

    const QString again = await(api->start(QStringLiteral("windows"), QStringLiteral("email"), email));
    // The address now has an account, so the same step answers with tokens instead of asking for a
    // profile.
    const LoginDecision known = await(api->verify(again, codeFor(email)));
    ASSERT_TRUE(known.auth);
    EXPECT_EQ(known.auth->userId, created.userId);
    EXPECT_EQ(problemOf(api->verify(again, codeFor(email))), login_texts::codeExpired);  // used once

    // With the Windows method switched to QR the e-mail flow is refused, and the other way round.
    EXPECT_EQ(problemOf(api->createLink(newLoginSecret(), QStringLiteral("windows"))), login_texts::methodUnavailable);
    setPolicy(Json{{"windowsMethod", "qr"}});
    EXPECT_EQ(problemOf(api->start(QStringLiteral("windows"), QStringLiteral("email"), email)), login_texts::methodUnavailable);
}

TEST_F(PasswordlessSignInTest, DeviceLinkSignsThisComputerInAsTheApprovingUser) {
    setPolicy(Json{{"windowsMethod", "qr"}});
    const testing::SeededUser phoneUser = server.seedUser(QStringLiteral("phone-owner"));

    auto secureStore = std::make_shared<platform::FakeSecureStore>();
    AuthController controller(std::make_shared<RemoteAuthDataSource>(client, fixedDeviceKey),
                              std::make_shared<SessionStore>(secureStore), tokens, true, clock);
    // With nothing stored, restore ends unauthenticated. The epoch handed to the login below is
    // read only after this has finished.
    await(finished(controller.restore()));
    ASSERT_EQ(controller.state().status(), AuthStatus::unauthenticated);

    platform::FakeAppLifecycle lifecycle;
    WindowsLinkLogin login(api, verifiedLoginCompletion(&controller, controller.epoch()), QStringLiteral("windows"),
                           clock, lifecycle);
    // Waiting for a message as well ends the wait as soon as link creation fails, and the next
    // assertion prints the reason.
    ASSERT_TRUE(settleUntil([&] { return login.hasLink() || login.hasMessage(); }));
    ASSERT_TRUE(login.hasLink()) << login.message().toStdString();
    const QString linkId = login.state().link->id;
    EXPECT_EQ(login.qrPayload(), DeviceLink::payloadPrefix + linkId);

    // A poll before the approval finds the link pending and arms the next one.
    clock.advance(2s);
    ASSERT_TRUE(settleUntil([&] { return login.hasPendingPoll(); }));

    // The phone, signed in as another user, reads the link and approves it.
    auto phoneTokens = std::make_shared<InMemoryTokenStore>();
    // The phone has a token store of its own, so its access token stays out of the one shared by
    // the computer's client and controller.
    phoneTokens->setAccessToken(phoneUser.accessToken);
    ConfiguredLoginApi phoneApi(clientWith(phoneTokens), fixedDeviceKey);
    const auto current = [] { return true; };
    const PendingDevice device = await(phoneApi.inspectDevice(linkId, current));
    EXPECT_EQ(device.clientPlatform, "windows");
    EXPECT_EQ(device.expiresAt, login.state().link->expiresAt);
    await(finished(phoneApi.approve(linkId, current)));

    // Brings on the poll armed above. This one finds the approval, and the completion then signs
    // the controller in as the phone's user.
    clock.advance(2s);
    ASSERT_TRUE(settleUntil([&] { return controller.state().status() == AuthStatus::authenticated; }))
        << login.message().toStdString();
    EXPECT_EQ(controller.currentIdentity()->userId, phoneUser.id);
    EXPECT_FALSE(login.hasLink());
    EXPECT_FALSE(login.hasMessage());
    EXPECT_FALSE(login.hasPendingPoll());

    const Json sessions = server.control("GET", QStringLiteral("/__dev/auth-state")).body["sessions"];
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["clientPlatform"], "windows");
    EXPECT_EQ(QString::fromStdString(sessions[0]["userId"].get<std::string>()), phoneUser.id);
}

TEST_F(PasswordlessSignInTest, AnExpiredLinkIsRenewedAtOnce) {
    setPolicy(Json{{"windowsMethod", "qr"}});
    platform::FakeAppLifecycle lifecycle;
    WindowsLinkLogin login(api, [](AuthResponse) -> QCoro::Task<void> { co_return; }, QStringLiteral("windows"), clock,
                           lifecycle);
    ASSERT_TRUE(settleUntil([&] { return login.hasLink(); }));
    const QString first = login.state().link->id;
    // The link is expired on the server, not by moving the clock; the 2 s below only bring on the
    // poll that finds out.
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/sign-in/device-links/") + first + QStringLiteral("/expire")).status, 200);

    clock.advance(2s);
    // hasLink is tested first because there may be no link to read an id from while the new one is
    // being made.
    ASSERT_TRUE(settleUntil([&] { return login.hasLink() && login.state().link->id != first; }))
        << login.message().toStdString();
    EXPECT_FALSE(login.hasMessage());
}

}  // namespace
}  // namespace trivalo::auth
