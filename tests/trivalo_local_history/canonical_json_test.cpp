/*
 * Pins down the exact text a JSON value is written as, which values are refused, and the stored
 * envelope built on that text. Values go through canonicalText, VersionedPayload places the result
 * in an envelope beside a schema version, and the fingerprint functions hash text. Refusals are
 * compared by code through historyCode, where an empty code means success. Payloads are checked in
 * both directions: built from a data object, and read by fromText, which must end in the same
 * bytes as construction.
 */
#include "history_code.h"

#include "trivalo_local_history/canonical_json.h"
#include "trivalo_local_history/versioned_payload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trivalo::history {
namespace {

using testing::historyCode;

Json parse(const char* text) { return Json::parse(text); }

TEST(CanonicalJson, WritesOneCompactTextForEveryValue) {
    struct Case {
        Json value;
        std::string expected;
    };
    // The number rows keep integers and floating-point values apart. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, so it would come out changed if integers passed through one. 3.0
    // keeps its fraction and -0.0 its sign, so neither collapses into an integer text.
    const Case cases[] = {
        {parse(R"({"b":1,"a":[true,null]})"), R"({"a":[true,null],"b":1})"},
        {parse(R"({"z":{"y":1,"x":2},"m":[{"d":0,"c":0}]})"), R"({"m":[{"c":0,"d":0}],"z":{"x":2,"y":1}})"},
        // U+1F600 is D83D DE00 in UTF-16 and sorts before U+FF61, although its UTF-8 bytes sort after.
        {parse("{\"\xEF\xBD\xA1\":1,\"\xF0\x9F\x98\x80\":2,\"A\":3,\"a\":4,\"\":5}"),
         "{\"\":5,\"A\":3,\"a\":4,\"\xF0\x9F\x98\x80\":2,\"\xEF\xBD\xA1\":1}"},
        // Only what JSON requires is escaped; DEL, slash and non-ASCII are written as themselves.
        {Json(std::string("q\"b\\n\nt\tr\rf\fb\bx\x01y\x1f/\x7f\xC3\xA9")),
         "\"q\\\"b\\\\n\\nt\\tr\\rf\\fb\\bx\\u0001y\\u001f/\x7f\xC3\xA9\""},
        {Json(-5), "-5"},
        {Json(9007199254740993LL), "9007199254740993"},
        {Json(1.5), "1.5"},
        {Json(0.1), "0.1"},
        {Json(3.0), "3.0"},
        {Json(1e300), "1e+300"},
        {Json(-0.0), "-0.0"},
        {Json::array(), "[]"},
        {Json::object(), "{}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonicalText(c.value), c.expected) << c.value.dump();
    }
}

TEST(CanonicalJson, RefusesValuesWithoutAStableText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Json nested = Json::object();
    // Puts the NaN one level down, so the refusal has to come from the walk through the children
    // and not just from a check of the top value.
    nested["list"] = Json::array({1, nan});
    EXPECT_EQ(historyCode([&] { canonicalText(Json(nan)); }), "invalid_json");
    EXPECT_EQ(historyCode([&] { canonicalText(Json(-inf)); }), "invalid_json");
    EXPECT_EQ(historyCode([&] { canonicalText(nested); }), "invalid_json");
    EXPECT_EQ(historyCode([&] { canonicalText(Json::binary({1, 2})); }), "invalid_json");
    // The byte FF never occurs in valid UTF-8. The Json constructor takes the string unchecked, so
    // the refusal happens when the text is written.
    EXPECT_EQ(historyCode([&] { canonicalText(Json(std::string("\xFF"))); }), "invalid_json");
}

// A list nested so that its innermost value sits at the given depth.
Json nestedTo(int depth) {
    // With depth 0 the null itself is returned; each pass adds one list around it, so nestedTo(2)
    // is [[null]] with the null at depth 2.
    Json value = nullptr;
    for (int i = 0; i < depth; ++i) value = Json::array({value});
    return value;
}

TEST(CanonicalJson, CountsDepthFromTheTopValue) {
    // The default limit is inclusive: a value at depth 20 is written and one at depth 21 is
    // refused.
    EXPECT_EQ(historyCode([] { canonicalText(nestedTo(20)); }), "");
    EXPECT_EQ(historyCode([] { canonicalText(nestedTo(21)); }), "json_too_deep");
    // The second argument replaces the default limit; the null at depth 3 is past 2.
    EXPECT_EQ(historyCode([] { canonicalText(nestedTo(3), 2); }), "json_too_deep");
    // The envelope is depth 0 and its data object depth 1.
    Json data = Json::object();
    data["v"] = nestedTo(18);  // innermost null at depth 1 + 1 + 18 = 20
    // The braces matter: with parentheses, this statement would declare a new variable named data
    // instead of building a payload from the captured one.
    EXPECT_EQ(historyCode([&] { VersionedPayload{data}; }), "");
    // One more list puts the innermost null at depth 1 + 1 + 19 = 21.
    data["v"] = nestedTo(19);
    EXPECT_EQ(historyCode([&] { VersionedPayload{data}; }), "json_too_deep");
}

TEST(VersionedPayload, WrapsDataFirstAndMeasuresTheWholeText) {
    EXPECT_EQ(VersionedPayload(parse(R"({"b":1,"a":[true,null]})")).text(),
              R"({"data":{"a":[true,null],"b":1},"schemaVersion":1})");
    EXPECT_EQ(VersionedPayload(parse(R"({"b":1})")).data(), parse(R"({"b":1})"));

    // {"data":{"s":"…"},"schemaVersion":1} is 35 bytes around the text.
    Json data = Json::object();
    // 65501 letters plus the 35 bytes around them give exactly 65536, the largest text accepted;
    // the next case has one letter more.
    data["s"] = std::string(65536 - 35, 'x');
    EXPECT_EQ(VersionedPayload(data).text().size(), 65536u);
    data["s"] = std::string(65536 - 34, 'x');
    EXPECT_EQ(historyCode([&] { VersionedPayload{data}; }), "payload_too_large");
    // Two-byte characters count as two.
    std::string accents;
    // 32751 characters take 65502 bytes, and with the envelope 65537, one too many. A count of
    // characters would have let this text through.
    for (int i = 0; i < 32751; ++i) accents += "\xC3\xA9";
    data["s"] = accents;
    EXPECT_EQ(historyCode([&] { VersionedPayload{data}; }), "payload_too_large");

    EXPECT_EQ(historyCode([] { VersionedPayload(Json::object(), 2); }), "payload_version");
    EXPECT_EQ(historyCode([] { VersionedPayload(Json::array()); }), "invalid_json");
}

TEST(VersionedPayload, RebuildsEveryStoredText) {
    EXPECT_EQ(VersionedPayload::fromText(R"({ "schemaVersion": 1, "data": {"b": 1, "a": 2} })").text(),
              R"({"data":{"a":2,"b":1},"schemaVersion":1})");
    // The version must be an integer before its value is looked at: "1" and 1.0 are malformed
    // payloads, while the integer 2 is well formed but has an unsupported version. A list as data
    // gives invalid_payload here, whereas the constructor reports the same mistake as
    // invalid_json.
    const struct {
        const char* text;
        const char* code;
    } refused[] = {
        {"not json", "invalid_payload"},
        {"[]", "invalid_payload"},
        {R"({"schemaVersion":1})", "invalid_payload"},
        {R"({"data":[],"schemaVersion":1})", "invalid_payload"},
        {R"({"data":{},"schemaVersion":"1"})", "invalid_payload"},
        {R"({"data":{},"schemaVersion":1.0})", "invalid_payload"},
        {R"({"data":{},"schemaVersion":2})", "payload_version"},
    };
    for (const auto& r : refused) EXPECT_EQ(historyCode([&] { VersionedPayload::fromText(r.text); }), r.code) << r.text;
}

// A stored text that is already canonical is kept without a rebuild; every other one must still come
// out exactly as construction writes it, or fail as construction fails.
TEST(VersionedPayload, ReadsBackWhatConstructionWrites) {
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600: after U+FF61 in UTF-8, before it in UTF-16
    const std::string halfwidth = "\xEF\xBD\xA1";  // U+FF61
    // Mixes canonical texts with near misses in key order, spacing, escapes and number forms. Some
    // change on the way: of the two "a" keys the parser keeps the last, so the data becomes
    // {"a":2}; "note" is dropped; 100000000000000000000 does not fit in 64 bits and becomes a
    // floating-point number.
    const std::string stored[] = {
        R"({"data":{"a":[true,null],"b":1},"schemaVersion":1})",
        R"({"data":{"a":1.5,"b":-3,"c":"x\u0001y\n\"/"},"schemaVersion":1})",
        "{\"data\":{\"" + smile + "\":1,\"" + halfwidth + "\":2},\"schemaVersion\":1}",
        "{\"data\":{\"" + halfwidth + "\":2,\"" + smile + "\":1},\"schemaVersion\":1}",
        R"({"data":{"b":1,"a":2},"schemaVersion":1})",
        R"({"data":{"a":{"d":1,"c":2}},"schemaVersion":1})",
        R"({"data":{"a":2}, "schemaVersion":1})",
        R"({"data":{"a":"\u000b\u0000","b":3.0,"c":-12,"d":18446744073709551615},"schemaVersion":1})",
        R"({"data":{"a":"\u0041\/"},"schemaVersion":1})",
        R"({"data":{"a":"\u001F"},"schemaVersion":1})",
        R"({"data":{"a":"\u0008"},"schemaVersion":1})",
        R"({"data":{"a":"\u007f\u00e9\ud83d\ude00"},"schemaVersion":1})",
        R"({"data":{"a":1E2},"schemaVersion":1})",
        R"({"data":{"a":-0},"schemaVersion":1})",
        R"({"data":{"a":1.50},"schemaVersion":1})",
        R"({"data":{"a":100000000000000000000},"schemaVersion":1})",
        "\xEF\xBB\xBF{\"data\":{\"a\":1},\"schemaVersion\":1}",
        "{\"data\":{\"a\":1},\n\"schemaVersion\":1}",
        R"({"data":{"a":1,"a":2},"schemaVersion":1})",
        R"({"data":{"a":1},"note":true,"schemaVersion":1})",
        R"({"schemaVersion":1,"data":{"a":1}})",
    };
    for (const std::string& text : stored) {
        const VersionedPayload read = VersionedPayload::fromText(text);
        // The expected data comes from a plain parse, so the comparison does not lean on fromText
        // for both sides.
        const Json data = Json::parse(text).at("data");
        EXPECT_EQ(read.text(), VersionedPayload(data).text()) << text;
        EXPECT_EQ(*read.parsedData(), VersionedPayload(data).data()) << text;
    }

    // Depth and size are measured as construction measures them, also for a text kept as it is.
    const auto envelope = [](const Json& data) { return R"({"data":)" + canonicalText(data) + R"(,"schemaVersion":1})"; };
    Json deep = Json::object();
    deep["v"] = nestedTo(18);
    EXPECT_EQ(VersionedPayload::fromText(envelope(deep)).text(), envelope(deep));
    // A text that is already in canonical form must not skip the depth check: the null now sits at
    // depth 21.
    deep["v"] = nestedTo(19);
    EXPECT_EQ(historyCode([&] { VersionedPayload::fromText(envelope(deep)); }), "json_too_deep");
    Json large = Json::object();
    large["s"] = std::string(65536 - 35, 'x');
    EXPECT_EQ(VersionedPayload::fromText(envelope(large)).text().size(), 65536u);
    // Spaces that take a text past the limit are not part of what is measured.
    EXPECT_EQ(VersionedPayload::fromText(envelope(large) + " ").text(), envelope(large));
    // 65502 letters and 35 bytes of envelope make 65537, one past the limit.
    large["s"] = std::string(65536 - 34, 'x');
    EXPECT_EQ(historyCode([&] { VersionedPayload::fromText(envelope(large)); }), "payload_too_large");
}

TEST(Fingerprint, IsLowercaseSha256OfTheUtf8Text) {
    EXPECT_EQ(fingerprintOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Keys are sorted before hashing, so two objects that differ only in key order share a
    // fingerprint.
    EXPECT_EQ(canonicalFingerprint(parse(R"({"b":1,"a":2})")), fingerprintOf(R"({"a":2,"b":1})"));
}

}  // namespace
}  // namespace trivalo::history
