#pragma once

#include "quorvel/media_stream.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>

namespace trivalo::calls {

enum class CallLocalVideoCameraFacing { front, back };
QString toName(CallLocalVideoCameraFacing facing);

// Asks the engine to move a camera track to the device's other camera; true means the front one
// is now in use.
using CallLocalVideoCameraSwitch = std::function<QCoro::Task<bool>(quorvel::MediaStreamTrackPtr)>;

class CallLocalVideoTrack {
public:
    virtual ~CallLocalVideoTrack() = default;

    // The engine track's id; empty without a track.
    virtual QString id() const = 0;
    virtual bool isUsable() const = 0;
    virtual bool isEnabled() const = 0;
};

// A camera track that can move to another camera of the device.
class CallLocalVideoCameraTrack {
public:
    virtual ~CallLocalVideoCameraTrack() = default;

    // False where the device offers no other camera (a desktop): nothing would answer a switch.
    virtual bool canSwitchCamera() const = 0;
    virtual QCoro::Task<CallLocalVideoCameraFacing> switchCamera() = 0;
};

// The camera track of a call as the peer connection and the video sender see it: the engine
// track with the stream that carries it. The capture that made it invalidates it when it closes;
// from then on nobody may hand the engine track to a sender or a renderer.
class QuorvelCallLocalVideoTrack : public CallLocalVideoTrack, public CallLocalVideoCameraTrack {
public:
    // Without a camera switch the track stays on the camera it was captured from.
    QuorvelCallLocalVideoTrack(quorvel::MediaStreamTrackPtr track, quorvel::MediaStreamPtr stream,
                               CallLocalVideoCameraSwitch cameraSwitch = {});
    ~QuorvelCallLocalVideoTrack() override;

    // The engine track's id, or "" once invalidated.
    QString id() const override;
    // A state error "Local video track is closed." once invalidated.
    const quorvel::MediaStreamTrackPtr& mediaStreamTrack() const;
    // A state error "Local video stream is closed." once invalidated.
    const quorvel::MediaStreamPtr& mediaStream() const;

    // Track and stream present, kind "video", a non-blank id.
    bool isUsable() const override;
    // False once invalidated, else the engine track's enabled flag.
    bool isEnabled() const override;

    bool canSwitchCamera() const override { return static_cast<bool>(_cameraSwitch); }
    // A state error "Local video track is closed." once invalidated; the engine's answer true is
    // the front camera, anything else the back one.
    QCoro::Task<CallLocalVideoCameraFacing> switchCamera() override;

    // Forgets track and stream for good.
    void invalidate();
    bool isInvalidated() const { return !_track || !_stream; }

private:
    quorvel::MediaStreamTrackPtr _track;
    quorvel::MediaStreamPtr _stream;
    CallLocalVideoCameraSwitch _cameraSwitch;
};

using QuorvelCallLocalVideoTrackPtr = std::shared_ptr<QuorvelCallLocalVideoTrack>;

}  // namespace trivalo::calls
