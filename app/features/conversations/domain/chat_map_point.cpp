/*
 * Converts a coordinate pair, with an optional place name, into one exact message text and reads
 * that text back. Reading goes through the writing code: fromMessage parses the parts, rebuilds
 * the point with fromCoordinates and withPlaceName, and accepts the text only when content() gives
 * it again unchanged. A change to rounding, name cleaning or percent-encoding therefore also
 * changes which existing messages are read as places.
 */
#include "features/conversations/domain/chat_map_point.h"

#include "base/json_reading.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace trivalo::conversations {

namespace {

// Counted in UTF-16 units. The longest content is 26 units for "geo:-90.000000,-180.000000", 7 for
// the separator and 1200 for 100 code points of four bytes at three characters each: 1233, which
// still fits.
constexpr qsizetype kMaxMessageLength = 1250;
constexpr qsizetype kMaxNameCodePoints = 100;
const QString kGeoScheme = QStringLiteral("geo:");
const QString kLabelSeparator = QStringLiteral(";label=");

// A tiny negative value such as -0.0000001 rounds to "-0.000000", so the sign is dropped after
// formatting rather than before.
QString formatCoordinate(double value) {
    QString text = QString::number(value, 'f', 6);
    if (text == QLatin1String("-0.000000")) text = QStringLiteral("0.000000");
    return text;
}

// Matches the set JavaScript's encodeURIComponent leaves as it is. Since ';' and '=' are outside
// it, an encoded name cannot contain the label separator.
bool isUnreservedInComponent(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
        || byte == '-' || byte == '_' || byte == '.' || byte == '!' || byte == '~' || byte == '*'
        || byte == '\'' || byte == '(' || byte == ')';
}

// Works on UTF-8 bytes with upper-case digits: "é" becomes "%C3%A9". Lower-case digits would
// decode to the same name but fail the comparison in fromMessage.
QString encodeComponent(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char c : text.toUtf8()) {
        // Where char is signed, a byte above 0x7F would be negative and index outside the hex
        // table.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreservedInComponent(byte)) {
            encoded += QLatin1Char(char(byte));
        } else {
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(hex[byte >> 4]);
            encoded += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return encoded;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Percent-decoding of a URI component; none for a broken escape, a raw non-ASCII character or bytes
// that are not UTF-8.
std::optional<QString> decodeComponent(const QString& text) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() > 0x7F) return std::nullopt;
        if (c != u'%') {
            bytes.append(char(c.unicode()));
            continue;
        }
        // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 refuses it before at() goes out
        // of range.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text.at(i + 1));
        const int low = hexValue(text.at(i + 2));
        if (high < 0 || low < 0) return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of input to be continued.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy and runs on conversion to QString, so hasError() means something only after
    // this line.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

bool isRemovedFromName(char16_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A surrogate pair counts as one code point and a lone half also as one, so 100 emoji can keep 200
// units.
QString firstCodePoints(const QString& text, qsizetype count) {
    qsizetype taken = 0;
    qsizetype i = 0;
    while (i < text.size() && taken < count) {
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        ++taken;
    }
    return text.left(i);
}

}  // namespace

std::optional<ChatMapPoint> ChatMapPoint::fromCoordinates(std::optional<double> latitude,
                                                          std::optional<double> longitude) {
    // NaN has to be refused here, because each comparison on the next line would be false for it.
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude)) return std::nullopt;
    if (std::abs(*latitude) > 90 || std::abs(*longitude) > 180) return std::nullopt;
    return ChatMapPoint(*latitude, *longitude, std::nullopt);
}

std::optional<ChatMapPoint> ChatMapPoint::fromMessage(const QString& text) {
    if (!text.startsWith(kGeoScheme) || text.size() > kMaxMessageLength) return std::nullopt;
    const QStringList parts = text.split(kLabelSeparator);
    if (parts.size() > 2) return std::nullopt;

    // \z is used because $ would also match before a final line break. Three digits still let
    // 999.000000 through; fromCoordinates refuses it.
    static const QRegularExpression pattern(
        QStringLiteral("^geo:(-?[0-9]{1,2}\\.[0-9]{6}),(-?[0-9]{1,3}\\.[0-9]{6})\\z"));
    const QRegularExpressionMatch match = pattern.match(parts.first());
    if (!match.hasMatch()) return std::nullopt;
    const auto point = fromCoordinates(match.captured(1).toDouble(), match.captured(2).toDouble());
    // A leading zero or a signed zero reads as the same number but is not the canonical text.
    if (!point || point->content() != parts.first()) return std::nullopt;
    if (parts.size() == 1) return point;

    const auto name = decodeComponent(parts.at(1));
    if (!name) return std::nullopt;
    // An empty label leaves the point unnamed, so its content has no separator and the comparison
    // below refuses the text.
    ChatMapPoint named = point->withPlaceName(*name);
    // Only the canonical spelling counts: a name that needed cleaning or cutting, or another
    // encoding of the same name, is an ordinary text.
    if (named.content() != text) return std::nullopt;
    return named;
}

// Passing none does not clear a name the point already has.
ChatMapPoint ChatMapPoint::withPlaceName(const std::optional<QString>& name) const {
    if (!name) return *this;
    QString cleaned = *name;
    for (QChar& c : cleaned) {
        if (isRemovedFromName(c.unicode())) c = u' ';
    }
    cleaned = formatting::trimText(cleaned);
    if (cleaned.isEmpty()) return *this;
    return ChatMapPoint(_latitude, _longitude, firstCodePoints(cleaned, kMaxNameCodePoints));
}

QString ChatMapPoint::lat() const { return formatCoordinate(_latitude); }

QString ChatMapPoint::lon() const { return formatCoordinate(_longitude); }

QString ChatMapPoint::label() const { return lat() + QStringLiteral(", ") + lon(); }

// The text holds six decimals while the point keeps the full double, so a point made from
// 1.23456789 does not equal the one read back as 1.234568.
QString ChatMapPoint::content() const {
    QString text = kGeoScheme + lat() + QLatin1Char(',') + lon();
    if (_placeName) text += kLabelSeparator + encodeComponent(*_placeName);
    return text;
}

QString ChatMapPoint::mapUrl(bool searchForm) const {
    if (searchForm) {
        return QStringLiteral("https://www.google.com/maps/search/?api=1&query=") + lat() + QStringLiteral("%2C")
            + lon();
    }
    return QStringLiteral("https://www.openstreetmap.org/?mlat=") + lat() + QStringLiteral("&mlon=") + lon()
        + QStringLiteral("#map=16/") + lat() + QLatin1Char('/') + lon();
}

}  // namespace trivalo::conversations
