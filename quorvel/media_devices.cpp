/*
 * Turns local capture, device listing, camera switching and the speakerphone into engine calls and
 * checks the shape of the answers. Capture and the device list go through requestWithFailureText,
 * which words an error reply; the camera and speakerphone calls use WebRTC::invokeMethod directly,
 * so their failures reach the caller unchanged. No device list is kept: getSources fetches the raw
 * maps on each call, enumerateDevices reads them, and the Helper narrows the result to audio
 * outputs. Device-change events only raise a counter.
 */
#include "quorvel/media_devices.h"

#include "quorvel/engine_request.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"
#include "quorvel/wire_reading.h"

namespace trivalo::quorvel {

namespace {

const EncodableList& listOrEmpty(const EncodableMap& map, const char* key) {
    // Static, so that the returned reference stays valid after the call; an absent list reads as
    // no tracks of that kind.
    static const EncodableList empty;
    const EncodableList* list = wire::optionalList(map, key);
    return list ? *list : empty;
}

// Collects into a local vector, so an entry that fails to read throws out of the function and no
// shortened list is returned.
std::vector<MediaDeviceInfo> readDevices(const EncodableList& sources) {
    std::vector<MediaDeviceInfo> devices;
    devices.reserve(sources.size());
    for (const EncodableValue& entry : sources) {
        const EncodableMap& map = wire::asMap(entry, QStringLiteral("a device"));
        MediaDeviceInfo device;
        device.deviceId = wire::requireText(map, "deviceId");
        (void)wire::optionalText(map, "groupId");  // checked for its type only
        device.kind = wire::optionalText(map, "kind");
        device.label = wire::requireText(map, "label");
        devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace

MediaDeviceNative& MediaDeviceNative::instance() {
    static MediaDeviceNative devices;
    return devices;
}

MediaDeviceNative::MediaDeviceNative() {
    _subscription = QuorvelEventChannel::instance().stream().listen([this](const EncodableMap& wrapped) {
        // The event's name is the first key of the map; the empty check must come before begin()
        // is dereferenced.
        if (!wrapped.empty() && wrapped.begin()->first == EncodableValue("onDeviceChange")) {
            ++_deviceChangesSeen;
        }
    });
}

QCoro::Task<MediaStreamPtr> MediaDeviceNative::getUserMedia(EncodableMap constraints) {
    EncodableMap arguments;
    arguments.insert("constraints", std::move(constraints));
    const EncodableValue reply = co_await detail::requestWithFailureText(
        QStringLiteral("getUserMedia"), std::move(arguments), QStringLiteral("Unable to getUserMedia: "));
    if (reply.isNull()) {
        throw QuorvelException(QStringLiteral("getUserMedia return null, something wrong"));
    }
    // map refers into reply, which has to stay alive until setMediaTracks has read both lists.
    const EncodableMap& map = wire::replyMap(reply, "getUserMedia");
    // Built whole or not at all: a track map of the wrong shape drops the tracks read before it,
    // and none of them is released, as the engine never handed a stream over.
    auto stream = std::make_shared<MediaStreamNative>(wire::requireText(map, "streamId"), localOwnerTag);
    stream->setMediaTracks(listOrEmpty(map, "audioTracks"), listOrEmpty(map, "videoTracks"));
    co_return stream;
}

QCoro::Task<EncodableList> MediaDeviceNative::getSources() {
    const EncodableValue reply = co_await detail::requestWithFailureText(
        QStringLiteral("getSources"), EncodableMap(), QStringLiteral("Unable to getSources: "));
    // The task carries a list of its own, which outlives the reply it was read from.
    co_return wire::requireList(wire::replyMap(reply, "getSources"), "sources");
}

QCoro::Task<std::vector<MediaDeviceInfo>> MediaDeviceNative::enumerateDevices() {
    const EncodableList sources = co_await getSources();
    co_return readDevices(sources);
}

NavigatorNative& NavigatorNative::instance() {
    static NavigatorNative navigator;
    return navigator;
}

QCoro::Task<void> NativeAudioManagement::setSpeakerphoneOn(bool enable) {
    const EncodableMap arguments{{"enable", enable}};
    co_await WebRTC::invokeMethod(QStringLiteral("enableSpeakerphone"), arguments);
}

QCoro::Task<std::vector<MediaDeviceInfo>> Helper::enumerateDevices() {
    std::vector<MediaDeviceInfo> outputs;
    for (MediaDeviceInfo& device : co_await NavigatorNative::instance().mediaDevices().enumerateDevices()) {
        // kind is optional: a device without one compares unequal and is left out.
        if (device.kind == QStringLiteral("audiooutput")) {
            outputs.push_back(std::move(device));
        }
    }
    co_return outputs;
}

QCoro::Task<bool> Helper::switchCamera(MediaStreamTrackPtr track) {
    if (track->kind() != QLatin1String("video")) {
        throw QuorvelException(QStringLiteral("The is not a video track => ") + track->toString());
    }
    const EncodableMap arguments{{"trackId", track->id()}};
    const EncodableValue reply =
        co_await WebRTC::invokeMethod(QStringLiteral("mediaStreamTrackSwitchCamera"), arguments);
    // Tested before the type, because a null holds no bool either and would end in the failure
    // below.
    if (reply.isNull()) {
        co_return false;
    }
    const bool* switched = reply.getIf<bool>();
    if (!switched) {
        wire::fail(QStringLiteral("The camera switch answer is not a boolean"));
    }
    co_return *switched;
}

QCoro::Task<void> Helper::setSpeakerphoneOn(bool enable) {
    co_await NativeAudioManagement::setSpeakerphoneOn(enable);
}

}  // namespace trivalo::quorvel
