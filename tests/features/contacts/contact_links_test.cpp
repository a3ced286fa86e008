/*
 * Pins down how typed or pasted text is read as a way to find a contact. One table covers phone
 * numbers, one covers contact links, and the last test covers the parser that takes raw text and
 * decides between the two. Nothing here needs a server or a clock: each case is a plain call whose
 * result is compared with the expected optional, where an empty one means the text was refused.
 */
#include "features/contacts/data/contact_links.h"

#include <gtest/gtest.h>

namespace trivalo::contacts {
namespace {

const QString token = QStringLiteral("0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9");
const QUrl origin(QStringLiteral("https://api.trivalo.test:8443"));

// Strict mode makes malformed text an invalid URL instead of a repaired one, so a case tests the
// link as written. Most cases use the shared origin; the default-port cases pass their own.
std::optional<QString> tokenOf(const QString& link, const QUrl& linkOrigin = origin) {
    return contactLinkToken(QUrl(link, QUrl::StrictMode), linkOrigin);
}

// In Brazil "(11) 98765-4321" loses its separators, leaving the eleven digits 11987654321, and
// gains +55. The same text under PT or with no region is refused rather than guessed. "11
// 9876-5432" has ten digits, so it would have to be a landline, but its number begins with 9 and
// is refused.
TEST(ContactPhoneTest, NormalisesInternationalAndBrazilianNationalNumbers) {
    // Stands for two things in the table: an unknown region in the second column and a refused
    // number in the third.
    const std::optional<QString> none;
    const struct {
        const char* text;
        std::optional<QString> region;
        std::optional<QString> expected;
    } cases[] = {
        // A mobile written nationally reads only in Brazil; with "+55" everywhere.
        {"(11) 98765-4321", QStringLiteral("BR"), QStringLiteral("+5511987654321")},
        {"(11) 98765-4321", QStringLiteral("PT"), none},
        {"(11) 98765-4321", none, none},
        {"+55 11 98765 4321", QStringLiteral("BR"), QStringLiteral("+5511987654321")},
        {"+55 11 98765 4321", QStringLiteral("PT"), QStringLiteral("+5511987654321")},
        {"+55 11 98765 4321", none, QStringLiteral("+5511987654321")},
        // Landlines begin 2-5; area codes come from the known list; eleven digits need the 9.
        {"11 3265-4321", QStringLiteral("BR"), QStringLiteral("+551132654321")},
        {"20 3265-4321", QStringLiteral("BR"), none},
        {"11 8765-43210", QStringLiteral("BR"), none},
        {"11 9876-5432", QStringLiteral("BR"), none},
        {"011 98765-4321", QStringLiteral("BR"), none},
        // After "+": a non-zero digit, 7 to 15 digits in all.
        {"+0123456789", none, none},
        {"+123456", none, none},
        {"+1234567", none, QStringLiteral("+1234567")},
        {"+123456789012345", none, QStringLiteral("+123456789012345")},
        {"+1234567890123456", none, none},
        // Separators and white space of any kind go; other characters and other scripts' digits do not.
        {"  +351.912-345-678\t", none, QStringLiteral("+351912345678")},
        {"+55\u00a011\u200998765-4321", none, QStringLiteral("+5511987654321")},
        {"+55/11/98765/4321", none, none},
        {"+\u0665\u0665\u0661\u0661\u0669\u0668\u0667\u0666\u0665\u0664\u0663\u0662\u0661", none, none},
        {"", QStringLiteral("BR"), none},
    };
    // The texts hold characters outside ASCII, such as the no-break space, so they are decoded as
    // UTF-8. A failure prints "-" for a missing region.
    for (const auto& each : cases) {
        EXPECT_EQ(contactPhone(QString::fromUtf8(each.text), each.region), each.expected)
            << each.text << " in " << each.region.value_or(QStringLiteral("-")).toStdString();
    }
    // This function takes no region, so a national number that contactPhone() can read for BR has
    // no reading here.
    EXPECT_EQ(internationalPhone(QStringLiteral("(11) 98765-4321")), std::nullopt);
}

TEST(ContactLinkTokenTest, AcceptsOnlyTheTwoLinkForms) {
    // Differs from token only in the capital A to F of its first part. Its refusal shows that the
    // token is case-sensitive, although scheme and host are not.
    const QString other = QStringLiteral("0123456789ABCDEF01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9");
    // One character short at the end, to show that the length of the second part is checked.
    const QString shortTail = token.chopped(1);
    // Each refused link departs from an accepted one in a single respect. Even a bare "?" with
    // nothing after it counts as a query and is refused, and the port has to match the origin's.
    const struct {
        QString link;
        bool accepted;
    } cases[] = {
        {"trivalo://contact/" + token, true},
        {"TRIVALO://CONTACT/" + token, true},
        {"trivalo://contact/" + token + "/", false},
        {"trivalo://contact/" + token + "?x=1", false},
        {"trivalo://contact/" + token + "?", false},
        {"trivalo://contact/" + token + "#top", false},
        {"trivalo://ana@contact/" + token, false},
        {"trivalo://contact:80/" + token, false},
        {"trivalo://contact/c/" + token, false},
        {"trivalo://profile/" + token, false},
        {"trivalo://contact/" + other, false},
        {"trivalo://contact/" + shortTail, false},
        {"https://api.trivalo.test:8443/c/" + token, true},
        {"https://API.Trivalo.test:8443/c/" + token, true},
        {"https://api.trivalo.test:8443/c/" + token + "/", false},
        {"https://api.trivalo.test:8443/c/" + token + "?ref=1", false},
        {"https://api.trivalo.test:8443/d/" + token, false},
        {"https://api.trivalo.test:8443/" + token, false},
        {"https://api.trivalo.test/c/" + token, false},
        {"https://api.trivalo.test:9443/c/" + token, false},
        {"https://elsewhere.test:8443/c/" + token, false},
        {"http://api.trivalo.test:8443/c/" + token, false},
        {"https://ana@api.trivalo.test:8443/c/" + token, false},
    };
    // An accepted link must give back the token itself with its letter case intact, also when
    // scheme and host were written in capitals.
    for (const auto& each : cases) {
        EXPECT_EQ(tokenOf(each.link), each.accepted ? std::optional(token) : std::nullopt) << each.link.toStdString();
    }
    EXPECT_EQ(contactLinkToken(std::nullopt, origin), std::nullopt);

    // An origin without a port is the scheme's default one.
    const QUrl plain(QStringLiteral("https://trivalo.test"));
    EXPECT_EQ(tokenOf("https://trivalo.test/c/" + token, plain), token);
    // 443 is the default port of https, so writing it out names the same origin as leaving it off.
    EXPECT_EQ(tokenOf("https://trivalo.test:443/c/" + token, plain), token);
    EXPECT_EQ(tokenOf("https://trivalo.test:8443/c/" + token, plain), std::nullopt);
}

// White space around a link is dropped, as in the case with leading spaces and a final line break,
// but a space inside it makes the text unreadable. A phone result carries the normalised number,
// not the typed text. Text that is neither a number nor a link gives nothing.
TEST(ContactLookupTest, ReadsANumberFirstThenALinkOfThisServer) {
    using Kind = ContactLookupKind;
    const std::optional<QString> br = QStringLiteral("BR");
    const struct {
        QString text;
        std::optional<QString> region;
        std::optional<ContactLookup> expected;
    } cases[] = {
        {"+351 912 345 678", std::nullopt, ContactLookup{Kind::phone, "+351912345678"}},
        {"(11) 98765-4321", br, ContactLookup{Kind::phone, "+5511987654321"}},
        {"(11) 98765-4321", QStringLiteral("US"), std::nullopt},
        {"  trivalo://contact/" + token + "\n", br, ContactLookup{Kind::token, token}},
        {"https://api.trivalo.test:8443/c/" + token, br, ContactLookup{Kind::token, token}},
        {"https://elsewhere.test:8443/c/" + token, br, std::nullopt},
        {"trivalo://contact/ " + token, br, std::nullopt},
        {"Ana Souza", br, std::nullopt},
        {"", br, std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ContactLookup::parse(each.text, origin, each.region), each.expected) << each.text.toStdString();
    }
    // The wire names are compared as literal text, so changing either one fails here.
    EXPECT_EQ(toWire(Kind::phone), "phone");
    EXPECT_EQ(toWire(Kind::token), "token");
}

}  // namespace
}  // namespace trivalo::contacts
