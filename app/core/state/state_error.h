#pragma once

#include <QString>

#include <stdexcept>

namespace trivalo::state {

// Misuse of the provider container: a dependency cycle, a provider read outside its scope, a
// provider used after its scope closed.
class StateError : public std::logic_error {
public:
    explicit StateError(const QString& message) : std::logic_error(message.toStdString()), _message(message) {}

    const QString& message() const noexcept { return _message; }

private:
    QString _message;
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
