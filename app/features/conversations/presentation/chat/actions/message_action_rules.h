#pragma once

#include "features/conversations/domain/chat_message.h"

#include <QString>

#include <optional>

namespace trivalo::conversations {

// What a choice of the message sheet asks the page to do.
enum class MessageActionKind { react, customizeReaction, reply, forward, edit, remove, star, togglePinned };

// The sheet's answer: its text form is the key ("reaction:" + emoji, "reply", "toggle-pinned" …).
struct MessageActionKey {
    MessageActionKind kind = MessageActionKind::reply;
    QString emoji;  // react only

    QString text() const;
    // None for a text that is no key; "reaction:" with nothing after it is no key either.
    static std::optional<MessageActionKey> parse(const QString& text);
    friend bool operator==(const MessageActionKey&, const MessageActionKey&) = default;
};

// Whether the sheet offers "Editar" for `message` showing `text`. There is no time limit: an own
// message of last week is as editable as one of a minute ago.
bool canEditChatMessage(const ChatMessage& message, const QString& text, bool deleted, bool hasOutboxRecord,
                        const std::optional<QString>& controllerUserId);

namespace message_action_texts {
inline constexpr char heading[] = "Ações da mensagem";
inline constexpr char reactionsRow[] = "Reagir à mensagem";
inline constexpr char starFailed[] = "Não foi possível confirmar a alteração do destaque.";
}  // namespace message_action_texts

// "React with 🔥" in English, else "Reagir com 🔥": a pair of its own, not a table entry.
QString quickReactionLabel(const QString& emoji, bool english);

}  // namespace trivalo::conversations
