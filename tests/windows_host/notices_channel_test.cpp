/*
 * Sends the app's calls through the real method channel and the real bridge, with only the shell,
 * window and clock replaced by fakes. Calls from the app travel over the local link to the bridge
 * and its engine, and whatever the host invokes in return is collected in the rig's received list.
 * Messages from the host arrive only while events are processed, so the tests pump until one is
 * there before they read it.
 */
#include "notice_fakes.h"
#include "qt_png_probe.h"
#include "system_notices_bridge.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/task_waiting.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace trivalo::host {
namespace {

using notices::fakes::FakeShell;
using notices::fakes::hexId;
using notices::fakes::kAccount;
using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;

// Channel strings are QString values, so ids held as std::string are converted before they go into
// a map.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The host's bridge at one end of a local link and the app's channel at the other, as the running
// program has them; the app side records what the host invokes on it.
struct ChannelRig {
    ChannelRig() {
        // The bridge takes over the shell, but the tests still need to read it. The plain pointer
        // is therefore kept from before the move, and it is valid only as long as the bridge
        // exists.
        auto ownedShell = std::make_unique<FakeShell>(log);
        shell = ownedShell.get();
        // With these parts a chat notice shows as a tray balloon, which is why the log entries
        // below speak of balloons and tray icons.
        bridge = std::make_unique<SystemNoticesBridge>(
            link.hostSide(), notices::NoticeEngineParts{window, clock, std::move(ownedShell), nullptr,
                                                        probePngWithQt, {}, 0});
        // Records the call and answers it at once, so the host is never left waiting for the app.
        app.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            received.push_back(std::move(call));
            result->success();
        });
    }
    // The handler captures this rig and writes to its received list. That list is destroyed before
    // the channel is, so the handler must be gone first.
    ~ChannelRig() { app.setMethodCallHandler({}); }

    EncodableValue call(const QString& method, const EncodableValue& arguments = {}) {
        return testing::waitForTask(app.invokeMethod(method, arguments));
    }

    // The order of these members matters. The clock, logs, window and link are used by the bridge,
    // so they are declared before it and destroyed after it.
    async::FakeClock fakeClock;
    voice::fakes::VoiceClock clock{fakeClock};
    notices::fakes::Log log;
    host::fakes::Log windowLog;
    host::fakes::FakeNativeWindow window{windowLog};
    platform::LocalChannelLink link;
    platform::MethodChannel app{SystemNoticesBridge::channelName, link.appSide()};
    FakeShell* shell = nullptr;
    std::unique_ptr<SystemNoticesBridge> bridge;
    std::vector<platform::MethodCall> received;

    // Reads the clock the bridge was given, so an expiry computed from it lies in the engine's own
    // time.
    int64_t now() const { return wallMs(clock); }
};

// There is no "callSound" entry here. The test that needs a ring adds it to a copy.
const EncodableMap configuration{
    {"accountId", q(kAccount)}, {"messages", true},       {"calls", true},  {"preview", true},
    {"lockContent", false},     {"quietUntil", "0"},      {"language", "en"}, {"appName", "Trivalo"},
};

// Walks one click through the whole path with the app's real message types, including the replies
// before any account is configured.
TEST(NoticeChannelTest, AChatClickReachesTheAppAsAPendingAction) {
    ChannelRig rig;
    EXPECT_EQ(rig.call("permission", EncodableMap{{"ask", true}}), EncodableValue("granted"));
    EXPECT_TRUE(rig.call("takePending", EncodableMap{{"accountId", q(kAccount)}}).isNull()) << "nothing configured";
    EXPECT_TRUE(rig.call("configure", configuration).isNull());
    EXPECT_TRUE(rig.call("show", EncodableMap{{"type", "chat.message"}, {"recipientId", q(kAccount)},
                                              {"conversationId", q(hexId(0xc0))}, {"messageId", q(hexId(1))},
                                              {"title", "Ana"}, {"body", "Oi & <b>tchau</b>"}})
                    .isNull());
    // The balloon gets the body exactly as sent, with its angle brackets and ampersand unescaped.
    EXPECT_EQ(rig.log, (notices::fakes::Log{"balloon 1 Ana | Oi & <b>tchau</b>"}));
    EXPECT_TRUE(rig.bridge->hasLiveNotices());

    HostMessage click = HostMessage::of(HostMessageKind::Other);
    click.platformId = notices::kTrayCallbackMessage;
    // The notice id 1 sits above bit 16 and the event below it, as a tray icon reports a click.
    click.lParam = (1 << 16) | notices::kTrayBalloonClick;
    EXPECT_TRUE(rig.bridge->handleWindowMessage(click));
    ASSERT_TRUE(testing::pumpUntil([&] { return !rig.received.empty(); }));
    EXPECT_EQ(rig.received.front().method, "opened");
    EXPECT_TRUE(rig.received.front().arguments.isNull());

    EXPECT_TRUE(rig.call("takePending", EncodableMap{{"accountId", q(hexId(0xbad))}}).isNull());
    // A plain click has no "action" entry, unlike the buttons of a toast.
    const EncodableMap pending{{"type", "chat.message"}, {"recipientId", q(kAccount)},
                               {"conversationId", q(hexId(0xc0))}, {"messageId", q(hexId(1))}};
    EXPECT_EQ(rig.call("takePending", EncodableMap{{"accountId", q(kAccount)}}), EncodableValue(pending));
    EXPECT_FALSE(rig.bridge->hasLiveNotices());
}

