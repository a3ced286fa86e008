#include "features/conversations/domain/chat_emoji_catalogue.h"

namespace trivalo::conversations {

const std::array<ChatEmojiEntry, 32>& chatEmojiCatalogue() {
    // Written as code points: an editor or a copy can silently drop the heart's U+FE0F.
    static const std::array<ChatEmojiEntry, 32> catalogue = [] {
        auto entry = [](std::initializer_list<char32_t> points, const char* name) {
            QString text;
            for (const char32_t point : points) text += QString::fromUcs4(&point, 1);
            return ChatEmojiEntry{text, QString::fromUtf8(name)};
        };
        return std::array<ChatEmojiEntry, 32>{
            entry({0x1F600}, "Sorriso"),
            entry({0x1F602}, "Rindo"),
            entry({0x1F970}, "Carinho"),
            entry({0x1F60D}, "Apaixonado"),
            entry({0x1F979}, "Emocionado"),
            entry({0x1F60E}, "Óculos escuros"),
            entry({0x1F914}, "Pensando"),
            entry({0x1F62E}, "Surpresa"),
            entry({0x1F622}, "Triste"),
            entry({0x1F605}, "Aliviado"),
            entry({0x1F973}, "Comemorando"),
            entry({0x1F634}, "Com sono"),
            entry({0x1F44D}, "Positivo"),
            entry({0x1F44E}, "Negativo"),
            entry({0x1F44F}, "Palmas"),
            entry({0x1F64C}, "Celebração"),
            entry({0x1F64F}, "Agradecimento"),
            entry({0x1F44B}, "Aceno"),
            entry({0x1F91D}, "Aperto de mãos"),
            entry({0x1F4AA}, "Força"),
            entry({0x2764, 0xFE0F}, "Coração"),
            entry({0x1F49A}, "Coração verde"),
            entry({0x1F49C}, "Coração roxo"),
            entry({0x1F525}, "Fogo"),
            entry({0x2728}, "Brilho"),
            entry({0x1F389}, "Festa"),
            entry({0x2705}, "Confirmado"),
            entry({0x1F440}, "Olhos"),
            entry({0x1F4AF}, "Cem pontos"),
            entry({0x1F33B}, "Girassol"),
            entry({0x2615}, "Café"),
            entry({0x1F680}, "Foguete"),
        };
    }();
    return catalogue;
}

}  // namespace trivalo::conversations
