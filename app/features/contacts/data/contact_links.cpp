/*
 * Turns what a person typed or pasted into a lookup, trying the text as a phone number first and
 * as a contact link second. Either route ends in a fixed pattern, so what comes out is already
 * normalised: "+" and digits, or the bare token without its link. The functions keep no state
 * between calls, and text that does not fit gives an empty optional rather than an exception.
 */
#include "features/contacts/data/contact_links.h"

#include "base/json_reading.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

namespace trivalo::contacts {

namespace {

// [0-9] rather than \d: the toolkit's expressions match every script's digits with \d.
const QRegularExpression phonePattern(QStringLiteral("^\\+[1-9][0-9]{6,14}$"));
// Checks the shape only: 11987654321 passes as 11 + 9 + eight digits, 1133334444 as 11 + 3 +
// seven. Whether the area code exists is left to contactPhone.
const QRegularExpression brazilianPhone(QStringLiteral("^[0-9]{2}(?:9[0-9]{8}|[2-5][0-9]{7})$"));
const QRegularExpression tokenPattern(QStringLiteral("^[a-f0-9]{24}\\.[A-Za-z0-9_-]{32}$"));

constexpr std::array<int, 67> brazilianAreaCodes = {
    11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 24, 27, 28, 31, 32, 33, 34, 35, 37, 38, 41, 42,
    43, 44, 45, 46, 47, 48, 49, 51, 53, 54, 55, 61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 73, 74,
    75, 77, 79, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92, 93, 94, 95, 96, 97, 98, 99};

QString withoutSeparators(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : formatting::trimText(text)) {
        // U+FEFF is named separately because isSpace does not count it as white space. Letters and
        // other signs are kept, so the patterns refuse the text instead of reading a number out of
        // it.
        if (c.isSpace() || c == QChar(0xFEFF) || c == u'(' || c == u')' || c == u'.' || c == u'-') continue;
        kept.append(c);
    }
    return kept;
}

bool isToken(const QString& text) { return tokenPattern.match(text).hasMatch(); }

// The path's segments as the link names them: "/a/" is two segments, the second empty.
QStringList pathSegments(const QUrl& link) {
    // Decoding comes before the split, so an encoded slash (%2F) also separates segments and the
    // segment counts below refuse such a link.
    QString path = link.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/')) path.remove(0, 1);
    // Splitting an empty path would give one empty segment; a link without a path has to count as
    // none.
    if (path.isEmpty()) return {};
    return path.split(u'/');
}

}  // namespace

std::optional<QString> internationalPhone(const QString& text) {
    QString digits = withoutSeparators(text);
    if (!phonePattern.match(digits).hasMatch()) return std::nullopt;
    return digits;
}

std::optional<QString> contactPhone(const QString& text, const std::optional<QString>& regionCode) {
    if (auto international = internationalPhone(text)) return international;
    // A missing region also differs from "BR", so it ends here too.
    if (regionCode != QStringLiteral("BR")) return std::nullopt;
    const QString digits = withoutSeparators(text);
    if (!brazilianPhone.match(digits).hasMatch()) return std::nullopt;
    // The pattern has already ensured two leading digits, so toInt cannot fail. "(11) 98765-4321"
    // becomes 11987654321, 11 is in the table, and the result is +5511987654321; with 20 in front
    // it would be none.
    const int areaCode = digits.left(2).toInt();
    if (std::find(brazilianAreaCodes.begin(), brazilianAreaCodes.end(), areaCode) == brazilianAreaCodes.end()) {
        return std::nullopt;
    }
    return QStringLiteral("+55") + digits;
}

std::optional<QString> contactLinkToken(const std::optional<QUrl>& link, const QUrl& origin) {
    if (!link || !link->isValid() || !link->userInfo().isEmpty() || link->hasQuery() || link->hasFragment()) {
        return std::nullopt;
    }
    const QStringList segments = pathSegments(*link);
    if (link->scheme() == QStringLiteral("trivalo") && link->host() == QStringLiteral("contact")) {
        // A port of -1 means the link names none.
        if (link->port() != -1 || segments.size() != 1 || !isToken(segments[0])) return std::nullopt;
        return segments[0];
    }
    // A web link counts only on the app's own origin: a link of another server names a token
    // this server never issued.
    if (link->scheme() != QStringLiteral("https") || link->host().isEmpty() ||
        link->host().compare(origin.host(), Qt::CaseInsensitive) != 0 || link->port(443) != origin.port(443)) {
        // port(443) fills in the default on both sides, so an origin without a port matches a link
        // that spells out :443.
        return std::nullopt;
    }
    // A trailing slash adds a third, empty segment, so "/c/<token>/" is refused.
    if (segments.size() != 2 || segments[0] != QStringLiteral("c") || !isToken(segments[1])) return std::nullopt;
    return segments[1];
}

QString toWire(ContactLookupKind kind) {
    return kind == ContactLookupKind::phone ? QStringLiteral("phone") : QStringLiteral("token");
}

std::optional<ContactLookup> ContactLookup::parse(const QString& text, const QUrl& linkOrigin,
                                                  const std::optional<QString>& regionCode) {
    if (auto phone = contactPhone(text, regionCode)) return ContactLookup{ContactLookupKind::phone, *phone};
    // Strict mode makes a malformed link invalid, where the default mode would try to repair it.
    const QUrl link(formatting::trimText(text), QUrl::StrictMode);
    if (auto token = contactLinkToken(link.isValid() ? std::optional(link) : std::nullopt, linkOrigin)) {
        return ContactLookup{ContactLookupKind::token, *token};
    }
    return std::nullopt;
}

}  // namespace trivalo::contacts
