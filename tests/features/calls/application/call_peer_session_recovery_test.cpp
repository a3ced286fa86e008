/*
 * Drives the recovery of an accepted call after the realtime connection drops, together with the
 * foreground source that decides when it may act. The fixture feeds a fake lifecycle and two
 * signal streams into the coordinator, pumps the fake clock after each change, and answers the
 * repository reads by hand. A disconnect closes the reconnect gate and marks the call as
 * recovering; a read that confirms the call opens the gate again. Resumes and reads happen in the
 * foreground, while the background only holds the recovery back.
 */
#include "features/calls/application/call_peer_session_recovery_coordinator.h"

#include "direct_call_controller_fixture.h"
#include "support/fake_app_lifecycle.h"

#include <gtest/gtest.h>

namespace trivalo::calls::testing {
namespace {

using platform::AppLifecycleState;
using Status = DirectCallStatus;

// ---- The foreground source -----------------------------------------------------------------------

TEST(CallAppLifecycleSourceTest, ListenersHearOnlyChangesOfTheForegroundInTheirOrder) {
    // The listeners read source.foreground() inside the callback, so the expected strings also
    // prove that the new value is in place before anyone is told.
    platform::FakeAppLifecycle lifecycle;
    QuorvelCallAndroidAppLifecycleSource source(&lifecycle);
    EXPECT_TRUE(source.foreground());
    QStringList heard;
    // The remover returned here is dropped, and the listener still hears the later changes:
    // ignoring the handle does not unregister it.
    source.listen([&] { heard << QStringLiteral("first:%1").arg(source.foreground()); });
    const auto removeSecond = source.listen([&] { heard << QStringLiteral("second:%1").arg(source.foreground()); });
    struct Step {
        AppLifecycleState state;
        QStringList expected;
    };
    const Step steps[] = {
        {AppLifecycleState::inactive, {QStringLiteral("first:0"), QStringLiteral("second:0")}},
        // Still out of the foreground: nobody is told.
        {AppLifecycleState::hidden, {}},
        {AppLifecycleState::paused, {}},
        {AppLifecycleState::resumed, {QStringLiteral("first:1"), QStringLiteral("second:1")}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(toWire(step.state).toStdString());
        heard.clear();
        lifecycle.setState(step.state);
        EXPECT_EQ(heard, step.expected);
    }
    removeSecond();
    heard.clear();
    lifecycle.setState(AppLifecycleState::hidden);
    EXPECT_EQ(heard, QStringList{QStringLiteral("first:0")});
    // A second removal removes nothing more.
    const auto removeThird = source.listen([&] { heard << QStringLiteral("third"); });
    // The third listener was added after the second one left. Calling the old remover again must
    // not hit the newcomer, so "third" is still expected in the next change.
    removeSecond();
    heard.clear();
    lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("first:1"), QStringLiteral("third")}));
    removeThird();

    source.dispose();
    heard.clear();
    // Listening after disposal still has to return something callable, because late() is invoked
    // below. The value stays true from the last resumed state, since the later pause is not
    // followed.
    auto late = source.listen([&] { heard << QStringLiteral("late"); });
    lifecycle.setState(AppLifecycleState::paused);
    late();
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_TRUE(source.foreground()) << "a disposed source follows nothing";
}

TEST(CallAppLifecycleSourceTest, StartsFromTheStateItFindsAndAnUnknownStateIsForeground) {
    platform::FakeAppLifecycle lifecycle;
    lifecycle.setState(AppLifecycleState::inactive);
    EXPECT_FALSE(QuorvelCallAndroidAppLifecycleSource(&lifecycle).foreground());
    EXPECT_TRUE(QuorvelCallAndroidAppLifecycleSource(nullptr).foreground());
}

// ---- The recovery driver -------------------------------------------------------------------------

class PeerSessionRecoveryTest : public DirectCallControllerTest {
public:
    // Needs a controller that is already built, because it is dereferenced here. The lifecycle
    // state is set before the source exists, so the source starts in that state and no change is
    // reported. The connection is passed as a callback, so the coordinator sees the value of
    // realtimeUp at the moment it asks.
    void startRecovery(bool foreground = true) {
        lifecycle.setState(foreground ? AppLifecycleState::resumed : AppLifecycleState::paused);
        source = std::make_shared<QuorvelCallAndroidAppLifecycleSource>(&lifecycle);
        recovery = std::make_shared<AndroidCallPeerSessionRecoveryCoordinator>(
            source, *controller, gate, [this] { return realtimeUp; }, connects.stream(), disconnects.stream(),
            [this] { ++resumes; });
        recovery->start();
        clock.pump();
    }

