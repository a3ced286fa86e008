/*
 * Drives the contact card of a chat message, its call question and its sheet against a harness
 * that holds back the answers of the server. A test makes a card, answers or fails the oldest
 * waiting request, lets pending work settle and then looks at the card, the notices and the
 * requests left over. An answered read leaves the queue, so the size of h.reads counts reads still
 * waiting, not reads made so far. The session, the mode and the messages live in the harness and
 * can be changed between a request and its answer, which is how outdated answers are tested.
 */
#include "contact_cards_test_support.h"

#include "base/json_reading.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// ---- what a card shows and reads -------------------------------------------------------------

TEST(ChatContactCard, WhatEachHostStateShowsAndWhetherThePreviewIsRead) {
    // Inputs first, from the session to the shared person, then what the card must show. The last
    // field counts the preview reads waiting right after the card was made.
    struct Case {
        const char* name;
        bool signedIn;
        bool api;
        bool interactive;
        bool readOnly;
        QString person;
        bool rendered;
        QString link;
        bool headerEnabled;
        bool actionsShown;
        bool actionsEnabled;
        int reads;
    };
    // The preview is read just in the first row: it takes a signed-in user, API mode, an
    // interactive card that is not read-only and a person other than the user. Local mode shows
    // that enabled actions do not depend on a read. Signed out, the card is rendered in the
    // read-only row but not in the other.
    const std::vector<Case> cases{
        {"another person", true, true, true, false, cardPerson, true, "Ver contato", true, true, true, 1},
        {"the user's own card", true, true, true, false, cardMe, true, "Ver contato", true, false, false, 0},
        {"selecting", true, true, false, false, cardPerson, true, "Ver contato", false, true, false, 0},
        {"local mode", true, false, true, false, cardPerson, true, "Ver contato", true, true, true, 0},
        {"read-only", true, true, true, true, cardPerson, true, "Contato compartilhado", false, false, false, 0},
        {"signed out", false, true, true, false, cardPerson, false, "Contato compartilhado", false, false, false, 0},
        {"signed out, read-only", false, true, true, true, cardPerson, true, "Contato compartilhado", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardHarness h;
        if (!c.signedIn) h.identity.reset();
        h.api = c.api;
        // Replaces the message before the card is made, because the number of reads depends on
        // whose card it finds.
        h.messages.insert_or_assign(QStringLiteral("card-client-1"), cardMessage(c.person));
        auto card = h.card(c.interactive, c.readOnly);
        EXPECT_EQ(card->rendered(), c.rendered);
        EXPECT_EQ(card->linkText(), c.link);
        EXPECT_EQ(card->headerEnabled(), c.headerEnabled);
        EXPECT_EQ(card->actionsShown(), c.actionsShown);
        EXPECT_EQ(card->actionsEnabled(), c.actionsEnabled);
        EXPECT_EQ(int(h.reads.size()), c.reads);
        // The name the card came with is there in each state, even when the card is not rendered.
        EXPECT_EQ(card->shownName(), QStringLiteral("Bia"));
    }
}

TEST(ChatContactCard, AnUnavailableAnswerDisablesTheActionsButNotTheSheetAnyOtherFailureKeepsThem) {
    struct Case {
        std::optional<int> status;  // none: a failure without an HTTP answer
        bool unavailable;
    };
    // 403, 404 and 410 say that this contact cannot be had, so calling, messaging and saving make
    // no sense. 401, 500 and an answer that cannot be parsed say nothing about the contact itself,
    // so the actions stay.
    for (const Case& c : std::vector<Case>{{403, true}, {404, true}, {410, true}, {401, false}, {500, false}, {std::nullopt, false}}) {
        SCOPED_TRACE(c.status.value_or(0));
        CardHarness h;
        auto card = h.card();
        ASSERT_EQ(h.reads.size(), 1u);
        if (c.status) {
            h.fail(*c.status);
        } else {
            h.failWith(std::make_exception_ptr(formatting::FormatException(QStringLiteral("Cartão de contato inválido."))));
        }
        EXPECT_EQ(card->unavailable(), c.unavailable);
        EXPECT_EQ(card->actionsEnabled(), !c.unavailable);
        EXPECT_EQ(card->saveButtonShown(), !c.unavailable);
        // The header opens the sheet, which makes its own read and can explain the failure, so it
        // stays enabled in both kinds of failure.
        EXPECT_TRUE(card->headerEnabled());
        // A failed read shows the card's own name, without phone or picture.
        EXPECT_EQ(card->shownName(), QStringLiteral("Bia"));
        EXPECT_EQ(card->phone(), QString());
        EXPECT_EQ(card->avatarUrl(), QString());
    }
}

TEST(ChatContactCard, TheServerReadNameAndSavedStateReplaceTheCardsOwn) {
    CardHarness h;
    auto card = h.card();
    h.answer(readCard(QStringLiteral("Beatriz Souza"), true));
    EXPECT_EQ(card->shownName(), QStringLiteral("Beatriz Souza"));
    EXPECT_EQ(card->phone(), QStringLiteral("+5511988887777"));
    EXPECT_TRUE(card->saved());
    EXPECT_EQ(card->saveButtonText(), QStringLiteral("Ver contato salvo"));
}

TEST(ChatContactCard, OnePreviewServesEveryCardOfTheMessageAndGoesWithTheLast) {
    CardHarness h;
    auto first = h.card();
    // Made while the first card's read is still waiting; it joins that read instead of starting
    // another.
    auto second = h.card();
    EXPECT_EQ(h.reads.size(), 1u);
    h.answer(readCard());
    EXPECT_EQ(second->shownName(), QStringLiteral("Bia Souza"));
    // The preview is kept under the message and the person together and lives as long as a card
    // uses it. Dropping one of two cards must not take it from the other.
    first.reset();
    EXPECT_TRUE(h.cards->preview({cardMessageId, cardPerson}).has_value());
    second.reset();
    EXPECT_FALSE(h.cards->preview({cardMessageId, cardPerson}).has_value());
}

TEST(ChatContactCard, AnotherSessionReadsThePreviewAgainAndASignOutLetsItGo) {
    CardHarness h;
    auto card = h.card();
    h.answer(readCard(QStringLiteral("Bia Souza"), true));
    // The same user with another session number counts as another session, so comparing the user
    // id alone would not be enough.
    h.identity = auth::AuthenticatedSessionIdentity{cardMe, 4};
    h.cards->refresh();
    ASSERT_EQ(h.reads.size(), 1u);
    // The saved mark falls back at once, before the new read is answered.
    EXPECT_FALSE(card->saved());  // not the new session's answer
    h.answer(readCard(QStringLiteral("Bia Souza"), false));
    EXPECT_EQ(card->shownName(), QStringLiteral("Bia Souza"));
    h.identity.reset();
    h.cards->refresh();
    // Signing out leaves no read waiting, drops the preview and stops the card from being
    // rendered.
    EXPECT_TRUE(h.reads.empty());
    EXPECT_FALSE(h.cards->preview({cardMessageId, cardPerson}).has_value());
    EXPECT_FALSE(card->rendered());
}

TEST(ChatContactCard, LayoutRules) {
    struct Case {
        double width;
        double scale;
        bool compactHeader;
        bool sideBySide;
    };
    // The comments on the rows imply a base text of 14 px: 1.3 gives 18.2 px and 1.28 gives 17.92
    // px. The header turns compact when the text is above a limit between those two and the width
    // is below 270, both at once. Two actions side by side need 190 px at normal scale and more
    // with larger text, as the last row shows.
    const std::vector<Case> cases{
        {288, 1.0, false, true},    // the card's own width
        {189, 1.0, false, false},   // a narrow bubble stacks the actions
        {190, 1.0, false, true},
        {269, 1.3, true, true},     // 18.2 px text on a header under 270 px
        {270, 1.3, false, true},
        {269, 1.28, false, true},   // 17.92 px: the header keeps its line
        {260, 1.5, true, false},    // 21 px text needs 273 px for two actions
    };
    CardHarness h;
    auto card = h.card();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // One card serves all rows, so width and scale are both set anew each time; otherwise a
        // row would inherit a value from the row before.
        card->setAvailableWidth(c.width);
        card->setTextScale(c.scale);
        EXPECT_EQ(card->compactHeader(), c.compactHeader);
        EXPECT_EQ(card->actionsSideBySide(), c.sideBySide);
    }
}

