#include "features/conversations/application/message_deletion_providers.h"

#include "api_mode_session_fixture.h"
#include "core/async/async_errors.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/messages_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in as the app does it in API mode (see ApiModeSessionTest); she and Rui share a
// direct conversation and Rui's group. Rui exists only on the server and is read through its REST
// routes.
class HistoryMutationsDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, directChat));
        const auto group = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                          Json{{"name", "Futebol"}, {"memberUserIds", Json::array({ana.id.toStdString()})}},
                                          rui.accessToken);
        ASSERT_EQ(group.status, 201) << group.body.dump();
        groupChat.id = QString::fromStdString(group.body.at("id").get<std::string>());
        groupChat.title = QStringLiteral("Futebol");
        groupChat.members = directChat.members;
        groupChat.type = ConversationType::group;

        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }

    void TearDown() override {
        held.clear();
        ApiModeSessionTest::TearDown();
    }

    void signOut() {
        held.clear();
        authState = auth::AuthState::signedOut();
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(std::nullopt);
    }

    state::ProviderContainer& session() { return *scope->container(); }

    // Opens one of Ana's chats and keeps it watched, as the chat screen does, until it shows `content`.
    MessagesController& openShowing(const Conversation& conversation, const QString& content) {
        held.push_back(session().listen(messagesProvider(conversation), [](const auto&, const auto&) {}));
        MessagesController& chat = session().read(messagesProvider(conversation).controller);
        EXPECT_TRUE(waitUntil([&] { return shows(chat, content); }))
            << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
        return chat;
    }

    static std::optional<ChatMessage> find(const MessagesController& chat, const QString& content) {
        const QList<ChatMessage> list = chat.messages().value_or(QList<ChatMessage>{});
        const auto it = std::find_if(list.begin(), list.end(), [&](const ChatMessage& m) { return m.content() == content; });
        return it == list.end() ? std::nullopt : std::optional<ChatMessage>(*it);
    }
    static bool shows(const MessagesController& chat, const QString& content) { return find(chat, content).has_value(); }

    QString send(const SeededUser& from, const Conversation& to, const QString& content) {
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", to.id.toStdString()},
                                              {"clientId", (content + QStringLiteral("-client")).toStdString()},
                                              {"content", content.toStdString()}},
                                         from.accessToken);
        EXPECT_EQ(sent.status, 201) << sent.body.dump();
        return sent.status == 201 ? QString::fromStdString(sent.body.at("id").get<std::string>()) : QString();
    }

    // The contents the server lists for `user` in a conversation.
    QStringList serverList(const SeededUser& user, const Conversation& conversation) {
        const auto listed = server.control(
            "GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id), nullptr, user.accessToken);
        EXPECT_EQ(listed.status, 200) << listed.body.dump();
        QStringList contents;
        if (listed.status != 200) return contents;
        for (const auto& item : listed.body.at("items")) contents << QString::fromStdString(item.value("content", ""));
        return contents;
    }

    SeededUser rui;
    Conversation directChat, groupChat;
    std::vector<state::Subscription> held;
};

// Delete for me, from Ana's open chat: once the call completes the message has left her window;
// Rui, who never asked, keeps it.
TEST_F(HistoryMutationsDevServerTest, AMessageHiddenForOneMemberStaysForTheOther) {
    send(rui, directChat, QStringLiteral("segredo"));
    send(rui, directChat, QStringLiteral("oi"));
    MessagesController& chat = openShowing(directChat, QStringLiteral("oi"));
    ASSERT_TRUE(shows(chat, QStringLiteral("segredo")));
    ASSERT_TRUE(chat.supportsDeleteForMe());

    chat.startDelete(find(chat, QStringLiteral("segredo"))->id());
    EXPECT_TRUE(trivalo::testing::waitForTask(chat.deletePendingMessage(MessageDeletionScope::forMe)))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    EXPECT_FALSE(shows(chat, QStringLiteral("segredo")));
    EXPECT_TRUE(shows(chat, QStringLiteral("oi")));
    EXPECT_EQ(session().read(historyMutationRepositoryProvider)->acceptedKeys(), QSet<QString>{})
        << "nothing is left for a later attempt";

    EXPECT_EQ(serverList(ana, directChat), QStringList{QStringLiteral("oi")});
    EXPECT_EQ(serverList(rui, directChat), (QStringList{QStringLiteral("segredo"), QStringLiteral("oi")}));
}

