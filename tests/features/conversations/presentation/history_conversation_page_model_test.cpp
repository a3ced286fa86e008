/*
 * Drives the page model through a harness whose auth state, history, outbox, drafts, lifecycle and
 * clock each test sets by hand, and checks the mode, rows, composer and notices that result. Reads
 * and enqueues wait in queues until the test completes them, so a test can change the inputs while
 * one is still running. Auth, history and outbox changes made on an existing page are followed by
 * refresh(), while lifecycle, draft and language changes reach it without one. Where a test
 * completes a read or enqueue itself, it pumps the clock before checking the result.
 */
#include "features/conversations/presentation/history_conversation_page_model.h"

#include "core/localization/ui_language.h"
#include "history_conversation_test_support.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Mode = HistoryConversationPageModel::Mode;
using Timeline = HistoryConversationPageModel::Timeline;
using platform::AppLifecycleState;

// The shared peer message. Its last number places it in time: 0 here, so a message made with 1 or
// 2 is newer and is listed above it.
const ChatMessage fromPeer = Msg{QStringLiteral("h-1"), peer, QStringLiteral("olá"), 0}.make();

// The page's inputs → what it shows. A read the page asks for is answered with one peer message;
// the outbox holds one queued text of `me`.
TEST(HistoryConversationPage, InputsDecideWhatIsShown) {
    // A queued outbox record appears as a row whose id is "local:" followed by the record's uuid,
    // so record 1 is expected under this id.
    const QString queued = QStringLiteral("local:") + uuid(1);
    // Each case names only the inputs that differ from a restoring session with history,
    // conversation and outbox all present. Designated initializers must follow the order of these
    // fields, so a new field's place matters to the cases below.
    struct Case {
        const char* name;
        AuthState auth = AuthState::initial();
        bool signedOut = false;
        bool enabled = true;
        // The history and the outbox carry their own owners. A missing history owner leaves
        // nothing to show, while an outbox owner that is missing or of another generation removes
        // just the queued row.
        std::optional<StoredAuthenticatedSession> historyIdentity = identity;
        bool listed = true;
        AppLifecycleState lifecycle = AppLifecycleState::resumed;
        std::optional<StoredAuthenticatedSession> outboxOwner = identity;
        Mode mode;
        QStringList shown{};
    };
    // User and generation must both match for the live chat: me with generation 3 opens it, while
    // me with 4 or peer with 3 shows nothing. A home without a session never gets the live chat
    // here: it shows retained history, or nothing when history is off.
    const Case cases[] = {
        {.name = "restoring: history merged with the outbox, newest first", .mode = Mode::Retained,
         .shown = {queued, "h-1"}},
        {.name = "reconnecting", .auth = AuthState::reconnecting(), .mode = Mode::Retained, .shown = {queued, "h-1"}},
        {.name = "inactive window still shows", .lifecycle = AppLifecycleState::inactive, .mode = Mode::Retained,
         .shown = {queued, "h-1"}},
        {.name = "signed in: the live chat", .auth = AuthState::signedIn(me, 3), .mode = Mode::LiveChat},
        {.name = "signed in, home without a session", .auth = AuthState::signedIn(me, 3), .signedOut = true,
         .mode = Mode::Retained, .shown = {queued, "h-1"}},
        {.name = "signed in under another generation", .auth = AuthState::signedIn(me, 4), .mode = Mode::Nothing},
        {.name = "signed in as another user", .auth = AuthState::signedIn(peer, 3), .mode = Mode::Nothing},
        {.name = "signed out", .auth = AuthState::signedOut(), .mode = Mode::Nothing},
        {.name = "retained history refused", .auth = AuthState::explicitOperation(), .mode = Mode::Nothing},
        {.name = "no history open", .historyIdentity = std::nullopt, .mode = Mode::Nothing},
        {.name = "conversation not in the history", .listed = false, .mode = Mode::Nothing},
        {.name = "in the background", .lifecycle = AppLifecycleState::hidden, .mode = Mode::Background},
        {.name = "outbox of another generation", .outboxOwner = StoredAuthenticatedSession{me, 2},
         .mode = Mode::Retained, .shown = {"h-1"}},
        {.name = "outbox unbound", .outboxOwner = std::nullopt, .mode = Mode::Retained, .shown = {"h-1"}},
        {.name = "history off", .enabled = false, .mode = Mode::LiveChat},
        {.name = "history off, home without a session", .signedOut = true, .enabled = false, .mode = Mode::Nothing},
    };
    for (const Case& c : cases) {
        // A new harness for each case keeps reads and rows from leaking into the next. The inputs
        // are set before the page is made, because the case never calls refresh().
        PageHarness h;
        h.auth = c.auth;
        h.enabled = c.enabled;
        h.history.identity = c.historyIdentity;
        if (!c.listed) h.history.conversations.clear();
        h.lifecycle.setState(c.lifecycle);
        h.outbox = LocalOutboxView{c.outboxOwner, true, {record(1, QStringLiteral("fila"), 9)}};
        auto page = h.page(c.signedOut);
        // Not every mode asks for a read, so one is answered only if it is waiting. The size check
        // below then proves that answering it did not start another.
        if (!h.reads.empty()) h.answerRead({fromPeer});
        EXPECT_EQ(page->mode(), c.mode) << c.name;
        EXPECT_EQ(shownIds(*page), c.shown) << c.name;
        EXPECT_EQ(h.reads.size(), 0u) << c.name;
    }
}