// ---- the call ----------------------------------------------------------------------------------

TEST(ChatContactCard, TheCallQuestionNamesThePersonTheServerReadNotTheSendersName) {
    CardHarness h;
    // The sender chose the name in the message, so the question must show whom the server says
    // will be called. The two names differ here to tell which one was used.
    h.messages.insert_or_assign(QStringLiteral("card-client-1"), cardMessage(cardPerson, QStringLiteral("Banco Oficial")));
    auto card = h.card();
    h.answer(readCard(QStringLiteral("Bia Souza")));
    card->call();
    h.settle();
    EXPECT_TRUE(h.cards->callQuestionOpen());
    EXPECT_EQ(h.cards->callQuestion(), QStringLiteral("Ligar para Bia Souza?"));
    // Declining ends the action that waits for an answer, so nothing is left pending when the
    // harness goes.
    h.cards->answerCall(false);
    h.settle();
}

TEST(ChatContactCard, TheCallQuestionHasItsOwnEnglishForm) {
    // Declared before the harness, so the texts below are made under it and it outlives the
    // objects that use it.
    const ::trivalo::testing::InterfaceLanguage english(true);
    CardHarness h;
    auto card = h.card();
    h.answer(readCard(QStringLiteral("Bia Souza")));
    card->call();
    h.settle();
    EXPECT_EQ(h.cards->callQuestion(), QStringLiteral("Call Bia Souza?"));
    EXPECT_EQ(h.cards->callText(), QStringLiteral("Call"));
    EXPECT_EQ(h.cards->cancelText(), QStringLiteral("Cancel"));
    h.cards->answerCall(false);
    h.settle();
}

