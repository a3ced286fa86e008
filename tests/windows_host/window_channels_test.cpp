/*
 * Checks the host side of the voice-typing and full-screen channels with fakes, calling from the
 * app's end of an in-process link. The voice-typing part hands a scripted keyboard straight to
 * `start()` and compares the exact batches of key events, then makes one pass through the channel.
 * The full-screen part drives the channel with a fake window that counts its calls, then applies
 * `FullscreenState` directly to real `QWindow` objects.
 */
#include "qt_fullscreen_window.h"
#include "video_window_channel.h"
#include "voice_typing_channel.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QWindow>

#include <vector>

namespace trivalo::host {
namespace {

class FakeKeyboard final : public VoiceTypingInput {
public:
    bool focused = true;
    std::vector<uint16_t> held;
    int accepts = 4;  // how many inputs of the first send the system takes
    std::vector<std::vector<KeyInput>> sends;

    bool focusIsInForegroundView() override { return focused; }
    bool isKeyDown(uint16_t key) override { return std::find(held.begin(), held.end(), key) != held.end(); }
    int send(std::span<const KeyInput> inputs) override {
        sends.emplace_back(inputs.begin(), inputs.end());
        // The batch is already stored, so a size of 1 means this is the first call. With `accepts`
        // at 2 the four-event shortcut returns 2, and the follow-up of two releases is taken
        // whole.
        return sends.size() == 1 ? std::min<int>(accepts, static_cast<int>(inputs.size())) : static_cast<int>(inputs.size());
    }
};

// The second value is true for a release; the third is true only for the Windows key, 0x5B.
constexpr KeyInput winDown{0x5B, false, true}, hDown{0x48, false, false}, hUp{0x48, true, false}, winUp{0x5B, true, true};

TEST(VoiceTypingChannelTest, TheShortcutGoesOutOnlyWhenNothingStandsInItsWayAndNoKeyStaysDown) {
    using Sends = std::vector<std::vector<KeyInput>>;
    const std::vector<KeyInput> shortcut{winDown, hDown, hUp, winUp};
    // The system takes a prefix of the shortcut, and the follow-up must release just the keys left
    // down. One event taken leaves Windows down, so {winUp}; two leave both down, so {hUp, winUp};
    // three include H's release, so {winUp} again. With none taken nothing is down and no second
    // batch may go out.
    struct Case {
        const char* name;
        bool focused;
        std::vector<uint16_t> held;
        int accepts;
        bool answer;
        Sends sends;
    } cases[] = {
        {"all four taken", true, {}, 4, true, {shortcut}},
        {"focus elsewhere or another app in front", false, {}, 4, false, {}},
        {"Shift held", true, {0x10}, 4, false, {}},
        {"right Windows held", true, {0x5C}, 4, false, {}},
        {"H held", true, {0x48}, 4, false, {}},
        {"none taken", true, {}, 0, false, {shortcut}},
        {"Windows down only", true, {}, 1, false, {shortcut, {winUp}}},
        {"both downs", true, {}, 2, false, {shortcut, {hUp, winUp}}},
        {"all but Windows up", true, {}, 3, false, {shortcut, {winUp}}},
    };
    for (const Case& c : cases) {
        // A new keyboard for each case, because `accepts` limits only the first batch it records.
        FakeKeyboard keyboard;
        keyboard.focused = c.focused;
        keyboard.held = c.held;
        keyboard.accepts = c.accepts;
        EXPECT_EQ(VoiceTypingChannel::start(keyboard), c.answer) << c.name;
        EXPECT_EQ(keyboard.sends, c.sends) << c.name;
    }
}

TEST(VoiceTypingChannelTest, ThisDesktopAnswersFalseAndOtherMethodsAreNotImplemented) {
    platform::LocalChannelLink link;
    const VoiceTypingChannel channel(link.hostSide(), std::make_unique<NoVoiceTyping>());
    const platform::MethodChannel app(VoiceTypingChannel::channelName, link.appSide());
    EXPECT_EQ(testing::waitForTask(app.invokeMethod(QStringLiteral("start"))), platform::EncodableValue(false));
    // An unknown method must fail differently from a plain false, which is a valid answer of
    // `start`.
    EXPECT_THROW(testing::waitForTask(app.invokeMethod(QStringLiteral("stop"))), platform::MissingPluginException);
}

class FakeFullscreenWindow final : public FullscreenWindow {
public:
    bool present = true, minimised = false, refuses = false;
    int enters = 0, leaves = 0;
    bool exists() const override { return present; }
    bool isMinimised() const override { return minimised; }
    // The comma counts the attempt before giving the answer, so a refused call is counted too.
    bool enterFullscreen() override { return ++enters, !refuses; }
    bool leaveFullscreen() override { return ++leaves, !refuses; }
};

// Joins code and message into one string so that a single comparison checks both. A call that
// returns a value gives "answered", which matches neither expected error.
QString errorCode(QCoro::Task<platform::EncodableValue> call) {
    try {
        testing::waitForTask(std::move(call));
    } catch (const platform::PlatformException& error) {
        EXPECT_TRUE(error.details().isNull());
        return error.code() + QLatin1Char('|') + error.message().value_or(QString());
    }
    return QStringLiteral("answered");
}

TEST(VideoWindowChannelTest, OnlyABooleanSwitchesAndAWindowThatCannotChangeIsUnavailable) {
    platform::LocalChannelLink link;
    FullscreenState state;
    auto owned = std::make_unique<FakeFullscreenWindow>();
    // Taken before the move: passing on the `unique_ptr` does not relocate the object, so the test
    // can still change its answers.
    FakeFullscreenWindow& window = *owned;
    const VideoWindowChannel channel(link.hostSide(), state, std::move(owned));
    const platform::MethodChannel app(VideoWindowChannel::channelName, link.appSide());
    const auto set = [&app](platform::EncodableValue flag) { return app.invokeMethod(QStringLiteral("setFullscreen"), flag); };
    const QString invalid = QStringLiteral("invalid_argument|Expected a fullscreen flag.");
    const QString unavailable = QStringLiteral("window_unavailable|Could not change the window.");

    // Null, the number 1 and the text "true" must all be refused rather than converted to a
    // boolean.
    for (const platform::EncodableValue& bad : {platform::EncodableValue(), platform::EncodableValue(1),
                                                 platform::EncodableValue("true")}) {
        EXPECT_EQ(errorCode(set(bad)), invalid) << bad.debugString().toStdString();
    }
    window.minimised = true;
    EXPECT_EQ(errorCode(set(true)), unavailable);
    window.minimised = false;
    EXPECT_EQ(window.enters, 0) << "a minimised window is not touched";

    EXPECT_EQ(testing::waitForTask(set(true)), platform::EncodableValue(true));
    EXPECT_EQ(testing::waitForTask(set(true)), platform::EncodableValue(true));
    EXPECT_EQ(window.enters, 1) << "asking again changes nothing";

    window.refuses = true;
    // The state must still say full screen after this refusal; otherwise the next request to leave
    // would find nothing to do.
    EXPECT_EQ(errorCode(set(false)), unavailable);
    EXPECT_TRUE(state.fullScreen) << "a failed leave keeps the way back";
    window.refuses = false;
    EXPECT_EQ(testing::waitForTask(set(false)), platform::EncodableValue(true));
    EXPECT_FALSE(state.fullScreen);

    window.present = false;
    EXPECT_EQ(errorCode(set(true)), unavailable);
    EXPECT_THROW(testing::waitForTask(app.invokeMethod(QStringLiteral("isFullscreen"))), platform::MissingPluginException);
}

TEST(VideoWindowChannelTest, LeavingFullScreenRestoresTheGeometryAndTheMaximisedState) {
    for (const bool maximised : {false, true}) {
        QWindow window;
        window.setGeometry(40, 50, 320, 240);
        window.show();
        if (maximised) window.showMaximized();
        // Read after maximising, so the second round compares with the maximised geometry and not
        // with 40, 50, 320, 240.
        const QRect before = window.geometry();
        FullscreenState state;
        QtFullscreenWindow fullscreen([&window] { return &window; });

        ASSERT_TRUE(state.apply(fullscreen, true));
        EXPECT_TRUE(window.windowStates() & Qt::WindowFullScreen);
        ASSERT_TRUE(state.apply(fullscreen, false));
        EXPECT_FALSE(window.windowStates() & Qt::WindowFullScreen);
        EXPECT_EQ((window.windowStates() & Qt::WindowMaximized) != 0, maximised);
        EXPECT_EQ(window.geometry(), before) << "maximised " << maximised;
    }
    QWindow minimised;
    minimised.showMinimized();
    FullscreenState state;
    QtFullscreenWindow fullscreen([&minimised] { return &minimised; });
    EXPECT_FALSE(state.apply(fullscreen, true));
    EXPECT_FALSE(minimised.windowStates() & Qt::WindowFullScreen);
    // A null pointer stands for a window that is gone; even a request to leave then answers false.
    QtFullscreenWindow gone([] { return nullptr; });
    EXPECT_FALSE(state.apply(gone, false));
}

}  // namespace
}  // namespace trivalo::host
