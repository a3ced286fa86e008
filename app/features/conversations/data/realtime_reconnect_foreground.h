#pragma once

#include "core/platform/app_lifecycle.h"

#include <QMetaObject>

#include <functional>

namespace trivalo::conversations {

// Asks for a prompt reconnection each time the app comes back to the foreground (resumed after
// any other state). The reconnect policy itself limits how often that jumps the back-off.
// Typically `resume` is the realtime source's resumeConnection.
class RealtimeReconnectForeground {
public:
    RealtimeReconnectForeground(platform::AppLifecycle& lifecycle, std::function<void()> resume);
    ~RealtimeReconnectForeground();

    RealtimeReconnectForeground(const RealtimeReconnectForeground&) = delete;
    RealtimeReconnectForeground& operator=(const RealtimeReconnectForeground&) = delete;

private:
    void changed(platform::AppLifecycleState state);

    std::function<void()> _resume;
    platform::AppLifecycleState _last;
    QMetaObject::Connection _connection;
};

}  // namespace trivalo::conversations
