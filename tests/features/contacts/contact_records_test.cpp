/*
 * Checks how the contact records are read from JSON, which faults they refuse and what they write
 * back. Reads go through one helper that turns success, a wrong JSON type or a format error into a
 * string, so good and broken input can share a table. The records differ in strictness: a
 * directory match and the personal details refuse a wrongly typed field, while a shareable contact
 * drops an unusable extra and gives one message for the broken required fields tested here.
 */
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_personal_details.h"

#include "base/json_reading.h"

#include <gtest/gtest.h>

namespace trivalo::contacts {
namespace {

using Json = nlohmann::ordered_json;

// "ok", "type" (JsonTypeError) or "format: <text>".
template <class Read>
std::string outcomeOf(Read read) {
    try {
        read();
        return "ok";
    } catch (const formatting::JsonTypeError&) {
        return "type";
    } catch (const formatting::FormatException& failure) {
        return "format: " + failure.message().toStdString();
    }
}

TEST(DirectoryMatchTest, ReadsThePersonAndWhetherTheNumberIsOnlyDeclared) {
    const DirectoryMatch match = DirectoryMatch::decode(
        Json::parse(R"({"id":"u2","name":"Ana","userNumber":7,"phoneStatus":"declared","phone":"+5511987654321"})"));
    EXPECT_EQ(match.contact.id, "u2");
    EXPECT_EQ(match.contact.userNumber, 7);
    EXPECT_TRUE(match.phoneDeclared);
    EXPECT_EQ(match.phone, QStringLiteral("+5511987654321"));

    // Only the exact text "declared" sets the flag: capitals, or a value that is not a string,
    // read as not declared and raise no error. The phone is stricter, since null or absent is
    // accepted but a number is a type error.
    const struct {
        const char* json;
        std::string outcome;
        bool declared;
    } cases[] = {
        {R"({"id":"u2","name":"Ana","phoneStatus":"verified","phone":null})", "ok", false},
        {R"({"id":"u2","name":"Ana","phoneStatus":"DECLARED"})", "ok", false},
        {R"({"id":"u2","name":"Ana","phoneStatus":true})", "ok", false},
        {R"({"id":"u2","name":"Ana","phone":5511})", "type", false},
        {R"({"id":"u2","name":"  "})", "format: Invalid name.", false},
        {R"(["u2"])", "type", false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(outcomeOf([&] { DirectoryMatch::decode(Json::parse(each.json)); }), each.outcome) << each.json;
        if (each.outcome == "ok") {
            EXPECT_EQ(DirectoryMatch::decode(Json::parse(each.json)).phoneDeclared, each.declared);
        }
    }
}

TEST(ShareableContactTest, NeedsAnIdAndBothNamesAndKeepsOnlyUsableExtras) {
    const ShareableContact read = ShareableContact::fromJson(Json::parse(
        R"({"id":" u2 ","name":"  Ana ","publicName":" Ana S. ","phone":"+55 11 98765-4321","avatarUrl":" /a/u2.png "})"));
    // The names and the address lose their outer blanks and the phone its spaces and dash, but the
    // id keeps its blanks exactly as sent.
    EXPECT_EQ(read, (ShareableContact{" u2 ", "Ana", "Ana S.", QStringLiteral("+5511987654321"),
                                      QStringLiteral("/a/u2.png")}));

    const ShareableContact bare = ShareableContact::fromJson(
        Json::parse(R"({"id":"u2","name":"Ana","publicName":"Ana","phone":"(11) 98765-4321","avatarUrl":"   "})"));
    EXPECT_EQ(bare.phone, std::nullopt) << "a national number is not a card's number";
    EXPECT_EQ(bare.avatarUrl, std::nullopt);
    // A wrongly typed extra is treated as absent here, where the directory match above refuses a
    // numeric phone.
    EXPECT_EQ(ShareableContact::fromJson(Json::parse(R"({"id":"u2","name":"A","publicName":"A","phone":7,"avatarUrl":1})")).phone,
              std::nullopt);

    const std::string invalid = "format: " + contact_texts::invalidCard.toStdString();
    // An id that is a number also ends in this message and not as a type error, so a caller has
    // one kind of failure to handle.
    for (const char* broken : {R"({"name":"Ana","publicName":"Ana"})",
                               R"({"id":"","name":"Ana","publicName":"Ana"})",
                               R"({"id":"u2","name":" \t","publicName":"Ana"})",
                               R"({"id":"u2","name":"Ana","publicName":null})",
                               R"({"id":2,"name":"Ana","publicName":"Ana"})"}) {
        EXPECT_EQ(outcomeOf([&] { ShareableContact::fromJson(Json::parse(broken)); }), invalid) << broken;
    }
}

TEST(ContactPersonalDetailsTest, ReadsStrictlyAndWritesTheFiveEditableKeys) {
    const ContactPersonalDetails details = ContactPersonalDetails::decode(Json::parse(
        R"({"givenName":"Ana","familyName":null,"alias":"Aninha","birthday":"1990-02-03","phone":"+5511987654321"})"));
    // The fifth value is the private phone, unset here, and the sixth is the phone the server
    // sent. Swapping the two would send the wrong number back.
    EXPECT_EQ(details, (ContactPersonalDetails{"Ana", std::nullopt, "Aninha", "1990-02-03", std::nullopt,
                                               QStringLiteral("+5511987654321")}));
    // Every editable key is sent, null when unset, in a fixed order; the server's number never is.
    EXPECT_EQ(details.editable().dump(),
              R"({"givenName":"Ana","familyName":null,"alias":"Aninha","birthday":"1990-02-03","privatePhone":null})");

    for (const char* broken : {R"({"givenName":1})", R"({"phone":false})", R"({"birthday":{}})", R"([])", "null"}) {
        EXPECT_EQ(outcomeOf([&] { ContactPersonalDetails::decode(Json::parse(broken)); }), "type") << broken;
    }

    // A name counts when it is not empty, and two are joined by one space. Blanks are not trimmed,
    // so " " stays " ", while two empty names give no value rather than an empty text.
    const struct {
        std::optional<QString> given;
        std::optional<QString> family;
        std::optional<QString> expected;
    } names[] = {
        {"Ana", std::nullopt, "Ana"},
        {"", "Souza", "Souza"},
        {"Ana", "Souza", "Ana Souza"},
        {" ", std::nullopt, " "},
        {"", "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& each : names) {
        ContactPersonalDetails named;
        named.givenName = each.given;
        named.familyName = each.family;
        EXPECT_EQ(named.displayName(), each.expected);
    }
}

}  // namespace
}  // namespace trivalo::contacts
