/*
 * Pins down two stages of reading JSON: turning outside text into a tree, and taking typed values
 * out of that tree. parseJson reports refusal through an empty optional, while the field readers
 * throw, so failureOf turns a throw into a string that a table row can hold. Readers with a rule
 * fail with a text naming the key or with the caller's own text; those without a rule fail with a
 * type error that has no text. The remaining tests cover integer detection, text measures and the
 * writing of optional keys.
 */
#include "base/json_reading.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace trivalo::formatting {
namespace {

// Calls the library parser directly, so fixtures do not depend on parseJson and its nesting limit.
// Bad text throws here instead of giving an empty result.
Json parse(const char* text) { return Json::parse(text); }

// The message of the FormatException `read` raises, "<type error>" for JsonTypeError, "" for none.
QString failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const FormatException& error) {
        return error.message();
    } catch (const JsonTypeError& error) {
        // A type error must carry no message; the marker returned below keeps it apart from a
        // FormatException and from success.
        EXPECT_TRUE(error.message().isEmpty());
        return QStringLiteral("<type error>");
    }
    // A null QString compares equal to an empty one, so a read that succeeds matches "" in the
    // table.
    return {};
}

std::string repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// Outside text is refused past 256 open arrays or objects, before any tree exists; brackets inside
// strings (escaped quotes included) are not nesting.
TEST(JsonReading, OutsideTextIsReadOnlyWithinTheNestingLimit) {
    const std::string in256 = repeated("[", 256) + repeated("]", 256);
    // 255 wrappers around an innermost "{}" make exactly 256 objects. The core cannot be left out
    // as it is for lists, because {"a":} is not valid JSON.
    const std::string objects256 = repeated(R"({"a":)", 255) + "{}" + repeated("}", 255);
    // The limit is tried from both sides, 256 and 257, for lists and for objects. In the backslash
    // row the text starts ["\\", so the string ends there and the 300 lists that follow make a
    // depth of 301. A scan that took \\" for an escaped quote would count just one level and let
    // it through.
    const struct {
        const char* label;
        std::string text;
        bool read;
    } cases[] = {
        {"flat", R"({"a":[1,2,{"b":null}]})", true},
        {"256 lists", in256, true},
        {"256 objects", objects256, true},
        {"257 lists", "[" + in256 + "]", false},
        {"257 objects", R"({"a":)" + objects256 + "}", false},
        {"brackets in strings", R"([")" + repeated("[{", 400) + R"("])", true},
        {"escaped quote keeps the string open", R"(["\")" + repeated("[", 300) + R"("])", true},
        {"escaped backslash closes the string", R"(["\\",)" + repeated("[", 300) + repeated("]", 300) + "]", false},
        {"50,000 levels", repeated("[", 50000) + repeated("]", 50000), false},
        {"50,000 levels never closed", repeated(R"({"a":[)", 25000), false},
        {"not JSON", "{", false},
        {"trailing text", "[] x", false},
        {"empty", "", false},
        {"a bare value", "\"x\"", true},
    };
    for (const auto& c : cases) {
        const std::optional<Json> parsed = parseJson(c.text);
        EXPECT_EQ(parsed.has_value(), c.read) << c.label;
        // What is accepted must equal the library's own result, so the depth check changes nothing
        // in the tree. Refused rows skip this, since several of them would make Json::parse throw.
        if (parsed) EXPECT_EQ(*parsed, Json::parse(c.text)) << c.label;
    }
    // The limit is inclusive: "[[]]" opens two lists, which fits in 2 but not in 1.
    EXPECT_TRUE(nestsWithin("[[]]", 2));
    EXPECT_FALSE(nestsWithin("[[]]", 1));
    EXPECT_EQ(parseJson(QByteArray(R"({"n":3})")), Json({{"n", 3}}));
}

// The spelling and the signed 64-bit range decide, not the mathematical value: 1e3 equals 1000 and
// 3.0 equals 3, yet both are refused. 9223372036854775807 is the largest value that fits, and one
// more no longer counts as an integer.
TEST(JsonReading, IntegersAreNumbersWithoutFractionOrExponent) {
    const struct {
        const char* json;
        bool integer;
    } cases[] = {
        {"3", true}, {"-3", true}, {"0", true}, {"-0", true}, {"9223372036854775807", true},
        {"9223372036854775808", false}, {"3.0", false}, {"1e3", false}, {"1E3", false}, {"0.5e1", false},
        {"\"3\"", false}, {"true", false}, {"null", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isInteger(parse(c.json)), c.integer) << c.json;
    }
}

TEST(JsonReading, RuleReadersFailWithTheirTexts) {
    const Json object = parse(R"({"text":"a","blank":" \t\u00a0\ufeff","number":2,"float":2.0,"negative":-1,
                                  "flag":true,"flagText":"true","null":null,"date":"2024-05-01T10:00:00Z",
                                  "badDate":"yesterday"})");
    const QString custom = QStringLiteral("Invalid thing.");
    // An empty failure means the read must succeed. Without a custom text the message is built
    // from the key, as in "Invalid blank."; with one, the custom text replaces it whole. The
    // readInteger row fails because the stored 2 is below the 3 passed last. The lambdas hold
    // references to object and custom, so they must run inside this test.
    const struct {
        std::function<void()> read;
        const char* failure;
    } cases[] = {
        {[&] { readRequiredText(object, "text"); }, ""},
        {[&] { readRequiredText(object, "blank"); }, "Invalid blank."},
        {[&] { readRequiredText(object, "number"); }, "Invalid number."},
        {[&] { readRequiredText(object, "missing", custom); }, "Invalid thing."},
        {[&] { readText(object, "blank"); }, ""},
        {[&] { readNullableText(object, "null"); }, ""},
        {[&] { readNullableText(object, "flag"); }, "Invalid flag."},
        {[&] { readNullableNonBlankText(object, "blank"); }, "Invalid blank."},
        {[&] { readNullableNonNegativeInteger(object, "number"); }, ""},
        {[&] { readNullableNonNegativeInteger(object, "float"); }, "Invalid float."},
        {[&] { readNullableNonNegativeInteger(object, "negative"); }, "Invalid negative."},
        {[&] { readNullableNonNegativeInteger(object, "null"); }, ""},
        {[&] { readInteger(object, "number", custom, 3); }, "Invalid thing."},
        {[&] { readBool(object, "flagText"); }, "Invalid flagText."},
        {[&] { readOptionalBool(object, "null", false); }, ""},
        {[&] { readOptionalBool(object, "number", false); }, "Invalid number."},
        {[&] { readRequiredInstant(object, "date"); }, ""},
        {[&] { readRequiredInstant(object, "badDate"); }, "Invalid badDate."},
        {[&] { readRequiredInstant(object, "number"); }, "Invalid number."},
        {[&] { readNullableInstant(object, "null"); }, ""},
        {[&] { readArray(object, "text", custom); }, "Invalid thing."},
        {[&] { checkNullableObject(object, "null", custom); }, ""},
        {[&] { checkNullableObject(object, "text", custom); }, "Invalid thing."},
        // Fields read without a rule raise a type error without text.
        {[&] { textField(object, "number"); }, "<type error>"},
        {[&] { integerField(object, "float"); }, "<type error>"},
        {[&] { boolField(object, "flagText"); }, "<type error>"},
        {[&] { optionalTextField(object, "null"); }, ""},
        {[&] { requireObject(parse("[]")); }, "<type error>"},
    };
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        // The rows have no labels, so a failure is found by its zero-based position in the table.
        EXPECT_EQ(failureOf(cases[i].read), QString::fromUtf8(cases[i].failure)) << "case " << i;
    }
}

