/*
 * Drives the notice engine from a click, tray event or popup decision to the action the app later
 * fetches. Each test builds a NoticeRig, whose fake window, shell and toasts let it change what
 * the system allows and read back what the engine did. An action starts as a window message or a
 * direct userAction call, withdraws its notice, waits in a queue while "opened" is sent to the
 * app, and leaves through takePending. The rig's log is emptied by takeLog, so a test that checks
 * one step empties it just before that step.
 */
#include "notice_fakes.h"

#include <gtest/gtest.h>

namespace trivalo::host::notices {
namespace {

using fakes::hexId;
using fakes::kAccount;
using fakes::NoticeRig;
using fakes::text;

// The kind is Other because the engine has to recognise these messages by platformId alone.
// Messages that carry no payload leave lParam at zero.
HostMessage posted(uint32_t id, intptr_t lParam = 0) {
    HostMessage message = HostMessage::of(HostMessageKind::Other);
    message.platformId = id;
    message.lParam = lParam;
    return message;
}

// The notice id goes in the upper 16 bits and the event in the lower 16, so id 1 with event 0x402
// becomes 0x10402. The id must fit 16 bits, since the shift is done in 32 bits and drops anything
// higher.
HostMessage trayEvent(uint32_t noticeId, uint32_t event) {
    return posted(kTrayCallbackMessage, static_cast<intptr_t>((noticeId << 16) | event));
}

// Goes through handleCall instead of the engine's own methods, so the method name and the argument
// key are tested too. A successful reply removes one action, which lets a test call it repeatedly
// to drain the queue.
NoticeReply takePending(NoticeRig& rig, const std::string& account = kAccount) {
    return rig.engine->handleCall("takePending", {{"accountId", text(account)}});
}

// Follows each toast button through both halves of its path: the click posts a message, and only
// handling that message performs the action. The verbs read, mute and decline leave the main
// window where it is, while the others bring it to the front.
TEST(NoticeActionTest, AClickOnAToastBecomesOnePendingActionForTheApp) {
    const std::string call = hexId(0xca11);
    const std::string message = hexId(1);
    const std::string conversation = hexId(0xc0);
    const struct Case {
        bool isCall;
        std::u16string_view verb;
        bool raises;
        // Compared as a sequence of pairs, so the order of the entries counts. A plain click has
        // no "action" entry. In the call rows "expiresAt" must stay last, because the loop fills
        // it in through back().
        NoticeTextMap pending;
    } cases[] = {
        {false, u"", true, {{"type", "chat.message"}, {"recipientId", kAccount}, {"conversationId", conversation}, {"messageId", message}}},
        {false, u"/reply", true, {{"type", "chat.message"}, {"recipientId", kAccount}, {"action", "reply"}, {"conversationId", conversation}, {"messageId", message}}},
        {false, u"/read", false, {{"type", "chat.message"}, {"recipientId", kAccount}, {"action", "read"}, {"conversationId", conversation}, {"messageId", message}}},
        {false, u"/mute", false, {{"type", "chat.message"}, {"recipientId", kAccount}, {"action", "mute"}, {"conversationId", conversation}, {"messageId", message}}},
        {true, u"", true, {{"type", "call.invite"}, {"recipientId", kAccount}, {"callId", call}, {"expiresAt", ""}}},
        {true, u"/accept", true, {{"type", "call.invite"}, {"recipientId", kAccount}, {"action", "accept"}, {"callId", call}, {"expiresAt", ""}}},
        {true, u"/decline", false, {{"type", "call.invite"}, {"recipientId", kAccount}, {"action", "decline"}, {"callId", call}, {"expiresAt", ""}}},
    };
    for (const Case& c : cases) {
        NoticeRig rig(true);
        // Without previews a call toast shows at once instead of waiting for its caller.
        rig.configure({{"preview", NoticeValue::of(false)}});
        NoticeArguments shown = c.isCall ? rig.call(0xca11) : NoticeRig::chat(1);
        NoticeTextMap pending = c.pending;
        // The expiry depends on the rig's clock at the time the call is made, so the table cannot
        // hold it. It is copied from the arguments that are about to be shown.
        if (c.isCall) pending.back().second = shown["expiresAt"].text;
        rig.engine->show(shown);
        ASSERT_NE(rig.toasts->last(), nullptr);
        rig.toasts->click(*rig.toasts->last(), c.verb);
        ASSERT_EQ(rig.posted.size(), 1u);
        // Discards what showing the toast logged, so that the "front" entries counted below come
        // from the action alone.
        rig.takeLog();

        EXPECT_TRUE(rig.engine->handleWindowMessage(rig.posted.front()));
        EXPECT_TRUE(rig.engine->liveNotices().empty()) << "every action withdraws its notice";
        const fakes::Log log = rig.takeLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "front"), c.raises ? 1 : 0);
        EXPECT_EQ(rig.appCallsOf("opened"), 1u);
        ASSERT_FALSE(rig.appCalls.back().second.has_value()) << "\"opened\" has no arguments";

