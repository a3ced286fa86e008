/*
 * Drives the peer video coordinator on a fake clock and checks what it does with one camera, one
 * remote renderer and one peer connection engine. Most tests put hand-answered resource fakes on
 * both sides, and later ones replace one side with the real local or remote lifecycle. A test
 * calls a coordinator method, wraps the returned future with settle(), then pumps the clock; until
 * that pump, queued work has not run and the observed text may still read "pending". Order and
 * number of resource calls are read from a shared QStringList, while engine calls are counted on
 * the fake handle. Whatever a test leaves waiting has to be answered before the engine goes away,
 * which the teardown or the end of each case takes care of.
 */
#include "features/calls/data/call_peer_video_coordinator.h"

#include "calls_audio_test_support.h"
#include "fake_call_peer_connection.h"
#include "features/calls/data/call_local_video_capture.h"
#include "features/calls/data/call_local_video_renderer.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_remote_video_renderer.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/call_remote_video_source.h"
#include "features/calls/data/quorvel_call_remote_video_renderer_adapter.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "quorvel/webrtc.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::FakePeerConnectionFactory;
using testing::FakePeerConnectionHandle;
using testing::Reply;
using testing::settle;
using Kind = CallPeerVideoFailureKind;
using LocalOutcome = CallPeerVideoLocalResources::Outcome;

// These constants hold the complete failure text, kind name and message together, and the tests
// compare it as a whole. Changing one word or the kind in the coordinator's text breaks each test
// that expects it.
const QString alreadyStartedText = QStringLiteral("CallPeerVideoFailure(alreadyStarted): Video da peer session ja iniciado.");
const QString disposedText = QStringLiteral("CallPeerVideoFailure(disposed): Video da peer session encerrado.");
// Shared by all remote causes: renderer preparation, initial video source, track stream and
// attachment answer end in this one text, so a test tells them apart only by what it triggered.
const QString remoteVideoText = QStringLiteral("CallPeerVideoFailure(remoteVideo): Fluxo de video remoto indisponivel.");
// Also the catch-all of the camera side: an ensure that throws or fails, and a ready answer that
// has no track, end here as well as a refused camera.
const QString captureText = QStringLiteral("CallPeerVideoFailure(capture): Falha ao iniciar a camera da peer session.");
const QString attachmentText =
    QStringLiteral("CallPeerVideoFailure(attachment): Falha ao anexar video local a peer connection.");
const QString localPreviewText = QStringLiteral("CallPeerVideoFailure(localPreview): Preview de video local indisponivel.");
// Expected only from dispose(); a start that was running when its cleanup failed still ends with
// "ok".
const QString cleanupText = QStringLiteral("CallPeerVideoFailure(cleanup): Falha ao liberar video da peer session.");

// The engines in these tests share this configuration, while the connection behind each one comes
// from a FakePeerConnectionFactory.
CallRelayPeerConnectionConfiguration videoConfiguration() {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user-secret"),
                            QStringLiteral("c2VjcmV0LWNyZWRlbnRpYWw="), QStringLiteral("2030-01-01T00:00:00.000Z")),
        DirectCallKind::video);
}

// Each call builds a new track and stream with the same ids, so tests that ask whether the same
// camera arrived must keep the pointer and compare that, not the id.
std::shared_ptr<QuorvelCallLocalVideoTrack> camera() {
    return std::make_shared<QuorvelCallLocalVideoTrack>(
        std::make_shared<quorvel::MediaStreamTrackNative>(QStringLiteral("cam-1"), QStringLiteral("camera"),
                                                          QStringLiteral("video"), true, QStringLiteral("local"),
                                                          quorvel::EncodableMap{}),
        std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("local-video"), QStringLiteral("local")));
}

// The first argument is put together from the track id: the default gives
// "peer:remote-stream:remote-cam". Each call returns a new object, so a test that checks identity
// keeps its own copy of the pointer.
std::shared_ptr<QuorvelCallRemoteVideoMedia> remoteMedia(const QString& trackId = QStringLiteral("remote-cam")) {
    return QuorvelCallRemoteVideoMedia::create(
        QStringLiteral("peer:remote-stream:") + trackId,
        std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("remote-stream"), QStringLiteral("peer")),
        std::make_shared<quorvel::MediaStreamTrackNative>(trackId, QStringLiteral("remote"), QStringLiteral("video"),
                                                          true, QStringLiteral("peer"), quorvel::EncodableMap{}));
}

// Deliberately a plain runtime_error and not a CallPeerVideoFailure: when a test then sees one of
// the texts above, the coordinator must have mapped the error instead of passing it on.
std::exception_ptr someError() { return std::make_exception_ptr(std::runtime_error("resource error")); }

// Each ensure waits until the test answers it; dispose answers at once, or fails when told to.
class FakeLocalResources final : public CallPeerVideoLocalResources {
public:
    // Keeps a reference to the caller's list, so the list has to be declared before the fake and
    // outlive it.
    explicit FakeLocalResources(QStringList& log) : log(log) {}

    async::Future<LocalOutcome> ensureInitialVideo() override {
        log << QStringLiteral("ensure local");
        // Throws from the call itself, before there is a future, unlike an error completed through
        // `ensures`. The log entry is already written, so both kinds of failure leave the same
        // call order behind.
        if (ensureThrows) throw std::runtime_error("ensure threw");
        ensures.emplace_back();
        return ensures.back().future();
    }
    async::Future<void> dispose() override {
        log << QStringLiteral("dispose local");
        // Logs on every call and does not remember an earlier one, so a count of one "dispose
        // local" proves that the coordinator itself released only once.
        return disposeFails ? async::Future<void>::failed(someError()) : async::Future<void>::ready();
    }

    QStringList& log;
    std::vector<async::Completer<LocalOutcome>> ensures;
    bool ensureThrows = false;
    bool disposeFails = false;
};

// Like the real lifecycle, its disposal fails a renderer that never became ready and ends the
// initial video's source normally; it may be held so that the test sees what waits for it.
class FakeRemoteResources final : public CallPeerVideoRemoteResources {
public:
    explicit FakeRemoteResources(QStringList& log) : log(log) {}

