/*
 * Checks who may delete a chat message and for whom, from the bare rule up to the conversation's
 * own controller. The first tests call the rule functions and the dialog model directly. The page
 * tests run ChatPageModel over DeletionHarness, whose callbacks record what the page asks for and
 * hold each deletion until the test answers it. A typical page test confirms a message, answers
 * the dialog, pumps the clock so the page reacts, completes the held deletion and pumps again
 * before looking at the outcome. The last test drives MessageDeletion over a MessagesController
 * and moves the shared clock while the dialog is open.
 */
#include "features/conversations/presentation/chat/actions/message_deletion.h"

#include "../../chat_page_test_support.h"
#include "features/conversations/application/message_deletion_cache.h"
#include "features/conversations/application/messages_controller.h"
#include "features/conversations/application/message_replies.h"
#include "features/conversations/application/message_reactions.h"
#include "features/conversations/application/starred_messages.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Scope = MessageDeletionScope;
using St = LocalMessageStatus;

const QString ownId = QStringLiteral("6500000000000000000000a1");
const QString theirId = QStringLiteral("6500000000000000000000b2");

// A message created at `created` (UTC); every case is seen from the fake clock's start.
ChatMessage message(const QString& id, const QString& sender, const QDateTime& created, St status = St::sent,
                    bool deleted = false, bool hidden = false, const QString& clientId = {}) {
    ChatMessage::Fields f;
    f.id = id;
    f.clientId = clientId;
    f.conversationId = chatId;
    f.senderId = sender;
    f.content = QStringLiteral("olá");
    f.createdAt = formatting::Instant::fromDateTime(created);
    f.localStatus = status;
    // Both marks fall a minute after creation, so a message created 60 seconds before the
    // reference is marked exactly at the reference and not in its future.
    if (deleted) f.deletedAt = formatting::Instant::fromDateTime(created.addSecs(60));
    if (hidden) f.hiddenForMeAt = formatting::Instant::fromDateTime(created.addSecs(60));
    return ChatMessage(f);
}

const QDateTime reference = async::FakeClock::defaultStart();

