/*
 * Builds a HostWindow from a fake native window, a fake engine embedding and a factory of fake
 * bridges, then sends it window messages and checks what happens. The fakes append to one shared
 * log, so order is checked by comparing slices of that log. A test calls build(), sets any failure
 * switches, calls create(), and then drives the window through send() or through the fakes the
 * fixture points to. Passing a launch notice to build() gives a hidden start, which waits on a
 * timer instead of showing itself after the first frame.
 */
#include "host_fakes.h"
#include "host_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::host {
namespace {

using namespace fakes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The recipient id is the same text the hidden-start test later passes to accountConfigured(), so
// the notice and the account belong together. Tests compare the whole notice by value.
WnsNotice callInvitation() {
    WnsNotice notice;
    notice.recipientId = "0123456789abcdef01234567";
    notice.callId = "89abcdef0123456789abcdef";
    notice.expiresAt = "1900000000";
    return notice;
}

// A main window with every bridge slot filled by a fake, so each place in the chain is visible.
class HostWindowTest : public ::testing::Test {
protected:
    // Takes the raw pointers before the owners are moved into the window, because the locals are
    // empty afterwards. With withBridges false the window gets a default BridgeFactory whose slots
    // are all empty. Calling build() again replaces the previous window, so tests that loop reset
    // it first.
    void build(std::optional<WnsNotice> launchNotice = std::nullopt, bool withBridges = true) {
        auto native = std::make_unique<FakeNativeWindow>(log);
        nativeWindow = native.get();
        auto provider = std::make_unique<RecordingProvider>();
        windowProvider = provider.get();
        window = std::make_unique<HostWindow>(std::move(native), embedding, withBridges ? factory() : BridgeFactory{},
                                              EngineProject{"data", "", {"one", "two"}}, std::move(provider),
                                              std::move(launchNotice));
    }

    // Kept apart from build() so that a test can set switches such as timersFail on the fakes
    // before creation runs.
    bool create() { return window->create("trivalo", 10, 10, 1280, 720); }
    // Dereferences without a check, so call it only after a create() that made an engine.
    FakeEngine& engine() { return *embedding.last->engineObject; }
    bool send(const HostMessage& message) { return nativeWindow->send(message); }

    // Returns a copy, so later log lines do not change a slice already taken. The index must come
    // from log.size() after the last log.clear(), or it could lie past the end.
    std::vector<std::string> logSince(std::size_t from) const { return {log.begin() + from, log.end()}; }

    BridgeFactory factory() {
        BridgeFactory bridges;
        // The outer lambda binds a name and returns the slot's maker. The maker runs when the
        // window creates the bridge, and records a raw pointer in hooks before ownership passes to
        // the window.
        const auto hook = [this](const char* name) {
            return [this, name](const BridgeContext&) {
                auto made = std::make_unique<FakeHook>(log, name);
                hooks[name] = made.get();
                return made;
            };
        };
        // Channels are not recorded in hooks: they take no part in the message chain, and tests
        // see them through their log lines.
        const auto channel = [this](const char* name) {
            return [this, name](const BridgeContext&) { return std::make_unique<FakeChannel>(log, name); };
        };
        bridges.location = hook("location");
        bridges.voiceTyping = channel("voiceTyping");
        bridges.deviceRegion = channel("deviceRegion");
        bridges.windowVisibility = hook("visibility");
        bridges.voiceNotes = hook("voiceNotes");
        bridges.push = [this](const BridgeContext&, std::unique_ptr<WnsProvider> provider) {
            auto made = std::make_unique<FakePushBridge>(log, std::move(provider));
            push = made.get();
            // The push fake is not a hook itself but exposes one, so the map points into the
            // bridge and the entry is valid no longer than the bridge is.
            hooks["push"] = &made->hook();
            return made;
        };
        bridges.systemNotices = [this](const BridgeContext&) {
            auto made = std::make_unique<FakeNoticesBridge>(log);
            notices = made.get();
            hooks["notices"] = &made->hook();
            return made;
        };
        bridges.videoWindow = [this](const BridgeContext&, FullscreenState& state) {
            // Only the address of the state is kept, so a test can read later changes, not just
            // the value at creation.
            fullscreen = &state;
            return std::make_unique<FakeChannel>(log, "videoWindow");
        };
        return bridges;
    }

