#pragma once

#include "features/conversations/application/attachments/attachment_download_view_state.h"
#include "features/conversations/domain/attachment.h"

#include <QString>

#include <cstdint>

namespace trivalo::conversations {

namespace attachment_tiles {

// An image by kind or by its declared type.
bool isImage(const Attachment& attachment);
// "1023 B", "1.0 KB", "1.0 MB" (always with a point).
QString formatBytes(std::int64_t bytes);
// "m:ss"; anything under a second shows as one second.
QString formatVoiceDuration(std::int64_t milliseconds);
// A long file name shortened in the middle of its stem, keeping the extension in sight.
QString displayName(const QString& fileName);

// Whether the file is an image this program can draw (its header is enough to tell).
bool isDecodableImage(const QString& file);

enum class DocumentIcon { pdf = 0, video = 1, audio = 2, generic = 3, microphone = 4 };
// By the (lower-cased) declared type.
DocumentIcon documentIcon(const QString& mimeType);

}  // namespace attachment_tiles

// The icon on a tile's main button.
enum class AttachmentTileButtonIcon { none = 0, download = 1, cloudOff = 2, refresh = 3, openInNew = 4 };
enum class AttachmentTileKind { image = 0, sticker = 1, document = 2 };

// What one tile draws for an attachment in one download state, with its texts in the interface
// language and the keys its elements are found by.
struct AttachmentTileFace {
    QString attachmentId;
    AttachmentTileKind kind = AttachmentTileKind::document;
    AttachmentDownloadStatus status = AttachmentDownloadStatus::idle;
    // The box of an image or sticker, or the row of a document.
    QString tileKey;
    // The tile itself as a screen reader names it (images and stickers).
    QString tileLabel;
    // An image box that opens the preview on a tap.
    bool tappable = false;
    // The cached file an image shows, as a URL ("" until available, and for a file that does not
    // decode, which is `broken`).
    QString imageUrl;
    bool broken = false;
    // The main button: none while downloading (a spinner stands there) and on idle or available
    // images (the box itself answers); image buttons that carry a text show it.
    QString buttonKey;
    AttachmentTileButtonIcon buttonIcon = AttachmentTileButtonIcon::none;
    QString buttonText;
    QString buttonTooltip;
    QString buttonLabel;
    // Document rows.
    QString title;
    QString subtitle;
    bool voiceNote = false;  // the title may take any number of lines
    bool documentKind = false;  // the compact form may apply
    attachment_tiles::DocumentIcon icon = attachment_tiles::DocumentIcon::generic;

    friend bool operator==(const AttachmentTileFace&, const AttachmentTileFace&) = default;
};

AttachmentTileFace attachmentTileFace(const Attachment& attachment, const AttachmentDownloadViewState& state,
                                      bool sticker, bool english);

}  // namespace trivalo::conversations
