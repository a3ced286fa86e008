/*
 * Pins down which values CallTurnCredentials accepts and what it lets out in text form. Tables of
 * named cases go through accepted(), which turns the constructor's refusal into a bool; a case
 * changes one field of an otherwise valid set, so its verdict belongs to that field. Limits are
 * tested on both sides, at the largest accepted size and just past it. The last test checks that
 * neither the record nor its exception reveals a value when printed.
 */
#include "features/calls/data/call_turn_credentials.h"

#include <gtest/gtest.h>

#include <QDebug>

#include <sstream>

namespace trivalo::calls {
namespace {

const QStringList urls = {QStringLiteral("turn:relay.example.test:3478?transport=udp"),
                          QStringLiteral("turns:relay.example.test:5349?transport=tcp")};
const QString username = QStringLiteral("1767225600:aaaaaaaaaaaaaaaaaaaaaaaa");
const QString credential = QStringLiteral("c2VbnwJ9LZU1rc2ueCAtjm==");
const QString expiresAt = QStringLiteral("2026-01-01T00:00:00.000Z");

// The defaults are all valid. A case names one field with a designated initializer, such as
// {.username = ...}, and the rest keep these values. The calls:: prefix is needed because inside
// the struct the plain name would mean the member itself.
struct Values {
    QStringList urls = calls::urls;
    QString username = calls::username;
    QString credential = calls::credential;
    QString expiresAt = calls::expiresAt;
};

// Catches the format exception alone. Any other exception leaves this function and fails the test,
// so a crash of another sort is not counted as a refusal.
bool accepted(const Values& v) {
    try {
        CallTurnCredentials(v.urls, v.username, v.credential, v.expiresAt);
        return true;
    } catch (const CallTurnCredentialsFormatException&) {
        return false;
    }
}

TEST(CallTurnCredentialsTest, KeepsCheckedValuesAndTheExpiryAsAUtcInstant) {
    const CallTurnCredentials credentials(urls, username, credential, expiresAt);
    EXPECT_EQ(credentials.urls(), urls);
    EXPECT_EQ(credentials.username(), username);
    EXPECT_EQ(credentials.credential(), credential);
    // The expiry is kept twice: as the text that came in and as the instant parsed from it.
    EXPECT_EQ(credentials.expiresAt(), expiresAt);
    EXPECT_EQ(credentials.expiration(), *Instant::utc(2026, 1, 1));
    EXPECT_TRUE(credentials.expiration().isUtc());
    // Milliseconds must survive the parsing: .250 is 250 ms, or 250000 microseconds after the full
    // second.
    EXPECT_EQ(CallTurnCredentials(urls, username, credential, QStringLiteral("2026-01-01T00:00:00.250Z"))
                  .expiration()
                  .microsecondsSinceEpoch(),
              Instant::utc(2026, 1, 1)->microsecondsSinceEpoch() + 250000);
}

TEST(CallTurnCredentialsTest, AcceptsOnlyRelayAddressesWithinTheirLimits) {
    // 5 characters of "turn:" plus 507 make 512, the longest address accepted. The 513 case
    // appends one more.
    const QString longest = QStringLiteral("turn:") + QString(507, QLatin1Char('a'));
    struct Case {
        const char* name;
        QStringList urls;
        bool accepted;
    };
    // One to eight addresses pass, and a single bad one refuses the whole list. The scheme matches
    // in either case but needs something after it. Spaces and control characters are refused
    // wherever they stand, including those beyond ASCII such as the no-break space, the byte-order
    // mark and the C1 range.
    const std::vector<Case> cases = {
        {"one address", {QStringLiteral("turn:a")}, true},
        {"eight addresses", QStringList(8, QStringLiteral("turn:a")), true},
        {"nine addresses", QStringList(9, QStringLiteral("turn:a")), false},
        {"no address", {}, false},
        {"512 characters", {longest}, true},
        {"513 characters", {longest + QLatin1Char('a')}, false},
        {"scheme in capitals", {QStringLiteral("TURNS:relay.example.test")}, true},
        {"mixed-case scheme", {QStringLiteral("Turn:relay.example.test")}, true},
        {"only the scheme", {QStringLiteral("turn:")}, false},
        {"only the secure scheme", {QStringLiteral("turns:")}, false},
        {"STUN address", {QStringLiteral("stun:relay.example.test")}, false},
        {"web address", {QStringLiteral("https://relay.example.test")}, false},
        {"no scheme", {QStringLiteral("relay.example.test")}, false},
        {"empty address", {QString()}, false},
        {"leading space", {QStringLiteral(" turn:relay.example.test")}, false},
        {"trailing space", {QStringLiteral("turn:relay.example.test ")}, false},
        {"inner space", {QStringLiteral("turn:relay example.test")}, false},
        {"tab", {QStringLiteral("turn:relay\t.example.test")}, false},
        {"no-break space", {QStringLiteral("turn:relay\u00A0.example.test")}, false},
        {"byte-order mark", {QStringLiteral("\uFEFFturn:relay.example.test")}, false},
        {"control character", {QStringLiteral("turn:relay\u0001.example.test")}, false},
        {"C1 control character", {QStringLiteral("turn:relay\u0085.example.test")}, false},
        {"delete", {QStringLiteral("turn:relay\u007F.example.test")}, false},
        {"one bad among good ones", {QStringLiteral("turn:a"), QStringLiteral("stun:b")}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accepted({.urls = c.urls}), c.accepted) << c.name;
    }
}

TEST(CallTurnCredentialsTest, ChecksTheUserNameAndTheCanonicalBase64Credential) {
    struct Case {
        const char* name;
        Values values;
        bool accepted;
    };
    // A user name may hold spaces but no control characters. The credential must be the one
    // canonical spelling of its bytes: with two pads, the low four bits of the second character
    // carry no data and must be zero. Q is 16, 010000, so "YQ==" passes; R is 17, 010001, so
    // "YR==" is refused. 132 is the next multiple of four after 128, so that case fails on length
    // and not on padding.
    const std::vector<Case> cases = {
        {"username of 256", {.username = QString(256, QLatin1Char('u'))}, true},
        {"username of 257", {.username = QString(257, QLatin1Char('u'))}, false},
        {"empty username", {.username = QString()}, false},
        {"username with spaces", {.username = QStringLiteral("ana maria")}, true},
        {"username with a line break", {.username = QStringLiteral("ana\nmaria")}, false},
        {"username with a C1 control", {.username = QStringLiteral("ana\u009F")}, false},
        {"credential without padding", {.credential = QStringLiteral("YWJj")}, true},
        {"credential with one pad", {.credential = QStringLiteral("YWI=")}, true},
        {"credential with two pads", {.credential = QStringLiteral("YQ==")}, true},
        {"missing padding", {.credential = QStringLiteral("YQ")}, false},
        {"short padding", {.credential = QStringLiteral("YQ=")}, false},
        {"padding where none belongs", {.credential = QStringLiteral("YWJj=")}, false},
        {"stray low bits", {.credential = QStringLiteral("YR==")}, false},
        {"three pads", {.credential = QStringLiteral("YQ===")}, false},
        {"URL alphabet", {.credential = QStringLiteral("-_-_")}, false},
        {"inner padding", {.credential = QStringLiteral("YQ==YQ==")}, false},
        {"trailing line break", {.credential = QStringLiteral("YWJj\n")}, false},
        {"empty credential", {.credential = QString()}, false},
        {"credential of 128", {.credential = QString(128, QLatin1Char('A'))}, true},
        {"credential of 132", {.credential = QString(132, QLatin1Char('A'))}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accepted(c.values), c.accepted) << c.name;
    }
}

TEST(CallTurnCredentialsTest, TakesOnlyTheCanonicalExpiryOfARealMoment) {
    // Exactly three fraction digits, a capital T and a capital Z are required, although other
    // spellings can name the same moment. The fields must also form a real date: 29 February
    // passes in 2024, a leap year, and fails in 2025. Hour 24 and second 60 are refused instead of
    // rolling over. The case ending in a line break guards against a pattern whose end anchor
    // tolerates one.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"2026-01-01T00:00:00.000Z", true},
        {"2024-02-29T23:59:59.999Z", true},
        {"2026-01-01T00:00:00Z", false},
        {"2026-01-01T00:00:00.000000Z", false},
        {"2026-01-01T00:00:00.00Z", false},
        {"2026-01-01T00:00:00.000+00:00", false},
        {"2026-01-01T00:00:00.000z", false},
        {"2026-01-01 00:00:00.000Z", false},
        {"2025-02-30T10:00:00.000Z", false},
        {"2025-02-29T10:00:00.000Z", false},
        {"2025-13-01T10:00:00.000Z", false},
        {"2025-01-01T24:00:00.000Z", false},
        {"2025-01-01T10:00:60.000Z", false},
        {"2026-01-01T00:00:00.000Z\n", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(accepted({.expiresAt = QString::fromLatin1(text)}), expected) << text;
    }
}

TEST(CallTurnCredentialsTest, NeitherTheRecordNorItsRefusalEverShowsAValue) {
    const CallTurnCredentials credentials(urls, username, credential, expiresAt);
    EXPECT_EQ(credentials.toString(), QStringLiteral("CallTurnCredentials(<redacted>)"));

    QString logged;
    QDebug(&logged) << credentials;
    EXPECT_EQ(logged.trimmed(), QStringLiteral("CallTurnCredentials(<redacted>)"));

    std::ostringstream printed;
    // GoogleTest prints values through PrintTo when an expectation fails, so test logs are covered
    // as well.
    PrintTo(credentials, &printed);
    EXPECT_EQ(printed.str(), "CallTurnCredentials(<redacted>)");

    try {
        // The other three values are valid, so the credential causes the refusal. The exception's
        // text is its bare type name and quotes nothing of the broken input.
        CallTurnCredentials(urls, username, QStringLiteral("not base64!"), expiresAt);
        FAIL() << "accepted a broken credential";
    } catch (const CallTurnCredentialsFormatException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("CallTurnCredentialsFormatException"));
        EXPECT_STREQ(e.what(), "CallTurnCredentialsFormatException");
    }
}

}  // namespace
}  // namespace trivalo::calls