// Arguments of the wrong type, or none, must give the method's ordinary reply. A value of the
// wrong type is treated as absent, and a key that is no string is passed over. Only a method the
// bridge does not know fails.
TEST(NoticeChannelTest, TheChannelNeverAnswersWithAnError) {
    ChannelRig rig;
    const struct Case {
        const char* method;
        EncodableValue arguments;
        EncodableValue reply;
    } cases[] = {
        {"configure", EncodableValue("not a map"), {}},
        {"configure", EncodableMap{{"accountId", 42}, {"quietUntil", std::int64_t(0)}, {7, true}}, {}},
        {"show", EncodableValue(EncodableList{EncodableValue("chat.message")}), {}},
        {"updateCaller", {}, {}},
        {"cancelCall", EncodableMap{{"callId", true}}, {}},
        {"foregroundRingtone", {}, {}},
        {"takePending", {}, {}},
        {"openSettings", {}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig.call(c.method, c.arguments), c.reply) << c.method;
    }
    // Reads what the second configure row left behind: the account stays empty and the quiet time
    // becomes -1, since it was sent as an integer instead of decimal text.
    EXPECT_TRUE(rig.bridge->engine().config().accountId.empty()) << "an integer is no account id";
    EXPECT_EQ(rig.bridge->engine().config().quietUntil, -1) << "an integer is no decimal text";
    EXPECT_THROW(rig.call("dismissAll"), platform::MissingPluginException);
}

// Takes one call from configuration through ringing and the caller's answer to the bridge's end,
// so the later steps depend on the earlier ones.
TEST(NoticeChannelTest, TheAppAnswersACallerRequestWithNameAndPicture) {
    ChannelRig rig;
    std::vector<std::string> configured;
    rig.bridge->setAccountConfigured([&](const std::string& account) { configured.push_back(account); });
    EncodableMap ringing = configuration;
    ringing.insert("callSound", true);
    rig.call("configure", ringing);
    EXPECT_EQ(configured, std::vector<std::string>{kAccount});
    const QString expiresAt = QString::number(rig.now() + 30000);
    rig.call("show", EncodableMap{{"type", "call.invite"}, {"recipientId", q(kAccount)}, {"callId", q(hexId(7))},
                                  {"expiresAt", expiresAt}});
    // The ring starts with the notice and does not wait for the caller's name.
    EXPECT_TRUE(rig.bridge->isRinging());
    ASSERT_TRUE(testing::pumpUntil([&] { return !rig.received.empty(); }));
    ASSERT_EQ(rig.received.front().method, "callerRequested");
    const EncodableMap& request = rig.received.front().arguments.get<EncodableMap>();
    EXPECT_EQ(request.value("type"), EncodableValue("call.invite"));
    EXPECT_EQ(request.value("expiresAt"), EncodableValue(expiresAt));
    // The key is made anew by the host, so the answer can only take it from the request.
    const QString key = request.value("noticeKey").get<QString>();

    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "png");
    rig.call("updateCaller", EncodableMap{{"recipientId", q(kAccount)}, {"callId", q(hexId(7))}, {"noticeKey", key},
                                          {"callKind", "voice"}, {"name", "Ana"}, {"thumbnail", png}});
    ASSERT_EQ(rig.shell->popupUpdates.size(), 1u);
    EXPECT_EQ(rig.shell->popupUpdates[0].name, u"Ana");
    // Comparing the byte count shows that the picture crossed the channel whole, from a QByteArray
    // to the engine's own buffer.
    EXPECT_EQ(rig.shell->popupUpdates[0].avatarPng.size(), static_cast<std::size_t>(png.size()));

    // Going away withdraws what shows and stops the ring; the app then finds nobody serving.
    rig.log.clear();
    // The shell goes with the bridge, so the rig's shell pointer may not be used after this. The
    // log belongs to the rig and can still be read.
    rig.bridge.reset();
    EXPECT_EQ(rig.log, (notices::fakes::Log{"silence 0", "popup closed 1", "tray removed 1"}));
    EXPECT_THROW(rig.call("takePending", EncodableMap{{"accountId", q(kAccount)}}), platform::MissingPluginException);
}

}  // namespace
}  // namespace trivalo::host
