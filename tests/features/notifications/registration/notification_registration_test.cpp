/*
 * Drives a notification registration directly, with a scripted host on one side and a scripted
 * REST client on the other. Control runs from a bound session and the user's wish to a begin call
 * that carries a lease, then to a token the host reports for that lease, and last to a record on
 * the server. The tests follow that path and break it at different points: no push, a wish
 * withdrawn midway, a foreign lease, a bad token, an unconfirmed earlier attempt. Steps take
 * effect when the fake clock is settled, so each test settles before it looks.
 */
#include "features/notifications/data/notification_registration.h"

#include "features/notifications/data/windows_foreground_notices.h"
#include "features/notifications/devices/device_test_doubles.h"
#include "features/notifications/domain/system_notice_settings.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace trivalo::notifications {
namespace {

using platform::EncodableMap;
using testing::FakeDevicesHost;
using testing::Json;
using testing::ScriptedApiClient;

const QString ana = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString installation = QStringLiteral("3f2b8c1e-5d4a-4b6f-9e7d-1a2b3c4d5e6f");
const QString token = QStringLiteral("https://push.example/channel/0123456789");

QCoro::Task<void> nothing() { co_return; }

class NotificationRegistrationTest : public ::testing::Test {
protected:
    // Requests still waiting are failed first so that their coroutines can end, then the
    // registration is disposed, and settling runs what both have set free while the fakes are
    // still alive.
    void TearDown() override {
        client->failPending();
        registration.dispose();
        testing::settle(clock);
        // The exchanges keep what their answers were given to.
        client->exchanges.clear();
    }

    // Two calls for one user give the same account key whatever the generation, so their stored
    // wish is shared while the sessions still count as different.
    NoticeSession session(const QString& userId, int64_t generation) const {
        return {noticeAccountKey(QStringLiteral("https://api.example/"), userId), userId, generation,
                std::make_shared<NotificationDevices>(client)};
    }
    // Has to match the key the registration itself stores under, since tests both plant a
    // preference there and read back what was written: installation id, a dot, then the account
    // key.
    QString wishKey(const NoticeSession& s) const { return installation + QLatin1Char('.') + s.accountKey; }

    // Call it before start(), because the host is asked whether push is configured only once and
    // the answer given then counts.
    void pushExists() {
        host.answer(QStringLiteral("configured"), true);
        host.answer(QStringLiteral("installation"), installation);
    }
    void start() {
        registration.initialize();
        testing::settle(clock);
    }
    // Returns when the clock has nothing more to run, which is not proof that the task has
    // finished: one that waits on a held host call is still suspended.
    void run(QCoro::Task<void> task) {
        runDetached(std::move(task));
        testing::settle(clock);
    }
    // Takes the task by value so that it lives in this coroutine's frame until it is done, not
    // just until the caller's statement ends.
    static QCoro::Task<void> runDetached(QCoro::Task<void> task) { co_await std::move(task); }

    // The registration chooses the lease itself, so a test can learn it only from the arguments of
    // the begin call.
    QString leaseOfLastBegin() const { return host.lastArguments(QStringLiteral("begin")).value("lease").get<QString>(); }
    // Carries the same installation id as the host answers, which is what lets the registration
    // recognise the record as its own when it arrives in a list.
    Json recordAnswer() const {
        return Json{{"id", "64b7f0c2a1d3e4f5a6b7c8d9"},
                    {"installationId", installation.toStdString()},
                    {"platform", "windows"},
                    {"channel", "wns"},
                    {"status", "active"}};
    }

