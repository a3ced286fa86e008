/*
 * Follows one microphone from its capture to the peer connection, through muting, to its release,
 * with the real coordinator, capture and connection engine between fakes at the edges. start asks
 * FakeAdapter for a stream that the test delivers later; the track is then attached through the
 * fake peer handle, and mute changes go to FakeQuorvelEngine, which can hold them until they are
 * answered. settle records how a task ends as "pending", "ok" or the failure's text, and pumping
 * the clock lets suspended coroutines go on. The native captures write their release into a shared
 * log, from which the tests read whether the microphone was stopped and its stream disposed.
 */
#include "features/calls/data/call_peer_audio_coordinator.h"

#include "calls_audio_test_support.h"
#include "fake_call_peer_connection.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "quorvel/webrtc.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using quorvel::FakeQuorvelEngine;
using testing::FakePeerConnectionFactory;
using testing::FakePeerConnectionHandle;
using testing::settle;
using QuorvelReply = FakeQuorvelEngine::Reply;

const QString setEnabledMethod = QStringLiteral("localAudioTrackSetEnabled");
// These texts hold the failure's kind in brackets and then its message, so one comparison pins
// both.
const QString alreadyStartedText = QStringLiteral("CallPeerAudioFailure(alreadyStarted): Audio da peer session ja iniciado.");
const QString disposedText = QStringLiteral("CallPeerAudioFailure(disposed): Audio da peer session encerrado.");
const QString remoteAudioText = QStringLiteral("CallPeerAudioFailure(remoteAudio): Fluxo de audio remoto indisponivel.");
const QString captureText = QStringLiteral("CallPeerAudioFailure(capture): Falha ao iniciar o microfone da peer session.");
const QString attachmentText =
    QStringLiteral("CallPeerAudioFailure(attachment): Falha ao anexar audio local a peer connection.");
const QString cleanupText = QStringLiteral("CallPeerAudioFailure(cleanup): Falha ao liberar audio da peer session.");
const QString muteText = QStringLiteral("CallPeerAudioFailure(mute): Falha ao alterar o microfone local.");
const QString muteUnavailableText =
    QStringLiteral("CallPeerAudioFailure(muteUnavailable): Controle do microfone local indisponivel.");

CallRelayPeerConnectionConfiguration configuration() {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user-secret"),
                            QStringLiteral("c2VjcmV0LWNyZWRlbnRpYWw="), QStringLiteral("2030-01-01T00:00:00.000Z")),
        DirectCallKind::voice);
}

// A microphone as the engine hands it over; without a token it has no acknowledged control.
std::shared_ptr<QuorvelCallLocalAudioTrack> microphone(const QString& token, bool enabled = true) {
    // Token and version are set together or not at all. An empty QString leaves both empty, which
    // the coordinator answers with a capture failure.
    std::optional<QString> controlToken;
    std::optional<int64_t> controlVersion;
    if (!token.isEmpty()) {
        controlToken = token;
        controlVersion = 1;
    }
    auto track = std::make_shared<quorvel::MediaStreamTrackNative>(
        QStringLiteral("mic-1"), QStringLiteral("Microfone"), QStringLiteral("audio"), enabled, quorvel::localOwnerTag,
        quorvel::EncodableMap{}, std::nullopt, controlToken, controlVersion);
    auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("stream-1"), quorvel::localOwnerTag);
    return std::make_shared<QuorvelCallLocalAudioTrack>(track, stream);
}

// One acquired stream; its release is logged and may be made to fail.
class FakeNativeCapture final : public CallLocalAudioNativeCapture {
public:
    FakeNativeCapture(std::shared_ptr<QuorvelCallLocalAudioTrack> wrapper, std::shared_ptr<QStringList> log)
        : wrapper(std::move(wrapper)), log(std::move(log)) {}

