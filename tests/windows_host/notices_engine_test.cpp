/*
 * Drives the notice engine through a NoticeRig, whose clock and desktop switches the tests set by
 * hand. Notices go in by show, showPushNotice, handleCall or foregroundRingtone, and the results
 * are read from the live notices, the ringing call, the pending actions and a log of desktop
 * effects. The log keeps its order, and takeLog empties it, so a test drains it first to see only
 * what the next step causes. Time moves only through advance, and expiry is then carried out by a
 * tick. The host language and the system language probe outlive a rig, so tests that change them
 * put them back.
 */
#include "notice_fakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::host::notices {
namespace {

using fakes::hexId;
using fakes::kAccount;
using fakes::NoticeRig;
using fakes::text;

// Each row runs on a fresh rig in two halves. First the notice is refused for one reason, then
// that obstacle is lifted and the unspoiled notice is shown. Had the refusal stored the notice's
// key, the second half would drop it as a repeat.
TEST(NoticeShowTest, EveryRefusalLeavesNoTraceAndNoKey) {
    enum Kind { Chat, Call };
    const struct Case {
        const char* what;
        Kind kind;
        // Runs after the rig is configured and may spoil the arguments, the rig or both. Arguments
        // are spoiled in a copy, so the wanted notice stays valid for the second half of the row.
        std::function<void(NoticeRig&, NoticeArguments&)> refuse;
        // Set where the refusal is only known after the engine has tried its desktop outlets.
        // Those attempts may be logged, so the empty-log check is skipped for that row.
        bool triesTheDesktop = false;
        bool lasts = false;  // the same notice stays refused afterwards
    } cases[] = {
        {"an unknown type", Chat, [](NoticeRig&, NoticeArguments& a) { a["type"] = text("chat.reaction"); }},
        {"an upper-case message id", Chat, [](NoticeRig&, NoticeArguments& a) { a["messageId"] = text("ABCDEF0123456789ABCDEF01"); }},
        {"an upper-case conversation id", Chat, [](NoticeRig&, NoticeArguments& a) { a["conversationId"] = text("C0C0C0C0C0C0C0C0C0C0C0C0"); }},
        {"a call with a conversation", Call, [](NoticeRig&, NoticeArguments& a) { a["conversationId"] = text(hexId(1)); }},
        {"a call 300,001 ms ahead", Call, [](NoticeRig& r, NoticeArguments& a) { a["expiresAt"] = text(std::to_string(r.now() + 300001)); }},
        {"a call already over", Call, [](NoticeRig& r, NoticeArguments& a) { a["expiresAt"] = text(std::to_string(r.now())); }},
        {"a call expiry as an integer", Call, [](NoticeRig&, NoticeArguments& a) { a["expiresAt"] = NoticeValue::other(); }},
        {"a call pushed as ended", Call, [](NoticeRig& r, NoticeArguments&) { r.engine->showPushNotice({kAccount, "", "", hexId(7), "", true}); }, false, true},
        {"another account", Chat, [](NoticeRig&, NoticeArguments& a) { a["recipientId"] = text(hexId(0xbad)); }},
        {"quiet hours", Chat, [](NoticeRig& r, NoticeArguments&) { r.configure({{"quietUntil", text(std::to_string(r.now() + 1))}}); }},
        {"quiet time unreadable", Chat, [](NoticeRig& r, NoticeArguments&) { r.configure({{"quietUntil", text("soon")}}); }},
        {"messages switched off", Chat, [](NoticeRig& r, NoticeArguments&) { r.configure({{"messages", NoticeValue::of(false)}}); }},
        {"calls switched off", Call, [](NoticeRig& r, NoticeArguments&) { r.configure({{"calls", NoticeValue::of(false)}}); }},
        {"the app in front", Chat, [](NoticeRig& r, NoticeArguments&) { r.shell->foreground = true; }},
        {"the system allows no notices", Chat, [](NoticeRig& r, NoticeArguments&) { r.shell->toasts = false; }},
        {"no balloon, popup or ring", Call, [](NoticeRig& r, NoticeArguments&) { r.shell->balloons = r.shell->popupShows = false; }, true},
    };
    for (const Case& c : cases) {
        NoticeRig rig;
        rig.configure();
        const NoticeArguments wanted = c.kind == Call ? rig.call(7) : NoticeRig::chat(7);
        NoticeArguments refused = wanted;
        c.refuse(rig, refused);
        // Drops whatever the refusal's own setup logged, such as a second configure, so the check
        // below sees only the effects of show.
        rig.takeLog();
        rig.engine->show(refused);
        EXPECT_TRUE(rig.engine->liveNotices().empty()) << c.what;
        EXPECT_FALSE(rig.ticking()) << c.what;
        EXPECT_EQ(rig.appCallsOf("callerRequested"), 0u) << c.what;
        if (!c.triesTheDesktop) EXPECT_EQ(rig.takeLog(), fakes::Log{}) << c.what;

        // The same notice once nothing stands in the way: the refusal remembered no key.
        rig.shell->foreground = false;
        rig.shell->toasts = rig.shell->balloons = rig.shell->popupShows = true;
        // Undoes the settings a row changed, such as quiet time or a switch. The account is the
        // same as before, so a call pushed as ended stays refused, which is what the lasts flag
        // expects.
        rig.configure();
        rig.engine->show(wanted);
        EXPECT_EQ(rig.engine->liveNotices().size(), c.lasts ? 0u : 1u) << "afterwards: " << c.what;
    }
}

// The limit is inclusive: 300,000 ms ahead is shown and 300,001 ms is refused. The two calls have
// different ids, so the second cannot be refused as a repeat of the first.
TEST(NoticeShowTest, ACallMayRingAtMostFiveMinutesAhead) {
    NoticeRig rig;
    rig.configure();
    rig.engine->show(rig.call(1, 300000));
    EXPECT_NE(rig.idOf(1), 0u) << "exactly 300,000 ms ahead";
    rig.engine->show(rig.call(2, 300001));
    EXPECT_EQ(rig.idOf(2), 0u);
}

// Title and body fall back separately. With previews allowed, a missing title becomes the generic
// one while the body still shows, and a 300-character body is cut to 255. With preview off or
// content locked, both texts are the generic ones even though a title was sent.
TEST(NoticeShowTest, AChatShowsItsPreviewOnlyWhenAllowedWithinItsLimits) {
    const std::string longBody(300, 'b');
    const struct Case {
        const char* what;
        NoticeArguments settings;
        NoticeArguments texts;
        std::string balloon;
    } cases[] = {
        {"preview", {}, {{"title", text("Ana")}, {"body", text("Oi")}}, "balloon 1 Ana | Oi"},
        {"no title", {}, {{"body", text("Oi")}}, "balloon 1 New message | Oi"},
        {"a long body is cut", {}, {{"title", text("Ana")}, {"body", text(longBody)}}, "balloon 1 Ana | " + std::string(255, 'b')},
        {"preview off", {{"preview", NoticeValue::of(false)}}, {{"title", text("Ana")}},
         "balloon 1 New message | Open the app to view the conversation."},
        {"content locked", {{"lockContent", NoticeValue::of(true)}}, {{"title", text("Ana")}},
         "balloon 1 New message | Open the app to view the conversation."},
        {"with sound, in Portuguese", {{"messageSound", NoticeValue::of(true)}, {"language", text("pt")}}, {},
         "balloon 1 Nova mensagem | Abra o aplicativo para ver a conversa. sound"},
    };
    for (const Case& c : cases) {
        NoticeRig rig;
        rig.configure(c.settings);
        NoticeArguments arguments = NoticeRig::chat(1);
        // A map insert keeps keys that are already there, so a row can add texts to the chat but
        // cannot replace an argument it already has.
        arguments.insert(c.texts.begin(), c.texts.end());
        rig.engine->show(arguments);
        // Compares the whole log, so this also proves that a chat causes a single balloon, with no
        // popup and no ring.
        EXPECT_EQ(rig.takeLog(), fakes::Log{c.balloon}) << c.what;
    }
    // The last row leaves the shared language on Portuguese, which would otherwise carry over into
    // later tests.
    noticeLanguage = 0;
}

TEST(NoticeShowTest, TheSameNoticeShowsOnceAmongTheLast128) {
    NoticeRig rig;
    rig.configure();
    rig.engine->show(NoticeRig::chat(1000));
    // Closed first, so that a nonzero idOf(1000) later can only mean the notice was shown again,
    // not that the first one is still live.
    rig.engine->closeNotice(rig.idOf(1000), false);
    rig.engine->show(NoticeRig::chat(1000));
    EXPECT_EQ(rig.idOf(1000), 0u) << "shown a moment ago";

    for (unsigned message = 1; message <= 127; ++message) rig.engine->show(NoticeRig::chat(message));
    // The memory now holds key 1000 and 127 newer ones, 128 in all, so the repeat is refused. That
    // refusal must not renew the key's age: the next new chat has to push it out as the oldest.
    rig.engine->show(NoticeRig::chat(1000));
    EXPECT_EQ(rig.idOf(1000), 0u) << "127 newer keys";
    rig.engine->show(NoticeRig::chat(128));
    rig.engine->show(NoticeRig::chat(1000));
    EXPECT_NE(rig.idOf(1000), 0u) << "128 newer keys pushed it out";
}

// Ids count up from 1, and 0 means no live notice, so the id after 65535 starts again at 1 and
// skips ids still in use. With 1 and 2 held by live chats, the next notice gets 3.
TEST(NoticeShowTest, IdsWrapAfter65535PastLiveOnes) {
    NoticeRig rig;
    rig.configure();
    rig.engine->show(NoticeRig::chat(1, 0xc1));
    rig.engine->show(NoticeRig::chat(2, 0xc1));
    uint32_t last = 0;
    // Closing each notice at once keeps at most three live, so the two held chats are never closed
    // to make room. The clock stands still, so they do not expire either.
    for (unsigned message = 3; last != 65535; ++message) {
        rig.engine->show(NoticeRig::chat(message));
        last = rig.idOf(message);
        // Stops at the first notice that is not shown. If the engine refused them all from some
        // point on, last would never reach 65535 and the loop would not end.
        ASSERT_NE(last, 0u);
        rig.engine->closeNotice(last, false);
    }
    // A message number above those used in the loop, so its key is new and only the choice of id
    // is tested.
    rig.engine->show(NoticeRig::chat(0xfffff));
    EXPECT_EQ(rig.idOf(1), 1u);
    EXPECT_EQ(rig.idOf(0xfffff), 3u) << "1 and 2 are still live";
}

TEST(NoticeShowTest, SixteenLiveNoticesMakeRoomByTheEarliestExpiry) {
    const struct Case {
        const char* what;
        // The loop multiplies each entry by 1000, so 9 puts the expiry 9,000 ms ahead. Entry i
        // gets id i + 1: the 2 at index 4 belongs to id 5, and the two 3s at indexes 8 and 11
        // belong to ids 9 and 12, of which 9 goes.
        std::vector<int64_t> aheadMs;  // one call notice each, ids 1..16
        uint32_t closed;
    } cases[] = {
        {"one expires first", {9, 9, 9, 9, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 5},
        {"a tie goes to the lowest id", {9, 9, 9, 9, 9, 9, 9, 9, 3, 9, 9, 3, 9, 9, 9, 9}, 9},
    };
    for (const Case& c : cases) {
        NoticeRig rig;
        rig.configure();
        for (unsigned i = 0; i < c.aheadMs.size(); ++i) rig.engine->show(rig.call(100 + i, c.aheadMs[i] * 1000));
        ASSERT_EQ(rig.engine->liveNotices().size(), 16u);
        rig.takeLog();
        rig.engine->show(NoticeRig::chat(1));
        EXPECT_EQ(rig.engine->liveNotices().count(c.closed), 0u) << c.what;
        EXPECT_EQ(rig.idOf(1), 17u) << c.what;
        EXPECT_EQ(rig.engine->liveNotices().size(), 16u) << c.what;
        const fakes::Log closing{"popup closed " + std::to_string(c.closed), "tray removed " + std::to_string(c.closed)};
        // The evicted notice must be fully withdrawn before the newcomer appears, so its two
        // closing entries come first in the log.
        EXPECT_EQ(fakes::Log(rig.log.begin(), rig.log.begin() + 2), closing) << c.what;
    }
}

// Both notices start at time 0, the call ending at 10,000 ms and the chat at 300,000 ms. The steps
// land on 10,000, then 299,999, then 300,000, which shows that a notice is gone at its expiry and
// not one millisecond later.
TEST(NoticeShowTest, NoticesExpireAndTheTickStopsWithTheLast) {
    NoticeRig rig;
    rig.configure();
    rig.engine->show(NoticeRig::chat(1));
    rig.engine->show(rig.call(2, 10000));
    EXPECT_TRUE(rig.ticking());
    rig.advance(10000);
    rig.engine->noticeTick();
    EXPECT_EQ(rig.idOf(2), 0u) << "the call at its expiry";
    EXPECT_NE(rig.idOf(1), 0u);
    rig.advance(289999);
    rig.engine->noticeTick();
    EXPECT_NE(rig.idOf(1), 0u) << "a chat lives 300 s";
    EXPECT_TRUE(rig.ticking());
    rig.advance(1);
    // The last tick arrives as the timer's window message instead of a direct call, which also
    // checks that the engine claims that message as handled.
    EXPECT_TRUE(rig.engine->handleWindowMessage(HostMessage::timer(kNoticeTickTimerId)));
    EXPECT_FALSE(rig.engine->hasLiveNotices());
    EXPECT_FALSE(rig.ticking());
}

// Each row starts with one live chat and one cancelled call, then applies a single change. Hiding
// content closes the chat, but only a change of account also forgets the cancelled call.
TEST(NoticeConfigureTest, ChangesThatHideContentCloseEverythingFirst) {
    const struct Case {
        const char* what;
        NoticeArguments change;
        bool closes;
        bool forgetsCancelledCalls;
    } cases[] = {
        {"nothing changes", {}, false, false},
        {"a switch that shows more", {{"messageSound", NoticeValue::of(true)}}, false, false},
        {"a new account", {{"accountId", text(hexId(0xb0b))}}, true, true},
        {"an upper-case account reads as none", {{"accountId", text("000000000000000000000ACC")}}, true, true},
        {"preview off", {{"preview", NoticeValue::of(false)}}, true, false},
        {"content locked", {{"lockContent", NoticeValue::of(true)}}, true, false},
        {"content lock left out means on", {{"lockContent", NoticeValue::other()}}, true, false},
        {"quiet from now on", {{"quietUntil", text("9999999999999")}}, true, false},
        {"messages off closes the chat by the tick", {{"messages", NoticeValue::of(false)}}, true, false},
    };
    for (const Case& c : cases) {
        NoticeRig rig;
        rig.configure();
        rig.engine->show(NoticeRig::chat(1));
        rig.engine->showPushNotice({kAccount, "", "", hexId(9), "", true});

        NoticeArguments change = c.change;
        // Other only marks the row here. The settings are built by hand without a lockContent key,
        // since the row is about the key being absent, and an absent lock must read as on.
        if (change.contains("lockContent") && change.at("lockContent").kind == NoticeValue::Kind::Other) {
            NoticeArguments all{{"accountId", text(kAccount)}, {"messages", NoticeValue::of(true)},
                                {"calls", NoticeValue::of(true)}, {"preview", NoticeValue::of(true)},
                                {"quietUntil", text("0")}};
            rig.engine->configure(all);
            EXPECT_TRUE(rig.engine->config().lockContent) << c.what;
        } else {
            rig.configure(change);
        }
        EXPECT_EQ(rig.engine->liveNotices().empty(), c.closes) << c.what;

        // Back to the first account: the cancelled call is forgotten only with an account change.
        rig.configure();
        // Call 9 can appear only if its cancellation was forgotten, so whether it gets an id
        // reveals what the earlier change erased.
        rig.engine->show(rig.call(9));
        EXPECT_EQ(rig.idOf(9) != 0, c.forgetsCancelledCalls) << c.what;
    }
}

// Each configure replaces the settings as a whole. The second call omits quietUntil, which becomes
// -1 instead of keeping the earlier time. Names of tones are case-sensitive: "farol" gives 5,
// "Farol" falls back to 0. A line break in the app name becomes a space, and the name is cut to 64
// UTF-16 units.
TEST(NoticeConfigureTest, StoresWhatTheAppSentReadingMissingKeysAsDefaults) {
    NoticeRig rig;
    std::vector<std::string> configured;
    rig.engine->setAccountConfigured([&](const std::string& account) { configured.push_back(account); });
    rig.engine->configure({{"accountId", text(kAccount)}, {"appName", text("Trivalo\nBeta")}, {"callTone", text("farol")},
                           {"quietUntil", text("1735689600000")}, {"callSound", NoticeValue::of(true)},
                           {"messages", text("true")}});
    const NoticeConfig& config = rig.engine->config();
    EXPECT_EQ(config.appName, u"Trivalo Beta");
    EXPECT_EQ(config.callTone, 5);
    EXPECT_EQ(config.quietUntil, 1735689600000);
    EXPECT_TRUE(config.callSound);
    EXPECT_FALSE(config.messages) << "a text is no switch";
    EXPECT_TRUE(config.lockContent);
    rig.engine->configure({{"appName", text(std::string(70, 'n'))}, {"callTone", text("Farol")}});
    EXPECT_EQ(rig.engine->config().appName, std::u16string(64, u'n'));
    EXPECT_EQ(rig.engine->config().callTone, 0);
    EXPECT_EQ(rig.engine->config().quietUntil, -1);
    EXPECT_EQ(configured, (std::vector<std::string>{kAccount, ""}));
}

TEST(NoticeConfigureTest, LanguageSwitchesEveryHostText) {
    // Static, so the probe lambda can read it without a capture and each row can change the answer
    // after the probe is installed.
    static bool portugueseSystem = false;
    setSystemLanguageProbe([] { return portugueseSystem; });
    const struct Case {
        const char* language;
        bool portugueseSystem;
        const char* title;
    } cases[] = {
        {"pt", false, "Chamada recebida"},
        {"en", true, "Incoming call"},
        {"es", false, "Incoming call"},
        {"es", true, "Chamada recebida"},
        {"PT", true, "Chamada recebida"},
    };
    // Only the exact codes "pt" and "en" decide by themselves. Other values, including "es" and
    // the upper-case "PT", follow the system language.
    for (const Case& c : cases) {
        NoticeRig rig;
        portugueseSystem = c.portugueseSystem;
        rig.configure({{"language", text(c.language)}});
        rig.engine->show(rig.call(1));
        ASSERT_FALSE(rig.log.empty());
        // rfind with position 0 matches only at the start, so this checks the title and ignores
        // the rest of the entry.
        EXPECT_EQ(rig.log.front().rfind(std::string("balloon 1 ") + c.title, 0), 0u) << c.language << ": " << rig.log.front();
    }
    setSystemLanguageProbe(nullptr);
    noticeLanguage = 0;
}

TEST(NoticeRingtoneTest, RingsWhileTheCallMayAndFollowsTheTone) {
    NoticeRig rig;
    rig.configure({{"callSound", NoticeValue::of(true)}, {"callTone", text("aurora")}});
    rig.engine->show(rig.call(1, 20000));
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"balloon 1 Incoming call | Open the app to view the call. call", "popup 1", "ring 1"}));
    EXPECT_TRUE(rig.engine->isRinging());

    // The tone has already switched when configure returns, with no tick called by the test. The
    // old tone stops before the new one starts, and the live notice is not shown a second time.
    rig.configure({{"callSound", NoticeValue::of(true)}, {"callTone", text("luar")}});
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"silence 1", "ring 8"})) << "the new tone at the next tick";
    rig.engine->noticeTick();
    EXPECT_TRUE(rig.takeLog().empty()) << "an unchanged tone keeps playing";

    rig.shell->accepts = false;
    // Whether the desktop accepts sound is asked again at the tick, so a ring already playing can
    // be stopped. The log holds only the silence entry: the popup is left open.
    rig.engine->noticeTick();
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"silence 8"})) << "presentation mode or quiet time silences it";
    EXPECT_NE(rig.idOf(1), 0u) << "the notice stays";
    EXPECT_FALSE(rig.engine->isRinging());
}

