/*
 * Drives the notice controller through fakes for time, foreground, language, storage, session and
 * notice host, and checks the calls that reach the host and the state left behind. Inputs such as
 * a message, a call change or a settings change only start work; settle() then turns the fake
 * clock and the Qt event loop until it is done. signIn() stores settings, binds a new session and
 * clears the host's record, so later expectations see only what the test caused. Host calls are
 * compared as ordered lists, which makes their sequence part of what is checked.
 */
#include "core/session/auth_state.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "support/fake_system_notices_host.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "features/notifications/application/system_notice_controller.h"
#include "features/notifications/application/system_notice_controller_dependencies.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace trivalo::notifications {
namespace {

using platform::AppLifecycleState;
using platform::EncodableMap;
using platform::EncodableValue;
using testing::FakeSystemNoticesHost;

// The ids differ in one repeated letter and share the length of 24. A message with the id
// "local-1" appears in one case below and must not raise a notice.
const QString kUser = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString kOther = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString kConversation = QStringLiteral("cccccccccccccccccccccccc");
const QString kMessage = QStringLiteral("dddddddddddddddddddddddd");
const QString kCall = QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeee");
const QString kApi = QStringLiteral("http://127.0.0.1:9/");

// Starts out of front, the state in which notices are shown. set() signals even when the value
// stays the same.
class FakeForeground final : public NoticeForegroundSource {
public:
    std::optional<AppLifecycleState> state() const override { return _state; }
    void set(std::optional<AppLifecycleState> state) {
        _state = state;
        emit stateChanged();
    }

private:
    std::optional<AppLifecycleState> _state = AppLifecycleState::hidden;
};

// The new code is stored before the signal goes out, so a listener that reads code() at once gets
// the new value.
class FakeLanguage final : public NoticeLanguage {
public:
    QString code() const override { return value; }
    void set(QString next) {
        value = std::move(next);
        emit changed();
    }
    QString value = QStringLiteral("pt");
};

// Keeps settings per account key. A key without an entry reads as default settings, a key marked
// unreadable fails, and a successful write removes that mark.
class FakeStorage final : public NoticeSettingsStorage {
public:
    QCoro::Task<SystemNoticeSettings> read(QString accountKey) override {
        // Thrown inside a coroutine, so the failure reaches whoever awaits the task and not the
        // line that makes the call.
        if (unreadable.count(accountKey)) throw Exception(QStringLiteral("stored notice settings are not an object"));
        auto found = stored.find(accountKey);
        co_return found == stored.end() ? SystemNoticeSettings() : found->second;
    }
    void write(const QString& accountKey, const SystemNoticeSettings& settings) override {
        // Refuses before anything is touched: neither the stored settings nor the count of writes
        // changes.
        if (refuseWrites) throw Exception(QStringLiteral("the preferences store refused"));
        ++writes;
        unreadable.erase(accountKey);
        stored.insert_or_assign(accountKey, settings);
    }

    std::map<QString, SystemNoticeSettings> stored;
    std::set<QString> unreadable;
    bool refuseWrites = false;
    int writes = 0;
};

// Answers from plain fields and records what it was asked to do. It performs no checks of its own,
// so an accept or decline counted here was decided by the controller.
class FakeSession final : public NoticeSessionServices {
public:
    bool isConversationMuted(const QString& id) override { return muted.count(id) > 0; }
    std::optional<QString> conversationTitle(const QString&) override { return title; }
    QCoro::Task<std::optional<conversations::Conversation>> authorizedConversation(NoticeSession, ChatNotice,
                                                                                   std::function<bool()>) override {
        // A copy: g++ 12 moves from a member named in co_return.
        std::optional<conversations::Conversation> copy = conversation;
        co_return copy;
    }
    void markRead(const QString& conversationId, const QString& messageId) override {
        reads.push_back(conversationId + QLatin1Char('/') + messageId);
    }
    QCoro::Task<void> muteForEightHours(QString conversationId) override {
        mutes.push_back(conversationId);
        co_return;
    }
    QCoro::Task<std::optional<calls::DirectCallSession>> activeCall(QString) override {
        // Counted so that a test can show that an action was dropped before the active call was
        // even looked up.
        ++activeReads;
        std::optional<calls::DirectCallSession> copy = active;
        co_return copy;
    }
    QCoro::Task<calls::DirectCallRevalidationResult> revalidateCall() override {
        ++revalidations;
        // Scripted results are used up from the front; once none are left, revalidation succeeds.
        if (results.empty()) co_return calls::DirectCallRevalidationResult::applied;
        const auto result = results.front();
        results.pop_front();
        co_return result;
    }
    bool callOperationRunning() override { return operationRunning; }
    std::optional<calls::DirectCallSession> controllerCall() override {
        // Falls back to the active call, so a test sets controller only when the two are to
        // disagree.
        if (controller) return controller;
        return active;
    }
    QCoro::Task<void> acceptCall() override {
        ++accepts;
        co_return;
    }
    QCoro::Task<void> declineCall() override {
        ++declines;
        co_return;
    }

