/*
 * Drives a WnsBridge from three sides: the app's method channel, the push provider's callbacks and
 * the window's messages. What the provider delivers takes two steps: its callback posts a window
 * message, and deliverPosted hands that message to the bridge, which then calls the notice handler
 * or the app. Tests often check the state between the two. A granted begin sets the provider's
 * listener, the timer and the stored consent, and a stop with the same lease undoes them. The
 * fakes work on state held by the rig, so it can be read and changed after the bridge has taken
 * ownership of them.
 */
#include "disabled_wns.h"
#include "host_fakes.h"
#include "push_fakes.h"
#include "push/wns_bridge.h"
#include "voice_fakes.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace trivalo::host {
namespace {

using platform::EncodableMap;
using platform::EncodableValue;
using push::fakes::Disk;
using push::fakes::FakeProvider;
using push::fakes::MemoryIdentityFiles;
using push::fakes::Service;

const std::string kAccount = "0123456789abcdef01234567";
// Well formed like kAccount but never bound by a test, so a refusal comes from the mismatch and
// not from the format.
const std::string kOther = "fedcba9876543210fedcba98";
const std::string kConversation = "aaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kCall = "cccccccccccccccccccccccc";
const QString kLease = QStringLiteral("lease-1");

QString q(const std::string& text) { return QString::fromStdString(text); }

// Pads with zeros to the 24 digits an id needs: 33 becomes 22 zeros and "33". Decimal digits are
// hex digits too, so the result is a valid id as long as n is not negative.
std::string messageId(int n) {
    std::string id = std::to_string(n);
    return std::string(24 - id.size(), '0') + id;
}
std::string chatPayload(const std::string& recipient, int message) {
    return R"({"type":"chat.message","recipientId":")" + recipient + R"(","conversationId":")" + kConversation +
           R"(","messageId":")" + messageId(message) + "\"}";
}
std::string invitePayload() {
    return R"({"type":"call.invite","recipientId":")" + kAccount + R"(","callId":")" + kCall +
           R"(","expiresAt":"1900000000"})";
}
// Names the same call as invitePayload but has no expiry.
std::string endPayload() {
    return R"({"type":"call.end","recipientId":")" + kAccount + R"(","callId":")" + kCall + "\"}";
}

// Kept apart from FakePushWindow because the bridge owns that object, while tests must read the
// posted messages and change the foreground flag from outside.
struct WindowState {
    std::vector<HostMessage> posted;
    bool foreground = false;
};

class FakePushWindow final : public PushWindow {
public:
    explicit FakePushWindow(WindowState& state) : _state(state) {}
    bool post(const HostMessage& message) override {
        _state.posted.push_back(message);
        return true;
    }
    bool isForeground() override { return _state.foreground; }

private:
    WindowState& _state;
};

struct AppCall {
    QString method;
    EncodableValue arguments;
};

