/*
 * Checks the group records in both directions: reading JSON with a precise failure text, and
 * writing JSON down to the exact bytes. Failures are compared as text, with an empty string
 * meaning that the read succeeded. Details, members and member pages are read, while the request
 * records are written. The remaining tests cover edits to a description, the step from group
 * details to a Conversation, and the text of the group exception.
 */
#include "features/conversations/domain/group_conversation.h"

#include "features/conversations/domain/group_conversation_exception.h"
#include "record_failure.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Instant;
using formatting::Json;
using testing::failureOf;
using testing::patched;
using testing::without;

// The null description and the microseconds in updatedAt are deliberate inputs for the write test:
// the null is dropped on writing and the fraction must survive.
const Json kDetails = Json::parse(R"({"type": "group", "id": "g1", "name": "Família", "description": null,
  "avatarUrl": "https://x/y.png", "createdByUserId": "u1", "memberCount": 3, "currentUserRole": "owner",
  "createdAt": "2024-04-01T00:00:00.000Z", "updatedAt": "2024-05-01T10:00:00.000001Z"})");

// Written exactly as toJson() writes it, key order and .000Z included, because its dump is
// compared byte for byte below.
const Json kMember = Json::parse(R"({"userId": "u2", "displayName": "Bia", "role": "admin",
  "joinedAt": "2024-04-02T00:00:00.000Z"})");

// Rows with two faults fix the order of the checks. A wrong type together with memberCount 0
// reports the type; memberCount 0 together with an empty id reports the count. Moving a check
// would therefore change which message comes out.
TEST(GroupRecords, DetailsReadFailures) {
    const struct {
        Json json;
        const char* failure;
    } cases[] = {
        {kDetails, ""},
        {patched(kDetails, R"({"type": "direct", "memberCount": 0})"), "Invalid group conversation type."},
        {without(kDetails, "type"), "Invalid group conversation type."},
        {patched(kDetails, R"({"memberCount": 0, "id": ""})"), "Invalid group member count."},
        {patched(kDetails, R"({"memberCount": 1.0})"), "Invalid group member count."},
        {patched(kDetails, R"({"id": " "})"), "Invalid id."},
        {patched(kDetails, R"({"name": null})"), "Invalid name."},
        {patched(kDetails, R"({"description": 3})"), "Invalid description."},
        {patched(kDetails, R"({"avatarUrl": []})"), "Invalid avatarUrl."},
        {without(kDetails, "createdByUserId"), "Invalid createdByUserId."},
        {without(kDetails, "currentUserRole"), "Invalid group role."},
        {patched(kDetails, R"({"createdAt": "2024"})"), "Invalid createdAt."},
        {patched(kDetails, R"({"updatedAt": null})"), "Invalid updatedAt."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { GroupConversationDetails::fromJson(c.json); }), c.failure) << c.json.dump();
    }
}

// The baseline has no avatarUrl, so the key may be absent, but a number in its place is refused. A
// displayName of spaces counts as missing.
TEST(GroupRecords, MemberReadFailures) {
    const struct {
        Json json;
        const char* failure;
    } cases[] = {
        {kMember, ""},
        {patched(kMember, R"({"userId": ""})"), "Invalid userId."},
        {patched(kMember, R"({"displayName": "  "})"), "Invalid displayName."},
        {patched(kMember, R"({"avatarUrl": 1})"), "Invalid avatarUrl."},
        {patched(kMember, R"({"role": "moderator"})"), "Invalid group role."},
        {without(kMember, "joinedAt"), "Invalid joinedAt."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { GroupMember::fromJson(c.json); }), c.failure) << c.json.dump();
    }
}

// Details are compared after one write, not with the input, because the null description
// disappears in the first toJson(). From then on, reading and writing must change nothing.
TEST(GroupRecords, WrittenFormsReadBackToTheSameBytes) {
    const Json details = GroupConversationDetails::fromJson(kDetails).toJson();
    EXPECT_EQ(GroupConversationDetails::fromJson(details).toJson().dump(), details.dump());
    EXPECT_EQ(details["updatedAt"], "2024-05-01T10:00:00.000001Z");
    EXPECT_FALSE(details.contains("description"));
    EXPECT_EQ(GroupMember::fromJson(kMember).toJson().dump(), kMember.dump());
}

TEST(GroupRecords, MemberPagesAndAddedMembers) {
    const Json members = Json::array({kMember});
    // Starts from a valid one-member list and appends the given keys after it. That order, members
    // then nextCursor then hasMore, matters for the dump comparison further down.
    auto page = [&](const char* rest) {
        Json json = Json::object();
        json["members"] = members;
        const Json extra = Json::parse(rest);
        for (auto it = extra.begin(); it != extra.end(); ++it) json[it.key()] = it.value();
        return json;
    };
    // The cursor is required when hasMore is true, and a leftover cursor is tolerated when it is
    // false. An empty cursor makes the page invalid, yet one of two spaces is accepted, so the
    // text is not trimmed before the check. A bad list and a bad list item have separate messages.
    const struct {
        Json json;
        const char* failure;
    } cases[] = {
        {page(R"({"nextCursor": "n", "hasMore": true})"), ""},
        {page(R"({"nextCursor": "  ", "hasMore": true})"), ""},
        {page(R"({"nextCursor": "", "hasMore": false})"), "Invalid group member page."},
        {page(R"({"hasMore": "no"})"), "Invalid group member page."},
        {Json::parse(R"({"members": {}, "hasMore": false})"), "Invalid group member page."},
        {Json::parse(R"({"members": [1], "hasMore": false})"), "Invalid group member page item."},
        {page(R"({"nextCursor": null, "hasMore": true})"), "Invalid group member cursor."},
        {page(R"({"nextCursor": "n", "hasMore": false})"), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { GroupMemberPage::fromJson(c.json); }), c.failure) << c.json.dump();
    }
    const Json pageJson = page(R"({"nextCursor": "n", "hasMore": true})");
    EXPECT_EQ(GroupMemberPage::fromJson(pageJson).toJson().dump(), pageJson.dump());

    // Adding nobody is a valid answer. A null list fails as a whole, while [[]] is a proper list
    // whose element is not an object and fails as a member.
    EXPECT_EQ(AddGroupMembersResult::fromJson(Json::parse(R"({"members": []})")).members.size(), 0);
    EXPECT_EQ(failureOf([] { AddGroupMembersResult::fromJson(Json::parse(R"({"members": null})")); }),
              "Invalid added members response.");
    EXPECT_EQ(failureOf([] { AddGroupMembersResult::fromJson(Json::parse(R"({"members": [[]]})")); }),
              "Invalid added member.");
}

TEST(GroupRecords, RequestBodies) {
    // Dumps are compared as text, so key order and the omission of keys count. Names and
    // descriptions are trimmed: "  Família " is written as "Família". For an update, an unchanged
    // description leaves the key out, a cleared one writes null and a set one writes the text; a
    // receiver can tell these three apart.
    const struct {
        Json written;
        const char* json;
    } cases[] = {
        {CreateGroupRequest{QStringLiteral("  Família "), std::nullopt, {"u1", "u2"}}.toJson(),
         R"({"name":"Família","memberUserIds":["u1","u2"]})"},
        {CreateGroupRequest{QStringLiteral("F"), QStringLiteral(" d "), {}}.toJson(),
         R"({"name":"F","description":"d","memberUserIds":[]})"},
        {UpdateGroupMetadataRequest{QStringLiteral(" F "), GroupDescriptionUpdate::unchanged()}.toJson(),
         R"({"name":"F"})"},
        {UpdateGroupMetadataRequest{QStringLiteral("F"), GroupDescriptionUpdate::cleared()}.toJson(),
         R"({"name":"F","description":null})"},
        {UpdateGroupMetadataRequest{QStringLiteral("F"), GroupDescriptionUpdate::set(QStringLiteral(" x "))}.toJson(),
         R"({"name":"F","description":"x"})"},
        {AddGroupMembersRequest{{"u3"}}.toJson(), R"({"userIds":["u3"]})"},
        {UpdateGroupMemberRoleRequest{AssignableGroupRole::admin}.toJson(), R"({"role":"admin"})"},
        {TransferGroupOwnershipRequest{QStringLiteral("u2")}.toJson(), R"({"newOwnerUserId":"u2"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written.dump(), c.json);

    // The edited text is trimmed before it is compared with the current one. " d " against "d" is
    // no change, and blank text against no description is no change either. Blank text against "d"
    // clears it.
    const struct {
        std::optional<QString> current;
        const char* edited;
        GroupDescriptionUpdate update;
    } edits[] = {
        {std::nullopt, "  ", GroupDescriptionUpdate::unchanged()},
        {QStringLiteral("d"), " d ", GroupDescriptionUpdate::unchanged()},
        {QStringLiteral("d"), " e ", GroupDescriptionUpdate::set(QStringLiteral("e"))},
        {QStringLiteral("d"), " ", GroupDescriptionUpdate::cleared()},
    };
    for (const auto& e : edits) {
        const auto update = GroupDescriptionUpdate::fromEdit(e.current, QString::fromUtf8(e.edited));
        EXPECT_EQ(update.changed, e.update.changed) << e.edited;
        EXPECT_EQ(update.value, e.update.value) << e.edited;
    }
}

TEST(GroupRecords, ToConversationAndMemberCount) {
    const auto details = GroupConversationDetails::fromJson(kDetails);
    // Details carry a member count of 3 but no member list, so a conversation made from them alone
    // starts with no members.
    const Conversation fresh = details.toConversation();
    EXPECT_TRUE(fresh.isGroup());
    EXPECT_TRUE(fresh.members.isEmpty());
    EXPECT_EQ(fresh.updatedAt, details.updatedAt);
    EXPECT_EQ(fresh.title, details.name);
    EXPECT_EQ(fresh.createdByUserId, QStringLiteral("u1"));

    Conversation existing = fresh;
    existing.members = {Contact{"u1", "Ana", {}, {}, {}}};
    // Far later than the details' own time in 2024, so the merge must show that it does not move
    // the conversation back. The known members must survive as well, since the details could not
    // restore them.
    existing.updatedAt = *Instant::utc(2030, 1, 1);
    const Conversation merged = details.toConversation(existing);
    EXPECT_EQ(merged.members, existing.members);
    EXPECT_EQ(merged.updatedAt, existing.updatedAt);

    // Both calls start from the same details: the first result is a changed copy, and going 3 to 5
    // and back to 3 gives an equal record.
    EXPECT_EQ(details.withMemberCount(5).memberCount, 5);
    EXPECT_EQ(details.withMemberCount(5).withMemberCount(3), details);
}

// Without a text the kind supplies its own message; with one, the given text is what message()
// returns. The string form names the kind in front of the message.
TEST(GroupRecords, ExceptionTextForm) {
    const GroupConversationException error(GroupConversationErrorKind::timeout);
    EXPECT_EQ(error.message(), QStringLiteral("O pedido demorou demasiado tempo."));
    EXPECT_EQ(error.toString(),
              QStringLiteral("GroupConversationException(GroupConversationErrorKind.timeout): O pedido demorou demasiado tempo."));
    EXPECT_EQ(GroupConversationException(GroupConversationErrorKind::unavailable, group_texts::kPermissionRefused).message(),
              QStringLiteral("Não tem permissão para esta operação."));
}

}  // namespace
}  // namespace trivalo::conversations
