/*
 * Decides what kind of attachment a file is and which MIME type it is sent as. Images, videos and
 * documents are typed by extension through the tables here, and the same tables feed the file
 * picker's filters. Audio is typed by extension and first bytes together, and images get a
 * separate check that their bytes fit the type already chosen. The functions keep no state between
 * calls, and a missing result means the file is refused.
 */
#include "features/conversations/presentation/chat/attachments/chat_attachment_types.h"

#include <QRegularExpression>

namespace trivalo::conversations {

QString toKey(LocalAttachmentType type) {
    switch (type) {
    case LocalAttachmentType::image: return QStringLiteral("image");
    case LocalAttachmentType::video: return QStringLiteral("video");
    case LocalAttachmentType::audio: return QStringLiteral("audio");
    case LocalAttachmentType::document: return QStringLiteral("document");
    case LocalAttachmentType::camera: return QStringLiteral("camera");
    }
    // Reached only by a value outside the enum. The switches here have no default, so a compiler
    // can warn when a new kind is not handled.
    return {};
}

std::optional<LocalAttachmentType> localAttachmentTypeFromKey(const QString& key) {
    // The reverse lookup goes through toKey, so the two directions cannot disagree. A new kind
    // must be added to this list as well, or its key is not recognised.
    for (LocalAttachmentType type : {LocalAttachmentType::image, LocalAttachmentType::video, LocalAttachmentType::audio,
                                     LocalAttachmentType::document, LocalAttachmentType::camera}) {
        if (toKey(type) == key) return type;
    }
    return std::nullopt;
}

AttachmentKind attachmentKindOf(LocalAttachmentType type) {
    switch (type) {
    case LocalAttachmentType::image:
    case LocalAttachmentType::camera: return AttachmentKind::image;
    case LocalAttachmentType::video: return AttachmentKind::video;
    case LocalAttachmentType::audio: return AttachmentKind::audio;
    case LocalAttachmentType::document: return AttachmentKind::document;
    }
    return AttachmentKind::document;
}

QString attachmentExtension(const QString& fileName) {
    // "Foto.JPG" gives "jpg", "a.tar.gz" gives "gz", "README" gives "readme" and a name ending in
    // a dot gives an empty text.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

namespace {

// The files each kind sends, by extension, with the type they are sent as. The picker offers
// exactly these, so it never offers a file the pick would then refuse.
struct TypedExtension {
    // Written in lower case without the dot, because typeIn compares it exactly with a lower-cased
    // extension.
    const char* extension;
    const char* mimeType;
};

const TypedExtension imageTypes[] = {
    {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"gif", "image/gif"}, {"webp", "image/webp"}};
const TypedExtension videoTypes[] = {{"mp4", "video/mp4"}, {"mov", "video/quicktime"}, {"webm", "video/webm"}};
// Any other document goes as octet-stream.
const TypedExtension documentTypes[] = {
    {"pdf", "application/pdf"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"txt", "text/plain"}};
// The names classifyAudioAttachment knows; it types the file by its content.
const char* const audioExtensions[] = {"mp3", "ogg"};

template <std::size_t N>
std::optional<QString> typeIn(const TypedExtension (&table)[N], const QString& extension) {
    for (const TypedExtension& entry : table) {
        if (extension == QLatin1String(entry.extension)) return QString::fromLatin1(entry.mimeType);
    }
    return std::nullopt;
}

template <std::size_t N>
QStringList extensionsOf(const TypedExtension (&table)[N]) {
    QStringList extensions;
    for (const TypedExtension& entry : table) extensions.append(QString::fromLatin1(entry.extension));
    return extensions;
}

}  // namespace

std::optional<QString> attachmentMimeType(const QString& extension, LocalAttachmentType type) {
    const QString ext = extension.toLower();
    switch (type) {
    case LocalAttachmentType::image:
    case LocalAttachmentType::camera: return typeIn(imageTypes, ext);
    case LocalAttachmentType::video: return typeIn(videoTypes, ext);
    case LocalAttachmentType::document:
        // The fallback means that no document is refused for its extension: "pdf" gets its own
        // type, "xyz" goes as octet-stream.
        return typeIn(documentTypes, ext).value_or(QStringLiteral("application/octet-stream"));
    case LocalAttachmentType::audio: return std::nullopt;
    }
    return std::nullopt;
}

QStringList acceptedAttachmentExtensions(LocalAttachmentType type) {
    switch (type) {
    case LocalAttachmentType::image:
    case LocalAttachmentType::camera: return extensionsOf(imageTypes);
    case LocalAttachmentType::video: return extensionsOf(videoTypes);
    case LocalAttachmentType::audio: {
        QStringList extensions;
        for (const char* extension : audioExtensions) extensions.append(QString::fromLatin1(extension));
        return extensions;
    }
    case LocalAttachmentType::document: return {};
    }
    return {};
}

namespace {

// QByteArray hands out char, which may be signed; without the cast a 0xFF byte could read as -1
// and never equal the expected 255.
std::uint8_t byteAt(const QByteArray& bytes, qsizetype index) { return static_cast<std::uint8_t>(bytes.at(index)); }

bool startsWith(const QByteArray& bytes, std::initializer_list<std::uint8_t> prefix) {
    // A file shorter than the prefix does not match, and the check keeps byteAt within the array.
    if (bytes.size() < static_cast<qsizetype>(prefix.size())) return false;
    qsizetype index = 0;
    for (std::uint8_t expected : prefix) {
        if (byteAt(bytes, index++) != expected) return false;
    }
    return true;
}

// Looks for the eleven set sync bits and rejects the reserved version and layer values. FF FB
// passes: version bits 11, layer bits 01. FF F1, the start of an ADTS AAC stream, has layer bits
// 00 and fails.
bool isMpegFrameHeader(const QByteArray& head) {
    if (head.size() < 2 || byteAt(head, 0) != 0xFF) return false;
    const std::uint8_t second = byteAt(head, 1);
    const bool sync = (second & 0xE0) == 0xE0;
    const bool versionReserved = ((second >> 3) & 0x03) == 0x01;
    const bool layerReserved = ((second >> 1) & 0x03) == 0x00;
    return sync && !versionReserved && !layerReserved;
}

}  // namespace

std::optional<QString> classifyAudioAttachment(const QString& extension, const QByteArray& head) {
    const QString ext = extension.trimmed().toLower();
    // Name and content must agree: an Ogg stream named "mp3" is refused, not sent as Ogg.
    if (ext == QLatin1String("mp3") && (startsWith(head, {73, 68, 51}) || isMpegFrameHeader(head))) {
        return QStringLiteral("audio/mpeg");
    }
    if (ext == QLatin1String("ogg") && startsWith(head, {79, 103, 103, 83})) return QStringLiteral("audio/ogg");
    return std::nullopt;
}

bool imageBytesMatchType(const QString& mimeType, const QByteArray& head) {
    if (mimeType == QLatin1String("image/jpeg")) return startsWith(head, {0xFF, 0xD8, 0xFF});
    if (mimeType == QLatin1String("image/png")) return startsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    if (mimeType == QLatin1String("image/gif")) return head.startsWith("GIF87a") || head.startsWith("GIF89a");
    if (mimeType == QLatin1String("image/webp")) {
        // Bytes 4 to 7 hold the RIFF size and differ per file, so they are skipped. This check
        // reads up to byte 12, the full length of attachmentHeadBytes; a longer one needs that
        // constant raised.
        return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
    }
    // An image type added to imageTypes also needs its signature above, or its files end here and
    // are refused.
    return false;
}

QString attachmentSendName(const QString& fileName) {
    static const QRegularExpression stickerName(QStringLiteral("^sticker-v1-([0-9a-f]{64})\\.png$"));
    // The pattern is anchored at the start, so the prefixed name no longer matches it. Upper-case
    // hex digits or another length are not a sticker name and pass unchanged.
    return stickerName.match(fileName).hasMatch() ? QStringLiteral("photo-") + fileName : fileName;
}

}  // namespace trivalo::conversations
