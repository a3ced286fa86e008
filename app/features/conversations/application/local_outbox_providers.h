#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/local_outbox_controller.h"
#include "features/conversations/application/local_outbox_hooks.h"

namespace trivalo::conversations {

// The process's outbox controller, bound to the history of the signed-in (or restoring) user
// whenever that history is open and the session state matches it.
extern const state::ControllerProvider<LocalOutboxController> localOutboxProvider;

}  // namespace trivalo::conversations