    // The registration stays last: its initialiser uses the host and the wishes, and its callback
    // writes to opened, so these must be built before it and outlive it.
    async::FakeClock clock;
    FakeDevicesHost host;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<LocalNoticePreferences> wishes = std::make_shared<LocalNoticePreferences>(preferences);
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    std::vector<ChatNotice> opened;
    NotificationRegistration registration{std::make_shared<MobileNotificationChannel>(host.appSide()), wishes,
                                          [this](NoticeSession, ChatNotice notice, std::function<bool()>) {
                                              opened.push_back(notice);
                                              return nothing();
                                          }};
};

// This host has no push: beyond asking once, nothing reaches the host or the server, but every
// session is still bound for the notices and the chat opener.
TEST_F(NotificationRegistrationTest, WithoutPushOnlyTheBindingRuns) {
    QSignalSpy changes(&registration, &NotificationRegistration::changed);
    // Initialised here and again in start(); the single "configured" in the method list below
    // shows that the second call asks nothing.
    registration.initialize();
    start();
    const NoticeSession first = session(ana, 1);
    registration.bind(first);
    registration.bind(first);
    EXPECT_EQ(changes.count(), 1) << "the same session bound twice rebound";
    ASSERT_TRUE(registration.session());
    EXPECT_EQ(registration.session()->accountId, ana);

    // Without push a wish is not even remembered: wanted() stays false and no preference key is
    // written.
    run(registration.setWanted(true));
    run(registration.resume());
    run(registration.updateOptions(ana, Json{{"messages", true}}, QStringLiteral("pt")));
    registration.foreground()->focus(true);
    registration.foreground()->received();
    // Only the generation differs from the first binding, and that is enough for a second changed
    // signal.
    registration.bind(session(ana, 2));
    EXPECT_EQ(changes.count(), 2) << "a new generation of the same user did not rebind";
    EXPECT_EQ(registration.session()->generation, 2);
    // Unbinding adds no host call or request either, as the checks after it count everything since
    // the start.
    registration.bind(std::nullopt, true);
    testing::settle(clock);

    EXPECT_EQ(host.methods(), QStringList{QStringLiteral("configured")});
    EXPECT_TRUE(client->exchanges.empty());
    EXPECT_FALSE(registration.available());
    EXPECT_FALSE(registration.wanted());
    EXPECT_EQ(registration.status(), NoticeStatus::off);
    EXPECT_FALSE(registration.session());
    EXPECT_FALSE(registration.foreground()->showing());
    EXPECT_TRUE(preferences->keys().isEmpty());
}

TEST_F(NotificationRegistrationTest, ABeginOvertakenBySwitchingOffIsDroppedWithItsLease) {
    pushExists();
    start();
    const NoticeSession bound = session(ana, 1);
    registration.bind(bound);
    testing::settle(clock);
    ASSERT_TRUE(registration.available());

    // A held method gets no answer until the test gives one through host.waiting, which opens the
    // gap between asking and being granted.
    host.held.insert(QStringLiteral("begin"));
    registration.setWanted(true);
    testing::settle(clock);
    ASSERT_EQ(host.waiting.size(), 1u);
    EXPECT_EQ(registration.status(), NoticeStatus::checking);
    EXPECT_EQ(host.lastArguments(QStringLiteral("begin")).value("ask"), platform::EncodableValue(true));
    // Kept now because both the stop call and the late token below are compared with this very
    // lease.
    const QString lease = leaseOfLastBegin();

    registration.setWanted(false);
    testing::settle(clock);
    EXPECT_EQ(host.lastArguments(QStringLiteral("stop")).value("lease"), platform::EncodableValue(lease));
    // The grant arrives after the stop. Were it accepted, the status would move to waiting, as it
    // does in the next test, instead of staying off.
    host.waiting[0].second->success(QStringLiteral("granted"));
    testing::settle(clock);

    EXPECT_EQ(registration.status(), NoticeStatus::off) << "the old lease's answer was taken";
    // A token can also come late, under a lease that was given up; it must not reach the server.
    host.callApp(QStringLiteral("registration"), EncodableMap{{"lease", lease}, {"token", token}});
    testing::settle(clock);
    EXPECT_TRUE(client->exchanges.empty()) << "a token of the dropped lease was registered";
    EXPECT_FALSE(wishes->read(wishKey(bound)).wanted);
}

TEST_F(NotificationRegistrationTest, RegistersTheTokenOfTheHeldLeaseAndResendsItWithNewOptions) {
    pushExists();
    host.answer(QStringLiteral("begin"), QStringLiteral("granted"));
    start();
    const NoticeSession bound = session(ana, 1);
    registration.bind(bound);
    run(registration.setWanted(true));
    // The host's grant only brings the status to waiting. It turns on after a token has arrived
    // and the server has answered with an active record.
    ASSERT_EQ(registration.status(), NoticeStatus::waiting);
    const QString lease = leaseOfLastBegin();

    host.callApp(QStringLiteral("registration"), EncodableMap{{"lease", QStringLiteral("another")}, {"token", token}});
    testing::settle(clock);
    EXPECT_TRUE(client->exchanges.empty()) << "a token of another lease was registered";

    // Here the lease is right but the token is not acceptable, so the status becomes unavailable
    // without a request. That is not final: the valid token sent next under the same lease still
    // registers.
    host.callApp(QStringLiteral("registration"), EncodableMap{{"lease", lease}, {"token", "short"}});
    testing::settle(clock);
    EXPECT_EQ(registration.status(), NoticeStatus::unavailable);
    EXPECT_TRUE(client->exchanges.empty());

    // The answer is queued before the token is announced, because the request goes out while the
    // clock settles.
    client->script.push_back(ScriptedApiClient::body(recordAnswer()));
    host.callApp(QStringLiteral("registration"), EncodableMap{{"lease", lease}, {"token", token}});
    testing::settle(clock);
    ASSERT_EQ(client->exchanges.size(), 1u);
    EXPECT_EQ(registration.status(), NoticeStatus::on);
    // The wish is stored as on, the unconfirmed mark is cleared and the server's record id is
    // kept.
    EXPECT_EQ(wishes->read(wishKey(bound)), (NoticePreference{true, false, QStringLiteral("64b7f0c2a1d3e4f5a6b7c8d9")}));

    // puts counts all exchanges so far, beginning with the one from the registration above: new
    // options make 2, the same options in another key order leave it at 2, and a changed value
    // makes 3.
    const Json options{{"messages", true}, {"calls", false}};
    const struct {
        const char* name;
        Json options;
        std::size_t puts;
    } steps[] = {
        {"new options", options, 2},
        {"the same options", Json{{"calls", false}, {"messages", true}}, 2},
        {"changed options", Json{{"messages", false}, {"calls", false}}, 3},
    };
    for (const auto& step : steps) {
        const std::size_t before = client->exchanges.size();
        client->script.push_back(ScriptedApiClient::body(recordAnswer()));
        run(registration.updateOptions(ana, step.options, std::nullopt));
        ASSERT_EQ(client->exchanges.size(), step.puts) << step.name;
        // Body and status are checked only when the step really sent something; otherwise back()
        // would be the exchange of an earlier step.
        if (step.puts > before) {
            EXPECT_EQ(client->exchanges.back()->request.body->value("preferences", Json()), step.options) << step.name;
            EXPECT_EQ(registration.status(), NoticeStatus::on) << step.name;
        }
        // The step with equal options leaves its scripted answer unused, and it must not be taken
        // by the next step.
        client->script.clear();
    }
    run(registration.updateOptions(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), Json::object(), std::nullopt));
    EXPECT_EQ(client->exchanges.size(), 3u) << "another account's options were sent";
    client->script.clear();
}

