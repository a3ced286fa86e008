/*
 * Watches the app's lifecycle and calls the given function when the app becomes resumed after
 * another state. It remembers the last state seen, so a repeated resumed signal does nothing.
 */
#include "features/conversations/data/realtime_reconnect_foreground.h"

#include <QDebug>
#include <QObject>

#include <exception>

namespace trivalo::conversations {

RealtimeReconnectForeground::RealtimeReconnectForeground(platform::AppLifecycle& lifecycle,
                                                         std::function<void()> resume)
    : _resume(std::move(resume)), _last(lifecycle.state()) {
    // The lambda holds a bare this, so the destructor must cut the connection before the lifecycle
    // can signal again.
    _connection = QObject::connect(&lifecycle, &platform::AppLifecycle::stateChanged, &lifecycle,
                                   [this](platform::AppLifecycleState state) { changed(state); });
}

RealtimeReconnectForeground::~RealtimeReconnectForeground() {
    QObject::disconnect(_connection);
}

void RealtimeReconnectForeground::changed(platform::AppLifecycleState state) {
    // Compared before _last is overwritten; the other way round it could never be true.
    const bool returned = state == platform::AppLifecycleState::resumed && _last != state;
    _last = state;
    if (!returned || !_resume) return;
    // Runs inside a Qt signal: nothing may escape.
    try {
        _resume();
    } catch (const std::exception& error) {
        qWarning() << "realtime resume failed:" << error.what();
    } catch (...) {
        qWarning() << "realtime resume failed";
    }
}

}  // namespace trivalo::conversations
