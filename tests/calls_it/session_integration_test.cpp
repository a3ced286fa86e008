// Two devices of the app, each a process of its own with the real engine, call each other through
// the development backend and a coturn relay on the private network.

#include "session_devices.h"

#include "support/network_namespace.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::calls::testing {
namespace {

using trivalo::testing::waitUntil;

TEST(SessionDeviceStatsLine, ReadsCountersAndTexturesByDomainAndRefusesOtherLines) {
    const auto stats = SessionDeviceStats::read(
        QStringLiteral("stats audible=480 played=960 captured=1000 connections=1 remote=1:12,3:0x local=4:7"));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->audiblePlayedFrames, 480);
    EXPECT_EQ(stats->playedFrames, 960);
    EXPECT_EQ(stats->capturedFrames, 1000);
    EXPECT_EQ(stats->connections, 1);
    EXPECT_EQ(stats->remoteFrames, (std::map<int64_t, int64_t>{{1, 12}}));
    EXPECT_EQ(stats->localFrames, (std::map<int64_t, int64_t>{{4, 7}}));
    EXPECT_EQ(stats->goneFrames, (std::map<int64_t, int64_t>{{3, 0}}));
    EXPECT_TRUE(SessionDeviceStats::read(QStringLiteral("stats audible=0 played=0 captured=0 connections=0 remote= local=")));
    for (const char* other : {"stats audible=1", "call ringing x video",
                              "stats audible=-1 played=0 captured=0 connections=0 remote= local=",
                              "stats audible=1 played=0 captured=0 connections=0 remote=1: local=",
                              "stats audible=1 played=0 captured=0 connections=0 local= remote="}) {
        EXPECT_FALSE(SessionDeviceStats::read(QString::fromLatin1(other))) << other;
    }
}

class SessionCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        TRIVALO_REQUIRE_PRIVATE_NETWORK();
        try {
            world = std::make_unique<SessionCallWorld>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    void TearDown() override { world.reset(); }

    QString acceptedVideoCall() {
        std::string failure;
        const std::optional<QString> callId = world->acceptedVideoCall(failure);
        if (!callId) ADD_FAILURE() << failure;
        return callId.value_or(QString());
    }
    Json callState(const QString& callId) { return world->callState(callId); }
    std::string transcripts() const { return world->transcripts(); }
    bool leaseFree(const QString& callId) {
        return waitUntil([&] { return callState(callId).at("leases").empty(); }, sessionEventBound);
    }

    std::unique_ptr<SessionCallWorld> world;
};

#define REQUIRE_CALL_RUNTIME()                                                                       \
    do {                                                                                             \
        if (!world->runtime) GTEST_SKIP() << "the app plugs no call runtime into its sign-in gate yet"; \
    } while (false)

TEST_F(SessionCallTest, AVideoCallRingsIsAcceptedAndEndsOnBothDevicesWithNoLeaseLeft) {
    const QString callId = acceptedVideoCall();
    ASSERT_FALSE(callId.isEmpty());
    EXPECT_EQ(callState(callId).at("status"), "accepted");

    const qsizetype from = world->ana->lineCount();
    ASSERT_EQ(world->endCall(callId), "") << transcripts();
    static const QRegularExpression done(QStringLiteral("^done end$"));
    EXPECT_TRUE(world->ana->waitForLine(done, from)) << transcripts();
    ASSERT_TRUE(leaseFree(callId)) << callState(callId).dump();
    EXPECT_EQ(callState(callId).at("status"), "ended");
}

TEST_F(SessionCallTest, AnOperationThatDoesNotFitTheCallIsRefusedAndTheDeviceCarriesOn) {
    // Nothing rings yet: accepting is refused, and the device still answers afterwards.
    SessionDevice& bia = *world->bia;
    const qsizetype from = bia.lineCount();
    bia.send(QStringLiteral("accept"));
    static const QRegularExpression refused(QStringLiteral("^failed accept: .+$"));
    ASSERT_TRUE(bia.waitForLine(refused, from)) << transcripts();
    bia.send(QStringLiteral("dance now"));
    static const QRegularExpression unknown(QStringLiteral("^failed dance now: unknown command$"));
    ASSERT_TRUE(bia.waitForLine(unknown, from)) << transcripts();
    EXPECT_TRUE(bia.stats()) << transcripts();
    EXPECT_FALSE(acceptedVideoCall().isEmpty());
}

// Each device's engine connections, once the call has ended: none may be left open.
std::string openConnectionsAfterTheEnd(SessionCallWorld& world) {
    std::string open;
    for (SessionDevice* device : {world.ana.get(), world.bia.get()}) {
        const bool closed = waitUntil(
            [&] {
                const auto stats = device->stats();
                return stats && stats->connections == 0;
            },
            sessionEventBound);
        if (!closed) open += device->name().toStdString() + " kept its peer connection; ";
    }
    return open;
}

TEST_F(SessionCallTest, MediaFlowsBothWaysAndEveryPartEndsWithTheCall) {
    REQUIRE_CALL_RUNTIME();
    const QString callId = acceptedVideoCall();
    ASSERT_FALSE(callId.isEmpty());
    ASSERT_EQ(world->mediaStall(), "") << transcripts();
    const auto anaStats = world->ana->stats();
    ASSERT_TRUE(anaStats);
    EXPECT_EQ(anaStats->connections, 1) << "one relay connection per call";

    ASSERT_EQ(world->endCall(callId), "") << transcripts();
    EXPECT_EQ(openConnectionsAfterTheEnd(*world), "") << transcripts();
    ASSERT_TRUE(leaseFree(callId)) << callState(callId).dump();

    // The runtime takes the next call as it took the first.
    const QString next = acceptedVideoCall();
    ASSERT_FALSE(next.isEmpty());
    EXPECT_EQ(world->mediaStall(), "") << "the second call\n" << transcripts();
    ASSERT_EQ(world->endCall(next), "") << transcripts();
}

// The relay dies and comes back on its port with none of the call's allocations: the engine reports
// the failure once its consent checks run out (about 18 s here), the caller advances the generation
// and restarts ICE onto the new relay.
TEST_F(SessionCallTest, TheCallerRecoversANewGenerationAfterTheRelayRestartsAndMediaResumes) {
    REQUIRE_CALL_RUNTIME();
    const QString callId = acceptedVideoCall();
    ASSERT_FALSE(callId.isEmpty());
    ASSERT_EQ(world->mediaStall(), "") << transcripts();
    const int64_t generation = callState(callId).at("peerGeneration").get<int64_t>();

    world->turn->restartOnNewRelayPorts();
    ASSERT_TRUE(waitUntil([&] { return callState(callId).at("peerGeneration").get<int64_t>() > generation; },
                          sessionEventBound))
        << callState(callId).dump() << "\n" << transcripts();
    EXPECT_EQ(world->mediaStall(), "") << "after the relay restarted\n" << callState(callId).dump() << "\n" << transcripts();

    ASSERT_EQ(world->endCall(callId), "") << transcripts();
    EXPECT_EQ(openConnectionsAfterTheEnd(*world), "") << transcripts();
    ASSERT_TRUE(leaseFree(callId)) << callState(callId).dump();
}

}  // namespace
}  // namespace trivalo::calls::testing
