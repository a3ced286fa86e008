#pragma once

#include "core/state/provider.h"

#include <vector>

namespace trivalo::root {

// The local history plugged into the layers that cannot see it: the session state it follows, the
// sign-in gate's view of the controller, and the per-account appearance key of the history's
// owner (so accent, font and size are kept per account).
std::vector<state::Override> localHistoryOverrides();

}  // namespace trivalo::root
