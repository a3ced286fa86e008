#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/host_context.h"
#include "quorvel_engine/playout_output_selection.h"

#include <memory>

namespace trivalo::quorvel_engine {

// The host's half of the call's audio output: which output the engine's audio device plays to.
// "getWindowsAudioOutputState" answers what the device itself reports ({"status": "default"} or
// {"status": "explicit", "deviceId"}; "unknown" for a device that cannot choose),
// "selectAudioOutput" {"deviceId"} and "selectWindowsAudioOutputDefault" {"role": "default"}
// switch the device for real (the desktop has no communications role: that role is refused).
// When the outputs change (Qt Multimedia's audioOutputsChanged, or the synthetic device's own
// list), a chosen output that is gone falls back to the default (and a device following the
// default reopens on the current one), and the general events "onDeviceChange" and
// "onWindowsAudioOutputStateChanged" tell the app to read again.
// UI thread only.
class HostAudioOutput {
public:
    explicit HostAudioOutput(HostContext& context);  // adds its methods to context.methods
    ~HostAudioOutput();
    HostAudioOutput(const HostAudioOutput&) = delete;
    HostAudioOutput& operator=(const HostAudioOutput&) = delete;

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

}  // namespace trivalo::quorvel_engine
