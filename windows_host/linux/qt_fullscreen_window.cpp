/*
 * Moves a window into full screen and back, recording on entry whether it was maximised and its
 * geometry for the way out. Each call asks the stored function for the window again, since it may
 * not exist at that moment.
 */
#include "qt_fullscreen_window.h"

namespace trivalo::host {

bool QtFullscreenWindow::exists() const { return _window && _window() != nullptr; }

bool QtFullscreenWindow::isMinimised() const {
    const QWindow* window = _window ? _window() : nullptr;
    return window != nullptr && (window->windowStates() & Qt::WindowMinimized);
}

bool QtFullscreenWindow::enterFullscreen() {
    QWindow* window = _window ? _window() : nullptr;
    if (window == nullptr) return false;
    _savedMaximised = (window->windowStates() & Qt::WindowMaximized) != 0;
    // A maximised window's own geometry is the screen's; the normal one is what leaving restores.
    _savedGeometry = window->geometry();
    window->showFullScreen();
    return true;
}

bool QtFullscreenWindow::leaveFullscreen() {
    QWindow* window = _window ? _window() : nullptr;
    if (window == nullptr) return false;
    if (_savedMaximised) {
        window->showMaximized();
    } else {
        // Full screen has to end first, so that the saved rectangle is applied to a normal window.
        window->showNormal();
        window->setGeometry(_savedGeometry);
    }
    return true;
}

}  // namespace trivalo::host
