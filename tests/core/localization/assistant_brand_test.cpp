/*
 * Pins the rules for the pair of names the assistant appears under: what JSON is accepted, how the
 * names are stored and when the built-in assistant name gives way to a neutral one. Parsing yields
 * a complete brand or nothing, so one bad name or odd key rejects the whole object. What it
 * accepts is trimmed, and writing it out and parsing it again gives an equal value.
 */
#include "core/localization/assistant_brand.h"

#include <gtest/gtest.h>

namespace trivalo::localization {
namespace {

using nlohmann::ordered_json;

ordered_json brand(const std::string& app, const std::string& assistant) {
    return ordered_json{{"appName", app}, {"assistantName", assistant}};
}

TEST(AssistantBrandTest, ParseRejectsWhatCouldDisturbTheText) {
    // The length limit is pinned from both sides: 60 characters pass, one more fails.
    const std::string sixty(60, 'a');
    struct Case {
        ordered_json value;
        bool accepted;
        const char* why;
    };
    // In the delete row the hex escape stops after 7f because v is no hex digit; a letter from a
    // to f there would join the escape.
    const Case cases[] = {
        {brand("Trivalo", "Ondre AI"), true, "plain names"},
        {brand(sixty, "Ondre"), true, "60 characters"},
        {brand(sixty + "a", "Ondre"), false, "61 characters"},
        {brand("  ", "Ondre"), false, "blank name"},
        {brand("Trivalo", "Ondre\u202E"), false, "right-to-left override"},
        {brand("Trivalo", "On\u2067dre"), false, "isolate mark"},
        {brand("Tri\nvalo", "Ondre"), false, "line break"},
        {brand("Tri\u0085valo", "Ondre"), false, "C1 control"},
        {brand("Tri\x7fvalo", "Ondre"), false, "delete"},
        {ordered_json{{"appName", "Trivalo"}, {"assistantName", "Ondre"}, {"extra", 1}}, false, "third key"},
        {ordered_json{{"appName", "Trivalo"}}, false, "missing key"},
        {ordered_json{{"appName", "Trivalo"}, {"other", "Ondre"}}, false, "wrong key"},
        {ordered_json{{"appName", 1}, {"assistantName", "Ondre"}}, false, "not a string"},
        {ordered_json::array({"Trivalo", "Ondre"}), false, "not an object"},
        {ordered_json(nullptr), false, "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssistantBrand::parse(c.value).has_value(), c.accepted) << c.why;
    }
}

TEST(AssistantBrandTest, KeepsNamesTrimmedAndRoundTrips) {
    std::optional<AssistantBrand> parsed = AssistantBrand::parse(brand("  Acme  ", " Nova Bot "));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->appName, "Acme");
    EXPECT_EQ(parsed->assistantName, "Nova Bot");
    EXPECT_EQ(parsed->toJson().dump(), R"({"appName":"Acme","assistantName":"Nova Bot"})");
    // Trimming is stable, so names already trimmed come back unchanged.
    EXPECT_EQ(AssistantBrand::parse(parsed->toJson()), parsed);
}

TEST(AssistantBrandTest, DefaultAndLocalizedBrand) {
    const AssistantBrand defaults = AssistantBrand::defaultBrand();
    EXPECT_EQ(defaults.appName, "Trivalo");
    EXPECT_EQ(defaults.assistantName, "Ondre AI");
    const AssistantBrand other{"Acme", "Nova"};
    EXPECT_EQ(localizedAssistantBrand(defaults, true), defaults);  // the switch is off in this build
    // With the third argument on, the name changes for the default brand and a true second
    // argument; the next two lines take away one of these conditions at a time.
    EXPECT_EQ(localizedAssistantBrand(defaults, true, true).assistantName, "Assistant");
    EXPECT_EQ(localizedAssistantBrand(defaults, false, true), defaults);
    EXPECT_EQ(localizedAssistantBrand(other, true, true), other);
}

}  // namespace
}  // namespace trivalo::localization
