/*
 * Holds the stateless rules behind the message sheet: the text keys of its choices, the test for
 * offering an edit, and the spoken label of a quick reaction. One table serves both directions of
 * the key conversion, so a key that is written can be read back as the same choice. Reactions stay
 * outside the table because their key carries an emoji.
 */
#include "features/conversations/presentation/chat/actions/message_action_rules.h"

#include <QStringView>

namespace trivalo::conversations {

namespace {

constexpr QStringView reactionPrefix = u"reaction:";

struct Named {
    MessageActionKind kind;
    QStringView text;
};

// A kind added to the enum needs a row here, or its text is empty and no text parses to it.
constexpr Named named[] = {
    {MessageActionKind::customizeReaction, u"customize-reaction"},
    {MessageActionKind::reply, u"reply"},
    {MessageActionKind::forward, u"forward"},
    {MessageActionKind::edit, u"edit"},
    {MessageActionKind::remove, u"delete"},
    {MessageActionKind::star, u"star"},
    {MessageActionKind::togglePinned, u"toggle-pinned"},
};

}  // namespace

QString MessageActionKey::text() const {
    if (kind == MessageActionKind::react) return reactionPrefix.toString() + emoji;
    for (const Named& entry : named) {
        if (entry.kind == kind) return entry.text.toString();
    }
    return {};
}

std::optional<MessageActionKey> MessageActionKey::parse(const QString& text) {
    if (text.startsWith(reactionPrefix)) {
        // The emoji is everything after the first nine characters, whatever it holds.
        const QString emoji = text.mid(reactionPrefix.size());
        if (emoji.isEmpty()) return std::nullopt;
        return MessageActionKey{MessageActionKind::react, emoji};
    }
    for (const Named& entry : named) {
        // The match is exact and case-sensitive: "delete" gives remove, while "Delete" or "remove"
        // gives none.
        if (entry.text == text) return MessageActionKey{entry.kind, {}};
    }
    return std::nullopt;
}

bool canEditChatMessage(const ChatMessage& message, const QString& text, bool deleted, bool hasOutboxRecord,
                        const std::optional<QString>& controllerUserId) {
    // Each refusal stands alone, so their order does not affect the answer.
    if (deleted) return false;
    if (message.isSticker() || message.poll() || message.liveLocationExpiresAt() || message.contactCard()) return false;
    if (hasOutboxRecord || message.localStatus() == LocalMessageStatus::pending) return false;
    if (text.trimmed().isEmpty()) return false;
    // An unknown or empty user id refuses the edit, so a message with an empty sender never counts
    // as one's own.
    return controllerUserId && !controllerUserId->isEmpty() && message.senderId() == *controllerUserId;
}

QString quickReactionLabel(const QString& emoji, bool english) {
    return (english ? QStringLiteral("React with ") : QStringLiteral("Reagir com ")) + emoji;
}

}  // namespace trivalo::conversations
