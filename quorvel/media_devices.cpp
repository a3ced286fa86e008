#include "quorvel/media_devices.h"

namespace trivalo::quorvel {

MediaDeviceNative& MediaDeviceNative::instance() {
    static MediaDeviceNative devices;
    return devices;
}

MediaDeviceNative::MediaDeviceNative() = default;

QCoro::Task<MediaStreamPtr> MediaDeviceNative::getUserMedia(EncodableMap) {
    co_return MediaStreamPtr();
}

QCoro::Task<EncodableList> MediaDeviceNative::getSources() {
    co_return EncodableList{};
}

QCoro::Task<std::vector<MediaDeviceInfo>> MediaDeviceNative::enumerateDevices() {
    co_return std::vector<MediaDeviceInfo>{};
}

NavigatorNative& NavigatorNative::instance() {
    static NavigatorNative navigator;
    return navigator;
}

QCoro::Task<void> NativeAudioManagement::setSpeakerphoneOn(bool) {
    co_return;
}

QCoro::Task<std::vector<MediaDeviceInfo>> Helper::enumerateDevices() {
    co_return std::vector<MediaDeviceInfo>{};
}

QCoro::Task<bool> Helper::switchCamera(MediaStreamTrackPtr) {
    co_return false;
}

QCoro::Task<void> Helper::setSpeakerphoneOn(bool enable) {
    co_await NativeAudioManagement::setSpeakerphoneOn(enable);
}

}  // namespace trivalo::quorvel
