#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_session_description.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The one object through which a call's peer session touches its WebRTC peer connection. Over the
// handle it adds: a state machine whose generation drops whatever finishes after a close (or after
// a newer creation attempt); one gate, so that a second WebRTC operation fails at once instead of
// overlapping the first; a lifetime token per live handle, which every holder of a sender
// capability, a lease or a remote source compares with the current one after each wait; and one
// failure type that replaces every lower-level error.
namespace trivalo::calls {

class CallPeerLocalVideoSenderMutationSelection;
class CallPeerVideoMediaBinding;
class QuorvelCallLocalAudioTrack;
class QuorvelCallLocalVideoTrack;
class QuorvelCallRemoteVideoMedia;

enum class CallPeerConnectionEngineState { idle, creating, ready, closing, closed, failed };
QString toName(CallPeerConnectionEngineState state);

namespace detail {
struct PeerConnectionEngineState;
}

class CallPeerConnectionEngine {
public:
    CallPeerConnectionEngine(std::shared_ptr<CallPeerConnectionFactory> factory,
                             CallRelayPeerConnectionConfiguration configuration);
    // An engine dropped without dispose() still closes its handle; nobody hears the outcome.
    ~CallPeerConnectionEngine();
    CallPeerConnectionEngine(const CallPeerConnectionEngine&) = delete;
    CallPeerConnectionEngine& operator=(const CallPeerConnectionEngine&) = delete;

    // Creates the connection. Joins a creation in progress; completes at once when ready; after a
    // close fails with the closed failure. A failed attempt may be retried.
    async::Future<void> create();
    // Idempotent: a call during a close joins it; once closed it completes at once.
    async::Future<void> close();
    // From then on every operation fails with the closed failure and every query answers none.
    async::Future<void> dispose();

    CallPeerConnectionEngineState state() const;
    const CallRelayPeerConnectionConfiguration& configuration() const;

    // One WebRTC operation at a time; a second one fails at once with the busy failure.
    async::Future<CallSessionDescription> createOffer();
    async::Future<CallSessionDescription> createAnswer();
    async::Future<void> setLocalDescription(CallSessionDescription description);
    async::Future<void> setRemoteDescription(CallSessionDescription description);
    async::Future<void> addRemoteCandidate(CallIceCandidate candidate);
    async::Future<void> restartIce();
    // Receive-only video set-up of a video call on a device without a camera; needs the local
    // audio attached and no local video. Runs once; later calls get the first result.
    async::Future<void> prepareInitialVideoReception(bool addReceiveOnlyTransceiver);

    // One attachment per engine: the same track gets the first result again, another track the
    // media failure.
    async::Future<void> attachLocalAudio(std::shared_ptr<QuorvelCallLocalAudioTrack> track);
    async::Future<void> attachLocalVideo(std::shared_ptr<QuorvelCallLocalVideoTrack> track);
    // Voice-based calls: the send-and-receive video transceiver a later switch to video needs. A
    // success is kept (later calls complete at once); a failure may be retried.
    async::Future<void> prepareVideoTransceiverCapability();
    // Voice-based calls: the binding the callee builds from the caller's first video track. Fails
    // with CallPeerVideoMediaBindingFailure (closed or unavailable).
    async::Future<std::shared_ptr<CallPeerVideoMediaBinding>> armIncomingVideoMediaBindingExpectation();
    void invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure();
    // Completes at once without a relay-only handle.
    async::Future<void> disposeLocalVideoSenderMutations();
    // Whether the statistics show inbound media; none when not ready, without a relay-only handle,
    // or when the handle changed while the statistics were read.
    async::Future<std::optional<bool>> readInboundMedia();

    // Broadcast; each read is a fresh view of the same stream.
    async::Stream<CallLocalIceEventPtr> localIceEvents() const;
    // Errors: the media failure with operation "remoteAudio".
    async::Stream<CallPeerRemoteAudioTrackEvent> remoteAudioTracks() const;
    // Video-based calls only. Errors: the media failure with operation "remoteVideo".
    async::Stream<CallPeerRemoteVideoTrackEvent> remoteVideoTracks() const;
    // Errors: the negotiation failure with operation "connectionState" when the handle's state
    // stream fails or ends.
    async::Stream<CallPeerConnectionTransportState> connectionStates() const;

    // The live handle's token when ready, else null.
    std::shared_ptr<CallPeerHandleLifetimeToken> currentHandleToken() const;
    std::shared_ptr<QuorvelCallRemoteVideoMedia> currentRemoteVideoMedia() const;
    std::shared_ptr<CallPeerVideoMediaBinding> currentVideoMediaBinding() const;
    std::shared_ptr<CallPeerConnectionSenderReference> currentVideoSender() const;
    std::shared_ptr<CallPeerConnectionTransceiverReference> currentVideoTransceiver() const;
    // The handle's selection, narrowed to a capability of the current token that is still valid.
    CallPeerLocalVideoSenderMutationSelection currentLocalVideoSenderMutation() const;

private:
    std::shared_ptr<detail::PeerConnectionEngineState> _state;
};

}  // namespace trivalo::calls
