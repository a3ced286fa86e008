/*
 * Splices an emoji into a field's text; insert() doesn't clear the remembered selection, which
 * stays until remember() replaces it.
 */
#include "features/conversations/presentation/chat/visuals/chat_emoji_insertion.h"

#include <algorithm>

namespace trivalo::conversations {

ChatEmojiEdit insertChatEmoji(const QString& emoji, const ChatTextSelection& remembered,
                              const ChatTextSelection& current) {
    const QString& text = current.text;
    const ChatTextSelection& place = remembered.text == text ? remembered : current;
    int from = std::min(place.start, place.end);
    int to = std::max(place.start, place.end);
    if (from < 0 || to > text.size()) from = to = int(text.size());
    // In "abcd" with start 3 and end 1 the range is 1 to 3, so an emoji of two UTF-16 units gives
    // "a", the emoji and "d", with the caret at 1 + 2 = 3.
    return {text.left(from) + emoji + text.mid(to), from + int(emoji.size())};
}

void ChatEmojiInsertion::remember(const QString& text, int selectionStart, int selectionEnd) {
    _remembered = {text, selectionStart, selectionEnd};
}

ChatEmojiEdit ChatEmojiInsertion::insert(const QString& emoji, const QString& text, int selectionStart,
                                         int selectionEnd) const {
    return insertChatEmoji(emoji, _remembered, {text, selectionStart, selectionEnd});
}

}  // namespace trivalo::conversations
