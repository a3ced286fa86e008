/*
 * Uploads batches of attachments one file at a time and then creates the chat message that carries
 * them. The batch list in memory is the shared state: changes replace it through publish, and
 * persist writes it to the queue, so unfinished work can resume after a restart. Public operations
 * first wait for the restore begun by the constructor, then hand the batch to process, which holds
 * one table entry per batch id. Captured voice notes, photos and stickers pass through
 * stageCapture, which stores the batch before starting it in the background. Since the manager can
 * vanish during an await, coroutines hold a Self and test it again after waiting.
 */
#include "features/conversations/application/attachments/attachment_upload_manager.h"

#include "core/async/async_errors.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace trivalo::conversations {
namespace {

const char* const genericFailureText = "Não foi possível enviar os anexos.";
const char* const recordingMissingText = "Gravação indisponível.";
const char* const stickerMissingText = "Figurinha indisponível. Escolha a figurinha novamente.";
const char* const photoMissingText = "Foto indisponível. Tire outra foto.";
const char* const invalidResponseText = "Resposta de upload inválida.";
const char* const contentChangedText = "O ficheiro foi alterado. Volte a selecioná-lo.";
const char* const voiceUnavailableText = "Nota de voz indisponível para envio.";
const char* const photoUnavailableText = "A foto não está disponível para envio.";
// Thrown as a StateError when the manager was given no capture key; the texts above become a
// batch's error or the message of an AttachmentUploadException.
const char* const unscopedText = "A voice note requires a scoped upload directory.";

// The link test comes first because QFileInfo follows links for the other answers. An exact size
// match also rejects a file cut short or replaced by one of another length.
bool isPlainFileOfSize(const QString& path, std::int64_t size) {
    const QFileInfo info(path);
    return !info.isSymLink() && info.exists() && info.isFile() && info.size() == size;
}

// A batch read back from the store starts over at its first file not yet done; a failed one waits
// for a retry.
AttachmentUploadBatch resumed(const AttachmentUploadBatch& stored) {
    // Items done, uploading at 0.6 and failed come back as done, pending at 0.0 and failed at 0.0.
    // The done item is kept whole with its attachment id, so that file is not sent again.
    QList<AttachmentUploadItem> items;
    items.reserve(stored.items.size());
    for (const AttachmentUploadItem& item : stored.items) {
        if (item.isDone()) {
            items.append(item);
            continue;
        }
        const bool failed = item.status == AttachmentUploadItemStatus::failed;
        items.append(item.copyWith(
            {.status = failed ? AttachmentUploadItemStatus::failed : AttachmentUploadItemStatus::pending,
             .progress = 0.0}));
    }
    // An interrupted uploading or creatingMessage status becomes pending, the one status restore
    // starts by itself.
    const bool failed = stored.status == AttachmentBatchStatus::failed;
    return stored.copyWith(
        {.status = failed ? AttachmentBatchStatus::failed : AttachmentBatchStatus::pending, .items = items});
}

}  // namespace

AttachmentUploadManager::AttachmentUploadManager(Inputs inputs, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)) {
    // Without a key there is no capture storage: stageCapture then throws and stagedVoiceFile
    // finds nothing, while enqueue works as usual.
    if (!_inputs.captureKey.isEmpty()) {
        _captureFiles = std::make_shared<AttachmentCaptureFiles>(_inputs.applicationSupport, _inputs.captureKey);
    }
    // The restore gets its own Self and a copy of the completer, so it can finish even if the
    // manager is destroyed while the queue is being read.
    async::toFuture(restore(Self(this), _ready)).then([] {}, [](std::exception_ptr) {});
}

AttachmentUploadManager::~AttachmentUploadManager() { dispose(); }

// The gate for changing or storing the list. It closes for good after endSession or dispose, and a
// missing sessionCheck counts as no session.
bool AttachmentUploadManager::isActive() const {
    return !_sessionEnded && !_disposed && _inputs.sessionCheck && _inputs.sessionCheck();
}