        const NoticeReply reply = takePending(rig);
        ASSERT_EQ(reply.kind, NoticeReply::Kind::Map);
        EXPECT_EQ(reply.map, pending);
        EXPECT_EQ(takePending(rig).kind, NoticeReply::Kind::Null) << "handed over once";
    }
}

// Covers the limit of the queue, its order, and the replies that must hand over nothing. The
// refused calls in the middle must leave the queue intact, or the count of sixteen at the end
// would fail.
TEST(NoticeActionTest, SixteenActionsWaitForTheRightAccount) {
    NoticeRig rig;
    rig.configure();
    for (unsigned message = 1; message <= 17; ++message) {
        rig.engine->show(NoticeRig::chat(message));
        // Each balloon is clicked before the next chat is shown. The click withdraws the notice
        // and queues its action, so the queue grows by one in every round until it is full.
        EXPECT_TRUE(rig.engine->handleWindowMessage(trayEvent(rig.idOf(message), kTrayBalloonClick)));
    }
    EXPECT_EQ(rig.appCallsOf("opened"), 17u);
    EXPECT_EQ(takePending(rig, hexId(0xbad)).kind, NoticeReply::Kind::Null) << "another account";
    EXPECT_EQ(takePending(rig, "").kind, NoticeReply::Kind::Null);
    // Here the system as a whole refuses notices. The reply is Null, yet the actions stay queued
    // and can be fetched once the switch is back on.
    rig.shell->toasts = false;
    EXPECT_EQ(takePending(rig).kind, NoticeReply::Kind::Null) << "notices no longer allowed";
    rig.shell->toasts = true;

    std::vector<std::string> handed;
    for (NoticeReply reply = takePending(rig); reply.kind == NoticeReply::Kind::Map; reply = takePending(rig)) {
        // A chat action ends with its message id, so the last pair tells which message was handed
        // over.
        handed.push_back(reply.map.back().second);
    }
    ASSERT_EQ(handed.size(), 16u) << "the seventeenth pushed the oldest out";
    // Messages 1 to 17 were clicked and sixteen fit, so message 1 is gone and 2 to 17 come out
    // oldest first.
    EXPECT_EQ(handed.front(), hexId(2));
    EXPECT_EQ(handed.back(), hexId(17));
}

// Each change makes an action that is already queued invalid. The action must be lost for good and
// not merely held back while the change lasts.
TEST(NoticeActionTest, ActionsThatNoLongerHoldAreDropped) {
    const struct Case {
        const char* what;
        std::function<void(NoticeRig&)> change;
    } cases[] = {
        {"expired", [](NoticeRig& r) { r.advance(300000); }},
        {"quiet hours began", [](NoticeRig& r) { r.configure({{"quietUntil", text(std::to_string(r.now() + 1))}}); }},
        {"messages switched off", [](NoticeRig& r) { r.configure({{"messages", NoticeValue::of(false)}}); }},
        {"another account signed in", [](NoticeRig& r) { r.configure({{"accountId", text(hexId(0xb0b))}}); }},
    };
    for (const Case& c : cases) {
        NoticeRig rig;
        rig.configure();
        rig.engine->show(NoticeRig::chat(1));
        // Calls the engine directly, since the way the click arrives does not matter here.
        rig.engine->userAction(rig.idOf(1), "read");
        ASSERT_EQ(rig.engine->pendingActions().size(), 1u) << c.what;
        c.change(rig);
        // Puts the ordinary settings and account back. Without this a Null reply could come from
        // the changed settings refusing the request, and would not show that the action itself was
        // dropped.
        rig.configure();
        EXPECT_EQ(takePending(rig).kind, NoticeReply::Kind::Null) << c.what;
    }
}

