/*
 * Checks the notice text helpers on plain values: bounded UTF-16 from UTF-8 input, tone names, the
 * choice of language, ids and numbers read from notice fields. Rows go through EXPECT, so one
 * failing row does not hide the ones after it. The language test is the exception in touching
 * process-wide state: it writes noticeLanguage and the system probe, and resets both before it
 * ends.
 */
#include "notices/notice_config.h"
#include "notices/notice_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace trivalo::host::notices {
namespace {

// "😀" is one code point, two UTF-16 units (a surrogate pair), four UTF-8 bytes.
const std::string kEmoji = "\xF0\x9F\x98\x80";

// Two limits apply. The byte cap is on the input: 16,384 bytes are cut to 3 units, while one byte
// more rejects the text as a whole. The other limit counts UTF-16 units of the result and does not
// shorten the default, which comes back with its 8 units even where the limit is 3.
TEST(NoticeTextTest, SanitizerKeepsTheDesktopSafeAndNeverSplitsAPair) {
    const struct Case {
        const char* what;
        std::string input;
        std::size_t limit;
        // For 63 letters and an emoji the text has 65 units. A cut at 64 would keep half of the
        // pair, so 63 units are expected; with 62 letters the pair ends exactly at 64 and stays.
        std::u16string expected;
    } cases[] = {
        {"plain", "Ana", 64, u"Ana"},
        {"empty takes the default", "", 64, u"fallback"},
        {"controls and the line end become spaces", "a\tb\nc\x7f", 64, u"a b c\x7f"},
        {"bidirectional overrides and isolates", "x\xE2\x80\xAEy\xE2\x81\xA6z\xE2\x80\xAA", 64, u"x y z "},
        {"neighbours of the overrides stay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", 64, u"\u2029\u202f\u2065\u206a"},
        {"cut to the limit", std::string(70, 'n'), 64, std::u16string(64, u'n')},
        {"a pair across the cut goes whole", std::string(63, 'n') + kEmoji, 64, std::u16string(63, u'n')},
        {"a pair within the limit stays", std::string(62, 'n') + kEmoji, 64, std::u16string(62, u'n') + u"\U0001F600"},
        {"16,384 bytes are taken", std::string(16384, 'b'), 3, u"bbb"},
        {"16,385 bytes take the default", std::string(16385, 'b'), 3, u"fallback"},
        {"a lone continuation byte", "ab\x80", 64, u"fallback"},
        {"a truncated sequence", "ab\xE2\x80", 64, u"fallback"},
        {"an overlong slash", "\xC0\xAF", 64, u"fallback"},
        {"an encoded surrogate", "\xED\xA0\x80", 64, u"fallback"},
        {"past the last code point", "\xF4\x90\x80\x80", 64, u"fallback"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitizeNoticeText(c.input, c.limit, u"fallback"), c.expected) << c.what;
    }
}

// Unlike the sanitizer there is no default here: malformed or overlong input gives an empty name,
// and so does a name left with nothing but blanks.
TEST(NoticeTextTest, CallerNamesAreBlankedMoreStrictlyAndEmptyWhenOnlyBlank) {
    const struct Case {
        const char* what;
        // Several inputs are written as adjacent literals because a hex escape takes in each hex
        // digit that follows: "\x7fb" would be one escape, not DEL and a letter.
        std::string input;
        std::u16string expected;
    } cases[] = {
        {"plain, its spaces kept", " Ana  Souza ", u" Ana  Souza "},
        {"C1 controls and DEL", "a\x7f" "b\xC2\x85" "c\xC2\x9F", u"a b c "},
        {"the Arabic letter mark and the direction marks", "a\xD8\x9C" "b\xE2\x80\x8E" "c\xE2\x80\x8F", u"a b c "},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", u"a b "},
        {"only blanks and marks", " \t\xE2\x80\x8E\xE2\x81\xA6", u""},
        {"cut to 100 units", std::string(101, 'n'), std::u16string(100, u'n')},
        {"a pair across the cut goes whole", std::string(99, 'n') + kEmoji, std::u16string(99, u'n')},
        {"4,096 bytes are read", std::string(4096, 'n'), std::u16string(100, u'n')},
        {"4,097 bytes are too many", std::string(4097, 'n'), u""},
        {"malformed", "Ana\xFF", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoticeEngine::callerName(c.input), c.expected) << c.what;
    }
}

TEST(NoticeTextTest, TonesAreMatchedExactly) {
    EXPECT_EQ(callToneNumber("aurora"), 1);
    EXPECT_EQ(callToneNumber("luar"), 8);
    EXPECT_EQ(callToneFile(8), u"luar.wav");
    for (const char* name : {"Aurora", "standard", "", "aurora "}) EXPECT_EQ(callToneNumber(name), 0) << name;
    // Tones run from 1 to 8, and 0 means no match, so the numbers on both sides of the range must
    // give no file name.
    for (const int tone : {0, 9, -1}) EXPECT_EQ(callToneFile(tone), u"") << tone;
}

TEST(NoticeTextTest, LanguageFollowsTheSystemUnlessConfigured) {
    // Static, so the probe's lambda can read it without a capture. Each row sets it before the
    // lookup, which asks the probe again.
    static bool portugueseSystem = false;
    setSystemLanguageProbe([] { return portugueseSystem; });
    const struct Case {
        NoticeLanguage language;
        bool portugueseSystem;
        std::u16string expected;
    } cases[] = {
        {NoticeLanguage::System, false, u"en"},
        {NoticeLanguage::System, true, u"pt"},
        {NoticeLanguage::English, true, u"en"},
        {NoticeLanguage::Portuguese, false, u"pt"},
    };
    for (const Case& c : cases) {
        noticeLanguage = static_cast<int>(c.language);
        portugueseSystem = c.portugueseSystem;
        EXPECT_EQ(localizedNoticeText(u"pt", u"en"), c.expected)
            << static_cast<int>(c.language) << " on a Portuguese system: " << c.portugueseSystem;
    }
    // Both settings outlive this test, so they are reset for whatever runs later in the process.
    setSystemLanguageProbe(nullptr);
    noticeLanguage = static_cast<int>(NoticeLanguage::System);
    EXPECT_EQ(localizedNoticeText(u"pt", u"en"), u"en") << "without a probe";
}

TEST(NoticeTextTest, IdsAreTwentyFourLowerCaseHexDigits) {
    EXPECT_TRUE(isNoticeId("0123456789abcdef01234567"));
    for (const char* id : {"0123456789ABCDEF01234567", "0123456789abcdef0123456", "0123456789abcdef012345678",
                           "0123456789abcdeg01234567", ""}) {
        EXPECT_FALSE(isNoticeId(id)) << id;
    }
}

// Since -1 reports an unreadable value, negative numbers are refused with the same answer. "-0"
// still parses, as its value is 0, and the first number past INT64_MAX is refused rather than
// wrapped.
TEST(NoticeTextTest, NumbersTravelAsDecimalText) {
    const struct Case {
        NoticeValue value;
        int64_t expected;
    } cases[] = {
        {NoticeValue::of("1735689600000"), 1735689600000},
        {NoticeValue::of("0"), 0},
        {NoticeValue::of("-0"), 0},
        {NoticeValue::of("9223372036854775807"), INT64_MAX},
        {NoticeValue::of("9223372036854775808"), -1},
        {NoticeValue::of("-5"), -1},
        {NoticeValue::of("-"), -1},
        {NoticeValue::of("+5"), -1},
        {NoticeValue::of(" 5"), -1},
        {NoticeValue::of("5 "), -1},
        {NoticeValue::of("0x10"), -1},
        {NoticeValue::of(""), -1},
        {NoticeValue::other(), -1},  // an integer on the wire
        {NoticeValue::of(true), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoticeEngine::readNumber({{"n", c.value}}, "n"), c.expected) << c.value.text;
    }
    EXPECT_EQ(NoticeEngine::readNumber({}, "n"), -1) << "missing";
}

}  // namespace
}  // namespace trivalo::host::notices
