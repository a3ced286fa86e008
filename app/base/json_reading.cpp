/*
 * Parses JSON text, reads single fields out of objects under strict type checks and writes fields
 * back. Text enters through parseJson, which measures nesting before a tree is built. The readers
 * then look a key up with findField, or with presentValue where null counts as missing, and check
 * the type before they convert. Readers that take an error text throw FormatException through
 * fail, while the plain field readers throw JsonTypeError. Overloads without an error text build
 * one from the key and forward. No state is kept between calls.
 */
#include "base/json_reading.h"

#include <limits>

namespace trivalo::formatting {

namespace {

// Looking at one UTF-16 unit is enough, since none of these characters needs a surrogate pair. The
// range ends at U+200A, so the zero-width space U+200B counts as text.
bool isTrimmedSpace(char16_t c) noexcept {
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020:
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Being noreturn, it lets a reader dereference its pointer or optional right after the check.
[[noreturn]] void fail(const QString& error) { throw FormatException(error); }

// Folds three cases into nullptr: a missing key, a null value and, through findField, a value that
// is not an object. requireObject is the check that refuses the last one.
const Json* presentValue(const Json& object, std::string_view key) noexcept {
    const Json* value = findField(object, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

}  // namespace

bool nestsWithin(std::string_view text, int maxNesting) noexcept {
    int open = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // No byte of a multi-byte UTF-8 character is a quote or a backslash: bytes are read one by one.
            if (c == '\\') {
                // Steps over the escaped character, so that \" does not end the string. A
                // backslash as the last byte just ends the loop.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The limit itself is allowed: with maxNesting 2, "[[1]]" passes and "[[[" stops at
            // its third bracket.
            if (++open > maxNesting) return false;
        } else if (c == ']' || c == '}') {
            // Bracket kinds are not matched: "[}" counts back to zero here and is left for the
            // parser to refuse.
            --open;
        }
    }
    return true;
}

std::optional<Json> parseJson(std::string_view text, int maxNesting) {
    if (!nestsWithin(text, maxNesting)) return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value, which the next line
    // turns into nothing. The text "null" is valid JSON and gives a filled optional that holds a
    // null value.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

QString invalidKeyText(std::string_view key) {
    return QStringLiteral("Invalid ") + QString::fromUtf8(key.data(), qsizetype(key.size()))
        + QLatin1Char('.');
}

bool isText(const Json& value) noexcept { return value.is_string(); }

bool isInteger(const Json& value) noexcept { return integerValue(value).has_value(); }

bool isBoolean(const Json& value) noexcept { return value.is_boolean(); }

// The unsigned test comes first because is_number_integer is also true for unsigned numbers. A
// parsed 5 is stored as unsigned and -5 as signed; 3.0 is a float and falls through to nothing.
std::optional<std::int64_t> integerValue(const Json& value) noexcept {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // Without this check 9223372036854775808, one above the signed maximum, would turn
        // negative in the cast.
        if (unsignedValue > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(unsignedValue);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

const Json& requireObject(const Json& value) {
    if (!value.is_object()) throw JsonTypeError();
    return value;
}

// The pointer leads into `object` and holds only while that object lives and gains or loses no
// keys, since ordered_json keeps its entries in a vector. A key holding null is found, so the
// result is not nullptr then.
const Json* findField(const Json& object, std::string_view key) noexcept {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool hasKey(const Json& object, std::string_view key) noexcept { return findField(object, key) != nullptr; }

bool isAbsent(const Json& object, std::string_view key) noexcept { return presentValue(object, key) == nullptr; }

// Needs a string value: get_ref throws the library's own type_error on other types, which is why
// the readers test is_string first.
QString toQString(const Json& text) {
    const auto& utf8 = text.get_ref<const std::string&>();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toUtf8(const QString& text) { return text.toStdString(); }

// A surrogate pair counts once and a lone surrogate also counts as one. The letter a followed by
// U+1F600 has size 3 and gives 2.
qsizetype codePointLength(const QString& text) noexcept {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

// For two spaces, "ab" and one space, start stops at 2 and end at 4, so mid(2, 2) is returned. In
// an all-blank text start runs up to end and the result is empty.
QString trimText(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmedSpace(text.at(start).unicode())) ++start;
    while (end > start && isTrimmedSpace(text.at(end - 1).unicode())) --end;
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

// An empty text is blank too.
bool isBlank(const QString& text) {
    for (const QChar c : text) {
        if (!isTrimmedSpace(c.unicode())) return false;
    }
    return true;
}

QString readRequiredText(const Json& object, std::string_view key) {
    return readRequiredText(object, key, invalidKeyText(key));
}

// A null value fails like a missing key, because findField returns it and is_string refuses it.
QString readRequiredText(const Json& object, std::string_view key, const QString& error) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_string()) fail(error);
    QString text = toQString(*value);
    if (isBlank(text)) fail(error);
    return text;
}

QString readText(const Json& object, std::string_view key) { return readText(object, key, invalidKeyText(key)); }

// Differs from readRequiredText only in letting empty and blank texts through; null still fails.
QString readText(const Json& object, std::string_view key, const QString& error) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_string()) fail(error);
    return toQString(*value);
}

std::optional<QString> readNullableText(const Json& object, std::string_view key) {
    return readNullableText(object, key, invalidKeyText(key));
}

// Only a missing key or null gives none; a value of another type, such as 5, is still an error.
std::optional<QString> readNullableText(const Json& object, std::string_view key, const QString& error) {
    const Json* value = presentValue(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) fail(error);
    return toQString(*value);
}

std::optional<QString> readNullableNonBlankText(const Json& object, std::string_view key) {
    return readNullableNonBlankText(object, key, invalidKeyText(key));
}

std::optional<QString> readNullableNonBlankText(const Json& object, std::string_view key,
                                                const QString& error) {
    // A blank text is an error here and is not turned into none, so "" and null have different
    // outcomes.
    auto text = readNullableText(object, key, error);
    if (text && isBlank(*text)) fail(error);
    return text;
}

std::int64_t readInteger(const Json& object, std::string_view key, const QString& error,
                         std::optional<std::int64_t> minimum) {
    const Json* value = findField(object, key);
    const auto number = value == nullptr ? std::nullopt : integerValue(*value);
    // The minimum is inclusive: with 0, the value 0 passes and -1 fails. Missing, wrongly typed
    // and too small values all share one error.
    if (!number || (minimum && *number < *minimum)) fail(error);
    return *number;
}

std::optional<std::int64_t> readNullableNonNegativeInteger(const Json& object, std::string_view key) {
    return readNullableNonNegativeInteger(object, key, invalidKeyText(key));
}

std::optional<std::int64_t> readNullableNonNegativeInteger(const Json& object, std::string_view key,
                                                           const QString& error) {
    // Absence has to be settled first, since readInteger treats null as a failure.
    if (isAbsent(object, key)) return std::nullopt;
    return readInteger(object, key, error, 0);
}

bool readBool(const Json& object, std::string_view key) { return readBool(object, key, invalidKeyText(key)); }

bool readBool(const Json& object, std::string_view key, const QString& error) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_boolean()) fail(error);
    return value->get<bool>();
}

bool readOptionalBool(const Json& object, std::string_view key, bool fallback) {
    return readOptionalBool(object, key, fallback, invalidKeyText(key));
}

// The fallback covers absence only; the string "true" or the number 1 fails.
bool readOptionalBool(const Json& object, std::string_view key, bool fallback, const QString& error) {
    const Json* value = presentValue(object, key);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) fail(error);
    return value->get<bool>();
}

bool readTrueOnly(const Json& object, std::string_view key) noexcept {
    const Json* value = findField(object, key);
    // The type test must precede get<bool>(), which throws on other types and would end the
    // program inside a noexcept function.
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

Instant readRequiredInstant(const Json& object, std::string_view key) {
    return readRequiredInstant(object, key, invalidKeyText(key));
}

Instant readRequiredInstant(const Json& object, std::string_view key, const QString& error) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_string()) fail(error);
    const auto instant = Instant::parseIso8601(toQString(*value));
    if (!instant) fail(error);
    // toUtc changes how the instant is held, not the moment. A text without a zone was read as
    // local time, so on a computer one hour ahead of UTC 12:00 becomes 11:00 UTC.
    return instant->toUtc();
}

std::optional<Instant> readNullableInstant(const Json& object, std::string_view key) {
    return readNullableInstant(object, key, invalidKeyText(key));
}

std::optional<Instant> readNullableInstant(const Json& object, std::string_view key, const QString& error) {
    if (isAbsent(object, key)) return std::nullopt;
    return readRequiredInstant(object, key, error);
}

// The reference points into `object`, so it must not outlive it. An empty array is accepted.
const Json& readArray(const Json& object, std::string_view key, const QString& error) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_array()) fail(error);
    return *value;
}