// The bridge at the host's end of a local link, the app's channel at the other recording what
// the host invokes on it, and the main window's posted messages held until the test delivers them.
struct PushRig {
    // Only the provider depends on the flag; window, store, timers and clock are the same with and
    // without push.
    explicit PushRig(bool disabled = false) {
        std::unique_ptr<WnsProvider> provider;
        if (disabled) {
            provider = std::make_unique<DisabledWns>();
        } else {
            provider = std::make_unique<FakeProvider>(service);
        }
        bridge = std::make_unique<WnsBridge>(link.hostSide(), timers, std::make_unique<FakePushWindow>(window),
                                             std::move(provider),
                                             std::make_unique<DeviceIdentityStore>(
                                                 std::make_unique<MemoryIdentityFiles>(disk)),
                                             clock);
        bridge->setNoticeHandler([this](const WnsNotice& notice) { handled.push_back(notice); });
        app.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            received.push_back({call.method, call.arguments});
            // Each call from the host is answered at once, so none stays open on the bridge's
            // side.
            result->success();
        });
    }
    // The handler writes to received, which is declared after app and so destroyed before it.
    // Clearing the handler first keeps a late call from reaching a dead vector.
    ~PushRig() { app.setMethodCallHandler({}); }

    // Waits until the host has answered. An error answer is thrown from here as an exception,
    // which failure relies on.
    EncodableValue call(const QString& method, const EncodableValue& arguments = {}) {
        return testing::waitForTask(app.invokeMethod(method, arguments));
    }
    // The error's code and message, or "no error".
    std::string failure(const QString& method, const EncodableValue& arguments) {
        try {
            call(method, arguments);
        } catch (const platform::PlatformException& error) {
            return (error.code() + QStringLiteral(": ") + error.message().value_or(QString())).toStdString();
        }
        return "no error";
    }
    EncodableValue begin(bool ask, const std::string& account = kAccount, const QString& lease = kLease) {
        return call(QStringLiteral("begin"), EncodableMap{{"lease", lease}, {"accountId", q(account)}, {"ask", ask}});
    }
    // Delivers the posted messages, as the window's loop would; each one is the bridge's own.
    void deliverPosted() {
        // The list is emptied before the first message is handled. A message that the bridge posts
        // while handling one goes into the new list and waits for the next call, so the loop's own
        // list does not change under it.
        for (const HostMessage& message : std::exchange(window.posted, {})) {
            EXPECT_TRUE(bridge->handleWindowMessage(message)) << message.platformId;
        }
        // Lets channel calls started by those messages reach the app's handler before the test
        // looks at them.
        testing::pumpTurns();
    }
    std::vector<QString> receivedMethods() {
        // Turns are pumped first, so an empty result means that no call was still on its way.
        testing::pumpTurns();
        std::vector<QString> methods;
        for (const AppCall& call : received) methods.push_back(call.method);
        return methods;
    }
    // Endpoint expiry times are given in seconds, while the clock counts milliseconds.
    std::int64_t nowSeconds() const { return wallMs(clock) / 1000; }
    // The interval in milliseconds, or nothing when the timer is not running.
    std::optional<int> pushTimer() const {
        const auto found = timers.timers.find(kPushTimerId);
        if (found == timers.timers.end()) return std::nullopt;
        return found->second;
    }

    async::FakeClock fakeClock;
    // Built on fakeClock, as timers is on windowLog and app on link, so each of these pairs has to
    // stay in this order.
    voice::fakes::VoiceClock clock{fakeClock};
    fakes::Log windowLog;
    fakes::FakeNativeWindow timers{windowLog};
    Disk disk;
    Service service;
    WindowState window;
    platform::LocalChannelLink link;
    platform::MethodChannel app{WnsBridge::channelName, link.appSide()};
    // Declared after the clock, timers, disk, service, window and link it was built on, so that it
    // is destroyed before them.
    std::unique_ptr<WnsBridge> bridge;
    std::vector<AppCall> received;
    std::vector<WnsNotice> handled;
};

