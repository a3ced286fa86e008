#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace trivalo::conversations {

// What the attachment sheet offers, fixed when it opens: the camera entry, and whether the
// composer handles each structured message.
struct AttachmentChooserOffer {
    bool camera = false;
    bool poll = false;
    bool location = false;
    bool contact = false;
    friend bool operator==(const AttachmentChooserOffer&, const AttachmentChooserOffer&) = default;
};

// One tile of the sheet. The icon is one of the app's glyphs (TrivaloIcon's kind) or, for the
// entries the glyph set lacks, a symbol character.
struct AttachmentChooserEntry {
    QString key;    // "attach-" + key names the tile
    QString label;  // Portuguese; the view shows it through the text table
    int glyph = -1;
    QString symbol;
    std::uint32_t color = 0;  // ARGB of the tile's circle
    bool enabled = true;
    friend bool operator==(const AttachmentChooserEntry&, const AttachmentChooserEntry&) = default;
};

// The entries in the order the sheet shows them. The camera is left out without the camera
// offer; the structured entries are always shown, so the user sees they exist, but stay off
// without a handler.
std::vector<AttachmentChooserEntry> attachmentChooserEntries(const AttachmentChooserOffer& offer);

// The grid of the sheet: as many columns of 82-point tiles (grown with the text) as fit with 16
// between them, one to four; each tile shares the width left after the gaps.
inline constexpr double attachmentChooserGap = 16;
int attachmentChooserColumns(double availableWidth, double textScale);
double attachmentChooserTileWidth(double availableWidth, int columns);

}  // namespace trivalo::conversations
