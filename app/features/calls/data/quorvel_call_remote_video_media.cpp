/*
 * Turns the end callback of a remote track into a one-shot event, and guards the drawing of an
 * exact track behind a reference and a lease. A media object hooks the track on creation and stays
 * hooked until its observation is released. A reference works out its validity on every query,
 * from its invalidation completer and an activity check, and a lease asks its reference in turn,
 * so invalidating the reference ends both.
 */
#include "features/calls/data/quorvel_call_remote_video_media.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_video_media_binding.h"

namespace trivalo::calls {

namespace {

const QString videoKind = QStringLiteral("video");

}  // namespace

// ---- Remote video media ------------------------------------------------------------------------

QuorvelCallRemoteVideoMedia::QuorvelCallRemoteVideoMedia(QString identity, quorvel::MediaStreamPtr stream,
                                                         quorvel::MediaStreamTrackPtr track)
    : _identity(std::move(identity)), _stream(std::move(stream)), _track(std::move(track)) {}

std::shared_ptr<QuorvelCallRemoteVideoMedia> QuorvelCallRemoteVideoMedia::create(QString identity,
                                                                                 quorvel::MediaStreamPtr stream,
                                                                                 quorvel::MediaStreamTrackPtr track) {
    std::shared_ptr<QuorvelCallRemoteVideoMedia> media(
        new QuorvelCallRemoteVideoMedia(std::move(identity), std::move(stream), std::move(track)));
    // Must follow construction: `weak_from_this` yields an empty pointer until a `shared_ptr` owns
    // the object, and the handler would then never reach it.
    media->install();
    return media;
}

QuorvelCallRemoteVideoMedia::~QuorvelCallRemoteVideoMedia() = default;

// The track's callback holds the wrapper weakly: a track outliving its wrapper must not keep it,
// nor call into it once it is gone. A named type, so that release can tell it from a callback
// someone installed after it.
struct detail::RemoteVideoMediaEndHandler {
    std::weak_ptr<QuorvelCallRemoteVideoMedia> media;
    void operator()() const {
        if (auto self = media.lock()) self->onTrackEnded();
    }
};

// Without a track nothing is hooked, and `ended` then fires only through a direct `notifyEnded`
// call. The old callback is saved before it is overwritten, because `onTrackEnded` chains to it
// and release puts it back.
void QuorvelCallRemoteVideoMedia::install() {
    if (!_track) return;
    _previousEndHandler = _track->onEnded;
    _track->onEnded = detail::RemoteVideoMediaEndHandler{weak_from_this()};
}

void QuorvelCallRemoteVideoMedia::onTrackEnded() {
    // Keeps this alive if the previous handler drops the last owner.
    auto keep = shared_from_this();
    if (_previousEndHandler) {
        // A throwing previous handler must not swallow the end event: listeners are told first,
        // then the exception goes on to whoever invoked the callback.
        try {
            _previousEndHandler();
        } catch (...) {
            notifyEnded();
            throw;
        }
    }
    notifyEnded();
}

void QuorvelCallRemoteVideoMedia::notifyEnded() {
    if (_hasEnded || _released) return;
    // Set before the event goes out. Delivery is synchronous, so a listener that calls back in
    // already sees `hasEnded` true and cannot trigger a second event.
    _hasEnded = true;
    if (!_ended.isClosed()) _ended.add(std::monostate{});
}

void QuorvelCallRemoteVideoMedia::releaseObservation() {
    if (_released) return;
    _released = true;
    if (_track) {
        // Only our own handler is replaced: one installed after ours belongs to someone else.
        const auto* own = _track->onEnded.target<detail::RemoteVideoMediaEndHandler>();
        // The type alone is not enough. If wrappers A and then B hook the same track, releasing A
        // finds a handler of the right type that points at B, and leaves it in place.
        if (own && own->media.lock().get() == this) _track->onEnded = _previousEndHandler;
    }
    _previousEndHandler = nullptr;
    if (!_ended.isClosed()) _ended.close();
}

// ---- Exact remote reference ---------------------------------------------------------------------

CallPeerRemoteVideoMediaReference::~CallPeerRemoteVideoMediaReference() = default;

namespace detail {

RemoteReference::RemoteReference(std::function<bool()> activityCheck,
                                 std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
                                 quorvel::MediaStreamTrackPtr track)
    : _receiver(std::move(receiver)), _track(std::move(track)), _activityCheck(std::move(activityCheck)) {}

bool RemoteReference::isValid() const {
    // Invalidation is final, whatever the activity check says later. A missing or throwing check
    // counts as not valid, so callers never see an exception from here.
    if (_invalidation.isCompleted()) return false;
    try {
        return _activityCheck && _activityCheck();
    } catch (...) {
        return false;
    }
}

bool RemoteReference::matches(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                              const quorvel::MediaStreamTrackPtr& track) const {
    if (!isValid()) return false;
    try {
        // Compares engine ids, not pointers, so a different wrapper object for the same receiver
        // or track still matches. An exception while reading them becomes a plain false.
        return receiver && track && _receiver && _track && receiver->receiverId() == _receiver->receiverId()
               && track->id() == _track->id() && track->kind() == videoKind;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<RenderLease> RemoteReference::acquireRenderLease() {
    // The slot is free when it was never taken, when its lease was released, or when the last
    // owner dropped the lease. A second call while the first lease is still held throws.
    if (!isValid() || !_currentLease.expired()) {
        throw CallPeerVideoMediaBindingFailure(CallPeerVideoMediaBindingFailureKind::unavailable,
                                               QStringLiteral("acquireRenderLease"),
                                               video_binding_texts::consumerUnavailable);
    }
    auto lease = std::make_shared<RenderLease>(shared_from_this());
    // Kept weakly because the lease holds the reference strongly; two strong pointers would keep
    // both alive for good.
    _currentLease = lease;
    return lease;
}

void RemoteReference::invalidate() {
    if (!_invalidation.isCompleted()) _invalidation.complete();
}

bool RenderLease::isValid() const {
    // Holding the slot is part of validity, so a lease constructed directly rather than through
    // `acquireRenderLease` is never valid.
    return !_released && _reference && _reference->isValid() && _reference->_currentLease.lock().get() == this;
}

void RenderLease::release() {
    if (_released) return;
    _released = true;
    // Only the lease in the slot may empty it; releasing any other must not free the place of the
    // current holder.
    if (_reference && _reference->_currentLease.lock().get() == this) _reference->_currentLease.reset();
}

}  // namespace detail

QuorvelCallRemoteVideoReferenceOwner::QuorvelCallRemoteVideoReferenceOwner(
    std::function<bool()> activityCheck, std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
    quorvel::MediaStreamTrackPtr track)
    : _reference(std::make_shared<detail::RemoteReference>(std::move(activityCheck), receiver, track)) {
    const bool valid = track && receiver && track->kind() == videoKind && !track->id().trimmed().isEmpty()
                       && !receiver->receiverId().trimmed().isEmpty();
    if (!valid) throw async::StateError(QStringLiteral("Invalid exact remote video source."));
}

bool QuorvelCallRemoteVideoReferenceOwner::matches(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                                                   const quorvel::MediaStreamTrackPtr& track) const {
    return _reference->matches(receiver, track);
}

void QuorvelCallRemoteVideoReferenceOwner::invalidate() {
    _reference->invalidate();
}

}  // namespace trivalo::calls
