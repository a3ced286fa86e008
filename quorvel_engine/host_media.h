#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/host_context.h"
#include "quorvel_engine/quorvel_host.h"

#include "api/task_queue/task_queue_factory.h"
#include "modules/audio_device/include/audio_device.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace trivalo::quorvel_engine {

// The audio device the engine is built with (EngineCore takes it; null means the synthetic one).
rtc::scoped_refptr<webrtc::AudioDeviceModule> createAudioDevice(AudioDeviceChoice choice,
                                                               webrtc::TaskQueueFactory* taskQueueFactory);

// The media half of the host: local capture (microphone and camera tracks in local streams), the
// device list, and the video renderers that draw tracks into the app's textures. It answers its
// methods of "Quorvel.Method" through `context.methods` and serves "Quorvel/Texture" + id for
// every renderer. UI thread only; the engine's threads only ever post back to it.
class HostMedia final : public LocalMediaDirectory {
public:
    HostMedia(HostContext& context, CameraChoice camera);   // adds its methods to context.methods
    ~HostMedia() override;                                  // stops local tracks, frees textures
    HostMedia(const HostMedia&) = delete;
    HostMedia& operator=(const HostMedia&) = delete;

    std::size_t textureCount() const;

    // A local video capture made by another half of the host (display capture) joins the local
    // tracks and streams: connections attach it, renderers draw it, "trackDispose" stops it (running
    // `stopProducer` once) and "streamDispose" forgets its stream, as for a camera.
    void adoptLocalVideo(const QString& streamId, rtc::scoped_refptr<webrtc::MediaStreamInterface> stream,
                         const QString& trackId, rtc::scoped_refptr<webrtc::VideoTrackInterface> track, QString label,
                         platform::EncodableMap settings, std::function<void()> stopProducer);

    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> localTrack(const QString& trackId) const override;
    rtc::scoped_refptr<webrtc::MediaStreamInterface> localStream(const QString& streamId) const override;
    platform::EncodableMap localTrackMap(const QString& trackId) const override;

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

}  // namespace trivalo::quorvel_engine
