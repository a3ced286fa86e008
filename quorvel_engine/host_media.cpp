#include "quorvel_engine/host_media.h"

#include "api/make_ref_counted.h"

namespace trivalo::quorvel_engine {

rtc::scoped_refptr<webrtc::AudioDeviceModule> createAudioDevice(AudioDeviceChoice, webrtc::TaskQueueFactory*) {
    return rtc::make_ref_counted<SyntheticAudioDevice>();
}

struct HostMedia::Private {};

HostMedia::HostMedia(HostContext&, CameraChoice) : _d(std::make_unique<Private>()) {}

HostMedia::~HostMedia() = default;

std::size_t HostMedia::textureCount() const { return 0; }

rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> HostMedia::localTrack(const QString&) const { return {}; }

rtc::scoped_refptr<webrtc::MediaStreamInterface> HostMedia::localStream(const QString&) const { return {}; }

platform::EncodableMap HostMedia::localTrackMap(const QString&) const { return {}; }

}  // namespace trivalo::quorvel_engine
