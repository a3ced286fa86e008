#pragma once

#include "core/async/stream.h"
#include "core/platform/encodable_value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstddef>
#include <optional>

// The engine's choice of the device that plays a call's sound. Only the engine knows which output
// it really uses, so the app reads the confirmed state back instead of trusting what it asked for.
namespace trivalo::quorvel {

// `explicitDevice` is the "explicit" status (the plain word is a keyword here).
enum class WindowsAudioOutputStateKind { defaultDevice, communicationsDefault, explicitDevice, unknown, failure };

// The wire "status" of a kind ("default", "communicationsDefault", "explicit", "unknown", "failure").
QString toWire(WindowsAudioOutputStateKind kind);

// The output the engine confirms. A device id exists only for an explicit choice, and is never empty.
class WindowsAudioOutputState {
public:
    static WindowsAudioOutputState defaultDevice();
    static WindowsAudioOutputState communicationsDefault();
    // Throws QuorvelArgumentError "deviceId must not be empty." for an empty id.
    static WindowsAudioOutputState explicitDevice(QString deviceId);
    static WindowsAudioOutputState unknown();
    // The engine's own report of trouble: a state, not an error.
    static WindowsAudioOutputState failure();

    WindowsAudioOutputStateKind kind() const { return _kind; }
    const std::optional<QString>& deviceId() const { return _deviceId; }

    // "WindowsAudioOutputState(<status>)" or "WindowsAudioOutputState(explicit, <deviceId>)".
    QString toString() const;

    friend bool operator==(const WindowsAudioOutputState&, const WindowsAudioOutputState&) = default;

private:
    WindowsAudioOutputState(WindowsAudioOutputStateKind kind, std::optional<QString> deviceId)
        : _kind(kind), _deviceId(std::move(deviceId)) {}

    WindowsAudioOutputStateKind _kind;
    std::optional<QString> _deviceId;
};

std::size_t qHash(const WindowsAudioOutputState& state, std::size_t seed = 0);

// A signal that the confirmed output may have changed; it carries nothing.
struct WindowsAudioOutputInvalidation {
    friend bool operator==(const WindowsAudioOutputInvalidation&, const WindowsAudioOutputInvalidation&) = default;
};

class WindowsAudioOutput {
public:
    // "getWindowsAudioOutputState", read strictly (readState). Channel errors pass through.
    static QCoro::Task<WindowsAudioOutputState> getState();
    // "selectAudioOutput" {"deviceId"}; an empty id throws QuorvelArgumentError "deviceId must not
    // be empty." before any request.
    static QCoro::Task<void> selectExplicit(QString deviceId);
    // "selectWindowsAudioOutputDefault" {"role": "default"} / {"role": "communicationsDefault"}.
    static QCoro::Task<void> selectDefault();
    static QCoro::Task<void> selectCommunicationsDefault();

    // One signal per general event "onWindowsAudioOutputStateChanged" (its contents are not
    // read). Listening makes sure the general events are listened to.
    static async::Stream<WindowsAudioOutputInvalidation> stateInvalidations();

    // The reply of "getWindowsAudioOutputState" as a state. Anything but an exact reply throws
    // platform::PlatformException("AUDIO_OUTPUT_QUERY_FAILED", "Unable to query the confirmed
    // audio output.").
    static WindowsAudioOutputState readState(const platform::EncodableValue& reply);
};

}  // namespace trivalo::quorvel