    std::optional<async::Future<bool>> ensureInitialVideo(const CallRemoteVideoSource& source) override {
        log << QStringLiteral("ensure remote");
        // An empty optional means that nothing was asked: no source is recorded and no completer
        // added, though the attempt is still logged. The coordinator treats this answer as a
        // remote video failure.
        if (!hasBootstrapIdentity) return std::nullopt;
        sources.push_back(source);
        ensures.emplace_back();
        return ensures.back().future();
    }
    async::Future<void> prepareInitialVideo() override {
        log << QStringLiteral("prepare remote");
        // Every call gets the same future, and finishDisposal() leaves it alone. A test that
        // starts the coordinator therefore has to complete the preparation itself before it ends.
        return preparation.future();
    }
    async::Future<void> rendererReady() override { return ready.future(); }
    async::Future<void> initialVideoBootstrapEnded() override { return bootstrapEnded.future(); }
    async::Future<void> dispose() override {
        log << QStringLiteral("dispose remote");
        // Later calls join the first disposal and get its result, yet each one is logged, so a
        // repeated release by the coordinator would still show up in the counts.
        if (!disposal) {
            disposal.emplace();
            if (!holdDispose) finishDisposal();
        }
        return disposal->future();
    }
    // Needs a dispose() call first, because it completes the `disposal` that dispose() creates.
    // With holdDispose the test calls it by hand, otherwise dispose() does so at once.
    void finishDisposal() {
        // The two milestones settle before the disposal does, so anyone who waits for them is
        // answered by the time the release is reported. The checks keep a milestone that the test
        // completed earlier from being completed twice.
        if (!ready.isCompleted()) ready.completeError(someError());
        if (!bootstrapEnded.isCompleted()) bootstrapEnded.complete();
        if (disposeFails) {
            disposal->completeError(someError());
        } else {
            disposal->complete();
        }
    }

    QStringList& log;
    // Set these flags before the call they influence: this one is read on each ensure, holdDispose
    // on the first dispose, and disposeFails when the disposal finishes.
    bool hasBootstrapIdentity = true;
    bool holdDispose = false;
    bool disposeFails = false;
    // Grows in step with `ensures`, so sources[i] is what was asked for by the request that
    // ensures[i] answers.
    std::vector<CallRemoteVideoSource> sources;
    std::vector<async::Completer<bool>> ensures;
    async::Completer<void> preparation;
    async::Completer<void> ready;
    async::Completer<void> bootstrapEnded;
    std::optional<async::Completer<void>> disposal;
};

// A created engine over a fresh fake handle, for tests that need one per case; disposed with it.
struct ReadyEngine {
    explicit ReadyEngine(async::FakeClock& clock) : clock(clock) {
        // The handle must be queued before create(), which takes its connection from the factory.
        // The pump then lets the creation finish, so the engine has a handle when the constructor
        // returns.
        factory->handles.push_back(handle);
        settle(engine->create());
        clock.pump();
    }
    ~ReadyEngine() {
        // In the tests this object is declared before the coordinator under test, so C++ destroys
        // the coordinator first and the engine is released last.
        settle(engine->dispose());
        clock.pump();
    }
    // A copy would share the engine and dispose it a second time from its own destructor.
    ReadyEngine(const ReadyEngine&) = delete;
    ReadyEngine& operator=(const ReadyEngine&) = delete;

    async::FakeClock& clock;
    std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<CallPeerConnectionEngine> engine =
        std::make_shared<CallPeerConnectionEngine>(factory, videoConfiguration());
};

// Holds one coordinator over hand-answered resources and a created engine. Members are initialised
// in declaration order, which matters here: the log comes before the fakes that refer to it, and
// engine and fakes come before the coordinator that takes them.
class PeerVideoCoordinatorTest : public ::testing::Test {
protected:
    PeerVideoCoordinatorTest() {
        factory->handles.push_back(handle);
        auto created = settle(engine->create());
        clock.pump();
        // A failed creation is reported here, so that it is not mistaken for a coordinator failure
        // in the test body.
        EXPECT_EQ(created->text(), "ok");
    }

    void TearDown() override {
        // Nothing may stay suspended: answer what still waits, then release everything.
        for (auto& ensure : local->ensures) {
            // Only requests still open are answered, since the test has usually completed some of
            // them. An error for the camera and a plain "false" for the remote side are both
            // answers the coordinator knows how to handle.
            if (!ensure.isCompleted()) ensure.completeError(someError());
        }
        for (auto& ensure : remote->ensures) {
            if (!ensure.isCompleted()) ensure.complete(false);
        }
        if (!remote->preparation.isCompleted()) remote->preparation.completeError(someError());
        // answer() reports whether a held call was there to answer, so the loop refuses held
        // attachments one at a time until none is left.
        while (handle->answer(QStringLiteral("attachLocalVideo"), false)) {
        }
        clock.pump();
        // Also right for tests that disposed the coordinator themselves, because a repeated
        // dispose() joins the first one.
        settle(coordinator->dispose());
        clock.pump();
        // Has to come after the coordinator's dispose(), which is what starts a held disposal if
        // the test never did. Finishing it lets the release go on to the local resources before
        // the engine is disposed.
        if (remote->disposal && !remote->disposal->isCompleted()) remote->finishDisposal();
        settle(engine->dispose());
        clock.pump();
    }

    // `index` picks the request in the order they were made. at() throws if the coordinator has
    // not asked that often, so a missing request fails the test instead of reading past the end.
    void answerLocal(LocalOutcome outcome, std::size_t index = 0) {
        local->ensures.at(index).complete(std::move(outcome));
        clock.pump();
    }

    // The default argument is evaluated on each call, so two plain calls send two different media
    // objects with the same track id. The pump delivers the event before the method returns.
    void sendRemoteTrack(std::shared_ptr<QuorvelCallRemoteVideoMedia> media = remoteMedia()) {
        handle->video->controller.add({std::move(media)});
        clock.pump();
    }

    async::FakeClock clock;
    QStringList log;
    std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<CallPeerConnectionEngine> engine =
        std::make_shared<CallPeerConnectionEngine>(factory, videoConfiguration());
    std::shared_ptr<FakeLocalResources> local = std::make_shared<FakeLocalResources>(log);
    std::shared_ptr<FakeRemoteResources> remote = std::make_shared<FakeRemoteResources>(log);
    std::shared_ptr<CallPeerVideoCoordinator> coordinator =
        std::make_shared<CallPeerVideoCoordinator>(engine, local, remote);
};

// ---- Start and milestones -------------------------------------------------------------------------

TEST_F(PeerVideoCoordinatorTest, StartPreparesTheRemoteRendererThenAttachesTheCameraAfterItsResourcesAreReady) {
    // Both starts are issued before the clock is pumped, so the second is refused on account of a
    // start that has only just been requested. The log below shows that the refused call asked the
    // resources for nothing.
    auto lifecycle = settle(coordinator->start(false));
    auto second = settle(coordinator->start(false));
    auto ready = settle(coordinator->localVideoReady());
    auto attached = settle(coordinator->localVideoAttached());
    auto rendererReady = settle(coordinator->remoteRendererReady());
    // Set before the resources are answered, so that the attachment stays open and the gap between
    // "resources ready" and "camera attached" can be observed.
    handle->replies["attachLocalVideo"] = Reply::hold;
    clock.pump();
    EXPECT_EQ(second->text(), alreadyStartedText);
    EXPECT_EQ(log, (QStringList{"prepare remote", "ensure local"}));
    EXPECT_EQ(handle->calls("attachLocalVideo"), 0) << "nothing is attached before the resources are ready";

    const auto track = camera();
    // An outcome is a failure kind and a track; no kind together with a track means ready.
    answerLocal({std::nullopt, track});
    EXPECT_EQ(ready->text(), "ok");
    EXPECT_EQ(attached->text(), "pending") << "the engine has not confirmed the attachment yet";
    ASSERT_EQ(handle->heldCount("attachLocalVideo"), 1);

    ASSERT_TRUE(handle->answer("attachLocalVideo"));
    clock.pump();
    EXPECT_EQ(attached->text(), "ok");
    EXPECT_EQ(rendererReady->text(), "pending") << "the remote renderer's readiness is its own";
    remote->ready.complete();
    // A finished preparation must not end the start: the lifecycle future stays pending for as
    // long as the coordinator runs.
    remote->preparation.complete();
    clock.pump();
    EXPECT_EQ(rendererReady->text(), "ok");
    EXPECT_EQ(lifecycle->text(), "pending");
    EXPECT_TRUE(coordinator->isRunning());
}

