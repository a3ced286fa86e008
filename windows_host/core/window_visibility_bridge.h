#pragma once

#include "bridge_slots.h"
#include "visibility_window.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace trivalo::host {

// Serves the main window's visibility to the app: "trivalo/window_visibility" answers
// "snapshot" with {"protocolVersion": 1, "sequence", "visible"}, and
// "trivalo/window_visibility/events" sends the same map when a listener joins and whenever the
// visibility changes. The sequence grows with every report, snapshot or event, so the app can
// tell which is newer. Size, show and position messages only queue one refresh message, judged
// when it arrives: a burst of them (a drag) gives at most one event, and none without a change.
// It consumes only its own refresh message.
class WindowVisibilityBridge final : public WindowMessageHook {
public:
    static inline const QString methodChannelName = QStringLiteral("trivalo/window_visibility");
    static inline const QString eventChannelName = QStringLiteral("trivalo/window_visibility/events");
    static constexpr std::int32_t protocolVersion = 1;

    WindowVisibilityBridge(platform::BinaryMessenger& messenger, std::unique_ptr<VisibilityWindow> window);
    // Removes both handlers; the stream is left open and gets no last event.
    ~WindowVisibilityBridge() override;

    bool handleWindowMessage(const HostMessage& message) override;

private:
    struct State;

    platform::BinaryMessenger& _messenger;
    std::shared_ptr<State> _state;
};

}  // namespace trivalo::host
