#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/ui_queue.h"

#include "core/platform/binary_messenger.h"
#include "core/platform/encodable_value.h"
#include "core/platform/event_channel.h"
#include "core/platform/video_texture_registry.h"

#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace trivalo::quorvel_engine {

inline const QString textureEventChannelPrefix = QStringLiteral("Quorvel/Texture");

// One texture of the app and the video track drawn into it. Created on the UI thread, it registers
// its frames in the process's texture registry and serves "Quorvel/Texture" + its id. Frames arrive
// on whatever engine thread runs the track (a decoder, a camera), are turned upright into ARGB and
// presented there; the events about them ("didTextureChangeVideoSize", "didTextureChangeRotation",
// "didFirstFrameRendered") are posted to the UI thread and sent from there, never waited for. The
// destructor detaches the track, clears and unregisters the texture and ends its event channel.
class VideoRendererHost final : public QObject, public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    explicit VideoRendererHost(platform::BinaryMessenger& messenger);
    ~VideoRendererHost() override;

    int64_t textureId() const { return _textureId; }
    const std::shared_ptr<platform::VideoTextureFrames>& frames() const { return _frames; }

    // UI thread. Draws `track` from now on (null: nothing, and the texture is cleared). Returns
    // once the previous track will not call us again; events still queued for it are dropped.
    void setSource(rtc::scoped_refptr<webrtc::VideoTrackInterface> track);
    webrtc::VideoTrackInterface* source() const { return _source.get(); }

    // Engine threads.
    void OnFrame(const webrtc::VideoFrame& frame) override;

private:
    struct FrameShape {
        int width = -1;
        int height = -1;
        int rotation = -1;
        bool firstFrameRendered = false;
    };

    void sendEvent(uint64_t generation, platform::EncodableMap event);

    std::shared_ptr<platform::VideoTextureFrames> _frames;
    int64_t _textureId = 0;
    platform::EventChannel _events;
    std::optional<platform::EventSink> _sink;
    UiQueue _ui;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> _source;

    // Shared with the frame threads: what the current source last reported, and which source that is.
    std::mutex _shapeMutex;
    uint64_t _generation = 0;
    FrameShape _shape;
};

}  // namespace trivalo::quorvel_engine
