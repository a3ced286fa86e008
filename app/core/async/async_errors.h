#pragma once

#include "base/exception.h"

namespace trivalo::async {

// Misuse of an async primitive: completing a completer twice, adding to a closed stream,
// asking for the first element of a stream that ended empty.
class StateError : public Exception {
public:
    using Exception::Exception;
};

// Work that was dropped before it ran, e.g. tasks still queued when their SerialQueue goes away.
class CancelledError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace trivalo::async