// The calls end at 20,000 and 30,000 ms. The first one's end must not silence the second, which
// rings through 29,999 ms and stops at 30,000 ms.
TEST(NoticeRingtoneTest, TheNewestCallRingsUntilItsDeadline) {
    NoticeRig rig(true);
    rig.configure({{"callSound", NoticeValue::of(true)}, {"preview", NoticeValue::of(false)}});
    rig.engine->show(rig.call(1, 20000));
    rig.engine->show(rig.call(2, 30000));
    EXPECT_EQ(rig.engine->ringingCallId(), hexId(2));
    rig.advance(20000);
    rig.engine->noticeTick();
    EXPECT_EQ(rig.idOf(1), 0u);
    EXPECT_TRUE(rig.engine->isRinging()) << "the first call's end leaves the second ringing";
    rig.advance(9999);
    rig.engine->noticeTick();
    EXPECT_TRUE(rig.engine->isRinging());
    rig.advance(1);
    rig.takeLog();
    rig.engine->noticeTick();
    // The sound stops before anything is withdrawn from the screen. Unlike in the cancelCall test
    // below, where previews are on, this toast had already been put up and so has to be hidden as
    // well as removed.
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"silence 0", "popup closed 2", "toast hidden", "toast removed"}));
    EXPECT_FALSE(rig.ticking());
}

