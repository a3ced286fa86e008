// The call layer's own pieces over the real engine: two relay-only call handles made by the call's
// peer connection factory from credentials the TURN server accepts, each sending the microphone
// capture of the call and a camera track, negotiated with each other by handing descriptions and
// candidates across directly (as the signalling would).
#include "relay_call_support.h"

#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_peer_connection_factory.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"

#include <gtest/gtest.h>

namespace trivalo::testing {
namespace {

using calls::CallIceCandidate;
using calls::CallLocalIceCandidateEvent;
using calls::CallLocalIceEventPtr;
using calls::CallLocalIceGatheringCompleteEvent;
using calls::CallPeerConnectionTransportState;
using calls::CallSessionDescription;

// Wraps a future in a QCoro task, the form waitForTask takes. The future is passed by value so
// that it lives in the coroutine's frame until the wait is over.
template <typename T>
QCoro::Task<T> awaited(async::Future<T> future) {
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}

template <typename T>
T waitForFuture(async::Future<T> future) {
    return waitForTask(awaited(std::move(future)), networkEventBound);
}

// The factory's connection maker, keeping the engine connection so the test can read its statistics.
QCoro::Task<quorvel::RTCPeerConnectionPtr> createRecorded(quorvel::EncodableMap configuration,
                                                          std::shared_ptr<quorvel::RTCPeerConnectionPtr> into) {
    *into = co_await quorvel::createPeerConnection(std::move(configuration));
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    co_return quorvel::RTCPeerConnectionPtr(*into);
}

// One side of the call: its handle, its own microphone capture and camera track, and what its
// events told.
struct CallSide {
    std::shared_ptr<calls::QuorvelCallPeerConnectionHandle> handle;
    // Allocated up front so that the factory's connection maker can hold a copy of the pointer and
    // fill in the connection later; stats() then reads it from here.
    std::shared_ptr<quorvel::RTCPeerConnectionPtr> native = std::make_shared<quorvel::RTCPeerConnectionPtr>();
    std::unique_ptr<calls::CallLocalAudioCapture> microphone;
    quorvel::MediaStreamPtr cameraStream;
    std::shared_ptr<calls::QuorvelCallLocalVideoTrack> camera;

    // Grows for the whole life of the side and is never cleared, so a test can remember its size
    // and later check only the candidates added since.
    QStringList candidates;
    // Candidates not yet handed to the other side. Unlike the list above, this one is emptied by
    // each handover and before each new gathering.
    std::vector<CallIceCandidate> pending;
    // A count, not a flag, so that a second gathering after an ICE restart can be told from the
    // first.
    int gatheringCompletions = 0;
    // Empty until the first state event; an empty optional compares unequal to connected, so such
    // a side counts as not connected.
    std::optional<CallPeerConnectionTransportState> state;
    int remoteAudioTracks = 0;
    std::shared_ptr<calls::QuorvelCallRemoteVideoMedia> remoteVideo;
    async::ScopedSubscription stateSubscription;
    async::ScopedSubscription audioSubscription;
    async::ScopedSubscription videoSubscription;

    void receiveIce(const CallLocalIceEventPtr& event) {
        if (const auto* candidate = dynamic_cast<const CallLocalIceCandidateEvent*>(event.get())) {
            candidates << candidate->candidate().candidate();
            pending.push_back(candidate->candidate());
        } else if (dynamic_cast<const CallLocalIceGatheringCompleteEvent*>(event.get())) {
            ++gatheringCompletions;
        }
    }

    // Builds the handle first, then the local media, then attaches both tracks. The callbacks
    // capture this, so the side must not be moved or copied while the call is open. A failed step
    // throws and may leave the side half open, which close() copes with.
    void open(const TurnServerFixture& turn, const QString& name) {
        calls::QuorvelCallPeerConnectionFactory factory(
            [native = native](quorvel::EncodableMap configuration) { return createRecorded(std::move(configuration), native); });
        const calls::CallRelayPeerConnectionConfiguration configuration(turn.mintCallCredentials(name),
                                                                        calls::DirectCallKind::video);
        auto made = waitForFuture(factory.create(configuration, [this](const CallLocalIceEventPtr& event) { receiveIce(event); }));
        handle = std::dynamic_pointer_cast<calls::QuorvelCallPeerConnectionHandle>(made);
        // stats() dereferences this connection, so a factory that bypassed the recording maker is
        // caught here instead of there.
        if (!*native) throw std::runtime_error("the factory did not use the recording connection maker");
        if (!handle) throw std::runtime_error("the factory made another kind of handle");
        // Listening starts before any description is exchanged, so the states and remote tracks
        // that negotiation brings are not missed.
        stateSubscription = handle->connectionStates().listen([this](const CallPeerConnectionTransportState& next) { state = next; });
        audioSubscription = handle->remoteAudioTracks().listen([this](const calls::CallPeerRemoteAudioTrackEvent&) { ++remoteAudioTracks; });
        videoSubscription = handle->remoteVideoTracks().listen(
            [this](const calls::CallPeerRemoteVideoTrackEvent& event) { remoteVideo = event.media; });

        microphone = std::make_unique<calls::CallLocalAudioCapture>(
            std::make_shared<calls::QuorvelCallLocalAudioCaptureAdapter>());
        const auto captured = waitForFuture(microphone->create());
        // Audio is off here because the microphone has its own capture above; this stream supplies
        // only the camera.
        cameraStream = waitForTask(quorvel::MediaDeviceNative::instance().getUserMedia(
                                       quorvel::EncodableMap{{"audio", false}, {"video", true}}),
                                   networkEventBound);
        if (!cameraStream || cameraStream->videoTracks().size() != 1) throw std::runtime_error("no camera track");
        camera = std::make_shared<calls::QuorvelCallLocalVideoTrack>(cameraStream->videoTracks().front(), cameraStream);

        // Both tracks are attached before open() returns, so they are in place when negotiate asks
        // for the first offer or answer.
        waitForFuture(handle->ensureTransportBootstrap());
        waitForFuture(handle->attachLocalAudio(captured->track()));
        waitForFuture(handle->attachLocalVideo(camera));
    }

