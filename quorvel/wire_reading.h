#pragma once

#include "core/platform/encodable_value.h"

#include <QString>

#include <cstdint>
#include <optional>

// Strict readers of engine replies and events. Each throws QuorvelFormatException naming the key
// when a value is missing or of another type, so a reply of the wrong shape fails the whole
// operation instead of building half an object.
namespace trivalo::quorvel::wire {

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;

[[noreturn]] void fail(const QString& what);

const EncodableMap& asMap(const EncodableValue& value, const QString& what);
const EncodableList& asList(const EncodableValue& value, const QString& what);

const EncodableMap& requireMap(const EncodableMap& map, const char* key);
const EncodableList& requireList(const EncodableMap& map, const char* key);
QString requireText(const EncodableMap& map, const char* key);
bool requireBool(const EncodableMap& map, const char* key);
int64_t requireInt(const EncodableMap& map, const char* key);
// An integer or a floating-point number.
double requireNumber(const EncodableMap& map, const char* key);

// Absent or null gives none; any other type than the named one fails.
std::optional<QString> optionalText(const EncodableMap& map, const char* key);
std::optional<int64_t> optionalInt(const EncodableMap& map, const char* key);
std::optional<bool> optionalBool(const EncodableMap& map, const char* key);
std::optional<double> optionalNumber(const EncodableMap& map, const char* key);
const EncodableMap* optionalMap(const EncodableMap& map, const char* key);
const EncodableList* optionalList(const EncodableMap& map, const char* key);

// The reply itself as a map (a null or other reply fails).
const EncodableMap& replyMap(const EncodableValue& reply, const char* operation);

}  // namespace trivalo::quorvel::wire
