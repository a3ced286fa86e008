#pragma once

#include "host_clock.h"

namespace trivalo::host::voice {

using host::Clock;
using host::systemClock;

}  // namespace trivalo::host::voice
