/*
 * Checks, with one table per function, how an attachment's type and outgoing name follow from its
 * extension, its kind and its first bytes. The type functions return an empty optional for a
 * refusal, written as a null `mime` in the tables. Declared names and actual bytes are tested
 * against each other, so a file whose content contradicts its label has to be turned down. Each
 * failure message carries the input of its row.
 */
#include "features/conversations/presentation/chat/attachments/chat_attachment_types.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using T = LocalAttachmentType;

// Only the last dot counts, so "arquivo.tar.gz" gives "gz". Without a dot the whole name comes
// back, "notes" for "notes", and a dot at the very end gives an empty text.
TEST(ChatAttachmentTypes, ExtensionIsTheTextAfterTheLastDotLowerCased) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {{"foto.JPG", "jpg"}, {"arquivo.tar.gz", "gz"}, {"notes", "notes"}, {"fim.", ""}, {".bashrc", "bashrc"}};
    for (const auto& c : cases) EXPECT_EQ(attachmentExtension(QString::fromUtf8(c.name)), QLatin1String(c.extension)) << c.name;
}

// The kind chosen by the user decides, not the extension alone: "png" is image/png as an image but
// application/octet-stream as a document. Unknown extensions are refused for images and videos,
// while documents fall back to the generic type.
TEST(ChatAttachmentTypes, MimeTypeByKindAndExtension) {
    const struct {
        T type;
        const char* extension;
        const char* mime;  // null: refused
    } cases[] = {
        {T::image, "jpg", "image/jpeg"},
        {T::image, "JPEG", "image/jpeg"},
        {T::image, "png", "image/png"},
        {T::image, "gif", "image/gif"},
        {T::image, "webp", "image/webp"},
        {T::image, "heic", nullptr},
        {T::image, "pdf", nullptr},
        {T::video, "mp4", "video/mp4"},
        {T::video, "mov", "video/quicktime"},
        {T::video, "webm", "video/webm"},
        {T::video, "mkv", nullptr},
        {T::document, "pdf", "application/pdf"},
        {T::document, "doc", "application/msword"},
        {T::document, "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {T::document, "txt", "text/plain"},
        {T::document, "notes", "application/octet-stream"},
        {T::document, "png", "application/octet-stream"},
        // Audio is never typed by its name alone.
        {T::audio, "mp3", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> mime = attachmentMimeType(QString::fromUtf8(c.extension), c.type);
        // A filled expectation also catches a refusal, because an empty optional never equals a
        // string.
        if (c.mime) {
            EXPECT_EQ(mime, QString::fromUtf8(c.mime)) << toKey(c.type).toStdString() << " " << c.extension;
        } else {
            EXPECT_FALSE(mime.has_value()) << toKey(c.type).toStdString() << " " << c.extension;
        }
    }
}

// Extension and bytes have to agree; neither is enough alone. For the bit rows, take ffeb: the
// second byte is 1110 1011, so its first three bits complete the sync and the next two are the
// reserved 01. In ffdb it is 1101 1011, and the third bit already breaks the sync.
TEST(ChatAttachmentTypes, AudioIsTypedByItsFirstBytesAndExtension) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    const QByteArray ogg("OggS\0\x02", 6);
    const struct {
        const char* extension;
        QByteArray head;
        const char* mime;
    } cases[] = {
        {"mp3", QByteArray("ID3\x04", 4), "audio/mpeg"},
        {"MP3", QByteArray("ID3\x04", 4), "audio/mpeg"},
        {"mp3", QByteArray::fromHex("fffb9064"), "audio/mpeg"},   // MPEG-1 layer III
        {"mp3", QByteArray::fromHex("ffe39064"), "audio/mpeg"},   // MPEG-2.5
        {"mp3", QByteArray::fromHex("ffeb9064"), nullptr},        // reserved version bits 01
        {"mp3", QByteArray::fromHex("fff99064"), nullptr},        // reserved layer bits 00
        {"mp3", QByteArray::fromHex("ffdb9064"), nullptr},        // sync bits incomplete
        {"mp3", ogg, nullptr},                                    // song.mp3 holding an Ogg stream
        {"ogg", ogg, "audio/ogg"},
        {" Ogg ", ogg, "audio/ogg"},                              // the extension as a name split it
        {"mp3", QByteArray::fromHex("ffe8"), nullptr},            // two bytes, version bits 01
        {"ogg", QByteArray("ID3\x04", 4), nullptr},
        {"ogg", QByteArray("Ogg", 3), nullptr},
        {"wav", QByteArray("ID3\x04", 4), nullptr},
        {"mp3", QByteArray(), nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> mime = classifyAudioAttachment(QString::fromUtf8(c.extension), c.head);
        if (c.mime) {
            EXPECT_EQ(mime, QString::fromUtf8(c.mime)) << c.extension << " " << c.head.toHex().toStdString();
        } else {
            EXPECT_FALSE(mime.has_value()) << c.extension << " " << c.head.toHex().toStdString();
        }
    }
}

// Covers wrong, cut and missing heads. A PNG signature has eight bytes, so seven are refused. RIFF
// is shared by several formats, so the WEBP at offset 8 has to match too: the same head with WAVE
// fails.
TEST(ChatAttachmentTypes, ImageBytesMustMatchTheDeclaredType) {
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a4649460001");
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d");
    // Twelve bytes with zeros among them, hence the explicit length here and for the WebP head.
    const QByteArray gif("GIF89a\x01\0\x01\0\0\0", 12);
    const QByteArray webp("RIFF\x24\0\0\0WEBP", 12);
    const struct {
        const char* mime;
        QByteArray head;
        bool matches;
    } cases[] = {
        {"image/jpeg", jpeg, true},         {"image/jpeg", png, false},
        {"image/png", png, true},           {"image/png", jpeg, false},
        {"image/png", png.left(7), false},  {"image/gif", gif, true},
        {"image/gif", QByteArray("GIF87a"), true}, {"image/gif", QByteArray("GIF88a"), false},
        {"image/webp", webp, true},         {"image/webp", QByteArray("RIFF\x24\0\0\0WAVE", 12), false},
        {"image/webp", QByteArray("RIFF"), false},  {"image/jpeg", QByteArray(), false},
        {"image/jpeg", QByteArray("<svg"), false},  {"text/plain", QByteArray("hello"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imageBytesMatchType(QString::fromUtf8(c.mime), c.head), c.matches)
            << c.mime << " " << c.head.toHex().toStdString();
    }
}

// A name of the exact form "sticker-v1-", 64 lower-case hex digits and ".png" gets "photo-" in
// front and so no longer has the sticker form. Any near miss in this table passes through
// unchanged.
TEST(ChatAttachmentTypes, AFileNamedLikeAStickerIsSentAsAPhoto) {
    // A letter is used on purpose: toUpper turns it into "A" and makes a different name, whereas a
    // digit such as 0 would stay the same and leave that row testing nothing.
    const QString hex64 = QString(64, QLatin1Char('a'));
    const struct {
        QString name;
        QString sent;
    } cases[] = {
        {QStringLiteral("sticker-v1-") + hex64 + QStringLiteral(".png"),
         QStringLiteral("photo-sticker-v1-") + hex64 + QStringLiteral(".png")},
        // Upper-case digits, a short digest or another extension are no sticker names.
        {QStringLiteral("sticker-v1-") + hex64.toUpper() + QStringLiteral(".png"),
         QStringLiteral("sticker-v1-") + hex64.toUpper() + QStringLiteral(".png")},
        {QStringLiteral("sticker-v1-") + hex64.left(63) + QStringLiteral(".png"),
         QStringLiteral("sticker-v1-") + hex64.left(63) + QStringLiteral(".png")},
        {QStringLiteral("sticker-v1-") + hex64 + QStringLiteral(".jpg"),
         QStringLiteral("sticker-v1-") + hex64 + QStringLiteral(".jpg")},
        {QStringLiteral("ferias.png"), QStringLiteral("ferias.png")},
    };
    for (const auto& c : cases) EXPECT_EQ(attachmentSendName(c.name), c.sent) << c.name.toStdString();
}

}  // namespace
}  // namespace trivalo::conversations
