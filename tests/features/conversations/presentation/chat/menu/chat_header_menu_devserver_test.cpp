#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "../../ruis_chat_session_fixture.h"
#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/contacts/presentation/conversation_contact_menu_item.h"
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using trivalo::testing::waitUntil;

// Ana signed in with her chat with Rui, who is not among her contacts yet; the chat is the live
// chat page over the session, its pages pushed on a navigator.
class ChatHeaderMenuDevServerTest : public testing::RuisChatSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWithRuisMessages({"olá, Ana"}));
        // As the signed-in gate does: the lifecycle repository is bound to Ana while she is signed in.
        lifecycleBound = scope->container()->listen(authenticatedConversationLifecycleBootstrapProvider,
                                                    [](const std::optional<bool>&, const bool&) {});
        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    }

    void TearDown() override {
        chat.reset();
        lifecycleBound.close();
        RuisChatSessionTest::TearDown();
    }

    void open(Conversation shown) {
        ChatPageParameters parameters;
        parameters.conversation = std::move(shown);
        parameters.onClose = [this] { ++closes; };
        chat = makeChatPage(*container, std::move(parameters),
                            ChatPageHost{[this](const QString& text) { notices.push_back(text); }, &navigator, {}, {}});
        // The chat names the person once the history shows the conversation.
        ASSERT_TRUE(waitUntil([&] {
            async::flushFrameCallbacks();
            return !chat->masked() && chat->displayedConversation().members.size() == 2;
        })) << server.stderrTail().toStdString();
    }

    // Opens the menu and lets its contact entry ask, as its view does when it is made.
    contacts::ConversationContactMenuItemModel* openMenu() {
        chat->header()->openMenu();
        contacts::ConversationContactMenuItemModel* item = chat->headerMenu()->contactItem();
        if (item) item->shown();
        return item;
    }

    bool noticed(const QString& text) const { return std::find(notices.begin(), notices.end(), text) != notices.end(); }

    navigation::Navigator navigator;
    std::vector<QString> notices;
    int closes = 0;
    state::Subscription lifecycleBound;
    std::unique_ptr<ChatPageModel> chat;
};

// The contact entry asks the server, the save goes through, and the next opening reads it saved.
TEST_F(ChatHeaderMenuDevServerTest, SavesThePeerAsAContact) {
    open(conversation);
    contacts::ConversationContactMenuItemModel* item = openMenu();
    ASSERT_TRUE(item);
    ASSERT_TRUE(waitUntil([&] { return item->face() == QStringLiteral("add"); }))
        << item->face().toStdString() << server.stderrTail().toStdString();
    chat->headerMenu()->choose(contacts::ConversationContactMenuItemModel::saveValue);
    ASSERT_TRUE(waitUntil([&] { return noticed(QStringLiteral("Contato adicionado.")); }))
        << server.stderrTail().toStdString();

    item = openMenu();
    ASSERT_TRUE(item);
    EXPECT_TRUE(waitUntil([&] { return item->face() == QStringLiteral("saved"); })) << item->face().toStdString();
}

// A conversation the server does not know for Ana answers 404: the menu has no contact entry.
TEST_F(ChatHeaderMenuDevServerTest, AConversationTheServerDoesNotKnowHasNoContactEntry) {
    Conversation unknown = conversation;
    unknown.id = QStringLiteral("0123456789abcdef01234567");
    open(unknown);
    contacts::ConversationContactMenuItemModel* item = openMenu();
    ASSERT_TRUE(item);
    EXPECT_TRUE(waitUntil([&] { return item->face() == QStringLiteral("hidden"); })) << item->face().toStdString();
    const std::vector<ChatHeaderMenuEntry>& entries = chat->headerMenu()->entryList();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const ChatHeaderMenuEntry& e) { return e.key == QStringLiteral("chat-contact-details"); }));
}

// The info route is named after the conversation; its search answer opens the chat's search.
TEST_F(ChatHeaderMenuDevServerTest, TheInfoRouteAnswersWithTheSearch) {
    open(conversation);
    chat->header()->tapTitle();
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 2; }));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/conversations/") + conversation.id + QStringLiteral("/info"));
    auto* info = qobject_cast<DirectConversationInfoPageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->args().peerUserId, rui.id);
    chat->header()->tapTitle();  // a second tap while it is open pushes nothing
    info->search();
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 1 && chat->searching(); }));
    EXPECT_FALSE(chat->headerMenu()->openingInfo());
    EXPECT_EQ(closes, 0);
}

// Cancelling the deletion keeps the chat; confirming removes the conversation on the server and
// closes the chat.
TEST_F(ChatHeaderMenuDevServerTest, DeletesTheConversationAfterTheConfirmation) {
    open(conversation);
    DeleteDirectConversationsDialogModel* dialog = chat->headerMenu()->deleteDialog();
    chat->header()->openMenu();
    chat->headerMenu()->choose(QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([&] { return dialog->open(); }));
    dialog->answer(false);
    ASSERT_TRUE(waitUntil([&] { return !chat->headerMenu()->clearing(); }));
    EXPECT_EQ(closes, 0);

    chat->header()->openMenu();
    chat->headerMenu()->choose(QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([&] { return dialog->open(); }));
    dialog->answer(true);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; })) << server.stderrTail().toStdString();
    EXPECT_TRUE(notices.empty()) << notices.front().toStdString();
    const auto listed = server.control("GET", QStringLiteral("/api/v1/conversations"), nullptr, ana.accessToken);
    ASSERT_EQ(listed.status, 200) << listed.body.dump();
    EXPECT_EQ(listed.body.dump().find(conversation.id.toStdString()), std::string::npos) << listed.body.dump();
}

}  // namespace
}  // namespace trivalo::conversations
