/*
 * Works out the key, name, picture and revision shown beside a voice note. The sender's id is
 * settled first, then looked up among the conversation's members and, for a group, the cached
 * group members. The name and the picture are then chosen separately from what was found.
 */
#include "features/conversations/presentation/chat/voice/chat_voice_sender.h"

#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

namespace trivalo::conversations {

ChatVoiceSenderAvatar voiceSenderAvatar(const Conversation& conversation, const ChatMessage& message,
                                        const std::optional<QString>& currentUserId,
                                        const std::optional<ChatVoiceSenderProfile>& profile,
                                        const QHash<QString, GroupMember>& groupMembers) {
    const bool own = isOwnChatMessage(message, currentUserId);
    const QString person = own ? currentUserId.value_or(QString()) : message.senderId();
    ChatVoiceSenderAvatar avatar;
    avatar.key = QStringLiteral("voice-sender-") + message.id();

    const Contact* member = nullptr;
    for (const Contact& candidate : conversation.members) {
        // An empty person must not match a member whose id is empty too.
        if (!person.isEmpty() && candidate.id == person) {
            member = &candidate;
            break;
        }
    }
    std::optional<GroupMember> groupMember;
    if (conversation.isGroup()) groupMember = groupMessageAuthor(groupMembers, person);

    // The profile counts only when its userId is the sender's. This path returns at once, so a
    // profile without a displayName gives an empty name rather than the translated fallback, and
    // only here is revision set.
    if (own && profile && !person.isEmpty() && profile->userId == person) {
        avatar.name = profile->displayName.value_or(QString());
        avatar.avatarUrl = profile->avatarUrl.value_or(QString());
        avatar.revision = profile->avatarRevision;
        return avatar;
    }
    if (groupMember && !groupMember->displayName.isEmpty()) {
        avatar.name = groupMember->displayName;
    } else if (member && !member->name.isEmpty()) {
        avatar.name = member->name;
    } else {
        avatar.name = localization::translate(own ? QStringLiteral("Você") : QStringLiteral("Participante"));
    }
    // The picture follows the record found, not the one that gave the name: a group member with an
    // empty displayName and no avatarUrl takes the contact's name but keeps an empty picture.
    if (groupMember) {
        avatar.avatarUrl = groupMember->avatarUrl.value_or(QString());
    } else if (member) {
        avatar.avatarUrl = member->avatarUrl.value_or(QString());
    }
    return avatar;
}

}  // namespace trivalo::conversations
