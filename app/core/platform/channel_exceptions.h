#pragma once

#include "core/platform/encodable_value.h"

#include <QString>

#include <optional>
#include "base/exception.h"

namespace trivalo::platform {

// Bytes that are not a well-formed standard-codec message, or a value that cannot be encoded.
class CodecException : public Exception {
public:
    using Exception::Exception;
};

// The other side answered a method call (or an event stream) with an error.
// Its own message() is the optional message the other side sent; Exception::message() describes it.
class PlatformException : public Exception {
public:
    PlatformException(QString code, std::optional<QString> message = std::nullopt, EncodableValue details = {})
        : Exception(describe(code, message)),
          _code(std::move(code)),
          _message(std::move(message)),
          _details(std::move(details)) {}

    const QString& code() const { return _code; }
    const std::optional<QString>& message() const { return _message; }
    const EncodableValue& details() const { return _details; }

private:
    static QString describe(const QString& code, const std::optional<QString>& message) {
        return message ? QStringLiteral("PlatformException(%1, %2)").arg(code, *message)
                       : QStringLiteral("PlatformException(%1)").arg(code);
    }

    QString _code;
    std::optional<QString> _message;
    EncodableValue _details;
};

// Nobody on the other side handles the method (no handler on the channel, or it said
// "not implemented").
class MissingPluginException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace trivalo::platform
