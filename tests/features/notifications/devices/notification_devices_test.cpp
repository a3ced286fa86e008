/*
 * Tests the device-record client, the host channel and the two local stores with no network and no
 * real time. A test first sets the scripted answers, then runs a coroutine whose end lands in a
 * shared Outcome; settling the fake clock lets it go as far as it can, and the test then reads the
 * value or the error. A request without a scripted answer stays open, which lets a test complete
 * it by hand and look at the states in between. Preferences are kept by a fake that can be told to
 * fail its writes.
 */
#include "features/notifications/data/notification_devices.h"
#include "features/notifications/data/system_notice_settings_store.h"

#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "features/notifications/devices/device_test_doubles.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

namespace trivalo::notifications {
namespace {

using platform::EncodableMap;
using platform::EncodableValue;
using testing::FakeDevicesHost;
using testing::Json;
using testing::ScriptedApiClient;

const QString installation = QStringLiteral("3f2b8c1e-5d4a-4b6f-9e7d-1a2b3c4d5e6f");
// Record ids are 24 hex digits. The tests cut this one to 23 with left(23) to get an id that is
// just too short.
const QString recordId = QStringLiteral("64b7f0c2a1d3e4f5a6b7c8d9");

// The server's answer for one device. The defaults are the record that registerWindows() expects
// to be confirmed, so a case changes just the field it is about.
Json record(const char* status = "active", QString id = recordId, QString installationId = installation,
            const char* platform = "windows", const char* channel = "wns") {
    return Json{{"id", formatting::toUtf8(id)},
                {"installationId", formatting::toUtf8(installationId)},
                {"platform", platform},
                {"channel", channel},
                {"status", status}};
}

// The outcome of one task, run to its end on the fake clock.
template<class T>
struct Outcome {
    // Set last, after success and failure alike; false means that the task is still waiting for
    // something.
    bool done = false;
    // Stays empty when the task threw, so comparing it with an expected value also fails on an
    // error.
    std::optional<T> value;
    std::exception_ptr error;

