/*
 * Checks the Conversation record and the rules built on it. The first tests read variations of one
 * full group record and compare field values, failure messages and the text written back. The
 * later ones build small conversations from inline JSON and ask who they belong to, what header to
 * show, and how far an outgoing message has got. Those answers depend on the user id passed in, so
 * the same conversation is queried with its own member, a stranger and no user. Contact search has
 * a rule of its own, tested last.
 */
#include "features/conversations/domain/conversation.h"

#include "features/conversations/domain/chat_message.h"
#include "record_failure.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Instant;
using formatting::Json;
using testing::failureOf;
using testing::patched;
using testing::without;

// The title is padded to show that reading does not trim it. memberCount is 3 while a single
// member is listed, so the count is stored as given and not checked against the list.
const Json kConversation = Json::parse(R"({
  "id": "c1", "title": "  Ana  ", "type": "group", "updatedAt": "2024-05-01T10:00:00Z",
  "members": [{"id": "u1", "name": "Ana", "email": "", "userNumber": 7, "avatarUrl": null}],
  "isSelf": true, "description": "d", "avatarUrl": "https://a/b.png", "createdByUserId": "u1",
  "memberCount": 3, "currentUserRole": "admin", "createdAt": "2024-04-01T09:00:00.000123Z"})");

// The sender is "me", which the receipt tests rely on: a receipt is given only to the user who
// sent the message.
const Json kMessage = Json::parse(R"({"id": "m1", "clientId": "k1", "conversationId": "c1",
  "senderId": "me", "content": "oi", "createdAt": "2024-05-01T10:00:00Z",
  "deliveredTo": ["other"], "readBy": ["me"]})");

Conversation conversationFrom(const char* json) { return Conversation::fromJson(Json::parse(json)); }

TEST(ConversationRecord, ReadsEveryField) {
    const Conversation c = Conversation::fromJson(kConversation);
    EXPECT_EQ(c.title, QStringLiteral("  Ana  "));  // kept as read
    EXPECT_TRUE(c.isGroup());
    EXPECT_TRUE(c.isSelf);
    ASSERT_EQ(c.members.size(), 1);
    // An empty email stays an empty string, while a null avatarUrl becomes no value; the two are
    // not interchangeable in the comparison.
    EXPECT_EQ(c.members[0], (Contact{"u1", "Ana", QString(""), 7, std::nullopt}));
    EXPECT_EQ(c.memberCount, 3);
    EXPECT_EQ(c.currentUserRole, GroupConversationRole::admin);
    EXPECT_EQ(c.updatedAt, *Instant::utc(2024, 5, 1, 10));
    EXPECT_EQ(c.createdAt->toIso8601(), QStringLiteral("2024-04-01T09:00:00.000123Z"));
    EXPECT_EQ(c.lastMessage, nullptr);
}

