/*
 * Checks at model level, without QML, when the chat page offers its structured entries and where a
 * poll, vote, contact or map point goes. The harness's fields stand for the surroundings, such as
 * sign-in, connection, route and message list, and it records each opened editor, submit and
 * scroll. A test sets the fields, builds the page, triggers an action, completes the recorded
 * answer and pumps the clock so that the page's waiting code goes on. Callbacks handed to an
 * editor are kept by the harness and can be called again later, after the chat has changed.
 */
#include "features/conversations/presentation/chat/structured/chat_structured_messages.h"

#include "structured_test_support.h"
#include "features/conversations/presentation/chat/composer/chat_composer_model.h"

#include <gtest/gtest.h>

#include <deque>

namespace trivalo::conversations::testing {
namespace {

TEST(ChatPolls, TheEditorHoldsThePageUntilItClosesAndSendsNothingWhenLeft) {
    StructuredHarness h;
    auto page = h.structuredPage();
    EXPECT_TRUE(page->composer()->pollEnabled());
    page->composer()->choosePoll();
    ASSERT_EQ(h.editors.size(), 1u);
    // One composing page at a time: the structured entries are off while it is open.
    EXPECT_FALSE(page->structuredAllowed());
    EXPECT_FALSE(page->composer()->pollEnabled());
    // Calls the page directly, past the composer's disabled entry, so the page itself has to
    // refuse a second editor.
    page->openPollEditor();
    EXPECT_EQ(h.editors.size(), 1u);

    // Completing this answer stands for the editor closing. The page frees its entries only when
    // the pump lets its waiting code run on.
    h.editors.back().complete();
    h.clock.pump();
    EXPECT_TRUE(page->structuredAllowed());
    EXPECT_TRUE(h.created.empty());
}

// Each case breaks one condition on a fresh harness and page, so a refusal has a single cause and
// nothing carries over to the next case.
TEST(ChatPolls, TheEditorOpensOnlyFromAChatThatCouldSendIt) {
    struct Case {
        const char* name;
        // Takes the page as well as the harness, since an open search is the page's own state
        // while the other cases change harness fields.
        std::function<void(StructuredHarness&, ChatPageModel&)> arrange;
    };
    const Case cases[] = {
        {"replying", [](StructuredHarness& h, ChatPageModel&) { h.snapshot.replyTarget = Msg{QStringLiteral("m1")}.make(); }},
        {"editing", [](StructuredHarness& h, ChatPageModel&) {
             h.snapshot.editTarget = Msg{QStringLiteral("m1"), me}.make();
         }},
        {"connection unavailable", [](StructuredHarness& h, ChatPageModel&) { h.available = false; }},
        {"route covered", [](StructuredHarness& h, ChatPageModel&) { h.routeCurrent = false; }},
        {"searching", [](StructuredHarness&, ChatPageModel& page) { page.openSearch(); }},
        {"signed out", [](StructuredHarness& h, ChatPageModel&) { h.auth = AuthState::signedOut(); }},
    };
    for (const Case& c : cases) {
        StructuredHarness h;
        auto page = h.structuredPage();
        // Runs after the page is built, with no rebuild() afterwards, so openPollEditor() has to
        // notice the change at the moment of the call.
        c.arrange(h, *page);
        page->openPollEditor();
        EXPECT_TRUE(h.editors.empty()) << c.name;
    }
}

TEST(ChatPolls, ASubmitSendsThroughTheControllerOnlyWhileTheChatIsStillTheOneItOpenedFrom) {
    StructuredHarness h;
    auto page = h.structuredPage();
    page->openPollEditor();
    ASSERT_EQ(h.editorSubmits.size(), 1u);

    // Calls the submit callback the page gave to its editor. The creation is recorded before the
    // task is awaited, and the task then stays open until h.creations.back() is completed.
    QCoro::Task<void> sending = h.editorSubmits[0](QStringLiteral("Onde?"),
                                                   {QStringLiteral("Praia"), QStringLiteral("Serra")}, uuid(7));
    ASSERT_EQ(h.created.size(), 1u);
    EXPECT_EQ(h.created[0].clientId, uuid(7));
    EXPECT_EQ(h.created[0].question, QStringLiteral("Onde?"));
    h.creations.back().complete();
    // outcome() gives an empty text for success and the error's message for a failure.
    EXPECT_EQ(h.outcome(std::move(sending)), QString());
    EXPECT_EQ(h.scrolls, (std::vector<bool>{true}));  // the new poll comes into view

    // A reply chosen meanwhile, then a sign-out: the same editor's next submits are refused.
    h.snapshot.replyTarget = Msg{QStringLiteral("m1")}.make();
    EXPECT_EQ(h.outcome(h.editorSubmits[0](QStringLiteral("Onde?"), {QStringLiteral("a"), QStringLiteral("b")}, uuid(8))),
              QString::fromUtf8("Conversa indisponível"));
    // The reply is cleared first, so the sign-out alone causes the next refusal.
    h.snapshot.replyTarget.reset();
    h.auth = AuthState::signedOut();
    EXPECT_EQ(h.outcome(h.editorSubmits[0](QStringLiteral("Onde?"), {QStringLiteral("a"), QStringLiteral("b")}, uuid(9))),
              QString::fromUtf8("Conversa indisponível"));
    EXPECT_EQ(h.created.size(), 1u);

    // An editor that outlives its chat refuses too.
    page.reset();
    // The callback outlives the page here, so it has to find out that the page is gone before
    // using it. It then reports the same error as a changed chat.
    EXPECT_EQ(h.outcome(h.editorSubmits[0](QStringLiteral("Onde?"), {QStringLiteral("a"), QStringLiteral("b")}, uuid(10))),
              QString::fromUtf8("Conversa indisponível"));
    EXPECT_EQ(h.created.size(), 1u);
}

TEST(ChatPolls, CardsVoteThroughTheControllerOnlyWhereTheRowMay) {
    StructuredHarness h;
    // The user has already chosen o2, the row at index 1. The card still takes a vote for o1,
    // because a choice may be changed.
    h.snapshot = listOf({pollMessage(QStringLiteral("poll-1"), QStringLiteral("o2"))});
    auto page = h.structuredPage();
    PollCardModel* card = page->pollCards()->card(QStringLiteral("poll-1"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->votable());
    EXPECT_EQ(card->optionRows()[1].selected, true);

    card->vote(QStringLiteral("o1"));
    EXPECT_EQ(h.votes, (std::vector<std::pair<QString, QString>>{{QStringLiteral("poll-1"), QStringLiteral("o1")}}));
    // The error reaches the card with the pump on the next line; until then the vote counts as
    // pending.
    h.voteAnswers.back().completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Poll unavailable."))));
    h.clock.pump();
    EXPECT_TRUE(card->voteFailed());

    // The card's state follows the message across builds; the server's answer arrives as a new record.
    h.snapshot = listOf({pollMessage(QStringLiteral("poll-1"), QStringLiteral("o1"))});
    // The rebuild must hand back the same card object for the same message id, checked by pointer.
    // A new object would lose the failure line and leave the view with a stale pointer.
    page->rebuild();
    EXPECT_EQ(page->pollCards()->card(QStringLiteral("poll-1")), card);
    // A new record does not clear the failure, even though it now shows o1, the very option that
    // was voted for.
    EXPECT_TRUE(card->voteFailed());
    EXPECT_TRUE(card->optionRows()[0].selected);

    // Selecting messages or losing the connection takes the vote away.
    page->setSelection(true, {});
    EXPECT_FALSE(card->votable());
    page->setSelection(false, {});
    EXPECT_TRUE(card->votable());
    h.available = false;
    // The connection is a harness field, so the test rebuilds the page after changing it.
    // setSelection() above takes effect without that.
    page->rebuild();
    EXPECT_FALSE(card->votable());

    // A list read again is empty for a moment: the failure waits for the message to be back.
    h.available = true;
    h.snapshot = listOf({pollMessage(QStringLiteral("poll-2"))});
    page->rebuild();
    // poll-1 is not in this list, yet its card is kept because it still has a failure to show.
    // Dropping it here would lose the line when the message returns.
    EXPECT_EQ(page->pollCards()->card(QStringLiteral("poll-1")), card);
    h.snapshot = listOf({pollMessage(QStringLiteral("poll-1"), QStringLiteral("o1"))});
    page->rebuild();
    EXPECT_EQ(page->pollCards()->card(QStringLiteral("poll-1")), card);
    EXPECT_TRUE(card->voteFailed());
    // A card with nothing left to show goes with its message.
    EXPECT_EQ(page->pollCards()->card(QStringLiteral("poll-2")), nullptr);
}

TEST(ChatContactCards, TheSharePageIsOfferedWithTheRemoteServicesAndScrollsOnlyForAStillCurrentChat) {
    {
        StructuredHarness h;  // no contact page plugged in: no entry
        auto page = h.structuredPage();
        EXPECT_FALSE(page->composer()->contactEnabled());
    }
    {
        StructuredHarness h;
        h.withContactPage = true;
        // The contact page is plugged in this time, so the mode alone switches the entry off.
        h.apiMode = false;
        auto page = h.structuredPage();
        EXPECT_FALSE(page->composer()->contactEnabled());
    }
    StructuredHarness h;
    h.withContactPage = true;
    auto page = h.structuredPage();
    EXPECT_TRUE(page->composer()->contactEnabled());
    page->composer()->chooseContact();
    ASSERT_EQ(h.contactInputs.size(), 1u);
    // The contact page gets the conversation together with a check it can call later, so it can
    // ask whether the chat is still the right one.
    EXPECT_EQ(h.contactInputs[0].conversation.id, chatId);
    EXPECT_TRUE(h.contactInputs[0].isCurrent());
    // The answer true makes the page scroll once, as its chat is still current.
    h.contactPages.back().complete(true);
    h.clock.pump();
    EXPECT_EQ(h.scrolls, (std::vector<bool>{true}));

    // The entry works again because the first contact page has been completed.
    page->composer()->chooseContact();
    h.snapshot.replyTarget = Msg{QStringLiteral("m1")}.make();
    // The reply was chosen after this page opened, so its check turns false. The page also answers
    // true, but the chat has changed and the count of scrolls stays at one.
    EXPECT_FALSE(h.contactInputs[1].isCurrent());
    h.contactPages.back().complete(true);
    h.clock.pump();
    EXPECT_EQ(h.scrolls.size(), 1u);
}

TEST(ChatPoints, APointGoesThroughTheOutboxWithTheHistoryAndStraightToTheControllerWithout) {
    // The result is dereferenced at once, so the numbers have to be ones fromCoordinates()
    // accepts.
    const ChatMapPoint point = ChatMapPoint::fromCoordinates(-23.5, -46.625)->withPlaceName(QStringLiteral("Sé"));
    {
        StructuredHarness h;  // no location editor: the entry stays off
        auto page = h.structuredPage();
        EXPECT_FALSE(page->composer()->locationEnabled());
    }
    StructuredHarness h;
    h.withLocationEditor = true;
    auto page = h.structuredPage();
    EXPECT_TRUE(page->composer()->locationEnabled());
    page->composer()->chooseLocation();
    ASSERT_EQ(h.locationInputs.size(), 1u);
    EXPECT_EQ(h.locationInputs[0].conversationTitle, QStringLiteral("Ana"));

    // With the history on, the point is put in the outbox as message text, and the task waits for
    // the outbox's answer.
    QCoro::Task<void> queued = h.locationInputs[0].sendPoint(point, uuid(5));
    ASSERT_EQ(h.enqueued, (std::vector<QString>{point.content()}));
    // The outbox answers with a local message whose id is built from uuid(6), not from the uuid(5)
    // the editor passed. That still counts as success.
    h.enqueues.back().complete(Msg{QStringLiteral("local:") + uuid(6), me, point.content()}.make());
    EXPECT_EQ(h.outcome(std::move(queued)), QString());
    EXPECT_EQ(h.scrolls, (std::vector<bool>{true}));

    h.outbox.ready = false;
    EXPECT_EQ(h.outcome(h.locationInputs[0].sendPoint(point, uuid(5))), QString::fromUtf8("Histórico indisponível"));
    // The outbox is made ready again so that the sign-out is the only reason for the next refusal,
    // which carries a different text.
    h.outbox.ready = true;
    h.auth = AuthState::signedOut();
    EXPECT_EQ(h.outcome(h.locationInputs[0].sendPoint(point, uuid(5))), QString::fromUtf8("Conversa indisponível"));
    EXPECT_EQ(h.enqueued.size(), 1u);  // nothing more reached the outbox
}

TEST(ChatPoints, TheLocalConfigurationSendsThePointWithTheEditorsClientId) {
    StructuredHarness h;
    h.apiMode = false;
    h.historyEnabled = false;
    h.withLocationEditor = true;
    auto page = h.structuredPage();
    // Goes straight to the page with the action as an int, so the composer's entry plays no part
    // here.
    page->createStructuredMessage(int(ChatAttachmentAction::location));
    ASSERT_EQ(h.locationInputs.size(), 1u);
    const ChatMapPoint point = *ChatMapPoint::fromCoordinates(1, 2);

    QCoro::Task<void> sent = h.locationInputs[0].sendPoint(point, uuid(3));
    // With the history off, the same text goes to the direct send.
    ASSERT_EQ(h.sentDirect, (std::vector<QString>{point.content()}));
    // The direct send answers false without throwing, and the callback turns that into the error
    // "Envio pendente", so the editor does not take it for a sent point.
    h.directSends.back().complete(false);
    EXPECT_EQ(h.outcome(std::move(sent)), QStringLiteral("Envio pendente"));

    // Closing the editor frees the page again.
    h.locationEditors.back().complete();
    h.clock.pump();
    EXPECT_TRUE(page->structuredAllowed());
}

}  // namespace
}  // namespace trivalo::conversations::testing
