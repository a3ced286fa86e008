/*
 * Turns loosely typed engine values into C++ types, or throws. The required readers go through
 * present, which rejects an absent or null entry, and the optional ones go through presentOrNone,
 * which lets both pass as none. The stored type is then checked with getIf, and a mismatch ends in
 * wrongType. Failures end in fail, so callers meet a single exception type whose text names the
 * key or the value's role.
 */
#include "quorvel/wire_reading.h"

#include "quorvel/quorvel_errors.h"

namespace trivalo::quorvel::wire {

namespace {

QString keyName(const char* key) {
    return QStringLiteral("\"%1\"").arg(QString::fromUtf8(key));
}

// An absent key and a key holding null give the same "Missing" text. The result refers into the
// map, so the map must outlive it.
const EncodableValue& present(const EncodableMap& map, const char* key) {
    const EncodableValue* value = map.find(EncodableValue(key));
    if (!value || value->isNull()) {
        fail(QStringLiteral("Missing %1").arg(keyName(key)));
    }
    return *value;
}

// Folds absent and null into nullptr, so the callers need one test before they look at the type.
const EncodableValue* presentOrNone(const EncodableMap& map, const char* key) {
    const EncodableValue* value = map.find(EncodableValue(key));
    return value && !value->isNull() ? value : nullptr;
}

// Being noreturn, it lets callers dereference their pointer right after the check. For key "id"
// and "a text" the message reads: Expected a text at "id".
[[noreturn]] void wrongType(const char* key, const char* expected) {
    fail(QStringLiteral("Expected %1 at %2").arg(QString::fromUtf8(expected), keyName(key)));
}

}  // namespace

void fail(const QString& what) {
    throw QuorvelFormatException(what);
}

// For values that have no key of their own, such as a whole reply; the caller words what the value
// was meant to be.
const EncodableMap& asMap(const EncodableValue& value, const QString& what) {
    const auto* map = value.getIf<EncodableMap>();
    if (!map) fail(QStringLiteral("Expected a map as %1").arg(what));
    return *map;
}

const EncodableList& asList(const EncodableValue& value, const QString& what) {
    const auto* list = value.getIf<EncodableList>();
    if (!list) fail(QStringLiteral("Expected a list as %1").arg(what));
    return *list;
}

// Returns a reference to the nested map, not a copy, so it is valid only while the outer map lives
// unchanged.
const EncodableMap& requireMap(const EncodableMap& map, const char* key) {
    const auto* value = present(map, key).getIf<EncodableMap>();
    if (!value) wrongType(key, "a map");
    return *value;
}

const EncodableList& requireList(const EncodableMap& map, const char* key) {
    const auto* value = present(map, key).getIf<EncodableList>();
    if (!value) wrongType(key, "a list");
    return *value;
}

QString requireText(const EncodableMap& map, const char* key) {
    const auto* value = present(map, key).getIf<QString>();
    if (!value) wrongType(key, "a text");
    return *value;
}

bool requireBool(const EncodableMap& map, const char* key) {
    const auto* value = present(map, key).getIf<bool>();
    if (!value) wrongType(key, "a boolean");
    return *value;
}

// Strict about the stored type: a floating-point 3.0 fails here, while requireNumber takes it.
int64_t requireInt(const EncodableMap& map, const char* key) {
    const auto* value = present(map, key).getIf<int64_t>();
    if (!value) wrongType(key, "an integer");
    return *value;
}

// Tries the integer first, so a stored 5 comes back as 5.0. Integers beyond 2^53 may be rounded by
// the conversion.
double requireNumber(const EncodableMap& map, const char* key) {
    const EncodableValue& value = present(map, key);
    if (const auto* integer = value.getIf<int64_t>()) return static_cast<double>(*integer);
    if (const auto* real = value.getIf<double>()) return *real;
    // No return follows because wrongType never comes back.
    wrongType(key, "a number");
}

std::optional<QString> optionalText(const EncodableMap& map, const char* key) {
    const EncodableValue* value = presentOrNone(map, key);
    if (!value) return std::nullopt;
    const auto* text = value->getIf<QString>();
    if (!text) wrongType(key, "a text");
    return *text;
}

std::optional<int64_t> optionalInt(const EncodableMap& map, const char* key) {
    const EncodableValue* value = presentOrNone(map, key);
    if (!value) return std::nullopt;
    const auto* integer = value->getIf<int64_t>();
    if (!integer) wrongType(key, "an integer");
    return *integer;
}

std::optional<bool> optionalBool(const EncodableMap& map, const char* key) {
    const EncodableValue* value = presentOrNone(map, key);
    if (!value) return std::nullopt;
    const auto* flag = value->getIf<bool>();
    if (!flag) wrongType(key, "a boolean");
    return *flag;
}

// Once the entry is known to be there, requireNumber does the type check, so both accept the same
// two number types.
std::optional<double> optionalNumber(const EncodableMap& map, const char* key) {
    if (!presentOrNone(map, key)) return std::nullopt;
    return requireNumber(map, key);
}

const EncodableMap* optionalMap(const EncodableMap& map, const char* key) {
    const EncodableValue* value = presentOrNone(map, key);
    if (!value) return nullptr;
    const auto* inner = value->getIf<EncodableMap>();
    if (!inner) wrongType(key, "a map");
    return inner;
}

const EncodableList* optionalList(const EncodableMap& map, const char* key) {
    const EncodableValue* value = presentOrNone(map, key);
    if (!value) return nullptr;
    const auto* inner = value->getIf<EncodableList>();
    if (!inner) wrongType(key, "a list");
    return inner;
}

const EncodableMap& replyMap(const EncodableValue& reply, const char* operation) {
    return asMap(reply, QStringLiteral("the reply to %1").arg(QString::fromUtf8(operation)));
}

}  // namespace trivalo::quorvel::wire