    std::set<QString> muted;
    std::optional<QString> title;
    std::optional<conversations::Conversation> conversation;
    QStringList reads;
    QStringList mutes;
    std::optional<calls::DirectCallSession> active;
    std::optional<calls::DirectCallSession> controller;
    std::deque<calls::DirectCallRevalidationResult> results;
    bool operationRunning = false;
    int activeReads = 0;
    int revalidations = 0;
    int accepts = 0;
    int declines = 0;
};

// The log pointer is bound in advance and the other arguments come from the opener slot. Only the
// notice is kept.
QCoro::Task<void> recordOpen(std::vector<ChatNotice>* log, NoticeSession, ChatNotice notice, std::function<bool()>) {
    log->push_back(notice);
    co_return;
}

// Sets the flag only after the app has answered the host's call. Both pointers must stay valid
// until then.
QCoro::Task<void> callHost(FakeSystemNoticesHost* host, QString method, EncodableValue arguments, bool* answered) {
    co_await host->callApp(method, arguments);
    *answered = true;
}

SystemNoticeSettings with(std::initializer_list<std::pair<AlertOption, bool>> options) {
    SystemNoticeSettings settings;
    // set() returns changed settings and leaves the old ones alone, so the result has to be
    // assigned. Options not named keep their defaults.
    for (const auto& [option, value] : options) settings = settings.set(option, value);
    return settings;
}

const QString& text(const EncodableValue& value) { return value.get<QString>(); }

// Owns the fakes and a controller built from them. Tests either use signIn() for a settled
// session, or start() and bind() when the binding itself is what they examine.
class SystemNoticeControllerTest : public ::testing::Test {
public:  // the tables' set-up steps reach the fixture from outside the test body
    SystemNoticeControllerTest() : devicesHost(QStringLiteral("trivalo/notification_devices"), devicesLink.hostSide()) {
        // As on this host: push is not configured, so the registration only binds sessions.
        devicesHost.setMethodCallHandler([](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            if (call.method == QStringLiteral("configured")) {
                result->success(false);
            } else {
                result->notImplemented();
            }
        });
        // The registration gets its own preferences and an empty opener function; opened chats are
        // recorded through the separate opener slot below.
        registration = std::make_shared<NotificationRegistration>(
            std::make_shared<MobileNotificationChannel>(devicesLink.appSide()),
            std::make_shared<LocalNoticePreferences>(std::make_shared<platform::FakePreferences>()),
            NoticeChatOpenerFunction{});
        opener->set(std::bind_front(recordOpen, &opened));
    }

    ~SystemNoticeControllerTest() override {
        // Work still under way is allowed to finish after the controller is gone, while the clock,
        // the host and the other fakes are still alive. Members are destroyed only after this
        // body.
        if (controller) controller->dispose();
        controller.reset();
        settle();
    }

    // Built from the same base URL that start() gives the controller, so settings stored under
    // this key are the ones that it looks up.
    QString accountKey(const QString& userId = kUser) const { return noticeAccountKey(kApi, userId); }

    // Creates the controller without a session. It receives plain pointers to the clock and to the
    // host's app side, so both must outlive it.
    void start() {
        SystemNoticeController::Dependencies deps;
        deps.clock = &clock;
        deps.messenger = &host.appSide();
        deps.foreground = foreground;
        deps.settings = storage;
        deps.registration = registration;
        deps.opener = opener;
        deps.language = language;
        deps.session = session;
        deps.appName = QStringLiteral("Trivalo");
        deps.apiBaseUrl = kApi;
        controller = std::make_unique<SystemNoticeController>(std::move(deps));
    }

    void settle() {
        // One turn is not enough, because a step finished by the clock may post a Qt event and the
        // other way round. Forty rounds let such chains run out, with no wait on real time.
        for (int turn = 0; turn < 40; ++turn) {
            clock.pump();
            QCoreApplication::processEvents();
        }
    }

    // Signed in with `settings` stored, the window out of front, the host's answers cleared.
    void signIn(SystemNoticeSettings settings = with({{AlertOption::messages, true}, {AlertOption::calls, true}})) {
        // Stored before the bind, since binding reads the settings. It replaces whatever the store
        // held for this account.
        storage->stored.insert_or_assign(accountKey(), settings);
        // An existing controller is kept, so a second signIn() is a new session on the same
        // object. Tests that want a fresh one reset it first.
        if (!controller) start();
        // A new generation each time: signing in again is a new session.
        ++generation;
        // Registration and controller receive the same account and generation, so that both refer
        // to one session.
        registration->bind(NoticeSession{accountKey(), kUser, generation, nullptr});
        controller->bind(auth::AuthState::signedIn(kUser, generation));
        settle();
        ASSERT_TRUE(controller->state().ready);
        // Drops the calls made by the sign-in itself, so that lists in the tests start with the
        // first call after it.
        host.clearCalls();
    }

