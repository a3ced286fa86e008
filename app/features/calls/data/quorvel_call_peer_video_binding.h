#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "quorvel/peer_connection.h"
#include "quorvel/rtc_types.h"
#include "quorvel/rtp_objects.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trivalo::calls {

class CallPeerHandleLifetimeToken;
class QuorvelCallPeerVideoMediaBinding;

// The engine's direction as the call sees it; none stays none. A state error "Stopped transceiver
// has no mutable direction." for a stopped transceiver.
std::optional<CallPeerVideoMediaDirection> callPeerVideoMediaDirectionFromEngine(
    std::optional<quorvel::TransceiverDirection> direction);

// An engine sender or receiver id as the call relies on it: non-blank and without white space at
// either end; otherwise a state error "Missing native media identity.".
QString requiredNativeMediaIdentity(const QString& id);

namespace detail {

using VideoDirectionReader = std::function<async::Future<std::optional<CallPeerVideoMediaDirection>>()>;

// What one exact video sender holds, as far as its owner knows; replaced whole on every change.
struct PhysicalVideoSenderState {
    CallPeerLocalVideoSenderMutationPhase phase = CallPeerLocalVideoSenderMutationPhase::detached;
    CallPeerLocalVideoSenderTrackState trackState = CallPeerLocalVideoSenderTrackState::detached;
    QuorvelCallLocalVideoTrackPtr localTrack;
    int64_t revision = 0;
    bool ownerLive = true;
    std::optional<CallPeerLocalVideoSenderMutationFailure> failure;
};

struct VideoMutationOutcome {
    CallPeerLocalVideoSenderMutationDisposition disposition = CallPeerLocalVideoSenderMutationDisposition::disposed;
    QuorvelCallLocalVideoTrackPtr requestedTrack;
    PhysicalVideoSenderState stateBefore;
    PhysicalVideoSenderState stateAfter;
    bool attempted = false;
    bool nativeSucceeded = false;
    bool current = false;
    std::optional<CallPeerLocalVideoSenderMutationFailure> failure;
};

// One answer of `mutate`: requests that join a change share its key.
struct VideoMutationRequest {
    std::shared_ptr<const void> key;
    async::Future<VideoMutationOutcome> outcome;
};

// The only object that changes the track of one exact engine video sender. One change at a time;
// a record with a revision of what the sender holds, kept honest even when the engine call failed
// half-way; bound to one engine lifetime token, and disposed for good when that token dies.
class ExactVideoSenderMutationOwner : public std::enable_shared_from_this<ExactVideoSenderMutationOwner> {
public:
    struct Options {
        // Without a local track: whether the sender is known to hold none.
        bool initiallyDetachedConfirmed = true;
        VideoDirectionReader readInitialDirection;
    };

    static std::shared_ptr<ExactVideoSenderMutationOwner> create(std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
                                                                 QuorvelCallLocalVideoTrackPtr localTrack,
                                                                 std::function<bool()> activityCheck,
                                                                 CallPeerLocalVideoSenderMutationOrigin origin,
                                                                 Options options);
    ~ExactVideoSenderMutationOwner();
    ExactVideoSenderMutationOwner(const ExactVideoSenderMutationOwner&) = delete;
    ExactVideoSenderMutationOwner& operator=(const ExactVideoSenderMutationOwner&) = delete;

    void bindLifetime(const std::shared_ptr<CallPeerHandleLifetimeToken>& token);
    void checkLifetime();
    bool isActive() const;
    VideoMutationRequest mutate(QuorvelCallLocalVideoTrackPtr track, bool recovery);
    // Never calls the engine, never fails; completes once no change is in flight.
    async::Future<void> dispose(bool stale = false);

    CallPeerLocalVideoSenderMutationOrigin origin() const { return _origin; }
    const CallPeerLocalVideoSenderMutationIdentityPtr& identity() const { return _identity; }
    // Until disposal the owner keeps its capability; afterwards only whoever holds it does.
    CallPeerLocalVideoSenderMutationCapabilityPtr capability() const {
        return _capability ? _capability : _disposedCapability.lock();
    }
    const std::shared_ptr<CallPeerHandleLifetimeToken>& lifetimeToken() const { return _lifetimeToken; }
    const PhysicalVideoSenderState& state() const { return _state; }
    bool isDisposed() const { return _disposal.has_value(); }
    bool isStale() const { return _stale; }
    bool hasFlight() const { return _flight != nullptr; }
    async::Future<void> invalidated() const { return _invalidation.future(); }
    std::shared_ptr<QuorvelCallPeerVideoMediaBinding> binding() const { return _binding.lock(); }
    const VideoDirectionReader& initialDirectionReader() const { return _readInitialDirection; }

private:
    friend class trivalo::calls::QuorvelCallPeerVideoMediaBinding;

    struct Flight {
        QuorvelCallLocalVideoTrackPtr requestedTrack;
        PhysicalVideoSenderState stateBefore;
        async::Completer<VideoMutationOutcome> outcome;
        bool attempted = false;
        bool nativeSucceeded = false;
    };

