/*
 * Checks the short text shown for a message: a fixed label for a live location or a map point, and
 * otherwise the content unchanged. Messages are built from one text helper, then altered through
 * their fields to add an expiry, a deletion or a hidden mark.
 */
#include "features/conversations/presentation/localized_message_preview.h"

#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/domain/chat_message.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

ChatMessage text(const QString& content) {
    ChatMessage::Fields f;
    f.id = QStringLiteral("m-1");
    f.conversationId = QStringLiteral("c-1");
    f.senderId = QStringLiteral("u-1");
    f.content = content;
    return ChatMessage(f);
}

// Real map point content, so a plain message carrying it is recognised by its text alone.
const QString geo = ChatMapPoint::fromCoordinates(38.7, -9.1)->content();

TEST(LocalizedMessagePreview, ShowsLocationLabelsAndOtherwiseTheContentAsWritten) {
    ChatMessage::Fields live = text(message_texts::liveLocation).fields();
    // One minute after the epoch is long past, so the label is expected for a share that has
    // already expired too.
    live.liveLocationExpiresAt = formatting::Instant::fromMillisecondsSinceEpoch(60'000);
    ChatMessage::Fields deleted = text(QStringLiteral("apagada")).fields();
    deleted.deletedAt = formatting::Instant::fromMillisecondsSinceEpoch(1'000);
    // Same content as the map point case; the hidden mark alone removes the label, and the preview
    // falls back to the raw text.
    ChatMessage::Fields hiddenPoint = text(geo).fields();
    hiddenPoint.hiddenForMeAt = formatting::Instant::fromMillisecondsSinceEpoch(1'000);

    struct Case {
        const char* name;
        ChatMessage message;
        std::optional<QString> label;
        QString preview;
    } cases[] = {
        {"live location", ChatMessage(live), message_texts::liveLocation, message_texts::liveLocation},
        {"map point", text(geo), message_texts::location, message_texts::location},
        {"plain text", text(QStringLiteral("  olá  ")), std::nullopt, QStringLiteral("  olá  ")},
        {"text naming geo loosely", text(QStringLiteral("geo: perto")), std::nullopt, QStringLiteral("geo: perto")},
        {"deleted keeps its content field", ChatMessage(deleted), std::nullopt, QStringLiteral("apagada")},
        {"hidden point is no location", ChatMessage(hiddenPoint), std::nullopt, geo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalizedMessagePreview::locationPreviewLabel(c.message), c.label) << c.name;
        EXPECT_EQ(LocalizedMessagePreview::previewIn(c.message), c.preview) << c.name;
    }
}

TEST(LocalizedMessagePreview, ReadsTheDisplayedContentWhenGiven) {
    // The second argument takes the place of the message's own content in both directions: it can
    // turn plain text into a location, and a location into plain text.
    EXPECT_EQ(LocalizedMessagePreview::locationPreviewLabel(text(QStringLiteral("olá")), geo), message_texts::location);
    EXPECT_EQ(LocalizedMessagePreview::locationPreviewLabel(text(geo), QStringLiteral("olá")), std::nullopt);
}

}  // namespace
}  // namespace trivalo::conversations