// Cancelling a call removes its waiting "decline", since there is nothing left to decide. Actions
// queued for other notices stay, here the chat's "read".
TEST(NoticeRingtoneTest, CancelCallDropsTheCallsQueuedDecision) {
    NoticeRig rig;
    rig.configure();
    rig.engine->show(rig.call(1));
    rig.engine->show(NoticeRig::chat(2));
    rig.engine->userAction(rig.idOf(1), "decline");
    rig.engine->userAction(rig.idOf(2), "read");
    ASSERT_EQ(rig.engine->pendingActions().size(), 2u);
    EXPECT_EQ(rig.engine->handleCall("cancelCall", {{"callId", text(hexId(1))}}).kind, NoticeReply::Kind::Null);
    ASSERT_EQ(rig.engine->pendingActions().size(), 1u);
    EXPECT_EQ(rig.engine->pendingActions().front().action, "read");
}

TEST(NoticeRingtoneTest, CancelCallWithdrawsToastPopupAndRing) {
    NoticeRig rig(true);
    rig.configure({{"callSound", NoticeValue::of(true)}});
    rig.engine->show(rig.call(1));
    rig.engine->show(NoticeRig::chat(5));
    rig.takeLog();
    rig.engine->handleCall("cancelCall", {{"callId", text(hexId(1))}});
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"silence 0", "popup closed 1", "toast removed"}))
        << "the call's toast was still waiting for its caller, so nothing to hide";
    EXPECT_EQ(rig.engine->liveNotices().size(), 1u) << "the chat stays";
}

