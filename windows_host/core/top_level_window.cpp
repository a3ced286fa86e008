/*
 * Keeps one native window and a borrowed pointer to its child view in step. Calls such as create
 * and destroy go down to the native window, and its messages come back through messageHandler.
 * Both ways of closing, by destroy or by a Destroy message, meet in destroy, where _hasWindow
 * decides whether the native window must still be destroyed.
 */
#include "top_level_window.h"

namespace trivalo::host {

TopLevelWindow::TopLevelWindow(std::unique_ptr<NativeWindow> native) : _native(std::move(native)) {}

// Virtual calls here reach only this class: a subclass's onDestroy must have run before.
TopLevelWindow::~TopLevelWindow() { destroy(); }

bool TopLevelWindow::create(const std::string& title, int x, int y, int width, int height) {
    destroy();
    const WindowRect physical = scaleToDpi({x, y, width, height}, _native->dpiNear(x, y));
    if (!_native->create(title, physical, *this)) return false;
    // Set before onCreate, so the hook already finds a window. If the hook returns false, create
    // fails but the window stays until destroy.
    _hasWindow = true;
    _native->updateTheme();
    return onCreate();
}

void TopLevelWindow::show() {
    if (_hasWindow) _native->show();
}

void TopLevelWindow::destroy() {
    // Runs even without a window, and create calls destroy first, so a subclass's onDestroy must
    // tolerate repeated calls.
    onDestroy();
    if (!_hasWindow) return;
    // Forgotten first: the native window reports its own Destroy on the way, and that must not
    // destroy it a second time.
    _hasWindow = false;
    // Resize or Activate messages that arrive during destruction then find no child to touch.
    _child = nullptr;
    _native->destroy();
}

void TopLevelWindow::setChildContent(EngineView* child) {
    _child = child;
    if (_child == nullptr) return;
    _child->attachTo(*_native);
    const ClientSize size = _native->clientArea();
    _child->fill(size.width, size.height);
    _child->focus();
}

bool TopLevelWindow::messageHandler(const HostMessage& message) {
    switch (message.kind) {
    case HostMessageKind::Destroy:
        // With the flag already cleared, destroy only runs the hook and does not call back into
        // the closing native window.
        _hasWindow = false;
        _child = nullptr;
        destroy();
        if (_quitOnClose) _native->postQuit(0);
        return true;
    case HostMessageKind::DpiChange:
        _native->applyGeometry(message.suggested);
        return true;
    case HostMessageKind::Resize:
        if (_child != nullptr) {
            const ClientSize size = _native->clientArea();
            _child->fill(size.width, size.height);
        }
        return true;
    case HostMessageKind::Activate:
        if (_child != nullptr) _child->focus();
        return true;
    case HostMessageKind::ThemeChange:
        _native->updateTheme();
        return true;
    default:
        return false;
    }
}

}  // namespace trivalo::host
