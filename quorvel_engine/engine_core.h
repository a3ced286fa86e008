#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/engine.h"
#include "quorvel_engine/synthetic_audio_device.h"

#include "api/audio_options.h"
#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "rtc_base/thread.h"

#include <atomic>
#include <memory>

namespace trivalo::quorvel_engine {

// What the engine and every connection share. Members are declared in the order they must be
// built and destroyed in reverse: the threads outlive the factory and the audio device, which
// post work to them while they are released.
struct EngineCore {
    // The engine's audio device; null means the synthetic one (a tone in, a counting sink out).
    explicit EngineCore(rtc::scoped_refptr<webrtc::AudioDeviceModule> audioDevice = nullptr);
    ~EngineCore();

    AudioDeviceCounters audioDeviceCounters() const;
    // The options of every microphone source. The synthetic device's tone goes out untouched: two
    // devices of one machine play and capture the same 440 Hz tone, which echo cancellation takes
    // for an echo and noise suppression for noise, so the far side would get next to nothing.
    cricket::AudioOptions captureAudioOptions() const;

    std::unique_ptr<rtc::Thread> networkThread;
    std::unique_ptr<rtc::Thread> workerThread;
    std::unique_ptr<rtc::Thread> signalingThread;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> audioDevice;
    // The same device when it is the synthetic one (its counters), else null.
    rtc::scoped_refptr<SyntheticAudioDevice> syntheticAudioDevice;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
    std::atomic<int64_t> nextConnectionId{1};
};

}  // namespace trivalo::quorvel_engine
