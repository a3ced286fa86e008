/*
 * Runs the screen transports over a real RemoteRealtimeDataSource whose sockets are fakes scripted
 * through SocketRecord. Sends travel from the client or signal transport through the source into
 * the record, and the test plays the server by calling the stored acknowledgements or firing
 * events. A socket exists only after open(), and the clock must be pumped after each step before
 * its effect is read.
 */
#include "core/auth/token_store.h"
#include "features/calls/data/call_screen_realtime_client.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/fake_clock.h"

#include "../../conversations/data/realtime_fake_socket.h"
#include "call_endpoint_fake_transport.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using conversations::RemoteRealtimeDataSource;
using conversations::testing::SocketRecord;
using testing::capture;

const QString callId = QStringLiteral("0123456789abcdef01234567");
const QString me = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString peer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");

QCoro::Task<std::optional<QString>> noRefresh() { co_return std::nullopt; }

// Revision 4 and generation 1 match the context the fixture gives its client; the client would
// otherwise have to refuse the state.
Json idleState() {
    return Json{{"version", 1},    {"callId", callId.toStdString()}, {"callRevision", 4}, {"screenRevision", 0},
                {"peerGeneration", 1}, {"status", "idle"},           {"share", nullptr}};
}

// Wraps a Future in a coroutine Task, so that a transport's plain future can be passed to capture
// like a client operation.
QCoro::Task<Json> awaited(async::Future<Json> future) { co_return co_await future; }

// Expects an error to be present, because rethrowing a null exception_ptr is undefined. An
// exception of another type gives an empty string, which equals none of the expected codes.
QString codeOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CallScreenFailure& failure) {
        return failure.code();
    } catch (...) {
    }
    return {};
}

// The control and signal transports over the app's real realtime source, its socket scripted.
class CallScreenRemoteTransportTest : public ::testing::Test {
protected:
    CallScreenRemoteTransportTest() {
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
        dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("r"));
        dependencies.clock = &clock;
        dependencies.refresh = noRefresh;
        // The record is shared between the fake socket, which the source owns, and the sockets
        // list, so the test can still script and inspect a socket after handing it over.
        dependencies.socketFactory = [this](const QString&, const Json&) {
            sockets.push_back(std::make_shared<SocketRecord>());
            return std::make_unique<conversations::testing::FakeSocket>(sockets.back());
        };
        source = std::make_shared<RemoteRealtimeDataSource>(std::move(dependencies));
        control = std::make_shared<RemoteCallScreenRealtimeTransport>(source);
        client = std::make_unique<CallScreenRealtimeClient>(control, CallScreenContext(callId, me, peer, 4, 1));
    }

    // The order matters: connect makes the source call the socket factory, which adds the record
    // that sockets.back() then opens. The pump lets the source handle the opening before a test
    // sends anything.
    SocketRecord& open() {
        source->connect(QStringLiteral("tok"));
        sockets.back()->open();
        clock.pump();
        return *sockets.back();
    }

    // Declared first because the source keeps a pointer to it; being destroyed last, it outlives
    // the source, the transport and the client.
    async::FakeClock clock;
    std::vector<std::shared_ptr<SocketRecord>> sockets;
    std::shared_ptr<RemoteRealtimeDataSource> source;
    std::shared_ptr<RemoteCallScreenRealtimeTransport> control;
    std::unique_ptr<CallScreenRealtimeClient> client;
};

TEST_F(CallScreenRemoteTransportTest, ControlEventsAcknowledgementsTimeOutsAndPushedStates) {
    // Asked before open(), so there is no socket yet and the call must fail without waiting for a
    // time-out.
    auto down = capture(client->get());
    clock.pump();
    EXPECT_EQ(codeOf(down->error), QStringLiteral("DISCONNECTED"));

    SocketRecord& socket = open();
    std::vector<Json> pushed;
    int disconnects = 0;
    async::ScopedSubscription states = control->screenStateEvents().listen([&](const Json& p) { pushed.push_back(p); });
    async::ScopedSubscription drops = control->disconnected().listen([&](const auto&) { ++disconnects; });

    auto answered = capture(client->get());
    clock.pump();
    ASSERT_EQ(socket.emitted.size(), 1u);
    EXPECT_EQ(socket.emitted.back().first, QStringLiteral("call:screen:get"));
    socket.acks.back()(Json{{"ok", true}, {"state", idleState()}});
    clock.pump();
    ASSERT_TRUE(answered->value);
    EXPECT_EQ(answered->value->status, CallScreenShareStatus::idle);

    auto silent = capture(client->get());
    // Pumping before the advance lets the send go out first, so the ten seconds count against an
    // acknowledgement that is already awaited.
    clock.pump();
    clock.advance(10s);
    clock.pump();
    ASSERT_TRUE(silent->done);
    EXPECT_EQ(codeOf(silent->error), QStringLiteral("ACK_TIMEOUT"));

    socket.fire(QStringLiteral("call:screen:state"), idleState());
    clock.pump();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0], idleState());
    socket.drop();
    clock.pump();
    EXPECT_EQ(disconnects, 1);
}

TEST_F(CallScreenRemoteTransportTest, SignalTransportAlwaysEmitsTheSignalEvent) {
    SocketRecord& socket = open();
    RemoteCallScreenSignalTransport signal(source);
    std::vector<Json> inbound;
    async::ScopedSubscription subscription = signal.screenSignalEvents().listen([&](const Json& p) { inbound.push_back(p); });
    // The event name passed in is deliberately a different one: the signal transport ignores it
    // and sends "call:screen:signal", with the payload unchanged.
    auto acknowledged = capture(awaited(signal.emitWithAck(QStringLiteral("call:screen:stop"), Json{{"sequence", 1}})));
    clock.pump();
    ASSERT_EQ(socket.emitted.size(), 1u);
    EXPECT_EQ(socket.emitted.back().first, QStringLiteral("call:screen:signal"));
    EXPECT_EQ(socket.emitted.back().second, (Json{{"sequence", 1}}));
    // Not a valid signal acknowledgement, yet it must arrive as it is: this transport passes
    // replies on unchecked and leaves judging them to its caller.
    socket.acks.back()(Json{{"anything", "raw"}});
    clock.pump();
    ASSERT_TRUE(acknowledged->value);
    EXPECT_EQ(*acknowledged->value, (Json{{"anything", "raw"}}));
    socket.fire(QStringLiteral("call:screen:signal"), Json{{"kind", "offer"}});
    clock.pump();
    ASSERT_EQ(inbound.size(), 1u);
    EXPECT_EQ(inbound[0], (Json{{"kind", "offer"}}));
}

}  // namespace
}  // namespace trivalo::calls