// With a provider that is never available, valid calls get "unknown" or null, yet malformed ones
// still fail. The checks therefore come before the question whether push exists, and the app sees
// its mistakes on such machines too.
TEST(PushBridgeTest, WithoutPushTheChannelSaysSoButStillChecksItsArguments) {
    PushRig rig(/*disabled=*/true);
    EXPECT_EQ(rig.call("configured"), EncodableValue(false));
    EXPECT_EQ(rig.begin(true), EncodableValue("unknown"));
    // 256 bytes is the longest lease accepted; the first invalid row below has one more.
    EXPECT_EQ(rig.begin(false, kAccount, QString(256, QLatin1Char('x'))), EncodableValue("unknown"));

    const std::string invalid = "invalid_arguments: Invalid account or lease.";
    // The lease limit counts UTF-8 bytes, not characters: 129 times U+00E9 is 258 bytes and too
    // long, although 129 ASCII letters would pass.
    const struct Case {
        const char* what;
        EncodableValue arguments;
    } invalidBegins[] = {
        {"a lease of 257 bytes", EncodableMap{{"lease", QString(257, QLatin1Char('x'))}, {"accountId", q(kAccount)}, {"ask", true}}},
        {"a lease of 129 two-byte characters",
         EncodableMap{{"lease", QString(129, QChar(0xE9))}, {"accountId", q(kAccount)}, {"ask", true}}},
        {"an empty lease", EncodableMap{{"lease", ""}, {"accountId", q(kAccount)}, {"ask", true}}},
        {"an upper-case account", EncodableMap{{"lease", kLease}, {"accountId", "0123456789ABCDEF01234567"}, {"ask", true}}},
        {"a 23-character account", EncodableMap{{"lease", kLease}, {"accountId", q(kAccount.substr(1))}, {"ask", true}}},
        {"ask as text", EncodableMap{{"lease", kLease}, {"accountId", q(kAccount)}, {"ask", "true"}}},
        {"no ask", EncodableMap{{"lease", kLease}, {"accountId", q(kAccount)}}},
        {"no map", EncodableValue(kLease)},
    };
    for (const Case& c : invalidBegins) EXPECT_EQ(rig.failure("begin", c.arguments), invalid) << c.what;

    // stop insists on a map and on a lease that is text, null or left out. takePending and
    // takeForeground are more lenient: with no map or with a number as the lease they answer
    // without an error.
    const struct {
        const char* method;
        EncodableValue arguments;
        std::string expected;
    } answers[] = {
        {"stop", {}, "invalid_arguments: Invalid lease."},
        {"stop", EncodableMap{{"lease", std::int64_t(5)}}, "invalid_arguments: Invalid lease."},
        {"stop", EncodableMap{}, "no error"},
        {"stop", EncodableMap{{"lease", EncodableValue()}}, "no error"},
        {"stop", EncodableMap{{"lease", "other"}}, "no error"},
        {"takePending", {}, "no error"},
        {"takePending", EncodableMap{{"lease", std::int64_t(3)}}, "no error"},
        {"takeForeground", EncodableMap{{"lease", kLease}}, "no error"},
    };
    for (const auto& c : answers) EXPECT_EQ(rig.failure(c.method, c.arguments), c.expected) << c.method;
    EXPECT_TRUE(rig.call("takePending", EncodableMap{{"lease", kLease}}).isNull());
    EXPECT_TRUE(rig.call("takeForeground", EncodableMap{{"lease", kLease}}).isNull());

    // The installation id does not depend on push, so it is made and stored even with the provider
    // disabled.
    const EncodableValue id = rig.call("installation");
    ASSERT_TRUE(id.is<QString>());
    EXPECT_TRUE(isInstallationId(id.get<QString>().toStdString())) << id.get<QString>().toStdString();
    EXPECT_EQ(rig.call("installation"), id) << "made once, then read";
    EXPECT_THROW(rig.call("register"), platform::MissingPluginException);
    EXPECT_TRUE(rig.receivedMethods().empty());
    // No account was bound, so there is nothing for the timer to check.
    EXPECT_FALSE(rig.pushTimer());
}

