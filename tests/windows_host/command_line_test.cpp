/*
 * Checks the way from a raw command line to the program's UTF-8 arguments, and the two questions
 * then asked of that list. UTF-16 elements and argv bytes end in the same conversion, which turns
 * an element it cannot convert into an empty string. The tables pair inputs with exact results,
 * and SCOPED_TRACE ties a failure to its row.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trivalo::host {
namespace {

using Arguments = std::vector<std::string>;

std::u16string repeated(char16_t unit, std::size_t count) { return std::u16string(count, unit); }

// The first element is the program path and is dropped; an empty command line has none to drop and
// still gives an empty list. A bad element leaves an empty string in its place, so the arguments
// after it keep their positions: "a", a broken element and "b" give "a", "" and "b".
TEST(CommandLineTest, EachElementBecomesUtf8InItsPlace) {
    struct Case {
        const char* name;
        std::vector<std::u16string> commandLine;
        Arguments expected;
    };
    const std::u16string pair = u"\U0001F600";  // one code point, two units
    const Case cases[] = {
        {"program path only", {u"trivalo"}, {}},
        {"nothing at all", {}, {}},
        {"plain and non-ASCII", {u"trivalo", u"--", u"ação", pair}, {"--", "ação", "\xF0\x9F\x98\x80"}},
        {"lone high surrogate", {u"trivalo", u"a", u"x\xD800y", u"b"}, {"a", "", "b"}},
        {"lone low surrogate", {u"trivalo", u"\xDC00"}, {""}},
        {"surrogates in the wrong order", {u"trivalo", u"\xDC00\xD800"}, {""}},
        {"empty element", {u"trivalo", u""}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entryPointArguments(c.commandLine), c.expected);
    }
}

// The cut comes before the conversion. 32,766 letters and a pair make 32,768 units; the cut keeps
// only the first half of the pair, and then the whole element becomes empty, not just its end.
TEST(CommandLineTest, LongElementIsCutToItsFirst32767Units) {
    EXPECT_EQ(argumentToUtf8(repeated(u'a', 40'000)), std::string(32'767, 'a'));
    EXPECT_EQ(argumentToUtf8(repeated(u'a', 32'767)), std::string(32'767, 'a'));
    // A pair cut in half leaves a lone surrogate: the element does not convert.
    EXPECT_EQ(argumentToUtf8(repeated(u'a', 32'766) + u"\U0001F600"), "");
}

// One bad byte empties the whole argument: in the stray continuation case the valid letter before
// it is lost too.
TEST(CommandLineTest, ArgvBytesThatAreNotUtf8BecomeAnEmptyArgument) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"ASCII", "trivalo://contact/abc", "trivalo://contact/abc"},
        {"two-, three- and four-byte forms", "\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"stray continuation byte", "a\x80", ""},
        {"truncated sequence", "\xE2\x82", ""},
        {"overlong slash", "\xC0\xAF", ""},
        {"encoded surrogate", "\xED\xA0\x80", ""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(argumentToUtf8(utf16FromArgvBytes(c.bytes)), c.expected);
    }
}

// The slash after "contact" belongs to the prefix, but nothing has to follow it. Case and a
// leading space count, and a second argument on either side rules the hand-off out.
TEST(CommandLineTest, ContactLinkHandOffNeedsExactlyOneArgumentWithTheExactPrefix) {
    struct Case {
        Arguments arguments;
        bool handOff;
    };
    const Case cases[] = {
        {{"trivalo://contact/abc"}, true},
        {{"trivalo://contact/"}, true},
        {{"trivalo://contact"}, false},
        {{"Trivalo://contact/abc"}, false},
        {{"trivalo://CONTACT/abc"}, false},
        {{" trivalo://contact/abc"}, false},
        {{"trivalo://contact/abc", "--"}, false},
        {{"--", "trivalo://contact/abc"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments.front());
        EXPECT_EQ(isContactLinkHandOff(c.arguments), c.handOff);
    }
}

// Other arguments do not matter here, unlike for the contact link, but one element has to match as
// a whole: a missing colon or one letter more fails.
TEST(CommandLineTest, PushServerArgumentMatchesExactlyAnywhere) {
    struct Case {
        Arguments arguments;
        bool pushServer;
    };
    const Case cases[] = {
        {{"----WindowsAppRuntimePushServer:"}, true},
        {{"a", "b", "----WindowsAppRuntimePushServer:"}, true},
        {{"----WindowsAppRuntimePushServer:", "trivalo://contact/abc"}, true},
        {{"----WindowsAppRuntimePushServer:x"}, false},
        {{"----WindowsAppRuntimePushServer"}, false},
        {{"----windowsappruntimepushserver:"}, false},
        {{"---WindowsAppRuntimePushServer:"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments.back());
        EXPECT_EQ(hasPushServerArgument(c.arguments), c.pushServer);
    }
}

}  // namespace
}  // namespace trivalo::host
