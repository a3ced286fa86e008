/*
 * Runs a poll through the real chat page against the development server, from the editor to the
 * votes on its card. The fixture seeds two users and their direct chat, signs Ana in and gives the
 * chat a navigator; Rui acts only through direct server calls. Results arrive asynchronously, so
 * the test repeats its conditions until they hold, ending frames by hand to let the presented list
 * catch up. The server's log is added to the message when a wait fails.
 */
#include "features/conversations/presentation/chat/chat_page_sources.h"
#include "features/conversations/presentation/chat/structured/poll_editor_model.h"

#include "../../../application/api_mode_session_fixture.h"
#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "features/conversations/application/local_outbox_hooks.h"
#include "features/conversations/application/messages_controller.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in in API mode, in her direct chat with Rui, with a navigator for the pages the chat
// opens over itself.
class ChatPollsDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        // Gives the chat one message from the start, which the test relies on when it waits for a
        // list that is not empty.
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversation.id.toStdString()},
                                              {"clientId", "00000000-0000-4000-8000-000000000001"},
                                              {"content", "olá, Ana"}},
                                         rui.accessToken);
        ASSERT_EQ(sent.status, 201) << sent.body.dump();
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        // The page underneath makes the depth 1 before the chat opens anything, so an open editor
        // is depth 2 and its closing brings back 1.
        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    }

    void TearDown() override {
        // The page goes first because it was made from the container of the session that the base
        // class then takes down.
        chat.reset();
        ApiModeSessionTest::TearDown();
    }

    // There is no window here: the test ends each frame itself.
    std::optional<ChatMessage> poll(const QString& question) {
        async::flushFrameCallbacks();
        for (const ChatMessage& m : chat->presentedMessages()) {
            if (m.poll() && m.poll()->question == question) return m;
        }
        return std::nullopt;
    }

    SeededUser rui;
    Conversation conversation;
    navigation::Navigator navigator;
    std::unique_ptr<ChatPageModel> chat;
};

// Ana writes a poll in the editor the chat opens; the server's poll replaces nothing else and
// closes the editor. Rui's vote reaches her card through the server's update, and her own vote
// from the card comes back with her choice.
TEST_F(ChatPollsDevServerTest, APollIsSentFromTheEditorAndVotesReachTheCard) {
    // Held in a local so that the lease lasts for the whole test.
    std::shared_ptr<void> outboxLease = startOutboxBootstrap(*scope->container());
    ChatPageParameters parameters;
    parameters.conversation = conversation;
    ChatPageHost host;
    host.navigator = &navigator;
    chat = makeChatPage(*container, std::move(parameters), std::move(host));
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return !chat->presentedMessages().isEmpty() && chat->structuredAllowed();
    })) << server.stderrTail().toStdString();

    chat->openPollEditor();
    ASSERT_EQ(navigator.depth(), 2);
    // A plain pointer to a model that the navigator's entry holds, so it is of use only while the
    // editor is open.
    auto* editor = qobject_cast<PollEditorModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(chat->structuredAllowed()) << "the chat is held while the editor is open";
    // The stray spaces here and in the first option are deliberate: the sent poll is looked up as
    // "Onde vamos?" and its option compared with "Praia", so both must come back trimmed.
    editor->editQuestion(QStringLiteral(" Onde vamos? "));
    editor->editOption(editor->optionRows()[0].rowKey, QStringLiteral("Praia "));
    editor->editOption(editor->optionRows()[1].rowKey, QStringLiteral("Serra"));
    editor->submit();
    // Both conditions are needed: the editor has closed and the poll is in the chat's list.
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 1 && poll(QStringLiteral("Onde vamos?")); }))
        << "editor error " << editor->error().toStdString() << " "
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    const ChatMessage sent = *poll(QStringLiteral("Onde vamos?"));
    EXPECT_EQ(sent.senderId(), ana.id);
    ASSERT_EQ(sent.poll()->options.size(), 2);
    EXPECT_EQ(sent.poll()->options[0].label, QStringLiteral("Praia"));
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return chat->structuredAllowed();
    })) << "the editor's end frees the chat";

    // The card as the list has it now (a list read again makes its cards anew).
    const QString identity = sent.clientId().isEmpty() ? sent.id() : sent.clientId();
    // Stands in while the list has no card for the poll, so the waits below can read a card
    // without checking for null.
    PollCardModel none;
    const auto card = [&]() -> PollCardModel* {
        async::flushFrameCallbacks();
        PollCardModel* now = chat->pollCards()->card(identity);
        return now ? now : &none;
    };
    ASSERT_TRUE(chat->pollCards()->card(identity));
    EXPECT_TRUE(card()->votable());
    EXPECT_EQ(card()->totalText(), QStringLiteral("0 votos"));

    const QString serra = sent.poll()->options[1].id;
    const auto ruiVoted = server.control("PUT", QStringLiteral("/api/v1/messages/%1/poll/vote").arg(sent.id()),
                                         Json{{"optionId", serra.toStdString()}}, rui.accessToken);
    ASSERT_EQ(ruiVoted.status, 200) << ruiVoted.body.dump();
    ASSERT_TRUE(waitUntil([&] {
        return card()->totalText() == QStringLiteral("1 voto");
    })) << "shown total " << poll(QStringLiteral("Onde vamos?"))->poll()->totalVotes << " "
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    // The total counts everyone's votes, but the selected mark belongs to the viewer alone.
    EXPECT_FALSE(card()->optionRows()[1].selected) << "Rui's choice is not Ana's";

    card()->vote(sent.poll()->options[0].id);
    // Checked right after the vote, with no wait between: the card must show it as pending before
    // the server's answer is in.
    EXPECT_TRUE(card()->pending());
    ASSERT_TRUE(waitUntil([&] {
        return !card()->pending() && !card()->optionRows().empty() && card()->optionRows()[0].selected;
    })) << server.stderrTail().toStdString();
    EXPECT_FALSE(card()->voteFailed());
    EXPECT_EQ(card()->totalText(), QStringLiteral("2 votos"));
    // One of the two votes is Ana's for this option and the other is Rui's for the second, so 1 /
    // 2 gives 50%.
    EXPECT_EQ(card()->optionRows()[0].percentText, QStringLiteral("50%"));
}

}  // namespace
}  // namespace trivalo::conversations
