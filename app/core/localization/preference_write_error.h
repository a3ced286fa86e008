#pragma once

#include "base/exception.h"

namespace trivalo::localization {

// A preference holder could not store a choice. The choice stays in force for this run; the
// previously stored one comes back at the next start.
class PreferenceWriteError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace trivalo::localization