// Follows one binding from begin through its endpoint to stop. The lease names the binding, so a
// late stop from an earlier one must not end the current one.
TEST(PushBridgeTest, AGrantedBindingRegistersAnEndpointAndAStopWithAnotherLeaseKeepsIt) {
    PushRig rig;
    EXPECT_EQ(rig.call("configured"), EncodableValue(true));
    EXPECT_EQ(rig.begin(true), EncodableValue("granted"));
    EXPECT_EQ(rig.disk.consent(), kAccount);
    // 3,600,000 ms is one hour.
    EXPECT_EQ(rig.pushTimer(), 3'600'000);
    ASSERT_EQ(rig.service.requests.size(), 1u);
    EXPECT_TRUE(rig.service.listener);

    int releases = 0;
    const std::string uri = "https://db5.notify.windows.com/?token=abc";
    // The last field gives the endpoint back. The lambda counts its calls and reports success, as
    // the count is above 0 after the first increment.
    rig.service.requests[0](WnsEndpoint{uri, rig.nowSeconds() + 2 * 86400, [&releases] { return ++releases > 0; }});
    // The answer has only been queued so far. The app hears of the endpoint once the posted
    // message comes back through the window.
    ASSERT_EQ(rig.window.posted.size(), 1u);
    EXPECT_EQ(rig.window.posted[0].platformId, kPushCompletionsMessage);
    rig.deliverPosted();
    ASSERT_EQ(rig.receivedMethods(), std::vector<QString>{"registration"});
    EXPECT_EQ(rig.received[0].arguments, EncodableValue(EncodableMap{{"lease", kLease}, {"token", q(uri)}}));

    EXPECT_TRUE(rig.call("stop", EncodableMap{{"lease", "an older lease"}}).isNull());
    EXPECT_EQ(rig.disk.consent(), kAccount) << "another binding's stop changes nothing";
    EXPECT_EQ(rig.pushTimer(), 3'600'000);
    EXPECT_EQ(releases, 0);

    // The matching lease takes everything down together: consent, endpoint, timer, listener and
    // the provider's channel. If one were left behind, notices could still arrive for an account
    // that is no longer bound.
    EXPECT_TRUE(rig.call("stop", EncodableMap{{"lease", kLease}}).isNull());
    EXPECT_EQ(rig.disk.consent(), std::nullopt);
    EXPECT_EQ(releases, 1) << "the endpoint goes back with the binding";
    EXPECT_FALSE(rig.pushTimer());
    EXPECT_FALSE(rig.service.listener);
    EXPECT_EQ(rig.service.closes, 1);

    EXPECT_EQ(rig.begin(false), EncodableValue("denied")) << "a stop withdraws consent until the user is asked";
    EXPECT_EQ(rig.begin(true), EncodableValue("granted"));
    EXPECT_EQ(rig.disk.consent(), kAccount);
}

// Without asking, the stored consent must name the very account that begins. A refusal also
// deletes what was stored, so another account's consent does not survive it. Asking replaces the
// stored account, but cannot make up for a missing system permission.
TEST(PushBridgeTest, WithoutAskingOnlyTheAccountThatConsentedGoesOn) {
    const struct Case {
        const char* what;
        std::optional<std::string> stored;
        bool permission;
        bool ask;
        const char* answer;
        std::optional<std::string> after;
    } cases[] = {
        {"consented before", kAccount, true, false, "granted", kAccount},
        {"another account consented", kOther, true, false, "denied", std::nullopt},
        {"nobody consented", std::nullopt, true, false, "denied", std::nullopt},
        {"asked", kOther, true, true, "granted", kAccount},
        {"no system permission", kAccount, false, true, "denied", std::nullopt},
    };
    for (const Case& c : cases) {
        PushRig rig;
        // Written straight to the fake disk before begin, as if left by an earlier run.
        if (c.stored) rig.disk.files["/store/consent"] = *c.stored;
        rig.service.permission = c.permission;
        EXPECT_EQ(rig.begin(c.ask), EncodableValue(c.answer)) << c.what;
        EXPECT_EQ(rig.disk.consent(), c.after) << c.what;
        // An endpoint is requested just once when the answer is "granted", and not at all when it
        // is "denied".
        EXPECT_EQ(rig.service.requests.size(), std::string(c.answer) == "granted" ? 1u : 0u) << c.what;
    }
}

