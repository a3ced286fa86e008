/*
 * Maps a story's background name to its two tile colours by exact, case-sensitive comparison.
 */
#include "features/conversations/presentation/chat/status_quote/chat_status_reply_source.h"

namespace trivalo::conversations {

StatusBackground statusBackgroundDecoration(const QString& background) {
    if (background == QLatin1String("coral")) return {QColor(0xFF, 0x7A, 0x59), QColor(0xE8, 0x4A, 0x5F)};
    if (background == QLatin1String("blue")) return {QColor(0x3B, 0x82, 0xF6), QColor(0x1E, 0x40, 0xAF)};
    if (background == QLatin1String("purple")) return {QColor(0x8B, 0x5C, 0xF6), QColor(0x5B, 0x21, 0xB6)};
    if (background == QLatin1String("rose")) return {QColor(0xF4, 0x3F, 0x5E), QColor(0x9F, 0x12, 0x39)};
    // Equal ends make the gradient drawn between them a solid fill.
    if (background == QLatin1String("slate")) return {QColor(0x47, 0x55, 0x69), QColor(0x47, 0x55, 0x69)};
    // An empty name lands here too, so the caller gets two valid colours for every input.
    return {QColor(0x14, 0xB8, 0xA6), QColor(0x0F, 0x76, 0x6E)};
}

}  // namespace trivalo::conversations
