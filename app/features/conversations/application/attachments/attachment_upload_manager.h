#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/conversations/application/attachments/attachment_capture_files.h"
#include "features/conversations/application/sticker_favorites.h"
#include "features/conversations/data/attachment_upload_service.h"
#include "features/conversations/data/attachments/attachment_upload_queue.h"
#include "features/conversations/domain/attachments/attachment_upload_batch.h"
#include "features/conversations/domain/camera_photo.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/picked_attachment_file.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// Turns picked and captured files into messages for one signed-in identity: every batch uploads
// its files one after another and then creates exactly one message carrying the caption and all
// attachment ids. Each step is stored in the user's queue before the next begins, so a batch cut
// by a crash, a sign-out or a restart resumes at the next start of the same user, with the same
// client id (the server keeps one message).
//
// Active while neither endSession() nor dispose() was called and the session check holds; while
// inactive nothing is published or stored and every operation returns at once. Between every
// wait of a run the manager asks again whether the batch was cancelled or the manager became
// inactive, and cancel() aborts a transfer in flight, so neither ever waits for a file to finish.
//
// Batches made from files the app captured itself (voice notes, camera photos, stickers) own a
// copy in the queue's capture folder from staging until the batch leaves the queue.
class AttachmentUploadManager final : public QObject, public AttachmentCaptureOwner {
    Q_OBJECT

public:
    static constexpr int maxFiles = AttachmentUploadBatch::maxItems;

    // Keeps the sender's own uploaded voice note in the attachment cache so it plays without a
    // download: (attachment id, file, size, checksum).
    using VoiceKeeper = std::function<QCoro::Task<void>(QString attachmentId, QString file, std::int64_t size,
                                                        QString checksum)>;
    // Creates the batch's message: (conversation id, client id, caption, attachment ids).
    using MessageCreator = std::function<QCoro::Task<ChatMessage>(QString conversationId, QString clientId,
                                                                  QString content, QStringList attachmentIds)>;

    struct Inputs {
        // Whether the manager still serves the session, the configuration and the remote API it
        // was made for; absent counts as never.
        std::function<bool()> sessionCheck;
        // Absent: nothing is stored and staging is refused.
        std::shared_ptr<AttachmentUploadQueue> queue;
        // The queue's storage key and the application support folder name the capture folder;
        // an empty key means there is none ("A voice note requires a scoped upload directory.").
        QString captureKey;
        QString applicationSupport;
        VoiceKeeper voiceKeeper;
        MessageCreator messageCreator;
        std::shared_ptr<AttachmentUploadService> uploads;
        async::Clock* clock = nullptr;
        // New batch, item and client ids; lower-case UUID v4 by default.
        std::function<QString()> newId;
    };

    // Starts restoring the stored queue at once; every operation waits for that first.
    explicit AttachmentUploadManager(Inputs inputs, QObject* parent = nullptr);
    ~AttachmentUploadManager() override;

    // In queue order: restored batches as stored, new ones appended.
    const QList<AttachmentUploadBatch>& batches() const { return _batches; }
    bool isActive() const;
    // Whether a run of the batch is going on (a retry is refused meanwhile).
    bool isRunning(const QString& batchId) const { return _runs.contains(batchId); }
    // Completes when the stored queue was restored (never fails).
    QCoro::Task<void> whenReady();

    // Queues 1 … 10 files as one batch and runs it: the created message, or none when the manager
    // is inactive, the count is out of range, or the batch failed, was cancelled or the session
    // ended. Fails only when the queue cannot store the new batch.
    QCoro::Task<std::optional<ChatMessage>> enqueue(QString conversationId, QString content,
                                                    QList<PickedAttachmentFile> files);
    // Runs a failed batch again from its first file not yet uploaded; none while it runs, when it
    // is not failed or gone, or when the manager is inactive.
    QCoro::Task<std::optional<ChatMessage>> retry(QString batchId);
    // Removes the batch for good, aborting a transfer in flight and deleting its capture files.
    // Never fails for an unknown id.
    QCoro::Task<void> cancel(QString batchId);