const Json& readObject(const Json& object, std::string_view key, const QString& error) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_object()) fail(error);
    return *value;
}

// Checks the shape only; the caller fetches the value itself and still has to handle a missing key
// or null.
void checkNullableObject(const Json& object, std::string_view key, const QString& error) {
    const Json* value = presentValue(object, key);
    if (value != nullptr && !value->is_object()) fail(error);
}

// Accepts the same values as readText, but the exception names neither the key nor a rule.
QString textField(const Json& object, std::string_view key) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_string()) throw JsonTypeError();
    return toQString(*value);
}

std::optional<QString> optionalTextField(const Json& object, std::string_view key) {
    const Json* value = presentValue(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) throw JsonTypeError();
    return toQString(*value);
}

// An integer too large for 64 signed bits raises JsonTypeError as well, since integerValue gives
// nothing for it.
std::int64_t integerField(const Json& object, std::string_view key) {
    const Json* value = findField(object, key);
    const auto number = value == nullptr ? std::nullopt : integerValue(*value);
    if (!number) throw JsonTypeError();
    return *number;
}

std::optional<std::int64_t> optionalIntegerField(const Json& object, std::string_view key) {
    if (isAbsent(object, key)) return std::nullopt;
    return integerField(object, key);
}

bool boolField(const Json& object, std::string_view key) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_boolean()) throw JsonTypeError();
    return value->get<bool>();
}