// Each case alters the valid record, and an empty failure text means it must still be read. A
// blank title is refused even though padding around real text is kept. memberCount must be written
// as an integer: 2.0 and 2e0 equal 2 but are refused. With an empty lastMessage and the role
// "boss" together, the message is reported, so it is read before the role. A top-level array
// breaks no record rule and surfaces as a type error instead.
TEST(ConversationRecord, ReadFailuresInRuleOrder) {
    const struct {
        Json json;
        const char* failure;
    } cases[] = {
        {without(kConversation, "type"), ""},
        {patched(kConversation, R"({"type": null, "memberCount": null, "createdAt": null})"), ""},
        {patched(kConversation, R"({"type": "Group"})"), "Invalid conversation type."},
        {patched(kConversation, R"({"title": "   "})"), "Invalid title."},
        {patched(kConversation, R"({"id": 5})"), "Invalid id."},
        {patched(kConversation, R"({"members": []})"), ""},
        {patched(kConversation, R"({"members": {}})"), "Invalid conversation members."},
        {patched(kConversation, R"({"members": ["u1"]})"), "Invalid conversation member."},
        {patched(kConversation, R"({"members": [{"id": "u1", "name": " "}]})"), "Invalid name."},
        {patched(kConversation, R"({"members": [{"id": "u1", "name": "A", "userNumber": -1}]})"),
         "Invalid userNumber."},
        {patched(kConversation, R"({"members": [{"id": "u1", "name": "A", "email": 1}]})"), "Invalid email."},
        {patched(kConversation, R"({"memberCount": -1})"), "Invalid memberCount."},
        {patched(kConversation, R"({"memberCount": 2.0})"), "Invalid memberCount."},
        {patched(kConversation, R"({"memberCount": 2e0})"), "Invalid memberCount."},
        {patched(kConversation, R"({"updatedAt": 1714557600})"), "Invalid updatedAt."},
        {patched(kConversation, R"({"updatedAt": "2024-05-01 10:00"})"), ""},
        // The first broken rule wins: updatedAt is tested before the members.
        {patched(kConversation, R"({"updatedAt": "soon", "members": {}})"), "Invalid updatedAt."},
        {patched(kConversation, R"({"lastMessage": "m1"})"), "Invalid last message."},
        {patched(kConversation, R"({"lastMessage": {}, "currentUserRole": "boss"})"), "Invalid message."},
        {patched(kConversation, R"({"currentUserRole": "Owner"})"), "Invalid group role."},
        {patched(kConversation, R"({"createdByUserId": ""})"), "Invalid createdByUserId."},
        {patched(kConversation, R"({"createdAt": "x"})"), "Invalid createdAt."},
        {patched(kConversation, R"({"description": false})"), "Invalid description."},
        {Json::parse("[]"), "<type error>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { Conversation::fromJson(c.json); }), c.failure) << c.json.dump();
    }
}

TEST(ConversationRecord, UpdatedAtWithoutZoneIsLocalTimeStoredInUtc) {
    const Conversation c = Conversation::fromJson(patched(kConversation, R"({"updatedAt": "2024-05-01 10:00"})"));
    EXPECT_TRUE(c.updatedAt.isUtc());
    // 10:00 local time equals 13:00 UTC only where the local zone is three hours behind UTC, so
    // this expectation depends on the time zone the test process runs in.
    EXPECT_EQ(c.updatedAt, *Instant::utc(2024, 5, 1, 13));
}

TEST(ConversationRecord, IsSelfIsTrueOnlyForTheJsonLiteral) {
    // The fixture has isSelf true, so each patch has to turn it off. A wrong type is quietly read
    // as false here, unlike description or memberCount, where it fails the read.
    for (const char* value : {R"({"isSelf": "true"})", R"({"isSelf": 1})", R"({"isSelf": null})"}) {
        EXPECT_FALSE(Conversation::fromJson(patched(kConversation, value)).isSelf) << value;
    }
}

TEST(ConversationRecord, WrittenFormReadsBackToTheSameBytes) {
    Json json = kConversation;
    json["title"] = "Ana";
    // The message goes through its own reader and writer first, so the conversation embeds a
    // message already in written form.
    json["lastMessage"] = ChatMessage::fromJson(kMessage).toJson();
    const Json written = Conversation::fromJson(json).toJson();
    EXPECT_EQ(Conversation::fromJson(written).toJson().dump(), written.dump());
    EXPECT_EQ(written["createdAt"], "2024-04-01T09:00:00.000123Z");
    // The member's avatarUrl was null in the input and is left out when written, so "no value" has
    // one spelling in the output.
    EXPECT_FALSE(written["members"][0].contains("avatarUrl"));
}

TEST(ConversationRecord, CopyWithReplacesAndClears) {
    Json json = kConversation;
    json["lastMessage"] = kMessage;
    const Conversation c = Conversation::fromJson(json);
    const auto message = std::make_shared<const ChatMessage>(ChatMessage::fromJson(kMessage));
    // Changes holds a shared pointer to a const message, so the new conversation refers to this
    // same object, which the pointer comparison below confirms.
    const Conversation replaced = c.copyWith({.title = QStringLiteral("Novo"), .lastMessage = message});
    EXPECT_EQ(replaced.title, QStringLiteral("Novo"));
    EXPECT_EQ(replaced.lastMessage, message);
    // The message is passed together with its clear flag to show that clearing takes precedence
    // over replacing. Fields not named, such as memberCount, carry over.
    const Conversation cleared = c.copyWith({.lastMessage = message, .clearLastMessage = true, .clearAvatarUrl = true});
    EXPECT_EQ(cleared.lastMessage, nullptr);
    EXPECT_FALSE(cleared.avatarUrl);
    EXPECT_EQ(cleared.memberCount, c.memberCount);
    // Messages compare by identity: equal JSON read twice gives unequal conversations.
    EXPECT_EQ(c, c);
    EXPECT_NE(Conversation::fromJson(json), Conversation::fromJson(json));
}

TEST(ConversationRules, IsSelfForAndPersonalHeader) {
    const Conversation self = conversationFrom(R"({"id": "c", "title": "Eu", "updatedAt": "2024-05-01",
        "isSelf": true, "members": [{"id": "me", "name": " Zé "}]})");
    // Empty changes give a plain copy, so this conversation has the same type and member as self.
    // The empty header expected from it at the end comes from asking for "other", not from a
    // different type.
    const Conversation group = self.copyWith({});
    EXPECT_TRUE(self.isSelfFor(QStringLiteral("me")));
    EXPECT_FALSE(self.isSelfFor(QStringLiteral("other")));
    EXPECT_FALSE(self.isSelfFor(std::nullopt));
    // The fields are public, so the type can be changed in place. With the same member and isSelf
    // still true, the type alone makes isSelfFor answer false.
    Conversation asGroup = self;
    asGroup.type = ConversationType::group;
    EXPECT_FALSE(asGroup.isSelfFor(QStringLiteral("me")));

    const QString me = QStringLiteral("me");
    // The rows walk down the fallbacks. "@@ana " gives "@ana", while a bare "@" counts as no
    // username and lets the trimmed display name through. A blank display name counts as missing
    // too, which leaves the name of the member, " Zé ", trimmed to "Zé".
    const struct {
        std::optional<QString> displayName;
        std::optional<QString> username;
        std::optional<QString> header;
    } cases[] = {
        {std::nullopt, QStringLiteral("@@ana "), QStringLiteral("@ana")},
        {QStringLiteral(" Ana Lima "), QStringLiteral("@"), QStringLiteral("Ana Lima")},
        {QStringLiteral("  "), QStringLiteral("@"), QStringLiteral("Zé")},
        {std::nullopt, std::nullopt, QStringLiteral("Zé")},
    };
    for (const auto& c : cases) EXPECT_EQ(self.personalHeaderFor(me, c.displayName, c.username), c.header);
    Conversation blankMember = self;
    blankMember.members[0].name = QStringLiteral(" ");
    // With no names passed and a blank member name, the fixed word is the last resort, so the
    // user's own conversation does not end up with an empty header.
    EXPECT_EQ(blankMember.personalHeaderFor(me), QStringLiteral("Você"));
    EXPECT_EQ(group.personalHeaderFor(QStringLiteral("other")), std::nullopt);
}