TEST(ChatContactCard, WithoutAReadNameTheQuestionUsesTheCardsOwn) {
    CardHarness h;
    // Local mode makes no preview read, so there is no server name to put in the question.
    h.api = false;
    auto card = h.card();
    card->call();
    h.settle();
    EXPECT_EQ(h.cards->callQuestion(), QStringLiteral("Ligar para Bia?"));
    h.cards->answerCall(false);
    h.settle();
}

TEST(ChatContactCard, CancellingTheCallOnlyFreesTheCard) {
    CardHarness h;
    auto card = h.card();
    h.answer(readCard());
    card->call();
    h.settle();
    EXPECT_TRUE(card->busy());
    EXPECT_FALSE(card->actionsEnabled());
    // With the question still open this second call is dropped. Had it been queued, the card would
    // not be free after the single answer below.
    card->call();  // one action at a time
    h.settle();
    h.cards->answerCall(false);
    h.settle();
    EXPECT_FALSE(card->busy());
    // Declining is no failure: it brings neither a notice nor a new read of the preview.
    EXPECT_TRUE(h.reads.empty());
    EXPECT_TRUE(h.notices.isEmpty());
}

TEST(ChatContactCard, ACallThatCannotStartSaysSoAndReadsThePreviewAgain) {
    CardHarness h;
    auto card = h.card();
    h.answer(readCard());
    card->call();
    h.settle();
    // Confirming does not call yet. The contact is read once more first, so a card that has become
    // unavailable since the preview can still be caught.
    h.cards->answerCall(true);
    h.settle();
    ASSERT_EQ(h.reads.size(), 1u);  // the re-read before calling
    h.answer(readCard());
    // No call controller: the start never happens.
    EXPECT_TRUE(h.calls.isEmpty());
    EXPECT_EQ(h.notices, QStringList{QStringLiteral("Não foi possível iniciar a ligação.")});
    // The read before the call was answered and has left the queue, so this one is new: after a
    // failed start the card refreshes its preview.
    EXPECT_EQ(h.reads.size(), 1u);  // the preview again
    EXPECT_FALSE(card->busy());
}

