/*
 * Chooses the text that stands for a message in one line: a translated location label where one
 * applies, otherwise the message's own content.
 */
#include "features/conversations/presentation/localized_message_preview.h"

#include "core/localization/ui_language.h"
#include "features/conversations/domain/chat_message.h"

namespace trivalo::conversations {

std::optional<QString> LocalizedMessagePreview::locationPreviewLabel(const ChatMessage& message,
                                                                     const std::optional<QString>& displayedContent) {
    // Tested first, so a tombstone that still carries location data gets no label.
    if (message.isTombstone()) return std::nullopt;
    // Comes before the map point, so a message with both is named as live. The expiry is not
    // compared with the present time.
    if (message.liveLocationExpiresAt()) return localization::translate(message_texts::liveLocation);
    if (message.mapPoint(displayedContent)) return localization::translate(message_texts::location);
    return std::nullopt;
}

QString LocalizedMessagePreview::previewIn(const ChatMessage& message) {
    if (std::optional<QString> label = locationPreviewLabel(message)) return *label;
    return message.content();
}

}  // namespace trivalo::conversations
