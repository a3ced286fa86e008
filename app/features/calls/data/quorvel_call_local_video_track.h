#pragma once

#include "quorvel/media_stream.h"

#include <QString>

#include <memory>

namespace trivalo::calls {

// The camera track of a call as the peer connection and the video sender see it: the engine
// track with the stream that carries it. The capture that made it invalidates it when it closes;
// from then on nobody may hand the engine track to a sender or a renderer.
class QuorvelCallLocalVideoTrack {
public:
    QuorvelCallLocalVideoTrack(quorvel::MediaStreamTrackPtr track, quorvel::MediaStreamPtr stream);
    virtual ~QuorvelCallLocalVideoTrack();

    // The engine track's id, or "" once invalidated.
    QString id() const;
    // A state error "Local video track is closed." once invalidated.
    const quorvel::MediaStreamTrackPtr& mediaStreamTrack() const;
    // A state error "Local video stream is closed." once invalidated.
    const quorvel::MediaStreamPtr& mediaStream() const;

    // Track and stream present, kind "video", a non-blank id.
    bool isUsable() const;
    // False once invalidated, else the engine track's enabled flag.
    bool isEnabled() const;

    // Forgets track and stream for good.
    void invalidate();
    bool isInvalidated() const { return !_track || !_stream; }

private:
    quorvel::MediaStreamTrackPtr _track;
    quorvel::MediaStreamPtr _stream;
};

using QuorvelCallLocalVideoTrackPtr = std::shared_ptr<QuorvelCallLocalVideoTrack>;

}  // namespace trivalo::calls
