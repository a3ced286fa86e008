#pragma once

#include "host_message.h"

namespace trivalo::host {

// Lets a bridge look at a window message before the engine does. Returning true consumes it:
// nothing further down the main window's chain sees it.
class WindowMessageHook {
public:
    virtual ~WindowMessageHook() = default;
    virtual bool handleWindowMessage(const HostMessage& message) = 0;
};

}  // namespace trivalo::host
