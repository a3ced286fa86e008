/*
 * Makes GoogleTest print EncodableValue readably in failure messages and brings the event-loop
 * waiting helpers into trivalo::platform.
 */
#pragma once

#include "core/platform/encodable_value.h"
#include "support/task_waiting.h"

#include <ostream>

namespace trivalo::platform {

// GoogleTest finds this by argument-dependent lookup, so it must stay in EncodableValue's own
// namespace.
inline void PrintTo(const EncodableValue& value, std::ostream* out) {
    *out << value.debugString().toStdString();
}

using testing::pumpTurns;
using testing::pumpUntil;
using testing::waitForTask;

}  // namespace trivalo::platform
