/*
 * Runs sharing and receiving contact cards against a development server instead of a harness. The
 * fixture seeds three users and a direct conversation; a test then prepares contacts or messages
 * through server requests, signs Ana in, and drives the share page or the card models directly.
 * Answers come over HTTP, so the tests poll with waitUntil and print the server's error output
 * when a wait runs out. What Rui receives is read back with his own token, independently of Ana's
 * client.
 */
#include "features/conversations/presentation/chat/cards/chat_contact_card_model.h"
#include "features/conversations/presentation/chat/cards/chat_contact_card_pages.h"
#include "features/conversations/presentation/chat/cards/chat_contact_cards.h"
#include "features/conversations/presentation/contact_share/chat_contact_share_page_model.h"
#include "features/conversations/presentation/contact_share/chat_contact_share_pages.h"

#include "../../../application/api_mode_session_fixture.h"
#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/session/session_providers.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in in API mode with her direct conversation with Rui; Bia is a third user of the
// service.
class ChatContactCardsDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        bia = server.seedUser(QStringLiteral("bia"), {{"displayName", "Bia Souza"}});
        // An ASSERT inside a helper leaves just the helper. This wrapper makes the caller stop as
        // well, instead of going on without a conversation.
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        // Gives the stack a bottom route, so a page that closes has a place to return to and its
        // name can be checked.
        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    }

    void TearDown() override {
        while (navigator.canPop()) navigator.pop();
        // The popped pages may have left frame callbacks and queued work behind. Both are run
        // here, before the base fixture is torn down.
        async::flushFrameCallbacks();
        trivalo::testing::pumpTurns();
        ApiModeSessionTest::TearDown();
    }

    // Puts one person into Ana's contact directory on the server. The tests call it before signing
    // her in, so the contact is there when the share page first loads.
    void saveForAna(const SeededUser& person) {
        const auto seeded = server.control(
            "POST", QStringLiteral("/__dev/contacts"),
            Json{{"directories", Json::array({Json{{"userId", ana.id.toStdString()},
                                                   {"contacts", Json::array({Json{{"userId", person.id.toStdString()}}})}}})}});
        ASSERT_LT(seeded.status, 300) << seeded.body.dump();
    }

    // The history is open for Ana and has been read: a send's follow-up pass can reconcile.
    void waitForHistory() {
        ASSERT_TRUE(waitUntil([&] {
            // An open history alone is not enough: it must belong to a session, report no issue,
            // have finished synchronizing and have stored at least one revision.
            const LocalHistoryViewState& history = container->read(localHistoryControllerProvider);
            return history.identity && !history.issue && !history.synchronizing && history.localRevision > 0;
        })) << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    }

    Json messagesAsRui() {
        const auto listed = server.control("GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id),
                                           nullptr, rui.accessToken);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. A body without items gives an empty list, so the caller's search finds nothing.
        EXPECT_EQ(listed.status, 200) << listed.body.dump();
        return listed.body.value("items", Json::array());
    }

    SeededUser rui;
    SeededUser bia;
    Conversation conversation;
    navigation::Navigator navigator;
};

// From the chat with Rui, Ana picks Bia among her saved contacts, reviews and sends: Rui gets a
// card of Bia under the client id the review made, and the page closes with true.
TEST_F(ChatContactCardsDevServerTest, ASavedContactIsSharedAsACardIntoTheChat) {
    ASSERT_NO_FATAL_FAILURE(saveForAna(bia));
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_NO_FATAL_FAILURE(waitForHistory());
    const async::Future<bool> shared =
        async::toFuture(openChatContactSharePage(*container, navigator, conversation, [] { return true; }));
    // Checked without waiting: the route is pushed before the call that opens the page returns its
    // future.
    ASSERT_EQ(navigator.currentName(), QStringLiteral("contact-share"));
    auto* page = qobject_cast<ChatContactSharePageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(page);
    const QString row = QStringLiteral("share-row-") + bia.id;
    // Rows can be empty while the contacts load, so front() is read after both other conditions
    // hold.
    ASSERT_TRUE(waitUntil([&] {
        return !page->loading() && !page->rowItems().empty() && page->rowItems().front().key == row;
    })) << server.stderrTail().toStdString();
    page->select(bia.id);
    page->openReview();
    trivalo::testing::pumpTurns();
    ShareContactReviewModel* review = page->review();
    ASSERT_TRUE(review);
    // Taken before the send, because the page that holds the review closes once the send succeeds.
    const QString clientId = review->clientId();
    review->send();
    // Shared with the callbacks: they may run after a failed assertion left this scope.
    auto answer = std::make_shared<std::optional<bool>>();
    // An error is stored as false, so a failed share ends the wait below at once instead of
    // running into its time limit.
    shared.then([answer](bool value) { *answer = value; }, [answer](std::exception_ptr) { *answer = false; });
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }))
        << (review->failed() ? "the send failed " : "") << server.stderrTail().toStdString();
    EXPECT_TRUE(answer->value());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("home"));

    bool found = false;
    for (const Json& item : messagesAsRui()) {
        // contains() comes first because operator[] on a const object needs the key to exist, and
        // ordinary messages may lack a card.
        if (item.contains("contactCard") && item["contactCard"].value("userId", "") == bia.id.toStdString()) {
            found = true;
            EXPECT_EQ(item.value("clientId", ""), clientId.toStdString());
        }
    }
    EXPECT_TRUE(found);
}

