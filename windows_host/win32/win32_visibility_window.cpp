#include "win32_visibility_window.h"

namespace trivalo::host::win32 {

bool Win32VisibilityWindow::isVisible() {
    // The style, not IsWindowVisible: only this window's own state counts, and a window that
    // is covered or off the screen is still visible.
    return IsWindow(_window) && (GetWindowLongPtrW(_window, GWL_STYLE) & WS_VISIBLE) != 0 && !IsIconic(_window);
}

uint32_t Win32VisibilityWindow::registerRefreshMessage() {
    return RegisterWindowMessageW(L"Trivalo.PresenceWindowBridge.Refresh.v1");
}

bool Win32VisibilityWindow::postRefresh(uint32_t message) { return PostMessageW(_window, message, 0, 0) != FALSE; }

}  // namespace trivalo::host::win32
