#pragma once

#include "base/json_reading.h"
#include "features/conversations/domain/group_conversation.h"

#include <QList>
#include <QString>

#include <optional>

namespace trivalo::conversations {

enum class GroupConversationEventType {
    created,
    updated,
    membersAdded,
    memberRemoved,
    memberRoleUpdated,
    ownershipTransferred,
    deleted,
};

// The realtime event name, e.g. "group:created".
QString toWire(GroupConversationEventType type);
// Exact match, case included.
std::optional<GroupConversationEventType> groupEventTypeFromEventName(const QString& eventName);

// A validated realtime group event. Either every rule of its type held or there is no event.
struct GroupConversationEvent {
    GroupConversationEventType type = GroupConversationEventType::updated;
    QString eventId;
    QString conversationId;
    std::optional<GroupConversationDetails> group;
    QList<GroupMember> members;
    std::optional<GroupMember> member;
    std::optional<QString> removedUserId;
    std::optional<bool> removed;
    std::optional<QString> previousOwnerUserId;
    std::optional<QString> newOwnerUserId;

    // None for an unknown event name or a payload that breaks any rule; never raises a format error.
    static std::optional<GroupConversationEvent> tryParse(const QString& eventName,
                                                          const formatting::Json& payload);
};

}  // namespace trivalo::conversations
