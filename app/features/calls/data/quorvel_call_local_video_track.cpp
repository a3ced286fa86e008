/*
 * Keeps an engine camera track together with the stream that carries it and answers for both until
 * invalidate() drops them. From then on id() is empty, the two accessors and switchCamera() report
 * a state error, and the usable and enabled checks are false. Camera switches run in free
 * coroutines that hold copies, so a switch already under way outlives the invalidation.
 */
#include "features/calls/data/quorvel_call_local_video_track.h"

#include "core/async/async_errors.h"

#include <utility>

namespace trivalo::calls {

QString toName(CallLocalVideoCameraFacing facing) {
    switch (facing) {
    case CallLocalVideoCameraFacing::front: return QStringLiteral("front");
    case CallLocalVideoCameraFacing::back: return QStringLiteral("back");
    }
    return {};
}

namespace {

QCoro::Task<CallLocalVideoCameraFacing> switchWith(CallLocalVideoCameraSwitch cameraSwitch,
                                                   quorvel::MediaStreamTrackPtr track) {
    const bool front = co_await cameraSwitch(std::move(track));
    co_return front ? CallLocalVideoCameraFacing::front : CallLocalVideoCameraFacing::back;
}

QCoro::Task<CallLocalVideoCameraFacing> refusedSwitch(QString text) {
    throw async::StateError(std::move(text));
    // Never reached, but without it the function would be no coroutine and would throw straight at
    // the caller.
    co_return CallLocalVideoCameraFacing::front;
}

}  // namespace

QuorvelCallLocalVideoTrack::QuorvelCallLocalVideoTrack(quorvel::MediaStreamTrackPtr track, quorvel::MediaStreamPtr stream,
                                                       CallLocalVideoCameraSwitch cameraSwitch)
    : _track(std::move(track)), _stream(std::move(stream)), _cameraSwitch(std::move(cameraSwitch)) {}

QuorvelCallLocalVideoTrack::~QuorvelCallLocalVideoTrack() = default;

QString QuorvelCallLocalVideoTrack::id() const {
    return _track ? _track->id() : QString();
}

const quorvel::MediaStreamTrackPtr& QuorvelCallLocalVideoTrack::mediaStreamTrack() const {
    if (!_track) throw async::StateError(QStringLiteral("Local video track is closed."));
    return _track;
}

const quorvel::MediaStreamPtr& QuorvelCallLocalVideoTrack::mediaStream() const {
    if (!_stream) throw async::StateError(QStringLiteral("Local video stream is closed."));
    return _stream;
}

bool QuorvelCallLocalVideoTrack::isUsable() const {
    // A throw from the track's getters counts as unusable, so callers can test without a try of
    // their own.
    try {
        return _track && _stream && _track->kind() == QStringLiteral("video") && !_track->id().trimmed().isEmpty();
    } catch (...) {
        return false;
    }
}

bool QuorvelCallLocalVideoTrack::isEnabled() const {
    return _track && _stream && _track->enabled();
}

QCoro::Task<CallLocalVideoCameraFacing> QuorvelCallLocalVideoTrack::switchCamera() {
    // The closed check comes first, so an invalidated track without a switch reports itself
    // closed.
    if (!_track || !_stream) return refusedSwitch(QStringLiteral("Local video track is closed."));
    if (!_cameraSwitch) return refusedSwitch(QStringLiteral("Camera switching is not available for this track."));
    // The coroutine holds its own copies: the wrapper may be invalidated while the engine answers.
    return switchWith(_cameraSwitch, _track);
}

// The camera switch stays, so canSwitchCamera() keeps its answer after the invalidation.
void QuorvelCallLocalVideoTrack::invalidate() {
    _track.reset();
    _stream.reset();
}

}  // namespace trivalo::calls
