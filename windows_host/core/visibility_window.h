#pragma once

#include <cstdint>

namespace trivalo::host {

// What the window-visibility bridge needs of the main window.
class VisibilityWindow {
public:
    virtual ~VisibilityWindow() = default;

    // The window exists, is shown and is not minimised; one covered by others or moved off the
    // screen still counts as visible.
    virtual bool isVisible() = 0;
    // The id of the bridge's refresh message, registered once; 0 when it could not be.
    virtual uint32_t registerRefreshMessage() = 0;
    // Queues the refresh message (an `Other` host message with this id, both values 0) to the
    // window, behind the message being handled; false when it could not be queued.
    virtual bool postRefresh(uint32_t message) = 0;
};

}  // namespace trivalo::host
