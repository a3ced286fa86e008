#include "features/conversations/application/messages_providers.h"

#include "api_mode_session_fixture.h"
#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "features/conversations/application/history_realtime_bootstrap.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;

using trivalo::testing::waitUntil;

// Ana signed in as the app does it in API mode (see ApiModeSessionTest). Rui is a bare realtime
// client that notes the receipts the server sends him.
class MessagesProvidersDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        ASSERT_NO_FATAL_FAILURE(startSignedIn());

        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = server.socketUrl().toString();
        dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(rui.accessToken, std::nullopt);
        dependencies.clock = &async::systemClock();
        ruisConnection = std::make_unique<RemoteRealtimeDataSource>(std::move(dependencies));
        ruisSubscriptions.emplace_back(ruisConnection->connected().listen([this](RealtimeSignal) { ruiConnected = true; }));
        ruisSubscriptions.emplace_back(
            ruisConnection->receipts().listen([this](const RealtimeReceipt& r) { ruisReceipts.push_back(r); }));
        ruisConnection->connect(rui.accessToken);
        ASSERT_TRUE(waitUntil([this] { return ruiConnected; }));
    }

    void TearDown() override {
        ruisSubscriptions.clear();
        if (ruisConnection) ruisConnection->dispose();
        held.close();
        ApiModeSessionTest::TearDown();
    }

    // Opens Ana's chat and keeps it watched, as the chat screen does.
    MessagesController& openChat() {
        state::ProviderContainer& session = *scope->container();
        held = session.listen(messagesProvider(conversation),
                              [this](const std::optional<MessagesState>&, const MessagesState& next) {
                                  if (next.kind == MessagesState::Kind::data) published.push_back(*next.messages);
                              });
        return session.read(messagesProvider(conversation).controller);
    }

    static bool shows(const MessagesController& chat, const QString& content) {
        const std::optional<QList<ChatMessage>> list = chat.messages();
        return list && std::any_of(list->begin(), list->end(), [&](const ChatMessage& m) {
                   return m.content() == content;
               });
    }

    QString sendAsRui(const QString& clientId, const QString& content) {
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversation.id.toStdString()},
                                              {"clientId", clientId.toStdString()},
                                              {"content", content.toStdString()}},
                                         rui.accessToken);
        EXPECT_EQ(sent.status, 201) << sent.body.dump();
        return sent.status == 201 ? QString::fromStdString(sent.body.at("id").get<std::string>()) : QString();
    }

    SeededUser rui;
    Conversation conversation;
    state::Subscription held;
    std::unique_ptr<RemoteRealtimeDataSource> ruisConnection;
    std::vector<async::ScopedSubscription> ruisSubscriptions;
    bool ruiConnected = false;
    std::vector<RealtimeReceipt> ruisReceipts;
    // Every list the chat published, in order.
    std::vector<QList<ChatMessage>> published;
};

