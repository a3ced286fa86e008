/*
 * Answers visibility queries straight from the Qt window and turns a refresh request into an Other
 * message whose platformId carries the id, queued for a later turn.
 */
#include "qt_visibility_window.h"

namespace trivalo::host {

bool QtVisibilityWindow::isVisible() {
    const QQuickWindow* shown = _window ? _window->quickWindow() : nullptr;
    return shown != nullptr && shown->isVisible() && !(shown->windowStates() & Qt::WindowMinimized);
}

bool QtVisibilityWindow::postRefresh(uint32_t message) {
    if (!_window || !_window->isAlive()) return false;
    HostMessage refresh = HostMessage::of(HostMessageKind::Other);
    refresh.platformId = message;
    _window->postMessage(refresh);
    return true;
}

}  // namespace trivalo::host