// The error code is shared and the message tells which step failed, so a failed write or delete is
// reported instead of passing for success.
TEST(PushBridgeTest, StorageFailuresAnswerWithTheirOwnErrors) {
    const struct Case {
        const char* what;
        std::function<void(PushRig&)> arrange;
        const char* method;
        EncodableValue arguments;
        std::string expected;
    } cases[] = {
        {"no id can be written", [](PushRig& rig) { rig.disk.writesFail = true; }, "installation", {},
         "notification_storage: Installation identity unavailable."},
        {"the consent cannot be written", [](PushRig& rig) { rig.disk.writesFail = true; }, "begin",
         EncodableMap{{"lease", kLease}, {"accountId", q(kAccount)}, {"ask", true}},
         "notification_storage: Consent unavailable."},
        {"the consent cannot be deleted",
         [](PushRig& rig) {
             rig.begin(true);
             // Set after begin, so there is a stored consent whose removal can fail.
             rig.disk.removalFails = true;
         },
         "stop", EncodableMap{{"lease", kLease}}, "notification_storage: Consent could not be cleared."},
        {"another process owns the consent, stopping",
         [](PushRig& rig) { rig.disk.locks.insert("/store/owner.lock"); }, "stop", EncodableMap{},
         "notification_storage: Consent could not be cleared."},
    };
    for (const Case& c : cases) {
        // A new rig for each row, because a failure once switched on stays on for that disk.
        PushRig rig;
        c.arrange(rig);
        EXPECT_EQ(rig.failure(c.method, c.arguments), c.expected) << c.what;
    }

    // A begin that meets another process's lock answers "unknown" instead of failing as stop does,
    // and it requests no endpoint.
    PushRig rig;
    rig.disk.locks.insert("/store/owner.lock");
    EXPECT_EQ(rig.begin(true), EncodableValue("unknown")) << "another process owns the consent";
    EXPECT_TRUE(rig.service.requests.empty());
}

// In the foreground the app shows chat messages itself: the bridge announces one with "received",
// and the app fetches it with takeForeground under its current lease.
TEST(PushBridgeTest, AForegroundChatNoticeIsOfferedOnceAndTakenOnce) {
    PushRig rig;
    rig.begin(true);
    rig.window.foreground = true;
    rig.service.listener(chatPayload(kAccount, 1));
    rig.service.listener(chatPayload(kAccount, 1));
    rig.service.listener(chatPayload(kOther, 2));
    rig.service.listener(invitePayload());
    // Four payloads, one post: the second repeats the first, the third is for another account, and
    // an invitation in the foreground is not passed on.
    EXPECT_EQ(rig.window.posted.size(), 1u) << "one foreground message, nothing for the rest";
    rig.deliverPosted();
    EXPECT_EQ(rig.receivedMethods(), std::vector<QString>{"received"});

    // A wrong or missing lease gets null without using up the notice, as the call with the right
    // lease still finds it.
    EXPECT_TRUE(rig.call("takeForeground", EncodableMap{{"lease", "stale"}}).isNull());
    EXPECT_TRUE(rig.call("takeForeground", EncodableMap{}).isNull());
    const EncodableMap taken{{"type", "chat.message"},
                             {"recipientId", q(kAccount)},
                             {"conversationId", q(kConversation)},
                             {"messageId", q(messageId(1))}};
    EXPECT_EQ(rig.call("takeForeground", EncodableMap{{"lease", kLease}}), EncodableValue(taken));
    EXPECT_TRUE(rig.call("takeForeground", EncodableMap{{"lease", kLease}}).isNull()) << "taken once";

    // The message id is remembered after the notice has been taken, so a repeated delivery does
    // not announce it twice.
    rig.service.listener(chatPayload(kAccount, 1));
    EXPECT_TRUE(rig.window.posted.empty()) << "the same message again is no news";

    // A call end stops ringing even in front of the user, so it always goes to the handler.
    rig.service.listener(endPayload());
    ASSERT_EQ(rig.window.posted.size(), 1u);
    EXPECT_EQ(rig.window.posted[0].platformId, kPushQueueMessage);
    rig.deliverPosted();
    ASSERT_EQ(rig.handled.size(), 1u);
    EXPECT_TRUE(rig.handled[0].callEnded);
}

// The queue holds 32 notices and drops from the front: after 33 payloads message 1 is gone, and
// messages 2 to 33 are handed over in that order.
TEST(PushBridgeTest, OutOfSightTheLatest32NoticesReachTheHandlerInOrder) {
    PushRig rig;
    rig.begin(true);
    for (int n = 1; n <= 33; ++n) rig.service.listener(chatPayload(kAccount, n));
    // A post is made for the first notice, and the later ones join the queue it will empty. The
    // window's message queue does not grow with the number of payloads.
    EXPECT_EQ(rig.window.posted.size(), 1u) << "one queue message for the whole run";
    rig.deliverPosted();
    ASSERT_EQ(rig.handled.size(), 32u);
    EXPECT_EQ(rig.handled.front().messageId, messageId(2)) << "the oldest is lost";
    EXPECT_EQ(rig.handled.back().messageId, messageId(33));
    // Out of sight the handler alone is told; the app's channel gets no call.
    EXPECT_TRUE(rig.receivedMethods().empty());
}

