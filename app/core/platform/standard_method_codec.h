#pragma once

#include "core/platform/channel_exceptions.h"
#include "core/platform/encodable_value.h"
#include "core/platform/method_call.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace trivalo::platform {

// Method calls and their answers over the standard codec:
//   call    = method name (string) + arguments (any value)
//   success = byte 0 + result
//   error   = byte 1 + code (string) + message (string or null) + details (any)
// "Not implemented" is not an envelope at all: it is an empty reply.
class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    // Throws CodecException for malformed bytes or a method name that is not a string.
    static MethodCall decodeMethodCall(const QByteArray& message);

    static QByteArray encodeSuccessEnvelope(const EncodableValue& result);
    static QByteArray encodeErrorEnvelope(const QString& code, const std::optional<QString>& message = std::nullopt,
                                          const EncodableValue& details = {});

    // The error envelope a failed handler answers with: a thrown PlatformException keeps its code,
    // message and details; anything else becomes code "error" with its text, or `fallbackMessage`.
    static QByteArray encodeErrorEnvelopeFor(std::exception_ptr failure, const QString& fallbackMessage);

    // The result of a success envelope; throws PlatformException for an error envelope and
    // CodecException for anything that is neither.
    static EncodableValue decodeEnvelope(const QByteArray& envelope);
};

}  // namespace trivalo::platform
