/*
 * Finds the remote video for a capability and delivers it as an observation that settles once. A
 * capability of ordinaryVideoBinding origin is answered at once from its binding; any other gets
 * the engine's current remote media or waits on the remote track stream. Settling, cancelling and
 * destruction all end in cancelSubscription().
 */
#include "features/calls/data/call_peer_engine_remote_source_resolver.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"

namespace trivalo::calls {

std::shared_ptr<RemoteObservation> RemoteObservation::immediate(CallRemoteVideoSource source) {
    auto observation = pending();
    // Copied before resolve(), which moves the source away.
    observation->_known = source;
    observation->resolve(std::move(source));
    return observation;
}

std::shared_ptr<RemoteObservation> RemoteObservation::pending() {
    return std::shared_ptr<RemoteObservation>(new RemoteObservation());
}

RemoteObservation::~RemoteObservation() { cancelSubscription(); }

void RemoteObservation::install(async::StreamSubscription subscription) {
    // A listener may settle the observation before listen() has returned, so the subscription can
    // arrive too late to be kept.
    if (_done || _cancellation) {
        try {
            subscription.cancel();
        } catch (...) {
        }
        return;
    }
    _subscription = std::move(subscription);
}

void RemoteObservation::resolve(std::optional<CallRemoteVideoSource> source) {
    if (_done) return;
    // Set before completing, so that a nested resolve() during completion returns early.
    _done = true;
    if (!_result.isCompleted()) _result.complete(std::move(source));
    cancelSubscription();
}

async::Future<void> RemoteObservation::cancel() {
    resolve(std::nullopt);
    // Needed if cancel() runs while resolve() is still completing the result: _done is then set
    // but _cancellation is still empty, and the next line dereferences it.
    cancelSubscription();
    return *_cancellation;
}

void RemoteObservation::cancelSubscription() {
    if (_cancellation) return;
    // Set before the subscription is cancelled, so a nested call returns at the check above.
    _cancellation = async::Future<void>::ready();
    if (auto subscription = std::exchange(_subscription, std::nullopt)) {
        // Nobody waits for this source any more; a failing cancel must not make that an error.
        try {
            subscription->cancel();
        } catch (...) {
        }
    }
}

namespace {

using CapabilityPtr = std::shared_ptr<CallPeerLocalVideoSenderMutationCapability>;

// The capability still speaks for the engine's live handle.
bool holds(const CallPeerConnectionEngine& engine, const CapabilityPtr& capability) {
    const auto token = engine.currentHandleToken();
    // Tokens are compared by identity: after the handle is replaced, an old capability fails here
    // even if it still reports itself valid.
    return token && capability->isValid() && capability->lifetimeToken() == token;
}

}  // namespace

std::shared_ptr<RemoteObservation> CallPeerEnginePhysicalApplicationRemoteSourceResolver::arm(
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> capability) const {
    if (!capability || !holds(*_engine, capability)) throw ApplicationStopped(false);

    if (capability->origin() != CallPeerLocalVideoSenderMutationOrigin::ordinaryVideoBinding) {
        if (auto media = _engine->currentRemoteVideoMedia(); media && holds(*_engine, capability)) {
            return RemoteObservation::immediate(CallRemoteVideoSource::legacyStream(std::move(media)));
        }
        auto observation = RemoteObservation::pending();
        // The observation owns the subscription and thereby its callbacks; a strong pointer in
        // them would form a cycle and keep the observation alive.
        std::weak_ptr<RemoteObservation> weakObservation = observation;
        std::weak_ptr<CallPeerConnectionEngine> weakEngine = _engine;
        // Serves both the error and the end of the stream: either way the waiter gets none instead
        // of waiting on.
        const auto none = [weakObservation] {
            if (auto observation = weakObservation.lock()) observation->resolve(std::nullopt);
        };
        observation->install(_engine->remoteVideoTracks().listen(
            [weakObservation, weakEngine, capability](const CallPeerRemoteVideoTrackEvent& event) {
                auto observation = weakObservation.lock();
                auto engine = weakEngine.lock();
                if (!observation || !engine) return;
                // Only the media the engine itself took as current counts; an older event may
                // still be on its way.
                if (!holds(*engine, capability) || event.media != engine->currentRemoteVideoMedia()) return;
                observation->resolve(CallRemoteVideoSource::legacyStream(event.media));
            },
            [none](std::exception_ptr) { none(); }, none));
        if (!holds(*_engine, capability)) observation->resolve(std::nullopt);
        // Read again now that the listener is in place: media that became current between the
        // first read and listen() may have sent its event unheard. If the listener has already
        // settled the observation, this resolve() does nothing.
        if (auto media = _engine->currentRemoteVideoMedia(); media && holds(*_engine, capability)) {
            observation->resolve(CallRemoteVideoSource::legacyStream(std::move(media)));
        }
        return observation;
    }

    const auto binding = capability->videoMediaBinding();
    // No waiting on this path: a missing binding, or one the engine has since replaced, stops the
    // application.
    if (binding && binding == _engine->currentVideoMediaBinding() && holds(*_engine, capability)) {
        return RemoteObservation::immediate(CallRemoteVideoSource::exactTrack(binding));
    }
    throw ApplicationStopped(false);
}

}  // namespace trivalo::calls
