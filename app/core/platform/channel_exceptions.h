#pragma once

#include "core/platform/encodable_value.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace trivalo::platform {

// Bytes that are not a well-formed standard-codec message, or a value that cannot be encoded.
class CodecException : public std::runtime_error {
public:
    explicit CodecException(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The other side answered a method call (or an event stream) with an error.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, std::optional<QString> message = std::nullopt, EncodableValue details = {})
        : std::runtime_error(describe(code, message).toStdString()),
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
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

}  // namespace trivalo::platform
