#pragma once

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <QString>

#include <optional>

namespace trivalo::conversations {

// The plain rules of the composer bar and the send path, kept apart from the view-model so the
// page, the rows and the tests share one reading of each.

// Whether the composer's leading group (emoji, stickers, the field) and its trailing group
// (attachments, camera, send) fit on one row of a capsule `width` wide. A sticker button needs
// 250 (305 in neon); neon also needs 240, and below 310 only while the text scale keeps a 16
// size at 24 or less, since its larger buttons crowd a scaled field out.
bool composerFitsOneRow(double width, bool stickerShown, bool neon, double textScale);

// The quote line shown for a reply reference: the answered message's location label when that
// message is loaded and is a location, else the preview stored in the reference.
QString replyQuoteText(const MessageReply& reply, const std::optional<ChatMessage>& answered);

// The reply banner's line for the answered message: its location label or its text, white space
// collapsed, "Mensagem" when nothing is left, at most 120 code units.
QString replyBannerPreview(const ChatMessage& message);

}  // namespace trivalo::conversations
