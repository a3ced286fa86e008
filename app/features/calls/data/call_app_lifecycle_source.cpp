/*
 * Reduces the app's lifecycle states to one foreground flag and calls the registered listeners
 * when it flips. The constructor reads the current state, then subscribes; later states reach
 * changed(), which updates the flag before calling listeners in registration order. After disposal
 * the flag keeps its last value.
 */
#include "features/calls/data/call_app_lifecycle_source.h"

#include <utility>

namespace trivalo::calls {

QuorvelCallAndroidAppLifecycleSource::QuorvelCallAndroidAppLifecycleSource(platform::AppLifecycle* lifecycle)
    : _lifecycle(lifecycle) {
    if (!lifecycle) return;
    _foreground = lifecycle->state() == platform::AppLifecycleState::resumed;
    // The slot holds a raw this but is tied only to the lifecycle object's lifetime, so the
    // destructor must disconnect it.
    _connection = QObject::connect(lifecycle, &platform::AppLifecycle::stateChanged, lifecycle,
                                   [this](platform::AppLifecycleState state) { changed(state); });
}

QuorvelCallAndroidAppLifecycleSource::~QuorvelCallAndroidAppLifecycleSource() { QObject::disconnect(_connection); }

std::function<void()> QuorvelCallAndroidAppLifecycleSource::listen(std::function<void()> listener) {
    if (_disposed || !listener) return [] {};
    const auto key = _listeners->nextKey++;
    _listeners->entries.emplace(key, std::move(listener));
    const std::weak_ptr<Listeners> weak = _listeners;
    auto removed = std::make_shared<bool>(false);
    return [weak, key, removed] {
        if (*removed) return;
        *removed = true;
        // Keys are not reused, so a late removal cannot erase another registration.
        if (const auto listeners = weak.lock()) listeners->entries.erase(key);
    };
}

void QuorvelCallAndroidAppLifecycleSource::dispose() {
    if (_disposed) return;
    _disposed = true;
    QObject::disconnect(_connection);
    _listeners->entries.clear();
}

void QuorvelCallAndroidAppLifecycleSource::changed(platform::AppLifecycleState state) {
    if (_disposed) return;
    const bool foreground = state == platform::AppLifecycleState::resumed;
    // A move between two states other than resumed leaves the flag false and calls nobody.
    if (foreground == _foreground) return;
    _foreground = foreground;
    // A listener that registers or removes another during this pass changes nothing for it.
    const auto listeners = _listeners->entries;
    for (const auto& [key, listener] : listeners) listener();
}

}  // namespace trivalo::calls
