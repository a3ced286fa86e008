#pragma once

#include "bridge_slots.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace trivalo::host {

// Serves the main window's visibility to the app: "trivalo/window_visibility" answers
// "snapshot" with {"protocolVersion": 1, "sequence", "visible"}, and
// "trivalo/window_visibility/events" sends the same map whenever the visibility changes. The
// sequence grows with every report, snapshot or event, so the app can tell which is newer.
// The window counts as visible while it exists, is shown and is not minimised; the platform
// layer answers that through `isVisible`, and the bridge asks again on every window message
// that may change it. It never consumes a message.
class WindowVisibilityBridge final : public WindowMessageHook {
public:
    static inline const QString methodChannelName = QStringLiteral("trivalo/window_visibility");
    static inline const QString eventChannelName = QStringLiteral("trivalo/window_visibility/events");
    static constexpr std::int64_t protocolVersion = 1;

    WindowVisibilityBridge(platform::BinaryMessenger& messenger, std::function<bool()> isVisible);
    ~WindowVisibilityBridge() override;

    bool handleWindowMessage(const HostMessage& message) override;

private:
    struct State;

    platform::BinaryMessenger& _messenger;
    std::shared_ptr<State> _state;
};

}  // namespace trivalo::host