    // The coordinator refers to the controller, so it is disposed, and the clock pumped, before
    // the base class tears down. Tests that loop over cases also call this by hand to get a fresh
    // controller; recovery may still be null then, hence the checks.
    void TearDown() override {
        if (recovery) recovery->dispose();
        clock.pump();
        DirectCallControllerTest::TearDown();
        recovery.reset();
        if (source) source->dispose();
    }

    // The flag changes before the signal is sent, here and in reconnect(), so a handler that asks
    // for the connection state finds it in agreement with the signal.
    void disconnect() {
        realtimeUp = false;
        disconnects.add({});
        clock.pump();
    }
    void reconnect() {
        realtimeUp = true;
        connects.add({});
        clock.pump();
    }
    void toForeground(bool foreground) {
        lifecycle.setState(foreground ? AppLifecycleState::resumed : AppLifecycleState::hidden);
        clock.pump();
    }
    // Reads still waiting for an answer.
    std::size_t waitingReads() const { return repository->reads.size(); }

    const DirectCallSession acceptedCall = incoming(Status::accepted, 2);
    platform::FakeAppLifecycle lifecycle;
    std::shared_ptr<QuorvelCallAndroidAppLifecycleSource> source;
    // Gate, streams and lifecycle live as long as the test and carry over between looped cases.
    // The coordinator and the source are made anew by startRecovery(), while resumes and
    // realtimeUp have to be reset by the loop itself.
    std::shared_ptr<CallEndpointReconnectGate> gate = std::make_shared<CallEndpointReconnectGate>();
    async::StreamController<conversations::RealtimeSignal> connects;
    async::StreamController<conversations::RealtimeSignal> disconnects;
    bool realtimeUp = true;
    int resumes = 0;
    std::shared_ptr<AndroidCallPeerSessionRecoveryCoordinator> recovery;
};

// The disconnect is recorded at once even in the background: the call is marked and the gate
// closes. The reconnect then changes nothing visible, and only the return to the foreground issues
// the read.
TEST_F(PeerSessionRecoveryTest, ADisconnectInTheBackgroundIsRecoveredOnlyBackInTheForeground) {
    buildReady(acceptedCall);
    startRecovery(false);
    disconnect();
    EXPECT_EQ(recovery->recoveringCallId(), kCallA);
    EXPECT_FALSE(gate->isOpen()) << "no re-claim while the call is being recovered";
    reconnect();
    EXPECT_EQ(resumes, 0);
    EXPECT_EQ(waitingReads(), 0u) << "nothing is driven in the background";

    toForeground(true);
    ASSERT_EQ(waitingReads(), 1u);
    answerRead(acceptedCall);
    EXPECT_FALSE(recovery->recoveringCallId()) << "an applied read while everything is calm ends the recovery";
    EXPECT_TRUE(gate->isOpen());
}

