/*
 * Drives NotificationChatOpener through notices and checks which routes end up on the navigator
 * and which conversation is active. notify() starts an opening and hands back its task, open()
 * also waits for it, and popTop() closes the top route. The services read the fixture's members at
 * call time, so a test can change the navigator, the identity or the notice's currency halfway
 * through an opening. The last test covers NoticeChatOpenerSlot, which forwards notices to
 * whichever opener function it holds.
 */
#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "features/notifications/presentation/opener/notification_chat_opener.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::notifications {
namespace {

using navigation::Route;
using trivalo::testing::pumpTurns;
using trivalo::testing::waitForTask;

const QString ana = QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0");
const QString bia = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0");
const QString chatX = QStringLiteral("c1c1c1c1c1c1c1c1c1c1c1c1");
const QString chatY = QStringLiteral("c2c2c2c2c2c2c2c2c2c2c2c2");
const QString chatH = QStringLiteral("c3c3c3c3c3c3c3c3c3c3c3c3");
const QString messageId = QStringLiteral("d1d1d1d1d1d1d1d1d1d1d1d1");

// Wraps an id as an optional so it compares directly with active.state().
std::optional<QString> some(const QString& id) { return id; }

// The opener over a real navigator, with the access check and the page as small fakes: the check
// grants every conversation it was told about (at once, or once `gate` completes).
class NoticeChatOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        navigator.push(home);
        NotificationChatOpener::Services services;
        // Returns the pointer rather than the navigator itself, so a test can set it to null to
        // act out a navigator that is not attached yet.
        services.navigator = [this] { return shownNavigator; };
        services.activeConversation = [this] { return &active; };
        services.sessionIdentity = [this] { return identity; };
        // Ignores the session and the isCurrent function, so when a stale notice opens nothing
        // here, the opener itself noticed it.
        services.authorize = [this](NoticeSession, ChatNotice notice, std::function<bool()>) {
            return grant(std::move(notice));
        };
        services.makePage = [this](const conversations::Conversation& conversation, NotificationChatPlace place) {
            pages.push_back(conversation.id);
            places.push_back(std::move(place));
            return NotificationChatPage{QUrl(QStringLiteral("qrc:/chat.qml")), std::make_shared<QObject>()};
        };
        services.routeMarks = &marks;
        opener = std::make_unique<NotificationChatOpener>(std::move(services));
    }

    QCoro::Task<std::optional<conversations::Conversation>> grant(ChatNotice notice) {
        // Counted before the wait, so a check still held at the gate is already included. The
        // notice is taken by value and therefore lives in the coroutine across the suspension.
        ++checks;
        if (gate) {
            const async::Future<void> waiting = gate->future();
            co_await waiting;
        }
        conversations::Conversation conversation;
        conversation.id = notice.conversationId;
        co_return conversation;
    }

    // The lambda reads current each time it is called, so changing the member affects an opening
    // already under way. The devices pointer can be null because grant() never looks at the
    // session.
    QCoro::Task<void> notify(const QString& conversationId) {
        return opener->function()(NoticeSession{QStringLiteral("key"), ana, 1, nullptr},
                                  ChatNotice{ana, conversationId, messageId}, [this] { return current; });
    }
    void open(const QString& conversationId) {
        waitForTask(notify(conversationId));
        pumpTurns();
    }
    void popTop() {
        navigator.pop();
        pumpTurns();
    }
    QString topArgument() const {
        return navigator.current()->arguments().value(notificationChatConversationArgument).toString();
    }

    navigation::Navigator navigator;
    navigation::Navigator* shownNavigator = &navigator;
    navigation::ChatOnRoute marks;
    conversations::ActiveConversationId active;
    std::optional<auth::AuthenticatedSessionIdentity> identity = auth::AuthenticatedSessionIdentity{ana, 1};
    Route home{QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))};
    bool current = true;
    // Empty by default, which lets grant() answer at once. When set, grant() waits until the test
    // completes it.
    std::optional<async::Completer<void>> gate;
    int checks = 0;
    std::vector<QString> pages;
    std::vector<NotificationChatPlace> places;
    // Last member, so it goes first on destruction, before the objects its services refer to.
    std::unique_ptr<NotificationChatOpener> opener;
};

TEST_F(NoticeChatOpenerTest, ANoticeChatReplacesTheLastOneAndClosingRestoresTheIdBeforeTheFirst) {
    active.set(chatH);
    open(chatX);
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("notification-chat"));
    EXPECT_EQ(topArgument(), chatX);
    EXPECT_EQ(active.state(), some(chatX));

    open(chatY);
    EXPECT_EQ(navigator.depth(), 2) << "the second chat stacked on the first";
    EXPECT_EQ(topArgument(), chatY);
    EXPECT_EQ(active.state(), some(chatY));

    popTop();
    EXPECT_EQ(navigator.depth(), 1);
    // Opening chatY over chatX does not make chatX the id to return to: the sequence H, X, Y goes
    // back to H.
    EXPECT_EQ(active.state(), some(chatH));
    EXPECT_EQ(pages, (std::vector<QString>{chatX, chatY}));
}

TEST_F(NoticeChatOpenerTest, ANoticeForTheChatOnTopOpensNothing) {
    // Its own last route.
    open(chatX);
    open(chatX);
    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_EQ(pages.size(), 1u);

    // A chat some other screen pushed, over the opener's.
    const Route other(QStringLiteral("contact-card-chat"), QUrl(QStringLiteral("qrc:/other.qml")));
    navigator.push(other);
    // The mark tells the opener which chat a route it did not push is showing.
    marks.set(other, chatY);
    open(chatY);
    EXPECT_EQ(navigator.depth(), 3);
    EXPECT_EQ(pages.size(), 1u);

    // The same other route showing another chat: the notice chat goes on top of it.
    open(chatX);
    // Home, the first chatX route, the other screen and a new chatX route. The older notice chat
    // is not on top, so it is not replaced.
    EXPECT_EQ(navigator.depth(), 4);
    EXPECT_EQ(topArgument(), chatX);
}