TEST(MessageDeletionRule, WhichMessagesOfferDeletion) {
    // The four values are, in order: signed in, the current user's id, hiding for me supported,
    // deleting for everyone supported.
    const MessageDeletionSupport both{true, me, true, true};
    const MessageDeletionSupport everyoneOnly{true, me, false, true};
    const MessageDeletionSupport forMeOnly{true, me, true, false};
    const MessageDeletionSupport localMode{true, me, false, false};
    const QDateTime justNow = reference.addSecs(-60);
    // 86400 - 60 = 86340 seconds, the last whole minute inside the limit; `aDay` sits exactly on
    // 86400 and is already outside it, so the two pin down which side the boundary belongs to.
    const QDateTime almostADay = reference.addSecs(-(24 * 3600 - 60));
    const QDateTime aDay = reference.addSecs(-24 * 3600);
    const QDateTime future = reference.addSecs(60);
    struct Case {
        const char* name;
        ChatMessage message;
        MessageDeletionSupport support;
        // The defaults never apply to the rows below: `deletable` comes last and aggregate values
        // are given by position, so each row has to spell out both flags before it.
        bool loaded = true;
        bool deleting = false;
        bool deletable;
    };
    const std::vector<Case> cases{
        {"own, recent, both scopes", message(ownId, me, justNow), both, true, false, true},
        {"own, 23 h 59 min, for everyone only", message(ownId, me, almostADay), everyoneOnly, true, false, true},
        {"own, exactly 24 h, for everyone only", message(ownId, me, aDay), everyoneOnly, true, false, false},
        {"own, a minute in the future, for everyone only", message(ownId, me, future), everyoneOnly, true, false, false},
        {"own, 24 h, hiding for me supported", message(ownId, me, aDay), both, true, false, true},
        {"received, for everyone only", message(theirId, peer, justNow), everyoneOnly, true, false, false},
        {"received, hiding for me", message(theirId, peer, justNow), forMeOnly, true, false, true},
        {"deleted for everyone, hiding for me", message(theirId, peer, justNow, St::sent, true), forMeOnly, true, false,
         true},
        {"deleted own, for everyone only", message(ownId, me, justNow, St::sent, true), everyoneOnly, true, false, false},
        {"local mode", message(ownId, me, justNow), localMode, true, false, false},
        {"pending own", message(ownId, me, justNow, St::pending), both, true, false, false},
        {"failed own", message(ownId, me, justNow, St::failed), both, true, false, false},
        {"no server id", message(QString(), me, justNow, St::sent, false, false, uuid(1)), both, true, false, false},
        {"not in the loaded list", message(ownId, me, justNow), both, false, false, false},
        {"while another deletion runs", message(ownId, me, justNow), both, true, true, false},
        {"user unknown", message(ownId, me, justNow), MessageDeletionSupport{true, std::nullopt, true, true}, true,
         false, false},
        {"signed out", message(ownId, me, justNow), MessageDeletionSupport{false, me, true, true}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loaded copy shares only the id with the case's message: its sender is the peer and
        // its creation time is the reference. Own and recent must therefore be judged from the
        // message passed in, not from the list entry. For the row without a server id the copy has
        // the same empty id.
        const std::optional<QList<ChatMessage>> loaded =
            c.loaded ? std::optional(QList<ChatMessage>{message(c.message.id(), peer, reference)}) : std::nullopt;
        // A row with `loaded` false passes an empty list rather than nullopt, which tells "loaded,
        // but not there" apart from "still loading"; the latter has its own check after the loop.
        EXPECT_EQ(canDeleteChatMessage(c.message, c.loaded ? loaded : QList<ChatMessage>{}, c.support, c.deleting,
                                       reference),
                  c.deletable);
    }
    // A list still loading holds nothing deletable.
    EXPECT_FALSE(canDeleteChatMessage(message(ownId, me, justNow), std::nullopt, both, false, reference));
}

TEST(MessageDeletionRule, ScopesOfferedForTheChosenTarget) {
    struct Case {
        const char* name;
        ChatMessage target;
        MessageDeletionSupport support;
        // Written as for me, then for everyone. A received message with both kinds supported gives
        // {true, false}, and one without hiding gives {false, false}, since deleting for everyone
        // is kept for the user's own messages.
        MessageDeletionScopes scopes;
    };
    const std::vector<Case> cases{
        {"own recent", message(ownId, me, reference.addSecs(-60)), {true, me, true, true}, {true, true}},
        {"own a day old", message(ownId, me, reference.addSecs(-24 * 3600)), {true, me, true, true}, {true, false}},
        {"received", message(theirId, peer, reference.addSecs(-60)), {true, me, true, true}, {true, false}},
        {"deleted, hiding for me", message(theirId, peer, reference.addSecs(-60), St::sent, true),
         {true, me, true, true}, {true, false}},
        {"own recent without hiding", message(ownId, me, reference.addSecs(-60)), {true, me, false, true}, {false, true}},
        {"received without hiding", message(theirId, peer, reference.addSecs(-60)), {true, me, false, true},
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offeredMessageDeletionScopes(c.target, c.support, reference), c.scopes);
    }
}

TEST(MessageDeletionDialog, OnlyTheFirstPressAnswers) {
    async::FakeClock clock;
    MessageDeletionDialogModel dialog;
    std::vector<std::optional<Scope>> answers;
    // The continuation stores whatever the dialog answers, with nullopt standing for a dismissal.
    // Collecting into a vector rather than a single variable makes a second answer visible as an
    // extra element.
    dialog.ask({true, true}).then([&](std::optional<Scope> s) { answers.push_back(s); });
    EXPECT_TRUE(dialog.open());
    dialog.chooseForEveryone();
    // These extra calls come before the clock is pumped, so the dialog itself has to ignore them;
    // a late "for me" or a dismissal must not replace the first choice either.
    dialog.chooseForEveryone();
    dialog.chooseForMe();
    dialog.dismiss();
    clock.pump();
    EXPECT_FALSE(dialog.open());
    EXPECT_EQ(answers, (std::vector<std::optional<Scope>>{Scope::forEveryone}));

    // A scope that is not offered cannot be chosen.
    answers.clear();
    // The same model can ask again once its previous question was answered. Only "for me" is
    // offered now, so the press on "for everyone" leaves the dialog open and the dismissal
    // supplies the answer.
    dialog.ask({true, false}).then([&](std::optional<Scope> s) { answers.push_back(s); });
    dialog.chooseForEveryone();
    EXPECT_TRUE(dialog.open());
    dialog.dismiss();
    clock.pump();
    EXPECT_EQ(answers, (std::vector<std::optional<Scope>>{std::nullopt}));
}

// ---- the page --------------------------------------------------------------------------------------

// The chat page over a stand-in controller that keeps the deletion target the way the real one
// does (choosing it drops the edit and reply targets) and holds every deletion until answered.
struct DeletionHarness : ChatHarness {
    MessageDeletionSupport support{true, me, true, true};
    std::optional<ChatMessage> target;
    std::vector<QString> started;
    int cancels = 0;
    std::vector<Scope> deletions;
    // One completer per deletion that reached the controller, in order: front() is the first and
    // back() the latest. Adding to the end of a deque leaves the existing elements in place.
    std::deque<async::Completer<bool>> answers;
    // The pins are the ones the base harness already holds, so a pin toggled through `pins` is the
    // same state the cleanup works on. The other registries are new and empty for each harness.
    MessageDeletionCache::Registries registries{std::make_shared<LocalMessageAttachments>(),
                                                std::make_shared<LocalMessageOverrides>(),
                                                std::make_shared<MessageReplies>(),
                                                std::make_shared<MessageReactions>(),
                                                pins,
                                                std::make_shared<StarredMessages>(),
                                                std::make_shared<ConversationDrafts>()};
    // Read again on each call of the cache's guard, so a test ends the session for the cache by
    // setting it to false. It and `registries` stand before `cache` because members are
    // initialised in declaration order and the cache is built from them.
    bool sessionCurrent = true;
    MessageDeletionCache cache{[this] { return sessionCurrent; }, registries};

    ~DeletionHarness() {
        // Deletions still waiting are answered with false and pumped through while the harness
        // members exist, so that none stays suspended. The tests declare the page after the
        // harness, so the page is already destroyed here.
        for (async::Completer<bool>& c : answers) if (!c.isCompleted()) c.complete(false);
        clock.pump();
    }

    std::unique_ptr<ChatPageModel> deletionPage() {
        ChatPageModel::Sources s = sources();
        s.deletionSupport = [this](QObject*) { return support; };
        // Takes the first message whose server id or client id matches, in list order, so with a
        // shared client id the earlier copy wins. An id that matches nothing leaves the previous
        // target as it was.
        s.startDelete = [this](QObject*, QString id) {
            started.push_back(id);
            for (const ChatMessage& m : snapshot.messages) {
                if (m.id() == id || m.clientId() == id) {
                    target = m;
                    snapshot.editTarget.reset();
                    snapshot.replyTarget.reset();
                    return;
                }
            }
        };
        s.cancelDelete = [this](QObject*) {
            ++cancels;
            target.reset();
        };
        s.deleteTarget = [this](QObject*) { return target; };
        // A plain function that hands on the task from awaitBool, not a coroutine, so its captures
        // are used only during the call. The scope is recorded before any answer exists, which
        // lets a test count requests that are still open.
        s.deletePendingMessage = [this](QObject*, Scope scope) -> QCoro::Task<bool> {
            deletions.push_back(scope);
            answers.emplace_back();
            return awaitBool(answers.back().future());
        };
        s.captureDeletionCleanup = [this](const ChatMessage& m) { return cache.captureMessage(m); };
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        return std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), scroll());
    }

    // Starts the deletion the action sheet asks for; the page answers through the dialog.
    void confirm(ChatPageModel& page, const ChatMessage& m) {
        // Both outcomes are dropped on purpose: an exception from the confirmation does not fail a
        // test here, so tests judge the result by the dialog, the notices and the recorded calls.
        async::toFuture(page.confirmDeleteMessage(m)).then([] {}, [](std::exception_ptr) {});
        clock.pump();
    }
};