    // The revoke cases compare this with an empty text when they expect success, so a null error
    // has to give an empty text.
    QString errorText() const { return exceptionText(error); }
};

// Runs the task and keeps its end in the outcome. Both parameters are taken by value because the
// coroutine can outlive the call that started it: its frame then owns the task and a share of the
// outcome. Nothing may escape from here, as the callers drop the returned task and an exception in
// it would go unseen.
template<class T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        // Keeps the exception with its own type, so a test can rethrow it and tell a
        // PlatformException from the others.
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// The same for a task without a result: there is no value to store, so true stands for a normal
// end.
QCoro::Task<void> settleVoid(QCoro::Task<void> task, std::shared_ptr<Outcome<bool>> outcome) {
    try {
        co_await std::move(task);
        outcome->value = true;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Joins the client under test to a scripted API client. Members are built in the order they are
// declared, so the API client has to stay above the devices object that receives it.
class NotificationDevicesTest : public ::testing::Test {
protected:
    template<class T>
    std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome = std::make_shared<Outcome<T>>();
        // QCoro starts a coroutine at once and lets it go on when its task object is dropped, so
        // the result is deliberately not kept.
        settleInto(std::move(task), outcome);
        // Returns even if the task is still waiting for an answer. The caller shares the outcome
        // and can settle again later, after completing the exchange.
        testing::settle(clock);
        return outcome;
    }
    std::shared_ptr<Outcome<bool>> runVoid(QCoro::Task<void> task) {
        auto outcome = std::make_shared<Outcome<bool>>();
        settleVoid(std::move(task), outcome);
        testing::settle(clock);
        return outcome;
    }
    // Passes an APNs environment and a locale although the platform is Windows, so that the body
    // test can show both being left out.
    QCoro::Task<QString> registerWindows(std::function<bool()> isCurrent = [] { return true; }) {
        return devices.registerDevice(installation, QStringLiteral("https://push.example/channel/1"),
                                      QStringLiteral("granted"), QStringLiteral("production"), std::move(isCurrent),
                                      QStringLiteral("pt"), Json{{"messages", true}});
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    NotificationDevices devices{client};
};

TEST_F(NotificationDevicesTest, RegistersWithTheWindowsBodyAndReturnsTheConfirmedId) {
    // The answer has to be queued before the call: a request takes its answer at the moment it is
    // recorded, and one that finds the script empty stays open.
    client->script.push_back(ScriptedApiClient::body(record()));
    const auto outcome = run(registerWindows());
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, recordId);
    ASSERT_EQ(client->lines(), QStringList{QStringLiteral("PUT /api/v1/notification-devices/") + installation});
    // Neither the APNs environment nor the locale travels from this platform.
    EXPECT_EQ(client->exchanges[0]->request.body->dump(),
              R"({"platform":"windows","channel":"wns","credential":{"channelUri":"https://push.example/channel/1"},)"
              R"("notificationsPermission":"granted","preferences":{"messages":true}})");
    // The session check is also attached to the request, in addition to being asked before
    // anything is sent.
    EXPECT_TRUE(static_cast<bool>(client->exchanges[0]->request.isCurrent));
}

TEST_F(NotificationDevicesTest, TheIosBodyCarriesItsEnvironmentAndAKnownLocaleOnly) {
    NotificationDevices ios(client, QStringLiteral("ios"));
    // "en" is sent as the locale. "de" is not among the known ones, and then the whole metadata
    // object is left out, not sent with an empty locale.
    for (const char* language : {"en", "de"}) {
        client->script.push_back(ScriptedApiClient::body(record("active", recordId, installation, "ios", "apns")));
        // An empty session check does not block the registration, and absent preferences leave no
        // key in the body.
        run(ios.registerDevice(installation, QStringLiteral("token"), QStringLiteral("provisional"),
                               QStringLiteral("development"), {}, QString::fromLatin1(language), std::nullopt));
    }
    ASSERT_EQ(client->exchanges.size(), 2u);
    // ordered_json writes keys in the order they were inserted, so comparing the text pins the
    // order of the keys as well as their values.
    EXPECT_EQ(client->exchanges[0]->request.body->dump(),
              R"({"platform":"ios","channel":"apns","credential":{"token":"token"},)"
              R"("notificationsPermission":"provisional","apnsEnvironment":"development","metadata":{"locale":"en"}})");
    EXPECT_FALSE(client->exchanges[1]->request.body->contains("metadata"));
}

TEST_F(NotificationDevicesTest, RefusesEveryAnswerThatIsNotTheRecordItSent) {
    // The first four answers each differ from the expected record in a single field; the last is
    // not an object at all. All of them must end in the same error.
    const struct {
        const char* name;
        Json answer;
    } cases[] = {
        {"revoked", record("revoked")},
        {"another installation", record("active", recordId, QStringLiteral("other"))},
        {"another channel", record("active", recordId, installation, "windows", "fcm")},
        {"an id of 23 digits", record("active", recordId.left(23))},
        {"a list", Json::array()},
    };
    for (const auto& c : cases) {
        client->script.push_back(ScriptedApiClient::body(c.answer));
        const auto outcome = run(registerWindows());
        ASSERT_TRUE(outcome->done) << c.name;
        EXPECT_EQ(outcome->errorText(), QStringLiteral("Registro de notificações inválido.")) << c.name;
    }
    // Upper-case record ids are the server's to choose.
    client->script.push_back(ScriptedApiClient::body(record("active", recordId.toUpper())));
    EXPECT_EQ(run(registerWindows())->value, recordId.toUpper());
}

TEST_F(NotificationDevicesTest, AnEndedSessionSendsNothingAndAFailureWaitsForTheDrain) {
    // The check says no before the request is built into an exchange, so the client's list stays
    // empty.
    const auto ended = run(registerWindows([] { return false; }));
    EXPECT_EQ(ended->errorText(), QStringLiteral("Sessão encerrada."));
    EXPECT_TRUE(client->exchanges.empty());

    // Nothing is scripted here, so the request is recorded and the task stays suspended on it.
    const auto failed = run(registerWindows());
    ASSERT_EQ(client->exchanges.size(), 1u);
    // Completes the response alone. Exchange::fail() would complete the drain in the same step and
    // hide the wait that is tested here.
    client->exchanges[0]->response.completeError(std::make_exception_ptr(
        network::ApiException(network::ApiErrorKind::network, QStringLiteral("offline"))));
    testing::settle(clock);
    EXPECT_FALSE(failed->done) << "the failure surfaced while a retry could still be under way";
    // Only now is the request completely over, and the error held back since the response failed
    // may reach the caller.
    client->exchanges[0]->drained.complete();
    testing::settle(clock);
    ASSERT_TRUE(failed->done);
    EXPECT_EQ(failed->errorText(), QStringLiteral("offline"));
}

TEST_F(NotificationDevicesTest, FindsTheActiveRecordAndFallsBackWhenTheFilterIsRefused) {
    // The first request filters by installation. A refusal with this code makes the client ask
    // again without the filter and search the list itself.
    client->script.push_back(ScriptedApiClient::failure(400, "VALIDATION_ERROR"));
    // The match comes last on purpose: an entry that is no object and a revoked record of the same
    // installation must both be passed over to reach it.
    client->script.push_back(ScriptedApiClient::body(
        Json{{"items", Json::array({Json(7), record("revoked", QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa")), record()})}}));
    const auto found = run(devices.findActive(installation));
    EXPECT_EQ(found->value, std::optional<QString>(recordId));
    ASSERT_EQ(client->exchanges.size(), 2u);
    EXPECT_EQ(client->exchanges[0]->request.queryParameters,
              (network::QueryParameters{{QStringLiteral("limit"), QStringLiteral("100")},
                                        {QStringLiteral("installationId"), installation}}));
    EXPECT_EQ(client->exchanges[1]->request.queryParameters,
              (network::QueryParameters{{QStringLiteral("limit"), QStringLiteral("100")}}));

    // Same status 400 with a different code. The error goes straight to the caller, so the total
    // grows by one request, from two to three.
    client->script.push_back(ScriptedApiClient::failure(400, "OTHER"));
    EXPECT_EQ(exceptionText(run(devices.findActive(installation))->error), QStringLiteral("refused"));
    EXPECT_EQ(client->exchanges.size(), 3u) << "only the filter's refusal is retried";
}

TEST_F(NotificationDevicesTest, AListWithoutTheRecordIsEmptyOnlyWhenItCannotHaveBeenCut) {
    // Builds a list of active records that all belong to another installation, so only its length
    // can change the result.
    const auto others = [](int count) {
        Json items = Json::array();
        for (int i = 0; i < count; ++i) items.push_back(record("active", recordId, QStringLiteral("other")));
        return Json{{"items", items}};
    };
    // The request asks for at most 100 records. With 99 the list is whole and the record is surely
    // absent; with 100 there may be more behind it, so its absence is not proven and the search
    // fails instead of answering "none".
    const struct {
        const char* name;
        Json answer;
        // Empty when the search should succeed and find nothing.
        std::optional<QString> error;
    } cases[] = {
        {"99 others", others(99), std::nullopt},
        {"100 others", others(100), QStringLiteral("Lista de dispositivos incompleta.")},
        {"no items", Json::object(), QStringLiteral("Lista de dispositivos inválida.")},
        {"a bad id decides", Json{{"items", Json::array({record("active", QStringLiteral("x")), record()})}},
         QStringLiteral("Identificador inválido.")},
    };
    for (const auto& c : cases) {
        client->script.push_back(ScriptedApiClient::body(c.answer));
        const auto outcome = run(devices.findActive(installation));
        ASSERT_TRUE(outcome->done) << c.name;
        if (c.error) {
            EXPECT_EQ(outcome->errorText(), *c.error) << c.name;
        } else {
            EXPECT_FALSE(outcome->error) << c.name;
            ASSERT_TRUE(outcome->value) << c.name;
            // The value is an optional inside an optional: the outer one says that the task
            // returned, the inner one whether a record was found.
            EXPECT_FALSE(outcome->value->has_value()) << c.name;
        }
    }
}

TEST_F(NotificationDevicesTest, RevokesAndCountsAnUnknownRecordAsRevoked) {
    // A revocation counts as done in two cases: the server returns the same id as revoked, or it
    // answers 404 with the device's own error code. A 404 with a general code remains an error,
    // since it does not say that the record is gone.
    const struct {
        const char* name;
        QString id;
        ScriptedApiClient::Answer answer;
        std::optional<QString> error;
    } cases[] = {
        {"confirmed", recordId, ScriptedApiClient::body(record("revoked")), std::nullopt},
        {"already gone", recordId, ScriptedApiClient::failure(404, "NOTIFICATION_DEVICE_NOT_FOUND"), std::nullopt},
        {"another 404", recordId, ScriptedApiClient::failure(404, "NOT_FOUND"), QStringLiteral("refused")},
        {"still active", recordId, ScriptedApiClient::body(record()), QStringLiteral("Revogação não confirmada.")},
        {"another id", recordId,
         ScriptedApiClient::body(record("revoked", QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"))),
         QStringLiteral("Revogação não confirmada.")},
    };
    for (const auto& c : cases) {
        client->script.push_back(c.answer);
        const auto outcome = runVoid(devices.revoke(c.id));
        ASSERT_TRUE(outcome->done) << c.name;
        // A case without an expected error compares with an empty text, which is what an outcome
        // without an exception gives.
        EXPECT_EQ(outcome->errorText(), c.error.value_or(QString())) << c.name;
    }
    EXPECT_EQ(client->lines().first(), QStringLiteral("DELETE /api/v1/notification-devices/") + recordId);

    // Taken after the cases above, so that the ids below can be shown to add no request.
    const std::size_t sent = client->exchanges.size();
    // The id becomes part of the request path, so anything but a full record id has to be refused
    // before sending: a text with path steps, one digit too few, and nothing at all.
    for (const QString& bad : {QStringLiteral("../../auth/sessions"), recordId.left(23), QString()}) {
        EXPECT_EQ(runVoid(devices.revoke(bad))->errorText(), QStringLiteral("Identificador inválido."));
    }
    EXPECT_EQ(client->exchanges.size(), sent) << "a malformed id reached the server";
}

TEST(NotificationDevicesPlatform, ChannelsAndPermissionsByPlatform) {
    const struct {
        const char* platform;
        const char* channel;
        bool provisional;
    } cases[] = {{"windows", "wns", false}, {"android", "fcm", true}, {"ios", "apns", true}};
    for (const auto& c : cases) {
        // Neither the channel name nor the permission check sends a request, so no API client is
        // needed.
        const NotificationDevices devices(nullptr, QString::fromLatin1(c.platform));
        EXPECT_EQ(devices.channel(), QString::fromLatin1(c.channel));
        EXPECT_TRUE(devices.acceptsPermission(QStringLiteral("granted")));
        // "provisional" is accepted for Android and iOS but not for Windows, while "granted" is
        // accepted and "denied" refused on all three.
        EXPECT_EQ(devices.acceptsPermission(QStringLiteral("provisional")), c.provisional) << c.platform;
        EXPECT_FALSE(devices.acceptsPermission(QStringLiteral("denied")));
    }
    try {
        (void)NotificationDevices(nullptr, QStringLiteral("web")).channel();
        ADD_FAILURE() << "an unknown platform got a channel";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Plataforma sem suporte a notificações."));
    }
}

TEST(LocalNoticePreferences, KeepsTheWishAsJsonTextAndRemovesAnEmptyOne) {
    auto store = std::make_shared<platform::FakePreferences>();
    LocalNoticePreferences wishes(store);
    // A wish belongs to an installation and an account together; the part after the dot takes the
    // account's place here.
    const QString key = installation + QStringLiteral(".abc");
    const QString stored = QStringLiteral("trivalo.notificationDevices.v1.") + key;

    // A key that was never written reads as the default wish, not as an error.
    EXPECT_EQ(wishes.read(key), NoticePreference{});
    wishes.save(key, {true, true, std::nullopt});
    // An absent id is left out of the text; it is not written as null.
    EXPECT_EQ(store->getString(stored), QStringLiteral(R"({"wanted":true,"pending":true})"));
    wishes.save(key, {false, false, recordId});
    EXPECT_EQ(wishes.read(key), (NoticePreference{false, false, recordId}));
    wishes.save(key, {});
    EXPECT_FALSE(store->contains(stored)) << "an empty wish was written instead of removed";

    // Flags are read leniently: the text "true" and the number 1 both count as false, and a null
    // id as none. An id of another type, a list or broken JSON makes the read throw, which the
    // cases mark with an empty expectation.
    const struct {
        const char* text;
        std::optional<NoticePreference> read;
    } cases[] = {
        {R"({"wanted":"true","pending":1,"id":null})", NoticePreference{}},
        {R"({"wanted":true,"id":5})", std::nullopt},
        {"[true]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store->setString(stored, QString::fromLatin1(c.text)));
        try {
            const NoticePreference read = wishes.read(key);
            // Checks the throwing cases too: if read() returns where it should have thrown, a
            // filled optional is compared with an empty one and the test fails.
            EXPECT_EQ(std::optional<NoticePreference>(read), c.read) << c.text;
        } catch (const Exception&) {
            EXPECT_FALSE(c.read.has_value()) << c.text;
        }
    }
    // A write that fails must reach the caller, who would otherwise take the wish for saved.
    store->failAllWrites(true);
    EXPECT_THROW(wishes.save(key, {true, false, std::nullopt}), Exception);
}

// Links the app's channel to the fake host. The host is declared first because the channel is
// built on its app side and has to be destroyed before it.
class MobileNotificationChannelTest : public ::testing::Test {
protected:
    template<class T>
    std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome = std::make_shared<Outcome<T>>();
        settleInto(std::move(task), outcome);
        testing::settle(clock);
        return outcome;
    }

    async::FakeClock clock;
    FakeDevicesHost host;
    MobileNotificationChannel channel{host.appSide()};
};

TEST_F(MobileNotificationChannelTest, ReadsTheHostsAnswersAsThePushSideExpects) {
    // The fake host answers null to a method without a scripted reply, and that reads as not
    // configured.
    EXPECT_EQ(run(channel.configured())->value, false) << "no answer";
    host.answer(QStringLiteral("configured"), "true");
    EXPECT_EQ(run(channel.configured())->value, false) << "a text is not true";
    host.answer(QStringLiteral("configured"), true);
    EXPECT_EQ(run(channel.configured())->value, true);

    // Still no reply scripted for this method: a missing permission becomes "unknown", whereas the
    // missing installation id further down is an error.
    EXPECT_EQ(run(channel.begin(QStringLiteral("lease-1"), recordId, true))->value, QStringLiteral("unknown"));
    EXPECT_EQ(host.lastArguments(QStringLiteral("begin")),
              (EncodableMap{{"lease", "lease-1"}, {"ask", true}, {"accountId", recordId}}));
    EXPECT_TRUE(run(channel.installation())->error) << "no installation id is an error";

    host.refuse(QStringLiteral("stop"), QStringLiteral("notification_storage"));
    // The lambda captures nothing and takes the channel as a parameter, because captures would die
    // with the temporary lambda while its coroutine may still be suspended. It returns a bool
    // since run() needs a value to store.
    const auto stopped = run([](const MobileNotificationChannel& c) -> QCoro::Task<bool> {
        co_await c.stop(std::nullopt);
        co_return true;
    }(channel));
    // The lease key is sent with an explicit null when there is no lease.
    EXPECT_EQ(host.lastArguments(QStringLiteral("stop")), (EncodableMap{{"lease", nullptr}}));
    try {
        std::rethrow_exception(stopped->error);
    } catch (const platform::PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("notification_storage")) << "the host's code was lost";
    } catch (...) {
        ADD_FAILURE() << "the stop's failure did not reach the caller";
    }
}

TEST_F(MobileNotificationChannelTest, TheHandlerHandsOverTokenUpdatesAndTheTwoAnnouncements) {
    std::vector<NotificationTokenUpdate> updates;
    int opened = 0;
    int received = 0;
    // The callbacks refer to locals of this test while the channel belongs to the fixture;
    // listen({}) at the end also releases them.
    channel.listen([&updates](NotificationTokenUpdate update) { updates.push_back(std::move(update)); },
                   [&opened] { ++opened; }, [&received] { ++received; });

    // Only the first two registrations give an update. A token that is not text is dropped and its
    // lease still reported; a lease that is not text gives no update; an environment that is not
    // text is refused with an error.
    host.callApp(QStringLiteral("registration"), EncodableMap{{"lease", "l1"}, {"token", "abcdefghijklmnop"}});
    host.callApp(QStringLiteral("registration"), EncodableMap{{"lease", "l2"}, {"token", 42}});
    host.callApp(QStringLiteral("registration"), EncodableMap{{"lease", 3}, {"token", "abcdefghijklmnop"}});
    host.callApp(QStringLiteral("registration"), EncodableMap{{"lease", "l4"}, {"apnsEnvironment", 1}});
    host.callApp(QStringLiteral("opened"));
    host.callApp(QStringLiteral("received"));
    // An unknown method must move neither counter.
    host.callApp(QStringLiteral("other"));
    // The calls above have only been started; their handlers and replies are finished here.
    testing::settle(clock);

    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].lease, QStringLiteral("l1"));
    EXPECT_EQ(updates[0].token, QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(updates[1].lease, QStringLiteral("l2"));
    EXPECT_FALSE(updates[1].token.has_value()) << "a number became a token";
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(received, 1);
    // Replies are appended as they arrive, in the order of the calls, so index 3 is the fourth
    // registration, the one with the numeric environment.
    EXPECT_EQ(host.appReplies.at(3), QStringLiteral("error:invalid_arguments"));

    channel.listen({});
    host.callApp(QStringLiteral("opened"));
    testing::settle(clock);
    EXPECT_EQ(opened, 1);
    // The fake host writes a bare "error" for a failure that is not a PlatformException, so this
    // is a call that found no handler and not one that the app refused.
    EXPECT_EQ(host.appReplies.last(), QStringLiteral("error")) << "the removed handler still answered";
}

// The settings store and the push wishes share one set of fake preferences, and the host is asked
// through the real channel class. The store is declared after the three objects it is given.
class SystemNoticeSettingsStoreTest : public ::testing::Test {
protected:
    // Takes the store as a parameter so that a test can also read through one built without push.
    std::shared_ptr<Outcome<SystemNoticeSettings>> read(const SystemNoticeSettingsStore& store) {
        auto outcome = std::make_shared<Outcome<SystemNoticeSettings>>();
        settleInto(store.read(accountKey), outcome);
        testing::settle(clock);
        return outcome;
    }
    QString settingsKey() const { return systemNoticeSettingsKey(accountKey); }

    async::FakeClock clock;
    FakeDevicesHost host;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<MobileNotificationChannel> channel = std::make_shared<MobileNotificationChannel>(host.appSide());
    std::shared_ptr<LocalNoticePreferences> wishes = std::make_shared<LocalNoticePreferences>(preferences);
    SystemNoticeSettingsStore store{preferences, channel, wishes};
    const QString accountKey = noticeAccountKey(QStringLiteral("https://api.example/"), recordId);
};

// A value that could not be read must not lock the account out of its settings: reading keeps
// failing until the next change, and that change's write replaces the value.
TEST_F(SystemNoticeSettingsStoreTest, AStoredValueThatIsNoObjectFailsUntilTheNextWriteReplacesIt) {
    // Three texts that do not hold a JSON object, then two values that are not text. The last is
    // an object, yet it is refused as well because it was not stored as text.
    const std::vector<platform::PreferenceValue> unreadable{
        QStringLiteral("[1]"), QStringLiteral("not json"), QStringLiteral("\"text\""), true,
        platform::PreferenceValue(std::in_place_type<Json>, Json::object())};
    for (const platform::PreferenceValue& value : unreadable) {
        ASSERT_TRUE(preferences->setValue(settingsKey(), value));
        const auto failed = read(store);
        ASSERT_TRUE(failed->done);
        try {
            std::rethrow_exception(failed->error);
        } catch (const Exception&) {
        } catch (...) {
            ADD_FAILURE() << "not a trivalo::Exception, or no failure";
        }
        const SystemNoticeSettings changed = SystemNoticeSettings().set(AlertOption::calls, true);
        // Writing must not need the old value, which cannot be read; it simply takes its place,
        // and the next read succeeds.
        store.write(accountKey, changed);
        const auto repaired = read(store);
        ASSERT_TRUE(repaired->value);
        EXPECT_EQ(repaired->value->toMap(), changed.toMap());
    }
    // The host is asked only for an account with nothing stored. A value that is present but
    // unreadable fails without trying the carry-over.
    EXPECT_TRUE(host.calls.empty()) << "a stored value asked the host";

    preferences->failAllWrites(true);
    EXPECT_THROW(store.write(accountKey, SystemNoticeSettings()), Exception);
}

TEST_F(SystemNoticeSettingsStoreTest, ANewAccountCarriesThePushWishOverOnlyWherePushExists) {
    // The same form as the key of a saved wish. The store knows the account but must ask the host
    // for the installation before it can find this.
    const QString wishKey = installation + QLatin1Char('.') + accountKey;
    wishes->save(wishKey, {true, false, std::nullopt});
    host.answer(QStringLiteral("installation"), installation);

    // The installation is requested only after the host has answered true to "configured". In that
    // case the saved wish, wanted = true, turns the messages option on; in the others the option
    // stays off.
    const struct {
        const char* name;
        EncodableValue configured;
        bool messages;
        QStringList calls;
    } cases[] = {
        {"no push", false, false, {QStringLiteral("configured")}},
        {"no answer", EncodableValue(), false, {QStringLiteral("configured")}},
        {"push", true, true, {QStringLiteral("configured"), QStringLiteral("installation")}},
    };
    for (const auto& c : cases) {
        // Each case compares the complete list of calls, so those of the case before must go.
        host.calls.clear();
        host.answer(QStringLiteral("configured"), c.configured);
        const auto outcome = read(store);
        ASSERT_TRUE(outcome->value) << c.name;
        EXPECT_EQ(outcome->value->enabled(AlertOption::messages), c.messages) << c.name;
        EXPECT_EQ(host.methods(), c.calls) << c.name;
    }
    // Reading stores nothing, which is also why every case above could start again as a new
    // account.
    EXPECT_FALSE(preferences->contains(settingsKey())) << "reading wrote the settings";

    // "configured" still answers true from the last case, so the read gets as far as the refused
    // installation. The carry-over is optional: its failure gives the default settings, not an
    // error.
    host.refuse(QStringLiteral("installation"), QStringLiteral("notification_storage"));
    const auto failedCarry = read(store);
    ASSERT_TRUE(failedCarry->value) << "a failed carry-over failed the read";
    EXPECT_EQ(*failedCarry->value, SystemNoticeSettings());

    // Without a channel and wishes there is nothing to carry over, and a new account gets the
    // defaults.
    const SystemNoticeSettingsStore withoutPush(preferences, nullptr, nullptr);
    EXPECT_EQ(read(withoutPush)->value, SystemNoticeSettings());
}

}  // namespace
}  // namespace trivalo::notifications
