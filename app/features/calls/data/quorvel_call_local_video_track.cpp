#include "features/calls/data/quorvel_call_local_video_track.h"

#include "core/async/async_errors.h"

namespace trivalo::calls {

QuorvelCallLocalVideoTrack::QuorvelCallLocalVideoTrack(quorvel::MediaStreamTrackPtr track, quorvel::MediaStreamPtr stream)
    : _track(std::move(track)), _stream(std::move(stream)) {}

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
    return _track && _stream && _track->kind() == QStringLiteral("video") && !_track->id().trimmed().isEmpty();
}

bool QuorvelCallLocalVideoTrack::isEnabled() const {
    return _track && _stream && _track->enabled();
}

void QuorvelCallLocalVideoTrack::invalidate() {
    _track.reset();
    _stream.reset();
}

}  // namespace trivalo::calls
