#include "features/conversations/domain/group_conversation.h"

namespace trivalo::conversations {

using formatting::FormatException;
using formatting::Json;

QString toWire(AssignableGroupRole role) {
    return role == AssignableGroupRole::admin ? QStringLiteral("admin") : QStringLiteral("member");
}

GroupConversationDetails GroupConversationDetails::fromJson(const Json& json) {
    formatting::requireObject(json);
    const Json* type = formatting::findField(json, "type");
    if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() != "group") {
        throw FormatException(QStringLiteral("Invalid group conversation type."));
    }
    GroupConversationDetails details;
    details.memberCount =
        formatting::readInteger(json, "memberCount", QStringLiteral("Invalid group member count."), 1);
    details.id = formatting::readRequiredText(json, "id");
    details.name = formatting::readRequiredText(json, "name");
    details.description = formatting::readNullableText(json, "description");
    details.avatarUrl = formatting::readNullableText(json, "avatarUrl");
    details.createdByUserId = formatting::readRequiredText(json, "createdByUserId");
    const Json* role = formatting::findField(json, "currentUserRole");
    details.currentUserRole = readGroupRole(role == nullptr ? Json() : *role);
    details.createdAt = formatting::readRequiredInstant(json, "createdAt");
    details.updatedAt = formatting::readRequiredInstant(json, "updatedAt");
    return details;
}

Json GroupConversationDetails::toJson() const {
    Json json = Json::object();
    json["type"] = "group";
    formatting::putText(json, "id", id);
    formatting::putText(json, "name", name);
    formatting::putOptionalText(json, "description", description);
    formatting::putOptionalText(json, "avatarUrl", avatarUrl);
    formatting::putText(json, "createdByUserId", createdByUserId);
    json["memberCount"] = memberCount;
    formatting::putText(json, "currentUserRole", conversations::toWire(currentUserRole));
    json["createdAt"] = formatting::instantJson(createdAt);
    json["updatedAt"] = formatting::instantJson(updatedAt);
    return json;
}

GroupConversationDetails GroupConversationDetails::withMemberCount(std::int64_t count) const {
    GroupConversationDetails copy = *this;
    copy.memberCount = count;
    return copy;
}

Conversation GroupConversationDetails::toConversation(const std::optional<Conversation>& existing) const {
    Conversation conversation;
    conversation.id = id;
    conversation.title = name;
    conversation.type = ConversationType::group;
    conversation.isSelf = false;
    conversation.description = description;
    conversation.avatarUrl = avatarUrl;
    conversation.createdByUserId = createdByUserId;
    conversation.memberCount = memberCount;
    conversation.currentUserRole = currentUserRole;
    conversation.createdAt = createdAt;
    if (existing) {
        conversation.members = existing->members;
        conversation.lastMessage = existing->lastMessage;
        conversation.updatedAt = existing->updatedAt;
    } else {
        conversation.updatedAt = updatedAt;
    }
    return conversation;
}

GroupMember GroupMember::fromJson(const Json& json) {
    formatting::requireObject(json);
    GroupMember member;
    member.userId = formatting::readRequiredText(json, "userId");
    member.displayName = formatting::readRequiredText(json, "displayName");
    member.avatarUrl = formatting::readNullableText(json, "avatarUrl");
    const Json* role = formatting::findField(json, "role");
    member.role = readGroupRole(role == nullptr ? Json() : *role);
    member.joinedAt = formatting::readRequiredInstant(json, "joinedAt");
    return member;
}

Json GroupMember::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "userId", userId);
    formatting::putText(json, "displayName", displayName);
    formatting::putOptionalText(json, "avatarUrl", avatarUrl);
    formatting::putText(json, "role", conversations::toWire(role));
    json["joinedAt"] = formatting::instantJson(joinedAt);
    return json;
}

QList<GroupMember> readGroupMembers(const Json& value, const QString& arrayError, const QString& itemError) {
    if (!value.is_array()) throw FormatException(arrayError);
    QList<GroupMember> members;
    members.reserve(qsizetype(value.size()));
    for (const Json& item : value) {
        if (!item.is_object()) throw FormatException(itemError);
        members.append(GroupMember::fromJson(item));
    }
    return members;
}

namespace {

Json membersJson(const QList<GroupMember>& members) {
    Json list = Json::array();
    for (const auto& member : members) list.push_back(member.toJson());
    return list;
}

}  // namespace

GroupMemberPage GroupMemberPage::fromJson(const Json& json) {
    const QString invalid = QStringLiteral("Invalid group member page.");
    formatting::requireObject(json);
    const Json& members = formatting::readArray(json, "members", invalid);
    const Json* cursor = formatting::findField(json, "nextCursor");
    if (cursor != nullptr && !cursor->is_null()
        && (!cursor->is_string() || cursor->get_ref<const std::string&>().empty())) {
        throw FormatException(invalid);
    }
    const bool hasMore = formatting::readBool(json, "hasMore", invalid);
    GroupMemberPage page;
    page.members = readGroupMembers(members, invalid, QStringLiteral("Invalid group member page item."));
    page.nextCursor = formatting::optionalTextField(json, "nextCursor");
    page.hasMore = hasMore;
    if (hasMore && !page.nextCursor) throw FormatException(QStringLiteral("Invalid group member cursor."));
    return page;
}

Json GroupMemberPage::toJson() const {
    Json json = Json::object();
    json["members"] = membersJson(members);
    formatting::putOptionalText(json, "nextCursor", nextCursor);
    json["hasMore"] = hasMore;
    return json;
}

AddGroupMembersResult AddGroupMembersResult::fromJson(const Json& json) {
    formatting::requireObject(json);
    const Json* members = formatting::findField(json, "members");
    const QString invalid = QStringLiteral("Invalid added members response.");
    if (members == nullptr) throw FormatException(invalid);
    return AddGroupMembersResult{readGroupMembers(*members, invalid, QStringLiteral("Invalid added member."))};
}

Json AddGroupMembersResult::toJson() const {
    Json json = Json::object();
    json["members"] = membersJson(members);
    return json;
}

GroupDescriptionUpdate GroupDescriptionUpdate::fromEdit(const std::optional<QString>& current,
                                                        const QString& edited) {
    const QString trimmed = formatting::trimText(edited);
    if (trimmed == current.value_or(QString())) return unchanged();
    return trimmed.isEmpty() ? cleared() : set(trimmed);
}

Json CreateGroupRequest::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "name", formatting::trimText(name));
    if (description) formatting::putText(json, "description", formatting::trimText(*description));
    json["memberUserIds"] = formatting::textListJson(memberUserIds);
    return json;
}

Json UpdateGroupMetadataRequest::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "name", formatting::trimText(name));
    if (description.changed) {
        json["description"] = description.value ? formatting::textJson(formatting::trimText(*description.value))
                                                : Json(nullptr);
    }
    return json;
}

Json AddGroupMembersRequest::toJson() const {
    Json json = Json::object();
    json["userIds"] = formatting::textListJson(userIds);
    return json;
}

Json UpdateGroupMemberRoleRequest::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "role", conversations::toWire(role));
    return json;
}

Json TransferGroupOwnershipRequest::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "newOwnerUserId", newOwnerUserId);
    return json;
}

}  // namespace trivalo::conversations
