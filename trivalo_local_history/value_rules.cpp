/*
 * Checks single values and throws a HistoryException with a code specific to the kind of value;
 * nothing is trimmed or corrected on the way. Text limits count UTF-8 bytes, not characters. The
 * functions keep no state, so callers may run them in any order.
 */
#include "trivalo_local_history/value_rules.h"

#include "trivalo_local_history/history_exception.h"

namespace trivalo::history {

namespace {

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

qsizetype utf8Size(const QString& value) { return value.toUtf8().size(); }

bool isLowerHex(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

}  // namespace

// The 256 limit is in bytes: 256 ASCII characters fit, but only 128 two-byte ones.
bool isIdentifier(const QString& value) {
    if (value.isEmpty() || value != value.trimmed() || utf8Size(value) > 256) return false;
    for (const QChar c : value) {
        if (c.unicode() <= 0x1F || c.unicode() == 0x7F) return false;
    }
    return true;
}

void requireIdentifier(const QString& value) {
    if (!isIdentifier(value)) fail("invalid_id");
}

void requireCursor(const QString& value) {
    if (value.isEmpty() || utf8Size(value) > 4096 || value.contains(QChar(0))) fail("invalid_cursor");
}

void requireTime(std::int64_t milliseconds) {
    if (milliseconds < 0 || milliseconds > kMaxTimeMs) fail("invalid_time");
}

void requireVersion(std::int64_t version) {
    if (version < 1 || version > kMaxSafeInteger) fail("invalid_version");
}

// Zero is allowed here, while a version starts at 1.
void requireChangeRevision(std::int64_t revision) {
    if (revision < 0 || revision > kMaxSafeInteger) fail("invalid_change_revision");
}

// Accepts lowercase hex groups of 8, 4, 4, 4 and 12 joined by hyphens, 36 characters in all. The
// length test precedes each index, so short input fails without reading past the end.
void requireServerEpoch(const QString& value) {
    static constexpr int groups[] = {8, 4, 4, 4, 12};
    qsizetype at = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (at >= value.size() || value[at] != QLatin1Char('-')) fail("invalid_server_epoch");
            ++at;
        }
        for (int i = 0; i < groups[g]; ++i, ++at) {
            if (at >= value.size() || !isLowerHex(value[at])) fail("invalid_server_epoch");
        }
    }
    if (at != value.size()) fail("invalid_server_epoch");
}

void requireFeedCursor(const QString& value) {
    if (value.isEmpty() || value != value.trimmed() || utf8Size(value) > 512) fail("invalid_feed_cursor");
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // Also refuses 0x80 to 0x9F, which isIdentifier lets through.
        if (u <= 0x1F || (u >= 0x7F && u <= 0x9F)) fail("invalid_feed_cursor");
    }
}

}  // namespace trivalo::history
