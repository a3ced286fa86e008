#pragma once

#include "base/instant.h"
#include "base/json_reading.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/direct_conversation_preferences.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// One row of the conversation list: the conversation's own fields plus the user's list state.
// A direct summary's archive, pin and mute values always form valid DirectConversationPreferences.
//
// A value like any other, but its fields are made once and shared by every copy: the list hands
// thousands of summaries from the history to the list's state, rows and layout for each change,
// and copying each one field by field was a large part of what a new message cost there.
class ConversationSummary {
public:
    struct Fields {
        QString id;
        QString title;
        QList<Contact> members;
        std::shared_ptr<const ChatMessage> lastMessage;
        formatting::Instant lastMessageAt;
        ConversationType type = ConversationType::direct;
        bool isSelf = false;
        std::optional<QString> description;
        std::optional<QString> avatarUrl;
        std::optional<QString> createdByUserId;
        std::optional<std::int64_t> memberCount;
        std::optional<GroupConversationRole> currentUserRole;
        std::optional<formatting::Instant> createdAt;
        std::int64_t unreadCount = 0;
        bool isPinned = false;
        bool isMuted = false;
        bool isArchived = false;
        bool isFavorite = false;
        bool inboxEligible = true;
        std::optional<formatting::Instant> muteExpiresAt;
    };

    // Raises ArgumentError when a direct summary's list state breaks the preference invariants.
    explicit ConversationSummary(Fields fields);
    // Copies share the fields. A summary moved from stays whole (it is copied), so no caller
    // ever meets one without fields.
    ConversationSummary(const ConversationSummary&) = default;
    ConversationSummary& operator=(const ConversationSummary&) = default;

    static ConversationSummary fromJson(const formatting::Json& json);
    static ConversationSummary fromConversation(const Conversation& conversation);
    Conversation toConversation() const;
    // The list-answer form the reader accepts; a direct summary always carries its four preference keys.
    formatting::Json toJson() const;

    struct Changes {
        std::shared_ptr<const ChatMessage> lastMessage{};
        bool clearLastMessage = false;
        std::optional<formatting::Instant> lastMessageAt{};
        std::optional<std::int64_t> unreadCount{};
        std::optional<bool> isPinned{};
        std::optional<bool> isMuted{};
        std::optional<bool> isArchived{};
        std::optional<bool> isFavorite{};
        std::optional<bool> inboxEligible{};
        std::optional<formatting::Instant> muteExpiresAt{};
        bool clearMuteExpiresAt = false;
    };
    // Goes through the construction rules, so an inconsistent direct state raises ArgumentError.
    ConversationSummary copyWith(const Changes& changes) const;

    // For a direct summary, its archive, pin and mute state; none for a group.
    std::optional<DirectConversationPreferences> directPreferences() const;

    // Whether `other` is a copy of this very summary, so equal in every field without comparing them.
    bool sharesFieldsWith(const ConversationSummary& other) const noexcept { return _f == other._f; }

    const Fields& fields() const noexcept { return *_f; }
    const QString& id() const noexcept { return _f->id; }
    const QString& title() const noexcept { return _f->title; }
    const QList<Contact>& members() const noexcept { return _f->members; }
    const std::shared_ptr<const ChatMessage>& lastMessage() const noexcept { return _f->lastMessage; }
    const formatting::Instant& lastMessageAt() const noexcept { return _f->lastMessageAt; }
    ConversationType type() const noexcept { return _f->type; }
    bool isGroup() const noexcept { return _f->type == ConversationType::group; }
    bool isSelf() const noexcept { return _f->isSelf; }
    const std::optional<QString>& description() const noexcept { return _f->description; }
    const std::optional<QString>& avatarUrl() const noexcept { return _f->avatarUrl; }
    const std::optional<QString>& createdByUserId() const noexcept { return _f->createdByUserId; }
    const std::optional<std::int64_t>& memberCount() const noexcept { return _f->memberCount; }
    const std::optional<GroupConversationRole>& currentUserRole() const noexcept { return _f->currentUserRole; }
    const std::optional<formatting::Instant>& createdAt() const noexcept { return _f->createdAt; }
    std::int64_t unreadCount() const noexcept { return _f->unreadCount; }
    bool isPinned() const noexcept { return _f->isPinned; }
    bool isMuted() const noexcept { return _f->isMuted; }
    bool isArchived() const noexcept { return _f->isArchived; }
    bool isFavorite() const noexcept { return _f->isFavorite; }
    bool inboxEligible() const noexcept { return _f->inboxEligible; }
    const std::optional<formatting::Instant>& muteExpiresAt() const noexcept { return _f->muteExpiresAt; }

private:
    // Never changed once made: copyWith makes new fields.
    std::shared_ptr<const Fields> _f;
};

}  // namespace trivalo::conversations

// One pointer that nothing points back into: lists move summaries as bytes.
Q_DECLARE_TYPEINFO(trivalo::conversations::ConversationSummary, Q_RELOCATABLE_TYPE);
