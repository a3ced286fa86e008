#pragma once

#include "base/exception.h"
#include "base/instant.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Strict readers and small writers shared by every wire record. Records read JSON types strictly:
// a text is a JSON string, an integer a JSON number written without fraction or exponent (3.0 and
// 1e3 are not integers), a boolean a JSON boolean.
namespace trivalo::formatting {

using Json = nlohmann::ordered_json;

// A record broke one of its rules. The message is the short English developer text of that rule
// ("Invalid poll.", "Invalid " + key + "."); callers that drop unusable input catch this type.
class FormatException : public Exception {
public:
    explicit FormatException(QString message) : Exception(std::move(message)) {}
};

// A field read without a rule held a value of the wrong JSON type. It carries no text on purpose:
// callers treat it as a fault of the input's shape, not as a rule they can report, and must be able
// to tell it apart from FormatException (a page reader skips the one but not the other).
class JsonTypeError : public Exception {
public:
    JsonTypeError() : Exception(QString()) {}
};

// A value built in code broke a record's invariant (a programming fault of the caller).
class ArgumentError : public Exception {
public:
    explicit ArgumentError(QString message) : Exception(std::move(message)) {}
};

// "Invalid " + key + ".", the text of every rule that names no other.
QString invalidKeyText(std::string_view key);

// --- Text from outside the process ---------------------------------------------------------------

// How many arrays and objects outside JSON may hold open at once. Copying, comparing or writing a
// tree recurses once per level, so a reply nested tens of thousands of levels deep would overflow
// the stack long after it was parsed; it is refused before any tree is built instead.
inline constexpr int maxJsonNesting = 256;

// False when some point of `text` lies inside more than `maxNesting` open arrays and objects. One
// pass over the bytes that counts brackets outside strings; it says nothing else about the text.
bool nestsWithin(std::string_view text, int maxNesting = maxJsonNesting) noexcept;

// `text` read as one JSON value, or nothing when it is not JSON or nests deeper than `maxNesting`.
// Every text from outside the process (server replies, realtime packets, the secure store's
// records, the preferences file) is read through here; each caller turns nothing into its own error.
std::optional<Json> parseJson(std::string_view text, int maxNesting = maxJsonNesting);
inline std::optional<Json> parseJson(const QByteArray& bytes, int maxNesting = maxJsonNesting) {
    return parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())), maxNesting);
}

// --- Shapes and values -------------------------------------------------------------------------

bool isText(const Json& value) noexcept;
// A JSON number without fraction or exponent that fits a signed 64-bit integer.
bool isInteger(const Json& value) noexcept;
bool isBoolean(const Json& value) noexcept;
std::optional<std::int64_t> integerValue(const Json& value) noexcept;

// The object itself; a value that is not a JSON object raises JsonTypeError (the caller handed a
// reader something that is not a record at all).
const Json& requireObject(const Json& value);
// The value under `key`, or nullptr when the key is missing. `object` must be a JSON object.
const Json* findField(const Json& object, std::string_view key) noexcept;
bool hasKey(const Json& object, std::string_view key) noexcept;
// Missing or JSON null.
bool isAbsent(const Json& object, std::string_view key) noexcept;

// UTF-8 JSON text to QString and back.
QString toQString(const Json& text);
std::string toUtf8(const QString& text);

// --- Text measures ------------------------------------------------------------------------------

// Wire lengths count UTF-16 code units unless a rule says code points.
inline qsizetype utf16Length(const QString& text) noexcept { return text.size(); }
qsizetype codePointLength(const QString& text) noexcept;
// Removes leading and trailing white space as the wire rules define it (the Unicode white-space
// characters and the byte-order mark U+FEFF, which QString::trimmed keeps).
QString trimText(const QString& text);
bool isBlank(const QString& text);

// --- Readers with a rule: each failure raises FormatException with the given text, or with
// "Invalid " + key + "." when none is given. -------------------------------------------------------

