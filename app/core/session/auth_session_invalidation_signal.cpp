#include "core/session/auth_session_invalidation_signal.h"

#include <algorithm>

namespace trivalo::auth {

void AuthSessionInvalidationSignal::addListener(Key key, std::function<void()> callback) {
    if (hasListener(key)) {
        return;
    }
    _listeners.push_back({key, std::move(callback)});
}

void AuthSessionInvalidationSignal::removeListener(Key key) {
    std::erase_if(_listeners, [key](const Entry& entry) { return entry.key == key; });
}

bool AuthSessionInvalidationSignal::hasListener(Key key) const {
    return std::any_of(_listeners.begin(), _listeners.end(),
                       [key](const Entry& entry) { return entry.key == key; });
}

void AuthSessionInvalidationSignal::invalidate() {
    // A snapshot: a callback that removes another one must not stop it from hearing this call.
    const std::vector<Entry> snapshot = _listeners;
    for (const Entry& entry : snapshot) {
        if (entry.callback) {
            entry.callback();
        }
    }
}

}  // namespace trivalo::auth