// Separates withdrawing a notice from queueing its action: when notices are switched off, the
// notice still goes but the app hears nothing.
TEST(NoticeActionTest, ActionsTheAppMayNotSeeAreNotQueued) {
    NoticeRig rig(true);
    rig.configure({{"preview", NoticeValue::of(false)}});
    rig.engine->show(NoticeRig::chat(1));
    rig.engine->show(NoticeRig::chat(2));
    rig.engine->userAction(0x7777, "open");
    EXPECT_EQ(rig.appCallsOf("opened"), 0u) << "no such notice";

    // The first flag says whether toasts are on and the second whether that is known, so this is a
    // definite no. The answer {false, false} would mean unknown, which counts as allowed in the
    // permission test below.
    rig.toasts->answer = {false, true};
    rig.engine->userAction(rig.idOf(1), "reply");
    EXPECT_EQ(rig.idOf(1), 0u) << "the notice is withdrawn all the same";
    EXPECT_TRUE(rig.engine->pendingActions().empty()) << "toasts switched off";
    rig.toasts->answer = {true, true};
    // Toasts are on again at this point, so only the system-wide switch can be what stops the
    // second action.
    rig.shell->toasts = false;
    rig.engine->userAction(rig.idOf(2), "reply");
    EXPECT_TRUE(rig.engine->pendingActions().empty()) << "notices not allowed";
    EXPECT_EQ(rig.appCallsOf("opened"), 0u);
}

TEST(NoticeActionTest, TrayEventsOpenOnlyWhenClicked) {
    const struct Case {
        uint32_t event;
        bool opens;
    } cases[] = {
        {kTraySelect, true}, {kTrayKeySelect, true}, {kTrayBalloonClick, true},
        {0x402, false},  // balloon shown
        {0x404, false},  // balloon timed out
        {0x200, false},  // the pointer moved over the icon
    };
    for (const Case& c : cases) {
        NoticeRig rig;
        rig.configure();
        rig.engine->show(NoticeRig::chat(1));
        // The engine takes the message even when the event opens nothing, because every event on
        // its tray icon is its own to handle.
        EXPECT_TRUE(rig.engine->handleWindowMessage(trayEvent(rig.idOf(1), c.event))) << c.event;
        EXPECT_EQ(rig.engine->pendingActions().size(), c.opens ? 1u : 0u) << c.event;
        // idOf gives 0 once the notice is withdrawn, so an event that does not open must also
        // leave the notice showing.
        EXPECT_EQ(rig.idOf(1) == 0, c.opens) << c.event;
    }
    NoticeRig rig;
    rig.configure();
    EXPECT_TRUE(rig.engine->handleWindowMessage(trayEvent(9, kTrayBalloonClick))) << "an icon already gone";
    EXPECT_EQ(rig.appCallsOf("opened"), 0u);
}

// One window message must empty the whole list of decisions, in order, and skip those that do not
// belong to a popup on screen.
TEST(NoticeActionTest, PopupDecisionsAreTakenUntilNoneIsLeft) {
    NoticeRig rig;
    rig.configure({{"callSound", NoticeValue::of(true)}});
    rig.engine->show(rig.call(1));
    // Only the second call is shown while popups fail. It becomes a live notice without a popup,
    // so a decision in its name has to be ignored.
    rig.shell->popupShows = false;
    rig.engine->show(rig.call(2));
    rig.shell->popupShows = true;
    rig.engine->show(rig.call(3));
    // The second field is true for accept and false for decline. In turn these are a call without
    // a popup, an accepted call, a declined call and an id that was never given out, which leaves
    // two actions.
    rig.shell->decisions = {{rig.idOf(2), true, true}, {rig.idOf(1), true, true}, {rig.idOf(3), false, true}, {77, true, true}};
    rig.takeLog();

    EXPECT_TRUE(rig.engine->handleWindowMessage(posted(kPopupDecisionMessage)));
    EXPECT_TRUE(rig.shell->decisions.empty());
    EXPECT_NE(rig.idOf(2), 0u) << "its popup never showed";
    ASSERT_EQ(rig.engine->pendingActions().size(), 2u);
    EXPECT_EQ(rig.engine->pendingActions()[0].action, "accept");
    EXPECT_EQ(rig.engine->pendingActions()[1].action, "decline");
    // Call 1 closes without a "silence" entry because call 3, the newest, holds the ring. The ring
    // stops only when call 3 is declined, before its popup closes.
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"popup closed 1", "tray removed 1", "front", "silence 0", "popup closed 3",
                                         "tray removed 3"}))
        << "accepting raises the window, declining does not; the newest call held the ring";
}

