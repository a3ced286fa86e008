#pragma once

#include <QString>

#include <array>

namespace trivalo::conversations {

// One emoji the chat offers: its text and its Portuguese name (shown through the translator).
struct ChatEmojiEntry {
    QString emoji;
    QString name;

    friend bool operator==(const ChatEmojiEntry&, const ChatEmojiEntry&) = default;
};

// The chat's fixed emoji, in the order every grid shows them (the composer's sheet, the preferred
// reaction's picker). Texts are compared exactly: the heart carries U+FE0F, and a heart without it
// is another text.
const std::array<ChatEmojiEntry, 32>& chatEmojiCatalogue();

}  // namespace trivalo::conversations
