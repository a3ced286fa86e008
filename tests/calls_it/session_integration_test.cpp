// Two devices of the app, each a process of its own with the real engine, call each other through
// the development backend and a coturn relay on the private network.

#include "session_devices.h"

#include "support/network_namespace.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <tuple>
#include <vector>

namespace trivalo::calls::testing {
namespace {

using trivalo::testing::waitUntil;

// One line covers each way a texture entry can go: unmarked it stays in its list, x moves it to
// goneFrames and - to clearedFrames. In the screen list 8:4x keeps its 4 frames, and 30 + 4 give
// the total of 34.
TEST(SessionDeviceStatsLine, ReadsCountersAndTexturesByDomainAndRefusesOtherLines) {
    const auto stats = SessionDeviceStats::read(QStringLiteral(
        "stats audible=480 played=960 captured=1000 connections=1 remote=1:12,3:0x,5:9- local=4:7 screen=6:30,8:4x"));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->audiblePlayedFrames, 480);
    EXPECT_EQ(stats->playedFrames, 960);
    EXPECT_EQ(stats->capturedFrames, 1000);
    EXPECT_EQ(stats->connections, 1);
    EXPECT_EQ(stats->remoteFrames, (std::map<int64_t, int64_t>{{1, 12}}));
    EXPECT_EQ(stats->localFrames, (std::map<int64_t, int64_t>{{4, 7}}));
    EXPECT_EQ(stats->goneFrames, (std::map<int64_t, int64_t>{{3, 0}}));
    EXPECT_EQ(stats->clearedFrames, (std::map<int64_t, int64_t>{{5, 9}}));
    EXPECT_EQ(stats->screenFrames, (std::map<int64_t, int64_t>{{6, 30}, {8, 4}}));
    EXPECT_EQ(stats->screenFrameCount(), 34);
    EXPECT_TRUE(SessionDeviceStats::read(
        QStringLiteral("stats audible=0 played=0 captured=0 connections=0 remote= local= screen=")));
    // Each line breaks the form in its own way: cut short, another event, a negative count, a
    // texture without a count, two marks, lists out of order, no screen list, and an entry without
    // a colon. The line is streamed into the failure to show which one got through.
    for (const char* other : {"stats audible=1", "call ringing x video",
                              "stats audible=-1 played=0 captured=0 connections=0 remote= local= screen=",
                              "stats audible=1 played=0 captured=0 connections=0 remote=1: local= screen=",
                              "stats audible=1 played=0 captured=0 connections=0 remote=1:2x- local= screen=",
                              "stats audible=1 played=0 captured=0 connections=0 local= remote= screen=",
                              "stats audible=1 played=0 captured=0 connections=0 remote= local=",
                              "stats audible=1 played=0 captured=0 connections=0 remote= local= screen=3"}) {
        EXPECT_FALSE(SessionDeviceStats::read(QString::fromLatin1(other))) << other;
    }
}

// Each test gets a world of its own, so finished calls, a changed page size or a restarted relay
// do not carry over to the next. When SetUp() fails, world stays empty, googletest skips the test
// body and the reset in TearDown() does nothing.
class SessionCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the world is built, whose constructor has to run inside the private
        // network.
        TRIVALO_REQUIRE_PRIVATE_NETWORK();
        try {
            world = std::make_unique<SessionCallWorld>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    void TearDown() override { world.reset(); }

    // ASSERT macros fit only functions that return void, so this one records the failure and hands
    // back an empty id. The caller has to stop on that, since callState() would find no such call
    // and at() on its null throws.
    QString acceptedVideoCall() {
        std::string failure;
        const std::optional<QString> callId = world->acceptedVideoCall(failure);
        if (!callId) ADD_FAILURE() << failure;
        return callId.value_or(QString());
    }
    Json callState(const QString& callId) { return world->callState(callId); }
    std::string transcripts() const { return world->transcripts(); }
    // The leases may go some time after the devices report the end, so the state is polled and not
    // read once.
    bool leaseFree(const QString& callId) {
        return waitUntil([&] { return callState(callId).at("leases").empty(); }, sessionEventBound);
    }

    std::unique_ptr<SessionCallWorld> world;
};

// GTEST_SKIP() returns from the function it stands in, so this has to expand in the test body;
// inside a helper it would leave just the helper and the test would run on. It reads world and so
// fits tests of this fixture.
#define REQUIRE_CALL_RUNTIME()                                                                       \
    do {                                                                                             \
        if (!world->runtime) GTEST_SKIP() << "the app plugs no call runtime into its sign-in gate yet"; \
    } while (false)

TEST_F(SessionCallTest, AVideoCallRingsIsAcceptedAndEndsOnBothDevicesWithNoLeaseLeft) {
    const QString callId = acceptedVideoCall();
    ASSERT_FALSE(callId.isEmpty());
    EXPECT_EQ(callState(callId).at("status"), "accepted");

    // Counted before the end command because "done end" and the ended event may come in either
    // order. endCall() waits for the event from a position of its own, and this index still covers
    // an answer that came first.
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
    // The stats answer and the full call after it show that neither refusal stopped the device
    // from taking commands or left something behind that blocks a call.
    EXPECT_TRUE(bia.stats()) << transcripts();
    EXPECT_FALSE(acceptedVideoCall().isEmpty());
}

// Each device's engine connections, once the call has ended: none may be left open.
std::string openConnectionsAfterTheEnd(SessionCallWorld& world) {
    std::string open;
    for (SessionDevice* device : {world.ana.get(), world.bia.get()}) {
        // Polled because a connection may close after the ended line was written. The second
        // device is checked even when the first fails, so the text names each one that kept a
        // connection.
        const bool closed = waitUntil(
            [&] {
                const auto stats = device->stats();
                // A device that gives no stats counts as not closed, so one that has exited cannot
                // pass.
                return stats && stats->connections == 0;
            },
            sessionEventBound);
        if (!closed) open += device->name().toStdString() + " kept its peer connection; ";
    }
    return open;
}

// The engine's process dies, or stops answering, in the middle of a call: the call ends on both
// devices as when its connection is lost, the device itself goes on, and its next call connects
// through a new helper with media both ways.
TEST_F(SessionCallTest, ACallWhoseMediaHelperDiesOrHangsEndsAndTheNextCallConnects) {
    REQUIRE_CALL_RUNTIME();
    // The commands cover a helper that dies and one that no longer answers. Both rounds run in the
    // same world, so the second strikes a device that has already recovered once.
    for (const QString& command : {QStringLiteral("kill-media"), QStringLiteral("hang-media")}) {
        SCOPED_TRACE(command.toStdString());
        const QString callId = acceptedVideoCall();
        ASSERT_FALSE(callId.isEmpty());
        // Media has to flow first, so that the command hits a helper in the middle of its work.
        ASSERT_EQ(world->mediaStall(), "") << transcripts();

        // Both positions come before the command: the ended lines can arrive while the test still
        // waits for the answer or for the lost line.
        const qsizetype anaFrom = world->ana->lineCount();
        const qsizetype biaFrom = world->bia->lineCount();
        world->ana->send(command);
        ASSERT_TRUE(world->ana->waitForLine(QRegularExpression(QStringLiteral("^done %1$").arg(command)), anaFrom))
            << transcripts();
        static const QRegularExpression lost(QStringLiteral("^media-helper lost$"));
        EXPECT_TRUE(world->ana->waitForLine(lost, anaFrom)) << transcripts();
        // Leaves the last word open, where endCall() asks for the status ended: what counts here
        // is that this call is over on both devices.
        const QRegularExpression ended(QStringLiteral("^ended %1 \\S+$").arg(QRegularExpression::escape(callId)));
        EXPECT_TRUE(world->ana->waitForLine(ended, anaFrom)) << transcripts();
        EXPECT_TRUE(world->bia->waitForLine(ended, biaFrom)) << transcripts();
        ASSERT_TRUE(leaseFree(callId)) << callState(callId).dump();
        // Tells the loss of the helper from the loss of the whole device, whose own process would
        // be gone by now.
        EXPECT_TRUE(world->ana->running()) << "the device went with its helper\n" << transcripts();

        const QString next = acceptedVideoCall();
        ASSERT_FALSE(next.isEmpty()) << transcripts();
        EXPECT_EQ(world->mediaStall(), "") << "the call after the helper's loss\n" << transcripts();
        ASSERT_EQ(world->endCall(next), "") << transcripts();
        EXPECT_EQ(openConnectionsAfterTheEnd(*world), "") << transcripts();
    }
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

// One entry of a device's Calls tab, as the session client prints it.
struct ListedCall {
    QString callId;
    QString peerUserId;
    QString direction;
    QString kind;
    QString status;

    // The defaulted comparison lets whole lists go into EXPECT_EQ, and the stream operator lets
    // googletest print the entries when they differ.
    friend bool operator==(const ListedCall&, const ListedCall&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ListedCall& call) {
        return out << call.callId.toStdString() << " " << call.peerUserId.toStdString() << " "
                   << call.direction.toStdString() << " " << call.kind.toStdString() << " " << call.status.toStdString();
    }
};

// What a device's Calls tab lists after `command` ("history" or "history-next").
struct ListedHistory {
    QString phase;
    bool more = false;
    std::vector<ListedCall> calls;
    QStringList errors;
};

// Reads the answer as a block: entries and errors stand before the closing history line, which
// gives the phase, the number of entries and whether more follow. Other lines in between, such as
// call events, are passed over. The index of the closing line bounds the rows to this answer.
std::optional<ListedHistory> listHistory(SessionDevice& device, const QString& command) {
    static const QRegularExpression end(QStringLiteral("^history (\\S+) entries=(\\d+) next=(yes|no)$"));
    static const QRegularExpression entry(QStringLiteral("^history-entry (\\S+) (\\S+) (\\S+) (\\S+) (\\S+)$"));
    const qsizetype from = device.lineCount();
    device.send(command);
    const auto last = device.waitForLineIndex(end, from);
    if (!last) return std::nullopt;
    ListedHistory listed;
    const QRegularExpressionMatch summary = end.match(device.line(*last));
    listed.phase = summary.captured(1);
    listed.more = summary.captured(3) == QStringLiteral("yes");
    for (qsizetype i = from; i < *last; ++i) {
        if (const QRegularExpressionMatch row = entry.match(device.line(i)); row.hasMatch()) {
            listed.calls.push_back({row.captured(1), row.captured(2), row.captured(3), row.captured(4), row.captured(5)});
        } else if (device.line(i).startsWith(QStringLiteral("history-error "))) {
            listed.errors << device.line(i);
        }
    }
    // An entry with an empty field does not match the five-field pattern and would vanish
    // unnoticed; the count catches it. With entries=3 and two rows read the result is none, not a
    // short list.
    if (listed.calls.size() != summary.captured(2).toULongLong()) return std::nullopt;
    return listed;
}

// Three calls end three ways; each device's Calls tab lists them, newest first from its own side,
// two to a page, the second page appended to the first and nothing after the last.
TEST_F(SessionCallTest, EachDevicesCallsTabListsTheFinishedCallsPageByPage) {
    const QString answered = acceptedVideoCall();
    ASSERT_FALSE(answered.isEmpty());
    ASSERT_EQ(world->endCall(answered), "") << transcripts();

    // Rung and refused by Bia, then rung and withdrawn by Ana.
    struct Unanswered {
        QString kind;
        SessionDevice* actor;
        QString command;
        QString status;
        QString callId;
    };
    // Each case names the device that acts, the command it sends and the status both devices must
    // then report. The loop fills in the call id once the call rings.
    Unanswered unanswered[2] = {{QStringLiteral("voice"), world->bia.get(), QStringLiteral("decline"), QStringLiteral("declined"), {}},
                                {QStringLiteral("video"), world->ana.get(), QStringLiteral("cancel"), QStringLiteral("cancelled"), {}}};
    for (Unanswered& call : unanswered) {
        const qsizetype anaFrom = world->ana->lineCount();
        const qsizetype biaFrom = world->bia->lineCount();
        world->ana->send(QStringLiteral("call %1 %2").arg(world->biaId, call.kind));
        const QRegularExpression ringing(QStringLiteral("^call ringing (\\S+) %1$").arg(call.kind));
        const auto rang = world->bia->waitForLine(ringing, biaFrom);
        ASSERT_TRUE(rang && world->ana->waitForLine(ringing, anaFrom)) << transcripts();
        call.callId = rang->captured(1);
        call.actor->send(call.command);
        const QRegularExpression ended(QStringLiteral("^ended %1 %2$").arg(call.callId, call.status));
        ASSERT_TRUE(world->ana->waitForLine(ended, anaFrom) && world->bia->waitForLine(ended, biaFrom)) << transcripts();
    }
    const QString& refused = unanswered[0].callId;
    const QString& withdrawn = unanswered[1].callId;

    // Three finished calls at two to a page make pages of 2 and 1, so both a full page and a short
    // last one are seen.
    const auto sized = world->server->control("POST", QStringLiteral("/__dev/calls/history"),
                                              Json{{"userId", world->anaId.toStdString()}, {"pageSize", 2}});
    ASSERT_EQ(sized.status, 200) << sized.body.dump();

    struct Side {
        SessionDevice* device;
        QString peer;
        QString direction;
    };
    for (const Side& side : {Side{world->ana.get(), world->biaId, QStringLiteral("outgoing")},
                             Side{world->bia.get(), world->anaId, QStringLiteral("incoming")}}) {
        SCOPED_TRACE(side.device->name().toStdString());
        // The reverse of the order in which the calls were made. Ana placed all three, so they are
        // outgoing with Bia as the peer on one side and incoming with Ana as the peer on the
        // other.
        const std::vector<ListedCall> all = {
            {withdrawn, side.peer, side.direction, QStringLiteral("video"), QStringLiteral("cancelled")},
            {refused, side.peer, side.direction, QStringLiteral("voice"), QStringLiteral("declined")},
            {answered, side.peer, side.direction, QStringLiteral("video"), QStringLiteral("ended")},
        };
        const auto first = listHistory(*side.device, QStringLiteral("history"));
        ASSERT_TRUE(first) << transcripts();
        EXPECT_EQ(first->phase, "loaded");
        EXPECT_TRUE(first->more);
        EXPECT_EQ(first->calls, std::vector<ListedCall>(all.begin(), all.begin() + 2));
        EXPECT_TRUE(first->errors.isEmpty()) << first->errors.join(QLatin1Char('\n')).toStdString();

        const auto second = listHistory(*side.device, QStringLiteral("history-next"));
        ASSERT_TRUE(second) << transcripts();
        EXPECT_FALSE(second->more);
        // The device prints the grown list and not just the new page, so 3 entries are expected
        // here, not 1.
        EXPECT_EQ(second->calls, all);
        EXPECT_TRUE(second->errors.isEmpty()) << second->errors.join(QLatin1Char('\n')).toStdString();

        // The last page asks for nothing more and keeps the list as it was.
        const auto after = listHistory(*side.device, QStringLiteral("history-next"));
        ASSERT_TRUE(after) << transcripts();
        EXPECT_EQ(after->calls, all);
        EXPECT_FALSE(after->more);
    }
}

// The relay dies and comes back on its port with none of the call's allocations: the engine reports
// the failure once its consent checks run out (about 18 s here), the caller advances the generation
// and restarts ICE onto the new relay.
TEST_F(SessionCallTest, TheCallerRecoversANewGenerationAfterTheRelayRestartsAndMediaResumes) {
    REQUIRE_CALL_RUNTIME();
    const QString callId = acceptedVideoCall();
    ASSERT_FALSE(callId.isEmpty());
    ASSERT_EQ(world->mediaStall(), "") << transcripts();
    // Kept from before the restart, so the later check can ask for growth. That check uses > and
    // not exactly one more, which leaves room for a recovery that takes several attempts.
    const int64_t generation = callState(callId).at("peerGeneration").get<int64_t>();
    const QString established = QStringLiteral("^media-establishment ") + QRegularExpression::escape(callId);
    // This pattern wants one word between the id and the phase, the next one wants none, so
    // neither takes the other's line.
    const QRegularExpression reestablishing(established + QStringLiteral(" \\w+ reestablishing$"));
    const QRegularExpression receiving(established + QStringLiteral(" receiving$"));
    std::map<SessionDevice*, qsizetype> before;
    for (SessionDevice* device : {world->ana.get(), world->bia.get()}) {
        // Searches from the first line, because the device may have reported receiving while
        // mediaStall() was still polling. The position is taken afterwards, so that just what
        // follows counts below.
        ASSERT_TRUE(device->waitForLineIndex(receiving)) << device->name().toStdString() << "\n" << transcripts();
        before[device] = device->lineCount();
    }

    world->turn->restartOnNewRelayPorts();
    // Each device says its sound and picture are gone while its connection is re-established,
    // and that they are back once they are.
    for (SessionDevice* device : {world->ana.get(), world->bia.get()}) {
        const auto lost = device->waitForLineIndex(reestablishing, before[device]);
        ASSERT_TRUE(lost) << device->name().toStdString() << " never said its media was gone\n" << transcripts();
        // Starting at the loss proves the order: from index 0 the receiving line of the first
        // set-up would match at once.
        EXPECT_TRUE(device->waitForLineIndex(receiving, *lost))
            << device->name().toStdString() << " never said its media was back\n" << transcripts();
    }
    ASSERT_TRUE(waitUntil([&] { return callState(callId).at("peerGeneration").get<int64_t>() > generation; },
                          sessionEventBound))
        << callState(callId).dump() << "\n" << transcripts();
    // Takes its baseline now, so frames drawn before the restart do not count as recovery and each
    // device has to show new growth.
    EXPECT_EQ(world->mediaStall(), "") << "after the relay restarted\n" << callState(callId).dump() << "\n" << transcripts();

    ASSERT_EQ(world->endCall(callId), "") << transcripts();
    EXPECT_EQ(openConnectionsAfterTheEnd(*world), "") << transcripts();
    ASSERT_TRUE(leaseFree(callId)) << callState(callId).dump();
}

}  // namespace
}  // namespace trivalo::calls::testing
