/*
 * Chooses the font family for emoji, scales glyph sizes and offers the emoji catalogue as a list
 * model; family and list are both set up once, in the constructor.
 */
#include "features/conversations/presentation/chat/visuals/chat_reaction_glyph.h"

#include "core/theme/theme_fonts.h"

#include <QFontDatabase>

namespace trivalo::conversations {

QString chatEmojiFontFamily(const QStringList& knownFamilies) {
    // The bundled family first; the others are what this and other desktops ship when the
    // bundle is missing from a build.
    for (const char* family : {chatBundledEmojiFamily, "Segoe UI Emoji", "Apple Color Emoji", "Twemoji"}) {
        const QString name = QString::fromLatin1(family);
        if (knownFamilies.contains(name)) return name;
    }
    return {};
}

// A scale of zero or less is ignored, so a glyph never vanishes through it: 20 at 1.5 gives 30, 20
// at 0 stays 20.
double chatReactionGlyphPixelSize(double size, double textScale) {
    return textScale > 0 ? size * textScale : size;
}

ChatEmoji::ChatEmoji(QObject* parent)
    : QObject(parent),
      _catalogue(std::make_unique<models::IdListModelOf<ChatEmojiEntry>>(
          [](const ChatEmojiEntry& entry) { return entry.emoji; },
          std::vector<models::IdListModelOf<ChatEmojiEntry>::Role>{
              {"emoji", [](const ChatEmojiEntry& entry) { return QVariant(entry.emoji); }},
              {"name", [](const ChatEmojiEntry& entry) { return QVariant(entry.name); }},
          })) {
    // Must come before the families are read, or the bundled one could be missing from the list
    // and a later candidate would be kept for the object's lifetime.
    theme::registerBundledFonts();
    _fontFamily = chatEmojiFontFamily(QFontDatabase::families());
    const auto& entries = chatEmojiCatalogue();
    _catalogue->setItems(std::vector<ChatEmojiEntry>(entries.begin(), entries.end()));
}

ChatEmoji::~ChatEmoji() = default;

}  // namespace trivalo::conversations
