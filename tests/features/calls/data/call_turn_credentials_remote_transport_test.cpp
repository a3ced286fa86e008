/*
 * Runs the credentials client over RemoteRealtimeDataSource with a fake socket below it, to check
 * what an in-memory transport can't: the event name on the wire and a drop that travels from the
 * socket up to a waiting fetch. The fixture wires socket, data source, transport and client
 * together, and the test plays the server through the SocketRecord. A fetch succeeds only after
 * the source was connected, the socket opened and the clock pumped.
 */
#include "features/calls/data/call_turn_credentials_realtime_client.h"

#include "core/auth/token_store.h"
#include "support/fake_clock.h"
#include "../../conversations/data/realtime_fake_socket.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

using conversations::RemoteRealtimeDataSource;
using conversations::testing::FakeSocket;
using conversations::testing::SocketRecord;

// Completes at once without a token, so a refresh can't supply a new one during the test.
QCoro::Task<std::optional<QString>> noRefresh() { co_return std::nullopt; }

// Reduces the result to one word, "credentials" or the name of the failure kind. An empty optional
// means the fetch has not ended. The outcome is shared because the coroutine runs on after fetch()
// has dropped its task.
QCoro::Task<void> settle(QCoro::Task<CallTurnCredentials> task, std::shared_ptr<std::optional<QString>> outcome) {
    try {
        co_await task;
        *outcome = QStringLiteral("credentials");
    } catch (const CallTurnCredentialsFailure& failure) {
        *outcome = toName(failure.kind());
    }
}

// The client over the real realtime data source, with a fake socket underneath: the event name,
// and the data source's own disconnect stream reaching the fetch.
class CallTurnCredentialsRemoteTransportTest : public ::testing::Test {
protected:
    // Member initializers have run before this body, so tokens is set and the address of clock is
    // valid when they are passed on.
    CallTurnCredentialsRemoteTransportTest() {
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
        dependencies.tokens = tokens;
        dependencies.clock = &clock;
        dependencies.refresh = noRefresh;
        dependencies.retryDelay = [](int) { return std::chrono::milliseconds(500); };
        // The source owns the FakeSocket, while the record stays in sockets, where the test can
        // open it, drop it and answer its emits.
        dependencies.socketFactory = [this](const QString&, const Json&) {
            sockets.push_back(std::make_shared<SocketRecord>());
            return std::make_unique<FakeSocket>(sockets.back());
        };
        source = std::make_shared<RemoteRealtimeDataSource>(std::move(dependencies));
        transport = std::make_shared<RemoteCallTurnCredentialsRealtimeTransport>(source);
        client = std::make_unique<CallTurnCredentialsRealtimeClient>(transport);
    }

    std::shared_ptr<std::optional<QString>> fetch() {
        auto outcome = std::make_shared<std::optional<QString>>();
        settle(client->fetch(QStringLiteral("c0ffeec0ffeec0ffeec0ffee")), outcome);
        clock.pump();
        return outcome;
    }

    static Json goodAcknowledgement() {
        return {{"ok", true}, {"urls", {"turn:relay.example.test"}}, {"username", "u"}, {"credential", "YQ=="},
                {"expiresAt", "2026-01-01T00:00:00.000Z"}};
    }

    async::FakeClock clock;
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("refresh"));
    std::vector<std::shared_ptr<SocketRecord>> sockets;
    std::shared_ptr<RemoteRealtimeDataSource> source;
    std::shared_ptr<RemoteCallTurnCredentialsRealtimeTransport> transport;
    std::unique_ptr<CallTurnCredentialsRealtimeClient> client;
};

TEST_F(CallTurnCredentialsRemoteTransportTest, EmitsUnderItsEventAndLosesAFetchToADropOfTheRealConnection) {
    // Before connect() no socket is needed to refuse: the fetch ends as disconnected within its
    // first pump.
    EXPECT_FALSE(transport->isConnected());
    EXPECT_EQ(*fetch(), QStringLiteral("disconnected"));

    source->connect(QStringLiteral("tok"));
    sockets.back()->open();
    clock.pump();
    ASSERT_TRUE(transport->isConnected());

    const auto answered = fetch();
    // The same record serves the drop and the reopening below. Its acks are indexed in emit order,
    // so acks[0] belongs to the first fetch that was sent and acks[1] to the one that gets
    // dropped.
    SocketRecord& socket = *sockets.back();
    ASSERT_EQ(socket.emitted.size(), 1u);
    EXPECT_EQ(socket.emitted[0].first, QStringLiteral("call:turn:credentials"));
    EXPECT_EQ(socket.emitted[0].second.dump(), R"({"callId":"c0ffeec0ffeec0ffeec0ffee"})");
    socket.acks[0](goodAcknowledgement());
    clock.pump();
    EXPECT_EQ(*answered, QStringLiteral("credentials"));

    const auto dropped = fetch();
    socket.drop();
    clock.pump();
    // The socket is open again before the late answer comes. The connection looks healthy at that
    // moment, so the failure must come from the drop seen during the wait.
    socket.open();
    clock.pump();
    ASSERT_TRUE(transport->isConnected());
    socket.acks[1](goodAcknowledgement());
    clock.pump();
    EXPECT_EQ(*dropped, QStringLiteral("disconnected"));
}

}  // namespace
}  // namespace trivalo::calls
