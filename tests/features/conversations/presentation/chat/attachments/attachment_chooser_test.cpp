/*
 * Checks the attachment sheet: which tiles it lists and in what order, how many columns fit a
 * width, and how the button model behaves while the sheet is open. The first two tests call free
 * functions with tables of values. The last one drives PanoramaAttachmentButtonModel through
 * setInputs, press and answer, where press fixes the entries that a later answer is judged by.
 */
#include "features/conversations/presentation/chat/attachments/attachment_chooser.h"
#include "features/conversations/presentation/chat/attachments/panorama_attachment_button_model.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

// Puts keys, order and disabled state into one string, so a single comparison covers all three; a
// disabled poll reads "poll(off)".
QString shown(const std::vector<AttachmentChooserEntry>& entries) {
    QStringList keys;
    for (const AttachmentChooserEntry& e : entries) keys.append(e.key + (e.enabled ? QString() : QStringLiteral("(off)")));
    return keys.join(QLatin1Char(' '));
}

TEST(AttachmentChooser, EntriesInOrderWithTheCameraOnlyWhenOfferedAndStructuredOnesOffWithoutAHandler) {
    const struct {
        // The flags run camera, poll, location, contact, which is not the order of the tiles.
        // Without its flag the camera is left out, while the other three stay in the list switched
        // off.
        AttachmentChooserOffer offer;
        const char* keys;
    } cases[] = {
        {{}, "image video audio document location(off) contact(off) poll(off)"},
        {{true, false, false, false}, "image camera video audio document location(off) contact(off) poll(off)"},
        {{false, true, false, false}, "image video audio document location(off) contact(off) poll"},
        {{true, true, true, true}, "image camera video audio document location contact poll"},
        {{false, false, true, false}, "image video audio document location contact(off) poll(off)"},
        {{false, false, false, true}, "image video audio document location(off) contact poll(off)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(attachmentChooserEntries(c.offer)), QString::fromLatin1(c.keys));
    }
    const struct {
        const char* key;
        const char* label;
    } labels[] = {{"image", "Fotos"},    {"camera", "Câmera"},         {"video", "Vídeo"},
                  {"audio", "Arquivo de áudio"}, {"document", "Documento"}, {"location", "Localização"},
                  {"contact", "Contato"}, {"poll", "Enquete"}};
    const std::vector<AttachmentChooserEntry> all = attachmentChooserEntries({true, true, true, true});
    // Labels are matched by position, so the table above has to follow the tile order with every
    // option offered.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].key, QLatin1String(labels[i].key));
        EXPECT_EQ(all[i].label, QString::fromUtf8(labels[i].label));
        // Every tile shows an icon on its own colour.
        EXPECT_TRUE(all[i].glyph >= 0 || !all[i].symbol.isEmpty()) << labels[i].key;
        // The top byte is the alpha channel, so the colour must be fully opaque.
        EXPECT_EQ(all[i].color >> 24, 0xFFu) << labels[i].key;
    }
}

TEST(AttachmentChooser, ColumnsFitTilesOf82GrownWithTheTextOneToFour) {
    // The rows fit a fixed gap of 16 between tiles: two need 2 * 82 + 16 = 180 and three need 278.
    // At scale 1.5 a tile is 123 wide, so two need 262, the gap staying the same.
    const struct {
        double width;
        double scale;
        int columns;
    } cases[] = {
        {0, 1, 1},      {100, 1, 1},    {179.9, 1, 1}, {180, 1, 2},   {277.9, 1, 2}, {278, 1, 3},
        {376, 1, 4},    {432, 1, 4},    {4000, 1, 4},  {180, 1.5, 1}, {261.9, 1.5, 1}, {262, 1.5, 2},
        {432, 2, 2},    {432, 0.5, 4},  {-50, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachmentChooserColumns(c.width, c.scale), c.columns) << c.width << " at " << c.scale;
    }
    // Tiles share what the gaps leave: (432 - 3 * 16) / 4 = 96. A width smaller than its gaps
    // gives 0, not a negative size.
    EXPECT_DOUBLE_EQ(attachmentChooserTileWidth(432, 4), 96);
    EXPECT_DOUBLE_EQ(attachmentChooserTileWidth(180, 2), 82);
    EXPECT_DOUBLE_EQ(attachmentChooserTileWidth(100, 1), 100);
    EXPECT_DOUBLE_EQ(attachmentChooserTileWidth(10, 4), 0);
}

// The sheet's list is what was offered when it opened: a handler that comes or goes while it is
// open changes neither the tiles nor what a tap does.
TEST(AttachmentChooser, TheButtonsEntriesAreFixedWhenTheSheetOpens) {
    PanoramaAttachmentButtonModel button;
    std::vector<QString> calls;
    PanoramaAttachmentButtonModel::Inputs inputs;
    inputs.enabled = true;
    inputs.mediaAllowed = true;
    inputs.onAttachment = [&](LocalAttachmentType type) { calls.push_back(toKey(type)); };
    inputs.onContact = [&] { calls.push_back(QStringLiteral("contact")); };
    button.setInputs(inputs);
    button.press();
    EXPECT_EQ(shown(button.entryList()), QStringLiteral("image camera video audio document location(off) contact poll(off)"));
    EXPECT_EQ(button.entries()->count(), 8);

    inputs.mediaAllowed = false;
    inputs.onPoll = [&] { calls.push_back(QStringLiteral("poll")); };
    // Replaces the inputs while the sheet is open; the count must stay at 8, camera included,
    // until the next press.
    button.setInputs(inputs);
    EXPECT_EQ(button.entries()->count(), 8);
    button.answer(QStringLiteral("poll"));  // its tile was off when the sheet opened
    button.press();
    EXPECT_EQ(shown(button.entryList()), QStringLiteral("image video audio document location(off) contact poll"));
    EXPECT_EQ(button.entries()->indexOf(QStringLiteral("camera")), -1);
    button.answer(QStringLiteral("poll"));
    // One call in total: the first answer did nothing and the second reached the handler.
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("poll")});
}

}  // namespace
}  // namespace trivalo::conversations