TEST(NoticeRingtoneTest, TheAppInFrontRingsByItselfAndAnEmptyMapStops) {
    NoticeRig rig;
    rig.configure({{"callSound", NoticeValue::of(true)}});
    const NoticeArguments ring{{"recipientId", text(kAccount)}, {"callId", text(hexId(1))},
                               {"expiresAt", text(std::to_string(rig.now() + 30000))}};

    rig.engine->foregroundRingtone(ring);
    EXPECT_FALSE(rig.engine->isRinging()) << "behind other windows the notice decides";

    // With the app in front the same map now starts a ring, although no notice is live. An empty
    // map ends such a ring.
    rig.shell->foreground = true;
    rig.engine->foregroundRingtone(ring);
    EXPECT_EQ(rig.engine->ringingCallId(), hexId(1));
    rig.engine->foregroundRingtone({});
    EXPECT_FALSE(rig.engine->isRinging());

    // A ring its live notice governs survives an empty map while the app is behind.
    rig.shell->foreground = false;
    rig.engine->show(rig.call(2));
    rig.engine->foregroundRingtone({});
    EXPECT_EQ(rig.engine->ringingCallId(), hexId(2));

    // Call 3 is cancelled before the app comes to the front, so the cancellation alone makes the
    // engine ignore its ring request. Call 2 keeps ringing.
    rig.engine->showPushNotice({kAccount, "", "", hexId(3), "", true});
    rig.shell->foreground = true;
    NoticeArguments cancelled = ring;
    cancelled["callId"] = text(hexId(3));
    rig.engine->foregroundRingtone(cancelled);
    EXPECT_EQ(rig.engine->ringingCallId(), hexId(2)) << "an ended call is ignored, not even stopping the ring";
}

