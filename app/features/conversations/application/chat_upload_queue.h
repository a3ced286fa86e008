#pragma once

#include "core/async/clock.h"
#include "core/session/session_guard.h"
#include "core/state/provider.h"
#include "features/conversations/application/attachment_registries.h"
#include "features/conversations/application/sticker_favorites.h"
#include "features/conversations/data/attachment_upload_service.h"
#include "features/conversations/data/messages_data_source.h"
#include "features/conversations/domain/camera_photo.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/picked_attachment_file.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;

namespace trivalo::conversations {

enum class ChatUploadStatus { pending, uploading, creatingMessage, completed, failed, cancelled };

struct ChatUploadItem {
    PickedAttachmentFile file;
    QString id;
    double progress = 0;  // 0 to 1
    std::optional<QString> attachmentId;  // once uploaded
};

// Files sent together: they end in one message carrying the caption and every attachment.
struct ChatUploadQueueBatch {
    QString id;
    QString conversationId;
    QString clientId;  // the message's, kept across retries so the server stores it once
    QString caption;  // trimmed
    std::vector<ChatUploadItem> items;
    ChatUploadStatus status = ChatUploadStatus::pending;
    QDateTime createdAt;
    // The files were written by the queue (a camera photo, a sticker) and go when the batch goes.
    bool ownsFiles = false;
};

// The attachment upload queue of one signed-in session, kept in memory: every batch uploads its
// files one after another through the upload service and then creates its one message. A batch
// stays listed while it runs and after it failed (for a retry); a completed or cancelled one
// leaves the list. Nothing survives the session: the queue dies with its scope, and the session's
// end stops every running batch at its next step.
class ChatUploadQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int maxFiles = 10;

    struct Deps {
        std::shared_ptr<AttachmentUploadService> uploads;
        std::shared_ptr<MessagesDataSource> messages;
        auth::SessionGuard guard;
        async::Clock* clock = nullptr;
        // Where the photos and stickers the queue writes go; empty: a folder of its own.
        QString captureFolder;
        // New batch, item and client ids (UUID v4 by default).
        std::function<QString()> newId;
    };

    explicit ChatUploadQueue(Deps deps, QObject* parent = nullptr);
    ~ChatUploadQueue() override;

    bool active() const { return _deps.guard.isCurrent(); }
    const std::vector<ChatUploadQueueBatch>& batches() const { return _batches; }

    // Runs a batch of 1 to 10 files to its message; none when the queue is inactive, the count is
    // out of range or the batch did not complete.
    QCoro::Task<std::optional<ChatMessage>> enqueue(QString caption, QString conversationId,
                                                    QList<PickedAttachmentFile> files);
    // Stores the photo as a one-file batch ("Foto.jpg" or "Foto.png") that uploads in the
    // background. Fails with AttachmentUploadException.
    QCoro::Task<void> stageCameraPhoto(QString caption, QString conversationId, ChatCameraPhoto photo);
    // Stores the sticker as a one-file batch captioned "Figurinha" that uploads in the background.
    // Fails with AttachmentUploadCancelled when `isCurrent` answers false (also just before the
    // batch is stored) and with AttachmentUploadException when the file cannot be written.
    QCoro::Task<void> stageSticker(QString conversationId, std::function<bool()> isCurrent, PhotoSticker sticker);
    // Copies a recorded voice note into the queue's own folder and queues the copy as a one-file
    // batch without text that uploads in the background; the source file is left where it is.
    // Fails with AttachmentUploadException "Nota de voz indisponível para envio." when the queue
    // is inactive, the conversation id blank or the file no valid recorded note, and with "A
    // gravação foi alterada." when the file no longer has the given size.
    QCoro::Task<void> stageVoiceNote(QString conversationId, PickedAttachmentFile file);
    // The queue's own copy of a staged voice note, while `batch` is still that queued note (same
    // id, client id, conversation and one same item, not cancelled) and the copy still has the
    // item's size; none otherwise.
    std::optional<QString> stagedVoiceFile(const ChatUploadQueueBatch& batch);
    void cancel(const QString& batchId);
    // Runs a failed batch again from its first file not yet uploaded.
    QCoro::Task<std::optional<ChatMessage>> retry(QString batchId);

signals:
    void batchesChanged();
    void completedMessage(const trivalo::conversations::ChatMessage& message);

private:
    using Self = QPointer<ChatUploadQueue>;
    struct Run {
        bool cancelled = false;
        std::optional<async::Completer<void>> abort;
    };

    ChatUploadQueueBatch* find(const QString& batchId);
    QString newId() const;
    QString captureFolder();
    QString writeCapture(const QString& fileName, const QByteArray& bytes);
    void store(ChatUploadQueueBatch batch);
    void remove(const QString& batchId);
    // Queues a file the queue wrote itself as a one-file batch, uploading in the background.
    void stageOwnFile(const QString& conversationId, const QString& caption, PickedAttachmentFile file);
    void startInBackground(const QString& batchId);
    static QCoro::Task<std::optional<ChatMessage>> run(Self self, QString batchId);

    Deps _deps;
    std::vector<ChatUploadQueueBatch> _batches;
    QHash<QString, std::shared_ptr<Run>> _runs;
    std::unique_ptr<QTemporaryDir> _ownFolder;
};

// The queue's batches as the rest of the app cancels them (a removed conversation's uploads).
class ChatUploadQueueBatches final : public AttachmentUploadBatches {
public:
    explicit ChatUploadQueueBatches(std::shared_ptr<ChatUploadQueue> queue) : _queue(std::move(queue)) {}
    QList<AttachmentUploadBatchRef> batches() const override;
    void cancel(const QString& batchId) override;

private:
    std::shared_ptr<ChatUploadQueue> _queue;
};

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The signed-in session's upload queue, over its upload service and its REST client.
extern const state::Provider<std::shared_ptr<ChatUploadQueue>> chatUploadQueueProvider;

}  // namespace trivalo::conversations
