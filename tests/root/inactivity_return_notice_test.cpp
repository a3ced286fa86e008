/*
 * Tests when InactivityReturnNotice asks the host about a restoration over its method channel and
 * when it puts the thanks text on the messenger. A check starts after the first frame or through
 * check(), and the answer comes back asynchronously, so tests settle or pump before they look. An
 * answer that arrives while the app is leaving is kept as pending until the next return.
 */
#include "root/inactivity_return_notice.h"

#include "core/async/scheduler.h"
#include "core/navigation/messenger.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::root {
namespace {

using platform::AppLifecycleState;

class InactivityReturnNoticeTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    platform::LocalChannelLink link;
    navigation::Messenger messenger{clock};
    int calls = 0;
    bool answer = true;

    // Like the real host: true once per restoration, then false.
    void serveHost() {
        // The MethodChannel is a temporary; the handler stays registered with the link's host side
        // after it is gone.
        platform::MethodChannel(InactivityReturnNotice::channelName, link.hostSide())
            .setMethodCallHandler([this](platform::MethodCall, std::unique_ptr<platform::MethodResult> result) {
                ++calls;
                result->success(answer);
                answer = false;
            });
    }

    // Frame callbacks come first because they can start a check; the event loop then carries the
    // answer back. The predicate never holds, so that pump ends on its limit.
    void settle() {
        async::flushFrameCallbacks();
        ::trivalo::testing::pumpUntil([] { return false; }, 20);
        clock.pump();
    }
};

TEST_F(InactivityReturnNoticeTest, ThisPlatformNeverAsksTheHost) {
    serveHost();
    // The fourth argument is left at its default here, and the handler is served only so that a
    // call would be counted.
    InactivityReturnNotice notice(lifecycle, &link.appSide(), &messenger);
    settle();
    lifecycle.setState(AppLifecycleState::hidden);
    lifecycle.setState(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(messenger.visible());
}

TEST_F(InactivityReturnNoticeTest, WhereTheIconChangesOneRestorationIsThankedOnce) {
    serveHost();
    InactivityReturnNotice notice(lifecycle, &link.appSide(), &messenger, true);
    // Two checks in a row while the first is in flight make one host call.
    notice.check();
    notice.check();
    settle();
    // The check after the frame, run by settle(), falls into the same flight and adds no call
    // either.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(messenger.text(), InactivityReturnNotice::thanksText);
    EXPECT_FALSE(notice.pending());
}

TEST_F(InactivityReturnNoticeTest, ARestorationReportedWhileLeavingIsShownAtTheNextReturnWithoutAsking) {
    serveHost();
    InactivityReturnNotice notice(lifecycle, &link.appSide(), &messenger, true);
    async::flushFrameCallbacks();  // the check after the first frame asks the host
    ASSERT_TRUE(notice.inFlight());
    lifecycle.setState(AppLifecycleState::inactive);  // leaves before the answer arrives
    ::trivalo::testing::pumpUntil([&] { return !notice.inFlight(); });
    // The host has spent its single true, so the notice must hold the result itself; asking again
    // would bring false and lose the thanks.
    EXPECT_TRUE(notice.pending());
    EXPECT_FALSE(messenger.visible());

    lifecycle.setState(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(messenger.text(), InactivityReturnNotice::thanksText);
}

TEST_F(InactivityReturnNoticeTest, ANoticeGoneBeforeTheFrameAsksNothing) {
    serveHost();
    auto notice = std::make_unique<InactivityReturnNotice>(lifecycle, &link.appSide(), &messenger, true);
    // Shows that a callback was queued, so the zero calls below are due to the notice's
    // destruction.
    ASSERT_GE(async::pendingFrameCallbackCount(), 1u);
    notice.reset();
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(messenger.visible());
}

TEST_F(InactivityReturnNoticeTest, WithoutAMessengerOrAHandlerTheCheckEndsQuietly) {
    InactivityReturnNotice noMessenger(lifecycle, &link.appSide(), nullptr, true);
    noMessenger.check();
    EXPECT_FALSE(noMessenger.inFlight());

    InactivityReturnNotice noHandler(lifecycle, &link.appSide(), &messenger, true);
    noHandler.check();
    ::trivalo::testing::pumpUntil([&] { return !noHandler.inFlight(); });
    // pumpUntil may also end on its limit, so the flag is checked again: an unanswered call must
    // not leave the notice in flight for good.
    EXPECT_FALSE(noHandler.inFlight());
    EXPECT_FALSE(noHandler.pending());
}

}  // namespace
}  // namespace trivalo::root
