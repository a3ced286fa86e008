#pragma once

#include "base/instant.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The value formats every history-sync resource shares.
namespace trivalo::conversations::history_sync {

// Stored with plans and projection cursors so a store never mixes pages of two protocols.
inline const QString streamId = QStringLiteral("history-sync-v2");
inline constexpr std::int64_t schemaVersion = 3;
inline constexpr int maxPageSize = 100;
inline constexpr std::int64_t maxSafeInteger = (std::int64_t{1} << 53) - 1;
inline constexpr int maxCursorLength = 512;
inline constexpr int maxProjectionCursorLength = 640;
// How deep an accepted body may nest below its top level.
inline constexpr int maxPayloadDepth = 20;

// 24 lowercase hexadecimal digits.
bool isObjectId(QStringView text);
// A lowercase UUID of versions 1 to 8.
bool isEpoch(QStringView text);
// "YYYY-MM-DDTHH:MM:SS.mmmZ" naming a real UTC instant whose canonical text is exactly the input.
std::optional<formatting::Instant> parseTimestamp(QStringView text);
// The canonical text of a timestamp (always milliseconds and "Z").
QString timestampText(const formatting::Instant& instant);
// 1 to maxLength characters of [A-Za-z0-9_-].
bool isCursorText(QStringView text, int maxLength);

}  // namespace trivalo::conversations::history_sync
