/*
 * Answers one method call on a named channel with a checked region code, or with null when there
 * is none. The constructor installs a handler that reads the setting afresh for each call and
 * passes it through regionFrom; the destructor takes the handler away again, so the messenger must
 * outlive this object.
 */
#include "device_region_channel.h"

#include "core/platform/method_channel.h"

namespace trivalo::host {

DeviceRegionChannel::DeviceRegionChannel(platform::BinaryMessenger& messenger, RegionSetting readSetting)
    : _messenger(messenger) {
    const platform::MethodChannel channel(channelName, _messenger);
    // The handler owns the moved setting reader and does not capture this object.
    channel.setMethodCallHandler(
        [readSetting = std::move(readSetting)](platform::MethodCall call,
                                               std::unique_ptr<platform::MethodResult> result) {
            if (call.method != QLatin1String("getRegion")) {
                result->notImplemented();
                return;
            }
            std::optional<QString> setting;
            // A throwing reader must not leave the call unanswered; it ends as null like an
            // unreadable setting.
            try {
                if (readSetting) setting = readSetting();
            } catch (...) {
                setting.reset();
            }
            const std::optional<QString> region = regionFrom(setting);
            if (region) {
                result->success(*region);
            } else {
                result->success();
            }
        });
}

DeviceRegionChannel::~DeviceRegionChannel() { platform::MethodChannel(channelName, _messenger).setMethodCallHandler({}); }

std::optional<QString> DeviceRegionChannel::regionFrom(const std::optional<QString>& setting) {
    if (!setting || setting->size() != 2) return std::nullopt;
    for (const QChar c : *setting) {
        // Lower case is refused, not converted: "DE" passes, "de" gives none.
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return std::nullopt;
    }
    if (*setting == QLatin1String("XX") || *setting == QLatin1String("ZZ")) return std::nullopt;
    return setting;
}

}  // namespace trivalo::host
