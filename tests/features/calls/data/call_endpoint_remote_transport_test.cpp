/*
 * Runs the lease controller, the endpoint client and its transport on top of the real realtime
 * source, with the socket, tokens and clock under test control. Commands travel down until they
 * appear in the socket record's emitted list; acknowledgements and ready events are injected at
 * the socket and travel back up to the controller's state. The clock has to be pumped or advanced
 * between injecting something and reading that state.
 */
#include "core/auth/token_store.h"
#include "features/calls/data/call_endpoint_lease_controller.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/fake_clock.h"

#include "../../conversations/data/realtime_fake_socket.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using conversations::RemoteRealtimeDataSource;
using conversations::testing::SocketRecord;

const QString callA = QStringLiteral("0123456789abcdef01234567");

// Answers a token refresh with no token.
QCoro::Task<std::optional<QString>> noRefresh() { co_return std::nullopt; }

// The lease over the app's real realtime source, its socket scripted: what the runtime builds.
class CallEndpointRemoteTransportTest : public ::testing::Test {
protected:
    // The body runs after all members exist, including those declared further down, so taking the
    // clock's address and capturing this is fine here.
    CallEndpointRemoteTransportTest() {
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
        dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("r"));
        dependencies.clock = &clock;
        dependencies.refresh = noRefresh;
        // Each socket shares its record with the fixture. The source owns the socket, but the test
        // can still open, drop and answer it through the record.
        dependencies.socketFactory = [this](const QString&, const Json&) {
            sockets.push_back(std::make_shared<SocketRecord>());
            return std::make_unique<conversations::testing::FakeSocket>(sockets.back());
        };
        source = std::make_shared<RemoteRealtimeDataSource>(std::move(dependencies));
        transport = std::make_shared<RemoteCallEndpointRealtimeTransport>(source);
        controller = std::make_unique<CallEndpointLeaseController>(
            std::make_shared<CallEndpointRealtimeClient>(transport), &clock);
    }

    // Connects only the first time. A later call opens the latest record again, which is how a
    // test plays the return of a dropped socket. The reference stays valid even if the list grows,
    // because the records are held by pointer.
    SocketRecord& open() {
        if (sockets.empty()) source->connect(QStringLiteral("tok"));
        sockets.back()->open();
        clock.pump();
        return *sockets.back();
    }
    // Answers the newest emit that registered a callback, so it must follow the command it is
    // meant for.
    void acknowledgeLast(SocketRecord& socket, Json acknowledgement) {
        socket.acks.back()(std::move(acknowledgement));
        clock.pump();
    }
    // The expiry is 60 s after the fake now, so it moves with the clock and a repeated claim gets
    // a fresh lease.
    Json leaseAck() const {
        return Json{{"ok", true},
                    {"leaseExpiresAt", Instant::fromDateTime(clock.now()).addMilliseconds(60000).toUtcIso8601().toStdString()}};
    }

    // Declared first and so destroyed last, after the source and controller that keep its address.
    async::FakeClock clock;
    std::vector<std::shared_ptr<SocketRecord>> sockets;
    std::shared_ptr<RemoteRealtimeDataSource> source;
    std::shared_ptr<RemoteCallEndpointRealtimeTransport> transport;
    std::unique_ptr<CallEndpointLeaseController> controller;
};

TEST_F(CallEndpointRemoteTransportTest, ClaimReadinessRenewalAndATimedOutRenewalOverTheRealSource) {
    // With no socket yet, the claim ends in an error. The same claim after open() works, so that
    // error does not block a retry.
    controller->claim(callA);
    clock.pump();
    EXPECT_EQ(controller->state().phase, CallEndpointLeasePhase::error);
    EXPECT_EQ(controller->state().failure, CallEndpointFailure(CallEndpointFailureKind::disconnected));

    SocketRecord& socket = open();
    EXPECT_TRUE(transport->isConnected());
    controller->claim(callA);
    clock.pump();
    ASSERT_FALSE(socket.emitted.empty());
    EXPECT_EQ(socket.emitted.back().first, "call:endpoint:claim");
    EXPECT_EQ(socket.emitted.back().second, (Json{{"callId", callA.toStdString()}}));
    acknowledgeLast(socket, leaseAck());
    socket.fire(QStringLiteral("call:endpoint:ready"), Json{{"callId", callA.toStdString()}});
    clock.pump();
    // Ownership is ready only after both the acknowledgement and the ready event were delivered.
    // The failed claim above did not raise the number, which is still 1.
    EXPECT_EQ(controller->currentSnapshot(), (CallSignalingEndpointOwnershipSnapshot{true, 1}));

    // 20 s into the 60 s lease the renewal has been sent.
    clock.advance(20s);
    EXPECT_EQ(socket.emitted.back().first, "call:endpoint:renew");
    // Unanswered: the connection's own limit ends it, and the lease is lost.
    clock.advance(RemoteRealtimeDataSource::defaultAckTimeout);
    EXPECT_EQ(controller->state().phase, CallEndpointLeasePhase::lost);
    EXPECT_EQ(controller->state().failure, CallEndpointFailure(CallEndpointFailureKind::timeout));
    EXPECT_FALSE(controller->currentSnapshot().ready);
}

TEST_F(CallEndpointRemoteTransportTest, ADroppedSocketLosesTheLeaseAndItsReturnClaimsAgain) {
    SocketRecord& socket = open();
    controller->claim(callA);
    clock.pump();
    acknowledgeLast(socket, leaseAck());
    socket.fire(QStringLiteral("call:endpoint:ready"), Json{{"callId", callA.toStdString()}});
    clock.pump();

    socket.drop();
    clock.pump();
    EXPECT_EQ(controller->state().phase, CallEndpointLeasePhase::lost);
    EXPECT_TRUE(controller->state().reconnectPending);
    // Taken while the socket is down. One more emit after open() is then the claim the controller
    // sends by itself; the test never calls claim() again.
    const auto sent = socket.emitted.size();

    open();
    ASSERT_EQ(sockets.size(), 1u);
    ASSERT_EQ(socket.emitted.size(), sent + 1);
    EXPECT_EQ(socket.emitted.back().first, "call:endpoint:claim");
    acknowledgeLast(socket, leaseAck());
    socket.fire(QStringLiteral("call:endpoint:ready"), Json{{"callId", callA.toStdString()}});
    clock.pump();
    // The number went from 1 to 2, which tells this ownership from the one lost with the socket.
    EXPECT_EQ(controller->currentSnapshot(), (CallSignalingEndpointOwnershipSnapshot{true, 2}));

    controller->release();
    clock.pump();
    EXPECT_EQ(socket.emitted.back().first, "call:endpoint:release");
    acknowledgeLast(socket, Json{{"ok", true}});
    EXPECT_EQ(controller->state(), CallEndpointLeaseState{});

    EXPECT_TRUE(transport->isEndpointReadySourceActive());
    // The ready source survives a released lease and ends only with the disposal of the realtime
    // source.
    source->dispose();
    EXPECT_FALSE(transport->isEndpointReadySourceActive());
    EXPECT_FALSE(transport->isConnected());
}

}  // namespace
}  // namespace trivalo::calls
