#pragma once

#include "bridge_slots.h"
#include "host_clock.h"
#include "qt_native_window.h"

#include <memory>

namespace trivalo::platform {
class BinaryMessenger;
}

namespace trivalo::host {

// The system-notices bridge of this machine: the notice engine over the desktop's notification
// service (freedesktop, over the session bus), this machine's shell (tray, tones, popup, screen
// saver), and the main window that carries their posted messages.
std::unique_ptr<NoticesBridge> makeSystemNotices(platform::BinaryMessenger& messenger, QtNativeWindow& window,
                                                 const Clock& clock);

// Whether the user's interface language is Portuguese: the first of the languages the system
// lists for its interface is Portuguese of any region. Notice texts that follow the system read it.
bool systemLanguageIsPortuguese();

}  // namespace trivalo::host
