/*
 * Turns a source kind into its name and decides whether two sources are the same one.
 */
#include "features/calls/data/call_remote_video_source.h"

#include "features/calls/data/quorvel_call_remote_video_media.h"

namespace trivalo::calls {

QString toName(CallRemoteVideoSourceKind kind) {
    switch (kind) {
    case CallRemoteVideoSourceKind::legacyStream: return QStringLiteral("legacyStream");
    case CallRemoteVideoSourceKind::exactTrack: return QStringLiteral("exactTrack");
    }
    return {};
}

bool CallRemoteVideoSource::same(const CallRemoteVideoSource& other) const {
    if (_kind != other._kind) return false;
    if (_media && other._media) {
        return !_media->identity().trimmed().isEmpty() && _media->identity() == other._media->identity();
    }
    // Exact tracks carry no media, so they are compared here by binding object; two null bindings
    // do not count as the same.
    return _binding && _binding == other._binding;
}

}  // namespace trivalo::calls
