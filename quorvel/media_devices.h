#pragma once

#include "core/async/stream.h"
#include "core/platform/encodable_value.h"
#include "quorvel/media_stream.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Local capture and the device lists of the engine, and the few helper operations around them
// (camera switch, speakerphone, audio outputs).
namespace trivalo::quorvel {

class DisplayCaptureStreamNative;

struct MediaDeviceInfo {
    QString deviceId;
    std::optional<QString> kind;
    QString label;

    friend bool operator==(const MediaDeviceInfo&, const MediaDeviceInfo&) = default;
};

class MediaDeviceNative {
public:
    // The process's one instance, made at first use (NavigatorNative::instance().mediaDevices()).
    static MediaDeviceNative& instance();

    // Starts local capture ("getUserMedia" {"constraints"}) and returns the stream, owner tag
    // "local". An error reply fails with QuorvelException "Unable to getUserMedia: " + message; a
    // missing reply with QuorvelException "getUserMedia return null, something wrong"; a reply of
    // the wrong shape with QuorvelFormatException, and nothing is kept of it.
    QCoro::Task<MediaStreamPtr> getUserMedia(EncodableMap constraints);

    // Captures a screen or window ("getDisplayMedia"), correlated with the engine by a fresh
    // lifecycle token (quorvel/desktop_capture.h, where it is defined).
    QCoro::Task<std::shared_ptr<DisplayCaptureStreamNative>> getDisplayMedia(EncodableMap constraints);

    // The engine's device maps as they are ("getSources"); errors: "Unable to getSources: ".
    QCoro::Task<EncodableList> getSources();
    // The same list, read strictly.
    QCoro::Task<std::vector<MediaDeviceInfo>> enumerateDevices();

    // "onDeviceChange" events seen; device lists are read on demand only.
    int64_t deviceChangesSeen() const { return _deviceChangesSeen; }

private:
    MediaDeviceNative();

    int64_t _deviceChangesSeen = 0;
    async::ScopedSubscription _subscription;
};

// The entry to the engine's media devices.
class NavigatorNative {
public:
    static NavigatorNative& instance();
    MediaDeviceNative& mediaDevices() { return MediaDeviceNative::instance(); }

private:
    NavigatorNative() = default;
};

class NativeAudioManagement {
public:
    // "enableSpeakerphone" {"enable"}; failures pass through.
    static QCoro::Task<void> setSpeakerphoneOn(bool enable);
};

class Helper {
public:
    // The devices whose kind is "audiooutput", in the engine's order.
    static QCoro::Task<std::vector<MediaDeviceInfo>> enumerateDevices();
    // Switches the camera of a video track and returns the engine's answer (false when it sent
    // none). Another kind fails with QuorvelException "The is not a video track => " + the track's
    // text, without a request.
    static QCoro::Task<bool> switchCamera(MediaStreamTrackPtr track);
    static QCoro::Task<void> setSpeakerphoneOn(bool enable);
};

}  // namespace trivalo::quorvel
