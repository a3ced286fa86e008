#pragma once

#include "features/notifications/application/system_notice_controller.h"

namespace trivalo::notifications {

// What a controller is built with. (Filled in with the controller.)
struct SystemNoticeController::Dependencies {
    async::Clock* clock = nullptr;
};

}  // namespace trivalo::notifications