// Rui's message reaches Ana's open window only through her history: the realtime message asks for
// a synchronisation, the pass moves the history's revision, and the window is read again.
TEST_F(MessagesProvidersDevServerTest, APeersMessageReachesTheOpenWindowThroughTheHistory) {
    MessagesController& chat = openChat();
    ASSERT_TRUE(waitUntil([&] { return chat.state().kind == MessagesState::Kind::data && chat.messages(); }));
    ASSERT_TRUE(waitUntil([&] { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }));
    const LocalHistoryViewState before = container->read(localHistoryControllerProvider);
    const std::size_t earlier = published.size();

    const QString sent = sendAsRui(QStringLiteral("k-1"), QStringLiteral("Oi, Ana"));
    ASSERT_TRUE(waitUntil([&] { return shows(chat, QStringLiteral("Oi, Ana")); }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    EXPECT_GT(container->read(localHistoryControllerProvider).localRevision, before.localRevision);
    const QList<ChatMessage> list = *chat.messages();
    const auto shown = std::find_if(list.begin(), list.end(), [&](const ChatMessage& m) { return m.id() == sent; });
    ASSERT_NE(shown, list.end()) << "the window shows the server's copy";
    EXPECT_EQ(shown->senderId(), rui.id);
    EXPECT_EQ(chat.loadIssue(), nullptr);
    // The moved revision emptied the window before reading it again; merging the event into the
    // list directly would never publish an empty list.
    const auto emptied = std::find_if(published.begin() + static_cast<std::ptrdiff_t>(earlier), published.end(),
                                      [](const QList<ChatMessage>& l) { return l.isEmpty(); });
    EXPECT_NE(emptied, published.end());
}

// A chat on screen confirms what it shows: the server hears "read" from Ana and tells Rui, the
// sender, with a receipt whose message names her as a reader. A hidden chat only confirms delivery.
TEST_F(MessagesProvidersDevServerTest, TheShownChatGivesTheSenderAReadReceipt) {
    MessagesController& chat = openChat();
    ASSERT_TRUE(waitUntil([&] { return chat.messages().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }));

    const auto readBy = [&](const QString& messageId, const QString& field) {
        return std::any_of(ruisReceipts.begin(), ruisReceipts.end(), [&](const RealtimeReceipt& r) {
            if (r.message.id() != messageId || r.conversationId != conversation.id) return false;
            const QStringList& users = field == QLatin1String("read") ? r.message.readBy() : r.message.deliveredTo();
            return users.contains(ana.id);
        });
    };

    const QString hidden = sendAsRui(QStringLiteral("k-1"), QStringLiteral("primeira"));
    ASSERT_TRUE(waitUntil([&] { return readBy(hidden, QStringLiteral("delivered")); }))
        << server.stderrTail().toStdString();
    EXPECT_FALSE(readBy(hidden, QStringLiteral("read"))) << "a hidden chat reads nothing";

    chat.setChatActive(true);
    ASSERT_TRUE(waitUntil([&] { return readBy(hidden, QStringLiteral("read")); }));
    const QString shown = sendAsRui(QStringLiteral("k-2"), QStringLiteral("segunda"));
    ASSERT_TRUE(waitUntil([&] { return readBy(shown, QStringLiteral("read")); }))
        << server.stderrTail().toStdString();
}

// What a shown chat reads stops counting as unread where the list takes its count from: the
// history's copy of the conversation and the server's own list, which a restart reads again.
TEST_F(MessagesProvidersDevServerTest, TheShownChatClearsTheUnreadCountOfTheListAndOfTheServer) {
    // As the gate does while someone is signed in: the history follows the server's hints.
    const state::Subscription hints =
        scope->container()->listen(authenticatedHistoryRealtimeBootstrapProvider, [](const auto&, const auto&) {});
    MessagesController& chat = openChat();
    ASSERT_TRUE(waitUntil([&] { return chat.messages().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }));
    LocalHistoryController& history = container->read(localHistoryControllerProvider.controller);
    // None while the history is between sessions or does not hold the conversation yet.
    const auto historyUnread = [&]() -> std::optional<std::int64_t> {
        try {
            const LocalHistoryPage<ConversationSummary> page =
                trivalo::testing::waitForTask(history.conversationPage(std::nullopt));
            for (const ConversationSummary& row : page.items) {
                if (row.id() == conversation.id) return row.unreadCount();
            }
        } catch (const LocalHistorySessionException&) {
        }
        return std::nullopt;
    };
    const auto serverUnread = [&]() -> std::int64_t {
        const auto list = server.control("GET", QStringLiteral("/api/v1/conversations?scope=active"), nullptr,
                                         ana.accessToken);
        for (const Json& row : list.body.at("items")) {
            if (row.at("id").get<std::string>() == conversation.id.toStdString()) return row.at("unreadCount");
        }
        return -1;
    };

    sendAsRui(QStringLiteral("k-1"), QStringLiteral("primeira"));
    sendAsRui(QStringLiteral("k-2"), QStringLiteral("segunda"));
    ASSERT_TRUE(waitUntil([&] { return historyUnread() == 2; })) << server.stderrTail().toStdString();
    EXPECT_EQ(serverUnread(), 2) << "a hidden chat reads nothing";

    chat.setChatActive(true);
    ASSERT_TRUE(waitUntil([&] { return historyUnread() == 0; })) << server.stderrTail().toStdString();
    EXPECT_EQ(serverUnread(), 0);

    // While it is shown, what arrives is read as it arrives.
    sendAsRui(QStringLiteral("k-3"), QStringLiteral("terceira"));
    ASSERT_TRUE(waitUntil([&] { return shows(chat, QStringLiteral("terceira")) && serverUnread() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return historyUnread() == 0; }));
}

}  // namespace
}  // namespace trivalo::conversations