TEST_F(PeerVideoCoordinatorTest, WithoutACameraOnlyTheRemoteVideoIsHandled) {
    // The argument `true` starts without the camera: the local resources are not asked, so the log
    // holds only the remote preparation.
    auto lifecycle = settle(coordinator->start(true));
    auto attached = settle(coordinator->localVideoAttached());
    clock.pump();
    EXPECT_EQ(log, QStringList{"prepare remote"});

    const auto media = remoteMedia();
    sendRemoteTrack(media);
    ASSERT_EQ(remote->sources.size(), 1u);
    EXPECT_EQ(remote->sources[0].kind(), CallRemoteVideoSourceKind::legacyStream);
    EXPECT_EQ(remote->sources[0].media(), media) << "the track event's own media is attached";
    auto remoteAttached = settle(coordinator->remoteVideoAttached());
    // The remote milestone follows the answer of the resources. "true" confirms the attachment,
    // whereas "false" would stop the coordinator.
    remote->ensures[0].complete(true);
    clock.pump();
    EXPECT_EQ(remoteAttached->text(), "ok");
    EXPECT_EQ(attached->text(), "pending") << "never attached, and never failed while running";
    EXPECT_EQ(handle->calls("attachLocalVideo"), 0);
    EXPECT_EQ(lifecycle->text(), "pending");
}

// dispose() releases both sides even when nothing was started, remote first. The start that
// follows is refused without adding a log entry, and isStarted() stays false.
TEST_F(PeerVideoCoordinatorTest, StartAfterDisposeFailsWithTheDisposedTextAndTouchesNothing) {
    auto disposed = settle(coordinator->dispose());
    auto started = settle(coordinator->start(false));
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(started->text(), disposedText);
    EXPECT_EQ(log, (QStringList{"dispose remote", "dispose local"}));
    EXPECT_FALSE(coordinator->isStarted());
}

// ---- Failures ------------------------------------------------------------------------------------

