#pragma once

// The engine behind the binding's channels. Public: includes no engine header.

#include "quorvel_engine/engine.h"

#include "core/platform/binary_messenger.h"

#include <cstddef>
#include <memory>

namespace trivalo::quorvel_engine {

enum class AudioDeviceChoice { system, synthetic };   // system: Qt Multimedia (PulseAudio/PipeWire); tests: synthetic
enum class CameraChoice { system, synthetic, none };  // synthetic: a moving test pattern; none: getUserMedia video fails "NotFoundError"

struct QuorvelHostOptions {
    AudioDeviceChoice audioDevice = AudioDeviceChoice::system;
    CameraChoice camera = CameraChoice::system;
};

// The engine behind the binding's channels: answers "Quorvel.Method" and serves the event channels on
// `hostSide` until destroyed; the destructor closes every connection, stops every local track and frees every
// texture it still holds, then removes its handlers.
class QuorvelHost {
public:
    explicit QuorvelHost(platform::BinaryMessenger& hostSide, QuorvelHostOptions options = {});
    ~QuorvelHost();
    AudioDeviceCounters audioDeviceCounters() const;
    std::size_t openPeerConnectionCount() const;
    std::size_t textureCount() const;

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

}  // namespace trivalo::quorvel_engine