    ExactVideoSenderMutationOwner(std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
                                  QuorvelCallLocalVideoTrackPtr localTrack, std::function<bool()> activityCheck,
                                  CallPeerLocalVideoSenderMutationOrigin origin, Options options);

    static QCoro::Task<void> run(std::shared_ptr<ExactVideoSenderMutationOwner> self, std::shared_ptr<Flight> flight);
    VideoMutationOutcome terminalOutcome(const QuorvelCallLocalVideoTrackPtr& track,
                                         const PhysicalVideoSenderState& before, bool attempted = false,
                                         bool nativeSucceeded = false) const;
    VideoMutationOutcome immediateOutcome(CallPeerLocalVideoSenderMutationDisposition disposition,
                                          CallPeerLocalVideoSenderMutationFailure failure,
                                          const QuorvelCallLocalVideoTrackPtr& track) const;
    void finish(const std::shared_ptr<Flight>& flight, VideoMutationOutcome outcome);
    PhysicalVideoSenderState restored(const PhysicalVideoSenderState& before, bool keepFailure) const;

    std::shared_ptr<quorvel::RTCRtpSenderNative> _sender;
    VideoDirectionReader _readInitialDirection;
    std::function<bool()> _activityCheck;
    CallPeerLocalVideoSenderMutationOrigin _origin;
    CallPeerLocalVideoSenderMutationIdentityPtr _identity;
    std::weak_ptr<QuorvelCallPeerVideoMediaBinding> _binding;
    // Held until disposal, so that a binding's `localVideoSenderMutation` keeps answering the same
    // capability; dropped then, since the capability holds the owner.
    CallPeerLocalVideoSenderMutationCapabilityPtr _capability;
    std::weak_ptr<CallPeerLocalVideoSenderMutationCapability> _disposedCapability;
    bool _capabilityMade = false;
    std::shared_ptr<CallPeerHandleLifetimeToken> _lifetimeToken;
    PhysicalVideoSenderState _state;
    std::shared_ptr<Flight> _flight;
    async::Completer<void> _invalidation;
    std::optional<async::Completer<void>> _disposal;
    bool _stale = false;
};

using ExactVideoSenderMutationOwnerPtr = std::shared_ptr<ExactVideoSenderMutationOwner>;

}  // namespace detail

// One video transceiver of a voice-based call: it changes the transceiver's direction, reads its
// negotiated direction, confirms the exact remote video track of its receiver and owns the exact
// owner of its sender. Built only by the peer connection handle.
class QuorvelCallPeerVideoMediaBinding final : public CallPeerVideoMediaBinding,
                                               public std::enable_shared_from_this<QuorvelCallPeerVideoMediaBinding> {
public:
    // State errors "Missing native media identity." (blank or padded sender or receiver id) and,
    // for a callee binding whose receiver and track do not confirm, "Invalid exact remote video
    // media.".
    static std::shared_ptr<QuorvelCallPeerVideoMediaBinding> create(
        std::optional<CallPeerVideoMediaDirection> desiredDirection, std::function<bool()> handleCheck,
        CallPeerVideoMediaBindingOrigin origin, std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
        quorvel::MediaStreamTrackPtr receiverTrack, std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
        std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver);
    ~QuorvelCallPeerVideoMediaBinding() override;
    QuorvelCallPeerVideoMediaBinding(const QuorvelCallPeerVideoMediaBinding&) = delete;
    QuorvelCallPeerVideoMediaBinding& operator=(const QuorvelCallPeerVideoMediaBinding&) = delete;

    CallPeerVideoMediaBindingOrigin origin() const override { return _origin; }
    async::Future<void> setDesiredDirection(CallPeerVideoMediaDirection direction) override;
    async::Future<std::optional<CallPeerVideoMediaDirection>> readCurrentDirection() override;
    async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> remoteMediaAvailable() override;
    std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteMediaReference() const override;
    CallPeerLocalVideoSenderMutationCapabilityPtr localVideoSenderMutation() const override;
    void invalidate() override;

    // The remote track event of a caller-prepared transceiver: true when it names exactly this
    // transceiver's receiver track (which then is confirmed).
    bool acceptRemoteTrackEvent(const quorvel::RTCTrackEvent& event);

    // Not invalidated and the handle still holds it.
    bool isActive() const;
    bool isInvalidated() const { return _invalidated; }
    const detail::ExactVideoSenderMutationOwnerPtr& mutationOwner() const { return _mutationOwner; }
    const std::shared_ptr<quorvel::RTCRtpTransceiverNative>& transceiver() const { return _transceiver; }
    const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver() const { return _receiver; }
    const QString& senderId() const { return _senderId; }
    const QString& receiverId() const { return _receiverId; }
    const quorvel::MediaStreamTrackPtr& track() const { return _track; }
    std::optional<CallPeerVideoMediaDirection> desiredDirection() const override { return _desiredDirection; }

private:
    QuorvelCallPeerVideoMediaBinding(std::optional<CallPeerVideoMediaDirection> desiredDirection,
                                     std::function<bool()> handleCheck, CallPeerVideoMediaBindingOrigin origin,
                                     std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
                                     quorvel::MediaStreamTrackPtr receiverTrack,
                                     std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
                                     std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver);

    bool confirmRemoteMedia(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                            const quorvel::MediaStreamTrackPtr& track);
    std::exception_ptr failure(CallPeerVideoMediaBindingFailureKind kind, const QString& operation) const;
    static QCoro::Task<void> runDirectionChange(std::shared_ptr<QuorvelCallPeerVideoMediaBinding> self,
                                                std::shared_ptr<async::Completer<void>> flight);
    static QCoro::Task<void> runDirectionRead(std::shared_ptr<QuorvelCallPeerVideoMediaBinding> self,
                                              std::shared_ptr<async::Completer<std::optional<CallPeerVideoMediaDirection>>> read);

    std::shared_ptr<quorvel::RTCRtpTransceiverNative> _transceiver;
    detail::ExactVideoSenderMutationOwnerPtr _mutationOwner;
    std::shared_ptr<quorvel::RTCRtpReceiverNative> _receiver;
    QString _senderId;
    QString _receiverId;
    std::function<bool()> _handleCheck;
    async::Completer<std::shared_ptr<CallPeerRemoteVideoMediaReference>> _remoteMediaAvailable;
    quorvel::MediaStreamTrackPtr _track;
    std::unique_ptr<QuorvelCallRemoteVideoReferenceOwner> _remoteReferenceOwner;
    std::optional<CallPeerVideoMediaDirection> _desiredDirection;
    std::shared_ptr<async::Completer<void>> _directionFlight;
    std::vector<std::shared_ptr<async::Completer<std::optional<CallPeerVideoMediaDirection>>>> _pendingReads;
    bool _invalidated = false;
    CallPeerVideoMediaBindingOrigin _origin;
};

