#pragma once

#include <QString>

#include <cstdint>

namespace trivalo::history {

inline constexpr std::int64_t kMaxTimeMs = 253402300799999;     // 9999-12-31T23:59:59.999Z
inline constexpr std::int64_t kMaxSafeInteger = 9007199254740991;  // 2^53 - 1

// The value rules every stored record checks; each throws HistoryException with its own code.
void requireIdentifier(const QString& value);            // "invalid_id"
void requireCursor(const QString& value);                // "invalid_cursor"
void requireTime(std::int64_t milliseconds);             // "invalid_time"
void requireVersion(std::int64_t version);               // "invalid_version"
void requireChangeRevision(std::int64_t revision);       // "invalid_change_revision"
void requireServerEpoch(const QString& value);           // "invalid_server_epoch"
void requireFeedCursor(const QString& value);            // "invalid_feed_cursor"

bool isIdentifier(const QString& value);

}  // namespace trivalo::history
