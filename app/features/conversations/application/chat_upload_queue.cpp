/*
 * Turns picked files, camera photos, stickers and voice notes into batches and takes each through
 * one coroutine, run(), which uploads the items in order and then sends a single message with
 * their attachment ids. `_batches` is what listeners see, `_runs` marks what is executing; while a
 * batch is in `_runs`, cancelling only signals the run, which removes the batch itself. A batch
 * must be stored before run() starts, because run() finds it by id, and finds it again after each
 * upload since the list may have changed or the queue may be gone.
 */
#include "features/conversations/application/chat_upload_queue.h"

#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/data/attachment_upload_providers.h"
#include "features/conversations/data/messages_remote_data_source.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

namespace trivalo::conversations {

namespace {

const char* const photoUnavailableText = "A foto não está disponível para envio.";
const char* const notPreparedText = "O arquivo não foi preparado.";
const char* const stickerCaption = "Figurinha";
const char* const voiceUnavailableText = "Nota de voz indisponível para envio.";
// Also reported when the recording cannot be opened, not only when its size differs.
const char* const voiceChangedText = "A gravação foi alterada.";

QString trimmedOf(const QString& text) { return text.trimmed(); }

}  // namespace

ChatUploadQueue::ChatUploadQueue(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {}

// Deletes only files the queue wrote; picked files stay where they are. Runs still suspended hold
// a QPointer, find it null when they resume and stop.
ChatUploadQueue::~ChatUploadQueue() {
    for (const ChatUploadQueueBatch& batch : _batches) {
        if (!batch.ownsFiles) continue;
        for (const ChatUploadItem& item : batch.items) QFile::remove(item.file.path);
    }
}

QString ChatUploadQueue::newId() const {
    return _deps.newId ? _deps.newId() : QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// The pointer goes into the vector, so store() and remove() can invalidate it. Look the batch up
// again after a co_await or a signal instead of keeping the pointer.
ChatUploadQueueBatch* ChatUploadQueue::find(const QString& batchId) {
    auto it = std::find_if(_batches.begin(), _batches.end(), [&](const auto& b) { return b.id == batchId; });
    return it == _batches.end() ? nullptr : &*it;
}

// A configured folder wins; otherwise a temporary one is made at first use and goes with the
// queue. An empty result means that it could not be created, which writeCapture() turns into an
// exception.
QString ChatUploadQueue::captureFolder() {
    if (!_deps.captureFolder.isEmpty()) return _deps.captureFolder;
    if (!_ownFolder) _ownFolder = std::make_unique<QTemporaryDir>();
    return _ownFolder->isValid() ? _ownFolder->path() : QString();
}

// Each capture gets a folder of its own, so the file keeps the name it is sent under.
QString ChatUploadQueue::writeCapture(const QString& fileName, const QByteArray& bytes) {
    const QString root = captureFolder();
    if (root.isEmpty()) throw AttachmentUploadException(QString::fromUtf8(notPreparedText));
    const QString folder = QDir(root).filePath(newId());
    if (!QDir().mkpath(folder)) throw AttachmentUploadException(QString::fromUtf8(notPreparedText));
    const QString path = QDir(folder).filePath(fileName);
    // QSaveFile puts the file under its final name only at commit(), so a failed write leaves no
    // partial file at `path`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw AttachmentUploadException(QString::fromUtf8(notPreparedText));
    }
    if (QFile(path).size() != bytes.size()) {
        QFile::remove(path);
        throw AttachmentUploadException(QString::fromUtf8(notPreparedText));
    }
    return path;
}

// Listeners hear of the batch while it is still pending, before its run exists. A cancel from such
// a slot removes it at once, and the run that follows then finds nothing and ends without a
// message.
void ChatUploadQueue::store(ChatUploadQueueBatch batch) {
    _batches.push_back(std::move(batch));
    emit batchesChanged();
}

void ChatUploadQueue::remove(const QString& batchId) {
    auto it = std::find_if(_batches.begin(), _batches.end(), [&](const auto& b) { return b.id == batchId; });
    if (it == _batches.end()) return;
    // Picked files belong to the user and are left alone; an unknown id changes nothing and emits
    // nothing.
    if (it->ownsFiles) {
        for (const ChatUploadItem& item : it->items) QFile::remove(item.file.path);
    }
    _batches.erase(it);
    _runs.remove(batchId);
    emit batchesChanged();
}

QCoro::Task<std::optional<ChatMessage>> ChatUploadQueue::enqueue(QString caption, QString conversationId,
                                                                 QList<PickedAttachmentFile> files) {
    // With a limit of 10, a list of 0 or 11 files is turned down here, before anything is stored
    // or announced.
    if (!active() || files.isEmpty() || files.size() > maxFiles || conversationId.trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    ChatUploadQueueBatch batch;
    batch.id = newId();
    batch.conversationId = conversationId;
    // Separate from the batch id: this one goes out with the message, and because it is kept in
    // the batch, a retry sends the same one.
    batch.clientId = newId();
    batch.caption = trimmedOf(caption);
    batch.createdAt = _deps.clock ? _deps.clock->now() : QDateTime();
    for (PickedAttachmentFile& file : files) batch.items.push_back(ChatUploadItem{std::move(file), newId(), 0, {}});
    const QString id = batch.id;
    store(std::move(batch));
    auto running = run(Self(this), id);
    co_return co_await running;
}

// Finishes once the photo is written and queued, not once it is sent. A later upload failure shows
// up as the batch's status, not through this task.
QCoro::Task<void> ChatUploadQueue::stageCameraPhoto(QString caption, QString conversationId, ChatCameraPhoto photo) {
    if (!active() || conversationId.trimmed().isEmpty()) {
        throw AttachmentUploadException(QString::fromUtf8(photoUnavailableText));
    }
    const QString name = QStringLiteral("Foto.") + photo.extension();
    PickedAttachmentFile file;
    file.path = writeCapture(name, photo.bytes());
    file.name = name;
    file.mimeType = photo.mimeType();
    file.kind = AttachmentKind::image;
    file.size = photo.bytes().size();
    stageOwnFile(conversationId, trimmedOf(caption), std::move(file));
    co_return;
}

QCoro::Task<void> ChatUploadQueue::stageSticker(QString conversationId, std::function<bool()> isCurrent,
                                                PhotoSticker sticker) {
    // Asked before and after the file is written. An empty `isCurrent` sets no condition of the
    // caller's own.
    auto current = [&] { return active() && !conversationId.trimmed().isEmpty() && (!isCurrent || isCurrent()); };
    if (!current()) throw AttachmentUploadCancelled();
    const QString name = stickerAttachmentFileName(sticker.id);
    PickedAttachmentFile file;
    file.path = writeCapture(name, sticker.png);
    file.name = name;
    file.mimeType = QStringLiteral("image/png");
    file.kind = AttachmentKind::image;
    file.size = sticker.png.size();
    if (!current()) {
        // No batch owns the file yet, so neither remove() nor the destructor would delete it.
        QFile::remove(file.path);
        throw AttachmentUploadCancelled();
    }
    stageOwnFile(conversationId, QString::fromUtf8(stickerCaption), std::move(file));
    co_return;
}

QCoro::Task<void> ChatUploadQueue::stageVoiceNote(QString conversationId, PickedAttachmentFile file) {
    if (!active() || conversationId.trimmed().isEmpty() || !file.validRecordedNote()) {
        throw AttachmentUploadException(QString::fromUtf8(voiceUnavailableText));
    }
    // A note is at most 10 MiB: read whole, so the size checked is the size copied.
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly)) throw AttachmentUploadException(QString::fromUtf8(voiceChangedText));
    // Asking for one byte more exposes a file that has grown without reading all of it: for a size
    // of 5000, a file of 5200 bytes yields 5001 and is refused, and a shorter one yields fewer
    // than 5000.
    const QByteArray bytes = source.read(file.size + 1);
    if (bytes.size() != file.size) throw AttachmentUploadException(QString::fromUtf8(voiceChangedText));
    PickedAttachmentFile copy = file;
    // Only the path differs from the source's description, so the clean-up of the batch deletes
    // the copy and never the recording.
    copy.path = writeCapture(file.name, bytes);
    stageOwnFile(conversationId, QString(), std::move(copy));
    co_return;
}

// `batch` is the caller's copy and may be out of date, so it serves only to identify the note; the
// path and size come from the batch held now. A retry keeps all the compared ids, so a retried
// note still matches.
std::optional<QString> ChatUploadQueue::stagedVoiceFile(const ChatUploadQueueBatch& batch) {
    if (!active() || batch.status == ChatUploadStatus::cancelled || batch.items.size() != 1) return std::nullopt;
    const ChatUploadQueueBatch* held = find(batch.id);
    if (!held || held->clientId != batch.clientId || held->conversationId != batch.conversationId ||
        held->items.size() != 1 || held->items.front().id != batch.items.front().id) {
        return std::nullopt;
    }
    const PickedAttachmentFile& file = held->items.front().file;
    if (!file.validRecordedNote()) return std::nullopt;
    const auto plainWithSize = [&file](const QString& path) {
        const QFileInfo info(path);
        // QFileInfo follows links for the size, hence the separate refusal of symbolic links.
        return info.exists() && info.isFile() && !info.isSymLink() && info.size() == file.size;
    };
    if (plainWithSize(file.path)) return file.path;
    // A copy left under the batch's name (a rename that did not finish) is taken back.
    const QString left = QFileInfo(file.path).dir().filePath(batch.id + QStringLiteral(".m4a"));
    // The order matters: the rename is tried only when nothing is at the item's path and the
    // leftover has the right size. A file present with a wrong size is not replaced; the answer is
    // then none.
    if (!QFileInfo::exists(file.path) && plainWithSize(left) && QFile::rename(left, file.path) &&
        plainWithSize(file.path)) {
        return file.path;
    }
    return std::nullopt;
}

void ChatUploadQueue::stageOwnFile(const QString& conversationId, const QString& caption, PickedAttachmentFile file) {
    ChatUploadQueueBatch batch;
    batch.id = newId();
    batch.conversationId = conversationId;
    batch.clientId = newId();
    batch.caption = caption;
    batch.createdAt = _deps.clock ? _deps.clock->now() : QDateTime();
    // From store() on, the batch answers for deleting the file, when it leaves the list or when
    // the queue is destroyed.
    batch.ownsFiles = true;
    batch.items.push_back(ChatUploadItem{std::move(file), newId(), 0, {}});
    const QString id = batch.id;
    store(std::move(batch));
    startInBackground(id);
}

// Nobody awaits this run. Ordinary failures are already turned into a status or a removal inside
// run(), so the handler sees only what escapes its try block.
void ChatUploadQueue::startInBackground(const QString& batchId) {
    async::toFuture(run(Self(this), batchId)).then([](const std::optional<ChatMessage>&) {}, [](std::exception_ptr) {
        qWarning() << "uploads: a staged batch stopped on an unexpected failure";
    });
}

void ChatUploadQueue::cancel(const QString& batchId) {
    ChatUploadQueueBatch* batch = find(batchId);
    if (!batch) return;
    const std::shared_ptr<Run> running = _runs.value(batchId);
    if (!running) {
        // Not running (failed, waiting for a retry): nothing else can remove it.
        remove(batchId);
        return;
    }
    // The batch stays listed until the run notices the flag. Completing `abort` also signals the
    // upload in progress, and the isCompleted() test makes a second cancel harmless.
    running->cancelled = true;
    if (running->abort && !running->abort->isCompleted()) running->abort->complete();
}

QCoro::Task<std::optional<ChatMessage>> ChatUploadQueue::retry(QString batchId) {
    ChatUploadQueueBatch* batch = find(batchId);
    // The `_runs` test keeps two runs from working on the same batch.
    if (!batch || batch->status != ChatUploadStatus::failed || _runs.contains(batchId) || !active()) {
        co_return std::nullopt;
    }
    auto running = run(Self(this), batchId);
    co_return co_await running;
}

// Static, with a weak `self`, because the queue can be destroyed while the coroutine is suspended.
// The guard and both services are copied into the coroutine for the same reason.
QCoro::Task<std::optional<ChatMessage>> ChatUploadQueue::run(Self self, QString batchId) {
    auto state = std::make_shared<Run>();
    state->abort.emplace();
    // QCoro tasks start at once, so the entry exists before the caller gets the task back, and
    // cancel() and retry() see the batch as running from then on.
    self->_runs.insert(batchId, state);
    const auth::SessionGuard guard = self->_deps.guard;
    const std::shared_ptr<AttachmentUploadService> uploads = self->_deps.uploads;
    const std::shared_ptr<MessagesDataSource> messages = self->_deps.messages;
    // Captures by value, since the upload hooks carry a copy of it; setStatus captures by
    // reference and must stay within this coroutine.
    auto stopped = [state, guard] { return state->cancelled || !guard.isCurrent(); };
    auto setStatus = [&self, &batchId](ChatUploadStatus status) {
        if (ChatUploadQueueBatch* batch = self ? self->find(batchId) : nullptr) {
            batch->status = status;
            emit self->batchesChanged();
        }
    };
    try {
        setStatus(ChatUploadStatus::uploading);
        for (std::size_t index = 0;; ++index) {
            ChatUploadQueueBatch* batch = self ? self->find(batchId) : nullptr;
            if (!batch || stopped()) throw AttachmentUploadCancelled();
            if (index >= batch->items.size()) break;
            // Skips what an earlier run uploaded: if the second of three files failed, the retry
            // passes over index 0 and resumes at 1.
            if (batch->items[index].attachmentId) continue;
            AttachmentUploadHooks hooks;
            hooks.abortSignal = state->abort->future();
            hooks.isCancelled = stopped;
            // Finds the batch by id at each call, so a late report for a removed batch or a
            // destroyed queue is ignored. A fraction of 1.2 is stored as 1.
            hooks.onProgress = [self, batchId, index](double fraction) {
                ChatUploadQueueBatch* b = self ? self->find(batchId) : nullptr;
                if (!b || index >= b->items.size()) return;
                b->items[index].progress = std::clamp(fraction, 0.0, 1.0);
                emit self->batchesChanged();
            };
            auto upload = uploads->upload(batch->items[index].file, std::move(hooks));
            const Attachment attachment = co_await upload;
            // Another batch stored or removed during the upload may have moved the vector's
            // elements, so the old pointer must not be used.
            batch = self ? self->find(batchId) : nullptr;
            if (!batch || stopped()) throw AttachmentUploadCancelled();
            batch->items[index].attachmentId = attachment.id;
            batch->items[index].progress = 1;
            emit self->batchesChanged();
        }
        setStatus(ChatUploadStatus::creatingMessage);
        ChatUploadQueueBatch* batch = self->find(batchId);
        OutgoingMessageParts parts;
        // The loop above ends normally only when each item has its attachment id, which is why the
        // optional is read without a test.
        for (const ChatUploadItem& item : batch->items) parts.attachmentIds.push_back(*item.attachmentId);
        auto sending = messages->sendText(batch->conversationId, batch->clientId, batch->caption, std::move(parts));
        const ChatMessage message = co_await sending;
        // Looks at the session but not at `cancelled`: once the send has succeeded the message
        // exists, so a cancel made during it comes too late and the batch still completes.
        if (!self || !guard.isCurrent()) co_return std::nullopt;
        self->_runs.remove(batchId);
        self->remove(batchId);
        // Emitted after the removal, so a listener finds the batch already gone from the list.
        emit self->completedMessage(message);
        co_return message;
    } catch (const std::exception& error) {
        if (self) {
            // Must come before the failed status is announced: retry() refuses a batch that is
            // still in `_runs`, even when called from a batchesChanged slot.
            self->_runs.remove(batchId);
            // The state decides, not the exception's type: a cancelled batch or an ended session
            // removes the batch and its own files, while any other error keeps both for a retry.
            if (state->cancelled || !guard.isCurrent()) {
                self->remove(batchId);
            } else {
                qWarning() << "uploads: a batch failed:" << error.what();
                setStatus(ChatUploadStatus::failed);
            }
        }
    }
    co_return std::nullopt;
}

// Returns copies of the ids, so a caller can cancel batches while going through the list.
QList<AttachmentUploadBatchRef> ChatUploadQueueBatches::batches() const {
    QList<AttachmentUploadBatchRef> refs;
    for (const ChatUploadQueueBatch& batch : _queue->batches()) refs.append({batch.id, batch.conversationId});
    return refs;
}

void ChatUploadQueueBatches::cancel(const QString& batchId) { _queue->cancel(batchId); }

const state::Provider<std::shared_ptr<ChatUploadQueue>> chatUploadQueueProvider{
    [](state::Ref& ref) -> std::shared_ptr<ChatUploadQueue> {
        // The same guard goes to the queue and, as a predicate, to the message source, so both
        // follow one session. The capture folder and id maker stay unset, which selects the
        // temporary folder and random UUIDs.
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        ChatUploadQueue::Deps deps;
        deps.uploads = ref.watch(attachmentUploadServiceProvider);
        deps.messages = std::make_shared<RemoteMessagesDataSource>(ref.watch(auth::authApiClientProvider),
                                                                   guard.predicate());
        deps.guard = guard;
        deps.clock = ref.watch(platform::clockProvider);
        return std::make_shared<ChatUploadQueue>(std::move(deps));
    },
    {.name = QStringLiteral("chatUploadQueue"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