// Two reads overlap here: the older page asked for by readMore() and the newest page asked for
// after the revision changes. They are answered in the order they were asked.
TEST(HistoryConversationPage, StaleReadsAreDroppedAndANewRevisionReadsTheNewestPageAgain) {
    PageHarness h;
    auto page = h.page();
    h.answerRead({fromPeer}, QStringLiteral("older"));
    page->readMore();
    ASSERT_EQ(h.readTokens.back(), QStringLiteral("older"));

    // The history moves on while the older page is read: the page in flight is dropped.
    h.history.localRevision = 2;
    // The new revision empties the rows at once and asks for a page without a token, which means
    // the newest one.
    page->refresh();
    EXPECT_EQ(h.readTokens.back(), std::nullopt);
    EXPECT_TRUE(shownIds(*page).isEmpty());
    // This answers the older page, still first in the queue. The timeline stays Blank rather than
    // Empty because the newest page is still awaited.
    h.answerRead({Msg{QStringLiteral("h-0"), peer, QStringLiteral("velha"), 0}.make()});
    EXPECT_TRUE(shownIds(*page).isEmpty());
    EXPECT_EQ(page->timeline(), Timeline::Blank);

    h.answerRead({Msg{QStringLiteral("h-2"), peer, QStringLiteral("nova"), 1}.make(), fromPeer});
    EXPECT_EQ(shownIds(*page), (QStringList{"h-2", "h-1"}));

    // A read answered after the conversation left the history is dropped too.
    h.history.localRevision = 3;
    page->refresh();
    // The conversation goes after the read has started and without a refresh, so the answer itself
    // has to be checked against the current history.
    h.history.conversations.clear();
    h.answerRead({fromPeer});
    EXPECT_EQ(page->mode(), Mode::Retained);  // refresh not called yet: the binding alone decides
    EXPECT_TRUE(shownIds(*page).isEmpty());
}

TEST(HistoryConversationPage, AFailedReadOffersARetryThatReadsAgain) {
    PageHarness h;
    auto page = h.page();
    auto c = h.reads.front();
    h.reads.pop_front();
    // The error reaches the page when the clock is pumped. Retry is a state of its own, distinct
    // from the Empty that a successful read without messages gives below.
    c.completeError(std::make_exception_ptr(std::runtime_error("worker_unavailable")));
    h.clock.pump();
    EXPECT_EQ(page->timeline(), Timeline::Retry);
    page->retryRead();
    h.answerRead({});
    EXPECT_EQ(page->timeline(), Timeline::Empty);
}