TEST(PushBridgeTest, AListenerRefreshDropsWhatTheOldListenerStillDelivers) {
    PushRig rig;
    rig.begin(true);
    // A copy stands for a callback that the provider still holds after the bridge has installed a
    // new listener.
    const WnsProvider::PayloadListener old = rig.service.listener;
    rig.service.listener(chatPayload(kAccount, 1));
    rig.service.listener(endPayload());
    // Minimising renews the listener and clears the waiting chat notice, but keeps the call end,
    // which is needed to stop the ringing. The answer is false so that the window goes on to
    // handle the message itself.
    EXPECT_FALSE(rig.bridge->handleWindowMessage(HostMessage::toBackground(HostMessageKind::Resize)))
        << "a minimise is not consumed";
    old(chatPayload(kAccount, 2));
    rig.service.listener(chatPayload(kAccount, 3));
    rig.deliverPosted();
    // Of the four payloads message 1 was cleared by the minimise and message 2 came through the
    // old listener, which leaves the call end and message 3.
    ASSERT_EQ(rig.handled.size(), 2u) << "the minimise kept only the call end, the old listener is deaf";
    EXPECT_TRUE(rig.handled[0].callEnded);
    EXPECT_EQ(rig.handled[1].messageId, messageId(3));

    // Deactivated, the window still hands notices to the handler; the listener is renewed.
    rig.handled.clear();
    const WnsProvider::PayloadListener beforeActivation = rig.service.listener;
    EXPECT_FALSE(rig.bridge->handleWindowMessage(HostMessage::activate(false)));
    // Message 4 comes through the listener from before the deactivation and is ignored; message 5
    // comes through its replacement.
    beforeActivation(chatPayload(kAccount, 4));
    rig.service.listener(chatPayload(kAccount, 5));
    rig.deliverPosted();
    ASSERT_EQ(rig.handled.size(), 1u);
    EXPECT_EQ(rig.handled[0].messageId, messageId(5));
}

// The permission can be withdrawn in the system while a binding exists. The bridge looks again at
// each of these four moments, and the first one to notice ends the binding as a stop would,
// without a call to the app.
TEST(PushBridgeTest, LosingTheSystemPermissionEndsTheBindingAndItsConsent) {
    const struct Case {
        const char* what;
        std::function<void(PushRig&)> trigger;
    } cases[] = {
        {"the hourly timer", [](PushRig& rig) { EXPECT_TRUE(rig.bridge->handleWindowMessage(HostMessage::timer(kPushTimerId))); }},
        {"a foreground notice",
         [](PushRig& rig) {
             rig.window.foreground = true;
             rig.service.listener(chatPayload(kAccount, 1));
             rig.deliverPosted();
         }},
        {"a notice out of sight",
         [](PushRig& rig) {
             rig.service.listener(chatPayload(kAccount, 1));
             rig.deliverPosted();
             EXPECT_TRUE(rig.handled.empty());
         }},
        {"an endpoint answer",
         [](PushRig& rig) {
             rig.service.requests[0](std::nullopt);
             rig.deliverPosted();
         }},
    };
    for (const Case& c : cases) {
        PushRig rig;
        rig.begin(true);
        // Taken away after begin, so that the trigger meets a binding that had been granted.
        rig.service.permission = false;
        c.trigger(rig);
        EXPECT_EQ(rig.disk.consent(), std::nullopt) << c.what;
        EXPECT_FALSE(rig.pushTimer()) << c.what;
        EXPECT_FALSE(rig.service.listener) << c.what;
        EXPECT_TRUE(rig.receivedMethods().empty()) << c.what;
    }
}