// Ana clears the group's history for herself: she stays a member and the group stays in her list
// (no removal clean-up runs), what she saw is gone and forgotten locally, her draft survives, Rui
// keeps everything, and what Rui sends afterwards reaches her (the cleared boundary hides only the
// older messages).
TEST_F(HistoryMutationsDevServerTest, AGroupsHistoryClearedForOneMemberWhoStaysInIt) {
    held.push_back(session().listen(conversationsProvider, [](const auto&, const auto&) {}));
    ConversationsController& conversations = session().read(conversationsProvider.controller);
    const auto listed = [&] {
        const QList<Conversation>& list = conversations.state().conversations;
        return std::any_of(list.begin(), list.end(), [&](const Conversation& c) { return c.id == groupChat.id; });
    };
    send(rui, groupChat, QStringLiteral("antes"));
    MessagesController& chat = openShowing(groupChat, QStringLiteral("antes"));
    ASSERT_TRUE(waitUntil(listed));
    const ChatMessage before = *find(chat, QStringLiteral("antes"));
    const std::shared_ptr<StarredMessages> stars = session().read(starredMessagesProvider);
    const std::shared_ptr<ConversationDrafts> drafts = session().read(conversationDraftsProvider);
    // The stars are durable here: they take once the history has been read and the write reloaded.
    ASSERT_TRUE(waitUntil([&] { return stars->isAvailable(); }));
    const async::Future<bool> starring = stars->setSelected(groupChat.id, before, true);
    ASSERT_TRUE(waitUntil([&] { return starring.isCompleted(); }));
    ASSERT_TRUE(stars->isStarred(groupChat.id, before));
    session().read(localMessageAttachmentsProvider)->addMessage(before, builtInLocalAttachments().front());
    drafts->update(groupChat.id, QStringLiteral("rascunho"));

    const std::function<void()> forget = session().read(messageDeletionCacheProvider)->captureConversation(groupChat.id);
    const std::shared_ptr<HistoryMutationRepository> mutations = session().read(historyMutationRepositoryProvider);
    ASSERT_NE(mutations, nullptr);
    trivalo::testing::waitForTask(mutations->clearGroupHistory(groupChat.id));
    const LocalHistoryPage<ChatMessage> local = trivalo::testing::waitForTask(
        container->read(localHistoryControllerProvider.controller).messages(groupChat.id, std::nullopt));
    EXPECT_TRUE(std::none_of(local.items.begin(), local.items.end(),
                             [](const ChatMessage& m) { return m.content() == QStringLiteral("antes"); }))
        << "the history is up to date when the call completes";
    forget();

    ASSERT_TRUE(waitUntil([&] { return !shows(chat, QStringLiteral("antes")); }))
        << describe(container->read(localHistoryControllerProvider));
    EXPECT_TRUE(waitUntil([&] { return !stars->isStarred(groupChat.id, before); }));
    EXPECT_TRUE(session().read(localMessageAttachmentsProvider)->messagesFor(groupChat.id).isEmpty());
    // Each reload of the list shows it empty while it reads: the group must be there once it has.
    EXPECT_TRUE(waitUntil(listed));
    EXPECT_EQ(serverList(ana, groupChat), QStringList{});
    EXPECT_EQ(serverList(rui, groupChat), QStringList{QStringLiteral("antes")});

    ASSERT_TRUE(waitUntil([&] { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }));
    send(rui, groupChat, QStringLiteral("depois"));
    ASSERT_TRUE(waitUntil([&] { return shows(chat, QStringLiteral("depois")); }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    EXPECT_FALSE(shows(chat, QStringLiteral("antes")));
    EXPECT_TRUE(waitUntil(listed));
    EXPECT_FALSE(conversations.isGroupRemoved(groupChat.id));
    EXPECT_EQ(drafts->textFor(groupChat.id), QStringLiteral("rascunho"));
}

// What the mutations and the deletion cache are built from lives in the session that built them:
// after signing out and in again, the old ones refuse to act (no request reaches the server,
// nothing is forgotten) and the screens may claim a gone conversation again.
TEST_F(HistoryMutationsDevServerTest, TheOldSessionsMutationsActOnNothingAfterSigningInAgain) {
    const QString kept = send(rui, directChat, QStringLiteral("fica"));
    const std::shared_ptr<HistoryMutationRepository> oldMutations = session().read(historyMutationRepositoryProvider);
    const std::shared_ptr<MessageDeletionCache> oldCache = session().read(messageDeletionCacheProvider);
    const std::shared_ptr<ConversationDrafts> oldDrafts = session().read(conversationDraftsProvider);
    ASSERT_NE(oldMutations, nullptr);
    oldDrafts->update(directChat.id, QStringLiteral("olá"));
    ASSERT_TRUE(waitUntil([&] { return !oldDrafts->hasPendingWrite(directChat.id); }));
    const std::function<void()> forgetLater = oldCache->captureConversation(directChat.id, true);
    EXPECT_TRUE(container->read(deletedConversationUiCoordinatorProvider)->claim(groupChat.id));
    EXPECT_FALSE(container->read(deletedConversationUiCoordinatorProvider)->claim(groupChat.id));

    signOut();
    signIn();

    EXPECT_NE(session().read(historyMutationRepositoryProvider), oldMutations);
    EXPECT_NE(session().read(messageDeletionCacheProvider), oldCache);
    EXPECT_TRUE(container->read(deletedConversationUiCoordinatorProvider)->claim(groupChat.id));

    forgetLater();
    // The drafts are the user's, kept in the history: the new sign-in's store reads the draft back,
    // and the old session's capture cleared nothing of it.
    EXPECT_FALSE(oldDrafts->isActive());
    EXPECT_TRUE(waitUntil([&] {
        return session().read(conversationDraftsProvider)->textFor(directChat.id) == QStringLiteral("olá");
    }));
    try {
        trivalo::testing::waitForTask(oldMutations->hideMessage(kept));
        ADD_FAILURE() << "the old session's mutation completed";
    } catch (const async::StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("history_mutation_session_changed"));
    }
    EXPECT_EQ(serverList(ana, directChat), QStringList{QStringLiteral("fica")});
}

}  // namespace
}  // namespace trivalo::conversations
