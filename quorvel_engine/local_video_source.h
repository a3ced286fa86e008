#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "api/video/video_frame.h"
#include "media/base/adapted_video_track_source.h"

namespace trivalo::quorvel_engine {

// The engine's side of one local camera: a producer of our own (the synthetic camera's thread, or
// Qt Multimedia's frame callback) hands it I420 frames from any thread, and it broadcasts them to
// the track's sinks (encoders and renderers). It stays live after its producer stopped; it then
// delivers nothing. The engine observes it from its signaling thread, so it never reports a
// state change from ours.
class LocalVideoSource : public rtc::AdaptedVideoTrackSource {
public:
    LocalVideoSource() = default;

    // Any thread.
    void deliver(const webrtc::VideoFrame& frame) { OnFrame(frame); }

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return false; }
    absl::optional<bool> needs_denoising() const override { return false; }
};

}  // namespace trivalo::quorvel_engine