// A JSON string that is not blank after trimming; returned unchanged (not trimmed).
QString readRequiredText(const Json& object, std::string_view key);
QString readRequiredText(const Json& object, std::string_view key, const QString& error);
// Any JSON string, empty allowed.
QString readText(const Json& object, std::string_view key);
QString readText(const Json& object, std::string_view key, const QString& error);
// None when missing or null; otherwise any JSON string.
std::optional<QString> readNullableText(const Json& object, std::string_view key);
std::optional<QString> readNullableText(const Json& object, std::string_view key, const QString& error);
// None when missing or null; otherwise a non-blank JSON string.
std::optional<QString> readNullableNonBlankText(const Json& object, std::string_view key);
std::optional<QString> readNullableNonBlankText(const Json& object, std::string_view key,
                                                const QString& error);
// An integer; `minimum` bounds it from below.
std::int64_t readInteger(const Json& object, std::string_view key, const QString& error,
                         std::optional<std::int64_t> minimum = std::nullopt);
// None when missing or null; otherwise an integer ≥ 0.
std::optional<std::int64_t> readNullableNonNegativeInteger(const Json& object, std::string_view key);
std::optional<std::int64_t> readNullableNonNegativeInteger(const Json& object, std::string_view key,
                                                           const QString& error);
// A JSON boolean.
bool readBool(const Json& object, std::string_view key);
bool readBool(const Json& object, std::string_view key, const QString& error);
// `fallback` when missing or null; otherwise a JSON boolean.
bool readOptionalBool(const Json& object, std::string_view key, bool fallback);
bool readOptionalBool(const Json& object, std::string_view key, bool fallback, const QString& error);
// True only for JSON true; anything else, of any type, is false. Never fails.
bool readTrueOnly(const Json& object, std::string_view key) noexcept;
// A text accepted by the lenient ISO-8601 reader, returned in UTC.
Instant readRequiredInstant(const Json& object, std::string_view key);
Instant readRequiredInstant(const Json& object, std::string_view key, const QString& error);
// None when missing or null; otherwise as readRequiredInstant.
std::optional<Instant> readNullableInstant(const Json& object, std::string_view key);
std::optional<Instant> readNullableInstant(const Json& object, std::string_view key, const QString& error);
// The array under `key`; anything else fails with `error`.
const Json& readArray(const Json& object, std::string_view key, const QString& error);
// The object under `key`; anything else fails with `error`.
const Json& readObject(const Json& object, std::string_view key, const QString& error);
// Fails with `error` unless the value under `key` is missing, null or a JSON object.
void checkNullableObject(const Json& object, std::string_view key, const QString& error);

// --- Readers without a rule: a value of the wrong type raises JsonTypeError. --------------------

QString textField(const Json& object, std::string_view key);
std::optional<QString> optionalTextField(const Json& object, std::string_view key);
std::int64_t integerField(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalIntegerField(const Json& object, std::string_view key);
bool boolField(const Json& object, std::string_view key);
std::optional<bool> optionalBoolField(const Json& object, std::string_view key);

// --- Writers -------------------------------------------------------------------------------------

inline Json textJson(const QString& text) { return Json(toUtf8(text)); }
// An instant in UTC: three millisecond digits, three more only when the microseconds are not zero,
// and "Z".
inline Json instantJson(const Instant& instant) { return Json(toUtf8(instant.toUtcIso8601())); }
Json textListJson(const QStringList& texts);

// Optional keys are written only when set.
void putText(Json& object, const char* key, const QString& text);
void putOptionalText(Json& object, const char* key, const std::optional<QString>& text);
void putOptionalInteger(Json& object, const char* key, const std::optional<std::int64_t>& value);
void putOptionalBool(Json& object, const char* key, const std::optional<bool>& value);
void putOptionalInstant(Json& object, const char* key, const std::optional<Instant>& instant);

}  // namespace trivalo::formatting