TEST(HistoryConversationPage, LeavingTheForegroundDropsTheMessagesAndComingBackReadsTheNewestPage) {
    PageHarness h;
    auto page = h.page();
    h.answerRead({fromPeer}, QStringLiteral("older"));
    page->readMore();

    // No refresh() follows: the page reacts to the lifecycle itself and drops its rows while the
    // older page is still being read.
    h.lifecycle.setState(AppLifecycleState::hidden);
    EXPECT_EQ(page->mode(), Mode::Background);
    EXPECT_TRUE(page->rows().empty());
    h.answerRead({Msg{QStringLiteral("h-0"), peer}.make()});  // the older page, too late
    EXPECT_TRUE(page->rows().empty());

    h.lifecycle.setState(AppLifecycleState::resumed);
    // The last token was "older" before the page went to the background. An empty one shows that
    // reading starts over instead of continuing from there.
    EXPECT_EQ(h.readTokens.back(), std::nullopt);
    h.answerRead({fromPeer});
    EXPECT_EQ(shownIds(*page), QStringList{"h-1"});
}

TEST(HistoryConversationPage, TheRetainedScreenHoldsWhileTheHistoryFinishesItsReadAfterSignIn) {
    PageHarness h;
    auto page = h.page();
    h.answerRead({fromPeer});

    h.auth = AuthState::signedIn(me, 3);
    // Signed in with a matching identity would give the live chat, but a history that is still
    // reading keeps the retained screen and its rows until the read ends.
    h.history.reading = true;
    page->refresh();
    EXPECT_EQ(page->mode(), Mode::Retained);
    EXPECT_EQ(shownIds(*page), QStringList{"h-1"});

    h.history.reading = false;
    page->refresh();
    EXPECT_EQ(page->mode(), Mode::LiveChat);
}

TEST(HistoryConversationPage, SendQueuesTheTrimmedTextAndClearsOnlyWhatIsUnchanged) {
    PageHarness h;
    auto page = h.page();
    h.answerRead({});
    // The draft is looked up under the owner's full key, made from the environment, the identity
    // and the conversation id.
    const QString key = localConversationDraftKey(h.environment, identity, chatId);

    // Nothing is queued for blank text, while the outbox is not ready, or while a send runs.
    page->setComposerText(QStringLiteral("   "));
    page->send();
    h.outbox.ready = false;
    page->setComposerText(QStringLiteral(" oi "));
    page->send();
    EXPECT_TRUE(h.enqueued.empty());
    h.outbox.ready = true;
    EXPECT_EQ(h.drafts->textFor(key), QStringLiteral(" oi "));

    page->send();
    // The first enqueue is not yet complete, so this second call must add nothing. The outbox gets
    // "oi", while the draft handed along keeps its spaces as " oi ".
    page->send();
    ASSERT_EQ(h.enqueued, std::vector<QString>{QStringLiteral("oi")});
    EXPECT_EQ(h.sentDrafts, std::vector<QString>{QStringLiteral(" oi ")});
    EXPECT_TRUE(page->sending());
    h.enqueues.front().complete(Msg{QStringLiteral("local:x"), me, QStringLiteral("oi")}.make());
    h.enqueues.pop_front();
    h.clock.pump();
    EXPECT_EQ(page->composerText(), QString());
    EXPECT_EQ(h.drafts->textFor(key), QString());
    EXPECT_FALSE(page->sending());

    // Text typed while the send runs is the next message: composer and draft keep it.
    page->setComposerText(QStringLiteral("um"));
    page->send();
    // The composer now holds "dois" while "um" is being queued. Clearing on completion without
    // comparing the text would lose it.
    page->setComposerText(QStringLiteral("dois"));
    h.enqueues.front().complete(Msg{QStringLiteral("local:y"), me, QStringLiteral("um")}.make());
    h.enqueues.pop_front();
    h.clock.pump();
    EXPECT_EQ(page->composerText(), QStringLiteral("dois"));
    EXPECT_EQ(h.drafts->textFor(key), QStringLiteral("dois"));

    // A failed enqueue keeps both and says so.
    page->send();
    h.enqueues.front().completeError(std::make_exception_ptr(LocalOutboxException(QStringLiteral("outbox_full"))));
    h.enqueues.pop_front();
    h.clock.pump();
    EXPECT_EQ(page->composerText(), QStringLiteral("dois"));
    EXPECT_EQ(h.drafts->textFor(key), QStringLiteral("dois"));
    // Exactly one notice in the whole test, so the successful sends gave none, and it carries
    // interface wording instead of the error's code.
    EXPECT_EQ(h.notices, std::vector<QString>{QStringLiteral("Não foi possível guardar a mensagem. Tente novamente.")});
    EXPECT_FALSE(page->sending());
}