    // Gives a message that deserves a notice: from another person, with a server id, neither
    // deleted nor hidden. The edit runs last and can override any field.
    conversations::ChatMessage message(std::function<void(conversations::ChatMessage::Fields&)> edit = {}) {
        conversations::ChatMessage::Fields fields;
        fields.id = kMessage;
        fields.conversationId = kConversation;
        fields.senderId = kOther;
        fields.content = QStringLiteral("Olá");
        fields.createdAt = formatting::Instant::fromDateTime(clock.now());
        if (edit) edit(fields);
        return conversations::ChatMessage(std::move(fields));
    }

    // An incoming call for the signed-in user. The ring ends `left` after the clock's present
    // time, so the default gives 30,000 ms and a value of -1 ms gives a ring that is already over.
    calls::DirectCallSession ringing(const QString& callId = kCall, std::chrono::milliseconds left = std::chrono::seconds(30)) {
        calls::DirectCallSession call;
        call.callId = callId;
        call.callerUserId = kOther;
        call.calleeUserId = kUser;
        call.status = calls::DirectCallStatus::ringing;
        call.createdAt = formatting::Instant::fromDateTime(clock.now());
        call.ringingAt = call.createdAt;
        call.ringExpiresAt = formatting::Instant::fromMillisecondsSinceEpoch(clock.now().toMSecsSinceEpoch() + left.count());
        return call;
    }

    // Milliseconds since the epoch as decimal text, the form in which the host's maps carry the
    // expiry.
    QString expiry(const calls::DirectCallSession& call) const {
        return QString::number(call.ringExpiresAt.millisecondsSinceEpoch());
    }

    // The host records the pending action and says the person acted on a notice.
    bool hostOpened(EncodableMap pending) {
        // The answer must be in place before the call, because the controller fetches the pending
        // action while it handles "opened".
        host.answerNext(QStringLiteral("takePending"), std::move(pending));
        bool answered = false;
        // The returned task is dropped on purpose: QCoro starts it at once and lets it run on by
        // itself, and the flag tells when it has ended.
        callHost(&host, QStringLiteral("opened"), {}, &answered);
        settle();
        return answered;
    }

    // Without an action the key is left out altogether, which stands for a plain tap on the
    // notice.
    EncodableMap chatPending(std::optional<QString> action, const QString& recipient = kUser) {
        EncodableMap map{{"type", "chat.message"},
                         {"recipientId", recipient},
                         {"conversationId", kConversation},
                         {"messageId", kMessage}};
        if (action) map.insert("action", *action);
        return map;
    }

    // Takes the expiry from the call it is given, so a pending action can outlive its ring by
    // passing a call that has expired.
    EncodableMap callPending(std::optional<QString> action, const calls::DirectCallSession& call) {
        EncodableMap map{{"type", "call.invite"}, {"recipientId", kUser}, {"callId", call.callId}, {"expiresAt", expiry(call)}};
        if (action) map.insert("action", *action);
        return map;
    }

