/*
 * Checks and converts the text formats of history-sync values: object ids, epochs, timestamps and
 * cursors. The checks accept one exact spelling, so equal values have equal text, and the small
 * helpers trust their callers to have checked length and shape first.
 */
#include "features/conversations/data/history_sync/history_sync_wire_values.h"

namespace trivalo::conversations::history_sync {

namespace {

// Compares with ASCII ranges, so uppercase hex and the digits of other scripts are refused.
bool isLowerHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Does no bounds check: the caller must know that from + count lies within the text.
bool lowerHexRun(QStringView text, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isLowerHex(text[i])) return false;
    }
    return true;
}

// Expects checked ASCII digits; the longest run read here is the four-digit year, so int cannot
// overflow.
int digits(QStringView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) value = value * 10 + (text[i].unicode() - u'0');
    return value;
}

}  // namespace

// The length test comes first, so lowerHexRun never reads past a short text.
bool isObjectId(QStringView text) { return text.size() == 24 && lowerHexRun(text, 0, 24); }

bool isEpoch(QStringView text) {
    // 8-4-4-4-12, version digit 1 to 8, variant 8, 9, a or b.
    if (text.size() != 36) return false;
    for (qsizetype dash : {8, 13, 18, 23}) {
        if (text[dash] != u'-') return false;
    }
    if (!lowerHexRun(text, 0, 8) || !lowerHexRun(text, 9, 4) || !lowerHexRun(text, 14, 4) ||
        !lowerHexRun(text, 19, 4) || !lowerHexRun(text, 24, 12)) {
        return false;
    }
    // Positions 14 and 19 open the third and fourth groups, just after the dashes at 13 and 18.
    const QChar version = text[14];
    const QChar variant = text[19];
    return version >= u'1' && version <= u'8' &&
           (variant == u'8' || variant == u'9' || variant == u'a' || variant == u'b');
}

std::optional<formatting::Instant> parseTimestamp(QStringView text) {
    // YYYY-MM-DDTHH:MM:SS.mmmZ
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    // In the shape, 'd' stands for a digit and other characters for themselves; sizeof counts the
    // closing zero, hence 25 - 1 = 24 characters.
    if (text.size() != qsizetype(sizeof(shape) - 1)) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char expected = shape[i];
        if (expected == 'd' ? !isDigit(text[i]) : text[i] != QLatin1Char(expected)) return std::nullopt;
    }
    // The fields are cut at fixed positions, which is sound only after the shape test.
    // "2024-02-30T00:00:00.000Z" passes that test, becomes 1 March and is refused below because
    // its text differs.
    const auto instant = formatting::Instant::utc(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2),
                                                  digits(text, 11, 2), digits(text, 14, 2),
                                                  digits(text, 17, 2), digits(text, 20, 3));
    // Instant::utc carries overflowing fields into the next unit, so a 30th of February or an hour
    // of 24 only shows when the instant is written back.
    if (!instant || timestampText(*instant) != text) return std::nullopt;
    return instant;
}

QString timestampText(const formatting::Instant& instant) {
    // Sub-millisecond digits never occur in a parsed timestamp; cut them so the form stays fixed.
    const auto millis = formatting::Instant::fromMillisecondsSinceEpoch(instant.millisecondsSinceEpoch());
    return millis.toUtcIso8601();
}

// Other characters, such as the base64 signs '+', '/' and '=', are refused, and so is an empty
// cursor; a caller without a cursor passes none instead.
bool isCursorText(QStringView text, int maxLength) {
    if (text.isEmpty() || text.size() > maxLength) return false;
    for (QChar c : text) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || isDigit(c) || c == u'_' ||
                        c == u'-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace trivalo::conversations::history_sync