TEST(ChatContactCard, AConfirmedCallStartsForTheCardsPersonAndHoldsTheCardUntilItStarted) {
    CardHarness h;
    h.callPossible = true;
    auto card = h.card();
    h.answer(readCard());
    card->call();
    h.settle();
    h.cards->answerCall(true);
    h.settle();
    h.answer(readCard());
    // Recorded as soon as the second read is answered; the start itself is still running.
    EXPECT_EQ(h.calls, QStringList{cardPerson});
    EXPECT_TRUE(card->busy());
    // Ends the start of the call, which is what the card waits for before it takes another action.
    h.callRuns.front().complete();
    h.settle();
    EXPECT_FALSE(card->busy());
    EXPECT_TRUE(h.notices.isEmpty());
}

// ---- the message action ------------------------------------------------------------------------

TEST(ChatContactCard, OnlyTheExpectedDirectConversationIsOpened) {
    // The group and the notes below have the right two members and a different conversation id, so
    // each can be refused just for its type or its self flag.
    Conversation group = directWith(QStringLiteral("eeeeeeeeeeeeeeeeeeeeee05"), {cardMe, cardPerson});
    group.type = ConversationType::group;
    Conversation self = directWith(QStringLiteral("eeeeeeeeeeeeeeeeeeeeee05"), {cardMe, cardPerson});
    self.isSelf = true;
    struct Case {
        const char* name;
        Conversation answer;
        QStringList notices;
        int opened;
    };
    const QString other = QStringLiteral("eeeeeeeeeeeeeeeeeeeeee05");
    const QString stranger = QStringLiteral("ffffffffffffffffffffff06");
    // The chat opens if the answer is a direct conversation, not the user's own notes, whose
    // members are exactly the user and the person on the card. Being in that conversation already
    // is no error and has a notice of its own. The remaining rows each break one of these
    // conditions and share the general notice.
    const std::vector<Case> cases{
        {"the direct conversation with the person", directWith(other, {cardMe, cardPerson}), {}, 1},
        {"the very conversation the card is in", directWith(cardChat, {cardMe, cardPerson}),
         {QStringLiteral("Você já está nesta conversa.")}, 0},
        {"a group", group, {QStringLiteral("Não foi possível abrir a conversa.")}, 0},
        {"the user's own notes", self, {QStringLiteral("Não foi possível abrir a conversa.")}, 0},
        {"a third member", directWith(other, {cardMe, cardPerson, stranger}),
         {QStringLiteral("Não foi possível abrir a conversa.")}, 0},
        {"somebody else's conversation", directWith(other, {cardPerson, stranger}),
         {QStringLiteral("Não foi possível abrir a conversa.")}, 0},
        {"another person", directWith(other, {cardMe, stranger}), {QStringLiteral("Não foi possível abrir a conversa.")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardHarness h;
        auto card = h.card();
        h.answer(readCard());
        card->openChat();
        h.settle();
        ASSERT_EQ(h.opens.size(), 1u);
        // The request names the message as well as the person, so the server can relate it to the
        // card that was shared.
        EXPECT_EQ(h.opens.front().messageId, cardMessageId);
        EXPECT_EQ(h.opens.front().userId, cardPerson);
        h.opens.front().answer.complete(c.answer);
        h.settle();
        EXPECT_EQ(h.notices, c.notices);
        EXPECT_EQ(int(h.openedChats.size()), c.opened);
        // A refused conversation reads the preview again; the card is busy while the chat is open.
        EXPECT_EQ(h.reads.size(), c.notices.value(0) == QStringLiteral("Não foi possível abrir a conversa.") ? 1u : 0u);
        EXPECT_EQ(card->busy(), c.opened == 1);
        // The card becomes free when the opened chat is done, not when it appears.
        if (c.opened) {
            h.chatsOpen.front().complete();
            h.settle();
            EXPECT_FALSE(card->busy());
        }
    }
}

TEST(ChatContactCard, AnAnswerForACardNoLongerCurrentIsDroppedWithoutAWord) {
    struct Case {
        const char* name;
        // Makes one change after the request has gone out. It gets the harness and the card
        // because some changes happen around the card and others on it.
        std::function<void(CardHarness&, ChatContactCardModel&)> move;
    };
    const std::vector<Case> cases{
        {"the chat is no longer on top", [](CardHarness& h, ChatContactCardModel&) { h.onTop = false; }},
        {"another session", [](CardHarness& h, ChatContactCardModel&) { h.identity = auth::AuthenticatedSessionIdentity{cardMe, 4}; }},
        {"the message went", [](CardHarness& h, ChatContactCardModel&) { h.messages.clear(); }},
        {"the message now shares someone else",
         [](CardHarness& h, ChatContactCardModel&) {
             // The client id stays the same and just the shared person changes, so finding the
             // message again is not enough: its person must be compared too.
             h.messages.insert_or_assign(QStringLiteral("card-client-1"),
                                         cardMessage(QStringLiteral("ffffffffffffffffffffff06")));
         }},
        {"the connection paused", [](CardHarness&, ChatContactCardModel& card) { card.setReadOnly(true); }},
        {"selecting", [](CardHarness&, ChatContactCardModel& card) { card.setInteractive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardHarness h;
        auto card = h.card();
        h.answer(readCard());
        card->openChat();
        h.settle();
        // The request is already out and its answer would be acceptable, so the change alone
        // decides the outcome. The test calls no refresh(), so the card has to be checked again
        // when the answer arrives.
        c.move(h, *card);
        h.opens.front().answer.complete(directWith(QStringLiteral("eeeeeeeeeeeeeeeeeeeeee05"), {cardMe, cardPerson}));
        h.settle();
        EXPECT_TRUE(h.openedChats.isEmpty());
        EXPECT_TRUE(h.notices.isEmpty());
        // Even a dropped answer must free the card, or its actions would stay blocked.
        EXPECT_FALSE(card->busy());
    }
}

TEST(ChatContactCard, AFailedOpenIsReportedOnlyWhileTheCardIsCurrent) {
    CardHarness h;
    auto card = h.card();
    h.answer(readCard());
    card->openChat();
    h.settle();
    h.opens.front().answer.completeError(httpFailure(500));
    // Completing a request does not take it out of h.opens. Without this line front() below would
    // be the finished first request instead of the second.
    h.opens.pop_front();
    h.settle();
    EXPECT_EQ(h.notices, QStringList{QStringLiteral("Não foi possível abrir a conversa.")});
    h.notices.clear();
    card->openChat();
    h.settle();
    // From here the chat is covered, and a notice about it would appear over some other page.
    h.onTop = false;
    h.opens.front().answer.completeError(httpFailure(500));
    h.settle();
    EXPECT_TRUE(h.notices.isEmpty());
}

// ---- the sheet ---------------------------------------------------------------------------------

TEST(SharedContactSheet, TheUsersOwnCardSaysSoAndReadsNothing) {
    CardHarness h;
    h.messages.insert_or_assign(QStringLiteral("card-client-1"), cardMessage(cardMe));
    auto card = h.card();
    card->view();
    h.settle();
    ASSERT_NE(h.cards->sheet(), nullptr);
    EXPECT_EQ(h.cards->sheet()->line(), SharedContactSheetModel::Line::Self);
    EXPECT_EQ(h.cards->sheet()->lineText(), QStringLiteral("Este é o seu contato."));
    // Neither the card nor its sheet asks the server about the user's own contact.
    EXPECT_TRUE(h.reads.empty());
}

TEST(SharedContactSheet, EachOutcomeHasItsLine) {
    struct Case {
        const char* name;
        std::optional<int> failure;  // none: the answer below
        bool saved;
        SharedContactSheetModel::Line line;
        QString text;
        bool retry;
    };
    // Retry is offered for 503, where a new attempt may succeed. 410 and 403 are final for this
    // contact and share one text without a retry.
    const std::vector<Case> cases{
        {"not saved yet", std::nullopt, false, SharedContactSheetModel::Line::Save, "Salvar contato", false},
        {"saved", std::nullopt, true, SharedContactSheetModel::Line::Saved, "Contato salvo", false},
        {"gone", 410, false, SharedContactSheetModel::Line::Error, "Este contato está indisponível.", false},
        {"forbidden", 403, false, SharedContactSheetModel::Line::Error, "Este contato está indisponível.", false},
        {"server trouble", 503, false, SharedContactSheetModel::Line::Error, "Não foi possível consultar o contato.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardHarness h;
        auto card = h.card(true, false);
        // Answers the read of the card's preview. The sheet makes a read of its own, so the next
        // answer or failure in this test goes to the sheet.
        h.answer(readCard());
        card->view();
        h.settle();
        SharedContactSheetModel* sheet = h.cards->sheet();
        ASSERT_NE(sheet, nullptr);
        // The sheet starts loading although the preview has just been answered; it does not reuse
        // that answer.
        EXPECT_EQ(sheet->line(), SharedContactSheetModel::Line::Loading);
        if (c.failure) {
            h.fail(*c.failure);
        } else {
            h.answer(readCard(QStringLiteral("Bia Souza"), c.saved));
        }
        EXPECT_EQ(sheet->line(), c.line);
        EXPECT_EQ(sheet->lineText(), c.text);
        EXPECT_EQ(sheet->retryOffered(), c.retry);
    }
}

TEST(SharedContactSheet, ASaveTheServerDoesNotConfirmIsReportedAndTheRetryReadsAgain) {
    CardHarness h;
    auto card = h.card();
    h.answer(readCard());
    card->view();
    h.settle();
    SharedContactSheetModel* sheet = h.cards->sheet();
    h.answer(readCard());
    sheet->save();
    h.settle();
    ASSERT_EQ(h.reads.size(), 1u);
    // A save travels through the same queue as the reads and is told apart by this flag.
    EXPECT_TRUE(h.reads.front().save);
    sheet->save();  // refused while the save runs
    h.settle();
    EXPECT_EQ(h.reads.size(), 1u);
    // The directory refuses an answer without saved true as a malformed card.
    h.failWith(std::make_exception_ptr(formatting::FormatException(QStringLiteral("Cartão de contato inválido."))));
    EXPECT_EQ(sheet->lineText(), QStringLiteral("Não foi possível confirmar se o contato foi salvo."));
    EXPECT_TRUE(sheet->retryOffered());
    // The frequent contacts are reloaded after a confirmed save, and this one was not confirmed.
    EXPECT_EQ(h.frequentReloads, 0);
    sheet->retry();
    h.settle();
    ASSERT_EQ(h.reads.size(), 1u);
    // Whether the contact was saved is unknown, so the retry asks for the current state instead of
    // sending the save again.
    EXPECT_FALSE(h.reads.front().save);
}

TEST(SharedContactSheet, ASavedContactReloadsTheFrequentContactsAndTheCardReadsAgainWhenTheSheetCloses) {
    CardHarness h;
    auto card = h.card();
    h.answer(readCard());
    card->view();
    h.settle();
    SharedContactSheetModel* sheet = h.cards->sheet();
    h.answer(readCard());
    sheet->save();
    h.settle();
    h.answer(readCard(QStringLiteral("Bia Souza"), true));
    EXPECT_EQ(sheet->line(), SharedContactSheetModel::Line::Saved);
    // Exactly one reload for one confirmed save.
    EXPECT_EQ(h.frequentReloads, 1);
    sheet->close();
    h.settle();
    // Asked of the cards and not through the local pointer, which must not be used once the sheet
    // is closed.
    EXPECT_EQ(h.cards->sheet(), nullptr);
    ASSERT_EQ(h.reads.size(), 1u);  // the card's preview again
    h.answer(readCard(QStringLiteral("Bia Souza"), true));
    EXPECT_TRUE(card->saved());
}

TEST(SharedContactSheet, AnotherSessionEmptiesTheSheetAndClosesItAfterTheFrame) {
    CardHarness h;
    auto card = h.card();
    h.answer(readCard());
    card->view();
    h.settle();
    SharedContactSheetModel* sheet = h.cards->sheet();
    h.identity = auth::AuthenticatedSessionIdentity{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaa9"), 1};
    h.cards->refresh();
    // The sheet object is still there straight after refresh() but already shows nothing, so the
    // contact of the old session disappears before the sheet itself does.
    EXPECT_FALSE(sheet->rendered());
    // The answer of the old session's read lands nowhere.
    h.answer(readCard(QStringLiteral("Bia Souza"), true));
    EXPECT_EQ(h.cards->sheet(), nullptr);
}

}  // namespace
}  // namespace trivalo::conversations::testing
