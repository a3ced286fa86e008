#include "features/conversations/data/remote_realtime_data_source.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;

// Runs the event loop until `done` holds or `bound` passes. The bound is generous: a real server
// answers in milliseconds, but a loaded machine must not fail the test.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(std::chrono::milliseconds(bound).count())) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// One signed-in client: its own source over a real socket, with what its streams received.
struct Client {
    explicit Client(const DevServer& server, const SeededUser& user)
        : tokens(std::make_shared<auth::InMemoryTokenStore>(user.accessToken, std::nullopt)) {
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = server.socketUrl().toString();
        dependencies.tokens = tokens;
        dependencies.clock = &async::systemClock();
        source = std::make_unique<RemoteRealtimeDataSource>(std::move(dependencies));
        subscriptions.push_back(source->connected().listen([this](RealtimeSignal) { ++connects; }));
        subscriptions.push_back(source->disconnected().listen([this](RealtimeSignal) { ++disconnects; }));
        subscriptions.push_back(source->messages().listen([this](const ChatMessage& m) { messages.push_back(m); }));
        subscriptions.push_back(source->typingEvents().listen([this](const RemoteTypingEvent& e) { typing.push_back(e); }));
        source->connect(user.accessToken);
    }

    std::shared_ptr<auth::InMemoryTokenStore> tokens;
    std::unique_ptr<RemoteRealtimeDataSource> source;
    std::vector<async::ScopedSubscription> subscriptions;
    int connects = 0;
    int disconnects = 0;
    std::vector<ChatMessage> messages;
    std::vector<RemoteTypingEvent> typing;
};

TEST(RealtimeDevServer, TwoClientsExchangeMessagesTypingAndRecoverFromADrop) {
    DevServer server;
    const SeededUser alice = server.seedUser(QStringLiteral("alice"));
    const SeededUser bob = server.seedUser(QStringLiteral("bob"));
    const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                       Json{{"recipientId", bob.id.toStdString()}}, alice.accessToken);
    ASSERT_LT(direct.status, 300) << direct.body.dump();
    const QString conversationId = QString::fromStdString(direct.body.at("id").get<std::string>());

    Client aliceClient(server, alice);
    Client bobClient(server, bob);
    ASSERT_TRUE(waitUntil([&] { return aliceClient.connects == 1 && bobClient.connects == 1; }))
        << server.stderrTail().toStdString();

    // A message sent over REST by one member reaches the other as a typed event.
    const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                     Json{{"conversationId", conversationId.toStdString()},
                                          {"clientId", "c-1"}, {"content", "Oi, Bob"}},
                                     alice.accessToken);
    ASSERT_LT(sent.status, 300) << sent.body.dump();
    ASSERT_TRUE(waitUntil([&] { return !bobClient.messages.empty(); }));
    EXPECT_EQ(bobClient.messages.front().content(), QStringLiteral("Oi, Bob"));
    EXPECT_EQ(bobClient.messages.front().senderId(), alice.id);

    // Typing is relayed to the other member.
    aliceClient.source->sendTypingStart(conversationId);
    ASSERT_TRUE(waitUntil([&] { return !bobClient.typing.empty(); }));
    EXPECT_EQ(bobClient.typing.front().userId, alice.id);
    EXPECT_TRUE(bobClient.typing.front().isTyping);

    // The server drops Bob; the reconnect policy brings him back on its back-off.
    server.control("POST", QStringLiteral("/__dev/realtime/disconnect"), Json{{"userId", bob.id.toStdString()}});
    ASSERT_TRUE(waitUntil([&] { return bobClient.disconnects == 1; }));
    ASSERT_TRUE(waitUntil([&] { return bobClient.connects == 2; }, std::chrono::seconds(40)))
        << server.stderrTail().toStdString();
    EXPECT_TRUE(bobClient.source->isConnected());

    // An acknowledged emit the server never answers fails with the time-out type.
    auto unanswered = bobClient.source->emitWithAck(QStringLiteral("call:nobody-answers"), Json::object());
    bool timedOut = false;
    unanswered.then([](const Json&) {}, [&timedOut](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const RealtimeAckTimeoutException&) {
            timedOut = true;
        } catch (...) {
        }
    });
    EXPECT_TRUE(waitUntil([&] { return timedOut; }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace trivalo::conversations
