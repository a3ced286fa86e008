#pragma once

#include "base/exception.h"

#include <QString>

#include <exception>
#include <optional>

namespace trivalo::conversations {

// One file of an upload batch. Stored by member name.
enum class AttachmentUploadItemStatus { pending, hashing, creatingUpload, uploading, completing, completed, failed, cancelled };

QString toWire(AttachmentUploadItemStatus status);
std::optional<AttachmentUploadItemStatus> attachmentUploadItemStatusFromWire(const QString& wire);

// A batch that ends in one message. Stored by member name.
enum class AttachmentBatchStatus { pending, uploading, creatingMessage, completed, failed, cancelled };

QString toWire(AttachmentBatchStatus status);
std::optional<AttachmentBatchStatus> attachmentBatchStatusFromWire(const QString& wire);

// The step an upload reports.
enum class AttachmentUploadPhase { hashing, creatingUpload, uploading, completing };

// An attachment as a message bubble shows it.
enum class AttachmentDownloadStatus { idle, downloading, available, blocked, error };

// Why a download is blocked.
enum class AttachmentDownloadBlockReason { automaticPolicy, offline };

// A failed attachment download, with the failure that led to it when there was one.
class AttachmentDownloadException : public Exception {
public:
    explicit AttachmentDownloadException(QString message, std::exception_ptr cause = nullptr)
        : Exception(std::move(message)), _cause(std::move(cause)) {}

    const std::exception_ptr& cause() const noexcept { return _cause; }
    QString toString() const { return QStringLiteral("AttachmentDownloadException: ") + message(); }

private:
    std::exception_ptr _cause;
};

}  // namespace trivalo::conversations
