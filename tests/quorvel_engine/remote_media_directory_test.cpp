/*
 * Runs two peer connections through an in-process method channel and checks that
 * context.remoteMedia finds received media by connection id together with track or stream id. The
 * quorvel calls leave on the link's app side, reach the channel handler on the host side and are
 * dispatched through one method table. An offer with a single video track goes from a to b, so b
 * is the side that receives. The end keeps an order: connections disposed, messenger unbound,
 * handler cleared, host destroyed.
 */
#include "quorvel_engine/engine.h"
#include "quorvel_engine/engine_core.h"
#include "quorvel_engine/host_context.h"
#include "quorvel_engine/peer_connection_host.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "quorvel/peer_connection.h"
#include "quorvel/webrtc.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;
using platform::EncodableMap;
using testing::waitForTask;

// The connection half alone behind the binding, so the test can ask it what renderers will ask.
TEST(RemoteMediaDirectoryTest, RenderersFindARemoteTrackAndItsStreamUnderTheReceivingConnectionOnly) {
    // Declared before the host, as are the core, engine, table and context, so they outlive it
    // even when an ASSERT leaves the test early.
    platform::LocalChannelLink link;
    auto core = std::make_shared<EngineCore>();
    Engine engine(core);
    HostMethodTable methods;
    HostContext context{*core, link.hostSide(), methods};
    auto connections = std::make_unique<PeerConnectionHost>(context, engine);
    EXPECT_EQ(context.remoteMedia, connections.get());
    methods.add(QStringLiteral("initialize"),
                [](const EncodableMap&, std::unique_ptr<platform::MethodResult> result) { result->success(); });
    const platform::MethodChannel channel(QStringLiteral("Quorvel.Method"), link.hostSide());
    channel.setMethodCallHandler([&](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
        // An unknown method must leave result with the caller: it is used once more here, so the
        // waiting task is answered instead of running into its 10 s limit.
        if (!methods.dispatch(call.method, call.arguments, result)) result->notImplemented();
    });
    quorvel::WebRTC::bindMessenger(&link.appSide());

    auto a = waitForTask(quorvel::createPeerConnection(EncodableMap{}), 10s);
    auto b = waitForTask(quorvel::createPeerConnection(EncodableMap{}), 10s);
    const auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("cam"), QStringLiteral("local"));
    // The transceiver has no track of its own. The stream id "cam" travels in the offer, which is
    // why b's side is asked for "cam" below.
    waitForTask(a->addTransceiver({nullptr, quorvel::RTCRtpMediaType::Video,
                                   quorvel::RTCRtpTransceiverInit{quorvel::TransceiverDirection::SendOnly,
                                                                  std::vector<quorvel::MediaStreamPtr>{stream}}}),
                10s);
    // Applying the offer on b is enough for its stream to appear; no answer is created or
    // exchanged.
    const auto offer = waitForTask(a->createOffer(EncodableMap{}), 10s);
    waitForTask(a->setLocalDescription(offer), 10s);
    waitForTask(b->setRemoteDescription(offer), 10s);
    testing::pumpTurns();
    ASSERT_EQ(b->remoteStreams().size(), 1u);
    const QString trackId = b->remoteStreams()[0]->videoTracks().at(0)->id();

    const auto track = context.remoteMedia->remoteTrack(b->peerConnectionId(), trackId);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->kind(), webrtc::MediaStreamTrackInterface::kVideoKind);
    const auto remoteStream = context.remoteMedia->remoteStream(b->peerConnectionId(), QStringLiteral("cam"));
    ASSERT_NE(remoteStream, nullptr);
    EXPECT_EQ(remoteStream->GetVideoTracks().size(), 1u);
    // Another connection's id, or an id nobody gave, finds nothing.
    EXPECT_EQ(context.remoteMedia->remoteTrack(a->peerConnectionId(), trackId), nullptr);
    EXPECT_EQ(context.remoteMedia->remoteStream(QStringLiteral("cam"), QStringLiteral("cam")), nullptr);

    waitForTask(b->dispose(), 10s);
    EXPECT_EQ(context.remoteMedia->remoteTrack(b->peerConnectionId(), trackId), nullptr);
    waitForTask(a->dispose(), 10s);
    EXPECT_EQ(connections->connectionCount(), 0u);

    // The binding is static and was given the address of one side of a local link, so it is undone
    // before that link goes out of scope.
    quorvel::WebRTC::bindMessenger(nullptr);
    channel.setMethodCallHandler({});
    connections.reset();
    EXPECT_EQ(context.remoteMedia, nullptr);
    testing::pumpTurns();
}

}  // namespace
}  // namespace trivalo::quorvel_engine
