#pragma once

#include "base/instant.h"
#include "base/json_reading.h"
#include "features/conversations/domain/attachment_transfer.h"
#include "features/conversations/domain/picked_attachment_file.h"

#include <QList>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// The item status an upload's reported step puts the file in.
AttachmentUploadItemStatus itemStatusOf(AttachmentUploadPhase phase);

// One file of an upload batch. Immutable: every change makes a new value.
struct AttachmentUploadItem {
    QString id;  // UUID v4, unique within its batch
    PickedAttachmentFile file;
    AttachmentUploadItemStatus status = AttachmentUploadItemStatus::pending;
    double progress = 0.0;  // always within 0 … 1
    std::optional<QString> attachmentId;  // the server's, once the file is uploaded and completed
    // "sha256:" + hex of the file, kept from the first hashing so a later change of content is seen.
    std::optional<QString> checksum;
    std::optional<QString> error;  // the user text of the last failure

    // The named arguments of copyWith; a clear flag wins over a given value.
    struct Changes {
        std::optional<AttachmentUploadItemStatus> status{};
        std::optional<double> progress{};
        std::optional<QString> attachmentId{};
        bool clearAttachmentId = false;
        std::optional<QString> checksum{};
        bool clearChecksum = false;
        std::optional<QString> error{};
        bool clearError = false;
    };
    AttachmentUploadItem copyWith(const Changes& changes) const;

    // Only done items are skipped when a batch runs again.
    bool isDone() const { return status == AttachmentUploadItemStatus::completed && attachmentId.has_value(); }

    // The picked file flattened into the item: "id", "path", "fileName", "mimeType", "kind", "size",
    // "voiceNote" (only when true), "durationMs" (only when set), "status", "progress" and the three
    // optional texts (only when set).
    formatting::Json toJson() const;
    // Fails with formatting::FormatException: "Invalid queued attachment item." for the item's own
    // rules, or the picked file's text ("Invalid queued attachment file.", "… kind.", "Invalid queued
    // audio metadata.", "Invalid queued voice note.").
    static AttachmentUploadItem fromJson(const formatting::Json& json);

    friend bool operator==(const AttachmentUploadItem&, const AttachmentUploadItem&) = default;
};

// The files of one future message, uploaded one after the other and ended by exactly one message
// that carries all their attachment ids. Immutable.
struct AttachmentUploadBatch {
    static constexpr int maxItems = 10;
    // The caption every sticker batch carries, and the largest sticker image.
    static inline const QString stickerContent = QStringLiteral("Figurinha");
    static constexpr std::int64_t maxStickerBytes = 1'100'000;

    QString id;  // lower-case UUID v4; also names the batch's capture file
    QString conversationId;
    // Sent as the message's client id, the same on every attempt, so the server keeps one message.
    QString clientId;
    QString content;  // the caption, trimmed; may be empty
    QList<AttachmentUploadItem> items;  // 1 … 10, in the order the user gave them
    bool cameraPhoto = false;  // owns a capture file from the chat camera
    bool sticker = false;  // owns a capture file holding a sticker image
    std::optional<formatting::Instant> createdAt;  // UTC; only for batches of captured files
    AttachmentBatchStatus status = AttachmentBatchStatus::pending;
    std::optional<QString> error;  // the user text of the failure that stopped the batch

    struct Changes {
        std::optional<AttachmentBatchStatus> status{};
        std::optional<QList<AttachmentUploadItem>> items{};
        std::optional<QString> error{};
        bool clearError = false;
    };
    AttachmentUploadBatch copyWith(const Changes& changes) const;

    // The attachment id of every done item, in item order.
    QStringList attachmentIds() const;
    // At least one item, and every item done.
    bool allFilesCompleted() const;
    // The mean of the items' progress; 0 without items.
    double progress() const;
    // Any item flagged as a voice note.
    bool isVoiceBatch() const;

    formatting::Json toJson() const;
    // Fails with formatting::FormatException: "Invalid queued attachment batch." for the batch's own
    // rules, "Invalid queued image." for a camera photo or sticker that is not one plain image,
    // "Invalid queued sticker." for a broken sticker, or an item's text.
    static AttachmentUploadBatch fromJson(const formatting::Json& json);

    friend bool operator==(const AttachmentUploadBatch&, const AttachmentUploadBatch&) = default;
};

}  // namespace trivalo::conversations
