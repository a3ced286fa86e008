#pragma once

#include "base/instant.h"
#include "base/json_reading.h"
#include "features/conversations/domain/conversation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The group records of the conversation model and the request bodies of group operations.
namespace trivalo::conversations {

// The roles a role change can give; ownership moves only by transfer.
enum class AssignableGroupRole { admin, member };

QString toWire(AssignableGroupRole role);

// The header of a group.
struct GroupConversationDetails {
    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    QString createdByUserId;
    std::int64_t memberCount = 1;
    GroupConversationRole currentUserRole = GroupConversationRole::member;
    formatting::Instant createdAt;
    formatting::Instant updatedAt;

    static GroupConversationDetails fromJson(const formatting::Json& json);
    // The object the reader accepts, starting with "type": "group".
    formatting::Json toJson() const;

    GroupConversationDetails withMemberCount(std::int64_t count) const;
    // Members, last message and updatedAt come from `existing` when given.
    Conversation toConversation(const std::optional<Conversation>& existing = std::nullopt) const;

    friend bool operator==(const GroupConversationDetails&, const GroupConversationDetails&) = default;
};

struct GroupMember {
    QString userId;
    QString displayName;
    std::optional<QString> avatarUrl;
    GroupConversationRole role = GroupConversationRole::member;
    formatting::Instant joinedAt;

    static GroupMember fromJson(const formatting::Json& json);
    formatting::Json toJson() const;
    friend bool operator==(const GroupMember&, const GroupMember&) = default;
};

struct GroupMemberPage {
    QList<GroupMember> members;
    std::optional<QString> nextCursor;
    bool hasMore = false;

    static GroupMemberPage fromJson(const formatting::Json& json);
    formatting::Json toJson() const;
};

struct AddGroupMembersResult {
    QList<GroupMember> members;

    static AddGroupMembersResult fromJson(const formatting::Json& json);
    formatting::Json toJson() const;
};

struct CreateGroupRequest {
    QString name;
    std::optional<QString> description;
    QStringList memberUserIds;

    // Name and description trimmed; the description only when given.
    formatting::Json toJson() const;
};

// Unchanged leaves the description alone; cleared sends null; set sends the new text.
struct GroupDescriptionUpdate {
    bool changed = false;
    std::optional<QString> value;

    static GroupDescriptionUpdate unchanged() { return {}; }
    static GroupDescriptionUpdate cleared() { return {true, std::nullopt}; }
    static GroupDescriptionUpdate set(QString text) { return {true, std::move(text)}; }
    // The form an edit of the description asks for: unchanged when the trimmed edit equals the
    // current description (none counts as empty), set when it is not empty, cleared otherwise.
    static GroupDescriptionUpdate fromEdit(const std::optional<QString>& current, const QString& edited);
};

struct UpdateGroupMetadataRequest {
    QString name;
    GroupDescriptionUpdate description;

    formatting::Json toJson() const;
};

struct AddGroupMembersRequest {
    QStringList userIds;

    formatting::Json toJson() const;
};

struct UpdateGroupMemberRoleRequest {
    AssignableGroupRole role = AssignableGroupRole::member;

    formatting::Json toJson() const;
};

struct TransferGroupOwnershipRequest {
    QString newOwnerUserId;

    formatting::Json toJson() const;
};

// Reads a "members" element list: an array (`arrayError`) of objects (`itemError`), each a GroupMember.
QList<GroupMember> readGroupMembers(const formatting::Json& value, const QString& arrayError,
                                    const QString& itemError);

}  // namespace trivalo::conversations
