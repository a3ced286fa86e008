/*
 * Runs deletion and forwarding from the chat page against a development server and checks the
 * outcome from both sides of a conversation. SetUp posts four messages with their senders' tokens,
 * signs Ana in and opens her chat with Rui. Deleting and choosing destinations are tasks that
 * pause for an answer, so a test starts one without awaiting it, waits for the dialog or sheet to
 * open, answers through its model and polls for the result. Reading the server as Rui or Eva shows
 * what the other participant is left with, which Ana's page cannot tell.
 */
#include "features/conversations/presentation/chat/actions/message_deletion.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "features/conversations/presentation/chat/selection/message_selection_rules.h"

#include "../../../application/api_mode_session_fixture.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/messages_controller.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in in API mode with two direct conversations: with Rui, who wrote first and to whom
// she answered twice, and with Eva, who said hello.
class ChatDeleteForwardDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        eva = server.seedUser(QStringLiteral("eva"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, withRui));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(eva, withEva));
        ASSERT_NO_FATAL_FAILURE(post(rui, "olá, Ana", 1));
        ASSERT_NO_FATAL_FAILURE(post(ana, "até logo", 2));
        ASSERT_NO_FATAL_FAILURE(post(ana, "já saí", 3));
        ASSERT_NO_FATAL_FAILURE(post(eva, "oi", 4, withEva));
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        // The local pointer shadows the member of the same name, hence this->. The callback
        // captures only that pointer, and TearDown drops the page while the vector is still alive.
        std::vector<QString>* notices = &this->notices;
        ChatPageHost host;
        host.showNotice = [notices](const QString& text) { notices->push_back(text); };
        ChatPageParameters parameters;
        parameters.conversation = withRui;
        page = makeChatPage(*container, std::move(parameters), std::move(host));
        // Only the open chat is awaited. Eva's conversation may still be missing from Ana's list
        // when a test begins, so a test that needs it waits for it.
        ASSERT_TRUE(waitUntil([&] { return shown("olá, Ana") && shown("até logo") && shown("já saí"); }))
            << server.stderrTail().toStdString();
    }

    void TearDown() override {
        page.reset();
        ApiModeSessionTest::TearDown();
    }

    // Without a target the message goes to Rui's conversation, recognised by the default's empty
    // id. The number is padded to twelve digits to end the client id, so 4 gives
    // 00000000-0000-4000-8000-000000000004; each call needs a different number to keep the ids
    // distinct.
    void post(const SeededUser& from, const char* text, int n, const Conversation& to = {}) {
        const QString conversationId = to.id.isEmpty() ? withRui.id : to.id;
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversationId.toStdString()},
                                              {"clientId", QStringLiteral("00000000-0000-4000-8000-%1")
                                                               .arg(n, 12, 10, QLatin1Char('0'))
                                                               .toStdString()},
                                              {"content", text}},
                                         from.accessToken);
        ASSERT_EQ(sent.status, 201) << sent.body.dump();
    }

    // The page's copy of the message with `text`, after the frame.
    std::optional<ChatMessage> shown(const char* text) {
        async::flushFrameCallbacks();
        for (const ChatMessage& m : page->presentedMessages()) {
            // The whole text must match here, not just its beginning.
            if (m.content() == QString::fromUtf8(text)) return m;
        }
        return std::nullopt;
    }

    // Starts the deletion and returns at once, since it cannot finish until the test answers the
    // dialog. Both handlers discard the outcome, so a failure has to be detected through the
    // page's state or its notices.
    void confirm(const ChatMessage& message) {
        async::toFuture(page->confirmDeleteMessage(message)).then([] {}, [](std::exception_ptr) {});
    }

    // The messages `reader` sees in a conversation, as the server answers them.
    Json serverMessages(const SeededUser& reader, const Conversation& conversation) {
        const auto read = server.control("GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id),
                                         nullptr, reader.accessToken);
        EXPECT_EQ(read.status, 200) << read.body.dump();
        return read.body.value("items", Json::array());
    }

    SeededUser rui;
    SeededUser eva;
    Conversation withRui;
    Conversation withEva;
    std::vector<QString> notices;
    std::unique_ptr<ChatPageModel> page;
};

TEST_F(ChatDeleteForwardDevServerTest, DeletesForEveryone) {
    MessageDeletionDialogModel* dialog = page->deletionDialog();
    // Rui sees the deletion mark too.
    const ChatMessage own = *shown("até logo");
    // Permission to delete may arrive later than the message itself.
    ASSERT_TRUE(waitUntil([&] { return page->canDeleteMessage(own); }));
    confirm(own);
    ASSERT_TRUE(waitUntil([&] { return dialog->open(); }));
    EXPECT_TRUE(dialog->forMeOffered());
    EXPECT_TRUE(dialog->forEveryoneOffered());
    dialog->chooseForEveryone();
    // A message deleted for everyone stays in the list under the same id and gains a deletion
    // time, so it is searched by id rather than by text.
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        const auto m = std::find_if(page->presentedMessages().begin(), page->presentedMessages().end(),
                                    [&](const ChatMessage& p) { return p.id() == own.id(); });
        return m != page->presentedMessages().end() && m->deletedAt().has_value() && !page->deleting();
    })) << server.stderrTail().toStdString();
    const Json seenByRui = serverMessages(rui, withRui);
    const auto mark = std::find_if(seenByRui.begin(), seenByRui.end(),
                                   [&](const Json& m) { return m.value("id", "") == own.id().toStdString(); });
    // Must be fatal, because the iterator is dereferenced next.
    ASSERT_NE(mark, seenByRui.end());
    EXPECT_TRUE(mark->contains("deletedAt"));
}