// A registration that started and never heard back may have left a record on the server; when the
// wish is found off, the server is asked for this installation's record and it is revoked.
TEST_F(NotificationRegistrationTest, AnOffWishWithAnUnconfirmedRegistrationRevokesWhatTheServerHolds) {
    pushExists();
    const NoticeSession bound = session(ana, 1);
    // Wish off, registration unconfirmed, no record id: with nothing to name the record by, the
    // server's list has to be read before anything can be deleted.
    wishes->save(wishKey(bound), {false, true, std::nullopt});
    // Answers are queued in the order of the requests: first the list for the GET, then the
    // revoked record for the DELETE.
    client->script.push_back(ScriptedApiClient::body(Json{{"items", Json::array({recordAnswer()})}}));
    Json revoked = recordAnswer();
    revoked["status"] = "revoked";
    client->script.push_back(ScriptedApiClient::body(revoked));
    // Bound before initialising, the reverse of the other tests here, so the clean-up must not
    // depend on push being known when the session arrives.
    registration.bind(bound);
    start();

    EXPECT_EQ(client->lines(), (QStringList{QStringLiteral("GET /api/v1/notification-devices"),
                                            QStringLiteral("DELETE /api/v1/notification-devices/64b7f0c2a1d3e4f5a6b7c8d9")}));
    // Back to the default preference: the unconfirmed mark is gone, so no trace of the old attempt
    // is left to clean up.
    EXPECT_EQ(wishes->read(wishKey(bound)), NoticePreference{});
    EXPECT_EQ(registration.status(), NoticeStatus::off);
    EXPECT_FALSE(host.methods().contains(QStringLiteral("begin")));
}

}  // namespace
}  // namespace trivalo::notifications
