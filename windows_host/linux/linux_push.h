#pragma once

#include "bridge_slots.h"
#include "host_clock.h"
#include "qt_native_window.h"

#include <memory>

namespace trivalo::platform {
class BinaryMessenger;
}

namespace trivalo::host {

// The notification-devices bridge of this machine: the identity store in the user's data folder,
// and the Qt main window carrying the provider's posted messages.
std::unique_ptr<PushBridge> makePushBridge(platform::BinaryMessenger& messenger, QtNativeWindow& window,
                                           std::unique_ptr<WnsProvider> provider, const Clock& clock);

}  // namespace trivalo::host