    // The counts are fixed: one audio track and no video track, matching the single wrapper that
    // track returns.
    std::size_t audioTrackCount() const override { return 1; }
    std::size_t videoTrackCount() const override { return 0; }
    std::shared_ptr<QuorvelCallLocalAudioTrack> track() const override { return wrapper; }
    QCoro::Task<void> stopTracks() override {
        *log << QStringLiteral("stop microphone");
        // Logged before the throw, so the attempt to stop the microphone is visible even when it
        // fails.
        if (stopThrows) throw std::runtime_error("stop failed");
        co_return;
    }
    QCoro::Task<void> disposeStream() override {
        *log << QStringLiteral("dispose stream");
        co_return;
    }

    std::shared_ptr<QuorvelCallLocalAudioTrack> wrapper;
    std::shared_ptr<QStringList> log;
    bool stopThrows = false;
};

using NativePtr = std::shared_ptr<CallLocalAudioNativeCapture>;

// Each create waits until the test hands it a capture or an error.
class FakeAdapter final : public CallLocalAudioCaptureAdapter {
public:
    QCoro::Task<NativePtr> create() override {
        // Each call adds its own completer, so the number of requests tells how often a microphone
        // was asked for.
        requests.emplace_back();
        return wait(requests.back().future());
    }
    // Static and with the future taken by value, so that the suspended coroutine owns what it
    // waits for. It depends neither on the adapter nor on the vector's element, which moves when a
    // further request makes the vector grow.
    static QCoro::Task<NativePtr> wait(async::Future<NativePtr> future) { co_return co_await future; }

    std::vector<async::Completer<NativePtr>> requests;
};

class PeerAudioCoordinatorTest : public ::testing::Test {
protected:
    PeerAudioCoordinatorTest() {
        // The clock is bound before the engine is created. The destructor unbinds it again,
        // because the clock is a member and the global binding would otherwise point at a
        // destroyed object.
        quorvel::WebRTC::bindClock(&clock);
        factory->handles.push_back(handle);
        auto created = settle(engine->create());
        clock.pump();
        // An EXPECT, since GoogleTest's ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_EQ(created->text(), "ok");
    }
    ~PeerAudioCoordinatorTest() override { quorvel::WebRTC::bindClock(nullptr); }

    void TearDown() override {
        // Nothing may stay suspended: answer what still waits, then release everything.
        while (quorvelEngine.heldCount(setEnabledMethod) > 0) {
            // An error is enough here: the aim is to let the waiting change end, not to have it
            // succeed.
            quorvelEngine.answerHeld(setEnabledMethod, QuorvelReply::error("gone"));
        }
        for (auto& request : adapter->requests) {
            // Requests that the test has already answered are skipped, because a completer takes
            // one result only.
            if (!request.isCompleted()) request.completeError(std::make_exception_ptr(std::runtime_error("teardown")));
        }
        // The work is done in the condition: each turn refuses one waiting attachment, until
        // answer reports that none is left.
        while (handle->answer(QStringLiteral("attachLocalAudio"), false)) {
        }
        clock.pump();
        // The coordinator goes before the engine, so that it lets go of the audio while the peer
        // connection still exists.
        settle(coordinator->dispose());
        settle(engine->dispose());
        clock.pump();
    }

    std::shared_ptr<FakeNativeCapture> native(const QString& token = QStringLiteral("token-a"), bool enabled = true) {
        return std::make_shared<FakeNativeCapture>(microphone(token, enabled), log);
    }

    void deliver(NativePtr stream) {
        // The request must exist already, or at(0) throws. attached calls this right after start
        // without a pump, so it relies on start asking for the microphone before it first waits.
        adapter->requests.at(0).complete(std::move(stream));
        clock.pump();
    }

    // Started with the microphone attached; returns the lifecycle result.
    std::shared_ptr<testing::Settled<void>> attached() {
        // The returned result is that of start, which stays pending for as long as the audio runs.
        // A test keeps it to see later how the run ended.
        auto lifecycle = settle(coordinator->start());
        deliver(native());
        EXPECT_EQ(settle(coordinator->localAudioAttached())->text(), "pending") << "settles on a later turn";
        clock.pump();
        EXPECT_TRUE(coordinator->isMuteAvailable());
        return lifecycle;
    }

