/*
 * Builds the fixed table of 32 emoji and their Portuguese names on the first call and returns a
 * reference to that same table from then on.
 */
#include "features/conversations/domain/chat_emoji_catalogue.h"

namespace trivalo::conversations {

const std::array<ChatEmojiEntry, 32>& chatEmojiCatalogue() {
    // Written as code points: an editor or a copy can silently drop the heart's U+FE0F. The names
    // are the interface texts the pickers translate.
    static const std::array<ChatEmojiEntry, 32> catalogue = [] {
        // Joins the code points into one text. A point above U+FFFF becomes a surrogate pair, so
        // U+1F600 gives a QString of size 2; the heart also has size 2, but from two separate
        // points. QT_TR_NOOP only marks a name for translation, so the entry keeps the Portuguese
        // text, and fromUtf8 decodes its accented letters.
        auto entry = [](std::initializer_list<char32_t> points, const char* name) {
            QString text;
            for (const char32_t point : points) text += QString::fromUcs4(&point, 1);
            return ChatEmojiEntry{text, QString::fromUtf8(name)};
        };
        // The size is part of the type: a 33rd entry would not compile, while a removed one would
        // leave an empty entry at the end. Change the number here and in the declaration together
        // with the list.
        return std::array<ChatEmojiEntry, 32>{
            entry({0x1F600}, QT_TR_NOOP("Sorriso")),
            entry({0x1F602}, QT_TR_NOOP("Rindo")),
            entry({0x1F970}, QT_TR_NOOP("Carinho")),
            entry({0x1F60D}, QT_TR_NOOP("Apaixonado")),
            entry({0x1F979}, QT_TR_NOOP("Emocionado")),
            entry({0x1F60E}, QT_TR_NOOP("Óculos escuros")),
            entry({0x1F914}, QT_TR_NOOP("Pensando")),
            entry({0x1F62E}, QT_TR_NOOP("Surpresa")),
            entry({0x1F622}, QT_TR_NOOP("Triste")),
            entry({0x1F605}, QT_TR_NOOP("Aliviado")),
            entry({0x1F973}, QT_TR_NOOP("Comemorando")),
            entry({0x1F634}, QT_TR_NOOP("Com sono")),
            entry({0x1F44D}, QT_TR_NOOP("Positivo")),
            entry({0x1F44E}, QT_TR_NOOP("Negativo")),
            entry({0x1F44F}, QT_TR_NOOP("Palmas")),
            entry({0x1F64C}, QT_TR_NOOP("Celebração")),
            entry({0x1F64F}, QT_TR_NOOP("Agradecimento")),
            entry({0x1F44B}, QT_TR_NOOP("Aceno")),
            entry({0x1F91D}, QT_TR_NOOP("Aperto de mãos")),
            entry({0x1F4AA}, QT_TR_NOOP("Força")),
            entry({0x2764, 0xFE0F}, QT_TR_NOOP("Coração")),
            entry({0x1F49A}, QT_TR_NOOP("Coração verde")),
            entry({0x1F49C}, QT_TR_NOOP("Coração roxo")),
            entry({0x1F525}, QT_TR_NOOP("Fogo")),
            entry({0x2728}, QT_TR_NOOP("Brilho")),
            entry({0x1F389}, QT_TR_NOOP("Festa")),
            entry({0x2705}, QT_TR_NOOP("Confirmado")),
            entry({0x1F440}, QT_TR_NOOP("Olhos")),
            entry({0x1F4AF}, QT_TR_NOOP("Cem pontos")),
            entry({0x1F33B}, QT_TR_NOOP("Girassol")),
            entry({0x2615}, QT_TR_NOOP("Café")),
            entry({0x1F680}, QT_TR_NOOP("Foguete")),
        };
    }();
    return catalogue;
}

}  // namespace trivalo::conversations