// The push fields are, in order, account, conversation, message, call, expiry and whether the call
// has ended. An end counts only for the configured account.
TEST(NoticePushTest, ACallPushedAsEndedStaysAwayFor300Seconds) {
    NoticeRig rig;
    rig.configure({{"callSound", NoticeValue::of(true)}});
    rig.engine->showPushNotice({kAccount, "", "", hexId(1), std::to_string(rig.now() + 60000), false});
    ASSERT_NE(rig.idOf(1), 0u) << "a pushed invitation shows like the app's own";
    EXPECT_TRUE(rig.engine->isRinging());

    rig.engine->showPushNotice({hexId(0xbad), "", "", hexId(1), "", true});
    EXPECT_NE(rig.idOf(1), 0u) << "the end of another account's call";
    rig.engine->showPushNotice({kAccount, "", "", hexId(1), "", true});
    EXPECT_EQ(rig.idOf(1), 0u);
    EXPECT_FALSE(rig.engine->isRinging());

    // Without this, the repeat of call 1 could be refused for its remembered key, and the test
    // would not show that the cancellation is what holds it back.
    rig.configure({{"preview", NoticeValue::of(false)}});  // forgets the key, not the cancellation
    rig.advance(299999);
    rig.engine->show(rig.call(1));
    EXPECT_EQ(rig.idOf(1), 0u);
    rig.advance(1);
    // Exactly 300,000 ms after the end was pushed, the call may show again. The refused attempt
    // one millisecond earlier neither extended the cancellation nor stored a key.
    rig.engine->show(rig.call(1));
    EXPECT_NE(rig.idOf(1), 0u);

    rig.engine->showPushNotice({kAccount, hexId(0xc0), hexId(2), "", "", false});
    EXPECT_NE(rig.idOf(2), 0u) << "a pushed chat";
}

}  // namespace
}  // namespace trivalo::host::notices
