/*
 * Builds the attachment sheet's list of tiles from the offer and works out the grid they sit in.
 * The list is made anew on each call and nothing is kept between calls. For the grid, the column
 * count comes from the width and text scale, and the tile width then comes from that count.
 */
#include "features/conversations/presentation/chat/attachments/attachment_chooser.h"

#include "core/icons/trivalo_icon.h"

#include <algorithm>
#include <cmath>

namespace trivalo::conversations {

namespace {

using icons::TrivaloIcon;

AttachmentChooserEntry glyphEntry(const char* key, const char* label, TrivaloIcon::Kind glyph, std::uint32_t color,
                                  bool enabled = true) {
    return {QString::fromLatin1(key), QString::fromUtf8(label), int(glyph), {}, color, enabled};
}

// The glyph number -1 tells a symbol tile from a glyph tile.
AttachmentChooserEntry symbolEntry(const char* key, const char* label, const char* symbol, std::uint32_t color,
                                   bool enabled = true) {
    return {QString::fromLatin1(key), QString::fromUtf8(label), -1, QString::fromUtf8(symbol), color, enabled};
}

}  // namespace

std::vector<AttachmentChooserEntry> attachmentChooserEntries(const AttachmentChooserOffer& offer) {
    std::vector<AttachmentChooserEntry> entries;
    entries.push_back(symbolEntry("image", "Fotos", "\U0001F5BC", 0xFF7E57C2u));
    if (offer.camera) entries.push_back(glyphEntry("camera", "Câmera", TrivaloIcon::Camera, 0xFFEC407Au));
    entries.push_back(glyphEntry("video", "Vídeo", TrivaloIcon::Video, 0xFFEF5350u));
    entries.push_back(symbolEntry("audio", "Arquivo de áudio", "\U0001F3B5", 0xFFFF9800u));
    entries.push_back(glyphEntry("document", "Documento", TrivaloIcon::Attachment, 0xFF5C6BC0u));
    entries.push_back(symbolEntry("location", "Localização", "\U0001F4CD", 0xFF43A047u, offer.location));
    entries.push_back(glyphEntry("contact", "Contato", TrivaloIcon::Person, 0xFF039BE5u, offer.contact));
    entries.push_back(symbolEntry("poll", "Enquete", "\U0001F4CA", 0xFF00897Bu, offer.poll));
    return entries;
}

int attachmentChooserColumns(double availableWidth, double textScale) {
    // One gap is added to the tile and to the width, because n tiles need only n - 1 gaps: 360
    // wide at scale 1 gives 376 / 98 = 3.8, so three columns.
    const double tile = 82 * textScale + attachmentChooserGap;
    // The negated test also catches a NaN scale, which `tile <= 0` would let through to the cast.
    if (!(tile > 0) || !std::isfinite(availableWidth)) return 1;
    const double fitting = std::floor((availableWidth + attachmentChooserGap) / tile);
    return int(std::clamp(fitting, 1.0, 4.0));
}

double attachmentChooserTileWidth(double availableWidth, int columns) {
    const int n = std::max(1, columns);
    // For 360 and three columns this is (360 - 32) / 3 = 109.3; a width below the gaps gives 0,
    // not a negative size.
    return std::max(0.0, (availableWidth - (n - 1) * attachmentChooserGap) / n);
}

}  // namespace trivalo::conversations
