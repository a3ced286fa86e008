#pragma once

#include "qt_native_window.h"
#include "visibility_window.h"

#include <QPointer>

namespace trivalo::host {

// The refresh message of the window-visibility bridge on this machine, where the host's
// private messages have fixed ids instead of registered ones.
inline constexpr uint32_t kVisibilityRefreshMessage = fourCharacterId("CPWR");

// The Qt main window as the window-visibility bridge sees it: shown and not minimised counts as
// visible, and the refresh goes through the window's own queue.
class QtVisibilityWindow final : public VisibilityWindow {
public:
    explicit QtVisibilityWindow(QtNativeWindow& window) : _window(&window) {}

    bool isVisible() override;
    uint32_t registerRefreshMessage() override { return kVisibilityRefreshMessage; }
    bool postRefresh(uint32_t message) override;

private:
    QPointer<QtNativeWindow> _window;
};

}  // namespace trivalo::host
