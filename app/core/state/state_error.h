#pragma once

#include "base/exception.h"

namespace trivalo::state {

// Misuse of the provider container: a dependency cycle, a provider read outside its scope, a
// provider used after its scope closed.
class StateError : public Exception {
public:
    using Exception::Exception;
};

// A provider that depends on itself through others; the message names the whole chain.
class CircularDependencyError : public StateError {
public:
    using StateError::StateError;
};

// A provider whose scope is not open in the container it was asked from.
class ScopeError : public StateError {
public:
    using StateError::StateError;
};

}  // namespace trivalo::state