// Every way the camera side can fail: the start result and the pending milestones carry the
// coordinator's failure, and both resource lifecycles are released.
TEST_F(PeerVideoCoordinatorTest, ALocalVideoFailureIsTerminalAndCarriesTheMappedKind) {
    enum class Fault { resourcesDisposed, preview, capture, ensureThrows, ensureFails, readyWithoutTrack, attachRefused };
    // `resourcesWereReady` separates two groups: failures before the local resources report ready,
    // which fail localVideoReady() too, and failures after it, which leave that milestone at "ok"
    // and fail only the later ones.
    struct Case {
        const char* name;
        Fault fault;
        QString expected;
        bool resourcesWereReady;
    };
    const std::vector<Case> cases = {
        {"resources disposed meanwhile", Fault::resourcesDisposed, disposedText, false},
        {"preview not made", Fault::preview, localPreviewText, false},
        {"camera refused", Fault::capture, captureText, false},
        {"ensure throws", Fault::ensureThrows, captureText, false},
        {"ensure fails", Fault::ensureFails, captureText, false},
        {"ready without a track", Fault::readyWithoutTrack, captureText, true},
        {"engine refuses the track", Fault::attachRefused, attachmentText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own log, engine, fakes and coordinator, because a failure is terminal
        // and the subject cannot be started again.
        QStringList caseLog;
        const ReadyEngine peer(clock);
        const auto& caseHandle = peer.handle;
        const auto& caseEngine = peer.engine;
        auto caseLocal = std::make_shared<FakeLocalResources>(caseLog);
        auto caseRemote = std::make_shared<FakeRemoteResources>(caseLog);
        caseLocal->ensureThrows = c.fault == Fault::ensureThrows;
        // The refusal must be in place before the track is handed over, since the engine call
        // follows in the same pump as the ready answer.
        if (c.fault == Fault::attachRefused) caseHandle->replies["attachLocalVideo"] = Reply::fail;
        CallPeerVideoCoordinator subject(caseEngine, caseLocal, caseRemote);

        auto lifecycle = settle(subject.start(false));
        // Milestones are observed before the fault is triggered, so these are futures that were
        // already waiting when the coordinator failed.
        auto ready = settle(subject.localVideoReady());
        auto attached = settle(subject.localVideoAttached());
        auto remoteAttached = settle(subject.remoteVideoAttached());
        clock.pump();
        // ensureThrows needs no action here, as start() has already met the exception. The capture
        // case carries a track along with its kind: the kind decides, and readiness fails despite
        // the track. readyWithoutTrack is the reverse, with no kind and no track, so readiness
        // passes and the missing track then stops the coordinator.
        switch (c.fault) {
        case Fault::resourcesDisposed: caseLocal->ensures.at(0).complete(LocalOutcome{Kind::disposed, nullptr}); break;
        case Fault::preview: caseLocal->ensures.at(0).complete(LocalOutcome{Kind::localPreview, nullptr}); break;
        case Fault::capture: caseLocal->ensures.at(0).complete(LocalOutcome{Kind::capture, camera()}); break;
        case Fault::ensureThrows: break;
        case Fault::ensureFails: caseLocal->ensures.at(0).completeError(someError()); break;
        case Fault::readyWithoutTrack: caseLocal->ensures.at(0).complete(LocalOutcome{std::nullopt, nullptr}); break;
        case Fault::attachRefused: caseLocal->ensures.at(0).complete(LocalOutcome{std::nullopt, camera()}); break;
        }
        clock.pump();

        EXPECT_EQ(lifecycle->text(), c.expected);
        // The kind has to be readable from the stored exception and not just from its text, so the
        // error must really be a CallPeerVideoFailure.
        const auto* failure = CallPeerVideoFailure::of(lifecycle->error);
        ASSERT_NE(failure, nullptr) << "the set-up reads the kind from the start result";
        EXPECT_EQ(failure->toString(), c.expected);
        EXPECT_EQ(attached->text(), c.expected);
        // The remote milestone fails with the camera's reason: one failure ends the whole
        // coordinator, and everything still pending carries that same cause.
        EXPECT_EQ(remoteAttached->text(), c.expected);
        EXPECT_EQ(ready->text(), c.resourcesWereReady ? QStringLiteral("ok") : c.expected);
        // Same sequence for all causes, including the throwing ensure, which logs before it
        // throws. The remote side is released before the local one.
        EXPECT_EQ(caseLog, (QStringList{"prepare remote", "ensure local", "dispose remote", "dispose local"}));
        EXPECT_TRUE(subject.isStopped());
        EXPECT_FALSE(subject.isRunning());

        auto disposed = settle(subject.dispose());
        // Disposing the fake does not settle the preparation, so the case completes it to leave
        // nothing waiting when its objects are destroyed.
        caseRemote->preparation.complete();
        clock.pump();
        EXPECT_EQ(disposed->text(), "ok");
        EXPECT_EQ(lifecycle->text(), c.expected) << "a later dispose leaves the failed start as it is";
        EXPECT_EQ(caseLog.count("dispose local"), 1) << "released once";
    }
}

// Every way the remote side can fail while automatic attachment is on.
TEST_F(PeerVideoCoordinatorTest, ARemoteVideoFailureIsTerminal) {
    // The first five faults need no remote track. The last three depend on a track event, since
    // only that makes the coordinator ask for an attachment.
    enum class Fault {
        preparationFails,
        sourceFails,
        sourceEnds,
        streamEnds,
        streamFails,
        noBootstrapIdentity,
        answerNotReady,
        answerFails,
    };
    const std::vector<std::pair<const char*, Fault>> cases = {
        {"renderer preparation fails", Fault::preparationFails},
        {"initial video source fails", Fault::sourceFails},
        {"initial video source ends", Fault::sourceEnds},
        {"remote video stream ends", Fault::streamEnds},
        {"remote video stream fails", Fault::streamFails},
        {"no bootstrap identity", Fault::noBootstrapIdentity},
        {"attachment not ready", Fault::answerNotReady},
        {"attachment request fails", Fault::answerFails},
    };
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        QStringList caseLog;
        const ReadyEngine peer(clock);
        const auto& caseHandle = peer.handle;
        const auto& caseEngine = peer.engine;
        auto caseLocal = std::make_shared<FakeLocalResources>(caseLog);
        auto caseRemote = std::make_shared<FakeRemoteResources>(caseLog);
        // Only this case lacks the identity; its ensure returns no future at all, so the track
        // event alone is enough to stop the coordinator.
        caseRemote->hasBootstrapIdentity = fault != Fault::noBootstrapIdentity;
        CallPeerVideoCoordinator subject(caseEngine, caseLocal, caseRemote);

        auto lifecycle = settle(subject.start(true));
        auto remoteAttached = settle(subject.remoteVideoAttached());
        clock.pump();
        switch (fault) {
        case Fault::preparationFails: caseRemote->preparation.completeError(someError()); break;
        case Fault::sourceFails: caseRemote->bootstrapEnded.completeError(someError()); break;
        // A normal end counts as a failure while the coordinator runs, as does a closed track
        // stream below: without either source there is no remote video to wait for.
        case Fault::sourceEnds: caseRemote->bootstrapEnded.complete(); break;
        case Fault::streamEnds: caseHandle->video->controller.close(); break;
        case Fault::streamFails: caseHandle->video->controller.addError(someError()); break;
        case Fault::noBootstrapIdentity: caseHandle->video->controller.add({remoteMedia()}); break;
        case Fault::answerNotReady:
        case Fault::answerFails:
            caseHandle->video->controller.add({remoteMedia()});
            // The event must be delivered before the request can be answered, because `ensures` is
            // empty until then. The pending check shows that asking alone does not stop anything.
            clock.pump();
            EXPECT_EQ(lifecycle->text(), "pending");
            if (fault == Fault::answerNotReady) {
                caseRemote->ensures.at(0).complete(false);
            } else {
                caseRemote->ensures.at(0).completeError(someError());
            }
            break;
        }
        clock.pump();

        EXPECT_EQ(lifecycle->text(), remoteVideoText);
        EXPECT_EQ(remoteAttached->text(), remoteVideoText);
        // Both sides are released once although only the remote one failed, and although the
        // camera was not asked for in this start.
        EXPECT_EQ(caseLog.count("dispose remote"), 1);
        EXPECT_EQ(caseLog.count("dispose local"), 1);

        // In the preparation case the completer already holds its error and must not be completed
        // again.
        if (!caseRemote->preparation.isCompleted()) caseRemote->preparation.complete();
        settle(subject.dispose());
    }
}

TEST_F(PeerVideoCoordinatorTest, TheStartResultFailsOnlyOnceTheReleaseSettled) {
    // Holding the disposal splits the failure into its two stages, which would otherwise both
    // finish within one pump.
    remote->holdDispose = true;
    auto lifecycle = settle(coordinator->start(true));
    auto attached = settle(coordinator->localVideoAttached());
    clock.pump();
    remote->preparation.completeError(someError());
    clock.pump();
    EXPECT_EQ(attached->text(), remoteVideoText) << "milestones fail at once";
    EXPECT_EQ(lifecycle->text(), "pending") << "the remote resources are still being released";
    EXPECT_EQ(log.count("dispose local"), 0) << "released one after the other";

    // Finishing the remote release lets the rest follow in order: the local resources are
    // disposed, and only then does the start result fail.
    remote->finishDisposal();
    clock.pump();
    EXPECT_EQ(lifecycle->text(), remoteVideoText);
    EXPECT_EQ(log.count("dispose local"), 1);
}

// Shows that the start result covers the whole run and not just the start-up: it can still fail
// after the camera milestone has been reached.
TEST_F(PeerVideoCoordinatorTest, AFailureAfterTheCameraWasAttachedStillFailsTheStart) {
    auto lifecycle = settle(coordinator->start(false));
    auto attached = settle(coordinator->localVideoAttached());
    clock.pump();
    answerLocal({std::nullopt, camera()});
    EXPECT_EQ(attached->text(), "ok");

    remote->bootstrapEnded.completeError(someError());
    clock.pump();
    EXPECT_EQ(attached->text(), "ok") << "a completed milestone stays completed";
    EXPECT_EQ(lifecycle->text(), remoteVideoText);
    EXPECT_FALSE(coordinator->isRunning());
}

// ---- Automatic remote attachment ------------------------------------------------------------------

TEST_F(PeerVideoCoordinatorTest, PauseAndResumeRaiseTheGenerationOnlyWhenTheyChangeSomething) {
    struct Step {
        const char* name;
        bool pause;
        bool paused;
        std::int64_t generation;
    };
    // The rows run in order on one coordinator, so each expects the state left by the row before.
    // The generation counts changes, not calls: pause takes 0 to 1, a second pause leaves 1,
    // resume gives 2, and the last pause 3.
    const std::vector<Step> steps = {
        {"resume while on", false, false, 0},
        {"pause", true, true, 1},
        {"pause again", true, true, 1},
        {"resume", false, false, 2},
        {"resume again", false, false, 2},
        {"pause once more", true, true, 3},
    };
    settle(coordinator->start(true));
    clock.pump();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.pause) {
            coordinator->pauseRemoteVideoAutoAttachment();
        } else {
            coordinator->resumeRemoteVideoAutoAttachment();
        }
        EXPECT_EQ(coordinator->isRemoteVideoAutoAttachmentPaused(), step.paused);
        EXPECT_EQ(coordinator->remoteVideoAutoAttachmentGeneration(), step.generation);
    }
}

