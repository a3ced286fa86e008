/*
 * Sets up one call's video devices for tests: fake camera and preview adapters feed the real local
 * lifecycle, the remote lifecycle gets its media and token from the fixture, and a sender owner
 * provides the capability that puts tracks on the sender. The helpers start an operation, pump the
 * clock and check the outcome, so a test can treat asynchronous work as plain calls in order. One
 * token ties the owner, the remote context and the remote identity together.
 */
#pragma once

// The call's real video resources over fake devices, for tests of what the physical application
// records: the local camera lifecycle over a fake camera and preview, the remote video lifecycle
// over renderers answered by the fake engine, and one real exact sender owner on the handle.

#include "../calls_binding_test_support.h"

#include "features/calls/data/call_local_video_capture.h"
#include "features/calls/data/call_local_video_renderer.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_remote_video_renderer.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/call_remote_video_source.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "features/calls/data/quorvel_call_remote_video_renderer_adapter.h"
#include "quorvel/webrtc.h"

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls::physical_testing {

// A camera whose every capture publishes a new track object with the same id "cam": only the
// object tells two captures apart, as with a real device reopened.
class FakeCameraCapture final : public CallLocalVideoNativeCapture {
public:
    explicit FakeCameraCapture(QuorvelCallLocalVideoTrackPtr track) : _track(std::move(track)) {}
    std::size_t audioTrackCount() const override { return 0; }
    std::size_t videoTrackCount() const override { return 1; }
    QuorvelCallLocalVideoTrackPtr track() const override { return _track; }
    // Invalidates the shared track object itself, so everyone still holding this capture's track
    // sees it end.
    QCoro::Task<void> stopTracks() override {
        _track->invalidate();
        co_return;
    }
    QCoro::Task<void> disposeStream() override { co_return; }

private:
    QuorvelCallLocalVideoTrackPtr _track;
};

class FakeCameraAdapter final : public CallLocalVideoCaptureAdapter {
public:
    QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> create() override {
        auto track = std::make_shared<QuorvelCallLocalVideoTrack>(
            std::make_shared<quorvel::MediaStreamTrackNative>(QStringLiteral("cam"), QStringLiteral("cam"),
                                                              QStringLiteral("video"), true, quorvel::localOwnerTag,
                                                              quorvel::EncodableMap{}),
            std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("stream-cam"), quorvel::localOwnerTag));
        co_return std::make_shared<FakeCameraCapture>(std::move(track));
    }
};

class FakePreviewAdapter final : public CallLocalVideoRendererAdapter {
public:
    // The preview finishes at once in every step, so it adds no waiting of its own to an
    // operation.
    async::Future<void> initialize() override { return async::Future<void>::ready(); }
    QCoro::Task<void> attach(QuorvelCallLocalVideoTrackPtr) override { co_return; }
    QCoro::Task<void> detach() override { co_return; }
    async::Future<void> dispose() override { return async::Future<void>::ready(); }
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer() const override { return _renderer; }

private:
    // One renderer for each adapter; the factory in SetUp makes a new adapter each time, so
    // previews never share one.
    std::shared_ptr<quorvel::RTCVideoRenderer> _renderer = std::make_shared<quorvel::RTCVideoRenderer>();
};

inline const QString callId = QStringLiteral("call-1");
// The lifecycles and the identities passed to them must name the same call and revision, so both
// take these constants. The two revisions differ, which lets a mix-up between them show.
constexpr std::int64_t callRevision = 3;
constexpr std::int64_t mediaRevision = 2;

// The devices of one call: voice shape at first (nothing live, the sender empty).
class PhysicalDevicesTest : public CallsBindingTest {
public:
    using Owner = detail::ExactVideoSenderMutationOwner;

