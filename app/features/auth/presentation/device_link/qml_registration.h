#pragma once

namespace trivalo::auth {

// Registers the device-link screen's C++ types under "Trivalo.DeviceLink"; safe to call twice.
void registerDeviceLinkQmlTypes();

}  // namespace trivalo::auth