// The deletion paths and the list clear a draft by the bare conversation id; the page keeps its
// draft under the owner's full key, and both name the same draft.
TEST(HistoryConversationPage, ADraftClearedByTheConversationIdEmptiesTheComposer) {
    PageHarness h;
    auto page = h.page();
    h.answerRead({});
    page->setComposerText(QStringLiteral("rascunho"));
    EXPECT_EQ(h.drafts->textFor(chatId), QStringLiteral("rascunho"));

    // The composer empties without a refresh(), so the page must be listening to the draft store.
    h.drafts->clear(chatId);
    EXPECT_EQ(page->composerText(), QString());
    EXPECT_EQ(h.drafts->textFor(localConversationDraftKey(h.environment, identity, chatId)), QString());

    // A store made afresh for the same owner is the one read and written from the next refresh on;
    // the old one no longer reaches the composer.
    const std::shared_ptr<ConversationDrafts> old = h.drafts;
    h.drafts = std::make_shared<ConversationDrafts>(conversationDraftPrefix(h.environment, identity));
    h.drafts->update(chatId, QStringLiteral("novo"));
    page->refresh();
    EXPECT_EQ(page->composerText(), QStringLiteral("novo"));
    old->update(chatId, QStringLiteral("antigo"));
    EXPECT_EQ(page->composerText(), QStringLiteral("novo"));
    page->setComposerText(QStringLiteral("novo!"));
    EXPECT_EQ(h.drafts->textFor(chatId), QStringLiteral("novo!"));
}

// The day and time labels are made by the view-model: a change of language makes them again.
TEST(HistoryConversationPage, DayAndTimeLabelsFollowTheInterfaceLanguage) {
    PageHarness h;
    auto page = h.page();
    h.answerRead({Msg{QStringLiteral("h-1"), peer, QStringLiteral("oi"), 0}.make()});
    ASSERT_EQ(page->rows().size(), 1u);
    // A copy, not a reference, because the rows are made again when the language changes and the
    // Portuguese labels are needed for comparison.
    const HistoryMessageRow portuguese = page->rows().front();
    {
        ::trivalo::testing::InterfaceLanguage english(true);
        EXPECT_EQ(page->rows().front().dayLabel, localization::translate(portuguese.dayLabel));
        EXPECT_NE(page->rows().front().dayLabel, portuguese.dayLabel);
        EXPECT_NE(page->rows().front().time, portuguese.time);
    }
    // The English setting ended with its scope, so the labels must have been made again in
    // Portuguese.
    EXPECT_EQ(page->rows().front().dayLabel, portuguese.dayLabel);
    EXPECT_EQ(page->rows().front().time, portuguese.time);
}

TEST(HistoryConversationPage, SearchMatchesContentAndTheLocationLabel) {
    PageHarness h;
    auto page = h.page();
    // The second message's content holds no "locali", so finding it by that word proves that the
    // label shown for a point is searched as well.
    h.answerRead({Msg{QStringLiteral("h-text"), peer, QStringLiteral("Bom Dia"), 2}.make(),
                  Msg{QStringLiteral("h-point"), peer, QStringLiteral("geo:38.700000,-9.100000"), 1}.make(), fromPeer});
    page->openSearch();
    struct Case {
        const char* query;
        QStringList shown;
        Timeline timeline;
    };
    // Queries are trimmed and ignore case: " DIA " finds "Bom Dia", and blanks alone filter
    // nothing. No match gives NotFound, which is kept apart from an empty conversation.
    const Case cases[] = {{"  ", {"h-text", "h-point", "h-1"}, Timeline::List},
                          {" DIA ", {"h-text"}, Timeline::List},
                          {"locali", {"h-point"}, Timeline::List},
                          {"nada", {}, Timeline::NotFound}};
    for (const Case& c : cases) {
        // The same page takes each query in turn, so every search must start from all messages:
        // "locali" finds h-point although the query before it had hidden that row.
        page->setSearchText(QString::fromUtf8(c.query));
        EXPECT_EQ(shownIds(*page), c.shown) << c.query;
        EXPECT_EQ(page->timeline(), c.timeline) << c.query;
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
