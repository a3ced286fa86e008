/*
 * Strict readers that turn parsed JSON into typed values. Each reader checks the JSON type before
 * converting, then the range or format, and leaves through fail() on the first mismatch, so
 * callers never see a partly valid value. The nullable readers and idList build on the plain ones
 * and inherit their limits.
 */
#include "features/conversations/data/history_sync/history_sync_json.h"

#include "base/json_reading.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"
#include "trivalo_local_history/canonical_json.h"

#include <QSet>

#include <algorithm>

namespace trivalo::conversations::history_sync::detail {

// Always throws. The readers rely on this: they dereference an optional right after a failed check
// would have called it.
void fail(const QString& code) { throw HistorySyncProtocolException(code); }

// Refuses a missing required key as well as any key in neither list; an absent optional key
// passes. The result is the argument itself, not a copy, so it lives only as long as `value`.
const Json& strictObject(const Json& value,
                         std::initializer_list<std::string_view> required,
                         std::initializer_list<std::string_view> optional,
                         const QString& code) {
    if (!value.is_object()) fail(code);
    for (std::string_view key : required) {
        if (!value.contains(key)) fail(code);
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string_view key = it.key();
        const auto known = [&](std::initializer_list<std::string_view> keys) {
            return std::find(keys.begin(), keys.end(), key) != keys.end();
        };
        if (!known(required) && !known(optional)) fail(code);
    }
    return value;
}

// Both bounds are inclusive: with a minimum of 0, the values 0 and maxSafeInteger pass and -1
// fails.
std::int64_t integer(const Json& value, std::int64_t minimum, const QString& code) {
    const auto number = formatting::integerValue(value);
    if (!number || *number < minimum || *number > maxSafeInteger) fail(code);
    return *number;
}

bool boolean(const Json& value) {
    if (!value.is_boolean()) fail();
    return value.get<bool>();
}

QString text(const Json& value, qsizetype minLength, qsizetype maxLength) {
    if (!value.is_string()) fail();
    const QString result = formatting::toQString(value);
    // Lengths count UTF-16 units, so an emoji outside the basic plane counts as two.
    if (result.size() < minLength || result.size() > maxLength) fail();
    return result;
}

std::optional<QString> nullableText(const Json& value, qsizetype minLength, qsizetype maxLength) {
    // Only an explicit null gives nullopt. An empty string is still text and must satisfy
    // minLength.
    if (value.is_null()) return std::nullopt;
    return text(value, minLength, maxLength);
}

QString objectId(const Json& value, const QString& code) {
    if (!value.is_string()) fail(code);
    const QString result = formatting::toQString(value);
    if (!isObjectId(result)) fail(code);
    return result;
}

QString epoch(const Json& value, const QString& code) {
    if (!value.is_string()) fail(code);
    const QString result = formatting::toQString(value);
    if (!isEpoch(result)) fail(code);
    return result;
}

formatting::Instant timestamp(const Json& value) {
    if (!value.is_string()) fail();
    const auto instant = parseTimestamp(formatting::toQString(value));
    if (!instant) fail();
    return *instant;
}

std::optional<formatting::Instant> nullableTimestamp(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return timestamp(value);
}

// Exactly maxItems entries are allowed, and so is an empty list. Elements are left for the caller
// to check.
const Json& list(const Json& value, std::size_t maxItems) {
    if (!value.is_array() || value.size() > maxItems) fail();
    return value;
}

QStringList idList(const Json& value, std::size_t maxItems) {
    QStringList ids;
    QSet<QString> seen;
    for (const Json& item : list(value, maxItems)) {
        QString id = objectId(item);
        // A repeated id rejects the whole list instead of being dropped. Accepted ids keep their
        // order.
        if (seen.contains(id)) fail();
        // Copy into the set before the move below, which leaves `id` without a dependable value.
        seen.insert(id);
        ids.append(std::move(id));
    }
    return ids;
}

namespace {

// Only containers count: a plain value inside the deepest allowed list or object is still fine.
void checkDepthFrom(const Json& value, int depth) {
    if (!value.is_array() && !value.is_object()) return;
    // The root container has depth 0, so with a limit of 2 `[[[1]]]` passes and `[[[[]]]]` fails.
    // Stopping here also bounds the recursion.
    if (depth > maxPayloadDepth) fail();
    for (const Json& element : value) checkDepthFrom(element, depth + 1);
}

}  // namespace

void checkDepth(const Json& value) { checkDepthFrom(value, 0); }

std::string canonicalText(const Json& value) {
    try {
        // The depth was checked on the whole body; models never nest deeper than what they read.
        return history::canonicalText(value, 64);
    } catch (...) {
        // Whatever the canonicaliser throws becomes the same protocol exception the readers use,
        // so callers handle one type.
        fail();
    }
}

}  // namespace trivalo::conversations::history_sync::detail
