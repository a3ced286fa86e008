/*
 * Drives the signaling client over a real realtime data source whose socket, clock and token
 * refresh are replaced. A request runs from the client through the transport adapter and the
 * source to a recorded socket, where the test plays the server by calling a stored acknowledgement
 * or firing an event. Answers and events come back the same way, and the tests flush the fake
 * clock's microtasks before they read them. One test follows requests before, during and past the
 * connection's time limit; the other follows server events and then the end of the source.
 */
#include "features/calls/data/call_signaling_realtime_client.h"

#include "core/auth/token_store.h"
#include "fake_call_signaling_transport.h"
#include "features/conversations/data/realtime_fake_socket.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using conversations::RemoteRealtimeDataSource;
using conversations::testing::FakeSocket;
using conversations::testing::SocketRecord;
using testing::callId;
using testing::errorAs;
using testing::eventUuid;
using testing::observe;

// The client over the app's real realtime connection, whose socket is a fake: what the adapter
// passes on, the connection's own 10 s limit, and the end of the connection ending the client.
class SignalingOverRealtimeTest : public ::testing::Test {
protected:
    SignalingOverRealtimeTest() {
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
        dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("refresh"));
        dependencies.clock = &clock;
        // Completes without a token, so a refresh cannot supply a new one during a test.
        dependencies.refresh = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        // The record is shared between the fixture and the fake socket, so a test can still read
        // what was emitted, call acknowledgements and fire events after the source has taken
        // ownership of the socket itself.
        dependencies.socketFactory = [this](const QString&, const Json&) {
            socket = std::make_shared<SocketRecord>();
            return std::make_unique<FakeSocket>(socket);
        };
        source = std::make_shared<RemoteRealtimeDataSource>(std::move(dependencies));
        client = std::make_unique<CallSignalingRealtimeClient>(std::make_shared<RemoteCallSignalingRealtimeTransport>(source));
    }

    // The order matters: `socket` is null until connect() makes the source call the factory, and
    // the next line already dereferences it.
    void open() {
        source->connect(QStringLiteral("tok"));
        socket->open();
        clock.flushMicrotasks();
    }

    static std::optional<CallSignalingFailure> failureOf(std::exception_ptr error) { return errorAs<CallSignalingFailure>(error); }

    // Declared before the source and the client, so it is destroyed after them; the source was
    // given its address, not a share in it.
    async::FakeClock clock;
    std::shared_ptr<SocketRecord> socket;
    std::shared_ptr<RemoteRealtimeDataSource> source;
    std::unique_ptr<CallSignalingRealtimeClient> client;
};

TEST_F(SignalingOverRealtimeTest, SendsThroughTheConnectionAndWaitsAtMostItsLimit) {
    // Nothing has connected yet, so the send has to fail at once instead of being held for a later
    // connection.
    auto early = observe(client->sendSignal(callId, CallIceEndSignal(0)));
    clock.flushMicrotasks();
    ASSERT_TRUE(early->done);
    EXPECT_EQ(failureOf(early->error)->message(), QStringLiteral("Socket desconectada."));
    EXPECT_FALSE(client->isConnected());

    int connects = 0;
    // Listening starts before open(), so the one connect signal cannot slip by uncounted.
    auto subscription = client->connected().listen([&](const RealtimeSignal&) { ++connects; });
    open();
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(client->isConnected());

    auto sent = observe(client->sendSignal(callId, CallIceEndSignal(0)));
    clock.flushMicrotasks();
    ASSERT_EQ(socket->emitted.size(), 1u);
    EXPECT_EQ(socket->emitted[0].first, QStringLiteral("call:signal"));
    EXPECT_EQ(socket->emitted[0].second.at("signal").at("type"), "iceEnd");
    // Plays the server's reply to the first emit; the event id in it becomes the result of the
    // send.
    socket->acks[0](Json{{"ok", true}, {"eventId", eventUuid}});
    clock.flushMicrotasks();
    EXPECT_EQ(sent->value, std::optional<QString>(QString::fromLatin1(eventUuid)));

    auto unanswered = observe(client->queryPeerGeneration(callId));
    // Brackets the limit from both sides: at 9,999 ms the request is still pending, and one more
    // millisecond makes 10,000 ms, the 10 s at which it fails.
    clock.advance(9999ms);
    EXPECT_FALSE(unanswered->done);
    clock.advance(1ms);
    ASSERT_TRUE(unanswered->done);
    EXPECT_EQ(toName(failureOf(unanswered->error)->kind()), QStringLiteral("timeout"));
    EXPECT_EQ(failureOf(unanswered->error)->message(), QStringLiteral("Tempo limite do ACK excedido."));
}

TEST_F(SignalingOverRealtimeTest, RepublishesServerEventsAndEndsWithTheConnection) {
    open();
    std::vector<QString> signalIds;
    std::vector<QString> pairs;
    bool ended = false;
    // The empty second argument leaves errors without a handler here; the third runs when the
    // stream ends, which is what sets `ended`.
    auto a = client->signalEvents().listen([&](const CallSignalEvent& e) { signalIds.push_back(e.eventId); }, {}, [&] { ended = true; });
    auto b = client->pairReadyEvents().listen([&](const CallSignalingPairReadyEvent& e) { pairs.push_back(e.callId); });
    socket->fire(QStringLiteral("call:signal"), Json{{"eventId", eventUuid},
                                                       {"occurredAt", "2025-02-28T10:00:00Z"},
                                                       {"callId", callId.toStdString()},
                                                       {"callRevision", 0},
                                                       {"signal", {{"type", "iceEnd"}, {"peerGeneration", 0}}}});
    socket->fire(QStringLiteral("call:signal:pair-ready"), Json{{"callId", callId.toStdString()}});
    clock.flushMicrotasks();
    EXPECT_EQ(signalIds, (std::vector<QString>{QString::fromLatin1(eventUuid)}));
    EXPECT_EQ(pairs, (std::vector<QString>{callId}));
    EXPECT_TRUE(client->isInboundSourceActive());

    // Only the source is disposed. The client has to notice by itself, through the end of its
    // streams, and count as disposed from then on.
    source->dispose();
    clock.flushMicrotasks();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(client->isDisposed());
    EXPECT_FALSE(client->isPairReadySourceActive());
    // A request after the end fails with the message of a closed client, not the "Socket
    // desconectada." of a client that has yet to connect.
    auto late = observe(client->announceSubscriberReady(callId));
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(late->error)->message(), QStringLiteral("Cliente de signaling encerrado."));
}

}  // namespace
}  // namespace trivalo::calls
