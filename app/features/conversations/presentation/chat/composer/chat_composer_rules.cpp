/*
 * Answers the composer's layout and wording questions from the arguments alone, holding no state.
 */
#include "features/conversations/presentation/chat/composer/chat_composer_rules.h"

#include "features/conversations/presentation/localized_message_preview.h"

namespace trivalo::conversations {

bool composerFitsOneRow(double width, bool stickerShown, bool neon, double textScale) {
    const bool stickersFit = !stickerShown || width >= (neon ? 305.0 : 250.0);
    // With neon at width 300 and no sticker button, a text scale of 1.5 gives 24 and fits, while
    // 1.6 gives 25.6 and does not.
    const bool neonFits = !neon || (width >= 240.0 && (width >= 310.0 || 16.0 * textScale <= 24.0));
    return stickersFit && neonFits;
}

QString replyQuoteText(const MessageReply& reply, const std::optional<ChatMessage>& answered) {
    if (answered) {
        if (std::optional<QString> label = LocalizedMessagePreview::locationPreviewLabel(*answered)) return *label;
    }
    return reply.previewText;
}

QString replyBannerPreview(const ChatMessage& message) {
    return messageReplyPreview(LocalizedMessagePreview::previewIn(message));
}

}  // namespace trivalo::conversations