    void SetUp() override {
        // Has to be in place before the first ensureRemote, whose renderer is created through the
        // engine.
        engine.setDefault(QStringLiteral("createVideoRenderer"), Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
        // Takes factories rather than ready objects, so a camera opened again after a release gets
        // a new capture and with it a new track.
        local = CallLocalVideoResourceLifecycle::create(
            callId, callRevision,
            [] { return std::make_shared<CallLocalVideoCapture>(std::make_shared<FakeCameraAdapter>()); },
            [] { return CallLocalVideoRenderer::create(std::make_shared<FakePreviewAdapter>()); });
        local->activate();
        remote = CallRemoteVideoResourceLifecycle::create(
            callId, callRevision,
            [this]() -> std::optional<CallRemoteVideoResourceContext> {
                // Built anew on each request, so setting remoteGeneration later changes what the
                // lifecycle sees without any call to it.
                return CallRemoteVideoResourceContext{token, remoteGeneration, nullptr, media};
            },
            [] { return CallRemoteVideoRenderer::create(QuorvelCallRemoteVideoRendererAdapter::create()); },
            [] { return false; });
        remote->activate();
        owner = makeOwner();
        capability = owner->capability();
    }

    void TearDown() override {
        // Covers owners that a test made for itself as well, because makeOwner lists each one.
        for (const auto& made : owners) made->dispose();
        local->dispose();
        remote->dispose();
        CallsBindingTest::TearDown();
    }

    std::shared_ptr<Owner> makeOwner(CallPeerLocalVideoSenderMutationOrigin origin =
                                         CallPeerLocalVideoSenderMutationOrigin::ordinaryVideoBinding) {
        // The sender id follows the count: the owner made in SetUp gets "s1", the next one "s2".
        auto made = Owner::create(sender(QStringLiteral("s%1").arg(owners.size() + 1)), nullptr, [] { return true; },
                                  origin, Owner::Options{});
        // All owners share the fixture's token, so a second one differs by owner and sender, not
        // by handle.
        made->bindLifetime(token);
        owners.push_back(made);
        return made;
    }

    // Ensure and release both use this same identity, so a release names the operation that opened
    // the camera.
    CallLocalVideoResourceIdentity localIdentity() const {
        return CallLocalVideoResourceIdentity(callId, callRevision, 0,
                                              CallLocalVideoResourceOperationOrigin::ordinaryDynamicMediaOperation, 1);
    }
    CallRemoteVideoResourceIdentity remoteIdentity() const {
        // The 0 matches the starting remoteGeneration; a test that changes that value makes the
        // context disagree with this identity.
        return {callId, callRevision, token, 0, mediaRevision, CallRemoteVideoOperationOrigin::ordinaryMedia, {}};
    }

    template<class T>
    T settled(const async::Future<T>& future) {
        // Watches first, then pumps, so a result that arrives during the pump is recorded. A
        // failed or unfinished future fails the test but does not stop it: the caller gets T{}, so
        // T needs a default constructor.
        auto watched = watch(future);
        clock.pump();
        EXPECT_TRUE(watched->done && !watched->error) << watched->failure().toStdString();
        return watched->value.value_or(T{});
    }

    void ensureLocal() { EXPECT_TRUE(settled(local->ensureLocalVideoResources(localIdentity())).isReady()); }
    void releaseLocal() { settled(local->releaseLocalVideoResources(localIdentity())); }
    CallRemoteVideoResourceResult ensureRemote() {
        // Passes the same media object that the context reports, so the request and the
        // lifecycle's view of the peer agree.
        auto result =
            settled(remote->ensureRemoteVideoResources(remoteIdentity(), CallRemoteVideoSource::legacyStream(media)));
        EXPECT_TRUE(result.isReady());
        return result;
    }
    void releaseRemote() { settled(remote->releaseRemoteVideoResources(remoteIdentity())); }
    // A null track empties the sender. The result is tested for null before it is asked whether it
    // is still current.
    void putOnSender(QuorvelCallLocalVideoTrackPtr track) {
        const auto result = settled(capability->replaceLocalVideoTrack(std::move(track)));
        EXPECT_TRUE(result && result->current());
    }
    // The camera's present track on the sender.
    void attachCamera() { putOnSender(local->snapshot().track); }

    std::shared_ptr<QuorvelCallRemoteVideoMedia> media = QuorvelCallRemoteVideoMedia::create(
        QStringLiteral("remote-1"),
        std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("remote-stream"), QStringLiteral("pc1")),
        engineTrack(QStringLiteral("rv1")));
    // Invalidating this ends the handle for everything bound to it, and it cannot be undone, so
    // tests that only need another handle make a new token instead.
    std::shared_ptr<CallPeerHandleLifetimeToken> token = std::make_shared<CallPeerHandleLifetimeToken>();
    // What the remote lifecycle's context reports as the peer generation.
    std::optional<std::int64_t> remoteGeneration = 0;
    CallLocalVideoResourceLifecyclePtr local;
    std::shared_ptr<CallRemoteVideoResourceLifecycle> remote;
    // Holds every owner until TearDown disposes it, even when a test kept only its capability.
    std::vector<std::shared_ptr<Owner>> owners;
    std::shared_ptr<Owner> owner;
    CallPeerLocalVideoSenderMutationCapabilityPtr capability;
};

}  // namespace trivalo::calls::physical_testing