// Keeps three outcomes apart: none for missing or null, and the stored true or false.
std::optional<bool> optionalBoolField(const Json& object, std::string_view key) {
    if (isAbsent(object, key)) return std::nullopt;
    return boolField(object, key);
}

Json textListJson(const QStringList& texts) {
    // Starts as an explicit array because a default Json is null, and an empty list would then be
    // written as null instead of [].
    Json list = Json::array();
    for (const QString& text : texts) list.push_back(toUtf8(text));
    return list;
}

// Replaces a value already under the key, or appends the key at the end, since ordered_json keeps
// insertion order. Empty text is written too.
void putText(Json& object, const char* key, const QString& text) { object[key] = toUtf8(text); }

// When unset, the object is left untouched, so a value already stored under the key stays.
void putOptionalText(Json& object, const char* key, const std::optional<QString>& text) {
    if (text) object[key] = toUtf8(*text);
}

void putOptionalInteger(Json& object, const char* key, const std::optional<std::int64_t>& value) {
    if (value) object[key] = *value;
}

void putOptionalBool(Json& object, const char* key, const std::optional<bool>& value) {
    // Tests whether the optional is set, not its value, so false is written; likewise
    // putOptionalInteger writes 0.
    if (value) object[key] = *value;
}

// Microseconds are kept in the text, so readNullableInstant gets the same moment back, held in
// UTC.
void putOptionalInstant(Json& object, const char* key, const std::optional<Instant>& instant) {
    if (instant) object[key] = toUtf8(instant->toUtcIso8601());
}

}  // namespace trivalo::formatting
