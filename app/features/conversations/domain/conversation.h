#pragma once

#include "base/instant.h"
#include "base/json_reading.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

class ChatMessage;
enum class LocalMessageStatus;

enum class ConversationType { direct, group };

QString toWire(ConversationType type);

// The role of a user in a group. Readers accept exactly "owner", "admin" and "member".
enum class GroupConversationRole { owner, admin, member };

QString toWire(GroupConversationRole role);
std::optional<GroupConversationRole> groupRoleFromWire(const QString& wire);
// Reads a role value: any other text, or a value that is not a text, fails with "Invalid group role.".
GroupConversationRole readGroupRole(const formatting::Json& value);

// A person as the conversation records carry them.
struct Contact {
    QString id;
    QString name;
    std::optional<QString> email;
    std::optional<std::int64_t> userNumber;
    std::optional<QString> avatarUrl;

    static Contact fromJson(const formatting::Json& json);
    formatting::Json toJson() const;
    friend bool operator==(const Contact&, const Contact&) = default;
};

std::size_t qHash(const Contact& contact, std::size_t seed = 0) noexcept;

// A direct or group conversation with its members.
struct Conversation {
    QString id;
    QString title;
    QList<Contact> members;
    // Messages have no value equality: two conversations share a last message only when they hold
    // the same object.
    std::shared_ptr<const ChatMessage> lastMessage;
    formatting::Instant updatedAt;
    ConversationType type = ConversationType::direct;
    bool isSelf = false;
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    std::optional<QString> createdByUserId;
    std::optional<std::int64_t> memberCount;
    std::optional<GroupConversationRole> currentUserRole;
    std::optional<formatting::Instant> createdAt;

    static Conversation fromJson(const formatting::Json& json);
    // The same keys the reader accepts, optional ones only when set.
    formatting::Json toJson() const;

    struct Changes {
        std::optional<QString> title{};
        std::optional<QList<Contact>> members{};
        std::shared_ptr<const ChatMessage> lastMessage{};
        bool clearLastMessage = false;
        std::optional<formatting::Instant> updatedAt{};
        bool clearAvatarUrl = false;
    };
    Conversation copyWith(const Changes& changes) const;

    bool isGroup() const noexcept { return type == ConversationType::group; }
    // The user's personal conversation with themself.
    bool isSelfFor(const std::optional<QString>& userId) const;
    // The receipt mark of one of the user's own messages: read, delivered or none.
    std::optional<LocalMessageStatus> outgoingReceipt(const ChatMessage& message,
                                                      const std::optional<QString>& currentUserId) const;
    // The header text of the personal conversation, or none for any other conversation.
    std::optional<QString> personalHeaderFor(const std::optional<QString>& currentUserId,
                                             const std::optional<QString>& displayName = std::nullopt,
                                             const std::optional<QString>& username = std::nullopt) const;

    friend bool operator==(const Conversation&, const Conversation&) = default;
};

// Whether a contact search may be sent for the text typed into a picker.
bool canSearchContacts(const QString& query);

// The "members" array of a conversation object, each element read as a Contact.
QList<Contact> readConversationMembers(const formatting::Json& json);
// "type": missing, null or "direct" give direct, "group" gives group; otherwise a format error.
ConversationType readConversationType(const formatting::Json& json);

}  // namespace trivalo::conversations