// Checking a value must not change it: the spaces around the name survive although blankness is
// tested. readTrueOnly gives false for the string "true" instead of throwing. A time with an
// offset is turned into UTC, so 13:00 at +03:00 becomes 10:00Z.
TEST(JsonReading, ReadValuesAreKeptAsReceived) {
    const Json object = parse(R"({"name":"  Ana  ","flag":"true","date":"2024-05-01T13:00:00+03:00"})");
    EXPECT_EQ(readRequiredText(object, "name"), QStringLiteral("  Ana  "));
    EXPECT_FALSE(readTrueOnly(object, "flag"));
    const Instant date = readRequiredInstant(object, "date");
    EXPECT_TRUE(date.isUtc());
    EXPECT_EQ(date.toIso8601(), QStringLiteral("2024-05-01T10:00:00.000Z"));
}

TEST(JsonReading, TextMeasures) {
    // The emoji lies beyond U+FFFF and takes two UTF-16 units, so the text measures 1 + 2 = 3
    // units but 1 + 1 = 2 code points.
    const QString emoji = QStringLiteral("a\U0001F600");
    EXPECT_EQ(utf16Length(emoji), 3);
    EXPECT_EQ(codePointLength(emoji), 2);
    // Trimming takes the byte order mark, the em space and the ideographic space off the ends, and
    // leaves the space between x and y.
    EXPECT_EQ(trimText(QStringLiteral("\ufeff\u2003 x y\u3000\n")), QStringLiteral("x y"));
    EXPECT_TRUE(isBlank(QStringLiteral("\u00a0\u2028")));
    EXPECT_FALSE(isBlank(QStringLiteral("\u200b")));  // zero-width space is not white space
}

// An unset value leaves no key behind, not even a null, whereas a count of 0 is set and is
// written. The expected text also fixes the key order to the order of the calls. 1,500
// microseconds come out as .001500, with six digits so that nothing is lost.
TEST(JsonReading, OptionalKeysAreWrittenOnlyWhenSet) {
    Json object = Json::object();
    putOptionalText(object, "absent", std::nullopt);
    putOptionalText(object, "name", QStringLiteral("Zé"));
    putOptionalInteger(object, "count", 0);
    putOptionalInstant(object, "at", Instant::fromMicrosecondsSinceEpoch(1'500));
    EXPECT_EQ(object.dump(), R"({"name":"Zé","count":0,"at":"1970-01-01T00:00:00.001500Z"})");
}

}  // namespace
}  // namespace trivalo::formatting