// The return value tells the window whether the engine took the message. The toast messages belong
// to it only when it has toasts, while its tick timer does in either case.
TEST(NoticeActionTest, TheEnginesWindowMessages) {
    NoticeRig balloons;
    EXPECT_FALSE(balloons.engine->handleWindowMessage(HostMessage::timer(kDeferredToastTimerId))) << "no toasts";
    EXPECT_FALSE(balloons.engine->handleWindowMessage(posted(kToastActivationMessage))) << "no toasts";
    EXPECT_FALSE(balloons.engine->handleWindowMessage(HostMessage::timer(kHiddenStartTimerId)));
    EXPECT_FALSE(balloons.engine->handleWindowMessage(posted(0)));
    EXPECT_TRUE(balloons.engine->handleWindowMessage(HostMessage::timer(kNoticeTickTimerId)));

    NoticeRig rig(true);
    EXPECT_TRUE(rig.engine->handleWindowMessage(HostMessage::timer(kDeferredToastTimerId)));
    EXPECT_TRUE(rig.engine->handleWindowMessage(posted(kToastActivationMessage)));

    // The taskbar coming back took every tray icon with it: the notices go, cancelled calls stay.
    rig.configure();
    rig.engine->show(NoticeRig::chat(1));
    // This push cancels call 9 before the call has been shown. The last check of the test relies
    // on the engine still remembering that.
    rig.engine->showPushNotice({kAccount, "", "", hexId(9), "", true});
    // False although the engine acts on the message, so it is not marked as taken.
    EXPECT_FALSE(rig.engine->handleWindowMessage(posted(NoticeRig::kTaskbarCreated)));
    EXPECT_FALSE(rig.engine->hasLiveNotices());
    rig.engine->show(NoticeRig::chat(1));
    EXPECT_NE(rig.idOf(1), 0u) << "its key went too";
    rig.engine->show(rig.call(9));
    EXPECT_EQ(rig.idOf(9), 0u);
}

// The system-wide switch outranks the toast setting, and the toast setting counts only after an
// account is configured. A setting that cannot be read counts as granted.
TEST(NoticeActionTest, PermissionFollowsTheSystemAndTheToastSetting) {
    const struct Case {
        const char* what;
        bool configured;
        bool systemAllows;
        ToastSetting toasts;
        std::string expected;
    } cases[] = {
        {"before any account", false, true, {false, true}, "granted"},
        {"the system allows nothing", false, false, {true, true}, "denied"},
        {"toasts on", true, true, {true, true}, "granted"},
        {"toasts off", true, true, {false, true}, "denied"},
        {"toasts unknown", true, true, {false, false}, "granted"},
    };
    for (const Case& c : cases) {
        NoticeRig rig(true);
        if (c.configured) rig.configure();
        rig.shell->toasts = c.systemAllows;
        rig.toasts->answer = c.toasts;
        const NoticeReply reply = rig.engine->handleCall("permission", {{"ask", NoticeValue::of(true)}});
        EXPECT_EQ(reply.kind, NoticeReply::Kind::Text) << c.what;
        EXPECT_EQ(reply.text, c.expected) << c.what;
    }
    NoticeRig rig;
    rig.shell->settingsOpen = false;
    EXPECT_FALSE(rig.engine->handleCall("openSettings", {}).flag);
    EXPECT_EQ(rig.engine->handleCall("snooze", {}).kind, NoticeReply::Kind::NotImplemented);
}

}  // namespace
}  // namespace trivalo::host::notices
