#pragma once

// Internal, included first by every header here that includes the engine's headers: a source
// compiled without the archive's check setting fails here instead of crashing at run time.

#include "rtc_base/checks.h"

#if !RTC_DCHECK_IS_ON
#error "The engine's headers need DCHECK_ALWAYS_ON: the package's archive was built with its checks on (quorvel_engine/README.md)."
#endif

#ifdef emit
#error "The engine's headers need QT_NO_KEYWORDS: sigslot.h has methods named emit (quorvel_engine/README.md)."
#endif