TEST_F(NoticeChatOpenerTest, TheHomesPaneCountsAsOnScreenOnlyWhileItsChatIsActive) {
    // The mark stays on home through all the cases, so just the active conversation decides. With
    // chatX marked, active chatX keeps depth 1, while active chatY gives depth 2 and is restored
    // on closing.
    marks.set(home, chatX);
    struct Case {
        const char* name;
        std::optional<QString> activeBefore;
        int depth;
    };
    const Case cases[] = {
        {"the pane's chat is active", chatX, 1},
        {"another chat is active", chatY, 2},
        {"nothing is active", std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        active.set(c.activeBefore);
        open(chatX);
        EXPECT_EQ(navigator.depth(), c.depth);
        if (navigator.depth() == 2) {
            popTop();
            EXPECT_EQ(active.state(), c.activeBefore);
        }
    }
}

TEST_F(NoticeChatOpenerTest, ClosingAfterAnotherSignInSetsNoActiveConversation) {
    active.set(chatH);
    open(chatX);
    // Same account, but a different number in the identity. That is enough for the remembered
    // chatH to be dropped and the active conversation emptied.
    identity = auth::AuthenticatedSessionIdentity{ana, 2};
    popTop();
    EXPECT_EQ(active.state(), std::nullopt);
}

TEST_F(NoticeChatOpenerTest, ClosingLeavesAConversationOpenedMeanwhileAlone) {
    active.set(chatH);
    open(chatX);
    // The active id is no longer the chatX that the opener set, so closing must not overwrite it
    // with chatH.
    active.set(chatY);
    popTop();
    EXPECT_EQ(active.state(), some(chatY));

    // The page's own back action leaves its route even when it is no longer on top.
    active.set(chatH);
    open(chatX);
    navigator.push(Route(QStringLiteral("settings"), QUrl(QStringLiteral("qrc:/settings.qml"))));
    // The stack is home, chat, settings. close() takes out the middle route, leaving depth 2 with
    // settings on top, and chatH becomes active again.
    places.back().close();
    pumpTurns();
    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("settings"));
    EXPECT_EQ(active.state(), some(chatH));
}

TEST_F(NoticeChatOpenerTest, ACheckThatFailsWhileTheAccessIsReadOpensNothing) {
    // Set before notify(), so the opening stops inside grant(). The notice then goes stale while
    // access is being read, and the opener has to ask again once the gate completes.
    gate.emplace();
    QCoro::Task<void> opening = notify(chatX);
    current = false;
    gate->complete();
    waitForTask(std::move(opening));
    pumpTurns();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(pages.empty());
}

TEST_F(NoticeChatOpenerTest, WaitsOneFrameForTheNavigatorAndNoLonger) {
    struct Case {
        const char* name;
        bool navigatorAfterFrame;
        bool currentAfterFrame;
        int depth;
    };
    const Case cases[] = {
        {"attached with the frame", true, true, 2},
        {"still missing after it", false, true, 1},
        {"attached, but the notice went stale", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, since the previous one may have left a navigator attached or the
        // notice stale.
        shownNavigator = nullptr;
        current = true;
        QCoro::Task<void> opening = notify(chatX);
        pumpTurns();
        // Turns alone do not move the opening on; it waits for the frame flushed below.
        EXPECT_EQ(navigator.depth(), 1);
        // Both values change before the flush, because the opening reads them when it resumes.
        if (c.navigatorAfterFrame) shownNavigator = &navigator;
        current = c.currentAfterFrame;
        async::flushFrameCallbacks();
        // Returns even in the case where the navigator never appears, which shows that the wait
        // ends after a single frame.
        waitForTask(std::move(opening));
        pumpTurns();
        EXPECT_EQ(navigator.depth(), c.depth);
        if (navigator.depth() == 2) popTop();
    }
}

TEST_F(NoticeChatOpenerTest, TheSlotOpensThroughTheOpenerOnlyWhileItIsSet) {
    NoticeChatOpenerSlot slot;
    // Taken before the screens set theirs, as the process-wide services do.
    const NoticeChatOpenerFunction early = slot.function();
    const auto notice = [&](const NoticeChatOpenerFunction& function) {
        waitForTask(function(NoticeSession{QStringLiteral("key"), ana, 1, nullptr}, ChatNotice{ana, chatX, messageId},
                             [] { return true; }));
        pumpTurns();
    };
    // With nothing set, the call completes without reaching any access check.
    notice(early);
    EXPECT_EQ(checks, 0);

    slot.set(opener->function());
    // The function taken earlier now opens the chat, so it looks up what the slot holds on each
    // call instead of keeping what was there when it was taken.
    notice(early);
    EXPECT_EQ(navigator.depth(), 2);

    popTop();
    slot.clear();
    notice(early);
    // Still the one check from the successful opening: clearing the slot also cuts off functions
    // handed out before.
    EXPECT_EQ(checks, 1);

    slot.set(opener->function());
    // The slot still holds the function of an opener that no longer exists. Calling it must finish
    // quietly and leave home alone on the navigator.
    opener.reset();
    notice(slot.function());
    EXPECT_EQ(navigator.depth(), 1);
}

}  // namespace
}  // namespace trivalo::notifications
