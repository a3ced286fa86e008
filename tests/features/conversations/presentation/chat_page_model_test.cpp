/*
 * Drives a ChatPageModel through a ChatHarness whose fields feed the page its session, message
 * snapshot, outbox, local history, route, lifecycle and connection, then checks what the page
 * shows and which calls it hands back. A test usually sets harness fields, asks the harness for a
 * page, moves a field and tells the page through rebuild(), authChanged(), lifecycleChanged() or
 * messagesChanged(). Work put off to the end of a frame shows up after h.frame(), and coroutine
 * steps run under h.clock.pump(), so the order of these calls is part of what is asserted. The
 * harness logs calls in vectors such as scrolls and enqueued, and keeps pending operations such as
 * enqueues and callRuns for the test to finish when it chooses. The pane test instead uses a
 * PageHarness and builds the chat through the pane's own factory.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "chat_page_test_support.h"
#include "support/qml_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Body = ChatPageModel::Body;
using platform::AppLifecycleState;

// The text is derived from the id, so from(peer, "s1", 0) reads "m s1", and two calls with equal
// arguments describe the same message. The minute places the message in time and may be negative,
// which the tests use for a message older than the rest. Without a clientId the message is given
// an empty one.
ChatMessage from(const QString& sender, const QString& id, int minute, const QString& clientId = {}) {
    return Msg{id, sender, QStringLiteral("m ") + id, minute, clientId}.make();
}

// ---- the new-message observation ---------------------------------------------------------------

TEST(ChatPageObservation, OpeningALoadedListJumpsToItsEndWithoutCountingAnything) {
    // Two incoming messages are already in the list when the page opens, and neither may count as
    // unseen. The single recorded scroll is false, the value also seen on a resize; following a
    // newly arrived or sent message records true instead.
    ChatHarness h;
    h.snapshot = listOf({from(peer, "s1", 0), from(peer, "s2", 1)});
    auto page = h.page();
    h.frame();
    EXPECT_EQ(h.scrolls, std::vector<bool>{false});
    EXPECT_EQ(page->unseenCount(), 0);
}

// Each case opens the page on the same two messages, replaces the snapshot and compares the
// counter and the scrolls after one more frame. A message adds to the counter when it follows the
// old end, comes from the other side and arrives while the list is away from its end.
TEST(ChatPageObservation, CountsOnlyNewIncomingMessagesWhileAwayFromTheEnd) {
    const QList<ChatMessage> before{from(peer, "s1", 0), from(me, "s2", 1)};
    struct Case {
        const char* name;
        QList<ChatMessage> next;
        // The harness's answer to whether the list is near its end when the page handles the new
        // snapshot. The same three arrivals give 3 unseen and no scroll when it is false, and 0
        // unseen and one scroll of true when it is true.
        bool near;
        int unseen;
        std::vector<bool> scrolls;  // after the opening jump
    };
    // The first case counts s3, s4 and s5 after the old last message s2, giving 3. In the case
    // without s2, the messages s3 and s4 are new and from the peer, yet the expected count is 0,
    // because the message that marked the old end has gone. An older page puts s0 in front and
    // leaves s2 last, so nothing follows the end, and s2 gaining a client id is still the same
    // message and not an arrival.
    const std::vector<Case> cases{
        {"three from the other side while away", before + QList{from(peer, "s3", 2), from(peer, "s4", 3), from(peer, "s5", 4)},
         false, 3, {}},
        {"three from the other side at the end", before + QList{from(peer, "s3", 2), from(peer, "s4", 3), from(peer, "s5", 4)},
         true, 0, {true}},
        {"own messages, by sender and optimistic", before + QList{from(me, "s3", 2), from(QString(), "", 3, uuid(7))},
         false, 0, {}},
        {"the old last message gone", QList{from(peer, "s1", 0), from(peer, "s3", 2), from(peer, "s4", 3)}, false, 0, {}},
        {"an older page above", QList{from(peer, "s0", -1)} + before, false, 0, {}},
        {"a known message confirmed under its client id", QList{from(peer, "s1", 0), from(me, "s2", 1, uuid(2))},
         false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.snapshot = listOf(before);
        auto page = h.page();
        h.frame();
        // Drops the jump made on opening, so that the comparison below sees just the scrolls
        // caused by the second snapshot.
        h.scrolls.clear();
        h.near = c.near;
        h.snapshot = listOf(c.next);
        page->rebuild();
        h.frame();
        EXPECT_EQ(page->unseenCount(), c.unseen);
        EXPECT_EQ(h.scrolls, c.scrolls);
    }
}

// The distance from the end has to be read when the frame closes and not while rebuild() runs:
// here it says away during the build and near by the time of the frame. Counting s2 during the
// build would leave a button for a message the user already has in view.
TEST(ChatPageObservation, CountIsDroppedWhenTheListIsBackAtItsEndBeforeTheFrame) {
    ChatHarness h;
    h.snapshot = listOf({from(peer, "s1", 0)});
    auto page = h.page();
    h.frame();
    h.near = false;
    h.snapshot = listOf({from(peer, "s1", 0), from(peer, "s2", 1)});
    page->rebuild();
    // The user scrolled back down before the frame ended: nothing is unseen.
    h.near = true;
    h.frame();
    EXPECT_EQ(page->unseenCount(), 0);
}

// The counter has two ways back to zero with different timing: an emptied list resets it at the
// end of the frame, while clearUnseen() takes effect at once. The count of 2 to start from comes
// from s2 and s3 arriving after s1 while the list is away from its end.
TEST(ChatPageObservation, AnEmptiedListResetsTheCounterAndClearUnseenDoesToo) {
    ChatHarness h;
    h.snapshot = listOf({from(peer, "s1", 0)});
    auto page = h.page();
    h.frame();
    h.near = false;
    h.snapshot = listOf({from(peer, "s1", 0), from(peer, "s2", 1), from(peer, "s3", 2)});
    page->rebuild();
    h.frame();
    ASSERT_EQ(page->unseenCount(), 2);
    h.snapshot = listOf({});
    page->rebuild();
    EXPECT_EQ(page->unseenCount(), 2) << "the reset waits for the end of the frame";
    h.frame();
    EXPECT_EQ(page->unseenCount(), 0);

    // An arrival into a list that was emptied does count, so s4 alone gives 1. This differs from
    // the first list a page opens on, which counts nothing however many messages it holds.
    h.snapshot = listOf({from(peer, "s4", 3)});
    page->rebuild();
    h.frame();
    ASSERT_EQ(page->unseenCount(), 1);
    page->clearUnseen();
    EXPECT_EQ(page->unseenCount(), 0);
}

// metricsChanged() acts immediately, with no frame in between. The first call finds the list at
// its end and records one scroll; the second finds it away and must add nothing, so the vector
// still holds one entry. Scrolling in the second case would pull the user away from older messages
// they are reading whenever the view changes size.
TEST(ChatPageObservation, AResizeKeepsTheEndInViewOnlyWhenTheListWasThere) {
    ChatHarness h;
    auto page = h.page();
    h.scrolls.clear();
    page->metricsChanged();
    EXPECT_EQ(h.scrolls, std::vector<bool>{false});
    h.near = false;
    page->metricsChanged();
    EXPECT_EQ(h.scrolls, std::vector<bool>{false});
}

// Checks the singular and plural wording in both languages by letting one or two messages arrive
// while the list stays away from its end.
TEST(ChatPageObservation, NewMessagesButtonText) {
    ChatHarness h;
    h.snapshot = listOf({from(peer, "s1", 0)});
    auto page = h.page();
    h.frame();
    h.near = false;
    struct Case {
        int arrive;
        bool english;
        QString text;
    };
    const std::vector<Case> cases{{1, false, QStringLiteral("Nova mensagem")},
                                  {1, true, QStringLiteral("New message")},
                                  {2, false, QStringLiteral("2 novas mensagens")},
                                  {2, true, QStringLiteral("2 new messages")}};
    // The minute runs on across the cases, which keeps the ids unique while the list grows: n1,
    // then n2, then n3 and n4, then n5 and n6. Starting it again per case would repeat ids already
    // in the snapshot, and those would not be new messages.
    int minute = 1;
    for (const Case& c : cases) {
        // Without this the counts would add up over the cases: the second would see 2 unseen
        // instead of 1 and ask for the plural text.
        page->clearUnseen();
        QList<ChatMessage> list = h.snapshot.messages;
        for (int i = 0; i < c.arrive; ++i, ++minute) list.append(from(peer, QStringLiteral("n%1").arg(minute), minute));
        h.snapshot = listOf(list);
        page->rebuild();
        h.frame();
        ::trivalo::testing::InterfaceLanguage language(c.english);
        // The language is switched after the frame that counted the messages, so the text has to
        // follow the language in force when it is read, not the one in force during the build.
        EXPECT_EQ(page->newMessagesText(), c.text);
    }
}

// ---- chat active -------------------------------------------------------------------------------

TEST(ChatPageActive, TheBoundControllerIsActiveOnlyWhileResumedOnTheCurrentRoute) {
    // The expected value is the combination of both inputs: a resumed or still unknown lifecycle
    // together with the chat's route on top. An unknown lifecycle counts as active, so a chat
    // opened before the first lifecycle report is not held inactive, while a page lying over the
    // chat wins over a resumed application.
    struct Case {
        const char* name;
        std::optional<AppLifecycleState> lifecycle;
        bool routeCurrent;
        bool active;
    };
    const std::vector<Case> cases{{"resumed, current route", AppLifecycleState::resumed, true, true},
                                  {"lifecycle not known yet", std::nullopt, true, true},
                                  {"inactive window", AppLifecycleState::inactive, true, false},
                                  {"hidden", AppLifecycleState::hidden, true, false},
                                  {"a page over the chat", AppLifecycleState::resumed, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.lifecycle = c.lifecycle;
        h.routeCurrent = c.routeCurrent;
        auto page = h.page();
        EXPECT_TRUE(h.activations.empty()) << "the binding waits for the end of the frame";
        h.frame();
        EXPECT_EQ(h.active[h.controller.get()], c.active);
    }
}

// Follows one page through the events that may change the active flag: a plain rebuild, a
// lifecycle report, a change of controller and the page's disposal. A rebuild with the same
// controller leaves the flag alone, a lifecycle report re-evaluates it at once, and a new
// controller is evaluated at the next frame.
TEST(ChatPageActive, OnlyRebindingAndTheLifecycleReEvaluateItAndDisposalEndsIt) {
    ChatHarness h;
    auto page = h.page();
    h.frame();
    QObject* first = h.controller.get();
    ASSERT_TRUE(h.active[first]);

    // A page pushed over the chat does not by itself make it inactive…
    h.routeCurrent = false;
    page->rebuild();
    h.frame();
    EXPECT_TRUE(h.active[first]);
    // …the next lifecycle change does.
    page->lifecycleChanged(AppLifecycleState::resumed);
    EXPECT_FALSE(h.active[first]);
    h.routeCurrent = true;
    // The same state is reported a second time on purpose. It is the report and not a change of
    // its value that makes the page read the route again, so the flag goes from false back to
    // true.
    page->lifecycleChanged(AppLifecycleState::resumed);
    EXPECT_TRUE(h.active[first]);

    // Another controller (a new session's): the old one is let go at once, the new one is
    // evaluated after the frame.
    auto second = std::make_unique<QObject>();
    // After the swap the old controller is owned by the local variable and stays alive to the end
    // of the test. That keeps the pointer in first valid as a key when its flag is checked below,
    // and prevents the new object from getting the same address.
    std::swap(h.controller, second);
    page->rebuild();
    EXPECT_FALSE(h.active[first]);
    EXPECT_FALSE(h.active[h.controller.get()]);
    h.frame();
    EXPECT_TRUE(h.active[h.controller.get()]);

    // Disposal has to be final. The flag drops at once, and neither a later lifecycle report nor a
    // later frame may set it again, even though the lifecycle and the route would both allow it.
    page->dispose();
    EXPECT_FALSE(h.active[h.controller.get()]);
    page->lifecycleChanged(AppLifecycleState::resumed);
    h.frame();
    EXPECT_FALSE(h.active[h.controller.get()]);
}

// Two bindings are made before one frame, so the evaluation planned for the first must find that
// it is out of date. Otherwise a controller the page has already let go would be marked active and
// nothing would mark it inactive again.
TEST(ChatPageActive, ABindingOverTakenBeforeTheFrameIsNotEvaluated) {
    ChatHarness h;
    auto page = h.page();
    QObject* first = h.controller.get();
    // A new session's controller before the frame: only the latest binding is evaluated.
    auto second = std::make_unique<QObject>();
    std::swap(h.controller, second);
    page->rebuild();
    h.frame();
    // The log may hold entries for the first controller, since letting it go can be reported as
    // false. What must not appear is a true for it, which is why the values are checked rather
    // than the number of entries.
    for (const auto& [controller, value] : h.activations) {
        if (controller == first) EXPECT_FALSE(value);
    }
    EXPECT_TRUE(h.active[h.controller.get()]);
}

// ---- the auth listener -------------------------------------------------------------------------

TEST(ChatPageAuth, AGroupChatClosesOnSignOutAfterTheFrameThroughItsCloseAction) {
    // With an onClose given, signing out of a group runs that action and leaves the navigator
    // alone. The action is put off: the count is still 0 right after authChanged() and becomes 1
    // after the frame. The one scroll reset is expected to accompany the close.
    ChatHarness h;
    h.localCopy.reset();
    int closes = 0;
    ChatPageParameters parameters;
    parameters.conversation = groupChat();
    parameters.onClose = [&closes] { ++closes; };
    auto page = h.page(parameters);
    h.frame();
    h.auth = AuthState::signedOut();
    page->authChanged(h.auth);
    EXPECT_EQ(closes, 0);
    h.frame();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(h.toFirstRoute, 0);
    EXPECT_EQ(h.scrollResets, 1);
}

// Without onClose the page falls back to going to the first route. The request is already counted
// when authChanged() returns, with no frame needed, unlike the close action in the test above.
TEST(ChatPageAuth, AGroupChatWithoutACloseActionPopsToTheFirstRoute) {
    ChatHarness h;
    auto page = h.page(groupChat());
    h.auth = AuthState::signedOut();
    page->authChanged(h.auth);
    EXPECT_EQ(h.toFirstRoute, 1);
}

// A direct chat stays open on sign-out, but nothing of the session may remain usable or visible:
// the composer loses its text and its controls, and the suggestion goes away. The identity the
// page opened under is kept, while the live one becomes empty.
TEST(ChatPageAuth, ADirectChatStaysWithItsComposerOffAndItsTextGone) {
    ChatHarness h;
    // The draft is stored before the page exists, so the composer opens with it. The suggested
    // text waits in its own tile and does not displace the draft.
    h.drafts->update(ChatHarness::key(identity, chatId), QStringLiteral("rascunho"));
    int closes = 0;
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    parameters.onClose = [&closes] { ++closes; };
    parameters.suggestedText = QStringLiteral("olá");
    auto page = h.page(parameters);
    h.frame();
    ASSERT_EQ(page->composer()->text(), QStringLiteral("rascunho"));
    ASSERT_TRUE(page->composerEnabled());
    ASSERT_TRUE(page->suggestionVisible());

    // The session, the outbox owner and the history owner are separate fields of the harness, so a
    // sign-out has to clear each of them. Changing just the auth state would leave the page
    // looking at an outbox and a history that still match its identity.
    h.auth = AuthState::signedOut();
    h.outbox.owner.reset();
    h.history.identity.reset();
    page->authChanged(h.auth);
    h.frame();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(page->composer()->text(), QString());
    EXPECT_FALSE(page->composerEnabled());
    EXPECT_FALSE(page->structuredAllowed());
    EXPECT_FALSE(page->mediaAllowed());
    EXPECT_FALSE(page->stickerActionAvailable());
    EXPECT_FALSE(page->voiceEnabled());
    EXPECT_FALSE(page->suggestionVisible());
    // The page remembers who it was opened for even when nobody is signed in. That makes it
    // possible to tell that the present session is not its own.
    EXPECT_EQ(page->pageIdentity(), (AuthenticatedSessionIdentity{me, 3}));
    EXPECT_EQ(page->liveIdentity(), std::nullopt);
    // The stored draft stays for its own session.
    EXPECT_EQ(h.drafts->textFor(ChatHarness::key(identity, chatId)), QStringLiteral("rascunho"));
    // Typing now writes nothing.
    type(*page, QStringLiteral("x"));
    EXPECT_EQ(h.drafts->textFor(ChatHarness::key(identity, chatId)), QStringLiteral("rascunho"));
    EXPECT_TRUE(h.typed.empty());
}

// The key under which a draft is stored is settled when the chat opens, and comes from the live
// session, from the history's owner while the session is still being restored, or from the bare
// conversation id when local history is off. In the last case there is no owner at all, and the
// scope still counts as current.
TEST(ChatPageAuth, TheDraftBelongsToTheSessionTheChatOpenedUnder) {
    struct Case {
        const char* name;
        bool historyEnabled;
        AuthState auth;
        std::optional<auth::StoredAuthenticatedSession> historyIdentity;
        std::optional<auth::StoredAuthenticatedSession> owner;
        QString key;
    };
    // The number differs from the 3 of the usual identity, so the restoring case can pass only if
    // the key was made from the history's owner and not from a default session.
    const auth::StoredAuthenticatedSession restoring{me, 2};
    const std::vector<Case> cases{
        {"signed in", true, AuthState::signedIn(me, 3), identity, identity, ChatHarness::key(identity, chatId)},
        {"restoring: the history's owner", true, AuthState::initial(), restoring, restoring,
         ChatHarness::key(restoring, chatId)},
        {"no local history: the bare id", false, AuthState::signedIn(me, 3), std::nullopt, std::nullopt, chatId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.historyEnabled = c.historyEnabled;
        h.auth = c.auth;
        h.history.identity = c.historyIdentity;
        auto page = h.page();
        EXPECT_EQ(page->draftOwner(), c.owner);
        EXPECT_EQ(page->draftKey(), c.key);
        EXPECT_TRUE(page->draftScopeCurrent());
    }
}

// The store tells the page of a change, so the first update reaches the composer with no rebuild
// in between. Once an edit is the target, the field belongs to the edit, and a draft arriving then
// must not replace what is in it.
TEST(ChatPageAuth, ADraftThatLoadsLaterReachesTheComposerUnlessAnEditOwnsIt) {
    ChatHarness h;
    auto page = h.page();
    h.drafts->update(ChatHarness::key(identity, chatId), QStringLiteral("carregado"));
    EXPECT_EQ(page->composer()->text(), QStringLiteral("carregado"));

    h.snapshot.editTarget = from(me, "s9", 9);
    // No frame follows this build. An edit puts its own text into the field after the frame, so
    // the composer still shows the earlier draft, and the last check sees whether the store's
    // update was held back.
    page->rebuild();
    h.drafts->update(ChatHarness::key(identity, chatId), QStringLiteral("outro"));
    EXPECT_EQ(page->composer()->text(), QStringLiteral("carregado"));
}

// Both effects of a keystroke, storing the draft and telling the peer, are checked against the
// connection. After it goes off the field still takes "ab", while the store keeps "a" and the
// typing log stays at one entry.
TEST(ChatPageAuth, AChangeWritesTheDraftAndTypingOnlyWhenAvailableAndInScope) {
    ChatHarness h;
    auto page = h.page();
    type(*page, QStringLiteral("a"));
    EXPECT_EQ(h.drafts->textFor(ChatHarness::key(identity, chatId)), QStringLiteral("a"));
    EXPECT_EQ(h.typed, std::vector<QString>{QStringLiteral("a")});

    h.available = false;
    page->rebuild();
    type(*page, QStringLiteral("ab"));
    EXPECT_EQ(h.drafts->textFor(ChatHarness::key(identity, chatId)), QStringLiteral("a"));
    EXPECT_EQ(h.typed.size(), 1u);
    EXPECT_EQ(page->composer()->text(), QStringLiteral("ab"));
}

// ---- masking -----------------------------------------------------------------------------------

TEST(ChatPageMasking, ADirectChatIsMaskedWhenItsCopyOrOwnerNoLongerMatchesTheSession) {
    // The defaults describe a chat in which everything matches, so each case names just what it
    // changes, and a case without .masked expects the chat to be shown.
    struct Case {
        const char* name;
        bool historyEnabled = true;
        bool group = false;
        AuthState auth = AuthState::signedIn(me, 3);
        std::optional<auth::StoredAuthenticatedSession> owner = identity;
        bool localCopy = true;
        // Whether the conversation was in the local list when the page was built; localCopy says
        // whether it is there afterwards. Both are needed because a conversation that was never
        // listed and one that has disappeared are judged differently.
        bool seenBefore = false;
        bool reading = false;
        std::optional<QString> issue = std::nullopt;
        bool masked = false;
    };
    // Local history being off and the conversation being a group each rule masking out, even with
    // an owner or a copy that does not match. For a direct chat the owner must be the session the
    // page opened under, so a session and an owner that agree on {me, 4} still mask a page opened
    // under {me, 3}. A conversation that was never listed stays visible while the history is idle
    // and is masked while it is reading or reports an issue.
    const std::vector<Case> cases{
        {.name = "everything matches"},
        {.name = "local history off", .historyEnabled = false, .localCopy = false, .seenBefore = true},
        {.name = "a group", .group = true, .owner = auth::StoredAuthenticatedSession{peer, 3}},
        {.name = "the history belongs to someone else", .owner = auth::StoredAuthenticatedSession{peer, 3}, .masked = true},
        {.name = "the history is of another sign-in", .owner = auth::StoredAuthenticatedSession{me, 2}, .masked = true},
        {.name = "another session now", .auth = AuthState::signedIn(me, 4),
         .owner = auth::StoredAuthenticatedSession{me, 4}, .masked = true},
        {.name = "never listed, history idle", .localCopy = false},
        {.name = "never listed, history reading", .localCopy = false, .reading = true, .masked = true},
        {.name = "never listed, history with an issue", .localCopy = false,
         .issue = QStringLiteral("history_unavailable"), .masked = true},
        {.name = "listed before, gone now", .localCopy = false, .seenBefore = true, .masked = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.historyEnabled = c.historyEnabled;
        const Conversation conversation = c.group ? groupChat() : directChat();
        h.localCopy = c.seenBefore ? std::optional(conversation) : std::nullopt;
        // The page is built while the session and the history still match, and the case's values
        // are put in afterwards. This order matters: the page takes its identity on opening, so
        // setting another session first would make that session the page's own and nothing would
        // be masked.
        auto page = h.page(conversation);
        h.localCopy = c.localCopy ? std::optional(conversation) : std::nullopt;
        h.auth = c.auth;
        h.history.identity = c.owner;
        h.history.reading = c.reading;
        h.history.issue = c.issue;
        page->authChanged(h.auth);
        EXPECT_EQ(page->masked(), c.masked);
        // Masking has to reach each place that could identify the conversation: the title becomes
        // a neutral word, and the members, picture, call buttons and subtitle go away.
        if (c.masked) {
            ::trivalo::testing::InterfaceLanguage english(true);
            EXPECT_EQ(page->header()->title(), QStringLiteral("Chat"));
            EXPECT_TRUE(page->displayedConversation().members.isEmpty());
            EXPECT_FALSE(page->displayedConversation().avatarUrl.has_value());
            EXPECT_FALSE(page->header()->callButtonsVisible());
            EXPECT_EQ(page->header()->subtitleKind(), ChatHeaderModel::SubtitleKind::None);
        }
    }
}

// Walks one header through its modes, then checks a group's title on a second harness. Selecting
// takes precedence over searching, and searching over the normal header.
TEST(ChatPageHeader, TheTitleFollowsTheModeAndTheConversationShown) {
    ChatHarness h;
    Conversation listed = directChat();
    // The copy in the local list has a title of its own, while the page's parameters carry the
    // plain conversation. The header must show "Ana Lima", which proves that the listed copy is
    // preferred to the one the page was opened with.
    listed.title = QStringLiteral("Ana Lima");
    h.localCopy = listed;
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    auto page = h.page(parameters);
    ChatHeaderModel* header = page->header();
    EXPECT_EQ(header->title(), QStringLiteral("Ana Lima"));
    EXPECT_TRUE(header->searchButtonVisible());
    EXPECT_TRUE(header->callButtonsVisible());
    EXPECT_FALSE(header->backVisible());

    page->setSelection(true, {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(header->mode(), ChatHeaderModel::Mode::Selecting);
    EXPECT_EQ(header->selectionTitle(), QStringLiteral("2 mensagens selecionadas"));
    EXPECT_EQ(header->selectionCountText(), QStringLiteral("2 selecionadas"));
    EXPECT_TRUE(header->selectionActionsEnabled());
    {
        ::trivalo::testing::InterfaceLanguage english(true);
        // The selection texts are read again after a build in the new language; the number of
        // selected messages stays at 2.
        page->rebuild();
        EXPECT_EQ(header->selectionTitle(), QStringLiteral("2 selected messages"));
        EXPECT_EQ(header->selectionCountText(), QStringLiteral("2 selected"));
    }
    // An empty selection is still selection mode. The header stays as it is and just its actions
    // are turned off, so leaving the mode takes an explicit setSelection(false, {}).
    page->setSelection(true, {});
    EXPECT_FALSE(header->selectionActionsEnabled());
    // The request to search is remembered, not dropped: the header keeps showing the selection and
    // moves to searching as soon as the selection ends, with no second openSearch().
    page->openSearch();
    EXPECT_EQ(header->mode(), ChatHeaderModel::Mode::Selecting) << "selection goes first";
    page->setSelection(false, {});
    EXPECT_EQ(header->mode(), ChatHeaderModel::Mode::Searching);
    EXPECT_FALSE(header->callButtonsVisible());
    page->closeSearch();
    EXPECT_EQ(header->mode(), ChatHeaderModel::Mode::Normal);

    // A group's loaded details name it.
    ChatHarness g;
    g.groupHeader = ChatGroupHeaderState{groupChat().copyWith({.title = QStringLiteral("Família Lima")}), false, false};
    auto group = g.page(groupChat());
    EXPECT_EQ(group->header()->title(), QStringLiteral("Família Lima"));
    EXPECT_FALSE(group->header()->callButtonsVisible());
    // Loading a group's details and members is put off to the end of the frame, and opening the
    // page must ask for each once.
    g.frame();
    EXPECT_EQ(g.groupHeaderLoads, 1);
    EXPECT_EQ(g.groupMemberLoads, 1);
}

TEST(ChatPageHeader, AChangeReportedWhileTheBuildRunsIsBuiltRightAfter) {
    // The group's details change after the build read them and before it ended: the page must
    // not wait for some later change to show them.
    ChatHarness h;
    h.groupHeader = ChatGroupHeaderState{groupChat().copyWith({.title = QStringLiteral("Família")}), false, false};
    ChatPageModel* building = nullptr;
    bool changedOnce = false;
    ChatPageModel::Sources sources = h.sources();
    // Reading the members is used as a hook into the middle of a build. The first read after
    // building is set changes the group's title and calls rebuild() from inside the running build,
    // and changedOnce keeps later reads from doing so again.
    sources.groupMembers = [&] {
        if (building && !changedOnce) {
            changedOnce = true;
            h.groupHeader = ChatGroupHeaderState{groupChat().copyWith({.title = QStringLiteral("Família Lima")}), false,
                                                 false};
            building->rebuild();
        }
        return h.groupMembers;
    };
    ChatPageParameters parameters;
    parameters.conversation = groupChat();
    ChatPageModel page(parameters, sources, h.scroll());
    // The pointer is set after construction, so a read of the members made while the page is being
    // constructed passes through the hook without effect. The change is then tied to the explicit
    // rebuild() below.
    building = &page;
    page.rebuild();
    EXPECT_TRUE(changedOnce);
    EXPECT_EQ(page.header()->title(), QStringLiteral("Família Lima"));

    // A source that reports a change on every read cannot keep the page building.
    sources.groupMembers = [&] {
        building->rebuild();
        return h.groupMembers;
    };
    ChatPageModel restless(parameters, sources, h.scroll());
    building = &restless;
    restless.rebuild();
    EXPECT_EQ(restless.header()->title(), QStringLiteral("Família Lima"));
}

// A conversation with oneself has a single member and the isSelf mark. The header must use a title
// of its own and not the one stored in the conversation, which is why the last check compares the
// two instead of fixing the wording.
TEST(ChatPageHeader, ThePersonalConversationHasItsOwnTitleAndNoSearchButton) {
    ChatHarness h;
    Conversation self = directChat();
    self.isSelf = true;
    self.members = {self.members.front()};
    h.localCopy = self;
    auto page = h.page(self);
    EXPECT_TRUE(page->personal());
    EXPECT_FALSE(page->header()->searchButtonVisible());
    EXPECT_FALSE(page->header()->titleTappable());
    EXPECT_EQ(page->header()->avatarKind(), ChatHeaderModel::AvatarKind::Bookmark);
    EXPECT_FALSE(page->header()->title().isEmpty());
    EXPECT_NE(page->header()->title(), self.title);
}

// ---- the enable flags --------------------------------------------------------------------------

struct Flags {
    // The cases below fill these seven values by position, so their order is part of the table:
    // changing it here without changing the rows would compare the wrong controls. The same order
    // is used where the page's answers are collected.
    bool composer, structured, media, stickers, voice, calls, record;
    friend bool operator==(const Flags&, const Flags&) = default;
};

TEST(ChatPageFlags, EachControlIsEnabledByItsOwnConditions) {
    struct Case {
        const char* name;
        std::function<void(ChatHarness&)> change;
        Flags flags;
    };
    // Each row changes one condition and shows how far it reaches. Replying leaves the composer
    // and the calls on and turns the rest off; a missing recorder affects voice and recording but
    // not media. A missing call state holds back media and voice as a restoring controller does,
    // whereas having no call controller turns off the call buttons alone.
    const std::vector<Case> cases{
        {"everything allowed", [](ChatHarness&) {}, {true, true, true, true, true, true, true}},
        {"connection unavailable", [](ChatHarness& h) { h.available = false; }, {false, false, false, true, false, false, false}},
        {"replying", [](ChatHarness& h) { h.snapshot.replyTarget = from(peer, "s1", 0); },
         {true, false, false, false, false, true, false}},
        {"editing", [](ChatHarness& h) { h.snapshot.editTarget = from(me, "s1", 0); },
         {true, false, false, true, false, true, false}},
        // The same session's outbox reading its records again holds back only what goes through it.
        {"outbox not ready", [](ChatHarness& h) { h.outbox.ready = false; }, {false, false, false, true, true, true, true}},
        {"outbox of another session", [](ChatHarness& h) { h.outbox.owner = auth::StoredAuthenticatedSession{me, 2}; },
         {false, false, false, true, false, true, true}},
        {"editing with the outbox not ready",
         [](ChatHarness& h) {
             // An outbox that is not ready normally turns the composer off, but a saved edit goes
             // through the controller and not the outbox. With an edit target the composer is
             // therefore expected to stay on.
             h.outbox.ready = false;
             h.snapshot.editTarget = from(me, "s1", 0);
         },
         {true, false, false, true, false, true, false}},
        {"a call running", [](ChatHarness& h) { h.callState = ChatCallState{false, true, false}; },
         {true, true, false, true, false, false, false}},
        {"a call operation", [](ChatHarness& h) { h.callState = ChatCallState{false, false, true}; },
         {true, true, false, true, false, false, false}},
        {"the call controller restoring", [](ChatHarness& h) { h.callState = ChatCallState{true, false, false}; },
         {true, true, false, true, false, true, false}},
        {"no call state", [](ChatHarness& h) { h.callState.reset(); }, {true, true, false, true, false, true, false}},
        {"no call controller", [](ChatHarness& h) { h.callController = false; }, {true, true, true, true, true, false, true}},
        {"no recorder", [](ChatHarness& h) { h.recorder = false; }, {true, true, true, true, false, true, false}},
        {"local mode", [](ChatHarness& h) {
             h.apiMode = false;
             h.historyEnabled = false;
             h.history.identity.reset();
         },
         {true, true, false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        // The change is made before the page exists, so its very first build has to give the
        // expected flags. No frame or rebuild is needed here.
        c.change(h);
        auto page = h.page();
        const Flags got{page->composerEnabled(), page->structuredAllowed(), page->mediaAllowed(),
                        page->stickersAllowed(), page->voiceEnabled(), page->callButtonsEnabled(),
                        page->canRecord()};
        // The seven values are written out on failure, which shows at once which control differs
        // from the row.
        EXPECT_EQ(got, c.flags) << "composer " << got.composer << " structured " << got.structured << " media "
                                << got.media << " stickers " << got.stickers << " voice " << got.voice << " calls "
                                << got.calls << " record " << got.record;
    }
}

// No rebuild happens between these steps. canRecord() has to read the route, the connection and
// the session itself when asked, because a recording can be started after something moved that the
// page has not been told of. Flags kept from the last build would still allow it.
TEST(ChatPageFlags, CanRecordIsCheckedAtTheMomentOfAsking) {
    ChatHarness h;
    auto page = h.page();
    ASSERT_TRUE(page->canRecord());
    h.routeCurrent = false;
    EXPECT_FALSE(page->canRecord());
    h.routeCurrent = true;
    h.available = false;
    EXPECT_FALSE(page->canRecord()) << "the availability is read when acting";
    h.available = true;
    h.auth = AuthState::signedIn(me, 4);
    EXPECT_FALSE(page->canRecord()) << "the session moved on since the build";
    h.auth = AuthState::signedIn(me, 3);
    page->openSearch();
    EXPECT_FALSE(page->canRecord());
}

// ---- group removal -----------------------------------------------------------------------------

TEST(ChatPageGroupRemoval, TheNoticeAndLeavingHappenOncePerGroupAndTheControlsStayOff) {
    // Two pages show the same group from which the user was removed. The first to claim the
    // removal shows the notice and leaves, while the second must do neither, or the user would be
    // told twice and sent away from a further page. Both count the removal as handled and turn
    // their controls off.
    ChatHarness h;
    h.groupHeader = ChatGroupHeaderState{std::nullopt, false, true};
    int closes = 0;
    ChatPageParameters parameters;
    parameters.conversation = groupChat();
    parameters.onClose = [&closes] { ++closes; };
    auto first = h.page(parameters);
    auto second = h.page(groupChat());
    first->rebuild();
    h.frame();
    EXPECT_EQ(h.notices, std::vector<QString>{QStringLiteral("Já não faz parte deste grupo.")});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(h.toList, 0) << "the second page's claim fails: it stays";
    for (ChatPageModel* page : {first.get(), second.get()}) {
        EXPECT_TRUE(page->groupRemovedHandled());
        EXPECT_FALSE(page->structuredAllowed());
        EXPECT_FALSE(page->mediaAllowed());
        EXPECT_FALSE(page->stickersAllowed());
        EXPECT_FALSE(page->voiceEnabled());
    }
    // Even once the header no longer says so.
    h.groupHeader = ChatGroupHeaderState{};
    // Having handled the removal is remembered by the page itself. A later header without the
    // removed mark neither brings the controls back nor causes a second notice.
    second->rebuild();
    h.frame();
    EXPECT_FALSE(second->structuredAllowed());
    EXPECT_EQ(h.notices.size(), 1u);
}

// ---- calls -------------------------------------------------------------------------------------

TEST(ChatPageCalls, TwoQuickPressesStartOneCall) {
    // Both presses come before the loop runs, so the page has to be marked as starting by the
    // first press itself and not by the work that follows it. The one recorded call is (true,
    // peer), the video call, so the first press wins.
    ChatHarness h;
    auto page = h.page();
    page->startVideoCall();
    page->startVoiceCall();
    h.clock.pump();
    ASSERT_EQ(h.callsStarted.size(), 1u);
    EXPECT_EQ(h.callsStarted.front(), std::make_pair(true, peer));
    EXPECT_TRUE(page->callStarting());
    // The page stays in its starting state until the call operation ends. Completing it frees the
    // buttons, and the next press is then recorded as (false, peer) for a voice call.
    h.callRuns.front().complete();
    h.clock.pump();
    EXPECT_FALSE(page->callStarting());
    page->startVoiceCall();
    h.clock.pump();
    ASSERT_EQ(h.callsStarted.size(), 2u);
    EXPECT_EQ(h.callsStarted.back(), std::make_pair(false, peer));
}

// Starting a call first interrupts the player and waits for that to end. The harness holds the
// interruption open, the route changes meanwhile, and the page must look at the route again after
// waiting. A check made only at the press would start a call from a chat that is covered by
// another page.
TEST(ChatPageCalls, NoCallStartsWhenAPageCameOverTheChatWhileThePlayerStopped) {
    ChatHarness h;
    h.holdInterrupts = true;
    auto page = h.page();
    page->startVideoCall();
    h.clock.pump();
    ASSERT_EQ(h.interrupts.size(), 1u);
    h.routeCurrent = false;
    h.interrupts.front().complete();
    h.clock.pump();
    EXPECT_TRUE(h.callsStarted.empty());
    EXPECT_FALSE(page->callStarting());
}

// startCall() passes the failure on to whoever awaits it, and still has to clear the starting
// state on the way out. Were that skipped, one failed start would block the call buttons for as
// long as the page lives.
TEST(ChatPageCalls, AFailedStartFreesThePageAndReachesTheCaller) {
    ChatHarness h;
    auto page = h.page();
    bool failed = false;
    // The lambda is not a coroutine itself; it returns the task that awaitVoid() makes from an
    // already failed future. The error handler attached to the resulting future is what proves
    // that the failure arrives at the caller.
    async::toFuture(page->startCall([]() -> QCoro::Task<void> { return ChatHarness::awaitVoid(
                                        async::Future<void>::failed(std::make_exception_ptr(std::runtime_error("x")))); }))
        .then([] {}, [&failed](std::exception_ptr) { failed = true; });
    h.clock.pump();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(page->callStarting());
}

// The button handlers have no caller to take an error, so the failure has to end with them, unlike
// with startCall() above. The second press then gives a second recorded call, which shows that the
// page was freed.
TEST(ChatPageCalls, AFailureReachingTheButtonStopsThereAndFreesThePage) {
    ChatHarness h;
    auto page = h.page();
    page->startVoiceCall();
    h.clock.pump();
    ASSERT_EQ(h.callRuns.size(), 1u);
    h.callRuns.front().completeError(std::make_exception_ptr(std::runtime_error("Another call operation is already running.")));
    h.clock.pump();  // the failure ends at the button's handler: nothing escapes the loop
    EXPECT_FALSE(page->callStarting());
    page->startVideoCall();
    h.clock.pump();
    EXPECT_EQ(h.callsStarted.size(), 2u);
}

// Covers the missing peer: with a single member there is nobody to call, so the buttons are
// neither offered nor enabled, and pressing one anyway starts nothing. The missing controller and
// the busy call state are rows of the flags table above.
TEST(ChatPageCalls, TheButtonsNeedAPeerAControllerAndAFreeCallState) {
    ChatHarness h;
    Conversation alone = directChat();
    alone.members = {alone.members.front()};
    h.localCopy = alone;
    auto page = h.page(alone);
    EXPECT_FALSE(page->callButtonsOffered());
    EXPECT_FALSE(page->callButtonsEnabled());
    page->startVideoCall();
    h.clock.pump();
    EXPECT_TRUE(h.callsStarted.empty());
}

// ---- voice notes and finished uploads ---------------------------------------------------------

TEST(ChatPageVoice, ARecordedNoteIsStagedOnlyWhileRecordingIsAllowed) {
    // The caller gives a path and two numbers; the page adds the file name and the media type
    // before staging the note for this conversation. The two numbers pass through unchanged, 2048
    // and then 1500.
    ChatHarness h;
    auto page = h.page();
    QString failure;
    async::toFuture(page->sendRecordedNote(QStringLiteral("/tmp/take.m4a"), 2048, 1500))
        .then([] {}, [](std::exception_ptr) {});
    h.clock.pump();
    ASSERT_EQ(h.staged.size(), 1u);
    EXPECT_EQ(h.staged.front().first, chatId);
    EXPECT_EQ(h.staged.front().second,
              (ChatRecordedVoiceNote{QStringLiteral("/tmp/take.m4a"), QStringLiteral("Mensagem de voz.m4a"),
                                     QStringLiteral("audio/mp4"), 2048, 1500}));
    // Cleared after the note was staged and before the staging completes, so the scroll of true
    // that follows can come only from the completion.
    h.scrolls.clear();
    h.stagings.front().complete();
    h.clock.pump();
    EXPECT_EQ(h.scrolls, std::vector<bool>{true});

    // Replying: recording is off, and the recorder is told so.
    h.snapshot.replyTarget = from(peer, "s1", 0);
    page->rebuild();
    // The refusal arrives as a failed future and not as a quiet return, so the recorder can tell
    // that its take was not accepted. The staged count stays at 1.
    async::toFuture(page->sendRecordedNote(QStringLiteral("/tmp/take2.m4a"), 10, 10))
        .then([] {}, [&failure](std::exception_ptr error) {
            // A std::exception_ptr cannot be inspected directly, so it is thrown again to read the
            // message through its type.
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                failure = e.message();
            }
        });
    h.clock.pump();
    EXPECT_EQ(failure, QStringLiteral("Conversa indisponível."));
    EXPECT_EQ(h.staged.size(), 1u);
}

// A finished upload is handed to the controller when it belongs to this conversation and to the
// session the page opened under. u0 fails the first condition and u2, after the session moved from
// 3 to 4, the second, so u1 is the single id recorded.
TEST(ChatPageVoice, AFinishedUploadReachesTheControllerOnlyForThisSessionAndConversation) {
    ChatHarness h;
    auto page = h.page();
    Msg other{QStringLiteral("u0"), me, QStringLiteral("foto"), 1};
    other.conversation = QStringLiteral("cccccccccccccccccccccccc");
    page->uploadCompleted(other.make());
    page->uploadCompleted(Msg{QStringLiteral("u1"), me, QStringLiteral("foto"), 1}.make());
    EXPECT_EQ(h.received, std::vector<QString>{QStringLiteral("u1")});
    h.auth = AuthState::signedIn(me, 4);
    page->authChanged(h.auth);
    page->uploadCompleted(Msg{QStringLiteral("u2"), me, QStringLiteral("foto"), 2}.make());
    EXPECT_EQ(h.received.size(), 1u);

    ChatHarness local;
    local.apiMode = false;
    local.historyEnabled = false;
    auto localPage = local.page();
    localPage->uploadCompleted(Msg{QStringLiteral("u3"), me, QStringLiteral("foto"), 3}.make());
    EXPECT_TRUE(local.received.empty()) << "no upload manager outside API mode";
}

// ---- the suggestion ----------------------------------------------------------------------------

TEST(ChatPageSuggestion, AppliedOnceAppendingToTheComposer) {
    // Applying joins the suggestion to the existing text with a line break, "oi" and "tudo bem?"
    // giving two lines, stores the result as the draft and asks for the focus once. The tile then
    // disappears, and a second call changes nothing, so the text cannot be added twice.
    ChatHarness h;
    h.drafts->update(ChatHarness::key(identity, chatId), QStringLiteral("oi"));
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    parameters.suggestedText = QStringLiteral("tudo bem?");
    auto page = h.page(parameters);
    ASSERT_TRUE(page->suggestionVisible());
    EXPECT_EQ(page->suggestionTitle(), QStringLiteral("Usar texto no campo de mensagem"));
    EXPECT_EQ(page->suggestionSubtitle(), QStringLiteral("tudo bem?"));
    int focus = 0;
    QObject::connect(page->composer(), &ChatComposerModel::focusRequested, [&focus] { ++focus; });
    page->applySuggestion();
    EXPECT_EQ(page->composer()->text(), QStringLiteral("oi\ntudo bem?"));
    EXPECT_EQ(h.drafts->textFor(ChatHarness::key(identity, chatId)), QStringLiteral("oi\ntudo bem?"));
    EXPECT_FALSE(page->suggestionVisible());
    EXPECT_EQ(focus, 1);
    page->applySuggestion();
    EXPECT_EQ(page->composer()->text(), QStringLiteral("oi\ntudo bem?"));
}

TEST(ChatPageSuggestion, WhenItShowsAndWhatItSays) {
    struct Case {
        const char* name;
        QString text;
        bool photo;
        QString language;
        // Runs once the page exists, so a case can act on the page itself as well as on the
        // harness.
        std::function<void(ChatHarness&, ChatPageModel&)> change;
        bool visible;
        QString title;
    };
    const auto none = [](ChatHarness&, ChatPageModel&) {};
    // The wording follows the assistant's language code given in the parameters and is not taken
    // from the interface language. The cases that expect no tile leave the title empty, since it
    // is compared only when the tile is visible.
    const std::vector<Case> cases{
        {"text, Spanish", QStringLiteral("hola"), false, QStringLiteral("es"), none, true,
         QStringLiteral("Usar este texto en el campo del mensaje")},
        {"photo, English", QString(), true, QStringLiteral("en"), none, true, QStringLiteral("Choose a photo to review")},
        {"photo, Portuguese", QString(), true, QStringLiteral("pt"), none, true,
         QStringLiteral("Escolher foto para revisar")},
        {"nothing suggested", QString(), false, QStringLiteral("pt"), none, false, {}},
        {"while replying", QStringLiteral("x"), false, QStringLiteral("pt"),
         [](ChatHarness& h, ChatPageModel& p) {
             h.snapshot.replyTarget = from(peer, "s1", 0);
             p.rebuild();
         },
         false, {}},
        {"while searching", QStringLiteral("x"), false, QStringLiteral("pt"),
         [](ChatHarness&, ChatPageModel& p) { p.openSearch(); }, false, {}},
        {"dismissed", QStringLiteral("x"), false, QStringLiteral("pt"),
         [](ChatHarness&, ChatPageModel& p) { p.dismissSuggestion(); }, false, {}},
        {"another conversation", QStringLiteral("x"), false, QStringLiteral("pt"),
         [](ChatHarness&, ChatPageModel& p) {
             // The copied parameters still carry the suggested text; the conversation's id is the
             // one thing that differs. The tile must go away all the same, because the suggestion
             // was meant for the conversation the page showed before. Setting the same parameters
             // again, as the next case does, keeps it.
             ChatPageParameters next = p.parameters();
             next.conversation.id = QStringLiteral("cccccccccccccccccccccccc");
             p.setParameters(next);
         },
         false, {}},
        {"the same conversation again", QStringLiteral("x"), false, QStringLiteral("pt"),
         [](ChatHarness&, ChatPageModel& p) { p.setParameters(p.parameters()); }, true,
         QStringLiteral("Usar texto no campo de mensagem")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        parameters.suggestedText = c.text;
        parameters.suggestPhotoReview = c.photo;
        parameters.assistantLanguageCode = c.language;
        auto page = h.page(parameters);
        c.change(h, *page);
        EXPECT_EQ(page->suggestionVisible(), c.visible);
        if (c.visible) {
            EXPECT_EQ(page->suggestionTitle(), c.title);
        }
    }
}

// A photo suggestion is not used up by being applied, so its tile stays, unlike a text's. A text
// can be applied only while the draft's owner is the one shown: after the history moves to {me, 2}
// the composer must stay empty.
TEST(ChatPageSuggestion, APhotoReviewStaysAndATextNeedsItsDraftScope) {
    ChatHarness h;
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    parameters.suggestPhotoReview = true;
    auto photo = h.page(parameters);
    photo->applySuggestion();
    EXPECT_TRUE(photo->suggestionVisible());

    ChatHarness g;
    parameters.suggestPhotoReview = false;
    parameters.suggestedText = QStringLiteral("olá");
    auto text = g.page(parameters);
    g.history.identity = auth::StoredAuthenticatedSession{me, 2};
    text->rebuild();
    text->applySuggestion();
    EXPECT_EQ(text->composer()->text(), QString());
}

// ---- the body ----------------------------------------------------------------------------------

TEST(ChatPageBody, WhatTheMessageAreaShows) {
    struct Case {
        const char* name;
        Snapshot snapshot;
        bool timeline;
        std::vector<history::OutboxRecord> outbox;
        Body body;
        int rows;
    };
    // A snapshot as constructed stands for the loading state; the others set what they need on
    // top.
    Snapshot loading;
    Snapshot failed;
    failed.kind = Snapshot::Kind::error;
    failed.errorText = QStringLiteral("sem rede");
    Snapshot emptyAfterFailure = listOf({});
    emptyAfterFailure.lastLoadFailed = true;
    Snapshot olderLoading = listOf({});
    olderLoading.loadingOlder = true;
    // The timeline is a fallback for when the list has nothing to show: it appears while loading
    // and after a failed load of an empty list. A queued text takes the list instead, and an error
    // is shown even with the timeline allowed. An empty list with older messages on the way is a
    // list and not the empty state.
    const std::vector<Case> cases{
        {"loading", loading, false, {}, Body::Loading, 0},
        {"loading with the retained timeline", loading, true, {}, Body::HistoryTimeline, 0},
        {"loading with a queued text", loading, true, {record(1, QStringLiteral("na fila"), 1)}, Body::List, 1},
        {"an error", failed, true, {}, Body::Error, 0},
        {"empty", listOf({}), true, {}, Body::Empty, 0},
        {"empty while older messages load", olderLoading, false, {}, Body::List, 0},
        {"empty after a failed load, with the timeline", emptyAfterFailure, true, {}, Body::HistoryTimeline, 0},
        {"empty after a failed load, without it", emptyAfterFailure, false, {}, Body::Empty, 0},
        {"a list and the outbox", listOf({from(peer, "s1", 0)}), false, {record(1, QStringLiteral("na fila"), 1)},
         Body::List, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.snapshot = c.snapshot;
        h.outbox.records = c.outbox;
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        parameters.historyTimeline = c.timeline;
        auto page = h.page(parameters);
        EXPECT_EQ(page->body(), c.body);
        // rows counts messages, queued ones included: one message and one queued text give 2. The
        // loader row is not a presented message, so with older messages loading the presented
        // count is 0 while the row model holds 1.
        EXPECT_EQ(page->presentedMessages().size(), c.rows);
        // Older messages on their way lead the list with the loader row.
        EXPECT_EQ(page->rows()->count(), c.rows + (c.snapshot.loadingOlder ? 1 : 0));
        if (c.body == Body::Error) {
            EXPECT_EQ(page->errorText(), QStringLiteral("sem rede"));
        }
    }
}

// A build that yields the same messages must stay silent, or listeners would react to each rebuild
// of the page. The second list adds one message and gives exactly one announcement.
TEST(ChatPageBody, ThePresentedListAnnouncesOnlyRealChanges) {
    ChatHarness h;
    h.snapshot = listOf({from(peer, "s1", 0)});
    auto page = h.page();
    int changes = 0;
    QObject::connect(page.get(), &ChatPageModel::presentedMessagesChanged, [&changes] { ++changes; });
    page->rebuild();
    EXPECT_EQ(changes, 0);
    h.snapshot = listOf({from(peer, "s1", 0), from(me, "s2", 1)});
    page->rebuild();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(page->presentedMessages().size(), 2);
    EXPECT_EQ(page->rows()->idAt(1), QStringLiteral("s2"));
}

// The controller's new list that differs by one message reaches the rows as that one row change;
// a whole build right after finds nothing left to change, so the rows are those it would make.
// Across midnight every day separator reads differently ("Hoje" becomes "Ontem"), so the page
// builds every row again.
TEST(ChatPageBody, TheControllersNewListIsOneRowChangeUnlessTheDayMoved) {
    const QList<ChatMessage> before{from(peer, "s1", 0), from(peer, "s2", 1), from(me, "s3", 2)};
    // The edited message is made from the fields of the original with just the content replaced,
    // so it keeps its id and is to be matched to its old row: the edited case expects no insert
    // and no removal.
    ChatMessage::Fields edited = from(peer, "s2", 1).fields();
    edited.content = QStringLiteral("editado");
    struct Case {
        const char* name;
        QList<ChatMessage> next;
        int inserts;
        int removals;
        int minutesLater = 0;
    };
    // In the last case the clock moves 1440 minutes on and the new message is placed at minute
    // 1441, so it belongs to the following day. Beside its one insert, at least one existing row
    // has to change.
    const std::vector<Case> cases{
        {"one more", before + QList{from(peer, "s4", 3)}, 1, 0},
        {"one edited", {before[0], ChatMessage(edited), before[2]}, 0, 0},
        {"one gone", {before[1], before[2]}, 0, 1},
        {"one more the next day", before + QList{from(peer, "s4", 24 * 60 + 1)}, 1, 0, 24 * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.snapshot = listOf(before);
        auto page = h.page();
        h.frame();
        // The time moves after the first rows were built and before the new list is reported. The
        // page therefore meets a changed day inside messagesChanged(), which is the situation
        // under test.
        h.clock.advance(std::chrono::minutes(c.minutesLater));
        models::IdListModel* rows = page->rows();
        // The spies are attached after the first build, so they see just what the new list causes.
        // A reset would throw away the view's position and its delegates, hence the demand for
        // none below.
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
        h.snapshot = listOf(c.next);
        page->messagesChanged();
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(inserts.count(), c.inserts);
        EXPECT_EQ(removals.count(), c.removals);
        // Kept before the spy is cleared, because the check after the rebuild needs to know
        // whether the first step changed any rows.
        const int changed = int(changes.count());

        changes.clear();
        page->rebuild();
        EXPECT_EQ(changes.count(), 0) << "the rows were already those of a whole build";
        // The spies for inserts and removals were not cleared, so their sum still holds those of
        // the first step. If it is unchanged, the rebuild added and removed nothing.
        EXPECT_EQ(inserts.count() + removals.count(), c.inserts + c.removals);
        if (c.minutesLater > 0) {
            EXPECT_GT(changed, 0) << "the old day's separator was built again";
        }
    }
}

TEST(ChatPageBody, UploadTilesShowThisConversationsBatchesButNoQueuedVoiceNote) {
    ChatHarness h;
    // Four batches cover the filter: b1 and b2 belong to this chat, b3 is marked as a voice note
    // and b4 is of another conversation, leaving two tiles. The progress of b1 is the mean of its
    // files, (0.5 + 1.0) / 2 = 0.75, and b2, which lists no files, must give 0 and not divide by
    // zero.
    h.uploads = {{QStringLiteral("b1"), chatId, ChatUploadBatch::Status::uploading, {0.5, 1.0}, false, {}},
                 {QStringLiteral("b2"), chatId, ChatUploadBatch::Status::failed, {}, false, QStringLiteral("Falhou.")},
                 {QStringLiteral("b3"), chatId, ChatUploadBatch::Status::uploading, {0.1}, true, {}},
                 {QStringLiteral("b4"), QStringLiteral("other"), ChatUploadBatch::Status::uploading, {0.1}, false, {}}};
    auto page = h.page();
    const std::vector<ChatUploadTile>& tiles = page->uploadTiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].key, QStringLiteral("attachment-upload-b1"));
    EXPECT_DOUBLE_EQ(tiles[0].progress, 0.75);
    EXPECT_TRUE(tiles[0].uploading);
    EXPECT_EQ(tiles[0].title, QStringLiteral("Enviando anexos"));
    EXPECT_EQ(tiles[1].key, QStringLiteral("attachment-upload-b2"));
    EXPECT_DOUBLE_EQ(tiles[1].progress, 0.0);
    EXPECT_TRUE(tiles[1].failed);
    EXPECT_EQ(tiles[1].title, QStringLiteral("Falha ao enviar anexos"));
    EXPECT_EQ(tiles[1].error, QStringLiteral("Falhou."));
    EXPECT_TRUE(tiles[0].error.isEmpty());
}

// ---- sending (until the composer takes it over) ------------------------------------------------

TEST(ChatPageSend, TheOutboxTakesTheTextAndOnlyTheSentTextLeavesTheComposer) {
    // The text is trimmed on its way out, so "  olá  " is queued as "olá". The page counts as
    // sending until the outbox has stored the message, and a second send() in that time is
    // ignored. After that, both the composer and the stored draft are empty.
    ChatHarness h;
    auto page = h.page();
    type(*page, QStringLiteral("  olá  "));
    page->composer()->send();
    h.clock.pump();
    ASSERT_EQ(h.enqueued, std::vector<QString>{QStringLiteral("olá")});
    EXPECT_TRUE(page->sending());
    page->composer()->send();
    h.clock.pump();
    EXPECT_EQ(h.enqueued.size(), 1u) << "one send at a time";
    h.enqueues.front().complete(from(me, "local:1", 1, uuid(1)));
    h.clock.pump();
    EXPECT_FALSE(page->sending());
    EXPECT_EQ(page->composer()->text(), QString());
    EXPECT_EQ(h.drafts->textFor(ChatHarness::key(identity, chatId)), QString());

    type(*page, QStringLiteral("segunda"));
    page->composer()->send();
    h.clock.pump();
    // The user goes on typing while the send is pending. When it completes, the field no longer
    // equals what was sent, so clearing it would lose the new words; the longer text has to stay.
    type(*page, QStringLiteral("segunda e mais"));
    h.enqueues.back().complete(from(me, "local:2", 2, uuid(2)));
    h.clock.pump();
    EXPECT_EQ(page->composer()->text(), QStringLiteral("segunda e mais"));

    page->composer()->send();
    h.clock.pump();
    // When the outbox cannot store the message, the user gets one notice and keeps the text, so
    // that it can be sent again.
    h.enqueues.back().completeError(std::make_exception_ptr(LocalOutboxException(QStringLiteral("outbox_not_ready"))));
    h.clock.pump();
    EXPECT_EQ(h.notices, std::vector<QString>{QStringLiteral("Não foi possível guardar a mensagem. Tente novamente.")});
    EXPECT_EQ(page->composer()->text(), QStringLiteral("segunda e mais"));
}

TEST(ChatPageSend, TheLocalModeSendsThroughTheController) {
    // Without the API and the local history there is no outbox to take the text, so it goes
    // directly to the controller. The composer is already empty while the send is still running,
    // and the page stops sending once the controller's operation completes.
    ChatHarness h;
    h.apiMode = false;
    h.historyEnabled = false;
    auto page = h.page();
    type(*page, QStringLiteral("oi"));
    page->composer()->send();
    h.clock.pump();
    EXPECT_EQ(h.sentDirect, std::vector<QString>{QStringLiteral("oi")});
    EXPECT_EQ(page->composer()->text(), QString());
    EXPECT_TRUE(page->sending());
    h.directSends.front().complete(true);
    h.clock.pump();
    EXPECT_FALSE(page->sending());
    EXPECT_EQ(h.scrolls.back(), true);
}

// ---- the composer in the page --------------------------------------------------------------------

// The composer draws from the page's flags, handed over on every build: a page that is not ready
// (an outbox not ready or another session's, a draft of another session) or whose connection is
// off leaves every control of the composer off.
TEST(ChatPageComposer, IsOffWhileThePageIsNotReadyOrTheConnectionIsOff) {
    // Enabled and writes are separate because they answer different questions. An outbox that is
    // not ready turns the controls off, yet a change to the text is still stored and reported,
    // since the draft's scope is intact and the connection is on. When the connection or the scope
    // is lost, both stop.
    const struct Case {
        const char* what;
        std::function<void(ChatHarness&)> change;
        bool enabled;
        // Whether a change still reaches the draft and the peer (available and in the draft's scope).
        bool writes;
    } cases[] = {
        {"ready and available", [](ChatHarness&) {}, true, true},
        {"the connection is off", [](ChatHarness& h) { h.available = false; }, false, false},
        {"the outbox is not ready", [](ChatHarness& h) { h.outbox.ready = false; }, false, true},
        {"the outbox is another session's",
         [](ChatHarness& h) { h.outbox.owner = auth::StoredAuthenticatedSession{peer, 1}; }, false, true},
        {"another history is shown",
         [](ChatHarness& h) { h.history.identity = auth::StoredAuthenticatedSession{peer, 1}; }, false, false},
        {"another deployment", [](ChatHarness& h) { h.environment.apiBaseUrl = QUrl("http://127.0.0.1:9/api"); },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatHarness h;
        auto page = h.page();
        // Each case starts from a page that is ready, so the controls are seen to go off on the
        // next build and not merely to be off from the beginning.
        ASSERT_TRUE(page->composer()->enabled());
        c.change(h);
        page->rebuild();
        ChatComposerModel* composer = page->composer();
        EXPECT_EQ(page->composerEnabled(), c.enabled);
        EXPECT_EQ(composer->enabled(), c.enabled);
        EXPECT_EQ(composer->sendEnabled(), c.enabled);
        EXPECT_EQ(composer->emojiEnabled(), c.enabled);
        EXPECT_EQ(composer->pollEnabled(), c.enabled);
        // A keystroke out of scope or while the connection is off reaches no draft and no peer.
        type(*page, QStringLiteral("x"));
        EXPECT_EQ(h.typed.size(), c.writes ? 1u : 0u);
        EXPECT_EQ(h.drafts->textFor(page->draftKey()), c.writes ? QStringLiteral("x") : QString());
    }
}

// The page and its composer read the draft's scope through one rule: whatever moves, they agree.
TEST(ChatPageComposer, ThePageAndTheComposerAgreeOnTheDraftsScope) {
    const struct Case {
        const char* what;
        std::function<void(ChatHarness&)> change;
        bool current;
    } cases[] = {
        {"unchanged", [](ChatHarness&) {}, true},
        {"a sign-in restoring", [](ChatHarness& h) { h.auth = AuthState::initial(); }, true},
        {"a later sign-in", [](ChatHarness& h) { h.auth = AuthState::signedIn(me, 4); }, false},
        {"signed out", [](ChatHarness& h) { h.auth = AuthState::signedOut(); }, false},
        {"no history shown", [](ChatHarness& h) { h.history.identity.reset(); }, false},
        {"another realtime address",
         [](ChatHarness& h) { h.environment.wsUrl = QUrl(QStringLiteral("ws://127.0.0.1:9")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatHarness h;
        auto page = h.page();
        // The page is not rebuilt after the change. Both answers must come from the present state
        // when asked, so a composer that kept the scope from the last build would disagree with
        // its page here.
        c.change(h);
        EXPECT_EQ(page->draftScopeCurrent(), c.current);
        EXPECT_EQ(page->composer()->draftScopeCurrent(), c.current);
    }
}

// While a send waits, the page's own controls hold back with the composer's; they come back when
// it settles.
TEST(ChatPageComposer, ThePagesFlagsFollowTheComposersSend) {
    // Both the poll button and the suggestion depend on the composer's send, so the page has to
    // pass the state on in both directions. Exactly two changes are announced, one when the send
    // begins and one when it settles.
    ChatHarness h;
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    parameters.suggestedText = QStringLiteral("até logo");
    auto page = h.page(parameters);
    ASSERT_TRUE(page->structuredAllowed());
    ASSERT_TRUE(page->suggestionEnabled());
    int sendingChanges = 0;
    QObject::connect(page.get(), &ChatPageModel::sendingChanged, [&sendingChanges] { ++sendingChanges; });
    type(*page, QStringLiteral("oi"));
    page->composer()->send();
    h.clock.pump();
    ASSERT_EQ(h.enqueued, std::vector<QString>{QStringLiteral("oi")});
    EXPECT_TRUE(page->sending());
    EXPECT_FALSE(page->structuredAllowed());
    EXPECT_FALSE(page->suggestionEnabled());
    EXPECT_FALSE(page->composer()->pollEnabled());
    h.enqueues.front().complete(from(me, "local:1", 1, uuid(1)));
    h.clock.pump();
    EXPECT_FALSE(page->sending());
    EXPECT_TRUE(page->structuredAllowed());
    EXPECT_TRUE(page->composer()->pollEnabled());
    EXPECT_EQ(sendingChanges, 2);
    EXPECT_EQ(page->composer()->text(), QString());
    // The composer asks the page's list to follow the new message.
    EXPECT_EQ(h.scrolls.back(), true);
}

// A reply chosen on the controller shows its banner with the sender's name; its cancel reaches the
// controller once and brings back what a reply held off (the suggestion tile, the menu entries).
TEST(ChatPageComposer, TheReplyBannerShowsTheTargetAndItsCancelFreesThePage) {
    ChatHarness h;
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    parameters.suggestedText = QStringLiteral("até logo");
    auto page = h.page(parameters);
    // The stray spaces in the text are deliberate: the preview has to trim the ends and reduce the
    // inner run to a single space.
    h.snapshot.replyTarget = Msg{QStringLiteral("s1"), peer, QStringLiteral("  vens   amanhã?  "), 1}.make();
    page->rebuild();
    ChatComposerModel* composer = page->composer();
    EXPECT_TRUE(page->replying());
    EXPECT_TRUE(composer->replyVisible());
    EXPECT_EQ(composer->replySenderName(), QStringLiteral("Ana"));
    EXPECT_EQ(composer->replyPreview(), QStringLiteral("vens amanhã?"));
    EXPECT_FALSE(page->suggestionVisible());
    EXPECT_FALSE(composer->pollEnabled());

    // The test calls no rebuild() after this. Cancelling has to refresh the page by itself, so
    // that the suggestion tile and the poll button are back at once.
    composer->cancelReply();
    EXPECT_EQ(h.replyCancels, 1);
    EXPECT_FALSE(page->replying());
    EXPECT_FALSE(composer->replyVisible());
    EXPECT_TRUE(page->suggestionVisible());
    EXPECT_TRUE(composer->pollEnabled());
}

// The reply banner names the sender as the chat does: a loaded group member by their display
// name, else the conversation's member, else the bare id.
TEST(ChatPageComposer, TheReplyBannerNamesTheSenderAsTheChatKnowsThem) {
    GroupMember loaded;
    loaded.userId = peer;
    loaded.displayName = QStringLiteral("Ana Lima");
    const struct Case {
        const char* what;
        QString sender;
        QHash<QString, GroupMember> members;
        QString name;
    } cases[] = {
        {"a loaded member", peer, {{peer, loaded}}, QStringLiteral("Ana Lima")},
        {"not loaded yet: the conversation's member", peer, {}, QStringLiteral("Ana")},
        {"nobody the chat knows", QStringLiteral("user-x"), {{peer, loaded}}, QStringLiteral("user-x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatHarness h;
        h.groupMembers = c.members;
        auto page = h.page(groupChat());
        h.snapshot.replyTarget = Msg{QStringLiteral("s1"), c.sender, QStringLiteral("oi"), 1}.make();
        page->rebuild();
        EXPECT_EQ(page->composer()->replySenderName(), c.name);
    }
}

// An edit loads its text into the composer once, after the frame, writing no draft; saving goes
// through the controller; cancelling empties the field and frees the page.
TEST(ChatPageComposer, AnEditLoadsOnceWritesNoDraftAndSavesThroughTheController) {
    ChatHarness h;
    auto page = h.page();
    // A draft is stored first, so the test can tell that loading the edit's text into the same
    // field leaves it untouched.
    type(*page, QStringLiteral("rascunho"));
    const QString key = ChatHarness::key(identity, chatId);
    ASSERT_EQ(h.drafts->textFor(key), QStringLiteral("rascunho"));
    h.snapshot.editTarget = Msg{QStringLiteral("s2"), me, QStringLiteral("texto antigo"), 2}.make();
    page->rebuild();
    ChatComposerModel* composer = page->composer();
    EXPECT_TRUE(composer->editVisible());
    EXPECT_EQ(composer->editPreview(), QStringLiteral("texto antigo"));
    h.frame();
    EXPECT_EQ(composer->text(), QStringLiteral("texto antigo"));
    EXPECT_EQ(h.drafts->textFor(key), QStringLiteral("rascunho")) << "an edit writes no draft";
    // Another build of the same edit does not overwrite what the user changed.
    composer->userEdited(QStringLiteral("texto novo"), 10);
    page->rebuild();
    h.frame();
    EXPECT_EQ(composer->text(), QStringLiteral("texto novo"));

    // While an edit is the target, the same send() takes a different path: the text goes to the
    // controller's edit operation, and the outbox stays empty.
    composer->send();
    h.clock.pump();
    EXPECT_EQ(h.savedEdits, std::vector<QString>{QStringLiteral("texto novo")});
    EXPECT_TRUE(h.enqueued.empty()) << "an edit never reaches the outbox";
    h.editSaves.front().complete(true);
    h.clock.pump();

    // A different message becomes the target, so its text is loaded, although a repeated build of
    // one edit loads nothing. Loading is thus tied to the message being edited and not to the
    // build.
    h.snapshot.editTarget = Msg{QStringLiteral("s3"), me, QStringLiteral("outra"), 3}.make();
    page->rebuild();
    h.frame();
    ASSERT_EQ(composer->text(), QStringLiteral("outra"));
    page->cancelEdit();
    EXPECT_EQ(h.editCancels, 1);
    EXPECT_FALSE(page->editing());
    EXPECT_FALSE(composer->editVisible());
    EXPECT_EQ(composer->text(), QString());
}

}  // namespace
}  // namespace trivalo::conversations::testing

namespace trivalo::conversations::testing {
namespace {

// The pane gives its live chat the route check it was given, read when the chat asks: a pane
// pushed on its own route (the new-conversation chat) is current only while that route is on top.
// The chat marks the route it learns with its conversation, and clears only its own mark.
TEST(ChatPagePane, TheLiveChatAsksThePanesRouteAndMarksIt) {
    PageHarness h;
    h.enabled = false;
    std::function<bool()> routeOfChat;
    navigation::ChatOnRoute marks;
    // The factory keeps the route check that the pane passes in, so the test can ask it exactly as
    // the chat would. Its captures are references, so the harness and the marks must outlive the
    // panes; the marks are declared before them because a closing chat still writes to them.
    const auto makeChat = [&](ChatPageParameters parameters, std::function<bool()> routeIsCurrent,
                              std::function<std::optional<navigation::Route>()> route) {
        routeOfChat = routeIsCurrent;
        ChatPageModel::Sources chat;
        chat.auth = [&h] { return h.auth; };
        chat.routeIsCurrent = routeIsCurrent;
        chat.route = route;
        chat.routeMarks = &marks;
        chat.clock = &h.clock;
        return std::make_unique<ChatPageModel>(std::move(parameters), std::move(chat));
    };
    HistoryConversationPageModel::Sources sources = h.sources();
    sources.makeLiveChat = makeChat;
    auto pane = std::make_unique<HistoryConversationPageModel>(directChat(), false, std::move(sources));
    ASSERT_TRUE(pane->liveChat());
    ASSERT_TRUE(routeOfChat);
    EXPECT_TRUE(routeOfChat()) << "no route of its own: current";
    bool onTop = true;
    // The chat already exists when the check is set, so the function it was given must ask the
    // pane afresh on each call. One that had captured the pane's first check would go on answering
    // true.
    pane->setRouteCheck([&onTop] { return onTop; });
    onTop = false;
    EXPECT_FALSE(routeOfChat());
    EXPECT_FALSE(pane->liveChat()->canRecord());

    navigation::Navigator navigator;
    const navigation::Route home(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml")));
    const navigation::Route chat(QStringLiteral("chat"), QUrl(QStringLiteral("qrc:/chat.qml")));
    navigator.push(home);
    navigator.push(chat);
    h.clock.pump();
    // Giving the pane a navigator and a route replaces the simple check set before, whose flag is
    // still false. The chat counts as current again because its route is now on top.
    pane->setRoute(&navigator, chat);
    EXPECT_TRUE(routeOfChat());
    EXPECT_EQ(marks.conversationOn(chat), chatId);
    navigator.push(navigation::Route(QStringLiteral("settings"), QUrl(QStringLiteral("qrc:/settings.qml"))));
    h.clock.pump();
    EXPECT_FALSE(routeOfChat()) << "a page pushed over the chat";
    pane.reset();
    EXPECT_EQ(marks.conversationOn(chat), std::nullopt) << "the closed chat takes its mark away";

    // A mark another chat wrote in the meantime stays.
    PageHarness other;
    other.enabled = false;
    HistoryConversationPageModel::Sources again = other.sources();
    again.makeLiveChat = makeChat;
    auto second = std::make_unique<HistoryConversationPageModel>(directChat(), false, std::move(again));
    second->setRoute(&navigator, chat);
    // Stands for a later chat that took over the same route while this one is still open. Closing
    // the second pane must compare the mark with its own conversation before removing it, or the
    // later chat would lose its mark.
    marks.set(chat, QStringLiteral("outra-conversa"));
    second.reset();
    EXPECT_EQ(marks.conversationOn(chat), QStringLiteral("outra-conversa"));
}


// ---- the message list ------------------------------------------------------------------------

ChatMessage withReactions(ChatMessage message, QList<MessageReaction> reactions) {
    ChatMessage::Fields f = message.fields();
    f.reactions = std::move(reactions);
    return ChatMessage(f);
}

// A failed message of the user's own, as a retry needs it. It is given a client id, and its row is
// then found under that id and not under the server id.
ChatMessage failedOwn(const QString& id, int minute, const QString& clientId) {
    ChatMessage::Fields f = from(me, id, minute, clientId).fields();
    f.localStatus = LocalMessageStatus::failed;
    return ChatMessage(f);
}

// The result points into the page's own list of rows, so it is good until the rows next change;
// the tests fetch it again after each action. A null result means that the message has no row,
// which one test relies on to show that a queued message is gone.
const ChatMessageRow* rowOf(const ChatPageModel& page, const QString& identity) {
    for (const ChatMessageRow& row : page.messageRows()) {
        if (row.identity == identity) return &row;
    }
    return nullptr;
}

TEST(ChatPageRows, RowsFollowThePageStateAndTheStores) {
    ChatHarness h;
    const ChatMessage theirs = from(peer, "s1", 0);
    h.snapshot = listOf({theirs, from(me, "s2", 1)});
    h.outbox.records = {record(1, QStringLiteral("na fila"), 2)};
    auto page = h.page();
    ASSERT_EQ(page->messageRows().size(), 3u);
    // Three rows are expected, two from the snapshot and one from the outbox. The queued one is
    // found by its client id and carries a state, while a message known to the server has an empty
    // one.
    EXPECT_FALSE(rowOf(*page, QStringLiteral("s1"))->own);
    EXPECT_TRUE(rowOf(*page, QStringLiteral("s2"))->own);
    EXPECT_EQ(rowOf(*page, uuid(1))->outboxState, QStringLiteral("queued"));
    EXPECT_EQ(rowOf(*page, QStringLiteral("s1"))->outboxState, QString());

    // A pin made elsewhere reaches the row without the page being rebuilt by its host.
    h.pins->toggle(chatId, theirs);
    EXPECT_TRUE(rowOf(*page, QStringLiteral("s1"))->pinned);

    // Selection is by the exact copy (search identity), and only while selecting.
    page->toggleSelection(QStringLiteral("server:s1"));
    EXPECT_FALSE(rowOf(*page, QStringLiteral("s1"))->selected);
    page->setSelection(true, {});
    page->toggleSelection(QStringLiteral("server:s1"));
    EXPECT_TRUE(rowOf(*page, QStringLiteral("s1"))->selected);
    EXPECT_TRUE(rowOf(*page, QStringLiteral("s2"))->selecting);
    page->toggleSelection(QStringLiteral("server:s1"));
    EXPECT_FALSE(rowOf(*page, QStringLiteral("s1"))->selected);

    // Another session's outbox never shows in this chat.
    h.auth = AuthState::signedIn(QStringLiteral("someone-else"), 9);
    // The outbox records are unchanged; what moved is the session. The queued row must vanish on
    // this report alone, because the outbox no longer belongs to whoever is signed in.
    page->authChanged(h.auth);
    EXPECT_EQ(rowOf(*page, uuid(1)), nullptr);
}

TEST(ChatPageRows, AReactionTapReachesTheControllerAsTheBadgeSays) {
    struct Case {
        const char* name;
        QString emoji;
        bool selecting;
        bool inOutbox;
        std::vector<QString> calls;
        bool selected;
    };
    // The message carries the heart from both users and the laugh from the peer alone. Tapping the
    // heart therefore takes the user's own reaction back, and tapping the laugh adds one. The
    // third emoji is on no badge, so it can only be added.
    const QString heart = QStringLiteral("\u2764\uFE0F");
    const QString laugh = QStringLiteral("\U0001F602");
    const std::vector<Case> cases{
        {"the user's own reaction is taken back", heart, false, false, {QStringLiteral("remove s1")}, false},
        {"another emoji becomes the user's", laugh, false, false, {QStringLiteral("add ") + laugh + QStringLiteral(" s1")}, false},
        {"an emoji the message no longer carries is set", QStringLiteral("\U0001F44D"), false, false,
         {QStringLiteral("add \U0001F44D s1")}, false},
        {"while selecting the tap selects", laugh, true, false, {}, true},
        {"a message still in the outbox has nothing to react to", laugh, false, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        ChatMessage message = withReactions(from(peer, "s1", 0), {MessageReaction(heart, {me, peer}), MessageReaction(laugh, {peer})});
        if (c.inOutbox) {
            // The queued copy of the user's own text, reacted to before the server has it.
            h.outbox.records = {record(1, QStringLiteral("na fila"), 1)};
            h.snapshot = listOf({});
        } else {
            h.snapshot = listOf({message});
        }
        auto page = h.page();
        if (c.selecting) page->setSelection(true, {});
        // A queued message has no server id to react to, so its row is addressed by the client id.
        // The tap has to leave the controller's log empty and the row in place and unselected.
        const QString identity = c.inOutbox ? uuid(1) : QStringLiteral("s1");
        page->activateReaction(identity, c.emoji);
        EXPECT_EQ(h.reactionCalls, c.calls);
        const ChatMessageRow* row = rowOf(*page, identity);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->selected, c.selected);
    }
}

TEST(ChatPageRows, ARetryIsOfferedOnlyWhereItResendsAndRunsOncePerMessage) {
    ChatHarness h;
    h.snapshot = listOf({failedOwn(QStringLiteral("s1"), 0, uuid(1))});
    {
        // The first page lives in its own block and is gone before retrying is allowed, so the
        // second page is built with the new answer from the start.
        auto page = h.page();
        EXPECT_FALSE(rowOf(*page, uuid(1))->retryEnabled);
        page->retryMessage(uuid(1));
        EXPECT_TRUE(h.retried.empty()) << "a retry that cannot resend must not run";
    }
    h.canRetry = true;
    auto page = h.page();
    EXPECT_TRUE(rowOf(*page, uuid(1))->retryEnabled);
    // Two presses before the first retry ends must give one call, since a second would resend the
    // same message. The row shows the retry as running until it completes, and after that a new
    // press is accepted.
    page->retryMessage(uuid(1));
    page->retryMessage(uuid(1));
    EXPECT_EQ(h.retried, std::vector<QString>{uuid(1)});
    EXPECT_TRUE(rowOf(*page, uuid(1))->retrying);
    h.retries.front().complete(true);
    h.frame();
    EXPECT_FALSE(rowOf(*page, uuid(1))->retrying);
    page->retryMessage(uuid(1));
    EXPECT_EQ(h.retried.size(), 2u) << "once a retry is over the next press runs again";
}

TEST(ChatPageRows, ALongPressOpensTheActionsOnlyOutsideTheOutboxAndAQuoteJumpsHighlighted) {
    ChatHarness h;
    h.snapshot = listOf({from(peer, "s1", 0)});
    h.outbox.records = {record(1, QStringLiteral("na fila"), 1)};
    auto page = h.page();
    std::vector<QString> requested;
    QObject::connect(page.get(), &ChatPageModel::messageActionsRequested,
                     [&requested](const QString& identity) { requested.push_back(identity); });
    // Three identities are tried: a message from the server, a queued one and one that has no row.
    // Only the first may ask for the actions, as the other two have nothing the menu could act on
    // here.
    page->requestMessageActions(QStringLiteral("s1"));
    page->requestMessageActions(uuid(1));
    page->requestMessageActions(QStringLiteral("gone"));
    EXPECT_EQ(requested, std::vector<QString>{QStringLiteral("s1")});

    // An empty id stands for a quote without a known target and must not cause a jump. The true
    // recorded with the second one asks for the message to be highlighted.
    page->activateReplyQuote(QString());
    page->activateReplyQuote(QStringLiteral("s1"));
    ASSERT_EQ(h.jumps.size(), 1u);
    EXPECT_EQ(h.jumps[0], std::make_pair(QStringLiteral("s1"), true));
}

TEST(ChatPageRows, ALongPressOnAQueuedMessageOpensTheOutboxSheetForIt) {
    ChatHarness h;
    h.snapshot = listOf({from(peer, "s1", 0)});
    h.outbox.records = {record(1, QStringLiteral("na fila"), 1)};
    QObject outboxController;
    const config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    ChatPageModel::Sources sources = h.sources();
    // The sheet reads the outbox and the session from the same harness as the page, so both agree
    // on which record is queued. The page is built directly from these sources because the actions
    // have to be supplied before it is constructed.
    sources.makeOutboxActions = [&](QObject* parent) {
        LocalOutboxActionsModel::Sources s;
        s.outbox = [&h] { return h.outbox; };
        s.auth = [&h] { return h.auth; };
        s.environment = [environment] { return environment; };
        s.outboxController = [&outboxController]() -> const QObject* { return &outboxController; };
        s.cancel = [](QString) -> QCoro::Task<bool> { return ChatHarness::awaitBool(async::Future<bool>::ready(true)); };
        s.showSnackBar = [](const QString&) {};
        return std::make_unique<LocalOutboxActionsModel>(std::move(s), parent);
    };
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    ChatPageModel page(std::move(parameters), std::move(sources), h.scroll());
    ASSERT_TRUE(page.outboxActions());
    std::vector<QString> requested;
    QObject::connect(&page, &ChatPageModel::messageActionsRequested,
                     [&requested](const QString& identity) { requested.push_back(identity); });
    // The press on a queued message is answered by the sheet, which takes the message's client id,
    // and the ordinary request for actions must not be sent as well.
    page.requestMessageActions(uuid(1));
    EXPECT_TRUE(page.outboxActions()->open());
    EXPECT_EQ(page.outboxActions()->clientId(), uuid(1));
    EXPECT_TRUE(requested.empty());
    // Closing is allowed to take until the end of the frame, so the state is checked after it.
    page.outboxActions()->dismiss();
    h.frame();
    EXPECT_FALSE(page.outboxActions()->open());
}

TEST(ChatPageRows, AGroupKeepsAskingForMembersUntilAllAreRead) {
    struct Case {
        const char* name;
        GroupMembersProgress progress;
        int extraLoads;
    };
    // A rebuild asks for a further page when more members remain, no read is running and the last
    // one did not fail. Without the check for a failure, each build after an error would start
    // another read.
    const std::vector<Case> cases{
        {"more to read", {true, false, false, false}, 1},
        {"all read", {false, false, false, false}, 0},
        {"the first page still loading", {true, true, false, false}, 0},
        {"a further page loading", {true, false, true, false}, 0},
        {"the last read failed", {true, false, false, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.membersProgress = c.progress;
        auto page = h.page(groupChat());
        h.frame();
        // Opening the group makes requests of its own, so they are taken off and the comparison
        // covers just the rebuild.
        const int opening = h.groupMemberLoads;
        page->rebuild();
        h.frame();
        EXPECT_EQ(h.groupMemberLoads - opening, c.extraLoads);
    }
}

TEST(ChatPageRows, MarksOfMessagesGoneFromTheWholeHistoryAreDroppedAfterTheFrame) {
    ChatHarness h;
    const ChatMessage kept = from(peer, "s1", 0);
    // Two messages are pinned but only s1 is in the list. While older pages remain, the missing
    // one may simply not be loaded yet, so its pin must be kept; dropping it would lose a mark the
    // user still wants.
    h.pins->toggle(chatId, kept);
    h.pins->toggle(chatId, from(peer, "gone", 0));
    h.snapshot = listOf({kept});
    auto page = h.page();
    h.frame();
    EXPECT_EQ(h.pins->forConversation(chatId).size(), 2) << "older pages may still hold it";

    h.olderPagesRemain = false;
    page->rebuild();
    // The clean-up runs after the frame on the list the build saw. If another list was published
    // in between, the missing message might be in it, so the clean-up has to give up and leave
    // both pins.
    ++h.listVersion;  // a new list published before the frame: the build's view is stale
    h.frame();
    EXPECT_EQ(h.pins->forConversation(chatId).size(), 2);

    // This build and its frame see the same list and no older pages remain, so the absence is
    // certain at last. The pin of the missing message is dropped and the one on s1 stays.
    page->rebuild();
    h.frame();
    EXPECT_EQ(h.pins->forConversation(chatId).size(), 1);
    EXPECT_TRUE(h.pins->isPinned(chatId, kept));
    EXPECT_GE(h.overrideCleanups, 1);
}

}  // namespace
}  // namespace trivalo::conversations::testing
