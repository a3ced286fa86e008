/*
 * Reports the window's visibility as a presence wish until ended. The constructor registers the
 * wish with the last known visibility and then subscribes; later changes pass through
 * visibilityChanged, which updates the wish before it asks for a reconcile.
 */
#include "features/conversations/application/own_presence_lifecycle.h"

#include <utility>

namespace trivalo::conversations {

OwnPresenceLifecycle::OwnPresenceLifecycle(Dependencies dependencies) : _d(std::move(dependencies)) {
    _wish = _d.registerWish(_d.visibility->last() == true);
    connect(_d.visibility, &WindowsPresenceVisibility::changed, this, &OwnPresenceLifecycle::visibilityChanged);
    if (_d.lifecycle) {
        connect(_d.lifecycle, &platform::AppLifecycle::stateChanged, this, [this](platform::AppLifecycleState state) {
            if (_ended || state != platform::AppLifecycleState::resumed) return;
            _d.visibility->resample();
            if (_d.reconcilePresence) _d.reconcilePresence();
        });
    }
}

OwnPresenceLifecycle::~OwnPresenceLifecycle() { end(); }

void OwnPresenceLifecycle::visibilityChanged(std::optional<bool> visible) {
    if (_ended) return;
    const bool shown = visible == true;
    if (_wish.update) _wish.update(shown);
    if (shown && _d.reconcilePresence) _d.reconcilePresence();
}

void OwnPresenceLifecycle::end() {
    if (_ended) return;
    // Set before the disconnects and the cancel, so a call arriving while they run already finds
    // the object ended, and the destructor's call after an explicit end() does nothing.
    _ended = true;
    disconnect(_d.visibility, nullptr, this, nullptr);
    if (_d.lifecycle) disconnect(_d.lifecycle, nullptr, this, nullptr);
    if (_wish.cancel) _wish.cancel();
}

}  // namespace trivalo::conversations
