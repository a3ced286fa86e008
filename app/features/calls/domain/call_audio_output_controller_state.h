#pragma once

#include "quorvel/audio_output.h"
#include "quorvel/media_devices.h"

#include <QMetaType>
#include <QVariant>

#include <exception>
#include <optional>
#include <vector>

namespace trivalo::calls {

// What the call screen's audio-output menu shows: the output the engine confirmed, the outputs it
// lists, what is running, and the last failure of each kind of request. The confirmed output is
// only ever the engine's answer, never the app's own idea of what it selected.
struct WindowsAudioOutputControllerState {
    std::optional<quorvel::WindowsAudioOutputState> authoritativeState;
    // Only entries of kind "audiooutput", in the engine's order.
    std::vector<quorvel::MediaDeviceInfo> enumeratedOutputs;
    // Until the first state query and device listing have both finished, either way.
    bool initialLoading = true;
    bool refreshInFlight = false;
    bool mutationInFlight = false;
    std::exception_ptr queryFailure;
    std::exception_ptr enumerationFailure;
    std::exception_ptr mutationFailure;

    // The named arguments of copyWith; a clear flag wins over a given failure of the same kind.
    struct Changes {
        std::optional<std::optional<quorvel::WindowsAudioOutputState>> authoritativeState{};
        std::optional<std::vector<quorvel::MediaDeviceInfo>> enumeratedOutputs{};
        std::optional<bool> initialLoading{};
        std::optional<bool> refreshInFlight{};
        std::optional<bool> mutationInFlight{};
        std::exception_ptr queryFailure{};
        std::exception_ptr enumerationFailure{};
        std::exception_ptr mutationFailure{};
        bool clearQueryFailure = false;
        bool clearEnumerationFailure = false;
        bool clearMutationFailure = false;
    };
    WindowsAudioOutputControllerState copyWith(const Changes& changes) const;

    // Failures compare by identity: the same error object, not an equal text.
    friend bool operator==(const WindowsAudioOutputControllerState&, const WindowsAudioOutputControllerState&) = default;
};

// The state as QML reads it: "confirmedStatus" (the wire status, "" before the first answer),
// "confirmedDeviceId", "outputs" (maps of "deviceId" and "label"), the three flags and the texts
// of the three failures ("" when none).
QVariant toVariant(const WindowsAudioOutputControllerState& state);

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::WindowsAudioOutputControllerState)
