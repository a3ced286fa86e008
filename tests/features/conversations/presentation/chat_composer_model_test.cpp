/*
 * Drives ChatComposerModel through a ComposerHarness: a test sets the harness's fields (sign-in,
 * outbox, drafts, chosen reply or edit), calls the composer and reads back what was recorded. A
 * send stays pending until the test answers it with answerEnqueue, failEnqueue or answer, so the
 * surroundings can change in between. A field set before h.composer() shapes the page as it opens;
 * set afterwards, it is a change under an open page. An edit's text reaches the field only at
 * async::flushFrameCallbacks(). The row layout and the preview cuts are tested as plain functions,
 * without a composer.
 */
#include "features/conversations/presentation/chat/composer/chat_composer_model.h"

#include "chat_composer_test_support.h"
#include "history_conversation_test_support.h"
#include "core/async/scheduler.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/presentation/chat/composer/chat_composer_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations::testing {
namespace {

// The notices are compared word for word. This one covers two cases: an outbox that refuses the
// record, and a reply whose target has no server id, which is stopped before the outbox is asked.
const QString storeFailed = QStringLiteral("Não foi possível guardar a mensagem. Tente novamente.");
const QString editFailed = QStringLiteral("Não foi possível editar a mensagem.");
const QString unsendable = QStringLiteral("A mensagem contém um caractere que não pode ser enviado.");

// ---- the outbox path ---------------------------------------------------------------------------

TEST(ChatComposerSend, OutboxGetsTheTrimmedTextAndTheComposerEmptiesOnlyIfUnchanged) {
    struct Case {
        const char* name;
        QString typed;
        QString typedDuringWait;  // empty: nothing typed meanwhile
        bool fails = false;
        QString composerAfter;
        // nullopt means the drafts hold no entry for the page's key. An entry with an empty text
        // would fail the check, so a successful send has to remove the draft and not just blank
        // it.
        std::optional<QString> draftAfter;
        std::vector<QString> notices{};
    };
    // In the first row the 7 characters of "  olá \n" go out as the 3 of "olá". In the second the
    // answer finds "olá!" in the field instead of the "olá" that was sent, so the newer text and
    // its draft both survive.
    const Case cases[] = {
        {.name = "blanks around the text", .typed = "  olá \n", .composerAfter = "", .draftAfter = std::nullopt},
        {.name = "one more letter typed while storing", .typed = "olá", .typedDuringWait = "olá!",
         .composerAfter = "olá!", .draftAfter = QStringLiteral("olá!")},
        {.name = "the outbox refuses", .typed = "olá", .fails = true, .composerAfter = "olá",
         .draftAfter = QStringLiteral("olá"), .notices = {storeFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHarness h;
        auto composer = h.composer();
        composer->userEdited(c.typed, c.typed.size());
        composer->send();
        // ASSERT and not EXPECT: the lines below index enqueued[0], which would be out of range if
        // the send had been held back.
        ASSERT_EQ(h.enqueued.size(), 1u);
        EXPECT_EQ(h.enqueued[0].text, formatting::trimText(c.typed));
        EXPECT_EQ(h.enqueued[0].conversationId, composerChat);
        // The draft that leaves with the commit is the text as it stood, blanks and all.
        EXPECT_EQ(h.enqueued[0].sentDraft, c.typed);
        EXPECT_TRUE(composer->sending());
        if (!c.typedDuringWait.isEmpty()) composer->userEdited(c.typedDuringWait, c.typedDuringWait.size());
        // Either call settles the pending enqueue, and the composer has reacted by the time it
        // returns: the checks that follow wait for nothing.
        c.fails ? h.failEnqueue() : h.answerEnqueue();
        EXPECT_EQ(composer->text(), c.composerAfter);
        // value() gives an empty string for a missing key, so contains() has to be asked first to
        // tell "no draft" from "an empty draft".
        EXPECT_EQ(h.drafts.contains(h.ownerKey()) ? std::optional(h.drafts.value(h.ownerKey())) : std::nullopt,
                  c.draftAfter);
        EXPECT_EQ(h.notices, c.notices);
        // The list scrolls for a stored message even when newer text kept the composer filled;
        // only the refusal leaves it where it was.
        EXPECT_EQ(h.scrolls, c.fails ? std::vector<bool>{} : std::vector<bool>{true});
        EXPECT_FALSE(composer->sending());
    }
}

TEST(ChatComposerSend, NothingIsSentForBlankTextTwiceOrOutOfReach) {
    struct Case {
        const char* name;
        QString text = QStringLiteral("olá");
        std::function<void(ComposerHarness&)> change = [](ComposerHarness&) {};
        bool pressTwice = false;
        // Has no default of its own: a row that left it out would silently expect 0, so the rows
        // spell it out.
        size_t enqueued;
    };
    // The outbox owner in the fifth row is the same user with another session number: matching the
    // user id alone is not enough to send.
    const Case cases[] = {
        {.name = "blanks and line breaks only", .text = " \n\t \n", .enqueued = 0},
        {.name = "pressed twice quickly", .pressTwice = true, .enqueued = 1},
        {.name = "direct connection unavailable", .change = [](ComposerHarness& h) { h.available = false; },
         .enqueued = 0},
        {.name = "outbox not read yet", .change = [](ComposerHarness& h) { h.outbox.ready = false; }, .enqueued = 0},
        {.name = "outbox of another session",
         .change = [](ComposerHarness& h) { h.outbox.owner = StoredAuthenticatedSession{composerMe, 2}; },
         .enqueued = 0},
        {.name = "draft key of another history",
         .change = [](ComposerHarness& h) { h.historyIdentity = StoredAuthenticatedSession{composerPeer, 1}; },
         .enqueued = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHarness h;
        auto composer = h.composer();
        composer->userEdited(c.text, c.text.size());
        // Changed after the text is typed, so the field is full and what holds the send back is
        // the change itself, not an empty composer.
        c.change(h);
        composer->send();
        // No answer has come yet, so the busy mark of the first press is what stops the second
        // one.
        if (c.pressTwice) composer->send();
        EXPECT_EQ(h.enqueued.size(), c.enqueued);
        // These sends are dropped silently: neither a blank text nor an outbox that is not ready
        // is reported to the user.
        EXPECT_TRUE(h.notices.empty());
    }
}

// Whatever moved during the wait, the answer belongs to a send that is no longer the page's: it
// leaves the composer, the draft and the reply alone and shows nothing, success or failure.
TEST(ChatComposerSend, AnAnswerAfterTheContextMovedTouchesNothing) {
    const ChatMessage replied = ComposerMsg{}.make();
    struct Case {
        const char* name;
        std::function<void(ComposerHarness&, ChatComposerModel&)> change;
    };
    const Case cases[] = {
        {"signed out", [](ComposerHarness& h, ChatComposerModel&) { h.auth = AuthState::signedOut(); }},
        {"signed in again", [](ComposerHarness& h, ChatComposerModel&) { h.auth = AuthState::signedIn(composerMe, 4); }},
        {"another outbox controller", [](ComposerHarness& h, ChatComposerModel&) { h.outboxController = &h.outboxB; }},
        {"another messages controller", [](ComposerHarness& h, ChatComposerModel&) { h.controller = &h.controllerB; }},
        {"another environment",
         [](ComposerHarness& h, ChatComposerModel&) { h.environment.apiBaseUrl = QUrl("http://127.0.0.1:9/api"); }},
        {"the outbox lost its owner", [](ComposerHarness& h, ChatComposerModel&) { h.outbox.owner.reset(); }},
        {"another conversation",
         [](ComposerHarness&, ChatComposerModel& m) { m.setConversationId(QStringLiteral("cccccccccccccccccccccccc")); }},
    };
    // Both outcomes run against the same changes, because success and failure touch different
    // things: success would clear the text, the draft and the reply and scroll the list, failure
    // would show a notice.
    for (const bool fails : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fails ? ", then fails" : ", then stored"));
            ComposerHarness h;
            // With a reply chosen, zero cancels below means something: a send answered in its own
            // context cancels the reply it quoted.
            h.reply = replied;
            auto composer = h.composer();
            composer->userEdited(QStringLiteral("olá"), 3);
            composer->send();
            ASSERT_EQ(h.enqueued.size(), 1u);
            // Taken before the change, so the draft is looked up under the key it was written
            // with, whatever the change does to the session, the environment or the conversation.
            const QString key = h.ownerKey();
            c.change(h, *composer);
            fails ? h.failEnqueue() : h.answerEnqueue();
            // Holds for the change of conversation too: the late answer does not clear the field
            // even though setConversationId has been called since.
            EXPECT_EQ(composer->text(), "olá");
            EXPECT_EQ(h.drafts.value(key), "olá");
            EXPECT_EQ(h.replyCancels, 0);
            EXPECT_TRUE(h.notices.empty());
            EXPECT_TRUE(h.scrolls.empty());
            // The busy mark is let go, or the send button would stay off for this page's life.
            EXPECT_FALSE(composer->sending());
        }
    }
}

// Two sends overlap here. Each answer has to be matched to its own send: if a late one simply
// cleared the busy mark, the button would come back on while the newer text was still being
// stored.
TEST(ChatComposerSend, AStaleSendLeavesTheBusyMarkOfANewerOne) {
    ComposerHarness h;
    auto composer = h.composer();
    composer->userEdited(QStringLiteral("um"), 2);
    composer->send();
    // The session goes back to restoring: the page lets go of the send, and the owner's draft
    // scope still holds, so a second text can be sent meanwhile.
    h.auth = AuthState::initial();
    // Lets go of "um" while its enqueue is still unanswered, which is what makes a second send
    // possible before the first has settled.
    composer->onSessionIdentityChanged();
    EXPECT_FALSE(composer->sending());
    composer->userEdited(QStringLiteral("dois"), 4);
    composer->send();
    ASSERT_EQ(h.enqueued.size(), 2u);
    // Settles the older send, "um". It must neither end the wait for "dois" nor clear that text
    // from the field; the second answer below does both.
    h.answerEnqueue();
    EXPECT_TRUE(composer->sending());
    EXPECT_EQ(composer->text(), "dois");
    h.answerEnqueue();
    EXPECT_FALSE(composer->sending());
    EXPECT_EQ(composer->text(), "");
}

TEST(ChatComposerSend, TheReplyReferenceQuotesTheTargetAndEndsOnlyIfStillChosen) {
    const ChatMapPoint point = *ChatMapPoint::fromCoordinates(-23.55, -46.63);
    // Longer than the 80 characters a quoted sender name may have, so the cut shows.
    const QString longName = QString(100, u'n');
    struct Case {
        const char* name;
        ComposerMsg target;
        bool otherReplyMeanwhile = false;
        QString senderName;
        QString previewText;
        // How often the composer asks for the reply to be cancelled once the send is stored: once
        // if the quoted message is still the chosen one, not at all if another has taken its
        // place.
        int cancels;
    };
    // The preview is one line of text: in "bom   dia\n  Ana" the run of spaces and the line break
    // with its indent each become one space. An empty text and a location have no wording to
    // quote, so a fixed label stands in for them.
    const Case cases[] = {
        {.name = "text", .target = {.content = "bom   dia\n  Ana"}, .senderName = "Ana Souza",
         .previewText = "bom dia Ana", .cancels = 1},
        {.name = "empty text", .target = {.content = ""}, .senderName = "Ana Souza", .previewText = "Mensagem",
         .cancels = 1},
        {.name = "a location", .target = {.content = point.content()}, .senderName = "Ana Souza",
         .previewText = "Localização", .cancels = 1},
        {.name = "a long sender name", .target = {.sender = longName}, .senderName = QString(80, u'n'),
         .previewText = "olá", .cancels = 1},
        {.name = "another reply chosen meanwhile", .target = {}, .otherReplyMeanwhile = true,
         .senderName = "Ana Souza", .previewText = "olá", .cancels = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHarness h;
        h.reply = c.target.make();
        auto composer = h.composer();
        composer->userEdited(QStringLiteral("resposta"), 8);
        composer->send();
        ASSERT_EQ(h.enqueued.size(), 1u);
        ASSERT_TRUE(h.enqueued[0].replyTo.has_value());
        const MessageReply& r = *h.enqueued[0].replyTo;
        EXPECT_EQ(r.messageId, c.target.id);
        EXPECT_EQ(r.senderId, c.target.sender);
        // The long-name row puts its 100 letters in the target's sender field. They come back
        // whole as senderId, checked above, but as senderName only the first 80 remain.
        EXPECT_EQ(r.senderName, c.senderName);
        EXPECT_EQ(r.previewText, c.previewText);
        // Swapped between the send and its answer. The record already quotes the first target; the
        // answer then finds another id chosen and must leave that newer choice standing.
        if (c.otherReplyMeanwhile) h.reply = ComposerMsg{.id = "dddddddddddddddddddddddd"}.make();
        h.answerEnqueue();
        EXPECT_EQ(h.replyCancels, c.cancels);
        EXPECT_EQ(h.reply.has_value(), c.cancels == 0);
    }
}

// A reference without the answered message's id would be refused when the stored record is read
// back, and the message would never leave the outbox.
TEST(ChatComposerSend, AReplyToAMessageWithoutServerIdIsNotStored) {
    ComposerHarness h;
    // Has a client id but an empty server id, like a message the server has not acknowledged yet.
    // The client id does not serve as a replacement in the reference.
    h.reply = ComposerMsg{.id = "", .clientId = "00000000-0000-4000-8000-000000000009"}.make();
    auto composer = h.composer();
    composer->userEdited(QStringLiteral("resposta"), 8);
    composer->send();
    // Stopped before the outbox is reached: there is no pending answer, so the notice and the
    // released busy mark are already there when send() returns.
    EXPECT_TRUE(h.enqueued.empty());
    EXPECT_EQ(h.notices, std::vector<QString>{storeFailed});
    EXPECT_EQ(composer->text(), "resposta");
    EXPECT_TRUE(h.reply.has_value());
    EXPECT_FALSE(composer->sending());
}

// The record behind a displayed message is the outbox's only while the outbox is the signed-in
// session's and the history is in use.
TEST(ChatComposerSend, TheOutboxRecordBehindAMessage) {
    // The displayed message and the stored record share uuid(1), the client id; the "local:"
    // prefix gives the message an id that is not a server one.
    const ChatMessage queued = Msg{QStringLiteral("local:") + uuid(1), me, QStringLiteral("na fila"), 0, uuid(1)}.make();
    struct Case {
        const char* name;
        std::function<void(ComposerHarness&)> change;
        bool found;
    };
    // While the session is being restored the record is still found, as drafts stay in scope then;
    // a known sign-out or a later session of the same user hides it.
    const Case cases[] = {
        {"signed in as the owner", [](ComposerHarness&) {}, true},
        {"restoring", [](ComposerHarness& h) { h.auth = AuthState::initial(); }, true},
        {"signed out", [](ComposerHarness& h) { h.auth = AuthState::signedOut(); }, false},
        {"another session", [](ComposerHarness& h) { h.auth = AuthState::signedIn(composerMe, 4); }, false},
        {"local mode", [](ComposerHarness& h) { h.localHistory = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHarness h;
        h.outbox.records = {record(1, QStringLiteral("na fila"), 0)};
        auto composer = h.composer();
        // The composer exists before the change, so the lookup must judge the session as it is
        // when asked and not as it was when the page opened.
        c.change(h);
        const std::optional<history::OutboxRecord> found = composer->localOutboxRecord(queued);
        ASSERT_EQ(found.has_value(), c.found);
        if (found) EXPECT_EQ(found->clientId(), uuid(1));
    }
}

// ---- the local mode ----------------------------------------------------------------------------

TEST(ChatComposerSend, TheLocalModeSendsStraightToTheController) {
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        ComposerHarness h;
        // Both fields are set before the composer is made. A page opened with an owner and
        // switched to local mode afterwards is out of scope for its drafts, and this test would
        // then check that case instead.
        h.localHistory = false;
        h.historyIdentity.reset();
        auto composer = h.composer();
        composer->userEdited(QStringLiteral(" olá "), 5);
        // Without an owner the draft lies under the bare conversation id, and it keeps the blanks
        // that the sent text loses.
        ASSERT_EQ(h.drafts.value(composerChat), " olá ");
        composer->send();
        ASSERT_EQ(h.sent.size(), 1u);
        EXPECT_EQ(h.sent[0].text, "olá");
        EXPECT_EQ(h.sent[0].clientId, "00000000-0000-4000-8000-000000000001");
        // The empty sender id marks the optimistic copy as the user's own.
        EXPECT_EQ(h.sent[0].sender, "");
        EXPECT_TRUE(h.enqueued.empty());
        // Cleared at once, and the list follows without waiting for the answer.
        EXPECT_EQ(composer->text(), "");
        EXPECT_FALSE(h.drafts.contains(composerChat));
        EXPECT_EQ(h.scrolls, std::vector<bool>{true});
        EXPECT_TRUE(composer->sending());
        // The field is already empty and the first send still unanswered; another press must not
        // add a second message.
        composer->send();
        EXPECT_EQ(h.sent.size(), 1u);
        h.answer(h.sends, accepted);
        // The first scroll comes with the send, for the optimistic copy; acceptance brings
        // another, a refusal none.
        EXPECT_EQ(h.scrolls, (accepted ? std::vector<bool>{true, true} : std::vector<bool>{true}));
        EXPECT_FALSE(composer->sending());
        // A refusal shows on the optimistic copy, not here.
        EXPECT_TRUE(h.notices.empty());
    }
}

// Half of a surrogate pair would reach the server as another character than the copy kept here:
// no road sends it (outbox, edit or local mode), the person is told, and the text stays to mend.
TEST(ChatComposerSend, TextWithHalfASurrogatePairIsRefusedOnEveryRoad) {
    // 0xD800 is the first half of a surrogate pair and needs a low surrogate after it; the "x"
    // that follows is not one, so the text is not valid UTF-16.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    const struct {
        const char* name;
        std::function<void(ComposerHarness&)> road;
    } cases[] = {
        {"outbox", [](ComposerHarness&) {}},
        {"edit", [](ComposerHarness& h) { h.edit = ComposerMsg{.sender = composerMe, .content = "antigo"}.make(); }},
        {"local mode",
         [](ComposerHarness& h) {
             h.localHistory = false;
             h.historyIdentity.reset();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHarness h;
        c.road(h);
        auto composer = h.composer();
        // Lets the edit row load "antigo" first, so the broken text is typed over it as a user
        // would do. The other two rows have no edit waiting.
        async::flushFrameCallbacks();
        composer->userEdited(lone, lone.size());
        composer->send();
        EXPECT_TRUE(h.enqueued.empty());
        EXPECT_TRUE(h.savedTexts.empty());
        EXPECT_TRUE(h.sent.empty());
        EXPECT_EQ(h.notices, std::vector<QString>{unsendable});
        EXPECT_EQ(composer->text(), lone);
        EXPECT_FALSE(composer->sending());
    }
}

// ---- drafts and typing -------------------------------------------------------------------------

TEST(ChatComposerTyping, DraftAndTypingFollowOnlyWhileAvailableAndInScope) {
    struct Case {
        const char* name;
        std::function<void(ComposerHarness&)> change;
        bool written;
    };
    // A session being restored still counts as the owner's, so typing is kept; a sign-in in
    // progress does not, since another user may come out of it. For the rest, user, session
    // number, open history, deployment and history mode must still be those the page was opened
    // with.
    const Case cases[] = {
        {"signed in as the owner", [](ComposerHarness&) {}, true},
        {"restoring the owner's session", [](ComposerHarness& h) { h.auth = AuthState::initial(); }, true},
        {"direct connection unavailable", [](ComposerHarness& h) { h.available = false; }, false},
        {"signed out", [](ComposerHarness& h) { h.auth = AuthState::signedOut(); }, false},
        {"a sign-in running", [](ComposerHarness& h) { h.auth = AuthState::explicitOperation(); }, false},
        {"a later session of the same user", [](ComposerHarness& h) { h.auth = AuthState::signedIn(composerMe, 4); },
         false},
        {"another user's history open",
         [](ComposerHarness& h) { h.historyIdentity = StoredAuthenticatedSession{composerPeer, 1}; }, false},
        {"no history open", [](ComposerHarness& h) { h.historyIdentity.reset(); }, false},
        {"another deployment",
         [](ComposerHarness& h) { h.environment.wsUrl = QUrl(QStringLiteral("ws://127.0.0.1:9")); }, false},
        {"the local history turned off under an owned page", [](ComposerHarness& h) { h.localHistory = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHarness h;
        auto composer = h.composer();
        c.change(h);
        composer->userEdited(QStringLiteral("o"), 1);
        composer->userEdited(QStringLiteral("oi"), 2);
        // The field shows what was typed in every row; only the draft, the typing signal and the
        // revision depend on the scope.
        EXPECT_EQ(composer->text(), "oi");
        EXPECT_EQ(h.draftWrites.size(), c.written ? 2u : 0u);
        if (c.written) EXPECT_EQ(h.draftWrites.back(), std::make_pair(h.ownerKey(), QStringLiteral("oi")));
        EXPECT_EQ(h.typing, (c.written ? std::vector<QString>{"o", "oi"} : std::vector<QString>{}));
        // The revision counts the edits that were in scope, not key presses: "o" then "oi" gives 2
        // there and 0 elsewhere.
        EXPECT_EQ(composer->composerRevision(), c.written ? 2 : 0);
    }
}

TEST(ChatComposerTyping, TheLocalModeWritesUnderTheBareIdOnlyForAPageWithoutOwner) {
    ComposerHarness h;
    // The history identity is left set here, unlike in the other local-mode tests. It does not
    // matter: a page opened with the local history off writes under the bare conversation id, not
    // under an owner's key.
    h.localHistory = false;
    auto composer = h.composer();
    composer->userEdited(QStringLiteral("oi"), 2);
    EXPECT_EQ(h.draftWrites, (std::vector<std::pair<QString, QString>>{{composerChat, "oi"}}));
}

TEST(ChatComposerDrafts, ADraftThatLoadsLateReachesTheFieldUnlessEditingOrOutOfScope) {
    struct Case {
        const char* name;
        std::function<void(ComposerHarness&)> change;
        QString shown;
    };
    // The editing row expects an empty field because no frame is flushed: the edit's own text has
    // not loaded, and the late draft must not slip in ahead of it.
    const Case cases[] = {
        {"in scope", [](ComposerHarness&) {}, "rascunho"},
        {"editing", [](ComposerHarness& h) { h.edit = ComposerMsg{.sender = composerMe}.make(); }, ""},
        {"signed out", [](ComposerHarness& h) { h.auth = AuthState::signedOut(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHarness h;
        auto composer = h.composer();
        c.change(h);
        // Put straight into the store, as a finished load would leave it, so draftWrites records
        // only what the composer itself writes.
        h.drafts.insert(h.ownerKey(), QStringLiteral("rascunho"));
        composer->onDraftsChanged();
        EXPECT_EQ(composer->text(), c.shown);
        // Filling the field from the store must not echo: the draft is not written back, and the
        // other person is not told that someone is typing.
        EXPECT_TRUE(h.draftWrites.empty());
        EXPECT_TRUE(h.typing.empty());
    }
}

TEST(ChatComposerDrafts, TheComposerOpensOnItsDraftAndEmptiesWhenTheSessionMovesAway) {
    ComposerHarness h;
    h.drafts.insert(h.ownerKey(), QStringLiteral("guardado"));
    auto composer = h.composer();
    EXPECT_EQ(composer->text(), "guardado");
    // The cursor goes to the end of the loaded text: "guardado" has 8 letters.
    EXPECT_EQ(composer->cursorPosition(), 8);
    h.auth = AuthState::signedOut();
    composer->onSessionIdentityChanged();
    EXPECT_EQ(composer->text(), "");
    // The draft itself stays for when the owner comes back.
    EXPECT_EQ(h.drafts.value(h.ownerKey()), "guardado");
}

// An empty composer takes the suggestion as it is; with "Oi" in the field a line break goes
// between the two. The joined text becomes the draft as well, unlike a loaded edit.
TEST(ChatComposerDrafts, TheSuggestionJoinsTheTextOnANewLineOnlyInScope) {
    ComposerHarness h;
    auto composer = h.composer();
    EXPECT_TRUE(composer->applySuggestion(QStringLiteral("Até amanhã")));
    EXPECT_EQ(composer->text(), "Até amanhã");
    composer->userEdited(QStringLiteral("Oi"), 2);
    EXPECT_TRUE(composer->applySuggestion(QStringLiteral("Até amanhã")));
    EXPECT_EQ(composer->text(), "Oi\nAté amanhã");
    EXPECT_EQ(h.drafts.value(h.ownerKey()), "Oi\nAté amanhã");
    h.auth = AuthState::signedOut();
    EXPECT_FALSE(composer->applySuggestion(QStringLiteral("x")));
    // Still there because only the auth state changed: the field is emptied by
    // onSessionIdentityChanged(), which this test does not call. The refused suggestion changes
    // nothing by itself.
    EXPECT_EQ(composer->text(), "Oi\nAté amanhã");
}

// ---- edits -------------------------------------------------------------------------------------

TEST(ChatComposerEdit, AnEditLoadsOncePerTargetAfterTheFrameAndWritesNoDraft) {
    ComposerHarness h;
    auto composer = h.composer();
    composer->userEdited(QStringLiteral("rascunho"), 8);
    // Forgets what typing "rascunho" recorded, so the empty lists checked further down speak of
    // the edit's load alone.
    h.draftWrites.clear();
    h.typing.clear();
    h.edit = ComposerMsg{.sender = composerMe, .content = "texto antigo"}.make();
    composer->refresh();
    EXPECT_EQ(composer->text(), "rascunho");
    async::flushFrameCallbacks();
    EXPECT_EQ(composer->text(), "texto antigo");
    // At the end again: "texto antigo" has 12 characters.
    EXPECT_EQ(composer->cursorPosition(), 12);
    EXPECT_TRUE(h.draftWrites.empty());
    EXPECT_TRUE(h.typing.empty());

    // Later builds with the same target leave what the user typed over it.
    composer->userEdited(QStringLiteral("texto novo"), 10);
    composer->refresh();
    async::flushFrameCallbacks();
    EXPECT_EQ(composer->text(), "texto novo");

    // "Editar" again for the same message loads its stored text once more.
    composer->resetEditSync();
    // resetEditSync() forgets which target was loaded, so this refresh treats the same message as
    // new and replaces "texto novo".
    composer->refresh();
    async::flushFrameCallbacks();
    EXPECT_EQ(composer->text(), "texto antigo");
}

TEST(ChatComposerEdit, AnEditDroppedBeforeTheFrameLoadsNothing) {
    ComposerHarness h;
    auto composer = h.composer();
    composer->userEdited(QStringLiteral("meu texto"), 9);
    h.edit = ComposerMsg{.sender = composerMe, .content = "texto antigo"}.make();
    composer->refresh();
    h.edit.reset();
    // The first refresh has already asked for a load at the next frame. When that frame comes
    // there is no target any more, and the pending load must notice it or it would overwrite the
    // user's own text.
    composer->refresh();
    async::flushFrameCallbacks();
    EXPECT_EQ(composer->text(), "meu texto");
}

TEST(ChatComposerEdit, SavingAnEditClearsOnSuccessAndKeepsEverythingOnFailure) {
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "refused");
        ComposerHarness h;
        h.edit = ComposerMsg{.sender = composerMe, .content = "antigo"}.make();
        auto composer = h.composer();
        async::flushFrameCallbacks();
        ASSERT_EQ(composer->text(), "antigo");
        // Typing over a loaded edit does write a draft, unlike the load itself; that is the entry
        // the failure case still finds below.
        composer->userEdited(QStringLiteral(" novo "), 6);
        composer->send();
        ASSERT_EQ(h.savedTexts, std::vector<QString>{"novo"});
        // The edit path neither marks a send nor reaches the outbox.
        EXPECT_FALSE(composer->sending());
        EXPECT_TRUE(h.enqueued.empty());
        // The target is gone before the answer arrives, so the composer has to clear its text on
        // the answer alone, with no edit left to look at.
        if (saved) h.edit.reset();
        h.answer(h.saves, saved);
        EXPECT_EQ(composer->text(), saved ? "" : " novo ");
        EXPECT_EQ(h.drafts.contains(h.ownerKey()), !saved);
        // On failure the key stays, so a later refresh does not take the target for a new one and
        // load "antigo" over " novo ".
        EXPECT_EQ(composer->editSyncKey().has_value(), !saved);
        EXPECT_EQ(h.notices, saved ? std::vector<QString>{} : std::vector<QString>{editFailed});
        EXPECT_EQ(composer->editing(), !saved);
    }
}

TEST(ChatComposerEdit, CancellingAnEditEmptiesTheComposerAndCancellingAReplyKeepsIt) {
    ComposerHarness h;
    h.edit = ComposerMsg{.sender = composerMe, .content = "antigo"}.make();
    auto composer = h.composer();
    async::flushFrameCallbacks();
    composer->cancelEdit();
    EXPECT_EQ(h.editCancels, 1);
    EXPECT_EQ(composer->text(), "");
    EXPECT_FALSE(composer->editSyncKey().has_value());
    EXPECT_FALSE(composer->editVisible());

    // The second half is the opposite case: the text of a reply was typed by the user and not
    // loaded from a message, so cancelling drops the banner and keeps the text.
    h.reply = ComposerMsg{}.make();
    composer->refresh();
    composer->userEdited(QStringLiteral("resposta"), 8);
    EXPECT_TRUE(composer->replyVisible());
    composer->cancelReply();
    EXPECT_EQ(h.replyCancels, 1);
    EXPECT_EQ(composer->text(), "resposta");
    EXPECT_FALSE(composer->replyVisible());
}

// ---- controls ----------------------------------------------------------------------------------

TEST(ChatComposerControls, WhatEachControlAllows) {
    struct Case {
        const char* name;
        bool enabled = true;
        bool sending = false;
        bool editing = false;
        QString text = QStringLiteral("oi");
        bool recordShown = false;
        bool send, emoji, sticker, camera, record;
        QString label = QStringLiteral("Enviar mensagem");
    };
    // Sending stays enabled for blank text; it is send() that drops it. The recorder shows only
    // when it is offered, the trimmed text is empty and no edit is open: "  " shows it, " a" hides
    // it. Editing turns off stickers and camera but leaves emoji, which go into the text.
    const Case cases[] = {
        {.name = "ready", .send = true, .emoji = true, .sticker = true, .camera = true, .record = false},
        {.name = "sending", .sending = true, .send = false, .emoji = false, .sticker = false, .camera = false,
         .record = false},
        {.name = "editing", .editing = true, .text = "", .recordShown = true, .send = true, .emoji = true,
         .sticker = false, .camera = false, .record = false, .label = "Guardar edição"},
        {.name = "disabled", .enabled = false, .send = false, .emoji = false, .sticker = false, .camera = false,
         .record = false},
        {.name = "blank text with a recorder", .text = "  ", .recordShown = true, .send = true, .emoji = true,
         .sticker = true, .camera = true, .record = true},
        {.name = "one letter with a recorder", .text = " a", .recordShown = true, .send = true, .emoji = true,
         .sticker = true, .camera = true, .record = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHarness h;
        h.localHistory = false;
        h.historyIdentity.reset();
        if (c.editing) h.edit = ComposerMsg{.sender = composerMe}.make();
        ChatComposerFlags flags = ComposerHarness::enabledFlags();
        flags.enabled = c.enabled;
        flags.recordShown = c.recordShown;
        auto composer = h.composer(flags);
        async::flushFrameCallbacks();
        composer->userEdited(c.text, c.text.size());
        // The answer is never given, so the busy mark is still set when the controls are read.
        if (c.sending) composer->send();
        EXPECT_EQ(composer->sendEnabled(), c.send);
        EXPECT_EQ(composer->emojiEnabled(), c.emoji);
        EXPECT_EQ(composer->stickerEnabled(), c.sticker);
        EXPECT_EQ(composer->cameraEnabled(), c.camera);
        EXPECT_EQ(composer->recordVisible(), c.record);
        EXPECT_EQ(composer->sendLabel(), c.label);
    }
}

TEST(ChatComposerControls, ActionsAreAskedForOnlyWhileTheirControlAllowsThem) {
    ComposerHarness h;
    ChatComposerFlags flags = ComposerHarness::enabledFlags();
    flags.mediaAllowed = false;
    flags.structuredShown = false;
    auto composer = h.composer(flags);
    QStringList asked;
    // The lambdas run inside the call that emits the signal, so the list is complete as soon as
    // the last choice returns, in the order of the calls.
    QObject::connect(composer.get(), &ChatComposerModel::attachmentRequested, [&](const QString& k) { asked << k; });
    QObject::connect(composer.get(), &ChatComposerModel::pollRequested, [&] { asked << "poll"; });
    QObject::connect(composer.get(), &ChatComposerModel::contactRequested, [&] { asked << "contact"; });
    QObject::connect(composer.get(), &ChatComposerModel::stickerRequested, [&] { asked << "sticker"; });
    composer->chooseAttachment(QStringLiteral("camera"));
    composer->chooseAttachment(QStringLiteral("document"));
    // A kind the composer does not know is dropped and not passed on to whoever opens the
    // attachment.
    composer->chooseAttachment(QStringLiteral("../etc"));
    composer->choosePoll();
    composer->chooseContact();
    composer->chooseSticker();
    // Three of the six calls get through. The camera falls to mediaAllowed and the poll to
    // structuredShown, while documents, contacts and stickers depend on neither flag.
    EXPECT_EQ(asked, (QStringList{"document", "contact", "sticker"}));
}

TEST(ChatComposerControls, OneRowOrTwo) {
    struct Case {
        double width;
        bool sticker;
        bool neon;
        double scale;
        bool oneRow;
    };
    // Neighbouring widths pin the limits, which are inclusive: 250 with a sticker, 240 with neon,
    // 305 with both. The scale matters only in neon's narrower widths: at 300 a scale of 1.5 still
    // fits and 1.51 does not, yet 310 fits even at 3.0. Without neon and sticker, 200 fits at 2.0.
    const Case cases[] = {
        {249, true, false, 1.0, false}, {250, true, false, 1.0, true},  {200, false, false, 2.0, true},
        {239, false, true, 1.0, false}, {240, false, true, 1.0, true},  {300, false, true, 1.0, true},
        {300, false, true, 1.5, true},  {300, false, true, 1.51, false}, {310, false, true, 3.0, true},
        {304, true, true, 1.0, false},  {305, true, true, 1.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(composerFitsOneRow(c.width, c.sticker, c.neon, c.scale), c.oneRow)
            << c.width << " sticker " << c.sticker << " neon " << c.neon << " scale " << c.scale;
    }
}

// ---- previews ----------------------------------------------------------------------------------

TEST(ChatComposerPreview, BannerAndReplyPreviewsCutOnWholeCharacters) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units
    struct Case {
        const char* name;
        QString text;
        qsizetype max;
        QString expected;
    };
    // The limit counts UTF-16 code units. With 119 letters the face would take units 120 and 121,
    // so it goes out whole and 119 remain; with 118 it ends exactly at 120 and stays, and only the
    // "b" is lost. The name limit works alike: 79 + 2 is over 80.
    const Case cases[] = {
        {"121 letters", QString(121, u'a'), 120, QString(120, u'a')},
        {"blanks only", " \n\t ", 120, "Mensagem"},
        {"runs of blanks", "dois   \n palavras", 120, "dois palavras"},
        {"a pair across the limit", QString(119, u'a') + face, 120, QString(119, u'a')},
        {"a pair ending at the limit", QString(118, u'a') + face + u'b', 120, QString(118, u'a') + face},
        {"a sender name across 80", QString(79, u'n') + face, 80, QString(79, u'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = messageReplyPreview(c.text, c.max);
        EXPECT_EQ(cut, c.expected);
        // back() needs a non-empty string; even the blank row gives one, because the preview falls
        // back to "Mensagem".
        EXPECT_FALSE(cut.back().isHighSurrogate());
    }
    // The banner keeps to the same limit of 120 without being given it: 119 letters and a face
    // come out as the letters alone.
    EXPECT_EQ(replyBannerPreview(ComposerMsg{.content = QString(119, u'a') + face}.make()), QString(119, u'a'));
}

TEST(ChatComposerPreview, TheQuoteShowsTheLoadedLocationElseTheStoredPreview) {
    const ChatMapPoint point = *ChatMapPoint::fromCoordinates(1, 2);
    const MessageReply reply{QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), composerPeer, QStringLiteral("Ana"),
                             QStringLiteral("texto guardado")};
    EXPECT_EQ(replyQuoteText(reply, std::nullopt), "texto guardado");
    // The quote keeps the wording it was stored with, even when the answered message has been
    // edited and its new text is loaded.
    EXPECT_EQ(replyQuoteText(reply, ComposerMsg{.content = "editado depois"}.make()), "texto guardado");
    // A loaded location is the exception: its label wins over the stored preview, which here says
    // something else on purpose to show which one was taken.
    EXPECT_EQ(replyQuoteText(reply, ComposerMsg{.content = point.content()}.make()), "Localização");
}

}  // namespace
}  // namespace trivalo::conversations::testing
