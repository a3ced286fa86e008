/*
 * Converts the statuses of upload items and batches to their stored texts and back. Reading back
 * walks the enum by number and compares each member's text, so a spelling is kept in one switch
 * only.
 */
#include "features/conversations/domain/attachment_transfer.h"

namespace trivalo::conversations {

QString toWire(AttachmentUploadItemStatus status) {
    switch (status) {
    case AttachmentUploadItemStatus::pending: return QStringLiteral("pending");
    case AttachmentUploadItemStatus::hashing: return QStringLiteral("hashing");
    case AttachmentUploadItemStatus::creatingUpload: return QStringLiteral("creatingUpload");
    case AttachmentUploadItemStatus::uploading: return QStringLiteral("uploading");
    case AttachmentUploadItemStatus::completing: return QStringLiteral("completing");
    case AttachmentUploadItemStatus::completed: return QStringLiteral("completed");
    case AttachmentUploadItemStatus::failed: return QStringLiteral("failed");
    case AttachmentUploadItemStatus::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

std::optional<AttachmentUploadItemStatus> attachmentUploadItemStatusFromWire(const QString& wire) {
    // The walk relies on the enumerators running from 0 without gaps and on cancelled being the
    // last. A member added after it would be written but not found when read back.
    for (int i = 0; i <= int(AttachmentUploadItemStatus::cancelled); ++i) {
        const auto status = AttachmentUploadItemStatus(i);
        if (toWire(status) == wire) return status;
    }
    return std::nullopt;
}

QString toWire(AttachmentBatchStatus status) {
    switch (status) {
    case AttachmentBatchStatus::pending: return QStringLiteral("pending");
    case AttachmentBatchStatus::uploading: return QStringLiteral("uploading");
    case AttachmentBatchStatus::creatingMessage: return QStringLiteral("creatingMessage");
    case AttachmentBatchStatus::completed: return QStringLiteral("completed");
    case AttachmentBatchStatus::failed: return QStringLiteral("failed");
    case AttachmentBatchStatus::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

std::optional<AttachmentBatchStatus> attachmentBatchStatusFromWire(const QString& wire) {
    // The bound must name the last batch status. "uploading" matches at i = 1, while "hashing",
    // which only items have, matches nothing and gives nullopt.
    for (int i = 0; i <= int(AttachmentBatchStatus::cancelled); ++i) {
        const auto status = AttachmentBatchStatus(i);
        if (toWire(status) == wire) return status;
    }
    return std::nullopt;
}

}  // namespace trivalo::conversations
