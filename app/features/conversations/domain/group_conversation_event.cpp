#include "features/conversations/domain/group_conversation_event.h"

namespace trivalo::conversations {

using formatting::FormatException;
using formatting::Json;

namespace {

constexpr GroupConversationEventType kTypes[] = {
    GroupConversationEventType::created,           GroupConversationEventType::updated,
    GroupConversationEventType::membersAdded,      GroupConversationEventType::memberRemoved,
    GroupConversationEventType::memberRoleUpdated, GroupConversationEventType::ownershipTransferred,
    GroupConversationEventType::deleted,
};

const Json kNull;

const Json& valueOf(const Json& object, const char* key) {
    const Json* value = formatting::findField(object, key);
    return value == nullptr ? kNull : *value;
}

std::optional<GroupConversationDetails> optionalGroup(const Json& data) {
    const Json& value = valueOf(data, "group");
    if (value.is_null()) return std::nullopt;
    if (!value.is_object()) throw FormatException(QStringLiteral("Invalid group snapshot."));
    return GroupConversationDetails::fromJson(value);
}

const GroupConversationDetails& requireGroup(const std::optional<GroupConversationDetails>& group) {
    if (!group) throw FormatException(QStringLiteral("Missing group snapshot."));
    return *group;
}

GroupMember readMember(const Json& data) {
    const Json& value = valueOf(data, "member");
    if (!value.is_object()) throw FormatException(QStringLiteral("Invalid group member."));
    return GroupMember::fromJson(value);
}

void checkPreviousRole(const Json& data) {
    if (readGroupRole(valueOf(data, "previousRole")) == GroupConversationRole::owner) {
        throw FormatException(QStringLiteral("Invalid previous group role."));
    }
}

void checkRequiredRole(const Json& data, const char* key, GroupConversationRole expected) {
    if (readGroupRole(valueOf(data, key)) != expected) throw FormatException(formatting::invalidKeyText(key));
}

void readRemoval(const Json& data, GroupConversationEvent& event) {
    const QString invalid = QStringLiteral("Invalid member removal event.");
    const bool removed = formatting::readBool(data, "removed", invalid);
    formatting::readBool(data, "voluntary", invalid);
    formatting::readInteger(data, "memberCount", invalid, 0);
    if (event.group.has_value() == removed) throw FormatException(invalid);
    event.removedUserId = formatting::readRequiredText(data, "removedUserId");
    event.removed = removed;
}

}  // namespace

QString toWire(GroupConversationEventType type) {
    switch (type) {
    case GroupConversationEventType::created: return QStringLiteral("group:created");
    case GroupConversationEventType::updated: return QStringLiteral("group:updated");
    case GroupConversationEventType::membersAdded: return QStringLiteral("group:members_added");
    case GroupConversationEventType::memberRemoved: return QStringLiteral("group:member_removed");
    case GroupConversationEventType::memberRoleUpdated: return QStringLiteral("group:member_role_updated");
    case GroupConversationEventType::ownershipTransferred: return QStringLiteral("group:ownership_transferred");
    case GroupConversationEventType::deleted: return QStringLiteral("group:deleted");
    }
    return {};
}

std::optional<GroupConversationEventType> groupEventTypeFromEventName(const QString& eventName) {
    for (const auto type : kTypes) {
        if (toWire(type) == eventName) return type;
    }
    return std::nullopt;
}

std::optional<GroupConversationEvent> GroupConversationEvent::tryParse(const QString& eventName,
                                                                       const Json& payload) {
    const auto type = groupEventTypeFromEventName(eventName);
    if (!type || !payload.is_object()) return std::nullopt;
    try {
        GroupConversationEvent event;
        event.type = *type;
        event.eventId = formatting::readRequiredText(payload, "eventId");
        event.conversationId = formatting::readRequiredText(payload, "conversationId");
        formatting::readRequiredText(payload, "actorUserId");
        formatting::readRequiredInstant(payload, "occurredAt");
        const Json& data = formatting::readObject(payload, "data", QStringLiteral("Invalid group event data."));
        event.group = optionalGroup(data);
        if (event.group && event.group->id != event.conversationId) {
            throw FormatException(QStringLiteral("Mismatched group event."));
        }
        switch (*type) {
        case GroupConversationEventType::created:
        case GroupConversationEventType::updated:
            requireGroup(event.group);
            break;
        case GroupConversationEventType::membersAdded:
            requireGroup(event.group);
            event.members = readGroupMembers(valueOf(data, "members"), QStringLiteral("Invalid group members."),
                                             QStringLiteral("Invalid group member."));
            break;
        case GroupConversationEventType::memberRemoved:
            readRemoval(data, event);
            break;
        case GroupConversationEventType::memberRoleUpdated:
            requireGroup(event.group);
            event.member = readMember(data);
            checkPreviousRole(data);
            break;
        case GroupConversationEventType::ownershipTransferred:
            requireGroup(event.group);
            event.previousOwnerUserId = formatting::readRequiredText(data, "previousOwnerUserId");
            event.newOwnerUserId = formatting::readRequiredText(data, "newOwnerUserId");
            checkRequiredRole(data, "previousOwnerRole", GroupConversationRole::admin);
            checkRequiredRole(data, "newOwnerRole", GroupConversationRole::owner);
            break;
        case GroupConversationEventType::deleted:
            formatting::readRequiredInstant(data, "deletedAt");
            event.group.reset();
            break;
        }
        return event;
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

}  // namespace trivalo::conversations