TEST_F(ChatDeleteForwardDevServerTest, HidesAReceivedMessageForMe) {
    MessageDeletionDialogModel* dialog = page->deletionDialog();
    // A received message offers only hiding; it leaves Ana's list and stays Rui's.
    const ChatMessage received = *shown("olá, Ana");
    confirm(received);
    ASSERT_TRUE(waitUntil([&] { return dialog->open(); }));
    EXPECT_TRUE(dialog->forMeOffered());
    EXPECT_FALSE(dialog->forEveryoneOffered());
    dialog->chooseForMe();
    // Unlike a deletion for everyone, hiding takes the message out of Ana's list altogether.
    ASSERT_TRUE(waitUntil([&] { return !shown("olá, Ana") && !page->deleting(); })) << server.stderrTail().toStdString();
    // Rui still reads three: his own message and Ana's two.
    EXPECT_EQ(serverMessages(rui, withRui).size(), 3u);
    EXPECT_TRUE(notices.empty());
}

TEST_F(ChatDeleteForwardDevServerTest, TheServerRefusesALateDeletionForEveryone) {
    MessageDeletionDialogModel* dialog = page->deletionDialog();
    // The server holds "já saí" as more than a day old while Ana's copy is recent: she is offered
    // deleting it for everyone, the server refuses, and the message stays.
    const ChatMessage late = *shown("já saí");
    // Done after the page has loaded its copy, and on the server only; that is what makes the two
    // disagree about the age of the message.
    const auto moved = server.control("POST", QStringLiteral("/__dev/messages/backdate"),
                                      Json{{"messageId", late.id().toStdString()}, {"hours", 25}});
    ASSERT_EQ(moved.status, 200) << moved.body.dump();
    confirm(late);
    ASSERT_TRUE(waitUntil([&] { return dialog->open(); }));
    ASSERT_TRUE(dialog->forEveryoneOffered());
    dialog->chooseForEveryone();
    ASSERT_TRUE(waitUntil([&] { return !notices.empty() && !page->deleting(); })) << server.stderrTail().toStdString();
    // Comparing the whole list also demands that the refusal is reported exactly once.
    EXPECT_EQ(notices, std::vector<QString>{message_deletion_texts::failed});
    const std::optional<ChatMessage> kept = shown("já saí");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->deletedAt());
}

TEST_F(ChatDeleteForwardDevServerTest, ForwardsTwoMessagesToAnotherConversation) {
    // The conversation list must know Eva's chat before it is offered.
    ASSERT_TRUE(waitUntil([&] {
        const ConversationsState listed = scope->container()->read(conversationsProvider);
        return std::any_of(listed.conversations.begin(), listed.conversations.end(),
                           [&](const Conversation& c) { return c.id == withEva.id; });
    })) << server.stderrTail().toStdString();
    const ChatMessage first = *shown("olá, Ana");
    const ChatMessage second = *shown("já saí");
    // The later message is selected first and the earlier one added to it, the reverse of their
    // order in the chat. The last check expects the earlier one first, so the forwarding order
    // must not follow the order of selection.
    page->startMessageSelection(second, false);
    page->toggleSelection(inChatSearchIdentity(first));
    ASSERT_EQ(page->selectedMessages().size(), 2);

    // Left running like a deletion: the sheet opened by this task supplies the answer it waits
    // for.
    async::toFuture(page->chooseForwardDestinations()).then([] {}, [](std::exception_ptr) {});
    ForwardDestinationsModel* sheet = page->forwardDestinations();
    ASSERT_TRUE(waitUntil([&] { return sheet->open(); }));
    const auto offered = std::find_if(sheet->rows().begin(), sheet->rows().end(),
                                      [&](const ForwardDestinationRow& r) { return r.conversationId == withEva.id; });
    ASSERT_NE(offered, sheet->rows().end());
    sheet->toggle(withEva.id);
    sheet->confirm();
    // Three is Eva's own "oi" plus the two forwarded copies. The page must have left selection
    // mode as well.
    ASSERT_TRUE(waitUntil([&] { return !page->selecting() && serverMessages(eva, withEva).size() == 3u; }))
        << server.stderrTail().toStdString();
    EXPECT_TRUE(notices.empty());

    const Json atEva = serverMessages(eva, withEva);
    std::vector<std::pair<std::string, std::string>> forwarded;
    for (const Json& m : atEva) {
        // Skips "oi", which was not forwarded.
        if (!m.contains("forwardedFrom")) continue;
        forwarded.emplace_back(m.value("content", ""), m.contains("forwardedFrom")
                                                           ? m.at("forwardedFrom").value("messageId", "")
                                                           : std::string());
        // The copies are Ana's, even the one whose original Rui wrote.
        EXPECT_EQ(m.value("senderId", ""), ana.id.toStdString());
    }
    // Each copy must point to its original by the server's id, which the page's messages carry
    // because they were all loaded from there.
    EXPECT_EQ(forwarded, (std::vector<std::pair<std::string, std::string>>{
                             {"olá, Ana", first.id().toStdString()}, {"já saí", second.id().toStdString()}}));
}

}  // namespace
}  // namespace trivalo::conversations