    // Copies a recorded voice note into the capture folder and queues it as a one-file batch
    // without text, which runs in the background. Fails with AttachmentUploadException "Nota de
    // voz indisponível para envio." (inactive, no queue, blank conversation, no valid recorded
    // note) or "A gravação foi alterada." (the recording no longer has its size).
    QCoro::Task<void> stageVoiceNote(QString conversationId, PickedAttachmentFile recording);
    // The same for a chat camera photo ("Foto.jpg" / "Foto.png", the trimmed caption); fails with
    // "A foto não está disponível para envio." when not acceptable.
    QCoro::Task<void> stageCameraPhoto(QString caption, QString conversationId, ChatCameraPhoto photo);
    // The same for a sticker (caption "Figurinha", the sticker id as the expected checksum);
    // fails with AttachmentUploadCancelled when not acceptable or when `isCurrent` answers false.
    QCoro::Task<void> stageSticker(QString conversationId, std::function<bool()> isCurrent, PhotoSticker sticker);
    // The staged recording of a voice-note batch still queued as given (same id, client id,
    // conversation and single item), or none. The chat plays it while the note uploads.
    std::optional<QString> stagedVoiceFile(const AttachmentUploadBatch& batch);

    // Stops all work for good; the stored queue stays as last written and resumes at the next
    // start of the same user.
    void endSession();
    // Ends the session and counts every held batch as cancelled; nothing is announced afterwards.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // AttachmentCaptureOwner
    bool captureOwnerActive() const override { return isActive(); }
    QStringList queuedBatchIds() const override;

signals:
    // The whole list was replaced.
    void batchesChanged();
    // The message of a finished batch; a voice batch's comes before it leaves the list.
    void completedMessage(const trivalo::conversations::ChatMessage& message);

private:
    using Self = QPointer<AttachmentUploadManager>;
    using RunResult = async::Future<std::optional<ChatMessage>>;
    struct Run {
        std::uint64_t serial = 0;
        std::optional<RunResult> result;  // set once the run was started
        async::Completer<void> abort;  // completed by cancel() and endSession()
    };

    QString newId() const;
    const AttachmentUploadBatch* find(const QString& batchId) const;
    bool isCancelled(const QString& batchId) const;
    void publish(QList<AttachmentUploadBatch> next);
    void replaceBatch(const AttachmentUploadBatch& batch);
    void changeItem(const QString& batchId, qsizetype index, const AttachmentUploadItem::Changes& changes);
    void removeBatch(const QString& batchId);
    QCoro::Task<void> persist();

    static QCoro::Task<void> restore(Self self, async::Completer<void> ready);
    RunResult process(const QString& batchId);
    void startInBackground(const QString& batchId);
    void finishRun(const QString& batchId, std::uint64_t serial);
    static QCoro::Task<std::optional<ChatMessage>> run(Self self, QString batchId, std::uint64_t serial,
                                                       async::Future<void> abort);
    static QCoro::Task<void> stageCapture(Self self, QString conversationId, QString caption, bool cameraPhoto,
                                          std::function<PickedAttachmentFile(const QString& batchId)> prepare,
                                          std::function<bool()> isCurrent, std::optional<QString> stickerId);

    Inputs _inputs;
    QList<AttachmentUploadBatch> _batches;
    async::Completer<void> _ready;
    QHash<QString, Run> _runs;
    std::uint64_t _nextRun = 0;
    QSet<QString> _cancelled;
    // Only with a scoped queue; shared so a step that outlives the manager can still clean up.
    std::shared_ptr<AttachmentCaptureFiles> _captureFiles;
    bool _sessionEnded = false;
    bool _disposed = false;
};

}  // namespace trivalo::conversations
