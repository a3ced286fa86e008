/*
 * Tests the presence reconciler and the visibility publisher as the realtime source creates them
 * through its factories, over a scripted socket. Opening the socket sends the visibility wish;
 * watching a user sends a subscription, whose acknowledgement fills the cache and is published as
 * a snapshot. Disconnecting or disposing the source has to reach the companions too, so the tests
 * check that the cache empties and that observations stop working.
 */
#include "features/conversations/data/presence_realtime_companions.h"

#include "core/auth/token_store.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "realtime_fake_socket.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using testing::SocketRecord;

// Ends without a token, so a refresh gives the source nothing new to connect with.
QCoro::Task<std::optional<QString>> noRefresh() {
    co_return std::nullopt;
}

// The companions wired into the real source over a scripted socket.
class PresenceCompanionsTest : public ::testing::Test {
protected:
    PresenceCompanionsTest() {
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
        dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("r"));
        dependencies.clock = &clock;
        dependencies.refresh = noRefresh;
        // The record is shared between the fake socket, which the source owns, and the test, which
        // reads the sent events and fires the acknowledgements through it.
        dependencies.socketFactory = [this](const QString&, const Json&) {
            sockets.push_back(std::make_shared<SocketRecord>());
            return std::make_unique<testing::FakeSocket>(sockets.back());
        };
        dependencies.presenceFactory = presenceReconcilerFactory();
        dependencies.visibilityFactory = presenceVisibilityPublisherFactory();
        source = std::make_unique<RemoteRealtimeDataSource>(std::move(dependencies));
        subscription = source->presenceSnapshots().listen(
            [this](const PresenceSnapshot& snapshot) { snapshots.push_back(snapshot); });
    }

    // The order matters: connect makes the factory add a socket, which sockets.back() needs, and
    // the microtasks run after the opening. The returned reference stays valid when the vector
    // grows, because the record lives behind a shared pointer.
    SocketRecord& open() {
        source->connect(QStringLiteral("tok"));
        sockets.back()->open();
        clock.flushMicrotasks();
        return *sockets.back();
    }

    async::FakeClock clock;
    std::vector<std::shared_ptr<SocketRecord>> sockets;
    std::unique_ptr<RemoteRealtimeDataSource> source;
    std::vector<PresenceSnapshot> snapshots;
    // Declared last so that it is destroyed first, before the source and before the vector its
    // callback fills.
    async::ScopedSubscription subscription;
};

TEST_F(PresenceCompanionsTest, AConnectionPublishesTheWishAndWatchedUsersAreAskedAndShown) {
    SocketRecord& socket = open();
    ASSERT_EQ(socket.emitted.size(), 1u);
    EXPECT_EQ(socket.emitted[0].first, "presence:visibility");
    EXPECT_EQ(socket.emitted[0].second.dump(), R"({"protocolVersion":1,"sequence":1,"visible":false})");

    std::optional<PresenceObservation> observation = observePresence(*source);
    ASSERT_TRUE(observation.has_value());
    const QString user = QStringLiteral("0123456789abcdef01234567");
    observation->update({user});
    clock.flushMicrotasks();
    ASSERT_EQ(socket.emitted.size(), 2u);
    EXPECT_EQ(socket.emitted[1].first, "presence:subscribe");

    Json presence = {{"userId", user.toStdString()}, {"status", "online"}, {"timestamp", "2024-01-01T00:00:00.000Z"},
                     {"epoch", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"revision", "3"}};
    // Index 1 answers the second event sent, the subscription. The answer must repeat that
    // request's id and carry protocol version 2, whereas the visibility payload has version 1.
    socket.acks[1](Json{{"requestId", "presence-1"}, {"protocolVersion", 2}, {"ok", true},
                        {"presences", Json::array({presence})}});
    clock.flushMicrotasks();
    ASSERT_EQ(presenceCache(*source).size(), 1);
    EXPECT_EQ(presenceCache(*source)[0].status, RemotePresenceStatus::online);
    ASSERT_FALSE(snapshots.empty());
    EXPECT_EQ(snapshots.back().presences.size(), 1);

    // The source's disconnect forgets the watched users and retires the observation.
    source->disconnect();
    clock.flushMicrotasks();
    EXPECT_TRUE(presenceCache(*source).isEmpty());
    // The observation object still exists but is retired, so the update adds nobody.
    observation->update({user});
    EXPECT_TRUE(presenceCache(*source).isEmpty());
}

TEST_F(PresenceCompanionsTest, ADisposedSourceWatchesNothing) {
    source->dispose();
    EXPECT_FALSE(observePresence(*source).has_value());
    EXPECT_TRUE(presenceCache(*source).isEmpty());
    // There is no result to check: the call just has to return on a disposed source.
    reconcilePresence(*source);
}

}  // namespace
}  // namespace trivalo::conversations
