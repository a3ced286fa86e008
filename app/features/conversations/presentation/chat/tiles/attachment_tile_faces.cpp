/*
 * Turns an attachment and its download state into a plain value that a tile can draw.
 * attachmentTileFace fills the common fields, then lets isImage choose between the image and the
 * document branch, and finally adjusts the result for stickers. Each branch switches on the
 * download status to set the main button, and the attachment_tiles helpers supply names, sizes,
 * durations and icons. Nothing is kept between calls.
 */
#include "features/conversations/presentation/chat/tiles/attachment_tile_faces.h"

#include "core/localization/app_strings.h"

#include <QImageReader>
#include <QUrl>

namespace trivalo::conversations {

namespace {

QString label(bool english, const char* portuguese) {
    return localization::AppStrings::uiLabel(english, QString::fromUtf8(portuguese));
}

// For prefixes that get a name appended, which is why the callers' texts end in a space: "Open "
// and "plan.pdf" give "Open plan.pdf".
QString pair(bool english, const char* portuguese, const char* inEnglish) {
    return QString::fromUtf8(english ? inEnglish : portuguese);
}

// The voice flag counts only on audio; on another kind it is ignored.
bool isVoiceRow(const Attachment& attachment) {
    return attachment.kind == AttachmentKind::audio && attachment.voiceNote;
}

// The reason is read only while the status is blocked.
bool offline(const AttachmentDownloadViewState& state) {
    return state.status == AttachmentDownloadStatus::blocked &&
           state.blockReason == AttachmentDownloadBlockReason::offline;
}

// Relies on a freshly made face: idle and downloading set nothing here, so the defaults leave the
// box without a button and not tappable. Stickers pass through here too and get their own key and
// label afterwards.
void faceImage(AttachmentTileFace& face, const Attachment& attachment, const AttachmentDownloadViewState& state,
               bool english) {
    const QString& id = attachment.id;
    face.tileKey = QStringLiteral("remote-image-attachment-") + id;
    face.tileLabel = (english ? QStringLiteral("Image ") : QStringLiteral("Imagem ")) + attachment.fileName;
    switch (state.status) {
    case AttachmentDownloadStatus::idle:
    case AttachmentDownloadStatus::downloading:
        break;
    case AttachmentDownloadStatus::available:
        face.tappable = true;
        break;
    case AttachmentDownloadStatus::blocked:
        if (offline(state)) {
            face.buttonKey = QStringLiteral("offline-attachment-") + id;
            face.buttonIcon = AttachmentTileButtonIcon::cloudOff;
            face.buttonText = label(english, "Sem ligação");
        } else {
            face.buttonKey = QStringLiteral("download-now-attachment-") + id;
            face.buttonIcon = AttachmentTileButtonIcon::download;
            face.buttonText = label(english, "Baixar agora");
        }
        // This button shows its text, so the label repeats it and no tooltip is set. The retry
        // button below has no text and takes its label from the tooltip.
        face.buttonLabel = face.buttonText;
        break;
    case AttachmentDownloadStatus::error:
        face.buttonKey = QStringLiteral("retry-attachment-download-") + id;
        face.buttonIcon = AttachmentTileButtonIcon::refresh;
        face.buttonTooltip = label(english, "Tentar descarregar novamente");
        face.buttonLabel = face.buttonTooltip;
        break;
    }
}

void faceDocument(AttachmentTileFace& face, const Attachment& attachment, const AttachmentDownloadViewState& state,
                  bool english) {
    const QString& id = attachment.id;
    face.voiceNote = isVoiceRow(attachment);
    face.documentKind = attachment.kind == AttachmentKind::document;
    face.tileKey = QStringLiteral("remote-document-attachment-") + id;
    face.title = face.voiceNote ? label(english, "Mensagem de voz") : attachment_tiles::displayName(attachment.fileName);
    const QString spoken = face.voiceNote ? QStringLiteral("mensagem de voz") : attachment.fileName;
    // The title may be shortened by displayName; the label keeps the whole file name.
    face.tileLabel = face.voiceNote ? face.title : attachment.fileName;
    const QString size = attachment_tiles::formatBytes(attachment.size);
    // A voice note of 65000 ms and 2048 bytes reads "1:05 · 2.0 KB". With a missing or zero
    // duration only the size is shown.
    face.subtitle = face.voiceNote && attachment.duration.value_or(0) > 0
                        ? attachment_tiles::formatVoiceDuration(*attachment.duration) + QStringLiteral(" · ") + size
                        : size;
    // Lower-cased here because documentIcon compares case-sensitively.
    face.icon = face.voiceNote ? attachment_tiles::DocumentIcon::microphone
                               : attachment_tiles::documentIcon(attachment.mimeType.toLower());
    // Sets the button's four fields together, so no case can leave one out. Key "open" and id "a1"
    // give "open-attachment-a1".
    const auto button = [&](const char* key, AttachmentTileButtonIcon icon, QString tooltip, const char* pt,
                            const char* en) {
        face.buttonKey = QString::fromLatin1(key) + QStringLiteral("-attachment-") + id;
        face.buttonIcon = icon;
        face.buttonTooltip = std::move(tooltip);
        face.buttonLabel = pair(english, pt, en) + spoken;
    };
    switch (state.status) {
    case AttachmentDownloadStatus::downloading:
        break;
    case AttachmentDownloadStatus::available:
        button("open", AttachmentTileButtonIcon::openInNew, label(english, "Abrir"), "Abrir ", "Open ");
        break;
    case AttachmentDownloadStatus::error:
        button("retry", AttachmentTileButtonIcon::refresh, label(english, "Tentar novamente"), "Tentar descarregar ",
               "Try downloading ");
        break;
    case AttachmentDownloadStatus::blocked:
        if (offline(state)) {
            button("offline", AttachmentTileButtonIcon::cloudOff, label(english, "Sem ligação. Tentar novamente"),
                   "Sem ligação. Tentar descarregar ", "Offline. Try downloading ");
            break;
        }
        // A block for a reason other than being offline offers the same download button as idle.
        [[fallthrough]];
    case AttachmentDownloadStatus::idle:
        button("download", AttachmentTileButtonIcon::download, label(english, "Descarregar"), "Descarregar ",
               "Download ");
        break;
    }
}

}  // namespace

namespace attachment_tiles {

// The declared type can overrule the kind: a document declared as "IMAGE/PNG" is drawn as an
// image.
bool isImage(const Attachment& attachment) {
    return attachment.kind == AttachmentKind::image || attachment.mimeType.toLower().startsWith(QStringLiteral("image/"));
}

// Units step by 1024 and one decimal is kept from KB upwards: 1536 gives "1.5 KB". QString::number
// ignores the system locale, which keeps the decimal point.
QString formatBytes(std::int64_t bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1024 * 1024) return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

// Fractions of a second are dropped, so 61500 ms gives "1:01". Minutes do not roll over into
// hours: 3600000 ms gives "60:00".
QString formatVoiceDuration(std::int64_t milliseconds) {
    const std::int64_t seconds = milliseconds < 1000 ? 1 : milliseconds / 1000;
    return QString::number(seconds / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Names of up to 36 UTF-16 units stay as they are, and longer ones come out at exactly 36. A
// 50-unit name ending in ".pdf" keeps its first 31 units, then the ellipsis and the 4 of the
// extension. A dot in first place starts no extension, and an extension of 35 units or more is cut
// like the rest of the name.
QString displayName(const QString& fileName) {
    constexpr qsizetype kept = 35;
    if (fileName.size() <= 36) return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    if (!extension.isEmpty() && extension.size() < kept) {
        return fileName.left(kept - extension.size()) + QChar(0x2026) + extension;
    }
    return fileName.left(kept) + QChar(0x2026);
}

bool isDecodableImage(const QString& file) {
    QImageReader reader(file);
    return reader.canRead();
}

DocumentIcon documentIcon(const QString& mimeType) {
    if (mimeType == QStringLiteral("application/pdf")) return DocumentIcon::pdf;
    if (mimeType.startsWith(QStringLiteral("video/"))) return DocumentIcon::video;
    if (mimeType.startsWith(QStringLiteral("audio/"))) return DocumentIcon::audio;
    return DocumentIcon::generic;
}

}  // namespace attachment_tiles

AttachmentTileFace attachmentTileFace(const Attachment& attachment, const AttachmentDownloadViewState& state,
                                      bool sticker, bool english) {
    AttachmentTileFace face;
    face.attachmentId = attachment.id;
    face.status = state.status;
    // Both conditions are needed, since the cached file is optional and is dereferenced here.
    // Documents get the URL as well, because this runs before the kind is chosen.
    if (state.status == AttachmentDownloadStatus::available && state.cachedFile) {
        face.imageUrl = QUrl::fromLocalFile(state.cachedFile->file).toString();
    }
    if (attachment_tiles::isImage(attachment)) {
        face.kind = sticker ? AttachmentTileKind::sticker : AttachmentTileKind::image;
        faceImage(face, attachment, state, english);
        // Has to come after faceImage, which sets these same fields for an ordinary image. The
        // download and retry buttons it chose are kept.
        if (sticker) {
            // A sticker is only looked at: it downloads like an image but opens no preview.
            face.tileKey = QStringLiteral("remote-sticker-attachment-") + attachment.id;
            face.tileLabel = label(english, "Figurinha");
            face.tappable = false;
        }
        return face;
    }
    face.kind = AttachmentTileKind::document;
    faceDocument(face, attachment, state, english);
    return face;
}

}  // namespace trivalo::conversations
