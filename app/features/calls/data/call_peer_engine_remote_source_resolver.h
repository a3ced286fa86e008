#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_remote_video_source.h"

#include <memory>
#include <optional>

// How the physical application of a voice/video change finds the remote video of the current
// peer: an observation that yields the source to attach (or none), or a stop when the capability
// it works under no longer belongs to the live handle.
namespace trivalo::calls {

class CallPeerConnectionEngine;
class CallPeerLocalVideoSenderMutationCapability;

// The answer of the remote source resolver: one result, settled once with a source or none. A
// pending observation keeps the subscription that will settle it and cancels it once settled (or
// when dropped), so nothing keeps listening for a source nobody waits for. The subscription is
// cancelled at most once, and an error of that cancellation is ignored.
class RemoteObservation {
public:
    // Already settled with `source`, which is also the source known at once.
    static std::shared_ptr<RemoteObservation> immediate(CallRemoteVideoSource source);
    static std::shared_ptr<RemoteObservation> pending();

    RemoteObservation(const RemoteObservation&) = delete;
    RemoteObservation& operator=(const RemoteObservation&) = delete;
    ~RemoteObservation();

    async::Future<std::optional<CallRemoteVideoSource>> result() const { return _result.future(); }
    bool isDone() const { return _done; }
    // The source the observation was created with, for those that need not wait.
    const std::optional<CallRemoteVideoSource>& knownSource() const { return _known; }

    // Keeps `subscription`; cancels it at once when already settled.
    void install(async::StreamSubscription subscription);
    // The first call settles the result and cancels the kept subscription; later calls do nothing.
    void resolve(std::optional<CallRemoteVideoSource> source);
    // Settles with none (unless settled already) and answers the end of the subscription's
    // cancellation: completed at once without a subscription; never failed.
    async::Future<void> cancel();

private:
    RemoteObservation() = default;
    void cancelSubscription();

    async::Completer<std::optional<CallRemoteVideoSource>> _result;
    std::optional<CallRemoteVideoSource> _known;
    bool _done = false;
    std::optional<async::StreamSubscription> _subscription;
    std::optional<async::Future<void>> _cancellation;
};

// The physical application has to stop. `failure` false: it stopped because what it worked under
// went stale, not because something failed.
class ApplicationStopped : public Exception {
public:
    explicit ApplicationStopped(bool failure)
        : Exception(QStringLiteral("ApplicationStopped")), _failure(failure) {}
    bool failure() const { return _failure; }

private:
    bool _failure;
};

// `arm` is virtual so that the device steps can be driven over a stand-in.
class CallPeerEnginePhysicalApplicationRemoteSourceResolver {
public:
    explicit CallPeerEnginePhysicalApplicationRemoteSourceResolver(std::shared_ptr<CallPeerConnectionEngine> engine)
        : _engine(std::move(engine)) {}
    virtual ~CallPeerEnginePhysicalApplicationRemoteSourceResolver() = default;

    // The remote source for the application running under `capability`: the initial bootstrap's
    // remote stream (now, or with the first remote video event) or the exact track of the
    // capability's video media binding. Throws ApplicationStopped(false) when the capability is
    // not valid for the engine's live handle, or its binding is not the engine's.
    virtual std::shared_ptr<RemoteObservation> arm(
        std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> capability) const;

private:
    std::shared_ptr<CallPeerConnectionEngine> _engine;
};

}  // namespace trivalo::calls