    // Also runs for a side whose open() threw halfway, hence the null checks. The handle is closed
    // before the local tracks it was sending are released.
    void close() {
        if (handle) waitForFuture(handle->close());
        stateSubscription.cancel();
        audioSubscription.cancel();
        videoSubscription.cancel();
        remoteVideo.reset();
        if (microphone) waitForFuture(microphone->dispose());
        if (camera) camera->invalidate();
        releaseLocalMedia(cameraStream);
        cameraStream.reset();
    }

    std::vector<quorvel::StatsReport> stats() const { return waitForTask((*native)->getStats(), networkEventBound); }

    // The completion count is read before the description is set, because gathering may finish
    // during that wait. If it stood at 1 after the first negotiation, a restart waits for 2. Old
    // pending candidates are dropped first so that only those of the new gathering are handed
    // over.
    void setLocalAndGather(const CallSessionDescription& description) {
        const int completions = gatheringCompletions;
        pending.clear();
        waitForFuture(handle->setLocalDescription(description));
        if (!waitUntil([&] { return gatheringCompletions > completions; }, networkEventBound)) {
            throw std::runtime_error("a call side did not finish gathering");
        }
    }

    // Candidates that arrive while earlier ones are being added are added too.
    void handCandidatesTo(CallSide& other) {
        while (!pending.empty()) {
            // The batch is taken out whole because receiveIce may append to pending during the
            // waits, which would invalidate the iterators of a loop over pending itself.
            const std::vector<CallIceCandidate> batch = std::exchange(pending, {});
            for (const auto& candidate : batch) waitForFuture(other.handle->addRemoteCandidate(candidate));
        }
    }
};

// Works for the first offer and for a restart alike. The descriptions are passed on as created,
// before gathering, so the candidates have to cross separately. They follow setRemoteDescription
// because a WebRTC peer connection accepts remote candidates only once it has a remote
// description.
void negotiate(CallSide& caller, CallSide& callee) {
    const CallSessionDescription offer = waitForFuture(caller.handle->createOffer());
    caller.setLocalAndGather(offer);
    waitForFuture(callee.handle->setRemoteDescription(offer));
    caller.handCandidatesTo(callee);
    const CallSessionDescription answer = waitForFuture(callee.handle->createAnswer());
    callee.setLocalAndGather(answer);
    waitForFuture(caller.handle->setRemoteDescription(answer));
    callee.handCandidatesTo(caller);
}

class CallRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        TRIVALO_REQUIRE_PRIVATE_NETWORK();
        TurnServerFixture::Options options;
        options.listeningIp = PrivateNetwork::enter().serverAddress();
        turn = std::make_unique<TurnServerFixture>(options);
        engine = std::make_unique<EngineUnderTest>();
    }

    void TearDown() override {
        // The watches go first, while the tracks they are bound to still exist. The sides then
        // close with the engine and the TURN server still running.
        watches.clear();
        for (CallSide* side : {&caller, &callee}) {
            // A failure is recorded and not passed on, so the other side is still closed and the
            // engine and server are still released.
            try {
                side->close();
            } catch (const std::exception& failure) {
                ADD_FAILURE() << "closing a call side failed: " << failure.what();
            }
        }
        engine.reset();
        turn.reset();
    }

    bool bothConnected() const {
        return caller.state == CallPeerConnectionTransportState::connected &&
               callee.state == CallPeerConnectionTransportState::connected;
    }

    // A failed ASSERT returns only from this helper, so each test must check HasFatalFailure()
    // right after calling it.
    void startCall() {
        caller.open(*turn, QStringLiteral("caller"));
        callee.open(*turn, QStringLiteral("callee"));
        negotiate(caller, callee);
        ASSERT_TRUE(waitUntil([&] { return bothConnected(); }, networkEventBound))
            << "the call handles did not connect through the relay\n" << turn->logTail().toStdString();
        for (CallSide* side : {&caller, &callee}) {
            ASSERT_TRUE(waitUntil([&] { return side->remoteVideo && side->remoteAudioTracks > 0; }, networkEventBound))
                << "a side never got the other's audio and video tracks";
            // The caller's watch is stored first and the callee's second; the restart test relies
            // on this order when it picks a side by index.
            watches.push_back(RemoteVideoWatch::bind(side->remoteVideo->track()));
        }
    }

