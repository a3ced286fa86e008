#pragma once

#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace trivalo::platform {

class BinaryMessenger;

// The host's side of the app's local channels; none until the entry point supplies the one the
// host started the app with (tests supply a fake host).
extern const state::Provider<BinaryMessenger*> hostChannelsProvider;

// The user's two-letter region as the host knows it ("trivalo/device_region", "getRegion"),
// used to suggest a calling code.
class DeviceRegionClient {
public:
    static inline const QString channelName = QStringLiteral("trivalo/device_region");

    // `host` may be null: there is then no region.
    explicit DeviceRegionClient(BinaryMessenger* host) : _host(host) {}

    // Two upper-case letters A-Z (the host's answer upper-cased), or none when the host has no
    // usable region, serves no such channel or fails. Never throws.
    QCoro::Task<std::optional<QString>> region() const;

private:
    BinaryMessenger* _host;
};

extern const state::Provider<std::shared_ptr<DeviceRegionClient>> deviceRegionClientProvider;

// Two ASCII capital letters, and neither "XX" nor "ZZ" (codes that name no place).
bool isRegionCode(const QString& text);

}  // namespace trivalo::platform