    // Sends one change to the engine and answers it with what the engine confirms.
    void answerChange() {
        ASSERT_EQ(quorvelEngine.heldCount(setEnabledMethod), 1u);
        // Sends the change's own arguments back as the reply, so the engine confirms exactly the
        // value that was asked for. The check above makes sure that there is just one change to
        // answer.
        quorvelEngine.answerHeld(setEnabledMethod, QuorvelReply::success(quorvelEngine.lastArguments(setEnabledMethod)));
        clock.pump();
    }

    // The clock is the first member and so is destroyed last. The capture and the engine have to
    // stand above the coordinator, whose initialiser takes both.
    async::FakeClock clock;
    FakeQuorvelEngine quorvelEngine;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<CallPeerConnectionEngine> engine =
        std::make_shared<CallPeerConnectionEngine>(factory, configuration());
    std::shared_ptr<FakeAdapter> adapter = std::make_shared<FakeAdapter>();
    std::shared_ptr<CallLocalAudioCapture> capture = std::make_shared<CallLocalAudioCapture>(adapter);
    std::shared_ptr<CallPeerAudioCoordinator> coordinator = std::make_shared<CallPeerAudioCoordinator>(capture, engine);
};

TEST_F(PeerAudioCoordinatorTest, StartAttachesTheMicrophoneOnceAndDisposingARunningCoordinatorEndsItsStartNormally) {
    auto lifecycle = settle(coordinator->start());
    // Called while the first start is still waiting for its microphone. It must be refused without
    // disturbing that one, and the single request counted below shows that no second microphone
    // was asked for.
    auto second = settle(coordinator->start());
    auto attachedMilestone = settle(coordinator->localAudioAttached());
    clock.pump();
    EXPECT_EQ(second->text(), alreadyStartedText);
    EXPECT_EQ(attachedMilestone->text(), "pending");
    EXPECT_FALSE(coordinator->isMuteAvailable()) << "nothing is attached yet";
    ASSERT_EQ(adapter->requests.size(), 1u);

    const auto stream = native();
    deliver(stream);
    EXPECT_EQ(attachedMilestone->text(), "ok");
    EXPECT_EQ(handle->calls(QStringLiteral("attachLocalAudio")), 1);
    EXPECT_TRUE(coordinator->isMuteAvailable());
    EXPECT_FALSE(coordinator->isMuted());
    // Attaching does not end the start: its result belongs to the whole run and is settled by the
    // disposal below.
    EXPECT_EQ(lifecycle->text(), "pending");

    auto disposed = settle(coordinator->dispose());
    // A second dispose before the first has finished ends just as well, and the log further down
    // has one stop and one dispose entry, not two of each.
    auto disposedAgain = settle(coordinator->dispose());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(disposedAgain->text(), "ok");
    EXPECT_EQ(lifecycle->text(), "ok");
    EXPECT_EQ(*log, (QStringList{"stop microphone", "dispose stream"})) << "released once";
    EXPECT_FALSE(coordinator->isMuteAvailable());

    // The coordinator was started earlier too, yet the answer is "disposed" and not
    // "alreadyStarted": the end of its life takes precedence.
    auto afterDispose = settle(coordinator->start());
    clock.pump();
    EXPECT_EQ(afterDispose->text(), disposedText);
}

