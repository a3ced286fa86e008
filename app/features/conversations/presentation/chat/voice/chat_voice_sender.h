#pragma once

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"

#include <QHash>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// The signed-in user's profile as the avatar beside their voice notes needs it.
struct ChatVoiceSenderProfile {
    QString userId;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    int avatarRevision = 0;
    friend bool operator==(const ChatVoiceSenderProfile&, const ChatVoiceSenderProfile&) = default;
};

// The round avatar beside a voice note (radius 17, keyed "voice-sender-" + the message's id).
struct ChatVoiceSenderAvatar {
    QString key;
    QString name;
    QString avatarUrl;  // "" for the initial
    int revision = 0;
    static constexpr int radius = 17;
    friend bool operator==(const ChatVoiceSenderAvatar&, const ChatVoiceSenderAvatar&) = default;
};

// Who sent a voice note, as its avatar shows them: the own profile for an own note (when it is the
// signed-in user's), else the cached group member, else the conversation's member, else "Você"
// or "Participante".
ChatVoiceSenderAvatar voiceSenderAvatar(const Conversation& conversation, const ChatMessage& message,
                                        const std::optional<QString>& currentUserId,
                                        const std::optional<ChatVoiceSenderProfile>& profile,
                                        const QHash<QString, GroupMember>& groupMembers);

}  // namespace trivalo::conversations