using QuorvelCallPeerVideoMediaBindingPtr = std::shared_ptr<QuorvelCallPeerVideoMediaBinding>;

// The peer connection handle's side of the exact video sender owners: the one initial video
// sender owner, the binding's owner, the lifetime token they are bound to, which of them media
// switching may use, and their disposal. The handle owns one and tells it about itself.
class CallPeerLocalVideoSenderMutations : public std::enable_shared_from_this<CallPeerLocalVideoSenderMutations> {
public:
    using TransceiverList = std::vector<std::shared_ptr<quorvel::RTCRtpTransceiverNative>>;

    struct Handle {
        // The handle is closed.
        std::function<bool()> isClosed;
        // The handle's current video media binding, or none.
        std::function<QuorvelCallPeerVideoMediaBindingPtr()> currentBinding;
        // The engine connection's transceivers (getTransceivers).
        std::function<QCoro::Task<TransceiverList>()> listTransceivers;
    };

    static std::shared_ptr<CallPeerLocalVideoSenderMutations> create(Handle handle);

    // Keeps `sender` as the initial video sender (at most one per handle; a sender that already
    // holds a track only together with `localTrack`). True when kept: the handle then records
    // `transceiver`, when given, as its video transceiver.
    bool retainInitialVideoSender(std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
                                  QuorvelCallLocalVideoTrackPtr localTrack = nullptr,
                                  std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver = nullptr);
    // A new binding's owner joins the set (disposed at once once the mutations are disposed).
    void adoptBindingOwner(const QuorvelCallPeerVideoMediaBindingPtr& binding);
    void bindCurrentVideoMutationOwners();
    void bindLocalVideoSenderMutationLifetime(const std::shared_ptr<CallPeerHandleLifetimeToken>& token);
    // Once; later calls get the first call's result. Completes when no owner has a change in flight.
    async::Future<void> disposeLocalVideoSenderMutations();
    CallPeerLocalVideoSenderMutationSelection currentLocalVideoSenderMutation() const;

    bool isDisposed() const { return _disposal.has_value(); }
    const std::shared_ptr<CallPeerHandleLifetimeToken>& lifetimeToken() const { return _lifetimeToken; }
    const detail::ExactVideoSenderMutationOwnerPtr& initialVideoSenderOwner() const { return _initialOwner; }

private:
    explicit CallPeerLocalVideoSenderMutations(Handle handle) : _handle(std::move(handle)) {}

    bool isOpen() const;
    static QCoro::Task<std::optional<CallPeerVideoMediaDirection>> readInitialDirection(
        std::weak_ptr<CallPeerLocalVideoSenderMutations> weak, std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
        std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver);

    Handle _handle;
    detail::ExactVideoSenderMutationOwnerPtr _initialOwner;
    std::vector<detail::ExactVideoSenderMutationOwnerPtr> _owners;
    std::shared_ptr<CallPeerHandleLifetimeToken> _lifetimeToken;
    std::optional<async::Future<void>> _disposal;
};

}  // namespace trivalo::calls