    // Declared first, and so destroyed last, since the controller further down points to both the
    // clock and the host.
    async::FakeClock clock;
    FakeSystemNoticesHost host;
    platform::LocalChannelLink devicesLink;
    // Built from the host side of the link above it, so it has to stay declared after that link.
    platform::MethodChannel devicesHost;
    std::shared_ptr<FakeForeground> foreground = std::make_shared<FakeForeground>();
    std::shared_ptr<FakeStorage> storage = std::make_shared<FakeStorage>();
    std::shared_ptr<NotificationRegistration> registration;
    std::shared_ptr<NoticeChatOpenerSlot> opener = std::make_shared<NoticeChatOpenerSlot>();
    std::vector<ChatNotice> opened;
    std::shared_ptr<FakeLanguage> language = std::make_shared<FakeLanguage>();
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::unique_ptr<SystemNoticeController> controller;
    // Raised by each signIn(), so the first session has generation 1. Tests that bind directly
    // choose their own numbers.
    int64_t generation = 0;
};

// ---- binding ---------------------------------------------------------------------------------------

TEST_F(SystemNoticeControllerTest, SignInConfiguresTheAccountThenAsksThePermissionAndDrains) {
    // signIn() is not used here, as it would clear the very calls that are examined.
    start();
    storage->stored[accountKey()] = with({{AlertOption::messages, true}}).withCallTone(CallTone::mare);
    controller->bind(auth::AuthState::signedIn(kUser, 1));
    settle();

    // The host must know the account before anything else, so configure comes first. The pending
    // action is taken last, once the permission is known.
    EXPECT_EQ(host.methods(), (QStringList{"configure", "permission", "takePending"}));
    const EncodableMap& configure = host.calls()[0].arguments.get<EncodableMap>();
    QStringList keys;
    for (const auto& [key, value] : configure) keys.append(text(key));
    // Compares the sequence of the keys as well as their presence, so a key that is added, lost or
    // moved fails here.
    EXPECT_EQ(keys, (QStringList{"accountId", "appName", "language", "messages", "calls", "preview", "lockContent",
                                 "messageSound", "callSound", "messageVibrate", "callVibrate", "callTone", "quietUntil"}));
    EXPECT_EQ(configure.value("accountId"), EncodableValue(kUser));
    EXPECT_EQ(configure.value("language"), EncodableValue("pt"));
    EXPECT_EQ(configure.value("messages"), EncodableValue(true));
    EXPECT_EQ(configure.value("callTone"), EncodableValue("mare"));
    EXPECT_EQ(configure.value("quietUntil"), EncodableValue("0"));
    // At sign-in the permission is only read; with ask set to false the person is not prompted.
    EXPECT_EQ(host.calls()[1].arguments, EncodableValue(EncodableMap{{"ask", false}}));
    EXPECT_TRUE(controller->state().ready);
    EXPECT_EQ(controller->state().permission, QStringLiteral("granted"));
}

TEST_F(SystemNoticeControllerTest, SignOutLeavesTheHostWithoutAccountOnce) {
    signIn();
    controller->bind(auth::AuthState::signedOut());
    settle();
    // The repeated sign-out must not configure the host a second time.
    controller->bind(auth::AuthState::signedOut());
    controller->bind(auth::AuthState::initial());  // still loading: nothing changes
    settle();

    ASSERT_EQ(host.methods(), QStringList{"configure"});
    const EncodableMap& configure = host.calls()[0].arguments.get<EncodableMap>();
    // Besides the missing account, the alerts are sent as off, so nothing of the earlier settings
    // stays with the host.
    EXPECT_TRUE(configure.value("accountId").isNull());
    EXPECT_EQ(configure.value("messages"), EncodableValue(false));
    EXPECT_FALSE(controller->state().ready);
    EXPECT_EQ(controller->state().settings, SystemNoticeSettings());
}

TEST_F(SystemNoticeControllerTest, ANewAccountDropsTheStepsOfTheOldOne) {
    start();
    storage->stored[accountKey(kUser)] = with({{AlertOption::messages, true}});
    controller->bind(auth::AuthState::signedIn(kUser, 1));
    // Follows without a settle() in between, so the first account's steps are still waiting when
    // the second one replaces it.
    controller->bind(auth::AuthState::signedIn(kOther, 2));
    settle();

    const auto configures = host.callsOf(QStringLiteral("configure"));
    ASSERT_EQ(configures.size(), 1u);
    EXPECT_EQ(configures[0].arguments.get<EncodableMap>().value("accountId"), EncodableValue(kOther));
    // The second account has nothing stored and gets defaults. Messages being on would mean that
    // the first account's settings had leaked over.
    EXPECT_FALSE(controller->state().settings.enabled(AlertOption::messages));
    EXPECT_TRUE(controller->state().ready);
}

TEST_F(SystemNoticeControllerTest, StoredSettingsThatAreNotAnObjectAreReplacedByTheNextChange) {
    start();
    storage->unreadable.insert(accountKey());
    controller->bind(auth::AuthState::signedIn(kUser, 1));
    settle();

    // A failed read does not stop the binding: the account is still configured, with default
    // settings, and the error is kept for display.
    ASSERT_EQ(host.methods().value(0), QStringLiteral("configure"));
    EXPECT_EQ(host.calls()[0].arguments.get<EncodableMap>().value("accountId"), EncodableValue(kUser));
    EXPECT_TRUE(controller->state().ready);
    EXPECT_EQ(controller->state().error, texts::noticeUpdateFailed);
    EXPECT_EQ(controller->state().settings, SystemNoticeSettings());

    // An ordinary change is the way out of this state. It writes complete settings over the
    // unreadable entry and clears the error.
    controller->setOption(AlertOption::messages, true);
    settle();
    EXPECT_TRUE(storage->stored.at(accountKey()).enabled(AlertOption::messages));
    EXPECT_TRUE(controller->state().settings.enabled(AlertOption::messages));
    EXPECT_EQ(controller->state().error, std::nullopt);
}

TEST_F(SystemNoticeControllerTest, ALanguageChangeSendsTheConfigurationAgain) {
    signIn();
    language->set(QStringLiteral("en"));
    settle();
    // Only the configuration is sent again; permission and pending actions are not touched by a
    // language change.
    ASSERT_EQ(host.methods(), QStringList{"configure"});
    EXPECT_EQ(host.calls()[0].arguments.get<EncodableMap>().value("language"), EncodableValue("en"));
}

// ---- chat notices ----------------------------------------------------------------------------------

TEST_F(SystemNoticeControllerTest, AMessageRaisesANoticeOnlyWhenEveryConditionHolds) {
    using Fields = conversations::ChatMessage::Fields;
    struct Case {
        const char* name;
        std::function<void(SystemNoticeControllerTest&)> arrange;
        std::function<void(Fields&)> edit;
        bool shows;
    };
    const auto onlyMessages = with({{AlertOption::messages, true}});
    // The first case is the baseline and nearly all others break one condition. An unknown
    // foreground state counts against the notice, while inactive, a window shown without focus,
    // still allows it. Quiet runs until 60,000 ms after the present time, so the message falls
    // inside it.
    const std::vector<Case> cases{
        {"out of front", {}, {}, true},
        {"in front", [](auto& t) { t.foreground->set(AppLifecycleState::resumed); }, {}, false},
        {"shown but not focused", [](auto& t) { t.foreground->set(AppLifecycleState::inactive); }, {}, true},
        {"front unknown", [](auto& t) { t.foreground->set(std::nullopt); }, {}, false},
        {"permission denied", [](auto& t) { t.host.answerAlways("permission", "denied"); }, {}, false},
        {"quiet", [](auto& t) { t.storage->stored[t.accountKey()] = SystemNoticeSettings().set(AlertOption::messages, true).silenceUntil(t.clock.now().toMSecsSinceEpoch() + 60000); }, {}, false},
        {"messages off", [](auto& t) { t.storage->stored[t.accountKey()] = with({{AlertOption::calls, true}}); }, {}, false},
        {"own message", {}, [](Fields& f) { f.senderId = kUser; }, false},
        {"deleted", {}, [](Fields& f) { f.deletedAt = formatting::Instant::fromMillisecondsSinceEpoch(1); }, false},
        {"hidden for me", {}, [](Fields& f) { f.hiddenForMeAt = formatting::Instant::fromMillisecondsSinceEpoch(1); }, false},
        {"only a local id", {}, [](Fields& f) { f.id = QStringLiteral("local-1"); }, false},
        {"muted conversation", [](auto& t) { t.session->muted.insert(kConversation); }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Controller, permission, foreground, mutes and settings are all put back, since each case
        // may have changed any of them.
        controller.reset();
        host.answerAlways("permission", "granted");
        foreground->set(AppLifecycleState::hidden);
        session->muted.clear();
        storage->stored[accountKey()] = onlyMessages;
        start();
        // Comes before the sign-in, because the permission and the settings are read while the
        // session is bound.
        if (c.arrange) c.arrange(*this);
        // signIn() overwrites the store with its argument, so the arranged settings are read back
        // and passed on. With its default argument the "messages off" and "quiet" cases would be
        // lost.
        const SystemNoticeSettings stored = storage->stored[accountKey()];
        signIn(stored);
        controller->message(message(c.edit));
        settle();
        EXPECT_EQ(host.methods({"show"}).size(), c.shows ? 1 : 0);
    }
}

TEST_F(SystemNoticeControllerTest, ThePreviewAddsTheTitleAndTheFirst160Characters) {
    // One visible character made of three emoji and two joiners, 8 UTF-16 units in all. The limit
    // counts visible characters: 161 of them are 1288 units and are cut to 160, or 1280 units.
    // Counting units instead would leave just 20.
    const QString family = QStringLiteral("👨‍👩‍👧");
    struct Case {
        const char* name;
        bool preview;
        QString content;
        std::optional<QString> title;
        EncodableMap extra;
    };
    // A part that is missing leaves its key out: empty text sends no body and an unknown title no
    // title. With the preview off neither is sent, although both are known.
    const std::vector<Case> cases{
        {"preview off", false, QStringLiteral("Olá"), QStringLiteral("Ana"), {}},
        {"empty text", true, QString(), QStringLiteral("Ana"), {{"title", "Ana"}}},
        {"title unknown", true, QStringLiteral("Olá"), std::nullopt, {{"body", "Olá"}}},
        {"200 characters", true, QString(200, QLatin1Char('x')), std::nullopt, {{"body", QString(160, QLatin1Char('x'))}}},
        {"emoji of several code points", true, family.repeated(161), std::nullopt, {{"body", family.repeated(160)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session->title = c.title;
        signIn(with({{AlertOption::messages, true}, {AlertOption::preview, c.preview}}));
        controller->message(message([&](auto& f) { f.content = c.content; }));
        settle();
        const auto shows = host.callsOf("show");
        ASSERT_EQ(shows.size(), 1u);
        EncodableMap expected{{"type", "chat.message"},
                              {"recipientId", kUser},
                              {"conversationId", kConversation},
                              {"messageId", kMessage}};
        // Appended after the four fixed keys, where the preview keys belong in the map.
        for (const auto& [key, value] : c.extra) expected.append(key, value);
        EXPECT_EQ(shows[0].arguments, EncodableValue(expected));
        // Ends the session, so that the next round signs in anew with its own preview setting on
        // the same controller.
        controller->bind(auth::AuthState::signedOut());
        settle();
    }
}

// ---- calls -----------------------------------------------------------------------------------------

TEST_F(SystemNoticeControllerTest, ARingingCallIsShownOnceAndWithdrawnWhenItStops) {
    signIn();
    const auto call = ringing();
    controller->callChanged(call);
    // The same ringing call reported again must not raise a second notice.
    controller->callChanged(call);
    auto answered = call;
    answered.status = calls::DirectCallStatus::accepted;
    controller->callChanged(answered);
    // The notice was already withdrawn by the accepted state, so the end of the call adds nothing.
    // All four changes arrive before any turn is run, yet show still goes out ahead of cancelCall.
    controller->callChanged(std::nullopt);
    settle();

    ASSERT_EQ(host.methods(), (QStringList{"show", "cancelCall"}));
    EXPECT_EQ(host.calls()[0].arguments, EncodableValue(EncodableMap{{"type", "call.invite"},
                                                                     {"recipientId", kUser},
                                                                     {"callId", kCall},
                                                                     {"expiresAt", expiry(call)}}));
    EXPECT_EQ(host.calls()[1].arguments, EncodableValue(EncodableMap{{"callId", kCall}}));
}

TEST_F(SystemNoticeControllerTest, InFrontOnlyTheRingtonePlaysAndStopsWithTheCall) {
    struct Case {
        const char* name;
        QString permission;
        SystemNoticeSettings settings;
        QStringList methods;
    };
    const auto calls = with({{AlertOption::calls, true}});
    // A denied permission does not silence the ringtone, but switching off the call sound or a
    // quiet period does. The quiet period ends one hour after the fake clock's default start, and
    // this test never advances the clock.
    const std::vector<Case> cases{
        {"granted", "granted", calls, {"foregroundRingtone", "foregroundRingtone"}},
        {"denied still rings", "denied", calls, {"foregroundRingtone", "foregroundRingtone"}},
        {"call sound off", "granted", calls.set(AlertOption::callSound, false), {}},
        {"quiet", "granted", calls.silenceUntil(async::FakeClock::defaultStart().toMSecsSinceEpoch() + 3600000), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        host.answerAlways("permission", c.permission);
        foreground->set(AppLifecycleState::resumed);
        signIn(c.settings);
        const auto call = ringing();
        controller->callChanged(call);
        // The call ends before settle(), so start and stop are both still to be sent and must
        // arrive in that order.
        controller->callChanged(std::nullopt);
        settle();
        EXPECT_EQ(host.methods(), c.methods);
        if (c.methods.size() == 2) {
            EXPECT_EQ(host.calls()[0].arguments,
                      EncodableValue(EncodableMap{{"recipientId", kUser}, {"callId", kCall}, {"expiresAt", expiry(call)}}));
            // The ringtone is stopped through the same method, with an empty map instead of a
            // call.
            EXPECT_EQ(host.calls()[1].arguments, EncodableValue(EncodableMap{}));
        }
    }
}

TEST_F(SystemNoticeControllerTest, TheEndOfTheQuietPeriodAnnouncesACallThatStillRings) {
    const int64_t now = clock.now().toMSecsSinceEpoch();
    signIn(with({{AlertOption::calls, true}}).silenceUntil(now + 60000));
    // The ring lasts 120 seconds and the quiet period 60, so half of the ring is left when the
    // quiet ends.
    controller->callChanged(ringing(kCall, std::chrono::minutes(2)));
    settle();
    EXPECT_TRUE(host.methods().isEmpty());

    // No further call change is reported: the controller has to notice the end of the quiet period
    // by itself.
    clock.advance(std::chrono::seconds(60));
    settle();
    EXPECT_EQ(host.methods(), QStringList{"show"});
}

TEST_F(SystemNoticeControllerTest, ARefusedNoticeCallChangesNothing) {
    signIn();
    // One method is unknown to the host and the other fails. Neither may stop later notices, so
    // the message still brings a second show, and neither is reported as an error in the state.
    host.unhandled("show");
    host.failNext("cancelCall");
    controller->callChanged(ringing());
    controller->callChanged(std::nullopt);
    controller->message(message());
    settle();
    EXPECT_EQ(host.methods(), (QStringList{"show", "cancelCall", "show"}));
    EXPECT_EQ(controller->state().error, std::nullopt);
}

// ---- pending actions -------------------------------------------------------------------------------

TEST_F(SystemNoticeControllerTest, EachChatActionIsCarriedOutAfterTheHostSaysOpened) {
    struct Case {
        const char* name;
        EncodableMap pending;
        conversations::ConversationType type;
        int opens;
        QStringList reads;
        QStringList mutes;
    };
    // The same form in which the fake session records a read: conversation id, slash, message id.
    const QString read = kConversation + QLatin1Char('/') + kMessage;
    // A tap without an action, open and reply all lead to the chat. Mute is carried out directly
    // only for a direct conversation; for a group it opens the chat instead. An unknown action or
    // one meant for another account does nothing.
    const std::vector<Case> cases{
        {"tapped", chatPending(std::nullopt), conversations::ConversationType::direct, 1, {}, {}},
        {"open", chatPending("open"), conversations::ConversationType::direct, 1, {}, {}},
        {"reply", chatPending("reply"), conversations::ConversationType::direct, 1, {}, {}},
        {"read", chatPending("read"), conversations::ConversationType::direct, 0, {read}, {}},
        {"mute direct", chatPending("mute"), conversations::ConversationType::direct, 0, {}, {kConversation}},
        {"mute group", chatPending("mute"), conversations::ConversationType::group, 1, {}, {}},
        {"unknown action", chatPending("archive"), conversations::ConversationType::direct, 0, {}, {}},
        {"another account", chatPending("open", kOther), conversations::ConversationType::direct, 0, {}, {}},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one session, so the records are emptied in each round.
        opened.clear();
        session->reads.clear();
        session->mutes.clear();
        conversations::Conversation conversation;
        conversation.id = kConversation;
        conversation.type = c.type;
        session->conversation = conversation;

        // The host gets its answer even when the action is ignored; it must not be left waiting.
        EXPECT_TRUE(hostOpened(c.pending));
        EXPECT_EQ(static_cast<int>(opened.size()), c.opens);
        EXPECT_EQ(session->reads, c.reads);
        EXPECT_EQ(session->mutes, c.mutes);
    }
}

TEST_F(SystemNoticeControllerTest, OpenedIsAnsweredOnlyAfterItsDrain) {
    signIn();
    host.answerNext(QStringLiteral("takePending"), chatPending("open"));
    bool answered = false;
    callHost(&host, QStringLiteral("opened"), {}, &answered);
    // Turns one step at a time and looks as soon as the answer is there. A full settle() would
    // only show that both things happened, not that the chat was opened first.
    for (int turn = 0; turn < 40 && !answered; ++turn) {
        clock.pump();
        QCoreApplication::processEvents();
        if (answered) {
            EXPECT_EQ(opened.size(), 1u);
        }
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(SystemNoticeControllerTest, ACallActionActsOnlyOnTheRevalidatedMatchingCall) {
    using R = calls::DirectCallRevalidationResult;
    struct Case {
        const char* name;
        QString action;
        std::function<void(SystemNoticeControllerTest&)> arrange;
        int revalidations;
        int accepts;
        int declines;
    };
    // A superseded revalidation is tried once more and then given up, so there are at most two; a
    // failed one is not repeated. Without a matching active call there is no revalidation at all.
    // A running operation or a different call in the controller stops the action only after
    // revalidation. kOther serves here merely as a different call id.
    const std::vector<Case> cases{
        {"accept", "accept", {}, 1, 1, 0},
        {"decline", "decline", {}, 1, 0, 1},
        {"superseded, then applied", "accept", [](auto& t) { t.session->results = {R::superseded, R::applied}; }, 2, 1, 0},
        {"superseded twice", "accept", [](auto& t) { t.session->results = {R::superseded, R::superseded}; }, 2, 0, 0},
        {"failed", "accept", [](auto& t) { t.session->results = {R::failed}; }, 1, 0, 0},
        {"another active call", "accept", [](auto& t) { t.session->active = t.ringing(kOther); }, 0, 0, 0},
        {"no active call", "accept", [](auto& t) { t.session->active.reset(); }, 0, 0, 0},
        {"operation running", "accept", [](auto& t) { t.session->operationRunning = true; }, 1, 0, 0},
        {"controller moved on", "accept", [](auto& t) { t.session->controller = t.ringing(kOther); }, 1, 0, 0},
        {"unknown action", "hold", {}, 0, 0, 0},
    };
    signIn();
    // The fake is reset by assignment and not replaced, because the controller holds a pointer to
    // this same object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *session = FakeSession();
        const auto call = ringing();
        session->active = call;
        // Runs after the active call is set, so that a case can replace or remove it.
        if (c.arrange) c.arrange(*this);
        EXPECT_TRUE(hostOpened(callPending(c.action, call)));
        EXPECT_EQ(session->revalidations, c.revalidations);
        EXPECT_EQ(session->accepts, c.accepts);
        EXPECT_EQ(session->declines, c.declines);
    }
}

TEST_F(SystemNoticeControllerTest, ACallActionIsDroppedDuringTheQuietPeriodAndAfterTheRing) {
    const int64_t now = clock.now().toMSecsSinceEpoch();
    signIn(with({{AlertOption::calls, true}}).silenceUntil(now + 60000));
    session->active = ringing();
    EXPECT_TRUE(hostOpened(callPending(QStringLiteral("accept"), *session->active)));
    // The quiet period ends the matter before the session is asked for its active call, although
    // that call would have matched.
    EXPECT_EQ(session->activeReads, 0);

    signIn(with({{AlertOption::calls, true}}));
    // The ring ended one millisecond ago, and quiet is off after the new sign-in, so the expiry
    // alone causes the drop.
    auto expired = ringing(kCall, std::chrono::milliseconds(-1));
    EXPECT_TRUE(hostOpened(callPending(QStringLiteral("accept"), expired)));
    EXPECT_EQ(session->activeReads, 0);
    EXPECT_EQ(session->accepts, 0);
}

// ---- changes ---------------------------------------------------------------------------------------

TEST_F(SystemNoticeControllerTest, TurningMessagesOrCallsOnAsksThePermissionWhenNotGranted) {
    struct Case {
        AlertOption option;
        bool value;
        QString permission;
        bool asks;
    };
    // Both denied and unknown lead to a question, but only when messages or calls are switched on.
    // The preview, switching off, and a permission already granted do not.
    const std::vector<Case> cases{
        {AlertOption::messages, true, "denied", true},   {AlertOption::calls, true, "unknown", true},
        {AlertOption::messages, true, "granted", false}, {AlertOption::preview, true, "denied", false},
        {AlertOption::messages, false, "denied", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toWire(c.option).toStdString() + " " + c.permission.toStdString());
        controller.reset();
        host.answerAlways("permission", c.permission);
        signIn(SystemNoticeSettings());
        controller->setOption(c.option, c.value);
        settle();
        int asks = 0;
        for (const auto& call : host.callsOf("permission")) {
            // The permission is also read without a prompt, so only calls with ask set to true are
            // counted.
            if (call.arguments == EncodableValue(EncodableMap{{"ask", true}})) ++asks;
        }
        EXPECT_EQ(asks, c.asks ? 1 : 0);
        // The new settings reach the host before the person is asked.
        EXPECT_EQ(host.methods().value(0), QStringLiteral("configure"));
    }
}

TEST_F(SystemNoticeControllerTest, ASecondChangeWhileBusyIsDropped) {
    signIn(SystemNoticeSettings());
    controller->setOption(AlertOption::messages, true);
    // Busy is set within the call itself, before any turn runs; that is why the two changes below
    // are refused.
    EXPECT_TRUE(controller->state().busy);
    controller->setOption(AlertOption::calls, true);
    controller->setCallTone(CallTone::aurora);
    settle();

    // A single write shows that the later changes were dropped and not kept for afterwards.
    EXPECT_EQ(storage->writes, 1);
    EXPECT_TRUE(controller->state().settings.enabled(AlertOption::messages));
    EXPECT_FALSE(controller->state().settings.enabled(AlertOption::calls));
    EXPECT_EQ(controller->state().settings.callTone(), CallTone::standard);
    EXPECT_FALSE(controller->state().busy);
}

TEST_F(SystemNoticeControllerTest, AToneChangeConfiguresWithoutRefreshing) {
    signIn();
    controller->setCallTone(CallTone::luar);
    settle();
    // Unlike an option that is switched on, a tone needs no new look at the permission or the
    // pending actions.
    EXPECT_EQ(host.methods(), QStringList{"configure"});
    EXPECT_EQ(host.calls()[0].arguments.get<EncodableMap>().value("callTone"), EncodableValue("luar"));
    EXPECT_EQ(storage->stored.at(accountKey()).callTone(), CallTone::luar);
}

TEST_F(SystemNoticeControllerTest, AFailedStepShowsTheErrorAndTheQueueGoesOn) {
    signIn();
    storage->refuseWrites = true;
    controller->setOption(AlertOption::preview, true);
    host.failNext("openSettings");
    // Called while the first change is still waiting. Opening the settings is queued even then,
    // unlike a second settings change.
    controller->openSettings();
    language->set(QStringLiteral("en"));
    settle();

    // The refused write ends its step before the host is configured, so openSettings comes first.
    // The one configure call belongs to the language change, which runs in spite of the two
    // failures.
    EXPECT_EQ(host.methods(), (QStringList{"openSettings", "configure"}));
    EXPECT_EQ(controller->state().error, texts::noticeUpdateFailed);
    EXPECT_FALSE(controller->state().busy);
    // The shown settings stay as they are stored: a change that could not be saved is not
    // displayed as made.
    EXPECT_FALSE(controller->state().settings.enabled(AlertOption::preview));

    // An answer of false is not a failed call: it gives a different text from the one for a step
    // that threw.
    host.answerNext("openSettings", false);
    controller->openSettings();
    settle();
    EXPECT_EQ(controller->state().error, texts::openSystemSettings);
}

TEST_F(SystemNoticeControllerTest, ComingToTheFrontRefreshesAndRingsInsteadOfShowing) {
    signIn();
    const auto call = ringing();
    controller->callChanged(call);
    settle();
    host.clearCalls();
    // The call is not reported again; the move to the front alone must start the ringtone. The
    // ringtone method is called both before and after the permission and the pending actions are
    // refreshed, and cancelCall does not appear.
    foreground->set(AppLifecycleState::resumed);
    settle();
    // The call notice stays with the host; the ringtone now plays in front.
    EXPECT_EQ(host.methods(), (QStringList{"foregroundRingtone", "permission", "takePending", "foregroundRingtone"}));
}

}  // namespace
}  // namespace trivalo::notifications
