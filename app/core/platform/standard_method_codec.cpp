/*
 * Frames method calls and replies on top of the standard codec. Each encoder runs one writer over
 * a fresh buffer and each decoder one reader over the whole message, so the leading name or kind
 * byte counts towards the alignment of doubles behind it. An error travels as an exception at both
 * ends: encodeErrorEnvelopeFor turns a caught one into bytes, and decodeEnvelope throws it again
 * as PlatformException.
 */
#include "core/platform/standard_method_codec.h"

#include "core/platform/standard_codec.h"

namespace trivalo::platform {

namespace {

constexpr quint8 envelopeSuccess = 0;
constexpr quint8 envelopeError = 1;

void expectEnd(const StandardCodecReader& reader, const char* what) {
    if (!reader.atEnd()) {
        throw CodecException(QStringLiteral("%1 unexpected bytes after the %2.")
                                 .arg(reader.remaining())
                                 .arg(QLatin1String(what)));
    }
}

}  // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    StandardCodecWriter writer(out);
    writer.writeValue(call.method);
    // Uses the same writer as the name. Encoding the arguments separately and joining the bytes
    // would pad their doubles from the wrong origin.
    writer.writeValue(call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& message) {
    StandardCodecReader reader(message);
    const EncodableValue method = reader.readValue();
    const QString* name = method.getIf<QString>();
    if (!name) {
        throw CodecException(QStringLiteral("Method call does not start with a method name."));
    }
    // name points into method, which has to stay alive until the copy here. Braces evaluate left
    // to right, and the reader already stands behind the name.
    MethodCall call{*name, reader.readValue()};
    expectEnd(reader, "method call");
    return call;
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) {
    QByteArray out;
    StandardCodecWriter writer(out);
    // With a double as result, the kind byte and type byte fill offsets 0 and 1, so 6 bytes of
    // padding follow and the payload starts at 8.
    writer.writeByte(envelopeSuccess);
    writer.writeValue(result);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const std::optional<QString>& message,
                                                    const EncodableValue& details) {
    QByteArray out;
    StandardCodecWriter writer(out);
    writer.writeByte(envelopeError);
    writer.writeValue(code);
    writer.writeValue(message ? EncodableValue(*message) : EncodableValue());
    writer.writeValue(details);
    return out;
}

EncodableValue StandardMethodCodec::decodeEnvelope(const QByteArray& envelope) {
    StandardCodecReader reader(envelope);
    // An empty reply throws CodecException here, so a caller has to recognise "not implemented"
    // before decoding.
    const quint8 kind = reader.readByte();
    if (kind == envelopeSuccess) {
        EncodableValue result = reader.readValue();
        expectEnd(reader, "success envelope");
        return result;
    }
    if (kind != envelopeError) {
        throw CodecException(QStringLiteral("Unknown envelope kind %1.").arg(kind));
    }
    // All three parts are read and the end is checked before the types are, so a malformed error
    // envelope surfaces as CodecException and never as a half-filled PlatformException.
    const EncodableValue code = reader.readValue();
    const EncodableValue message = reader.readValue();
    EncodableValue details = reader.readValue();
    expectEnd(reader, "error envelope");
    if (!code.is<QString>() || !(message.isNull() || message.is<QString>())) {
        throw CodecException(QStringLiteral("Error envelope with a code that is not a string or a message that is "
                                            "neither a string nor null."));
    }
    throw PlatformException(code.get<QString>(),
                            message.isNull() ? std::nullopt : std::optional<QString>(message.get<QString>()),
                            std::move(details));
}

QByteArray StandardMethodCodec::encodeErrorEnvelopeFor(std::exception_ptr failure, const QString& fallbackMessage) {
    // Rethrowing is the way to reach the type behind an exception_ptr, which must not be null. The
    // first matching handler wins, so the specific one stands before std::exception.
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformException& error) {
        return encodeErrorEnvelope(error.code(), error.message(), error.details());
    } catch (const std::exception& error) {
        return encodeErrorEnvelope(QStringLiteral("error"), QString::fromUtf8(error.what()));
    } catch (...) {
        return encodeErrorEnvelope(QStringLiteral("error"), fallbackMessage);
    }
}

}  // namespace trivalo::platform
