#pragma once

#include "bridge_slots.h"

#include <QString>

#include <functional>
#include <optional>

namespace trivalo::host {

// Serves "trivalo/device_region": "getRegion" answers the user's two-letter region or null;
// every other method is not implemented. It keeps no state between calls and never answers an
// error: a region that cannot be read is simply null.
class DeviceRegionChannel final : public HostChannel {
public:
    static inline const QString channelName = QStringLiteral("trivalo/device_region");

    // The user's home-location setting as the system gives it (none when it cannot be read).
    using RegionSetting = std::function<std::optional<QString>()>;

    DeviceRegionChannel(platform::BinaryMessenger& messenger, RegionSetting readSetting);
    ~DeviceRegionChannel() override;

    // The answer for one raw setting: two capital letters A-Z other than "XX" and "ZZ" (codes
    // that name no place), else none.
    static std::optional<QString> regionFrom(const std::optional<QString>& setting);

private:
    platform::BinaryMessenger& _messenger;
};

}  // namespace trivalo::host