    // Declared before the window so that it is destroyed after it: the fakes still write their
    // "destroyed" lines here while the window goes down.
    Log log;
    NullMessenger messenger;
    FakeEmbedding embedding{log, messenger};
    // This pointer and the other raw ones below do not own anything. They dangle once the window,
    // or the bridge they point to, is destroyed.
    FakeNativeWindow* nativeWindow = nullptr;
    RecordingProvider* windowProvider = nullptr;
    std::unique_ptr<HostWindow> window;
    std::map<std::string, FakeHook*> hooks;
    FakePushBridge* push = nullptr;
    FakeNoticesBridge* notices = nullptr;
    FullscreenState* fullscreen = nullptr;
};

TEST_F(HostWindowTest, CreateMakesTheChannelsAvailableInTheirOrder) {
    build();
    ASSERT_TRUE(create());

    // Creation order is not message order: push is made before notices here, while the chain asks
    // notices before push. The frame callback is registered before the redraw is requested, so the
    // frame that follows finds it in place.
    EXPECT_THAT(log, ElementsAre("engine created", "location created", "voiceTyping created", "deviceRegion created",
                                 "visibility created", "voiceNotes created", "push created", "notices created",
                                 "videoWindow created", "child attached", "after next frame", "redraw"));
    EXPECT_THAT(engine().plugins, ElementsAreArray(kPlatformPluginOrder));
    EXPECT_EQ(embedding.project->entryPointArguments, (std::vector<std::string>{"one", "two"}));
    // Compares addresses, so it proves the same provider object was handed on rather than another
    // one made.
    EXPECT_EQ(&push->provider(), windowProvider) << "the push bridge owns the provider";
    ASSERT_NE(fullscreen, nullptr);
    EXPECT_FALSE(fullscreen->fullScreen);
    EXPECT_TRUE(nativeWindow->timers.empty()) << "only a hidden start sets its timer";
}

// The test never sets noticeHandler itself, so the call works only because creation connected the
// push bridge to the notices bridge.
TEST_F(HostWindowTest, PushNoticesReachTheSystemNoticesBridge) {
    build();
    ASSERT_TRUE(create());
    push->noticeHandler(callInvitation());
    EXPECT_THAT(notices->shown, ElementsAre(callInvitation()));
}

TEST_F(HostWindowTest, ShowsItselfOnlyAfterTheFirstFrame) {
    build();
    ASSERT_TRUE(create());
    EXPECT_EQ(nativeWindow->shows, 0);
    engine().drawFrame();
    EXPECT_EQ(nativeWindow->shows, 1);
}

TEST_F(HostWindowTest, CreationFailsWithoutEngineOrViewOrTimer) {
    struct Case {
        const char* name;
        bool withEngine;
        bool withView;
        bool timersFail;
    };
    // Each case turns one thing off. The timer case needs an engine and a view, because creation
    // must get past both to reach the timer.
    for (const Case& c : {Case{"no engine", false, true, false}, Case{"no view", true, false, false},
                          Case{"hidden-start timer", true, true, true}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        embedding.withEngine = c.withEngine;
        embedding.withView = c.withView;
        // The launch notice matters for the last case: a normal start sets no timer, so timersFail
        // would have nothing to break.
        build(callInvitation());
        nativeWindow->timersFail = c.timersFail;
        EXPECT_FALSE(create());
        // Destroys the window before the next round clears the log. Otherwise build() would
        // destroy it while replacing it, and its teardown lines would land in the new round's log.
        window.reset();
    }
}

TEST_F(HostWindowTest, ChainAsksEachHookInOrderBeforeTheEngine) {
    build();
    ASSERT_TRUE(create());
    const std::size_t from = log.size();
    send(HostMessage::of(HostMessageKind::Other));
    EXPECT_THAT(logSince(from), ElementsAre("location saw other", "notices saw other", "push saw other",
                                            "visibility saw other", "voiceNotes saw other", "engine saw other"));
}

TEST_F(HostWindowTest, ConsumedMessageGoesNoFurther) {
    build();
    ASSERT_TRUE(create());
    hooks["push"]->consumes = {HostMessageKind::ThemeChange};
    const std::size_t from = log.size();
    // A baseline rather than an assumed zero, so theme updates made during creation do not disturb
    // the check.
    const int themeUpdates = nativeWindow->themeUpdates;

    EXPECT_TRUE(send(HostMessage::of(HostMessageKind::ThemeChange)));
    // Push is third in the chain, so visibility, voiceNotes and the engine must leave no line.
    EXPECT_THAT(logSince(from), ElementsAre("location saw theme", "notices saw theme", "push saw theme"));
    EXPECT_EQ(nativeWindow->themeUpdates, themeUpdates);
}

TEST_F(HostWindowTest, MessageHandledByTheEngineNeverReachesTheBase) {
    build();
    ASSERT_TRUE(create());
    engine().handles = {HostMessageKind::ThemeChange};
    const int themeUpdates = nativeWindow->themeUpdates;
    EXPECT_TRUE(send(HostMessage::of(HostMessageKind::ThemeChange)));
    EXPECT_EQ(nativeWindow->themeUpdates, themeUpdates);

    // The second half proves the first: with the engine no longer handling the message, the same
    // message does reach the base and counts one update.
    engine().handles.clear();
    send(HostMessage::of(HostMessageKind::ThemeChange));
    EXPECT_EQ(nativeWindow->themeUpdates, themeUpdates + 1);
}

TEST_F(HostWindowTest, FontChangeReachesTheEngineAndTheFontReload) {
    build();
    ASSERT_TRUE(create());
    const std::size_t from = log.size();
    send(HostMessage::of(HostMessageKind::FontChange));
    EXPECT_EQ(logSince(from).back(), "engine saw font");
    EXPECT_EQ(engine().fontReloads, 1);
}

TEST_F(HostWindowTest, ChainWithEmptySlotsStillReachesTheEngine) {
    build(std::nullopt, /*withBridges=*/false);
    ASSERT_TRUE(create());
    const std::size_t from = log.size();
    send(HostMessage::of(HostMessageKind::Other));
    EXPECT_THAT(logSince(from), ElementsAre("engine saw other"));
}

TEST_F(HostWindowTest, HiddenStartHandsItsNoticeOnAndWaitsWithItsTimer) {
    build(callInvitation());
    ASSERT_TRUE(window->isHiddenStart());
    ASSERT_TRUE(create());

    // Comparing the whole map also proves that no other timer is running.
    EXPECT_EQ(nativeWindow->timers, (std::map<uint32_t, int>{{kHiddenStartTimerId, 30'000}}));
    EXPECT_EQ(push->launchNotice, callInvitation());
    // This link runs the other way from push notices: an account reported to the notices bridge
    // makes the push bridge deliver for that account.
    notices->accountConfigured("0123456789abcdef01234567");
    EXPECT_THAT(push->deliveredFor, ElementsAre("0123456789abcdef01234567"));

    engine().drawFrame();
    EXPECT_EQ(nativeWindow->shows, 0) << "a hidden start stays hidden after its first frame";
}

TEST_F(HostWindowTest, HiddenStartTimerClosesOnlyWhenNothingIsLive) {
    struct Case {
        const char* name;
        bool liveNotices;
        bool ringing;
        int closes;
    };
    // Either a live notice or a ringtone alone is enough to keep the hidden process open.
    for (const Case& c : {Case{"idle", false, false, 1}, Case{"a live notice", true, false, 0},
                          Case{"a ringtone", false, true, 0}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        build(callInvitation());
        ASSERT_TRUE(create());
        notices->liveNotices = c.liveNotices;
        notices->ringing = c.ringing;
        const std::size_t from = log.size();

        EXPECT_TRUE(send(HostMessage::timer(kHiddenStartTimerId)));
        EXPECT_EQ(nativeWindow->closesPosted, c.closes);
        // The window handles its own timer after asking location and before asking notices, so a
        // single line is expected even when the window stays open.
        EXPECT_THAT(logSince(from), ElementsAre("location saw timer")) << "the timer goes no further";
        window.reset();
    }
}

// An absent notices bridge counts as having nothing live, so the timer closes the window as in the
// idle case.
TEST_F(HostWindowTest, HiddenStartWithoutNoticesBridgeClosesOnItsTimer) {
    build(callInvitation(), /*withBridges=*/false);
    ASSERT_TRUE(create());
    send(HostMessage::timer(kHiddenStartTimerId));
    EXPECT_EQ(nativeWindow->closesPosted, 1);
}

TEST_F(HostWindowTest, HidingDoesNotEndTheHiddenStartButShowingDoes) {
    build(callInvitation());
    ASSERT_TRUE(create());

    send(HostMessage::show(false));
    EXPECT_TRUE(window->isHiddenStart());
    EXPECT_EQ(windowProvider->windowShownCalls, 0);

    const std::size_t from = log.size();
    send(HostMessage::show(true));
    EXPECT_FALSE(window->isHiddenStart());
    EXPECT_TRUE(nativeWindow->timers.empty());
    EXPECT_EQ(windowProvider->windowShownCalls, 1);
    EXPECT_EQ(logSince(from).back(), "engine saw show") << "showing goes on down the chain";

    // The start is no longer hidden, so showing again must not tell the provider a second time.
    send(HostMessage::show(true));
    EXPECT_EQ(windowProvider->windowShownCalls, 1);
}

// With no push bridge to take the provider, it stays with the window, which must then notify it
// directly.
TEST_F(HostWindowTest, ShownHiddenStartTellsTheProviderItOwnsWithoutPushBridge) {
    build(callInvitation(), /*withBridges=*/false);
    ASSERT_TRUE(create());
    send(HostMessage::show(true));
    EXPECT_EQ(windowProvider->windowShownCalls, 1);
}

TEST_F(HostWindowTest, TimerIsIgnoredOnceTheStartIsNoLongerHidden) {
    for (const bool everHidden : {false, true}) {
        SCOPED_TRACE(everHidden ? "shown hidden start" : "normal start");
        log.clear();
        build(everHidden ? std::optional(callInvitation()) : std::nullopt);
        ASSERT_TRUE(create());
        if (everHidden) send(HostMessage::show(true));
        const std::size_t from = log.size();

        send(HostMessage::timer(kHiddenStartTimerId));
        EXPECT_EQ(nativeWindow->closesPosted, 0);
        // Unlike during a hidden start, the window does not consume the timer, and the message
        // travels on to the engine.
        EXPECT_EQ(logSince(from).back(), "engine saw timer");
        window.reset();
    }
}

TEST_F(HostWindowTest, DestroyTearsDownInOrderOnceAndQuits) {
    build(callInvitation());
    ASSERT_TRUE(create());
    window->setQuitOnClose(true);
    const std::size_t from = log.size();

    send(HostMessage::of(HostMessageKind::Destroy));
    std::vector<std::string> teardown;
    for (const std::string& line : logSince(from)) {
        // The slice also holds the lines of hooks that saw the Destroy message, so only the
        // teardown lines are kept.
        if (line.ends_with(" destroyed")) teardown.push_back(line);
    }
    EXPECT_THAT(teardown, ElementsAre("location destroyed", "voiceTyping destroyed", "deviceRegion destroyed",
                                      "videoWindow destroyed", "push destroyed", "notices destroyed",
                                      "voiceNotes destroyed", "visibility destroyed", "engine destroyed"));
    EXPECT_TRUE(nativeWindow->timers.empty());
    // One quit with exit code 0, which setQuitOnClose(true) asked for.
    EXPECT_THAT(nativeWindow->quitsPosted, ElementsAre(0));

    const std::size_t afterDestroy = log.size();
    window.reset();
    EXPECT_THAT(logSince(afterDestroy), IsEmpty()) << "the destructor finds nothing left to destroy";
}

TEST_F(HostWindowTest, DestructorReleasesWhatAFailedCreationLeft) {
    build(callInvitation());
    nativeWindow->timersFail = true;
    ASSERT_FALSE(create());
    const std::size_t from = log.size();

    window.reset();
    // The timer failed before the video-window channel was made.
    EXPECT_THAT(logSince(from), ElementsAre("deviceRegion destroyed", "voiceTyping destroyed", "notices destroyed", "push destroyed", "voiceNotes destroyed",
                                            "location destroyed", "visibility destroyed", "engine destroyed",
                                            "native destroyed"));
}

}  // namespace
}  // namespace trivalo::host
