#pragma once

#include <QString>

#include <array>
#include <optional>

namespace trivalo::conversations {

// The structured message an attachment menu item starts.
enum class ChatAttachmentAction { location, contact, poll };

inline constexpr std::array<ChatAttachmentAction, 3> allChatAttachmentActions{
    ChatAttachmentAction::location, ChatAttachmentAction::contact, ChatAttachmentAction::poll};

// The value's name ("poll").
QString toWire(ChatAttachmentAction action);
std::optional<ChatAttachmentAction> chatAttachmentActionFromWire(const QString& name);
// The text form menus and logs read: "ChatAttachmentAction." and the name.
QString toText(ChatAttachmentAction action);

}  // namespace trivalo::conversations