// An endpoint that the provider has handed out must be released exactly once, even if the bridge
// goes away before it could use it.
TEST(PushBridgeTest, EndpointsOutstandingAtShutdownAreGivenBack) {
    const struct Case {
        const char* what;
        bool answeredBeforeShutdown;
        bool keepsChannel;
        int expectedReleases;
    } cases[] = {
        {"an answer waiting in the inbox", true, false, 1},
        {"an answer after the bridge is gone", false, false, 1},
    };
    for (const Case& c : cases) {
        PushRig rig;
        rig.begin(true);
        int releases = 0;
        WnsEndpoint endpoint{"https://notify.windows.com/x", rig.nowSeconds() + 3 * 86400, [&releases] {
                                 ++releases;
                                 return true;
                             }};
        // Copied before the reset, so the later call does not depend on what shutting down does to
        // the service's list.
        WnsProvider::ChannelCallback callback = rig.service.requests[0];
        if (c.answeredBeforeShutdown) callback(endpoint);
        // Ends the bridge while the rest of the rig lives on. A callback made after this has no
        // bridge to reach and must give the endpoint back by itself.
        rig.bridge.reset();
        if (!c.answeredBeforeShutdown) callback(endpoint);
        EXPECT_EQ(releases, c.expectedReleases) << c.what;
        EXPECT_EQ(rig.disk.consent(), kAccount) << "shutting down keeps the consent: " << c.what;
    }

    // The registered endpoint itself: given back, unless the provider keeps it across runs.
    for (const bool keeps : {false, true}) {
        PushRig rig;
        rig.service.keepsChannel = keeps;
        rig.begin(true);
        int releases = 0;
        rig.service.requests[0](WnsEndpoint{"https://notify.windows.com/x", rig.nowSeconds() + 3 * 86400,
                                            [&releases] { return ++releases > 0; }});
        // Delivery turns the answer into the registered endpoint; in the rows above it was still
        // waiting or had not arrived.
        rig.deliverPosted();
        rig.bridge.reset();
        EXPECT_EQ(releases, keeps ? 0 : 1) << "keeps the channel: " << keeps;
    }
}

TEST(PushBridgeTest, ALaunchNoticeIsDeliveredOnlyToItsConsentingAccountAndOnlyOnce) {
    // Both notices have the same conversation and message, so the recipient is the one thing that
    // can decide between them.
    const WnsNotice forAccount{kAccount, kConversation, messageId(1), "", "", false};
    const WnsNotice forOther{kOther, kConversation, messageId(1), "", "", false};
    const struct Case {
        const char* what;
        WnsNotice notice;
        std::optional<std::string> consent;
        std::size_t delivered;
    } cases[] = {
        {"its account consented", forAccount, kAccount, 1},
        {"another account's notice", forOther, kAccount, 0},
        {"before any consent", forAccount, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        PushRig rig;
        rig.bridge->setLaunchNotice(c.notice);
        // This first attempt comes before any consent is stored. It uses the notice up without
        // handing it over, so the consent written next can't bring it back.
        rig.bridge->deliverLaunchNotice(kAccount);
        if (c.consent) rig.disk.files["/store/consent"] = *c.consent;
        rig.bridge->deliverLaunchNotice(kAccount);
        EXPECT_EQ(rig.handled.size(), 0u) << "taken at the first delivery: " << c.what;

        // The second rig has its consent, if there is one, in place from the start; the delivered
        // column is about this rig.
        PushRig fresh;
        if (c.consent) fresh.disk.files["/store/consent"] = *c.consent;
        fresh.bridge->setLaunchNotice(c.notice);
        // An empty account does not use the notice up: the call with the real account after it
        // still delivers, and the third call adds nothing.
        fresh.bridge->deliverLaunchNotice("");
        fresh.bridge->deliverLaunchNotice(kAccount);
        fresh.bridge->deliverLaunchNotice(kAccount);
        EXPECT_EQ(fresh.handled.size(), c.delivered) << c.what;
    }
}

}  // namespace
}  // namespace trivalo::host
