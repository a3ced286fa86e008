// A running call loses its path to the relay for a while (every UDP datagram to and from the relay
// dropped, as a dead link drops them), then gets it back: the call stays the same call and media
// flows both ways again, however long the path was gone. Each drop is its own ctest entry, so the
// three run side by side.

#include "relay_path_cut.h"
#include "session_devices.h"

#include "support/network_namespace.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace trivalo::calls::testing {
namespace {

using namespace std::chrono_literals;
using trivalo::testing::waitUntil;

// Runs the event loop for `span` (the devices' output keeps being read meanwhile).
void live(std::chrono::milliseconds span) {
    waitUntil([] { return false; }, span);
}

// Waits, within `bound`, for a second in which neither device played a frame of the other's tone;
// empty when one came, otherwise who kept hearing it.
std::string toneStops(SessionCallWorld& world, std::chrono::milliseconds bound) {
    std::string heard;
    const bool silent = waitUntil(
        [&] {
            heard.clear();
            const auto anaBefore = world.ana->stats();
            const auto biaBefore = world.bia->stats();
            live(1s);
            const auto anaAfter = world.ana->stats();
            const auto biaAfter = world.bia->stats();
            if (!anaBefore || !biaBefore || !anaAfter || !biaAfter) {
                heard = "a device gave no stats";
                return false;
            }
            if (anaAfter->audiblePlayedFrames > anaBefore->audiblePlayedFrames) {
                heard += "ana played " + std::to_string(anaAfter->audiblePlayedFrames - anaBefore->audiblePlayedFrames) +
                         " audible frames in a second; ";
            }
            if (biaAfter->audiblePlayedFrames > biaBefore->audiblePlayedFrames) {
                heard += "bia played " + std::to_string(biaAfter->audiblePlayedFrames - biaBefore->audiblePlayedFrames) +
                         " audible frames in a second; ";
            }
            return heard.empty();
        },
        bound);
    return silent ? std::string() : heard;
}

struct RelayDrop {
    std::chrono::seconds length;
    friend void PrintTo(const RelayDrop& drop, std::ostream* out) { *out << drop.length.count() << " s"; }
};

std::string dropName(const ::testing::TestParamInfo<RelayDrop>& info) {
    return "RelayDrop" + std::to_string(info.param.length.count()) + "s";
}

class RelayOutageTest : public ::testing::TestWithParam<RelayDrop> {
protected:
    void SetUp() override {
        TRIVALO_REQUIRE_PRIVATE_NETWORK();
        try {
            world = std::make_unique<SessionCallWorld>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        if (!world->runtime) GTEST_SKIP() << "the app plugs no call runtime into its sign-in gate yet";
    }
    void TearDown() override {
        path.reset();
        world.reset();
    }

    std::string transcripts() const { return world->transcripts(); }

    std::unique_ptr<SessionCallWorld> world;
    std::unique_ptr<RelayPathCut> path;
};

// The call survives the drop: it is never ended or failed on either device or at the backend, the
// tone stops while the path is gone (so the test device tells silence from sound), and once the
// path returns, sound and picture come back both ways over a new peer generation.
TEST_P(RelayOutageTest, TheCallStaysAndMediaFlowsBothWaysOnceThePathReturns) {
    std::string failure;
    const std::optional<QString> callId = world->acceptedVideoCall(failure);
    ASSERT_TRUE(callId) << failure;
    ASSERT_EQ(world->mediaStall(), "") << "before the drop\n" << transcripts();
    const int64_t generation = world->callState(*callId).at("peerGeneration").get<int64_t>();
    const qsizetype anaFrom = world->ana->lineCount();
    const qsizetype biaFrom = world->bia->lineCount();

    path = std::make_unique<RelayPathCut>(world->turn->listeningPort());
    const auto cutAt = std::chrono::steady_clock::now();
    ASSERT_EQ(path->cut().toStdString(), "");
    // Concealment must not pass for the tone: within the shortest drop both devices go quiet.
    EXPECT_EQ(toneStops(*world, 5s), "") << "with the path to the relay cut\n" << transcripts();
    live(std::chrono::duration_cast<std::chrono::milliseconds>(GetParam().length -
                                                               (std::chrono::steady_clock::now() - cutAt)));
    EXPECT_EQ(world->callState(*callId).at("status"), "accepted") << "at the end of the drop";
    ASSERT_EQ(path->restore().toStdString(), "");

    EXPECT_EQ(world->mediaStall(), "") << "after the path returned\n"
                                       << world->callState(*callId).dump() << "\n"
                                       << transcripts();
    EXPECT_GT(world->callState(*callId).at("peerGeneration").get<int64_t>(), generation)
        << "media came back without a recovery";
    EXPECT_EQ(world->callState(*callId).at("status"), "accepted");
    // Neither device gave up on the call on its own.
    static const QRegularExpression gaveUp(QStringLiteral("^(ended|error) .*$"));
    EXPECT_FALSE(world->ana->waitForLine(gaveUp, anaFrom, 0ms)) << transcripts();
    EXPECT_FALSE(world->bia->waitForLine(gaveUp, biaFrom, 0ms)) << transcripts();
    for (SessionDevice* device : {world->ana.get(), world->bia.get()}) {
        const auto stats = device->stats();
        ASSERT_TRUE(stats) << transcripts();
        EXPECT_EQ(stats->connections, 1) << device->name().toStdString() << ": one relay connection per call";
    }

    ASSERT_EQ(world->endCall(*callId), "") << transcripts();
}

INSTANTIATE_TEST_SUITE_P(Drops, RelayOutageTest,
                         ::testing::Values(RelayDrop{25s}, RelayDrop{60s}, RelayDrop{120s}), dropName);

}  // namespace
}  // namespace trivalo::calls::testing