TEST(ChatPageDeletion, RowsOfferDeletionByTheRuleAndNotWhileOneRuns) {
    DeletionHarness h;
    const ChatMessage own = message(ownId, me, reference.addSecs(-60));
    const ChatMessage old = message(theirId, peer, reference.addSecs(-3 * 24 * 3600), St::sent, true);
    h.snapshot = listOf({old, own});
    // With hiding off, the only way left is deleting for everyone, which fits the user's own
    // minute-old message but not the peer's three-day-old, already deleted one.
    h.support.forMe = false;
    auto page = h.deletionPage();
    EXPECT_TRUE(page->canDeleteMessage(own));
    EXPECT_FALSE(page->canDeleteMessage(old));
    // A deleted message nobody may delete keeps no action at all.
    ASSERT_EQ(page->messageRows().size(), 2u);
    EXPECT_FALSE(page->messageRows()[0].hasActions);

    h.confirm(*page, own);
    ASSERT_TRUE(page->deletionDialog()->open());
    // The page counts as deleting from the moment the dialog is open, before a scope is chosen,
    // and that is what blocks a second deletion meanwhile.
    EXPECT_TRUE(page->deleting());
    EXPECT_FALSE(page->canDeleteMessage(own)) << "one deletion per page";
    page->deletionDialog()->dismiss();
    h.clock.pump();
    EXPECT_FALSE(page->deleting());
    EXPECT_EQ(h.cancels, 1);
    EXPECT_FALSE(h.target);
    EXPECT_TRUE(page->canDeleteMessage(own));
}

