#pragma once

// Public: includes no engine header (see README.md).

#include "core/platform/binary_messenger.h"
#include "quorvel_engine/engine.h"

#include <cstddef>
#include <memory>

namespace trivalo::quorvel_engine {

// system: Qt Multimedia (PulseAudio/PipeWire); tests: synthetic
enum class AudioDeviceChoice { system, synthetic };
// synthetic: a moving test pattern; none: getUserMedia video fails "NotFoundError"
enum class CameraChoice { system, synthetic, none };

// system: the screens and windows of the X11 session (none without one); synthetic: one generated
// screen and one generated window
enum class DesktopChoice { system, synthetic };

struct QuorvelHostOptions {
    AudioDeviceChoice audioDevice = AudioDeviceChoice::system;
    CameraChoice camera = CameraChoice::system;
    DesktopChoice desktop = DesktopChoice::system;
};

// The engine behind the binding's channels: answers "Quorvel.Method" and serves the event channels on
// `hostSide` until destroyed; the destructor closes every connection, stops every local track and frees every
// texture it still holds, then removes its handlers. The engine's threads, audio device and factory start with
// the first request, so an app that never calls does not pay for them.
class QuorvelHost {
public:
    explicit QuorvelHost(platform::BinaryMessenger& hostSide, QuorvelHostOptions options = {});
    ~QuorvelHost();
    QuorvelHost(const QuorvelHost&) = delete;
    QuorvelHost& operator=(const QuorvelHost&) = delete;

    // True once a request has started the engine.
    bool isEngineRunning() const;
    AudioDeviceCounters audioDeviceCounters() const;
    std::size_t openPeerConnectionCount() const;
    std::size_t textureCount() const;

private:
    struct Running;
    struct Private;
    std::unique_ptr<Private> _d;
};

}  // namespace trivalo::quorvel_engine
