#pragma once

#include <stdexcept>

namespace trivalo::async {

// Misuse of an async primitive: completing a completer twice, adding to a closed stream,
// asking for the first element of a stream that ended empty.
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Work that was dropped before it ran, e.g. tasks still queued when their SerialQueue goes away.
class CancelledError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace trivalo::async