// A server that repeats a cursor leaves the page with its retry button rather than loading for ever.
TEST_F(ChatContactCardsDevServerTest, ARepeatedCursorEndsTheLoadWithItsRetry) {
    ASSERT_NO_FATAL_FAILURE(saveForAna(bia));
    ASSERT_NO_FATAL_FAILURE(saveForAna(rui));
    // With two contacts and one contact per page the loader has to ask for a second page, which is
    // where a repeated cursor matters.
    ASSERT_LT(server.control("POST", QStringLiteral("/__dev/contacts"),
                             Json{{"pageSize", 1}, {"repeatCursor", {{"userId", ana.id.toStdString()}, {"times", 3}}}})
                  .status,
              300);
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    const async::Future<bool> shared =
        async::toFuture(openChatContactSharePage(*container, navigator, conversation, [] { return true; }));
    auto* page = qobject_cast<ChatContactSharePageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(page);
    // A loader that kept following the same cursor would never leave the loading state, and this
    // wait would run out.
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); })) << server.stderrTail().toStdString();
    EXPECT_TRUE(page->loadFailed());
}

// Rui shares Bia with Ana: Ana's card reads Bia from the server, the sheet saves her, and
// "Mensagem" opens Ana's direct chat with Bia on a route of its own.
TEST_F(ChatContactCardsDevServerTest, AReceivedCardIsReadSavedAndOpensTheChatWithItsPerson) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    // Sent with Rui's token, so Ana is the receiver and the card is not her own message.
    const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                     Json{{"conversationId", conversation.id.toStdString()},
                                          {"clientId", "00000000-0000-4000-8000-0000000000c1"},
                                          {"content", ""},
                                          {"contactCard", {{"userId", bia.id.toStdString()}}}},
                                     rui.accessToken);
    ASSERT_LT(sent.status, 300) << sent.body.dump();
    const ChatMessage received = ChatMessage::fromJson(sent.body);
    ASSERT_TRUE(received.contactCard());

    QStringList notices;
    ChatContactCardSources sources = makeChatContactCardSources(*container, &navigator, [&](const QString& text) {
        notices.append(text);
    });
    // Replaces three sources so that the cards work without a chat page: the session comes
    // straight from the container, API mode is fixed, and the received message is returned for
    // whatever identity is asked.
    sources.identity = [this] { return container->read(auth::sessionAuthStateProvider).sessionIdentity(); };
    sources.useApiServices = [] { return true; };
    sources.message = [received](const QString&) { return std::optional<ChatMessage>(received); };
    ChatContactCards cards(std::move(sources));
    // Declared after the cards it points to, so it is destroyed before them.
    ChatContactCardModel card;
    card.setInteractive(true);
    card.setReadOnly(false);
    card.setIdentity(received.clientId());
    // Attached last, when the card is already interactive, writable and tied to its message, the
    // state in which it may read its preview.
    card.setCards(&cards);
    // A failed read ends this wait too; the name checked below then tells success from failure,
    // since a failed read would not bring the server's name.
    ASSERT_TRUE(waitUntil([&] { return card.preview() && card.preview()->kind != SharedContactPreview::Kind::loading; }))
        << server.stderrTail().toStdString();
    EXPECT_EQ(card.shownName(), QStringLiteral("Bia Souza"));
    EXPECT_FALSE(card.saved());
    EXPECT_TRUE(card.actionsEnabled());

    card.view();
    trivalo::testing::pumpTurns();
    SharedContactSheetModel* sheet = cards.sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->line() == SharedContactSheetModel::Line::Save; }))
        << server.stderrTail().toStdString();
    sheet->save();
    // Relies on save() moving the line to Loading at once. If the line were still on Save here,
    // the wait would end early and the next check would fail.
    ASSERT_TRUE(waitUntil([&] { return sheet->line() != SharedContactSheetModel::Line::Loading; }));
    EXPECT_EQ(sheet->line(), SharedContactSheetModel::Line::Saved);
    sheet->close();
    ASSERT_TRUE(waitUntil([&] { return card.saved(); })) << "the card reads again once the sheet closes";

    card.openChat();
    ASSERT_TRUE(waitUntil([&] { return navigator.currentName() == QStringLiteral("contact-card-chat"); }))
        << server.stderrTail().toStdString();
    // The card stays busy for as long as the chat it opened is on the stack; the pop below is what
    // frees it.
    EXPECT_TRUE(card.busy());
    EXPECT_TRUE(notices.isEmpty());
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return !card.busy(); }));
    EXPECT_TRUE(notices.isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations
