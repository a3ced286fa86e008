/*
 * Checks how a named group event and its JSON payload become a GroupConversationEvent or nothing.
 * Small builders assemble each payload in layers: the type's own data, then optionally a group
 * snapshot, then the envelope with ids and time. The first test settles acceptance per event type,
 * and the second looks at what an accepted event holds. The envelope's conversationId and the
 * snapshot's id are both g1, and that agreement is itself one of the rules under test.
 */
#include "features/conversations/domain/group_conversation_event.h"

#include "record_failure.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using testing::patched;
using testing::without;

const Json kGroup = Json::parse(R"({"type": "group", "id": "g1", "name": "Família", "createdByUserId": "u1",
  "memberCount": 3, "currentUserRole": "member", "createdAt": "2024-04-01T00:00:00Z",
  "updatedAt": "2024-05-01T10:00:00Z"})");
const Json kMember = Json::parse(R"({"userId": "u2", "displayName": "Bia", "role": "admin",
  "joinedAt": "2024-04-02T00:00:00Z"})");

// Wraps data in the envelope. Patching the result changes envelope fields such as occurredAt,
// while patching the argument beforehand changes the event's own data.
Json payload(const Json& data) {
    Json json = Json::parse(R"({"eventId": "e1", "conversationId": "g1", "actorUserId": "u1",
                                "occurredAt": "2024-05-01T10:00:00Z"})");
    json["data"] = data;
    return json;
}

// Needed because Json can be built from a C string: without this overload, payload("[]") would
// carry the text "[]" instead of an empty array.
Json payload(const char* data) { return payload(Json::parse(data)); }

// `data` (a data object, or a text of one) with the group snapshot added.
Json withGroup(Json data, const Json& group = kGroup) {
    // Works on its by-value copy, so rows can reuse the same const data with and without a
    // snapshot.
    data["group"] = group;
    return data;
}

Json withGroup(const char* data, const Json& group = kGroup) { return withGroup(Json::parse(data), group); }

std::optional<GroupConversationEvent> parse(const char* name, const Json& json) {
    return GroupConversationEvent::tryParse(QString::fromUtf8(name), json);
}

// Names match by exact case, so "group:Created" fails. A removal carries a snapshot when removed
// is false and must not carry one when it is true. In a transfer, "member" is refused as the
// previous owner's role and "admin" as the new owner's. A deletion may omit the snapshot, but one
// that is sent must still match the conversation.
TEST(GroupConversationEventParse, AcceptsAndRefusesByType) {
    // Differs from the envelope's g1 in the id alone, so a refusal comes from the mismatch and not
    // from a malformed group.
    Json otherGroup = kGroup;
    otherGroup["id"] = "g2";
    // A memberCount of 0 is valid here, unlike in full group details; -1 is the refused value.
    const Json removal = Json::parse(R"({"removed": true, "voluntary": false, "memberCount": 0, "removedUserId": "u2"})");
    Json roleChange = Json::parse(R"({"previousRole": "member"})");
    roleChange["member"] = kMember;
    const Json transfer = Json::parse(R"({"previousOwnerUserId": "u1", "newOwnerUserId": "u2",
                                          "previousOwnerRole": "admin", "newOwnerRole": "owner"})");
    const struct {
        const char* name;
        Json payload;
        bool accepted;
    } cases[] = {
        {"group:created", payload(withGroup("{}")), true},
        {"group:Created", payload(withGroup("{}")), false},
        {"group:renamed", payload(withGroup("{}")), false},
        {"group:updated", payload(R"({})"), false},
        {"group:updated", payload(R"({"group": null})"), false},
        {"group:updated", payload(R"({"group": "g1"})"), false},
        {"group:updated", payload("[]"), false},
        {"group:updated", payload(withGroup("{}", otherGroup)), false},
        {"group:updated", patched(payload(withGroup("{}")), R"({"occurredAt": "agora"})"), false},
        {"group:updated", patched(payload(withGroup("{}")), R"({"actorUserId": " "})"), false},
        {"group:updated", Json::parse("[1]"), false},
        {"group:members_added", payload(withGroup(R"({"members": []})")), true},
        {"group:members_added", payload(withGroup(R"({"members": [1]})")), false},
        {"group:members_added", payload(R"({"members": []})"), false},
        {"group:member_removed", payload(removal), true},
        {"group:member_removed", payload(withGroup(removal)), false},
        {"group:member_removed", payload(withGroup(patched(removal, R"({"removed": false})"))), true},
        {"group:member_removed", payload(patched(removal, R"({"removed": false})")), false},
        {"group:member_removed", payload(patched(removal, R"({"memberCount": -1})")), false},
        {"group:member_removed", payload(without(removal, "voluntary")), false},
        {"group:member_role_updated", payload(withGroup(roleChange)), true},
        {"group:member_role_updated", payload(withGroup(patched(roleChange, R"({"previousRole": "owner"})"))), false},
        {"group:member_role_updated", payload(withGroup(without(roleChange, "member"))), false},
        {"group:ownership_transferred", payload(withGroup(transfer)), true},
        {"group:ownership_transferred", payload(withGroup(patched(transfer, R"({"previousOwnerRole": "member"})"))), false},
        {"group:ownership_transferred", payload(withGroup(patched(transfer, R"({"newOwnerRole": "admin"})"))), false},
        {"group:deleted", payload(R"({"deletedAt": "2024-05-02T00:00:00Z"})"), true},
        {"group:deleted", payload(withGroup(R"({"deletedAt": "2024-05-02T00:00:00Z"})")), true},
        {"group:deleted", payload(withGroup(R"({"deletedAt": "2024-05-02T00:00:00Z"})", otherGroup)), false},
        {"group:deleted", payload(R"({"deletedAt": 1})"), false},
    };
    // Rows have no names of their own, so the event name and payload are printed on failure.
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.name, c.payload).has_value(), c.accepted) << c.name << " " << c.payload.dump();
    }
}

TEST(GroupConversationEventParse, CarriesWhatEachTypeKeeps) {
    // The previous role equals the member's current role, admin, and the event still parses: an
    // unchanged role is no reason for refusal.
    Json roleChange = payload(withGroup(R"({"previousRole": "admin"})"));
    roleChange["data"]["member"] = kMember;
    const auto role = parse("group:member_role_updated", roleChange);
    ASSERT_TRUE(role);
    EXPECT_EQ(role->type, GroupConversationEventType::memberRoleUpdated);
    EXPECT_EQ(role->member->userId, QStringLiteral("u2"));
    EXPECT_EQ(role->group->name, QStringLiteral("Família"));
    EXPECT_TRUE(role->members.isEmpty());

    // With removed true there is no snapshot to read, so group stays empty and the departed user
    // is known by removedUserId.
    const auto removed = parse("group:member_removed",
        payload(R"({"removed": true, "voluntary": true, "memberCount": 2, "removedUserId": "u9"})"));
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->removed, true);
    EXPECT_EQ(removed->removedUserId, QStringLiteral("u9"));
    EXPECT_FALSE(removed->group);

    // The snapshot is checked on the way in but not kept, so a deleted event has no group. A plain
    // date is enough for deletedAt.
    const auto deleted = parse("group:deleted", payload(withGroup(R"({"deletedAt": "2024-05-02"})")));
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(deleted->group);
    EXPECT_EQ(deleted->eventId, QStringLiteral("e1"));

    // An empty members list is accepted by the table above; here one entry shows that the elements
    // are read as full members with their roles.
    Json added = payload(withGroup("{}"));
    added["data"]["members"] = Json::array({kMember});
    const auto membersAdded = parse("group:members_added", added);
    ASSERT_TRUE(membersAdded);
    ASSERT_EQ(membersAdded->members.size(), 1);
    EXPECT_EQ(membersAdded->members[0].role, GroupConversationRole::admin);
}

}  // namespace
}  // namespace trivalo::conversations