TEST(ConversationRules, OutgoingReceipt) {
    const Conversation self = conversationFrom(R"({"id": "c", "title": "Eu", "updatedAt": "2024-05-01",
        "isSelf": true, "members": [{"id": "me", "name": "Zé"}]})");
    const Conversation direct = conversationFrom(R"({"id": "c", "title": "Ana", "updatedAt": "2024-05-01",
        "members": [{"id": "me", "name": "Zé"}, {"id": "ana", "name": "Ana"}]})");
    // Takes both lists as JSON array text and overwrites them in a copy of the fixture, so its own
    // deliveredTo and readBy cannot leak into a case.
    auto message = [](const char* readBy, const char* deliveredTo) {
        Json json = kMessage;
        json["readBy"] = Json::parse(readBy);
        json["deliveredTo"] = Json::parse(deliveredTo);
        return ChatMessage::fromJson(json);
    };
    const QString me = QStringLiteral("me");
    // In a conversation with oneself, the user's own id counts as a reader. An id that is not a
    // member does not, so in the next case "ana" is ignored and delivery to "me" decides.
    EXPECT_EQ(self.outgoingReceipt(message(R"(["me"])", "[]"), me), LocalMessageStatus::read);
    EXPECT_EQ(self.outgoingReceipt(message(R"(["ana"])", R"(["me"])"), me), LocalMessageStatus::delivered);
    // With another member present, the sender's own id in readBy proves nothing, so there is no
    // receipt until "ana" appears in one of the lists. Being in readBy is enough for read, even
    // when deliveredTo is empty.
    EXPECT_EQ(direct.outgoingReceipt(message(R"(["me"])", "[]"), me), std::nullopt);
    EXPECT_EQ(direct.outgoingReceipt(message(R"(["me"])", R"(["ana"])"), me), LocalMessageStatus::delivered);
    EXPECT_EQ(direct.outgoingReceipt(message(R"(["ana"])", "[]"), me), LocalMessageStatus::read);
    // "ana" did not send this message, so she gets no receipt for it, just as when no user is
    // given.
    EXPECT_EQ(direct.outgoingReceipt(message(R"(["ana"])", "[]"), QStringLiteral("ana")), std::nullopt);
    EXPECT_EQ(direct.outgoingReceipt(message(R"(["ana"])", "[]"), std::nullopt), std::nullopt);
}

TEST(ConversationRules, CanSearchContacts) {
    // Spaces around the query are dropped before it is judged. One letter is too short and two are
    // enough, but a single digit from 1 to 9 may pass alone, as " 9 " does; "0" may not.
    const struct {
        const char* query;
        bool allowed;
    } cases[] = {{"a", false}, {"7", true}, {"0", false}, {" ab ", true}, {"", false}, {"  ", false}, {" 9 ", true}};
    for (const auto& c : cases) EXPECT_EQ(canSearchContacts(QString::fromUtf8(c.query)), c.allowed) << c.query;
}

}  // namespace
}  // namespace trivalo::conversations