// The future is a local of the coroutine, so resuming touches no member. The manager may be gone
// by then, which is why callers test their Self before anything else.
QCoro::Task<void> AttachmentUploadManager::whenReady() {
    const async::Future<void> ready = _ready.future();
    co_await ready;
}

QString AttachmentUploadManager::newId() const {
    return _inputs.newId ? _inputs.newId() : QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// The pointer leads into the current list and is good only until the next publish. Code that
// awaits or changes the list must copy what it needs or call find again.
const AttachmentUploadBatch* AttachmentUploadManager::find(const QString& batchId) const {
    const auto it = std::find_if(_batches.cbegin(), _batches.cend(),
                                 [&](const AttachmentUploadBatch& batch) { return batch.id == batchId; });
    return it == _batches.cend() ? nullptr : &*it;
}

// A session that has ended counts as a cancel, so a running upload stops without marking its batch
// as failed.
bool AttachmentUploadManager::isCancelled(const QString& batchId) const {
    return !isActive() || _cancelled.contains(batchId);
}

// In queue order, with failed batches included, since they stay in the list until retried or
// cancelled.
QStringList AttachmentUploadManager::queuedBatchIds() const {
    QStringList ids;
    for (const AttachmentUploadBatch& batch : _batches) ids.append(batch.id);
    return ids;
}

// The list is assigned only here. Once the manager is inactive the change is dropped and no signal
// goes out, so late results of a run cannot alter it.
void AttachmentUploadManager::publish(QList<AttachmentUploadBatch> next) {
    if (!isActive()) return;
    _batches = std::move(next);
    emit batchesChanged();
}

// A batch no longer in the list is ignored, so a late progress report cannot bring back one that
// was cancelled.
void AttachmentUploadManager::replaceBatch(const AttachmentUploadBatch& batch) {
    QList<AttachmentUploadBatch> next = _batches;
    const auto it = std::find_if(next.begin(), next.end(), [&](const auto& held) { return held.id == batch.id; });
    if (it == next.end()) return;
    *it = batch;
    publish(std::move(next));
}

// Changes memory only; a caller that needs the change to survive a restart must persist
// afterwards. An unknown batch or an index outside its items is ignored.
void AttachmentUploadManager::changeItem(const QString& batchId, qsizetype index,
                                         const AttachmentUploadItem::Changes& changes) {
    const AttachmentUploadBatch* batch = find(batchId);
    if (!batch || index < 0 || index >= batch->items.size()) return;
    QList<AttachmentUploadItem> items = batch->items;
    items[index] = items[index].copyWith(changes);
    // copyWith builds the new batch before replaceBatch publishes, after which the pointer from
    // find must not be used.
    replaceBatch(batch->copyWith({.items = std::move(items)}));
}

void AttachmentUploadManager::removeBatch(const QString& batchId) {
    QList<AttachmentUploadBatch> next = _batches;
    const qsizetype removed = next.removeIf([&](const AttachmentUploadBatch& batch) { return batch.id == batchId; });
    if (removed > 0) publish(std::move(next));
}

// The list as it is at the call: the queue stores its writes in call order, so the stored
// document follows the order of the changes.
QCoro::Task<void> AttachmentUploadManager::persist() {
    // After the session ends nothing more is written, so the stored queue stays as last saved for
    // the next restore.
    if (!isActive() || !_inputs.queue) co_return;
    // The local pointer keeps the queue alive until the write ends, even if the manager is
    // destroyed meanwhile.
    const std::shared_ptr<AttachmentUploadQueue> queue = _inputs.queue;
    auto writing = queue->write(AttachmentUploadQueueState{_batches, false});
    co_await writing;
}

QCoro::Task<void> AttachmentUploadManager::restore(Self self, async::Completer<void> ready) {
    try {
        if (self && self->isActive() && self->_inputs.queue) {
            const std::shared_ptr<AttachmentUploadQueue> queue = self->_inputs.queue;
            auto reading = queue->read();
            const AttachmentUploadQueueState stored = co_await reading;
            if (self && self->isActive()) {
                QList<AttachmentUploadBatch> restored;
                QStringList ids;
                for (const AttachmentUploadBatch& batch : stored.batches) {
                    // Nothing is left to do for these, so they drop out of the list and their ids
                    // are not among those given to prune.
                    if (batch.status == AttachmentBatchStatus::cancelled ||
                        batch.status == AttachmentBatchStatus::completed) {
                        continue;
                    }
                    restored.append(resumed(batch));
                    ids.append(batch.id);
                }
                // Published before any start, because a run looks its batch up in the list and
                // ends at once if it is not there.
                self->publish(restored);
                if (self->_captureFiles && self->_inputs.clock) {
                    self->_captureFiles->prune(ids, *self->_inputs.clock, *self);
                }
                if (stored.rewrite) co_await self->persist();
                if (self) {
                    // Walks the local copy, as each started run replaces the manager's own list.
                    // Failed batches are left for retry.
                    for (const AttachmentUploadBatch& batch : restored) {
                        if (batch.status == AttachmentBatchStatus::pending) self->startInBackground(batch.id);
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        qWarning() << "uploads: restoring the stored queue stopped:" << error.what();
    }
    // Outside the try, so a queue that could not be read still releases the operations waiting in
    // whenReady; they then work with an empty list.
    ready.complete();
}

// Gives the created message, or nothing when the batch was refused, cancelled or failed. Only a
// queue write that is refused before uploading starts reaches the caller as an exception; later
// failures are recorded on the batch.
QCoro::Task<std::optional<ChatMessage>> AttachmentUploadManager::enqueue(QString conversationId, QString content,
                                                                         QList<PickedAttachmentFile> files) {
    const Self self(this);
    co_await whenReady();
    // Exactly maxFiles files are accepted; none, or one more than that, ends quietly without a
    // batch.
    if (!self || !isActive() || files.isEmpty() || files.size() > maxFiles) co_return std::nullopt;
    AttachmentUploadBatch batch;
    batch.id = newId();
    // Chosen once and stored with the batch, so every later attempt passes messageCreator the same
    // value.
    batch.clientId = newId();
    batch.conversationId = conversationId;
    batch.content = content.trimmed();
    for (const PickedAttachmentFile& file : files) {
        AttachmentUploadItem item;
        item.id = newId();
        item.file = file;
        batch.items.append(item);
    }
    const QString batchId = batch.id;
    // Shown in the list before it is stored, so the batch is visible during the write; a refused
    // write takes it out again below.
    publish(_batches + QList<AttachmentUploadBatch>{batch});
    std::exception_ptr refused;
    try {
        co_await persist();
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        // Not stored, so it would never run: the caller's failure is the whole outcome.
        if (self) self->removeBatch(batchId);
        std::rethrow_exception(refused);
    }
    if (!self) co_return std::nullopt;
    const RunResult running = process(batchId);
    co_return co_await running;
}

// Works only on a failed batch that has no run. Files already done keep their attachment ids, so
// only the others are uploaded again.
QCoro::Task<std::optional<ChatMessage>> AttachmentUploadManager::retry(QString batchId) {
    const Self self(this);
    co_await whenReady();
    if (!self || !isActive() || _runs.contains(batchId)) co_return std::nullopt;
    const AttachmentUploadBatch* batch = find(batchId);
    if (!batch || batch->status != AttachmentBatchStatus::failed) co_return std::nullopt;
    // A mark left in the set would make the new run stop at its first check.
    _cancelled.remove(batchId);
    QList<AttachmentUploadItem> items;
    for (const AttachmentUploadItem& item : batch->items) {
        // The checksum stays, so a file changed since the first attempt is still seen.
        items.append(item.isDone() ? item
                                   : item.copyWith({.status = AttachmentUploadItemStatus::pending,
                                                    .progress = 0.0,
                                                    .clearError = true}));
    }
    replaceBatch(batch->copyWith({.status = AttachmentBatchStatus::pending, .items = items, .clearError = true}));
    co_await persist();
    if (!self) co_return std::nullopt;
    const RunResult running = process(batchId);
    co_return co_await running;
}

// The mark, the abort, the removal, the write and the deletion follow in that order, each relying
// on the one before. The run is not awaited: it sees the mark at its next check and leaves the
// table itself.
QCoro::Task<void> AttachmentUploadManager::cancel(QString batchId) {
    const Self self(this);
    co_await whenReady();
    if (!self || !isActive()) co_return;
    // Set before the abort completes, so a run woken by the signal already finds itself cancelled.
    _cancelled.insert(batchId);
    if (auto it = _runs.find(batchId); it != _runs.end() && !it->abort.isCompleted()) it->abort.complete();
    const AttachmentUploadBatch* held = find(batchId);
    if (!held) co_return;
    // Read now because removeBatch replaces the list that held points into.
    const bool ownsCapture = held->cameraPhoto || held->sticker || held->isVoiceBatch();
    removeBatch(batchId);
    const std::shared_ptr<AttachmentCaptureFiles> captures = _captureFiles;
    co_await persist();
    // Only once the queue no longer lists the batch: a batch stored with its file gone would fail
    // at the next start.
    if (ownsCapture && captures) captures->deleteCaptureFiles(batchId);
}

// Callers asking for a batch that is already running share its result, so its files are not
// uploaded twice in parallel.
AttachmentUploadManager::RunResult AttachmentUploadManager::process(const QString& batchId) {
    if (auto it = _runs.find(batchId); it != _runs.end() && it->result) return *it->result;
    const std::uint64_t serial = ++_nextRun;
    Run entry;
    entry.serial = serial;
    // Entered before the run starts: a coroutine runs up to its first real wait inside the call,
    // and one that ends there must find its entry to remove it.
    _runs.insert(batchId, entry);
    const async::Future<void> abort = entry.abort.future();
    // A run begun without a session gets an abort that is already complete.
    if (!isActive()) entry.abort.complete();
    RunResult result = async::toFuture(run(Self(this), batchId, serial, abort));
    // A run that ended at once has already left the table.
    if (auto it = _runs.find(batchId); it != _runs.end() && it->serial == serial) it->result = result;
    return result;
}

// The serial protects a newer run of the same batch: when run 3 ends and the table already holds
// run 4, the entry stays.
void AttachmentUploadManager::finishRun(const QString& batchId, std::uint64_t serial) {
    if (auto it = _runs.find(batchId); it != _runs.end() && it->serial == serial) _runs.erase(it);
}

// Nobody awaits this result, so errors end here in the log. Upload failures normally land on the
// batch instead; what arrives is mostly a refused first write.
void AttachmentUploadManager::startInBackground(const QString& batchId) {
    process(batchId).then([](const std::optional<ChatMessage>&) {}, [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            qWarning() << "uploads: a batch stopped:" << e.what();
        } catch (...) {
        }
    });
}

// Marks the batch as uploading, sends each file not yet done, creates the message and removes the
// batch. Cancelling yields nothing and leaves statuses alone; a failure within the try is recorded
// on the batch and also yields nothing. Each step is stored before the next begins, so a restart
// continues from the last one saved.
QCoro::Task<std::optional<ChatMessage>> AttachmentUploadManager::run(Self self, QString batchId, std::uint64_t serial,
                                                                     async::Future<void> abort) {
    // Leaves the run table however the run ends.
    struct Finish {
        // The destructor runs on every co_return and on an exception. It keeps its own copies and
        // tests self, since the manager may be gone by then.
        Self self;
        QString batchId;
        std::uint64_t serial;
        ~Finish() {
            if (self) self->finishRun(batchId, serial);
        }
    } finish{self, batchId, serial};
    // Tests self first, so a false answer means it may be dereferenced. It has to be asked again
    // after each co_await, as the manager or the batch can disappear while waiting.
    const auto stopped = [&self, &batchId] { return !self || self->isCancelled(batchId); };

    if (stopped() || self->_disposed || !self->find(batchId)) co_return std::nullopt;
    self->replaceBatch(
        self->find(batchId)->copyWith({.status = AttachmentBatchStatus::uploading, .clearError = true}));
    co_await self->persist();  // a refused write fails the run

    // Held for the whole run, and tested here because the write above may have outlasted the
    // manager.
    const std::shared_ptr<AttachmentCaptureFiles> captures = self ? self->_captureFiles : nullptr;
    // Filled by the handlers and used after them, because co_await is not allowed inside a catch
    // block and recording the failure needs one.
    std::optional<QString> failure;
    try {
        if (stopped()) co_return std::nullopt;
        // A snapshot that only fixes the order and which files are already done. Updates go by
        // index to the live batch, whose items keep their positions.
        const QList<AttachmentUploadItem> items = self->find(batchId) ? self->find(batchId)->items
                                                                      : QList<AttachmentUploadItem>{};
        for (qsizetype index = 0; index < items.size(); ++index) {
            // After a retry of a batch whose first file was done and second failed, the loop does
            // its first work at index 1.
            if (items[index].isDone()) continue;
            if (stopped()) co_return std::nullopt;
            self->changeItem(batchId, index,
                             {.status = AttachmentUploadItemStatus::hashing, .progress = 0.0, .clearError = true});
            co_await self->persist();
            if (stopped() || !self->find(batchId)) co_return std::nullopt;

            // Copied afresh after the write, since the snapshot lacks changes made since the loop
            // began.
            const AttachmentUploadBatch batch = *self->find(batchId);
            const AttachmentUploadItem item = batch.items.value(index, items[index]);
            PickedAttachmentFile file = item.file;
            if (file.voiceNote) {
                const std::optional<QString> staged = self->stagedVoiceFile(batch);
                if (!staged) throw AttachmentUploadException(QString::fromUtf8(recordingMissingText));
                // Only the local copy is pointed at the staged recording; the queued item keeps
                // the path it was stored with.
                file.path = *staged;
            } else if (batch.cameraPhoto || batch.sticker) {
                const char* const missing = batch.sticker ? stickerMissingText : photoMissingText;
                std::optional<QString> owned;
                // A lookup that throws is treated like a missing file, so the user gets the photo
                // or sticker text rather than the generic one.
                try {
                    if (captures) owned = captures->ownedCaptureFile(batchId);
                } catch (const std::exception&) {
                }
                if (!owned || !isPlainFileOfSize(*owned, item.file.size)) {
                    throw AttachmentUploadException(QString::fromUtf8(missing));
                }
                file.path = *owned;
            }
            if (stopped()) co_return std::nullopt;

            // The hooks are moved into the service and can be called after a cancel, so they
            // capture by value and check self and the batch themselves.
            AttachmentUploadHooks hooks;
            hooks.abortSignal = abort;
            hooks.isCancelled = [self, batchId] { return !self || self->isCancelled(batchId); };
            // The first attempt has no checksum and stores the one it gets. If a retry computes a
            // different one, the batch fails as changed. Stickers have theirs from staging, so
            // even their first attempt is compared.
            hooks.onChecksum = [self, batchId, index](QString checksum) -> QCoro::Task<void> {
                if (!self || self->isCancelled(batchId)) throw AttachmentUploadCancelled();
                const AttachmentUploadBatch* held = self->find(batchId);
                if (!held || index >= held->items.size()) throw AttachmentUploadCancelled();
                const std::optional<QString> known = held->items[index].checksum;
                if (known && *known != checksum) throw AttachmentUploadException(QString::fromUtf8(contentChangedText));
                self->changeItem(batchId, index, {.checksum = checksum});
                co_await self->persist();
            };
            hooks.onPhase = [self, batchId, index](AttachmentUploadPhase phase) {
                if (!self || self->isCancelled(batchId)) return;
                self->changeItem(batchId, index, {.status = itemStatusOf(phase)});
            };
            // With 0.6 reached, a report of 0.4 leaves 0.6 and one of 1.7 gives 1.0. Reports are
            // not persisted one by one, as an unfinished file restarts at 0.0 anyway.
            hooks.onProgress = [self, batchId, index](double fraction) {
                if (!self || self->isCancelled(batchId)) return;
                const AttachmentUploadBatch* held = self->find(batchId);
                if (!held || index >= held->items.size()) return;
                const double current = held->items[index].progress;
                // Never backwards, never past the end (a NaN keeps where it was).
                const double next = fraction >= current ? std::min(fraction, 1.0) : current;
                self->changeItem(batchId, index, {.status = AttachmentUploadItemStatus::uploading, .progress = next});
            };
            // Keeps the service alive while the upload is awaited, whatever happens to the
            // manager.
            const std::shared_ptr<AttachmentUploadService> uploads = self->_inputs.uploads;
            auto uploading = uploads->upload(file, std::move(hooks));
            const Attachment attachment = co_await uploading;
            // The id goes into the message, so an answer without a usable one, or not yet marked
            // uploaded, fails the batch here.
            if (attachment.status != AttachmentStatus::uploaded || attachment.id.trimmed().isEmpty()) {
                throw AttachmentUploadException(QString::fromUtf8(invalidResponseText));
            }
            if (stopped()) co_return std::nullopt;
            self->changeItem(batchId, index,
                             {.status = AttachmentUploadItemStatus::completed,
                              .progress = 1.0,
                              .attachmentId = attachment.id,
                              .clearError = true});
            // Stored before the next file begins, so a restart does not send this one again.
            co_await self->persist();
        }

        if (stopped()) co_return std::nullopt;
        const AttachmentUploadBatch* uploaded = self->find(batchId);
        if (!uploaded || !uploaded->allFilesCompleted()) co_return std::nullopt;
        self->replaceBatch(uploaded->copyWith({.status = AttachmentBatchStatus::creatingMessage, .clearError = true}));
        co_await self->persist();
        if (stopped() || !self->find(batchId)) co_return std::nullopt;

        const AttachmentUploadBatch batch = *self->find(batchId);
        // The sender's own voice note plays from the cache without a download; failing that
        // costs only the download.
        if (batch.items.size() == 1 && batch.items.front().file.validRecordedNote() && batch.items.front().checksum) {
            // Has its own handler so that a failure here does not reach the outer one, which would
            // mark the whole batch as failed.
            try {
                const std::optional<QString> staged = self->stagedVoiceFile(batch);
                const AttachmentUploadManager::VoiceKeeper keeper = self->_inputs.voiceKeeper;
                if (staged && keeper && !stopped()) {
                    const AttachmentUploadItem& note = batch.items.front();
                    auto keeping = keeper(note.attachmentId.value_or(QString()), *staged, note.file.size, *note.checksum);
                    co_await keeping;
                }
            } catch (const std::exception& error) {
                qWarning() << "uploads: keeping an own voice note failed:" << error.what();
            }
            if (stopped()) co_return std::nullopt;
        }

        // A copy of the callable, which must last until the message is created even if the manager
        // goes first.
        const AttachmentUploadManager::MessageCreator creator = self->_inputs.messageCreator;
        auto creating = creator(batch.conversationId, batch.clientId, batch.content, batch.attachmentIds());
        const ChatMessage message = co_await creating;
        if (stopped() || self->_disposed) co_return std::nullopt;

        // The chat swaps its pending voice bubble for the message before the batch's row goes.
        const bool voice = batch.isVoiceBatch();
        if (voice) emit self->completedMessage(message);
        self->removeBatch(batchId);
        try {
            co_await self->persist();
        } catch (const std::exception& error) {
            // The message exists; a batch still stored runs again at the next start with the same
            // client id, which the server answers with this same message.
            qWarning() << "uploads: the sent batch stays stored:" << error.what();
        }
        if ((voice || batch.cameraPhoto || batch.sticker) && captures) captures->deleteCaptureFiles(batchId);
        if (stopped()) co_return std::nullopt;
        // Other batches announce their message only after leaving the list; a voice batch has
        // already done so above.
        if (!voice) emit self->completedMessage(message);
        co_return message;
    } catch (const AttachmentUploadCancelled&) {
        co_return std::nullopt;
    } catch (const AttachmentUploadException& error) {
        failure = error.message();
    } catch (const std::exception&) {
        // The user sees a general text instead of the technical reason.
        failure = QString::fromUtf8(genericFailureText);
    }

    // An error raised by a cancel or the end of the session is not a failure, so nothing is
    // marked.
    if (stopped() || self->_disposed) co_return std::nullopt;
    const AttachmentUploadBatch* held = self->find(batchId);
    if (!held) co_return std::nullopt;
    QList<AttachmentUploadItem> items;
    for (const AttachmentUploadItem& item : held->items) {
        // Items done, uploading and pending become done, failed and failed; retry then sets the
        // last two to pending.
        const bool keep = item.isDone() || item.status == AttachmentUploadItemStatus::cancelled;
        items.append(keep ? item : item.copyWith({.status = AttachmentUploadItemStatus::failed, .error = failure}));
    }
    self->replaceBatch(held->copyWith({.status = AttachmentBatchStatus::failed, .items = items, .error = failure}));
    // If this write is refused, the batch still shows as failed in memory and can be retried.
    try {
        co_await self->persist();
    } catch (const std::exception& error) {
        qWarning() << "uploads: storing a failed batch failed:" << error.what();
    }
    co_return std::nullopt;
}

// Completes once the note is stored in the queue, not when it is sent. A later upload failure
// therefore shows on the batch and is not thrown here.
QCoro::Task<void> AttachmentUploadManager::stageVoiceNote(QString conversationId, PickedAttachmentFile recording) {
    const Self self(this);
    co_await whenReady();
    if (!self || !isActive() || !_inputs.queue || conversationId.trimmed().isEmpty() || !recording.validRecordedNote()) {
        throw AttachmentUploadException(QString::fromUtf8(voiceUnavailableText));
    }
    const std::shared_ptr<AttachmentCaptureFiles> captures = _captureFiles;
    // captures can be null at this point; stageCapture refuses that case before it calls prepare.
    auto prepare = [self, captures, recording](const QString& batchId) {
        return captures->stageVoiceNote(batchId, recording, *self);
    };
    auto staging = stageCapture(self, conversationId, QString(), false, prepare, {}, std::nullopt);
    co_await staging;
}

QCoro::Task<void> AttachmentUploadManager::stageCameraPhoto(QString caption, QString conversationId,
                                                            ChatCameraPhoto photo) {
    const Self self(this);
    co_await whenReady();
    if (!self || !isActive() || !_inputs.queue || conversationId.trimmed().isEmpty()) {
        throw AttachmentUploadException(QString::fromUtf8(photoUnavailableText));
    }
    const std::shared_ptr<AttachmentCaptureFiles> captures = _captureFiles;
    auto prepare = [self, captures, photo](const QString& batchId) {
        return captures->stageCameraPhoto(batchId, photo, *self);
    };
    // The true marks a camera photo, which makes the run read the owned copy and delete it after
    // sending.
    auto staging = stageCapture(self, conversationId, caption.trimmed(), true, prepare, {}, std::nullopt);
    co_await staging;
}

QCoro::Task<void> AttachmentUploadManager::stageSticker(QString conversationId, std::function<bool()> isCurrent,
                                                        PhotoSticker sticker) {
    const Self self(this);
    co_await whenReady();
    // isCurrent is asked here and again just before the batch is published, so a choice that has
    // gone stale ends as a cancel without an error text.
    if (!self || !isActive() || !_inputs.queue || conversationId.trimmed().isEmpty() || !isCurrent || !isCurrent()) {
        throw AttachmentUploadCancelled();
    }
    const std::shared_ptr<AttachmentCaptureFiles> captures = _captureFiles;
    auto prepare = [self, captures, sticker](const QString& batchId) {
        return captures->stageSticker(batchId, sticker, *self);
    };
    auto staging = stageCapture(self, conversationId, AttachmentUploadBatch::stickerContent, false, prepare,
                                isCurrent, sticker.id);
    co_await staging;
}

// Stages one captured file as a batch of its own: make the folder, prepare the file, publish,
// store, then start. Until the write succeeds this method owns the files and undoes everything on
// failure; afterwards they belong to the queued batch. Callers have already checked the
// conversation id.
QCoro::Task<void> AttachmentUploadManager::stageCapture(Self self, QString conversationId, QString caption,
                                                        bool cameraPhoto,
                                                        std::function<PickedAttachmentFile(const QString&)> prepare,
                                                        std::function<bool()> isCurrent,
                                                        std::optional<QString> stickerId) {
    if (!self) throw AttachmentUploadCancelled();
    const std::shared_ptr<AttachmentCaptureFiles> captures = self->_captureFiles;
    if (!captures) throw async::StateError(QString::fromUtf8(unscopedText));
    const QString batchId = self->newId();
    // Resolving the owned file makes the folder; a failure here leaves nothing to clean up.
    captures->ownedCaptureFile(batchId);

    std::exception_ptr failure;
    bool queued = false;
    try {
        // There is no await between this check and prepare, so the manager that prepare
        // dereferences is still there.
        if (!self->isActive()) throw AttachmentUploadCancelled();
        const PickedAttachmentFile staged = prepare(batchId);
        AttachmentUploadItem item;
        item.id = self->newId();
        item.file = staged;
        // The sticker's id serves as the expected digest: an id of ab12 gives sha256:ab12, and the
        // run fails if the file's checksum differs.
        if (stickerId) item.checksum = QStringLiteral("sha256:") + *stickerId;
        AttachmentUploadBatch batch;
        batch.id = batchId;
        batch.conversationId = conversationId;
        batch.clientId = self->newId();
        batch.content = caption;
        batch.items = {item};
        batch.cameraPhoto = cameraPhoto;
        batch.sticker = stickerId.has_value();
        if (self->_inputs.clock) batch.createdAt = formatting::Instant::fromDateTime(self->_inputs.clock->now()).toUtc();
        // Asked again because the session or the user's choice may have changed while the file was
        // being prepared.
        if (!self->isActive() || (isCurrent && !isCurrent())) throw AttachmentUploadCancelled();
        self->publish(self->_batches + QList<AttachmentUploadBatch>{batch});
        co_await self->persist();
        // Reached only when the write succeeded, so this flag decides between starting the batch
        // and undoing it.
        queued = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (queued) {
        // A batch cancelled during the write is no longer found and is not started.
        if (self && self->isActive() && self->find(batchId)) self->startInBackground(batchId);
        co_return;
    }
    // The batch leaves the list before its files are deleted. A second failing write is swallowed
    // so that the caller gets the first failure.
    if (self && self->isActive() && self->find(batchId)) {
        self->removeBatch(batchId);
        try {
            co_await self->persist();
        } catch (...) {
        }
    }
    captures->deleteCaptureFiles(batchId);
    std::rethrow_exception(failure);
}

// Gives the staged recording only while the queue still holds this same batch: equal client id,
// conversation and item id, and not cancelled.
std::optional<QString> AttachmentUploadManager::stagedVoiceFile(const AttachmentUploadBatch& batch) {
    if (!_captureFiles || !isCaptureId(batch.id)) return std::nullopt;
    const auto matches = [this, batch] {
        if (!isActive() || _cancelled.contains(batch.id) || batch.items.size() != 1) return false;
        const AttachmentUploadBatch* held = find(batch.id);
        return held && held->clientId == batch.clientId && held->conversationId == batch.conversationId &&
               held->items.size() == 1 && held->items.front().id == batch.items.front().id &&
               held->items.front().file.validRecordedNote();
    };
    // A true answer also guarantees that find on the next line returns a batch with one item. The
    // same test is passed on, so it can be repeated during the lookup.
    if (!matches()) return std::nullopt;
    return _captureFiles->stagedRecording(batch.id, find(batch.id)->items.front().file.size, matches);
}

// The flag is set before the aborts complete, so runs woken by them already see an inactive
// manager. Batches and capture files are left in place.
void AttachmentUploadManager::endSession() {
    _sessionEnded = true;
    for (Run& run : _runs) {
        if (!run.abort.isCompleted()) run.abort.complete();
    }
}

void AttachmentUploadManager::dispose() {
    // The destructor calls this too, so a second call must do nothing.
    if (_disposed) return;
    endSession();
    _disposed = true;
    for (const AttachmentUploadBatch& batch : _batches) _cancelled.insert(batch.id);
}

}  // namespace trivalo::conversations
