#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "../../ruis_chat_session_fixture.h"
#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/messages_providers.h"
#include "features/contacts/presentation/conversation_contact_menu_item.h"
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_page_model.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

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
        navigator.popUntil([](const navigation::Route&) { return false; });
        // The pages that left go before the session they read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

// Ana clears the history of Rui's group from its chat header: after the confirmation the chat
// shows none of the old messages and the group stays in her list.
TEST_F(ChatHeaderMenuDevServerTest, ClearsAGroupsHistoryAndKeepsTheGroup) {
    const auto created = server.control(
        "POST", QStringLiteral("/api/v1/conversations/groups"),
        formatting::Json{{"name", "Futebol"}, {"memberUserIds", formatting::Json::array({ana.id.toStdString()})}},
        rui.accessToken);
    ASSERT_EQ(created.status, 201) << created.body.dump();
    Conversation group;
    group.id = QString::fromStdString(created.body.at("id").get<std::string>());
    group.title = QStringLiteral("Futebol");
    group.type = ConversationType::group;
    const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                     formatting::Json{{"conversationId", group.id.toStdString()},
                                                      {"clientId", "00000000-0000-4000-8000-000000000901"},
                                                      {"content", "antes"}},
                                     rui.accessToken);
    ASSERT_EQ(sent.status, 201) << sent.body.dump();

    state::ProviderContainer& session = *scope->container();
    state::Subscription listing = session.listen(conversationsProvider, [](const auto&, const auto&) {});
    const auto listed = [&] {
        const QList<Conversation>& list = session.read(conversationsProvider.controller).state().conversations;
        return std::any_of(list.begin(), list.end(), [&](const Conversation& c) { return c.id == group.id; });
    };
    const auto showsOld = [&] {
        const QList<ChatMessage> list =
            session.read(messagesProvider(group).controller).messages().value_or(QList<ChatMessage>{});
        return std::any_of(list.begin(), list.end(), [](const ChatMessage& m) { return m.content() == QStringLiteral("antes"); });
    };
    ChatPageParameters parameters;
    parameters.conversation = group;
    parameters.onClose = [this] { ++closes; };
    chat = makeChatPage(*container, std::move(parameters),
                        ChatPageHost{[this](const QString& text) { notices.push_back(text); }, &navigator, {}, {}});
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return showsOld() && listed();
    })) << server.stderrTail().toStdString();

    chat->header()->openMenu();
    const std::vector<ChatHeaderMenuEntry>& entries = chat->headerMenu()->entryList();
    const auto clear = std::find_if(entries.begin(), entries.end(), [](const ChatHeaderMenuEntry& e) {
        return e.key == QStringLiteral("chat-clear-group-conversation");
    });
    ASSERT_NE(clear, entries.end());
    EXPECT_TRUE(clear->enabled) << "the session offers the clear";
    ClearGroupHistoryDialogModel* dialog = chat->headerMenu()->clearDialog();
    chat->headerMenu()->choose(QStringLiteral("clear-group"));
    ASSERT_TRUE(waitUntil([&] { return dialog->open(); }));
    dialog->answer(true);
    ASSERT_TRUE(waitUntil([&] { return !chat->headerMenu()->clearing(); })) << server.stderrTail().toStdString();
    EXPECT_TRUE(notices.empty()) << notices.front().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !showsOld(); }));
    EXPECT_TRUE(waitUntil(listed));
    EXPECT_EQ(closes, 0);
    chat.reset();
}

}  // namespace
}  // namespace trivalo::conversations
