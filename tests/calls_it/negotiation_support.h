#pragma once

// Two signed-in people in one process, each with the call pieces one device holds for an accepted
// video call: the endpoint lease, the signaling client and its subscriber readiness over the
// device's own realtime connection to the development backend, and a relay-only peer connection
// engine with its microphone over the real engine. The backend and the TURN server both run on the
// private network, so the engine can only reach the peer through the relay.

#include "relay_call_support.h"

#include "features/calls/integration/call_devserver_fixture.h"

#include "features/calls/data/call_endpoint_lease_controller.h"
#include "features/calls/data/call_endpoint_realtime_client.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_local_video_presentation.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_peer_audio_coordinator.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"
#include "features/calls/data/call_peer_video_coordinator.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "features/calls/domain/direct_call_records.h"
#include "features/calls/presentation/call_remote_video_presentation.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls::testing {

using trivalo::testing::networkEventBound;

template <typename T>
QCoro::Task<T> awaitedFuture(async::Future<T> future) {
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}

// The value of a shared result, running the event loop until it settles (bounded for a hang only).
template <typename T>
T waitForFuture(async::Future<T> future) {
    return trivalo::testing::waitForTask(awaitedFuture(std::move(future)), networkEventBound);
}

template <typename T>
T waitForCallTask(QCoro::Task<T> task) {
    return trivalo::testing::waitForTask(std::move(task), networkEventBound);
}

// One device's half of the call. The pieces are made in the order a peer session makes them and
// closed in the reverse one; close() is safe at any point of a failed set-up.
struct NegotiationSide {
    NegotiationSide(CallDevice& device, QString name);
    ~NegotiationSide();
    NegotiationSide(const NegotiationSide&) = delete;
    NegotiationSide& operator=(const NegotiationSide&) = delete;

    // Whether the lease holds `callId` with signaling ownership ready.
    bool holds(const QString& callId) const;

    // A relay-only engine made from credentials the TURN server accepts, created and ready, with
    // the audio coordinator started over it (which attaches the microphone).
    void openEngine(const trivalo::testing::TurnServerFixture& turn, DirectCallKind kind);

    // The synthetic camera's track straight onto the engine, as the video coordinator would.
    void attachCamera();

    // The video coordinator over the real local and remote video resources of `call`, both
    // presentations bound to them as the call screen binds them, started with the camera and
    // waited for until the camera is attached and the remote renderer prepared.
    void openVideo(const DirectCallSession& call);
    // The remote presentation's phase ("waiting", "attached", …).
    QString remotePhase() const;

    // The call's offer/answer owner for this side, started for `call`. Its life is watched, so a
    // failure shows up in negotiationFailure() instead of as an unhandled error.
    void startNegotiation(const DirectCallSession& call, CallPeerNegotiationRole role);
    // The same through the negotiation lifecycle a peer session holds, which makes its own
    // readiness over the lease and its own coordinator (then `negotiation`).
    void startNegotiationLifecycle(const DirectCallSession& call, CallPeerNegotiationRole role);
    // What the negotiation failed with, when it ended.
    std::optional<std::string> negotiationFailure() const;

    bool transportConnected() const { return transportState == CallPeerConnectionTransportState::connected; }
    std::vector<quorvel::StatsReport> stats() const;

    // Closes in a peer session's teardown order, the endpoint lease last. Collects what failed
    // instead of stopping at it.
    std::vector<std::string> close();

    CallDevice& device;
    QString name;
    std::shared_ptr<CallEndpointRealtimeClient> endpoints;
    std::shared_ptr<CallEndpointLeaseController> lease;
    std::shared_ptr<CallSignalingRealtimeClient> signaling;
    std::shared_ptr<CallSignalingSubscriberReadinessCoordinator> readiness;
    CallPeerSignalingOutboundBridge outbound;