// Every way the audio can fail before or while attaching: both results carry the failure, the
// microphone is released, and a later dispose leaves the failed start as it is.
TEST_F(PeerAudioCoordinatorTest, AFailureIsTerminalAndReachesTheAttachmentAndTheStart) {
    // How the failure is brought about. The first four act on the microphone or its attachment,
    // the last two on the remote audio, which can fail before or after the microphone is attached.
    enum class Fault { noControl, disabled, captureFails, attachRefused, remoteAudioError, remoteAudioEnds };
    struct Case {
        const char* name;
        Fault fault;
        QString text;
        // Whether the microphone is attached before the fault strikes. This decides what the
        // attachment result must show afterwards.
        bool attachedBefore;
    };
    const std::vector<Case> cases = {
        {"microphone without acknowledged control", Fault::noControl, captureText, false},
        {"disabled microphone", Fault::disabled, captureText, false},
        {"capture cannot be created", Fault::captureFails, captureText, false},
        {"engine refuses the track", Fault::attachRefused, attachmentText, false},
        {"remote audio fails before attachment", Fault::remoteAudioError, remoteAudioText, false},
        {"remote audio fails after attachment", Fault::remoteAudioError, remoteAudioText, true},
        {"peer closes without warning", Fault::remoteAudioEnds, remoteAudioText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure cannot be undone, so each case gets its own handle, engine, adapter and
        // coordinator. The clock and the log are the fixture's, which is why the log is cleared
        // below.
        auto h = std::make_shared<FakePeerConnectionHandle>();
        auto f = std::make_shared<FakePeerConnectionFactory>();
        f->handles.push_back(h);
        auto e = std::make_shared<CallPeerConnectionEngine>(f, configuration());
        settle(e->create());
        clock.pump();
        auto a = std::make_shared<FakeAdapter>();
        auto c1 = std::make_shared<CallPeerAudioCoordinator>(std::make_shared<CallLocalAudioCapture>(a), e);
        log->clear();
        // Has to be set before the stream is delivered, as the attachment follows within the same
        // pump.
        if (c.fault == Fault::attachRefused) h->replies[QStringLiteral("attachLocalAudio")] = testing::Reply::fail;

        auto lifecycle = settle(c1->start());
        auto attachedMilestone = settle(c1->localAudioAttached());
        auto remote = settle(c1->remoteAudioReceived());
        clock.pump();
        ASSERT_EQ(a->requests.size(), 1u);
        if (c.attachedBefore) {
            a->requests[0].complete(native());
            clock.pump();
            ASSERT_EQ(attachedMilestone->text(), "ok");
        }
        switch (c.fault) {
        case Fault::noControl: a->requests[0].complete(native(QString())); break;
        case Fault::disabled: a->requests[0].complete(native(QStringLiteral("token-a"), false)); break;
        case Fault::captureFails:
            a->requests[0].completeError(std::make_exception_ptr(std::runtime_error("no microphone")));
            break;
        case Fault::attachRefused: a->requests[0].complete(native()); break;
        // The error travels through the handle's audio stream, as a failure of the incoming side,
        // while the microphone itself is left alone.
        case Fault::remoteAudioError: h->audio->controller.addError(std::make_exception_ptr(std::runtime_error("x"))); break;
        // The engine is closed without prepareForPeerDisposal, so the coordinator has to take the
        // end of the remote audio for a failure.
        case Fault::remoteAudioEnds: settle(e->close()); break;
        }
        clock.pump();

        // A result that is settled stays settled: after a successful attachment the later failure
        // shows in the remote result and in the start only.
        EXPECT_EQ(attachedMilestone->text(), c.attachedBefore ? QStringLiteral("ok") : c.text);
        // No case lets remote audio arrive first, so this result is still open when the fault
        // strikes and takes its text.
        EXPECT_EQ(remote->text(), c.text);
        EXPECT_TRUE(c1->isStopped());
        EXPECT_FALSE(c1->isMuteAvailable());
        // Of the table, this applies to the remote audio that fails before attachment; in the
        // other cases the request was completed above.
        if (!a->requests[0].isCompleted()) {
            // The release waits for the microphone still being created, and the start for the release.
            EXPECT_EQ(lifecycle->text(), "pending");
            a->requests[0].complete(native());
            clock.pump();
            EXPECT_EQ(h->calls(QStringLiteral("attachLocalAudio")), 0) << "a late microphone is not attached";
        }
        EXPECT_EQ(lifecycle->text(), c.text);
        // When the capture itself fails no stream was ever handed over, so there is nothing whose
        // release could be logged.
        if (c.fault != Fault::captureFails) {
            EXPECT_EQ(*log, (QStringList{"stop microphone", "dispose stream"})) << "the microphone is released";
        }

        auto disposed = settle(c1->dispose());
        clock.pump();
        EXPECT_EQ(disposed->text(), "ok");
        EXPECT_EQ(lifecycle->text(), c.text) << "disposing a failed coordinator leaves its start failed";
        settle(e->dispose());
        clock.pump();
    }
}

// The engine is disposed before the coordinator: after the warning the end of the remote audio is
// expected, without it the same end stops the audio.
TEST_F(PeerAudioCoordinatorTest, TheRemoteAudioEndIsNoFailureOnceThePeerDisposalWasAnnounced) {
    auto lifecycle = attached();
    auto remote = settle(coordinator->remoteAudioReceived());
    // Two arrivals in a row: the first settles the result, and the second must neither fail nor
    // change it.
    handle->audio->controller.add({});
    handle->audio->controller.add({});
    clock.pump();
    EXPECT_EQ(remote->text(), "ok");

    // Must come before the engine's disposal, because the coordinator judges the end of the remote
    // audio when it happens. With the warning given, it keeps running until its own dispose.
    coordinator->prepareForPeerDisposal();
    settle(engine->dispose());
    clock.pump();
    EXPECT_EQ(lifecycle->text(), "pending");
    EXPECT_TRUE(coordinator->isRunning());

    auto disposed = settle(coordinator->dispose());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(lifecycle->text(), "ok");
}

TEST_F(PeerAudioCoordinatorTest, PreparingThePeerDisposalBeforeStartChangesNothing) {
    // The warning is not remembered for a later start: after it, closing the engine is still
    // reported as a remote audio failure.
    coordinator->prepareForPeerDisposal();
    auto lifecycle = attached();
    settle(engine->close());
    clock.pump();
    EXPECT_EQ(lifecycle->text(), remoteAudioText);
}

// A dispose that overtakes the capture: the attachment fails as disposed, the late microphone is
// never attached, and the start ends normally once the capture was released.
TEST_F(PeerAudioCoordinatorTest, DisposingWhileTheMicrophoneIsCreatedAttachesNothing) {
    auto lifecycle = settle(coordinator->start());
    auto attachedMilestone = settle(coordinator->localAudioAttached());
    clock.pump();
    auto disposed = settle(coordinator->dispose());
    clock.pump();
    EXPECT_EQ(attachedMilestone->text(), disposedText);

    // The stream arrives after the disposal has begun, the moment at which it could be attached by
    // mistake. The condition avoids completing a request that has already been settled.
    if (!adapter->requests[0].isCompleted()) adapter->requests[0].complete(native());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(lifecycle->text(), "ok");
    EXPECT_EQ(handle->calls(QStringLiteral("attachLocalAudio")), 0);
    EXPECT_FALSE(coordinator->isMuteAvailable());
}

TEST_F(PeerAudioCoordinatorTest, DisposingANeverStartedCoordinatorFailsItsMilestonesAndReleasesTheCapture) {
    // Asked for before any start. As nothing will be attached any more, the disposal has to settle
    // this wait, or the caller would hang.
    auto attachedMilestone = settle(coordinator->localAudioAttached());
    auto disposed = settle(coordinator->dispose());
    clock.pump();
    EXPECT_EQ(attachedMilestone->text(), disposedText);
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(capture->state(), CallLocalAudioCaptureState::disposed);
}

TEST_F(PeerAudioCoordinatorTest, AFailedReleaseSurfacesOnlyThroughDispose) {
    auto lifecycle = settle(coordinator->start());
    auto stream = native();
    // Set before the stream is delivered, though it matters only at the release: capture and
    // attachment run as usual.
    stream->stopThrows = true;
    deliver(stream);
    clock.pump();

    auto disposed = settle(coordinator->dispose());
    clock.pump();
    // The two results differ on purpose: the one who disposes learns of the failed cleanup, while
    // the start ends as a normal run.
    EXPECT_EQ(disposed->text(), cleanupText);
    EXPECT_EQ(lifecycle->text(), "ok") << "the coordinator was running when disposed";
    EXPECT_FALSE(coordinator->isMuted());
}

TEST_F(PeerAudioCoordinatorTest, ACoordinatorDroppedWithoutDisposeStillReleasesTheMicrophone) {
    auto lifecycle = attached();
    // The fixture holds its own reference to the capture, so both pointers have to be dropped
    // before the capture can be destroyed. The engine and its handle live on.
    coordinator.reset();
    capture.reset();
    clock.pump();
    EXPECT_EQ(*log, (QStringList{"stop microphone", "dispose stream"}));
    EXPECT_EQ(lifecycle->text(), "ok");
    // TearDown calls dispose through this pointer, so it must not stay null. The replacement is
    // never started and asks for no microphone.
    coordinator = std::make_shared<CallPeerAudioCoordinator>(std::make_shared<CallLocalAudioCapture>(adapter), engine);
}

// Muting is recorded only once the engine confirmed it; a repeat completes at once and an
// overlapping change is refused.
TEST_F(PeerAudioCoordinatorTest, MuteIsRecordedOnlyWhenTheEngineConfirmedIt) {
    attached();
    // Set after the attachment, so that from here on mute changes wait for answerChange.
    quorvelEngine.setDefault(setEnabledMethod, QuorvelReply::held());

    auto muting = settle(coordinator->setMuted(true));
    // Asks for the opposite while the first change is on its way. It is refused at once and not
    // queued, so the engine has one change to answer.
    auto overlapping = settle(coordinator->setMuted(false));
    clock.pump();
    EXPECT_EQ(overlapping->text(), muteUnavailableText);
    EXPECT_EQ(muting->text(), "pending");
    EXPECT_FALSE(coordinator->isMuted()) << "not before the engine confirmed it";
    answerChange();
    EXPECT_EQ(muting->text(), "ok");
    EXPECT_TRUE(coordinator->isMuted());

    auto again = settle(coordinator->setMuted(true));
    clock.pump();
    EXPECT_EQ(again->text(), "ok");
    // Still one call: neither the refused change nor the repeated one reached the engine.
    EXPECT_EQ(quorvelEngine.callCount(setEnabledMethod), 1u) << "the value in force needs no engine call";

    // A change the engine does not confirm ends the microphone's control for good: the change is
    // refused as unavailable, the audio itself keeps running.
    auto unmuting = settle(coordinator->setMuted(false));
    clock.pump();
    // The failed attempt asked for false, so the state must stay at the last confirmed value,
    // true. From here muting is unavailable, although the coordinator is still running.
    quorvelEngine.answerHeld(setEnabledMethod, QuorvelReply::error("engine-error", QStringLiteral("refused")));
    clock.pump();
    EXPECT_EQ(unmuting->text(), muteUnavailableText);
    EXPECT_TRUE(coordinator->isMuted()) << "a failed change leaves the confirmed state";
    EXPECT_TRUE(coordinator->isRunning());
    EXPECT_FALSE(coordinator->isMuteAvailable());
}

// A change whose microphone went away while the engine answered is not recorded.
TEST_F(PeerAudioCoordinatorTest, AMuteChangeOvertakenByTheReleaseIsRefused) {
    attached();
    quorvelEngine.setDefault(setEnabledMethod, QuorvelReply::held());
    auto muting = settle(coordinator->setMuted(true));
    clock.pump();
    ASSERT_EQ(quorvelEngine.heldCount(setEnabledMethod), 1u);
    // Disposed between the request and its answer, so the confirmation, if it still comes, finds
    // no microphone to apply to.
    auto disposed = settle(coordinator->dispose());
    clock.pump();
    // The change may or may not still be held at this point. A late confirmation is given only if
    // it is, and the refusal expected below is the same either way.
    if (quorvelEngine.heldCount(setEnabledMethod) > 0) answerChange();
    clock.pump();
    EXPECT_EQ(muting->text(), muteUnavailableText);
    EXPECT_FALSE(coordinator->isMuted());
    // With the microphone released there is no control left, so a new change gets the same refusal
    // as the overtaken one.
    auto afterRelease = settle(coordinator->setMuted(true));
    clock.pump();
    EXPECT_EQ(afterRelease->text(), muteUnavailableText);
}

}  // namespace
}  // namespace trivalo::calls
