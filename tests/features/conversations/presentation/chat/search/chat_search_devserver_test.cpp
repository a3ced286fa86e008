#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "../../../application/api_mode_session_fixture.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/messages_controller.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::waitUntil;

// Ana signed in in API mode with one long conversation with Rui on the server, 400 messages
// "Mensagem 1" to "Mensagem 400" a second apart, synchronised into her local history.
class ChatSearchDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        const Json generate{{"messages", Json::array({Json{{"conversationId", conversation.id.toStdString()},
                                                           {"senderIds", Json::array({rui.id.toStdString(), ana.id.toStdString()})},
                                                           {"count", 400},
                                                           {"startAt", "2026-01-01T00:00:00.000Z"}}})}};
        const auto seeded = server.control("POST", QStringLiteral("/__dev/seed"), Json{{"generate", generate}});
        ASSERT_EQ(seeded.status, 201) << seeded.body.dump();
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }

    bool shows(ChatPageModel& chat, const QString& text) {
        async::flushFrameCallbacks();
        const QList<ChatMessage>& shown = chat.presentedMessages();
        return std::any_of(shown.begin(), shown.end(), [&](const ChatMessage& m) { return m.content() == text; });
    }

    trivalo::testing::SeededUser rui;
    Conversation conversation;
};

// Only the newest page is loaded: "Mensagem 12" is found by scanning the local history's older
// pages, and the first page that has a match ends the scan with its oldest match current and shown
// at the top of the list.
TEST_F(ChatSearchDevServerTest, OlderMatchesComeFromTheLocalHistory) {
    ChatPageParameters parameters;
    parameters.conversation = conversation;
    std::unique_ptr<ChatPageModel> chat = makeChatPage(*container, std::move(parameters), ChatPageHost{});
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, QStringLiteral("Mensagem 400")); }))
        << server.stderrTail().toStdString();
    auto* controller = qobject_cast<MessagesController*>(chat->boundController());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return controller->chatActive() && controller->hasMore();
    }));
    ASSERT_FALSE(shows(*chat, QStringLiteral("Mensagem 12"))) << "the match is not loaded";

    chat->header()->openSearch();
    chat->header()->editSearch(QStringLiteral("mensagem 12"));
    ChatSearchModel* search = chat->search();
    EXPECT_EQ(search->counterText(), QStringLiteral("…"));
    ASSERT_TRUE(search->olderOffered());
    chat->header()->submitSearch();
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return !search->state().searchingOlder();
    })) << server.stderrTail().toStdString();
    ASSERT_FALSE(search->olderFailed()) << server.stderrTail().toStdString();
    ASSERT_TRUE(search->state().total() > 0);
    ASSERT_FALSE(chat->presentedMessages().isEmpty());
    const ChatMessage first = chat->presentedMessages().front();
    EXPECT_TRUE(first.content().startsWith(QStringLiteral("Mensagem 12"))) << first.content().toStdString();
    EXPECT_EQ(search->state().currentId(), inChatSearchIdentity(first));
    EXPECT_TRUE(chat->messageRows().front().firstSearchRow || chat->messageRows()[1].firstSearchRow);
    // Every match of that page is a result, and none of the loaded messages is.
    for (const QString& result : search->state().results()) {
        EXPECT_TRUE(search->state().olderMatches().contains(result)) << result.toStdString();
    }

    chat->header()->closeSearch();
    EXPECT_FALSE(shows(*chat, QStringLiteral("Mensagem 12")));
    chat.reset();
}

}  // namespace
}  // namespace trivalo::conversations
