#pragma once

#include "visibility_window.h"

#include <windows.h>

namespace trivalo::host::win32 {

// The main window as the window-visibility bridge sees it: its handle names a window with the
// visible style that is not minimised; the refresh message is registered by name, so it is the
// same id for every window of the session.
class Win32VisibilityWindow final : public VisibilityWindow {
public:
    explicit Win32VisibilityWindow(HWND window) : _window(window) {}

    bool isVisible() override;
    uint32_t registerRefreshMessage() override;
    bool postRefresh(uint32_t message) override;

private:
    const HWND _window;
};

}  // namespace trivalo::host::win32