    // The engine connection the factory made, kept so the test can read its statistics.
    std::shared_ptr<quorvel::RTCPeerConnectionPtr> native = std::make_shared<quorvel::RTCPeerConnectionPtr>();
    std::shared_ptr<CallPeerConnectionEngine> engine;
    std::shared_ptr<CallLocalAudioCapture> capture;
    std::shared_ptr<CallPeerAudioCoordinator> audio;
    std::optional<async::Future<void>> audioLife;
    quorvel::MediaStreamPtr cameraStream;
    std::shared_ptr<QuorvelCallLocalVideoTrack> camera;
    std::shared_ptr<CallLocalVideoResourceLifecycle> localVideo;
    std::shared_ptr<CallRemoteVideoResourceLifecycle> remoteVideo;
    std::shared_ptr<CallPeerVideoCoordinator> video;
    std::optional<async::Future<void>> videoLife;
    std::unique_ptr<CallLocalVideoPresentationController> localPresentation;
    std::unique_ptr<CallRemoteVideoPresentationController> remotePresentation;
    // What the remote video's context reader reads, held weakly so the reader keeps nothing alive.
    struct VideoContext {
        std::weak_ptr<CallPeerConnectionEngine> engine;
        std::weak_ptr<CallPeerNegotiationCoordinator> negotiation;
    };
    std::shared_ptr<VideoContext> videoContext = std::make_shared<VideoContext>();
    std::shared_ptr<CallPeerNegotiationCoordinator> negotiation;
    std::shared_ptr<CallPeerSessionOrdinaryMediaNegotiationLifecycle> negotiationLifecycle;
    std::optional<async::Future<void>> negotiationLife;
    std::shared_ptr<std::optional<std::string>> negotiationEnd = std::make_shared<std::optional<std::string>>();

    // Every local candidate line the engine gave (the tests expect relay ones only).
    QStringList localCandidates;
    std::optional<CallPeerConnectionTransportState> transportState;
    std::vector<async::ScopedSubscription> subscriptions;
    bool closed = false;
};

// The backend, the TURN server and the engine on the private network; Ana and Bia signed in, each
// on one device with its realtime connection up.
class NegotiationIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ana calls Bia for a video call and Bia accepts it; → the call as Ana reads it.
    DirectCallSession acceptedVideoCall();
    // Both devices claim the call's endpoint at once (a claim ends only once the pair is ready).
    void claimBoth(const QString& callId);

    // The call's record as the backend keeps it, with its signal log and the endpoints whose
    // signal subscribers announced themselves.
    Json callRecord(const QString& callId);
    Json signalLog(const QString& callId) { return callRecord(callId).at("signalLog"); }

    std::unique_ptr<trivalo::testing::TurnServerFixture> turn;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<trivalo::testing::EngineUnderTest> engineHost;
    QString anaId;
    QString biaId;
    std::vector<std::unique_ptr<CallDevice>> devices;
    std::unique_ptr<NegotiationSide> caller;
    std::unique_ptr<NegotiationSide> callee;
};

// What is wrong with the order of a first generation's signals in the backend's log: empty when
// the caller's offer comes before the callee's answer, and each side sent its description before
// any of its candidates and its end of candidates after them; otherwise the first entry out of place.
std::string signalOrderViolation(const Json& signalLog, const QString& callerId, const QString& calleeId);

// What is wrong with what one device was relayed, for a relay-only peer: empty when no offer or
// answer carries a candidate or end-of-candidates line and every candidate is one of the server's
// relay candidates; otherwise what gave an address away (never the whole description).
std::string receivedSignalPrivacyViolation(const std::vector<Json>& signalEvents,
                                           const trivalo::testing::TurnServerFixture& server);

// Counts the frames one engine renderer's texture is handed, found by its texture id in the
// process's registry. The engine draws from its own threads; the texture tells this thread.
class TextureFrameCounter {
public:
    explicit TextureFrameCounter(int64_t textureId);
    ~TextureFrameCounter();
    TextureFrameCounter(const TextureFrameCounter&) = delete;
    TextureFrameCounter& operator=(const TextureFrameCounter&) = delete;

    int frames() const { return _frames; }
    QSize lastFrameSize() const { return _lastSize; }

private:
    std::shared_ptr<platform::VideoTextureFrames> _texture;
    QMetaObject::Connection _connection;
    int _frames = 0;
    QSize _lastSize;
};

// What is wrong with a call's signal log for a relay-only call: empty when every ICE candidate it
// logged is a relay one and each side sent at least one; otherwise what the first bad entry was.
std::string relayOnlySignalLogViolation(const Json& signalLog, const QString& callerId, const QString& calleeId);

}  // namespace trivalo::calls::testing
