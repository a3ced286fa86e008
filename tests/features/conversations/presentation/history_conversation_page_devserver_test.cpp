#include "features/conversations/presentation/history_conversation_page_sources.h"

#include "ruis_chat_session_fixture.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in in API mode (see RuisChatSessionTest); her direct conversation with Rui, who wrote
// first, is on the server before the app starts.
class HistoryConversationPageDevServerTest : public testing::RuisChatSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWithRuisMessages({"olá, Ana"}));
    }

    void TearDown() override {
        page.reset();
        RuisChatSessionTest::TearDown();
    }

    bool shows(const QString& text) const {
        return std::any_of(page->rows().begin(), page->rows().end(),
                           [&](const HistoryMessageRow& row) { return row.text == text; });
    }

    std::unique_ptr<HistoryConversationPageModel> page;
};

// The page made from the app's container reads Rui's message from the history, keeps its draft
// where the conversation's id finds it, and queues Ana's text into her outbox. (Made as the home
// makes it without a session, so it shows its own screen while Ana is signed in.)
TEST_F(HistoryConversationPageDevServerTest, APageFromTheContainerReadsKeepsTheDraftAndQueues) {
    std::vector<QString> notices;
    page = makeHistoryConversationPage(*container, conversation, true,
                                       [&](const QString& text) { notices.push_back(text); });
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("olá, Ana")) && page->composerEnabled(); }))
        << "mode " << static_cast<int>(page->mode()) << ", timeline " << static_cast<int>(page->timeline())
        << server.stderrTail().toStdString();
    EXPECT_EQ(page->mode(), HistoryConversationPageModel::Mode::Retained);

    page->setComposerText(QStringLiteral("até já"));
    const std::shared_ptr<ConversationDrafts> drafts = container->read(conversationDraftsProvider);
    EXPECT_EQ(drafts->textFor(conversation.id), QStringLiteral("até já"));

    page->send();
    ASSERT_TRUE(waitUntil([&] { return !page->sending() && shows(QStringLiteral("até já")); }))
        << server.stderrTail().toStdString();
    EXPECT_EQ(page->composerText(), QString());
    EXPECT_EQ(drafts->textFor(conversation.id), QString());
    EXPECT_TRUE(notices.empty());

    // The deletion paths clear by the bare id: the composer follows.
    page->setComposerText(QStringLiteral("rascunho"));
    drafts->clear(conversation.id);
    EXPECT_EQ(page->composerText(), QString());
}

}  // namespace
}  // namespace trivalo::conversations