// In the foreground the disconnect asks for the connection once, and the read waits for the
// reconnect. All three answers end the recovery, but only a confirmed call opens the gate; a call
// that is gone or ended leaves it closed.
TEST_F(PeerSessionRecoveryTest, ADisconnectInTheForegroundResumesTheConnectionAndReadsOnceItIsBack) {
    struct Case {
        const char* name;
        std::optional<DirectCallSession> answer;
        bool stillAccepted;
    };
    const Case cases[] = {
        {"the call is confirmed", incoming(Status::accepted, 2), true},
        {"the call is gone", std::nullopt, false},
        {"the call ended meanwhile", incoming(Status::ended, 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        recovery.reset();
        resumes = 0;
        buildReady(acceptedCall);
        startRecovery();
        disconnect();
        EXPECT_EQ(resumes, 1);
        EXPECT_EQ(waitingReads(), 0u) << "no read over a connection that is down";
        reconnect();
        ASSERT_EQ(waitingReads(), 1u);
        answerRead(c.answer);
        EXPECT_FALSE(recovery->recoveringCallId());
        EXPECT_EQ(gate->isOpen(), c.stillAccepted) << "only a settled recovery lets the lease claim again";
        EXPECT_FALSE(recovery->isRevalidationInFlight());
    }
}

TEST_F(PeerSessionRecoveryTest, ACallThatEndsWhileItsReadRunsCancelsTheRecoveryAndTheLateAnswerChangesNothing) {
    buildReady(acceptedCall);
    startRecovery();
    disconnect();
    reconnect();
    ASSERT_EQ(waitingReads(), 1u);
    // The epoch is noted while the read is under way. The ended update must raise it, which marks
    // the answer still to come as belonging to an abandoned recovery. The gate stays closed
    // because no read confirmed the call.
    const auto epoch = recovery->epoch();
    sendUpdated(eventOf(incoming(Status::ended, 3)));
    EXPECT_FALSE(recovery->recoveringCallId());
    EXPECT_GT(recovery->epoch(), epoch);
    const int sent = repository->readsSent;
    answerRead(incoming(Status::ended, 3));
    clock.pump();
    EXPECT_EQ(repository->readsSent, sent) << "the late answer only drives again, and finds nothing to recover";
    EXPECT_FALSE(recovery->isRevalidationInFlight());
    EXPECT_FALSE(gate->isOpen());
}

// No disconnect signal is sent here; start() finds the connection down through the callback. In
// the background it does not even mark the call, unlike a disconnect that arrives there while the
// coordinator is running.
TEST_F(PeerSessionRecoveryTest, StartingWithAnAcceptedCallOverADeadConnectionRecoversAtOnceInTheForeground) {
    for (const bool foreground : {true, false}) {
        SCOPED_TRACE(foreground ? "foreground" : "background");
        TearDown();
        recovery.reset();
        resumes = 0;
        realtimeUp = false;
        buildReady(acceptedCall);
        startRecovery(foreground);
        EXPECT_EQ(recovery->recoveringCallId().has_value(), foreground);
        EXPECT_EQ(resumes, foreground ? 1 : 0);
    }
}

// With no call to recover, the read does not wait for the connection: realtimeUp stays false, and
// a controller whose first read failed still sends one. A controller that already has an answer
// sends none.
TEST_F(PeerSessionRecoveryTest, BackInTheForegroundWithoutACallReadsOnlyWhileTheControllerHasNoPicture) {
    struct Case {
        const char* name;
        bool firstReadAnswered;
        std::size_t reads;
    };
    const Case cases[] = {
        {"a picture was taken", true, 0},
        {"the first read failed", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        recovery.reset();
        resumes = 0;
        realtimeUp = false;
        if (c.firstReadAnswered) {
            buildReady();
        } else {
            build();
            controller->initialize();
            clock.pump();
            failRead(DirectCallErrorKind::network);
        }
        startRecovery(false);
        toForeground(true);
        EXPECT_EQ(resumes, 1) << "the connection is asked to come back either way";
        EXPECT_EQ(waitingReads(), c.reads);
    }
}

// A ringing call gets one read on each of the two occasions, return and reconnect, yet never a
// recovery id. The first read is answered before the second trigger, so each count of one belongs
// to its own trigger.
TEST_F(PeerSessionRecoveryTest, ARingingCallIsReadAgainOnReturnAndOnReconnect) {
    buildReady(incoming());
    startRecovery(false);
    toForeground(true);
    ASSERT_EQ(waitingReads(), 1u);
    answerRead(incoming());
    reconnect();
    ASSERT_EQ(waitingReads(), 1u);
    answerRead(incoming());
    EXPECT_FALSE(recovery->recoveringCallId()) << "only an accepted call is recovered";
}

TEST_F(PeerSessionRecoveryTest, AForegroundChangeRestartsTheRecoveryEpochAndLeavingStopsDriving) {
    buildReady(acceptedCall);
    startRecovery();
    disconnect();
    // Leaving the foreground raises the epoch but keeps the recovering call id. The reconnect that
    // follows therefore sends no read, and the recovery is still there to be taken up later.
    const auto epoch = recovery->epoch();
    toForeground(false);
    EXPECT_GT(recovery->epoch(), epoch);
    reconnect();
    EXPECT_EQ(waitingReads(), 0u);
    EXPECT_EQ(recovery->recoveringCallId(), kCallA) << "the recovery waits for the foreground";
}

TEST_F(PeerSessionRecoveryTest, ControllerDisposalAndOwnDisposalEndEverything) {
    for (const bool controllerFirst : {true, false}) {
        SCOPED_TRACE(controllerFirst ? "controller disposed" : "recovery disposed");
        TearDown();
        recovery.reset();
        resumes = 0;
        // The previous pass ends with disconnect(), which leaves the flag false; without this
        // reset the second pass would start over a dead connection.
        realtimeUp = true;
        buildReady(acceptedCall);
        startRecovery();
        disconnect();
        ASSERT_EQ(resumes, 1);
        // Disposing the controller alone has to end the recovery too. The other branch disposes
        // the coordinator twice, and both calls must hand back a completed result.
        if (controllerFirst) {
            controller->dispose();
        } else {
            const auto first = recovery->dispose();
            const auto second = recovery->dispose();
            EXPECT_TRUE(first.isCompleted());
            EXPECT_TRUE(second.isCompleted());
        }
        clock.pump();
        EXPECT_FALSE(recovery->isActive());
        EXPECT_FALSE(recovery->recoveringCallId());
        disconnect();
        toForeground(false);
        toForeground(true);
        EXPECT_EQ(resumes, 1) << "nothing is followed any more";
    }
}

}  // namespace
}  // namespace trivalo::calls::testing
