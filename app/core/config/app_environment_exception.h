#pragma once

#include "base/exception.h"

namespace trivalo::config {

// A build configuration that cannot start the app: a required key is missing or a value is
// malformed. message() is the bare reason; toString() is what start-up reports.
class AppEnvironmentException : public Exception {
public:
    using Exception::Exception;

    QString toString() const { return QStringLiteral("AppEnvironmentException: ") + message(); }
};

// A configuration value of a type its key never takes (only reachable through a hand-built map;
// the build always supplies texts). Carries no text, like the other type errors of the app.
class ConfigurationTypeError : public Exception {
public:
    ConfigurationTypeError() : Exception(QString()) {}
};

}  // namespace trivalo::config
