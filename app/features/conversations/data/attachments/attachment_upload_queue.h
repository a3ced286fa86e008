#pragma once

#include "base/exception.h"
#include "core/platform/preferences.h"
#include "features/conversations/domain/attachments/attachment_upload_batch.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>

namespace trivalo::conversations {

// The preferences store did not keep the queue document.
class AttachmentQueueWriteError : public Exception {
public:
    AttachmentQueueWriteError() : Exception(QStringLiteral("Failed to save the attachment queue.")) {}
};

// What a read of the queue gives.
struct AttachmentUploadQueueState {
    QList<AttachmentUploadBatch> batches;
    // The stored text held something that was dropped or unreadable: write the queue back at once.
    bool rewrite = false;

    friend bool operator==(const AttachmentUploadQueueState&, const AttachmentUploadQueueState&) = default;
};

// The unfinished upload batches of one signed-in user, kept across restarts.
class AttachmentUploadQueue {
public:
    virtual ~AttachmentUploadQueue() = default;

    // Never fails: what cannot be read is an empty queue (or a skipped batch) with the rewrite flag.
    virtual QCoro::Task<AttachmentUploadQueueState> read() = 0;
    // Completes when the document is stored; fails with AttachmentQueueWriteError when the store
    // refuses. Completed and cancelled batches are not written.
    virtual QCoro::Task<void> write(AttachmentUploadQueueState state) = 0;
};

// One JSON document per backend environment and user under one preferences key:
// {"version": 1, "batches": [...]}. Writes of a key reach the store in the order write() was called
// (across every instance in the process with that key); a failed write never holds up the next, and
// a read waits for the writes issued before it.
class SharedPreferencesAttachmentUploadQueue final : public AttachmentUploadQueue {
public:
    static inline const QString keyPrefix = QStringLiteral("attachment_upload_batches_v2:");

    // "attachment_upload_batches_v2:" + environment id + ":" + the percent-encoded owner.
    static QString storageKeyFor(const QString& environmentId, const QString& owner);

    // Fails with formatting::ArgumentError ("An attachment queue requires an environment and an
    // owner.") when the environment id is empty or the owner blank.
    SharedPreferencesAttachmentUploadQueue(std::shared_ptr<platform::Preferences> preferences,
                                           const QString& environmentId, const QString& owner);

    // Also names the capture folder of the queue's captured files.
    const QString& storageKey() const { return _key; }

    QCoro::Task<AttachmentUploadQueueState> read() override;
    QCoro::Task<void> write(AttachmentUploadQueueState state) override;

private:
    std::shared_ptr<platform::Preferences> _preferences;
    QString _key;
};

}  // namespace trivalo::conversations