TEST_F(PeerVideoCoordinatorTest, APausedCoordinatorIgnoresTrackEventsAndTheEndOfTheRemoteStream) {
    auto lifecycle = settle(coordinator->start(true));
    clock.pump();
    coordinator->pauseRemoteVideoAutoAttachment();
    // An event that arrives during a pause is dropped, not queued. After the resume the next event
    // brings the count to one; a replayed event would have made it two.
    sendRemoteTrack();
    EXPECT_EQ(log.count("ensure remote"), 0) << "the media switching owns remote video now";

    coordinator->resumeRemoteVideoAutoAttachment();
    EXPECT_EQ(log.count("ensure remote"), 0) << "resuming attaches nothing by itself";
    sendRemoteTrack();
    EXPECT_EQ(log.count("ensure remote"), 1) << "a later track event does";

    coordinator->pauseRemoteVideoAutoAttachment();
    // The same stream end that stops a coordinator in the failure cases is ignored here, because
    // automatic attachment is paused when it arrives.
    handle->video->controller.close();
    clock.pump();
    EXPECT_EQ(lifecycle->text(), "pending");
    EXPECT_TRUE(coordinator->isRunning());

    // The pause covers track events and the stream's end, but not the initial video source, whose
    // failure remains terminal.
    remote->bootstrapEnded.completeError(someError());
    clock.pump();
    EXPECT_EQ(lifecycle->text(), remoteVideoText) << "a failed initial video source stops it even while paused";
}

// An answer asked for before a pause (or a pause and a resume) belongs to an attachment the media
// switching has taken over: it neither fails nor confirms anything.
TEST_F(PeerVideoCoordinatorTest, AnAnswerThatArrivesAfterAPauseOrResumeIsDiscarded) {
    struct Case {
        const char* name;
        bool resumeToo;
        bool ready;
    };
    // One coordinator runs through all rows. The first asks at generation 0 and is answered at 1.
    // The second resumes to 2, asks, and is answered at 3. The third asks at 4, then pause and
    // resume make it 6: the paused flag is off again when the answer arrives, so only the changed
    // number shows that the answer is outdated.
    const std::vector<Case> cases = {
        {"not ready after a pause", false, false},
        {"ready after a pause", false, true},
        {"not ready after a pause and a resume", true, false},
        {"ready after a pause and a resume", true, true},
    };
    auto lifecycle = settle(coordinator->start(true));
    auto remoteAttached = settle(coordinator->remoteVideoAttached());
    clock.pump();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        if (coordinator->isRemoteVideoAutoAttachmentPaused()) coordinator->resumeRemoteVideoAutoAttachment();
        sendRemoteTrack();
        // Each event must lead to a request of its own, or ensures[i] would belong to an earlier
        // row and the answer below would prove nothing.
        ASSERT_EQ(remote->ensures.size(), i + 1);
        coordinator->pauseRemoteVideoAutoAttachment();
        if (c.resumeToo) coordinator->resumeRemoteVideoAutoAttachment();
        remote->ensures[i].complete(c.ready);
        clock.pump();
        // Neither value of the answer may have an effect: "false" must not stop the coordinator,
        // and "true" must not complete the milestone.
        EXPECT_EQ(lifecycle->text(), "pending");
        EXPECT_EQ(remoteAttached->text(), "pending");
    }

    // The same answer under an unchanged generation does count.
    if (coordinator->isRemoteVideoAutoAttachmentPaused()) coordinator->resumeRemoteVideoAutoAttachment();
    sendRemoteTrack();
    remote->ensures.back().complete(false);
    clock.pump();
    EXPECT_EQ(lifecycle->text(), remoteVideoText);
}

TEST_F(PeerVideoCoordinatorTest, AStoppedCoordinatorCannotBeResumedNorAttachesLateTracks) {
    settle(coordinator->start(true));
    clock.pump();
    // Pausing first gives the later resume something to change. Without it the resume would be
    // without effect anyway, and the test could not tell a stopped coordinator from a running one.
    coordinator->pauseRemoteVideoAutoAttachment();
    settle(coordinator->dispose());
    clock.pump();
    coordinator->resumeRemoteVideoAutoAttachment();
    // The resume after the stop changes neither flag nor generation: the single pause made it 1,
    // and 1 it stays.
    EXPECT_TRUE(coordinator->isRemoteVideoAutoAttachmentPaused());
    EXPECT_EQ(coordinator->remoteVideoAutoAttachmentGeneration(), 1);
    sendRemoteTrack();
    EXPECT_EQ(log.count("ensure remote"), 0);
}

// ---- Disposal ------------------------------------------------------------------------------------

TEST_F(PeerVideoCoordinatorTest, DisposeIsOneFlightThatEndsARunningStartNormally) {
    // With the remote release held, dispose() stays open long enough to see which futures are
    // answered at once and which wait for the cleanup.
    remote->holdDispose = true;
    auto lifecycle = settle(coordinator->start(false));
    auto attached = settle(coordinator->localVideoAttached());
    auto ready = settle(coordinator->localVideoReady());
    clock.pump();

    auto first = settle(coordinator->dispose());
    // The second call is made while the first is under way. Both end together, and the log at the
    // end holds one release per side.
    auto second = settle(coordinator->dispose());
    clock.pump();
    EXPECT_EQ(attached->text(), disposedText) << "pending milestones fail at once";
    EXPECT_EQ(ready->text(), disposedText);
    EXPECT_EQ(first->text(), "pending");
    EXPECT_EQ(lifecycle->text(), "pending") << "the start ends once the release settled";

    // A late ready answer of the local resources attaches nothing.
    answerLocal({std::nullopt, camera()});
    // The camera's late answer came in while the release was still held, so the attachment count
    // below covers an answer that arrives in the middle of a disposal and not just after it.
    remote->finishDisposal();
    clock.pump();
    EXPECT_EQ(first->text(), "ok");
    EXPECT_EQ(second->text(), "ok");
    // Ending through dispose() is no failure for the start, while the milestones that were never
    // reached do fail with the disposed text.
    EXPECT_EQ(lifecycle->text(), "ok");
    EXPECT_EQ(handle->calls("attachLocalVideo"), 0);
    EXPECT_EQ(log, (QStringList{"prepare remote", "ensure local", "dispose remote", "dispose local"}));
}