    void expectFramesRise(int frames, const char* when) {
        EXPECT_TRUE(waitForFramesToRise(watches, frames)) << "remote frames stopped " << when;
    }

    // Checks each side twice, through the engine's own statistics and through the handle's
    // reading. The latter must hold true: an empty optional fails as well as false.
    void expectInboundMediaRises() {
        for (CallSide* side : {&caller, &callee}) {
            EXPECT_EQ(inboundMediaStall([side] { return side->stats(); }), "");
            EXPECT_EQ(waitForFuture(side->handle->readInboundMedia()), std::optional<bool>(true));
        }
    }

    // Members are destroyed in reverse order, so the watches go before the sides, the sides before
    // the engine and the engine before the server, as in TearDown.
    std::unique_ptr<TurnServerFixture> turn;
    std::unique_ptr<EngineUnderTest> engine;
    CallSide caller;
    CallSide callee;
    std::vector<std::unique_ptr<RemoteVideoWatch>> watches;
};

TEST_F(CallRelayTest, CallHandlesCarryMicrophoneAndCameraThroughTheRelayOnly) {
    startCall();
    if (HasFatalFailure()) return;
    EXPECT_EQ(relayOnlyViolation(caller.candidates, *turn), "");
    EXPECT_EQ(relayOnlyViolation(callee.candidates, *turn), "");

    expectInboundMediaRises();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& watch : watches) {
                if (watch->firstFramesRendered() == 0) return false;
            }
            return true;
        },
        networkEventBound))
        << "a renderer never drew its first frame";
    expectFramesRise(10, "after the first one");
    for (const auto& watch : watches) {
        // Still exactly one after at least ten further frames: the event marks the start of a
        // picture and does not repeat with each frame.
        EXPECT_EQ(watch->firstFramesRendered(), 1);
        EXPECT_FALSE(watch->lastFrameSize().isEmpty());
    }
    // The remote tone reached the host's audio device, not only the statistics.
    const int64_t audible = engine->counters().audiblePlayedFrames;
    // Measured against a count taken just before, so audio played earlier does not satisfy it:
    // from 200, the counter has to pass 250.
    EXPECT_TRUE(waitUntil([&] { return engine->counters().audiblePlayedFrames > audible + 50; },
                          networkEventBound))
        << "no audible remote audio was played";
}

TEST_F(CallRelayTest, IceRestartAndANewOfferBringTheFramesBackAfterTheRelayRestarts) {
    startCall();
    if (HasFatalFailure()) return;
    expectFramesRise(5, "before the server was stopped");

    turn->stop();
    // The loss must be seen before the restart. Otherwise the later wait for bothConnected() could
    // succeed at once on the states left from the first connection. One side dropping is enough.
    ASSERT_TRUE(waitUntil([&] { return !bothConnected(); }, networkEventBound))
        << "the call never noticed that the relay was gone";
    // The lists still hold the candidates of the first gathering, so their sizes mark where the
    // new ones begin: with 2 before, checking starts at index 2.
    const qsizetype callerBefore = caller.candidates.size();
    const qsizetype calleeBefore = callee.candidates.size();

    // Same address, port and secret; new relay ports (see restartOnNewRelayPorts in the fixture).
    turn->restartOnNewRelayPorts();
    // Makes the caller's next offer ask for new ICE credentials, so it has to come before
    // negotiate. The callee needs no such call, as it answers that offer with new credentials of
    // its own.
    waitForFuture(caller.handle->restartIce());
    negotiate(caller, callee);
    // Each side gathered again, from the restarted server only.
    EXPECT_EQ(relayOnlyViolation(caller.candidates, *turn, callerBefore), "");
    EXPECT_EQ(relayOnlyViolation(callee.candidates, *turn, calleeBefore), "");
    ASSERT_TRUE(waitUntil([&] { return bothConnected(); }, networkEventBound))
        << "the call did not reconnect through the restarted relay\n" << turn->logTail().toStdString();
    expectFramesRise(10, "after the restart");
    expectInboundMediaRises();

    // Drawn afresh, each renderer reports a first frame again.
    for (std::size_t i = 0; i < watches.size(); ++i) {
        CallSide& side = i == 0 ? caller : callee;
        watches[i]->rebind(side.remoteVideo->track());
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& watch : watches) {
                // The binding made in startCall accounts for one first frame, so a count below 2
                // means the rebound renderer has not yet reported its own.
                if (watch->firstFramesRendered() < 2) return false;
            }
            return true;
        },
        networkEventBound))
        << "a renderer drawn afresh after the restart never reported its first frame";
}

}  // namespace
}  // namespace trivalo::testing
