/*
 * Turns attachment actions into wire names and back; the lookup by name goes through toWire, so
 * each name is spelled in one place.
 */
#include "features/conversations/presentation/chat/visuals/chat_attachment_action.h"

namespace trivalo::conversations {

QString toWire(ChatAttachmentAction action) {
    switch (action) {
    case ChatAttachmentAction::location: return QStringLiteral("location");
    case ChatAttachmentAction::contact: return QStringLiteral("contact");
    case ChatAttachmentAction::poll: return QStringLiteral("poll");
    }
    // Reached only by a value outside the enum, which yields a null string.
    return QString();
}

std::optional<ChatAttachmentAction> chatAttachmentActionFromWire(const QString& name) {
    for (const ChatAttachmentAction action : allChatAttachmentActions)
        if (toWire(action) == name) return action;
    return std::nullopt;
}

QString toText(ChatAttachmentAction action) { return QStringLiteral("ChatAttachmentAction.") + toWire(action); }

}  // namespace trivalo::conversations