TEST_F(PeerVideoCoordinatorTest, ACleanupFailureReachesOnlyDisposeAndEveryStepStillRuns) {
    struct Case {
        const char* name;
        bool remoteFails;
        bool localFails;
    };
    // The first row matters for the order: the remote side is released first, and its error must
    // not keep the local side from being released. When both fail, dispose() still reports a
    // single cleanup failure.
    const std::vector<Case> cases = {
        {"releasing the remote resources", true, false},
        {"releasing the local resources", false, true},
        {"releasing both", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList caseLog;
        const ReadyEngine peer(clock);
        const auto& caseHandle = peer.handle;
        const auto& caseEngine = peer.engine;
        auto caseLocal = std::make_shared<FakeLocalResources>(caseLog);
        auto caseRemote = std::make_shared<FakeRemoteResources>(caseLog);
        caseRemote->disposeFails = c.remoteFails;
        caseLocal->disposeFails = c.localFails;
        CallPeerVideoCoordinator subject(caseEngine, caseLocal, caseRemote);

        auto lifecycle = settle(subject.start(true));
        clock.pump();
        auto disposed = settle(subject.dispose());
        caseRemote->preparation.complete();
        clock.pump();
        EXPECT_EQ(disposed->text(), cleanupText);
        EXPECT_EQ(lifecycle->text(), "ok") << "the start of a running coordinator still ends normally";
        EXPECT_EQ(caseLog, (QStringList{"prepare remote", "dispose remote", "dispose local"}));
        // A later dispose() neither retries the release nor turns into a success; it returns the
        // stored result of the first.
        auto again = settle(subject.dispose());
        clock.pump();
        EXPECT_EQ(again->text(), cleanupText) << "the same flight";
        EXPECT_EQ(caseLog.count("dispose local"), 1);
    }
}

// ---- The local lifecycle's answers ---------------------------------------------------------------

TEST(PeerVideoFailureKindOfLocalResult, OnlyAReadyAnswerPassesAndEveryOtherMapsToTheKindTheCoordinatorStopsWith) {
    using Disposition = CallLocalVideoResourceDisposition;
    using LocalKind = CallLocalVideoResourceFailureKind;
    // Never activated and given empty factories; it serves only as a non-null presentation for the
    // snapshots below.
    const auto lifecycle = CallLocalVideoResourceLifecycle::create(QStringLiteral("call-1"), 1, {}, {});
    // Builds a snapshot that meets every condition of a ready answer. The negative rows spoil one
    // condition each, so a row that wrongly passes points to the check that is missing.
    const auto live = [&] {
        CallLocalVideoResourceSnapshot snapshot;
        snapshot.captureState = CallLocalVideoResourceCaptureState::ready;
        snapshot.previewState = CallLocalVideoResourcePreviewState::bound;
        snapshot.track = camera();
        snapshot.presentation = lifecycle;
        return snapshot;
    };
    // Defaults to no token and an empty snapshot, which suits the rows whose disposition alone
    // already rules out success.
    const auto answer = [&](Disposition disposition, std::optional<LocalKind> failure, bool withToken = false,
                            CallLocalVideoResourceSnapshot snapshot = {}) {
        CallLocalVideoResourceResult result;
        result.disposition = disposition;
        result.snapshot = std::move(snapshot);
        if (withToken) result.token = std::make_shared<const CallLocalVideoResourceAcquisitionToken>();
        if (failure) result.failure = CallLocalVideoResourceFailure(*failure);
        return result;
    };
    // Everything but the cleanup flag is in order here, so an acquired camera is still refused
    // when an earlier release did not finish.
    auto cleanedBadly = live();
    cleanedBadly.cleanupIncomplete = true;
    auto withoutPreview = live();
    withoutPreview.presentation = nullptr;

    struct Case {
        const char* name;
        CallLocalVideoResourceResult result;
        std::optional<Kind> expected;
    };
    // Success takes all conditions at once: acquired or reused, a token, a presentation and a
    // complete cleanup. Otherwise the disposition goes first, so "disposed" wins even with a
    // preview failure attached. The three preview failures map to localPreview, and the rest, such
    // as busy, stale or inactive, falls to capture.
    const std::vector<Case> cases = {
        {"acquired", answer(Disposition::acquired, std::nullopt, true, live()), std::nullopt},
        {"reused", answer(Disposition::reused, std::nullopt, true, live()), std::nullopt},
        {"acquired without a token", answer(Disposition::acquired, std::nullopt, false, live()), Kind::capture},
        {"acquired after a failed release", answer(Disposition::acquired, std::nullopt, true, cleanedBadly),
         Kind::capture},
        {"acquired without a shown preview", answer(Disposition::acquired, std::nullopt, true, withoutPreview),
         Kind::capture},
        {"disposed", answer(Disposition::disposed, std::nullopt), Kind::disposed},
        {"disposed while binding the preview", answer(Disposition::disposed, LocalKind::previewBinding),
         Kind::disposed},
        {"preview not created", answer(Disposition::failure, LocalKind::previewCreation), Kind::localPreview},
        {"preview not initialised", answer(Disposition::failure, LocalKind::previewInitialization),
         Kind::localPreview},
        {"preview not bound", answer(Disposition::failure, LocalKind::previewBinding), Kind::localPreview},
        {"camera permission refused", answer(Disposition::failure, LocalKind::capturePermissionDenied), Kind::capture},
        {"no camera", answer(Disposition::failure, LocalKind::captureUnavailable), Kind::capture},
        {"camera failed", answer(Disposition::failure, LocalKind::capture), Kind::capture},
        {"not active", answer(Disposition::failure, LocalKind::inactive), Kind::capture},
        {"stale identity", answer(Disposition::stale, LocalKind::invalidIdentity), Kind::capture},
        {"busy", answer(Disposition::busy, std::nullopt), Kind::capture},
        {"cleanup incomplete", answer(Disposition::cleanupIncomplete, LocalKind::cleanup), Kind::capture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional is the passing result, so this one comparison checks both acceptance
        // and the mapped kind.
        EXPECT_EQ(callPeerVideoFailureKindOf(c.result), c.expected);
    }
}

// The product's view of the real local lifecycle: its initial-video request, its refusal mapped,
// and its disposal by the coordinator's cleanup.
TEST_F(PeerVideoCoordinatorTest, OverTheRealLocalLifecycleARefusedRequestStopsTheCoordinatorAndDisposesIt) {
    struct Case {
        const char* name;
        bool activate;
        bool disposeFirst;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"never activated", false, false, captureText},
        {"disposed before the request", true, true, disposedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList caseLog;
        const ReadyEngine peer(clock);
        const auto& caseHandle = peer.handle;
        const auto& caseEngine = peer.engine;
        // Counts calls to either factory. It is declared before the lifecycle because both lambdas
        // refer to it. Zero at the end proves that the request was refused before a camera or
        // renderer was made.
        int factoryCalls = 0;
        const auto lifecycle = CallLocalVideoResourceLifecycle::create(
            QStringLiteral("call-1"), 1,
            [&factoryCalls]() -> std::shared_ptr<CallLocalVideoCapture> {
                ++factoryCalls;
                throw std::runtime_error("no camera here");
            },
            [&factoryCalls]() -> std::shared_ptr<CallLocalVideoRenderer> {
                ++factoryCalls;
                throw std::runtime_error("no renderer here");
            });
        // The first row skips both steps and is refused as inactive, hence the capture text. The
        // second activates and then disposes, so the lifecycle answers "disposed" and that kind
        // reaches the start result.
        if (c.activate) lifecycle->activate();
        if (c.disposeFirst) settle(lifecycle->dispose());
        clock.pump();
        auto caseRemote = std::make_shared<FakeRemoteResources>(caseLog);
        CallPeerVideoCoordinator subject(caseEngine, callPeerVideoLocalResourcesOf(lifecycle), caseRemote);

        auto lifecycleResult = settle(subject.start(false));
        auto attached = settle(subject.localVideoAttached());
        clock.pump();
        EXPECT_EQ(attached->text(), c.expected);
        EXPECT_EQ(lifecycleResult->text(), c.expected);
        // In the first row this is the coordinator's doing, as its cleanup disposes the lifecycle
        // it was given; in the second the lifecycle was disposed beforehand and simply stays so.
        EXPECT_TRUE(lifecycle->isDisposed());
        EXPECT_EQ(factoryCalls, 0);
        EXPECT_EQ(caseHandle->calls("attachLocalVideo"), 0);

        caseRemote->preparation.complete();
        settle(subject.dispose());
    }
}

// ---- Over the real local lifecycle ----------------------------------------------------------------

// One camera stream, closed when the capture releases it.
class OneCameraStream final : public CallLocalVideoNativeCapture {
public:
    explicit OneCameraStream(QuorvelCallLocalVideoTrackPtr track) : _track(std::move(track)) {}
    // No audio track and exactly one video track: the shape of a plain camera capture.
    std::size_t audioTrackCount() const override { return 0; }
    std::size_t videoTrackCount() const override { return 1; }
    QuorvelCallLocalVideoTrackPtr track() const override { return _track; }
    QCoro::Task<void> stopTracks() override {
        // Makes the release visible from outside: the track's isUsable() turns false, which the
        // test checks after disposal.
        _track->invalidate();
        co_return;
    }
    QCoro::Task<void> disposeStream() override { co_return; }

private:
    QuorvelCallLocalVideoTrackPtr _track;
};

// The camera hands out `track`, or refuses with `refusal`.
class OneCameraAdapter final : public CallLocalVideoCaptureAdapter {
public:
    QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> create() override {
        // create() is a coroutine, so this exception is kept in the task and reaches whoever
        // awaits it; the call itself does not throw.
        if (refusal) throw CallLocalVideoCaptureAdapterFailure(*refusal);
        // Each stream wraps the same track object. Once one stream has been stopped, a further
        // create() would hand out an invalidated track, so each case makes its own adapter.
        co_return std::make_shared<OneCameraStream>(track);
    }
    QuorvelCallLocalVideoTrackPtr track = camera();
    std::optional<CallLocalVideoCaptureAdapterFailureKind> refusal;
};

// A preview whose steps all finish at once, apart from an initialisation that can be told to fail.
// It keeps one renderer object for its whole life and hands out that same one.
class PreviewAdapter final : public CallLocalVideoRendererAdapter {
public:
    async::Future<void> initialize() override {
        return failInitialize ? async::Future<void>::failed(someError()) : async::Future<void>::ready();
    }
    QCoro::Task<void> attach(QuorvelCallLocalVideoTrackPtr) override { co_return; }
    QCoro::Task<void> detach() override { co_return; }
    async::Future<void> dispose() override { return async::Future<void>::ready(); }
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer() const override { return _renderer; }

    bool failInitialize = false;

private:
    std::shared_ptr<quorvel::RTCVideoRenderer> _renderer = std::make_shared<quorvel::RTCVideoRenderer>();
};

// The camera the real local lifecycle makes ready is the one the engine is given; its refusals
// reach the start result with the kind they map to.
TEST_F(PeerVideoCoordinatorTest, OverTheRealLocalLifecycleTheEnsuredCameraIsAttachedOrItsRefusalStopsTheCoordinator) {
    enum class Fault { none, permissionDenied, previewInitialization };
    struct Case {
        const char* name;
        Fault fault;
        QString attached;
    };
    const std::vector<Case> cases = {
        {"camera and preview ready", Fault::none, QStringLiteral("ok")},
        {"camera permission refused", Fault::permissionDenied, captureText},
        {"preview not initialised", Fault::previewInitialization, localPreviewText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList caseLog;
        const ReadyEngine peer(clock);
        const auto& caseHandle = peer.handle;
        const auto& caseEngine = peer.engine;
        auto cameraAdapter = std::make_shared<OneCameraAdapter>();
        if (c.fault == Fault::permissionDenied) cameraAdapter->refusal = CallLocalVideoCaptureAdapterFailureKind::permissionDenied;
        auto previewAdapter = std::make_shared<PreviewAdapter>();
        previewAdapter->failInitialize = c.fault == Fault::previewInitialization;
        // The factories capture the adapters by shared pointer, so the test keeps access to the
        // very camera the lifecycle used and can look at it after the release.
        const auto lifecycle = CallLocalVideoResourceLifecycle::create(
            QStringLiteral("call-1"), 3, [cameraAdapter] { return std::make_shared<CallLocalVideoCapture>(cameraAdapter); },
            [previewAdapter] { return CallLocalVideoRenderer::create(previewAdapter); });
        // Without activation the lifecycle would refuse the request and the result would be the
        // capture text whatever the adapters do.
        lifecycle->activate();
        auto caseRemote = std::make_shared<FakeRemoteResources>(caseLog);
        CallPeerVideoCoordinator subject(caseEngine, callPeerVideoLocalResourcesOf(lifecycle), caseRemote);

        auto lifecycleResult = settle(subject.start(false));
        auto attached = settle(subject.localVideoAttached());
        clock.pump();
        EXPECT_EQ(attached->text(), c.attached);
        // A refused camera or preview must not reach the engine at all; only the row without a
        // fault makes the one attachment call.
        EXPECT_EQ(caseHandle->calls("attachLocalVideo"), c.fault == Fault::none ? 1 : 0);
        EXPECT_EQ(lifecycle->isDisposed(), c.fault != Fault::none);
        if (c.fault == Fault::none) {
            // Compares pointers, so it proves that the adapter's own track is held and not another
            // one with equal ids.
            EXPECT_EQ(lifecycle->snapshot().track, cameraAdapter->track);
            EXPECT_EQ(lifecycle->snapshot().identity, lifecycle->initialVideoBootstrapIdentity())
                << "asked under the initial video's identity";
            EXPECT_EQ(lifecycleResult->text(), "pending");
        } else {
            EXPECT_EQ(lifecycleResult->text(), c.attached);
        }

        caseRemote->preparation.complete();
        auto disposed = settle(subject.dispose());
        clock.pump();
        EXPECT_EQ(disposed->text(), "ok");
        EXPECT_TRUE(lifecycle->isDisposed());
        // When permission is refused no stream is created, so nothing ever stops the track and it
        // stays usable. When the preview fails the camera has already been handed out, and the
        // release must switch it off.
        if (c.fault != Fault::permissionDenied) {
            EXPECT_FALSE(cameraAdapter->track->isUsable()) << "the camera is off after the release";
        }
    }
}

// ---- Over the real remote lifecycle ---------------------------------------------------------------

// The product's view of the real remote lifecycle, whose renderer draws on the fake engine.
class PeerVideoCoordinatorOverRemoteLifecycleTest : public ::testing::Test {
protected:
    using QuorvelReply = quorvel::FakeQuorvelEngine::Reply;

    // One peer session's engine, remote lifecycle and coordinator (without a camera).
    struct Session {
        // `bootstrapOwned` is passed on as a callback and not as a value, so a test can change the
        // answer while the session runs.
        Session(async::FakeClock& clock, std::function<bool()> bootstrapOwned) {
            factory->handles.push_back(handle);
            settle(engine->create());
            clock.pump();
            remote = CallRemoteVideoResourceLifecycle::create(
                QStringLiteral("call-1"), 3, [weak = std::weak_ptr(engine)] { return contextOf(weak); },
                [] { return CallRemoteVideoRenderer::create(QuorvelCallRemoteVideoRendererAdapter::create()); },
                std::move(bootstrapOwned));
            // Done before the coordinator exists, so that the lifecycle is already active when
            // start() makes its first request.
            remote->activate();
            coordinator = std::make_shared<CallPeerVideoCoordinator>(
                engine, std::make_shared<FakeLocalResources>(log), callPeerVideoRemoteResourcesOf(remote));
        }
        // There is no destructor that does this, so each test calls it before the session goes out
        // of scope. The coordinator goes first, because its release still works on resources that
        // belong to the engine's connection.
        void close(async::FakeClock& clock) {
            settle(coordinator->dispose());
            clock.pump();
            settle(engine->dispose());
            clock.pump();
        }

        QStringList log;
        std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
        std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
        std::shared_ptr<CallPeerConnectionEngine> engine =
            std::make_shared<CallPeerConnectionEngine>(factory, videoConfiguration());
        std::shared_ptr<CallRemoteVideoResourceLifecycle> remote;
        std::shared_ptr<CallPeerVideoCoordinator> coordinator;
    };

    PeerVideoCoordinatorOverRemoteLifecycleTest() {
        // The binding is static and outlives a single test, so it is set here and taken back in
        // the destructor, whose body runs before the `clock` member is destroyed.
        quorvel::WebRTC::bindClock(&clock);
        // Gives the renderer's creation a successful answer by default; tests change other replies
        // before they open a session.
        quorvelEngine.setDefault(QStringLiteral("createVideoRenderer"),
                                 QuorvelReply::success(quorvel::EncodableMap{{"textureId", 7}}));
    }
    ~PeerVideoCoordinatorOverRemoteLifecycleTest() override { quorvel::WebRTC::bindClock(nullptr); }

    static std::optional<CallRemoteVideoResourceContext> contextOf(const std::weak_ptr<CallPeerConnectionEngine>& weak) {
        const auto engine = weak.lock();
        // Without an engine, or without a current handle, there is no context to attach to, so the
        // result is empty. lock() also keeps the engine alive while its fields are read.
        if (!engine || !engine->currentHandleToken()) return std::nullopt;
        return CallRemoteVideoResourceContext{engine->currentHandleToken(), std::nullopt,
                                              engine->currentVideoMediaBinding(), engine->currentRemoteVideoMedia()};
    }

    async::FakeClock clock;
    quorvel::FakeQuorvelEngine quorvelEngine;
};

// The remote track event reaches the screen; the end of that track stops the coordinator unless a
// media change owns the remote video at that moment.
TEST_F(PeerVideoCoordinatorOverRemoteLifecycleTest, TheRemoteTrackIsShownAndItsEndStopsTheCoordinatorUnlessAChangeOwnsIt) {
    for (const bool changeApplying : {false, true}) {
        SCOPED_TRACE(changeApplying ? "while a media change applies" : "initial video");
        // Declared before the session, since the callback refers to it for as long as the session
        // lives.
        bool applying = false;
        Session session(clock, [&applying] { return !applying; });
        auto lifecycle = settle(session.coordinator->start(true));
        auto rendererReady = settle(session.coordinator->remoteRendererReady());
        auto attached = settle(session.coordinator->remoteVideoAttached());
        clock.pump();
        EXPECT_EQ(rendererReady->text(), "ok") << "the renderer is prepared before any remote track";

        const auto media = remoteMedia();
        session.handle->video->controller.add({media});
        clock.pump();
        EXPECT_EQ(attached->text(), "ok");
        EXPECT_EQ(session.remote->snapshot().state, CallRemoteVideoRendererState::attached);
        EXPECT_EQ(session.remote->resourceSnapshot().sourceKind, CallRemoteVideoSourceKind::legacyStream);

        // Changed only after the track is shown, so both runs attach in the same way and differ
        // only in who owns the remote video when the track ends.
        applying = changeApplying;
        media->notifyEnded();
        clock.pump();
        // The renderer lets go of an ended track in both runs; what depends on the owner is
        // whether that end also stops the coordinator.
        EXPECT_NE(session.remote->snapshot().state, CallRemoteVideoRendererState::attached) << "the ended track is let go";
        EXPECT_EQ(lifecycle->text(), changeApplying ? QStringLiteral("pending") : remoteVideoText);
        EXPECT_EQ(session.remote->isDisposed(), !changeApplying) << "a stopped coordinator disposes the remote resources";
        session.close(clock);
    }
}

TEST_F(PeerVideoCoordinatorOverRemoteLifecycleTest, ARemoteTrackTheRendererCannotDrawStopsTheCoordinator) {
    // Creating the renderer still succeeds and only binding the stream to it fails, so the error
    // appears after the track event and not during preparation.
    quorvelEngine.setDefault(QStringLiteral("videoRendererSetSrcObject"), QuorvelReply::error("no picture"));
    Session session(clock, [] { return true; });
    auto lifecycle = settle(session.coordinator->start(true));
    clock.pump();
    session.handle->video->controller.add({remoteMedia()});
    clock.pump();
    // The failed drawing request reaches the coordinator as a failed remote attachment, and the
    // stop then disposes the real lifecycle as part of the cleanup.
    EXPECT_EQ(lifecycle->text(), remoteVideoText);
    EXPECT_TRUE(session.remote->isDisposed());
    session.close(clock);
}

}  // namespace
}  // namespace trivalo::calls
