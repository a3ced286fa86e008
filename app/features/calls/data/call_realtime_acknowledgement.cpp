/*
 * Checks JSON from the realtime connection against the protocol's value rules and sorts failed
 * emits into three kinds. The readers answer none for a value that breaks a rule, so callers need
 * no exception handling for bad input. Refusals are judged in two strengths: isRefusal looks only
 * at "ok", while readBackendRefusal demands the exact shape and hands out the texts.
 */
#include "features/calls/data/call_realtime_acknowledgement.h"

#include "features/calls/domain/direct_call_records.h"
#include "features/conversations/data/realtime_exceptions.h"

#include <QRegularExpression>

namespace trivalo::calls {

using formatting::findField;
using formatting::toQString;

namespace {

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The nil and max UUIDs carry no version or variant, so they pass by their own test.
bool isAll(const QString& text, char16_t lower, char16_t upper) {
    // Relies on the caller having checked the length of 36; the loop itself would accept a shorter
    // text. Either case may appear at each position, so a mix of f and F passes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : (c != lower && c != upper)) return false;
    }
    return true;
}

}  // namespace

bool isWireCounter(const Json& value) { return wireCounter(value).has_value(); }

// Zero is a valid counter but not a valid media revision.
bool isWireMediaRevision(const Json& value) {
    const auto counter = wireCounter(value);
    return counter && *counter >= 1;
}

std::optional<std::int64_t> wireCounter(const Json& value) {
    // integerValue refuses 3.0 and 1e3: nlohmann keeps a number written with a fraction or an
    // exponent as a floating-point value even when it is whole.
    const auto number = formatting::integerValue(value);
    if (!number || *number < 0 || *number > maxWireCounter) return std::nullopt;
    return number;
}

bool isSignalingEventId(const QString& text) {
    // The fixed length also makes the reads at indexes 14 and 19 below valid.
    if (text.size() != 36) return false;
    // Neither would survive the digit checks below: the nil form has variant 0 and the max form
    // has version f.
    if (isAll(text, u'0', u'0') || isAll(text, u'f', u'F')) return true;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !isHexDigit(c)) return false;
    }
    // The first digits of the third and fourth groups. 01234567-89ab-4cde-8f01-23456789abcd has 4
    // and 8 there and passes; a 9 at index 14 or a c at index 19 would refuse it.
    const char16_t version = text.at(14).unicode();
    const char16_t variant = text.at(19).unicode();
    const bool versionValid = version >= u'0' && version <= u'8';
    const bool variantValid = variant == u'8' || variant == u'9' || variant == u'a' || variant == u'A' ||
                              variant == u'b' || variant == u'B';
    return versionValid && variantValid;
}

bool isSignalingEventId(const Json& value) { return value.is_string() && isSignalingEventId(toQString(value)); }

std::optional<Instant> readServerTimestamp(const Json& value) {
    // Compiled once and reused. The closing \z matches only at the very end, whereas $ would also
    // accept a trailing newline.
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.[0-9]+)?Z\\z"));
    if (!value.is_string()) return std::nullopt;
    const QString text = toQString(value);
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    const auto instant = Instant::parseIso8601(text);
    if (!instant) return std::nullopt;
    // The reader carries fields over (30 February is 2 March); only a text whose six numbers come
    // back unchanged names a real moment.
    const QString written = instant->toUtcIso8601();
    // The first 19 characters run from the year to the seconds, so a fraction does not take part.
    // For 2023-02-30T10:00:00.5Z, 2023-03-02T10:00:00 is compared with 2023-02-30T10:00:00 and the
    // text is refused.
    if (written.left(19) != text.left(19)) return std::nullopt;
    return instant->toUtc();
}

bool hasExactKeys(const Json& value, std::initializer_list<std::string_view> keys) {
    // Equal sizes plus the presence of each key rule out extra keys, provided that the listed keys
    // are distinct.
    if (!value.is_object() || value.size() != keys.size()) return false;
    for (const auto key : keys) {
        if (findField(value, key) == nullptr) return false;
    }
    return true;
}

std::optional<BackendRefusal> readBackendRefusal(const Json& acknowledgement) {
    // Must come before the lookups: operator[] on a const nlohmann object requires the key to
    // exist.
    if (!hasExactKeys(acknowledgement, {"ok", "code", "error"})) return std::nullopt;
    const Json& ok = acknowledgement["ok"];
    const Json& code = acknowledgement["code"];
    const Json& error = acknowledgement["error"];
    if (!ok.is_boolean() || ok.get<bool>() || !code.is_string() || !error.is_string()) return std::nullopt;
    BackendRefusal refusal{toQString(code), toQString(error)};
    const qsizetype length = formatting::utf16Length(refusal.error);
    // The limit counts UTF-16 units: 1 and 160 pass, an empty text and 161 do not.
    if (length < 1 || length > 160) return std::nullopt;
    return refusal;
}

// Looser than readBackendRefusal: {"ok": false} alone is true here but yields no BackendRefusal
// there.
bool isRefusal(const Json& acknowledgement) {
    if (!acknowledgement.is_object()) return false;
    const Json* ok = findField(acknowledgement, "ok");
    return ok != nullptr && ok->is_boolean() && !ok->get<bool>();
}

// Rethrows inside its own try to find the type, so the error does not escape. A null pointer
// throws nothing and falls through to transport.
RealtimeEmitFailureKind classifyEmitFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const conversations::RealtimeDisconnectedException&) {
        return RealtimeEmitFailureKind::disconnected;
    } catch (const conversations::RealtimeAckTimeoutException&) {
        return RealtimeEmitFailureKind::timeout;
    } catch (...) {
    }
    return RealtimeEmitFailureKind::transport;
}

}  // namespace trivalo::calls
