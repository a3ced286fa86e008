#pragma once

#include "base/instant.h"
#include "base/json_reading.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

enum class AttachmentKind { image, document, audio, video };

QString toWire(AttachmentKind kind);
std::optional<AttachmentKind> attachmentKindFromWire(const QString& wire);

enum class AttachmentStatus { pending, uploading, uploaded, attached, failed, expired, deleted };

QString toWire(AttachmentStatus status);
std::optional<AttachmentStatus> attachmentStatusFromWire(const QString& wire);

// A file carried by a message. Texts are held trimmed and instants in UTC.
struct Attachment {
    QString id;
    AttachmentKind kind = AttachmentKind::document;
    AttachmentStatus status = AttachmentStatus::pending;
    QString fileName;
    QString mimeType;
    std::int64_t size = 0;
    std::int64_t version = 1;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> duration;  // milliseconds
    bool voiceNote = false;
    std::optional<QString> previewAttachmentId;
    formatting::Instant createdAt;
    formatting::Instant updatedAt;

    Attachment withVoiceNote(bool isVoiceNote) const;
    // A 512 × 512 (or unsized) attached PNG under 1.1 MB whose name carries its SHA-256 digest.
    bool isStickerFile() const;

    friend bool operator==(const Attachment&, const Attachment&) = default;
};

// The wire form of an attachment: the same fields, read strictly and written in a fixed key order.
struct AttachmentDto {
    QString id;
    AttachmentKind kind = AttachmentKind::document;
    AttachmentStatus status = AttachmentStatus::pending;
    QString fileName;
    QString mimeType;
    std::int64_t size = 0;
    std::int64_t version = 1;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> duration;
    bool voiceNote = false;
    std::optional<QString> previewAttachmentId;
    formatting::Instant createdAt;
    formatting::Instant updatedAt;

    // Fails with "Invalid attachment " + key + "." (or "Invalid attachment voice note.") on the
    // first broken rule; a value that is not an object is a type error.
    static AttachmentDto fromJson(const formatting::Json& json);
    formatting::Json toJson() const;

    Attachment toAttachment() const;
    static AttachmentDto fromAttachment(const Attachment& attachment);

    friend bool operator==(const AttachmentDto&, const AttachmentDto&) = default;
};

std::size_t qHash(const AttachmentDto& dto, std::size_t seed = 0) noexcept;

// An AAC voice note in an .m4a file, at most five minutes long.
bool isValidVoiceNote(std::optional<std::int64_t> durationMs, const QString& fileName, AttachmentKind kind,
                      const QString& mimeType);

// "sticker-v1-<digest>.png". Throws formatting::ArgumentError ("Expected a lowercase SHA-256 digest.")
// unless the digest is 64 lower-case hex digits.
QString stickerAttachmentFileName(const QString& sha256);
// The digest inside a sticker file name, or none when the name is not one.
std::optional<QString> stickerAttachmentDigest(const QString& fileName);

// The `attachments` value of a message: a value that is not a list gives none; elements that are
// not objects or break a rule are dropped; other failures propagate.
QList<Attachment> readMessageAttachments(const formatting::Json& value);
formatting::Json attachmentListJson(const QList<Attachment>& attachments);

}  // namespace trivalo::conversations
