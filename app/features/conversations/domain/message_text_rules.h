#pragma once

#include "base/json_reading.h"

#include <QString>

#include <cstdint>

namespace trivalo::conversations {

// Character-level checks shared by the message records. They test the whole text, so a trailing
// line break never slips through the way an end-of-line anchor would let it.

// Exactly `length` characters, each 0-9 or a-f.
bool isLowerHex(const QString& text, qsizetype length);
// 24 lower-case hex digits: a server object id.
inline bool isObjectIdText(const QString& text) { return isLowerHex(text, 24); }
// A lower-case UUID version 4 with the RFC 4122 variant.
bool isLowerCaseUuidV4(const QString& text);

// A local send count: missing or null gives 0, a number is cut toward zero (saturating at the 64-bit
// limits), and any other value is a type error.
std::int64_t readRetryCount(const formatting::Json& object);

}  // namespace trivalo::conversations