TEST(ChatPageDeletion, TheDialogOffersTheScopesOfTheChosenTarget) {
    struct Case {
        const char* name;
        ChatMessage message;
        // `forMe` is what the session supports and the next two fields are what the dialog must
        // offer. Support for deleting for everyone stays on throughout, so where it is not offered
        // the reason lies in the message.
        bool forMe;
        bool forMeOffered;
        bool forEveryoneOffered;
    };
    const std::vector<Case> cases{
        {"own recent", message(ownId, me, reference.addSecs(-60)), true, true, true},
        {"received", message(theirId, peer, reference.addSecs(-60)), true, true, false},
        {"deleted for everyone", message(theirId, peer, reference.addSecs(-60), St::sent, true), true, true, false},
        {"own recent, no hiding", message(ownId, me, reference.addSecs(-60)), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeletionHarness h;
        h.support.forMe = c.forMe;
        h.snapshot = listOf({c.message});
        auto page = h.deletionPage();
        h.confirm(*page, c.message);
        ASSERT_TRUE(page->deletionDialog()->open());
        EXPECT_EQ(page->deletionDialog()->forMeOffered(), c.forMeOffered);
        EXPECT_EQ(page->deletionDialog()->forEveryoneOffered(), c.forEveryoneOffered);
        // Answering the dialog before the page and harness of this round go out of scope leaves no
        // confirmation waiting.
        page->deletionDialog()->dismiss();
        h.clock.pump();
    }
}

TEST(ChatPageDeletion, PressingTwiceQuicklySendsOneDeletion) {
    DeletionHarness h;
    const ChatMessage own = message(ownId, me, reference.addSecs(-60));
    h.snapshot = listOf({own});
    auto page = h.deletionPage();
    h.confirm(*page, own);
    page->deletionDialog()->chooseForEveryone();
    page->deletionDialog()->chooseForEveryone();
    h.clock.pump();
    // A second "delete" from the sheet while the first runs does nothing either.
    h.confirm(*page, own);
    EXPECT_EQ(h.deletions, std::vector<Scope>{Scope::forEveryone});
    // A single start shows that the second confirmation was turned away before it reached the
    // controller, not merely that its deletion was dropped later.
    EXPECT_EQ(h.started.size(), 1u);
    h.answers.front().complete(true);
    h.clock.pump();
    EXPECT_FALSE(page->deleting());
}

TEST(ChatPageDeletion, DecorationsStayAfterAFailureAndGoAfterSuccess) {
    DeletionHarness h;
    const ChatMessage own = message(ownId, me, reference.addSecs(-60));
    h.snapshot = listOf({own});
    // Both decorations live in registries the cleanup captures, so they show whether it ran: they
    // must survive the false answer and disappear after the true one.
    h.pins->toggle(chatId, own);
    h.registries.stars->setSelected(chatId, own, true);
    auto page = h.deletionPage();

    h.confirm(*page, own);
    page->deletionDialog()->chooseForMe();
    h.clock.pump();
    h.answers.back().complete(false);
    h.clock.pump();
    EXPECT_TRUE(h.pins->isPinned(chatId, own));
    EXPECT_TRUE(h.registries.stars->isStarred(chatId, own));
    EXPECT_EQ(h.notices, std::vector<QString>{message_deletion_texts::failed});
    EXPECT_FALSE(page->deleting());
    EXPECT_TRUE(h.target) << "a failed deletion keeps its target until the next choice";

    h.confirm(*page, own);
    page->deletionDialog()->chooseForMe();
    h.clock.pump();
    // By now there are two completers; the first was completed by the failed attempt, so the retry
    // has to be answered through back().
    h.answers.back().complete(true);
    h.clock.pump();
    EXPECT_FALSE(h.pins->isPinned(chatId, own));
    EXPECT_FALSE(h.registries.stars->isStarred(chatId, own));
    // Still the one notice from the failure: a successful deletion adds none.
    EXPECT_EQ(h.notices.size(), 1u);
}

TEST(ChatPageDeletion, AnAnswerForAnotherSessionChangesNothingAndShowsNothing) {
    DeletionHarness h;
    const ChatMessage own = message(ownId, me, reference.addSecs(-60));
    h.snapshot = listOf({own});
    h.pins->toggle(chatId, own);
    auto page = h.deletionPage();
    h.confirm(*page, own);
    page->deletionDialog()->chooseForEveryone();
    h.clock.pump();
    // The session changes while the deletion is still held. The harness state and the cache's
    // guard are switched first, so that they already describe the new session when the page is
    // told.
    h.auth = AuthState::signedIn(QStringLiteral("user-other"), 4);
    h.sessionCurrent = false;
    page->authChanged(h.auth);
    EXPECT_FALSE(page->deleting()) << "the page is free again for the new session";
    // Within one session this answer would bring up the failure text, as in the test before;
    // arriving after the change it must leave the notices empty.
    h.answers.back().complete(false);
    h.clock.pump();
    EXPECT_TRUE(h.notices.empty());
    EXPECT_TRUE(h.pins->isPinned(chatId, own));
}

TEST(ChatPageDeletion, ChoosingDeleteEndsAnEditAtOnceEvenWhenCancelled) {
    DeletionHarness h;
    const ChatMessage edited = message(ownId, me, reference.addSecs(-120));
    const ChatMessage other = message(theirId, peer, reference.addSecs(-60));
    h.snapshot = listOf({edited, other});
    auto page = h.deletionPage();
    // The edit is placed straight into the snapshot; the rebuild and the frame carry it to the
    // composer, which then shows the content that message() gives every message.
    h.snapshot.editTarget = edited;
    page->rebuild();
    h.frame();
    ASSERT_EQ(page->composer()->text(), QStringLiteral("olá"));

    // Starting the deletion clears the edit target, and the composer has to be empty while the
    // dialog is still open, without a rebuild from the test.
    h.confirm(*page, other);
    EXPECT_EQ(page->composer()->text(), QString());
    EXPECT_FALSE(page->composer()->editSyncKey());
    page->deletionDialog()->dismiss();
    h.clock.pump();
    // Rebuilding after the dismissal proves that cancelling restores nothing: the edit target was
    // dropped when the deletion started and cancelDelete clears only the deletion target.
    page->rebuild();
    h.frame();
    EXPECT_FALSE(page->editing());
    EXPECT_EQ(page->composer()->text(), QString());
}

TEST(ChatPageDeletion, ATargetTheControllerDidNotChooseOpensNoDialog) {
    DeletionHarness h;
    // Two copies share a client id; the controller picks the first, which is not the one chosen.
    const ChatMessage first = message(theirId, peer, reference.addSecs(-120), St::sent, false, false, uuid(5));
    const ChatMessage chosen = message(ownId, me, reference.addSecs(-60), St::sent, false, false, uuid(5));
    h.snapshot = listOf({first, chosen});
    auto page = h.deletionPage();
    // Looked up by the shared client id, `first` matches before `chosen` is reached. The page must
    // notice that the target differs from the message it was asked about and stop before opening
    // the dialog.
    h.confirm(*page, chosen);
    EXPECT_FALSE(page->deletionDialog()->open());
    EXPECT_FALSE(page->deleting());
    EXPECT_TRUE(h.deletions.empty());

    // Neither scope for the target: it is released without a word.
    DeletionHarness none;
    // Without hiding, a received message has no scope left, {false, false}. The target has been
    // set by then, so it must be given back through cancelDelete, which the single cancel
    // confirms.
    none.support.forMe = false;
    const ChatMessage received = message(theirId, peer, reference.addSecs(-60));
    none.snapshot = listOf({received});
    auto second = none.deletionPage();
    none.confirm(*second, received);
    EXPECT_FALSE(second->deletionDialog()->open());
    EXPECT_EQ(none.cancels, 1);
    EXPECT_TRUE(none.notices.empty());
}


// ---- against the real controller -------------------------------------------------------------------

QCoro::Task<LocalHistoryPage<ChatMessage>> windowOf(std::vector<ChatMessage> newestFirst) {
    LocalHistoryPage<ChatMessage> page;
    page.items = std::move(newestFirst);
    co_return page;
}

QCoro::Task<ChatMessage> deletedOnServer(ChatMessage message, int* calls) {
    // Counts requests that reached the server through a pointer, so the counter has to outlive the
    // task. The creation time serves as the deletion mark because the test only asks whether a
    // mark exists.
    ++*calls;
    ChatMessage::Changes changes;
    changes.deletedAt = message.createdAt();
    co_return message.copyWith(changes);
}

QCoro::Task<void> synchronised() { co_return; }

// The page's deletion over the conversation's own messages controller: the controller checks the
// 24-hour rule again with the clock at the moment of deleting, so a dialog left open past the
// mark ends in the failure text and never reaches the server.
TEST(ChatPageDeletion, ADialogKeptOpenPastTheDayMarkIsRefusedAtDeletion) {
    struct Case {
        const char* name;
        // The message is 23 h 59 min old when the dialog opens. After 0 minutes it is still inside
        // the limit and the server is called once; after 2 minutes it is 24 h 1 min old and the
        // server must not be called.
        std::chrono::minutes openFor;
        int serverCalls;
        bool failureShown;
    };
    const std::vector<Case> cases{
        {"answered within the day", std::chrono::minutes(0), 1, false},
        {"answered after the day ended", std::chrono::minutes(2), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        async::FakeClock clock;
        // The same identity, user and number alike, is returned by `sessionIdentity` further down,
        // so the controller and the deletion agree on the session.
        auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 3}};
        const ChatMessage own = message(ownId, me, reference.addSecs(-(24 * 3600 - 60)));
        int serverCalls = 0;
        MessagesController::Options o;
        o.conversation = directChat();
        o.session = life.guard();
        o.clock = &clock;
        // The history holds the deletion mark once the server made it.
        o.operations.readLocal = [own, &serverCalls](std::optional<QString>) {
            ChatMessage::Changes deleted;
            deleted.deletedAt = own.createdAt();
            return windowOf({serverCalls > 0 ? own.copyWith(deleted) : own});
        };
        o.operations.synchronizeHistory = [] { return synchronised(); };
        o.operations.deleteRemoteMessage = [&serverCalls](std::function<bool()>, QString) {
            return deletedOnServer(message(ownId, me, reference.addSecs(-(24 * 3600 - 60))), &serverCalls);
        };
        MessagesController controller(std::move(o));
        // Lets the controller load its first window; until the message is in its list,
        // canDeleteMessage would refuse it.
        clock.pump();
        ASSERT_TRUE(controller.messages() && controller.messages()->size() == 1);

        std::vector<QString> notices;
        MessageDeletion::Sources d;
        d.controller = [&controller]() -> QObject* { return &controller; };
        d.loadedMessages = [&controller](QObject*) { return controller.messages(); };
        // Asks the controller on each call instead of keeping a copy, so the rule sees its present
        // user and abilities.
        d.support = [&controller](QObject*) {
            return MessageDeletionSupport{true, controller.currentUserId(), controller.supportsDeleteForMe(),
                                          controller.supportsDeleteForEveryone()};
        };
        d.sessionIdentity = [] { return std::optional(auth::AuthenticatedSessionIdentity{me, 3}); };
        d.environment = [] { return config::AppEnvironment::localDefaults(); };
        d.hasEditTarget = [&controller](QObject*) { return controller.editTarget().has_value(); };
        d.startDelete = [&controller](QObject*, QString id) { controller.startDelete(id); };
        d.cancelDelete = [&controller](QObject*) { controller.cancelDelete(); };
        d.deleteTarget = [&controller](QObject*) { return controller.deleteTarget(); };
        d.deletePending = [&controller](QObject*, MessageDeletionScope scope) {
            return controller.deletePendingMessage(scope);
        };
        d.showNotice = [&notices](const QString& text) { notices.push_back(text); };
        // The controller runs on this same clock, so one advance ages the message for both of
        // them.
        d.clock = &clock;
        MessageDeletion deletion(std::move(d));

        ASSERT_TRUE(deletion.canDeleteMessage(own));
        async::toFuture(deletion.confirmDeleteMessage(own)).then([] {}, [](std::exception_ptr) {});
        clock.pump();
        ASSERT_TRUE(deletion.dialog()->open());
        ASSERT_TRUE(deletion.dialog()->forEveryoneOffered());
        // Time moves only after the dialog has offered "for everyone". The choice is therefore
        // still accepted by the dialog, and the refusal has to come from the check made at
        // deletion.
        clock.advance(c.openFor);
        deletion.dialog()->chooseForEveryone();
        clock.pump();
        EXPECT_EQ(serverCalls, c.serverCalls);
        EXPECT_EQ(notices.empty(), !c.failureShown);
        EXPECT_FALSE(deletion.deleting());
        ASSERT_TRUE(controller.messages() && controller.messages()->size() == 1);
        // The message stays in the list in both cases; only the deletion mark tells them apart,
        // present after the server call and absent after the refusal.
        EXPECT_EQ(controller.messages()->front().deletedAt().has_value(), !c.failureShown);
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
