/*
 * Connects a chat page's state to its voice-note player. Calls from the bubbles carry an
 * attachment id, which noteFor() turns into a note before the player gets it; the player in turn
 * asks mayPlay() through the hooks set in the constructor. When a queued note's server message
 * appears, confirmQueuedVoices() swaps the attachment inside the player, and _confirmingVoice
 * keeps the note playable until runRestore() has finished. Work that outlives a call runs in
 * static coroutines holding a QPointer, which test the object again after waiting if they still
 * need it. After dispose() the requests from the bubbles do nothing and the getters report an idle
 * player.
 */
#include "features/conversations/presentation/chat/voice/chat_voice_playback.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <exception>

namespace trivalo::conversations {

namespace {

// An unset source counts as false. A required condition such as pageAttached therefore refuses
// playback when it is not supplied, while a blocking one such as callStarting does not stand in
// the way.
template <class F, class... Args>
bool holds(const std::function<F>& check, const Args&... args) {
    return check && check(args...);
}

// The fields that make two attachments the same file for playback; the download and upload
// times may differ between copies of one note.
bool sameVoiceFile(const Attachment& a, const Attachment& b) {
    return a.id == b.id && a.version == b.version && a.kind == b.kind && a.fileName == b.fileName &&
           a.mimeType == b.mimeType && a.size == b.size && a.duration == b.duration;
}

// Rethrowing is the way to reach the message inside an exception_ptr. A null pointer logs nothing.
void logFailure(const char* what, std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning() << what << e.what();
    } catch (...) {
        qWarning() << what;
    }
}

// Lets the loadCached hook, which is a plain lambda and no coroutine, still return a task when the
// source is unset.
QCoro::Task<std::optional<CachedAttachment>> noCachedCopy() { co_return std::nullopt; }

}  // namespace

ChatVoicePlayback::ChatVoicePlayback(std::optional<auth::AuthenticatedSessionIdentity> pageIdentity, Sources sources,
                                     QObject* parent)
    : QObject(parent), _pageIdentity(std::move(pageIdentity)), _src(std::move(sources)) {
    // One instant serves the page's whole life and goes into every stagedVoiceAttachment() call,
    // so attachments built for the same batch at different moments do not differ by time.
    // confirmQueuedVoices() relies on this when it compares a whole attachment with the finished
    // one. Without a clock the instant is the epoch.
    _openedAt = formatting::Instant::fromDateTime(_src.clock ? _src.clock->now().toUTC()
                                                             : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    // The hooks capture a plain this: the player they are made for is owned by this object, and
    // the destructor disposes it before any member goes.
    InlineVoiceNoteHooks hooks;
    hooks.loadCached = [this](Attachment attachment) -> QCoro::Task<std::optional<CachedAttachment>> {
        if (_src.loadCached) return _src.loadCached(std::move(attachment));
        return noCachedCopy();
    };
    hooks.stagedFile = [this](const PlayableVoiceNote& note) -> std::optional<QString> {
        if (!note.stagedBatch || !_src.stagedVoiceFile) return std::nullopt;
        return _src.stagedVoiceFile(*note.stagedBatch);
    };
    hooks.mayPlay = [this](const PlayableVoiceNote& note) { return mayPlay(note); };
    if (_src.makePlayer) _player = _src.makePlayer(std::move(hooks));
    // Covers both a missing factory and one that returned null, so the methods below can use
    // _player without a test.
    if (!_player) _player = std::make_unique<UnavailableInlineVoiceNoteController>();
    connect(_player.get(), &InlineVoiceNoteController::changed, this, [this] { _changes.publish(); });
    connect(_player.get(), &InlineVoiceNoteController::notesChanged, this, [this] {
        // The revision moves before publishing, so bindings that are evaluated again find the new
        // number.
        ++_notesRevision;
        _changes.publish();
    });
    // Comes last because the property getters dereference _player, which must exist by then.
    _changes.start();
}

ChatVoicePlayback::~ChatVoicePlayback() { dispose(); }

void ChatVoicePlayback::dispose() {
    if (_disposed) return;
    // Set before the player is disposed, so that a permission question asked while it closes is
    // refused and the publish below already shows the idle values. The destructor calls this
    // again, which the test above makes harmless.
    _disposed = true;
    _player->dispose();
    _changes.publish();
}

// ---- the permission test ---------------------------------------------------------------------------

bool ChatVoicePlayback::sessionIsPages() const {
    // Two absent identities compare equal, so a signed-out page matches a signed-out session here.
    // mayPlay() and confirmQueuedVoices() therefore require _pageIdentity as well.
    const std::optional<auth::AuthenticatedSessionIdentity> live =
        _src.liveIdentity ? _src.liveIdentity() : std::nullopt;
    return live == _pageIdentity;
}

// Every test must pass, and the sources are read anew on each call. The conditions about the page,
// session, calls and connection apply to all notes; after them a queued note is judged by its
// upload batch, a server note by its download and by the message that shows it. An unknown
// lifecycle state does not block.
bool ChatVoicePlayback::mayPlay(const PlayableVoiceNote& note) const {
    if (_disposed || !holds(_src.pageAttached)) return false;
    if (_recordingKey) return false;
    if (holds(_src.callStarting)) return false;
    if (!_pageIdentity || holds(_src.groupRemovedHandled)) return false;
    if (_src.routeIsCurrent && !_src.routeIsCurrent()) return false;
    if (const std::optional<platform::AppLifecycleState> state = _src.lifecycle ? _src.lifecycle() : std::nullopt;
        state && *state != platform::AppLifecycleState::resumed) {
        return false;
    }
    if (!sessionIsPages()) return false;
    if (!holds(_src.apiMode)) return false;
    if (!holds(_src.directConnectionAvailable)) return false;
    if (holds(_src.callInProgress)) return false;
    if (holds(_src.groupRemoved)) return false;

    if (note.staged()) return stagedStillQueued(note);

    const bool downloaded = _src.downloadAvailable && _src.downloadAvailable(note.attachment);
    if (!downloaded) {
        // A note handed over while it played keeps playing from the file it had until its cached
        // copy is restored.
        const std::optional<PlayableVoiceNote> current = _player->current();
        if (!_confirmingVoice || *_confirmingVoice != note.attachment || !current ||
            current->attachment.id != note.attachment.id) {
            return false;
        }
    }
    // Having the file is not enough: once its message is deleted or hidden, a downloaded note is
    // refused too.
    return stillShown(note.attachment);
}

bool ChatVoicePlayback::stagedStillQueued(const PlayableVoiceNote& note) const {
    // Needs a note with a stagedBatch; mayPlay() comes here for staged notes. The note carries the
    // batch as it was when the note was made, and the queue's present entry is compared with it.
    const ChatVoiceUploadBatch& carried = *note.stagedBatch;
    const QString conversationId = _src.conversationId ? _src.conversationId() : QString();
    if (carried.conversationId != conversationId || !_src.uploadBatches) return false;
    for (const ChatVoiceUploadBatch& batch : _src.uploadBatches()) {
        if (batch.id != carried.id) continue;
        // The entry with the same id decides alone. It must still hold the same first item with
        // the same file size, so a batch whose content was replaced, or which was cancelled or
        // completed, no longer plays.
        return batch.conversationId == carried.conversationId && batch.clientId == carried.clientId &&
               isQueuedVoiceNote(batch) && !carried.items.empty() && batch.items.front().id == carried.items.front().id &&
               batch.items.front().file.size == note.attachment.size &&
               batch.status != ChatVoiceUploadStatus::cancelled && batch.status != ChatVoiceUploadStatus::completed;
    }
    return false;
}

bool ChatVoicePlayback::stillShown(const Attachment& attachment) const {
    const QString conversationId = _src.conversationId ? _src.conversationId() : QString();
    const QList<ChatMessage> listed = _src.controllerMessages ? _src.controllerMessages() : QList<ChatMessage>{};
    const auto shows = [&](const ChatMessage& message) {
        // Tested before the attachments, so a deleted or hidden message does not count even though
        // it still carries the file.
        if (message.conversationId() != conversationId || message.hiddenForMeAt() || message.deletedAt()) return false;
        for (const Attachment& candidate : message.attachments()) {
            if (sameVoiceFile(candidate, attachment) && candidate.status == AttachmentStatus::attached &&
                candidate.voiceNote) {
                return true;
            }
        }
        return false;
    };
    for (const ChatMessage& message : listed) {
        if (shows(message)) return true;
    }
    for (const ChatMessage& acknowledged : _completed) {
        // A kept copy speaks for a note just as long as the list has no version of it. If the list
        // holds the message as deleted, the copy in _completed must not make the note playable
        // again.
        const bool listedAlready = std::any_of(listed.begin(), listed.end(), [&](const ChatMessage& m) {
            return sameAcknowledgedVoice(acknowledged, m);
        });
        if (!listedAlready && shows(acknowledged)) return true;
    }
    return false;
}

// ---- stopping and re-checking ----------------------------------------------------------------------

QCoro::Task<void> ChatVoicePlayback::stop() {
    auto task = runStop(QPointer<ChatVoicePlayback>(this));
    co_await task;
}

// Static with a QPointer because the object may be destroyed while the player closes; nothing
// after the await touches self. Failures are logged and the task ends normally, so
// voiceTakeChanged() can wait for it without handling errors.
QCoro::Task<void> ChatVoicePlayback::runStop(QPointer<ChatVoicePlayback> self) {
    if (!self || !self->_player) co_return;
    // The player may fail to close its transport; whatever happens, playback counts as stopped.
    try {
        auto interrupted = self->_player->interrupt();
        co_await interrupted;
    } catch (const std::exception& e) {
        qWarning() << "chat: the voice player did not stop cleanly:" << e.what();
    } catch (...) {
        qWarning() << "chat: the voice player did not stop cleanly";
    }
}

void ChatVoicePlayback::stopNow() {
    async::toFuture(runStop(QPointer<ChatVoicePlayback>(this))).then([] {}, [](std::exception_ptr error) {
        logFailure("chat: the voice player did not stop:", error);
    });
}

void ChatVoicePlayback::revalidate() {
    if (_disposed) return;
    // A std::exception from the player is logged and goes no further, so a page build that asked
    // for this check carries on.
    try {
        _player->revalidate();
    } catch (const std::exception& e) {
        qWarning() << "chat: the voice player could not look again:" << e.what();
    }
}

void ChatVoicePlayback::lifecycleChanged(platform::AppLifecycleState state) {
    // Coming back to resumed starts nothing by itself; the user has to press play again.
    if (state != platform::AppLifecycleState::resumed) stopNow();
}

void ChatVoicePlayback::sessionChanged() { stopNow(); }

void ChatVoicePlayback::conversationChanged() {
    // Forgetting the last list makes the next pageBuilt() treat whatever it gets as new.
    // _recordingKey stays, since voiceTakeChanged() clears it when that take ends.
    _completed.clear();
    _confirmingVoice.reset();
    _lastMessages.clear();
    _seenMessages = false;
    stopNow();
}

void ChatVoicePlayback::pageBuilt() {
    if (_disposed) return;
    // Returning here leaves _lastMessages and _seenMessages untouched, so a list that arrived
    // meanwhile is still handed over by a later build.
    if (_player->current() && (holds(_src.callInProgress) || holds(_src.groupRemoved))) {
        stopNow();
        return;
    }
    const QList<ChatMessage> messages = _src.controllerMessages ? _src.controllerMessages() : QList<ChatMessage>{};
    // A list the controller published again shares its data with the one seen last.
    if (!_seenMessages || !messages.isSharedWith(_lastMessages) || messages.size() != _lastMessages.size()) {
        _seenMessages = true;
        // Holding this copy keeps the data shared, so a later write to the controller's list has
        // to detach it. That is what makes isSharedWith() above a cheap test for a changed list,
        // with no comparison of messages.
        _lastMessages = messages;
        confirmQueuedVoices(messages);
    }
    // The order matters: a completed batch fails stagedStillQueued(), so a playing note must have
    // moved to its server copy before the player asks again.
    revalidate();
}

QCoro::Task<void> ChatVoicePlayback::voiceTakeChanged(QString takeId, bool recording) {
    if (recording) {
        // Set before the stop is awaited, so mayPlay() already refuses a note tapped while the
        // player is closing. The caller must wait for this task before it records.
        _recordingKey = takeId;
        auto stopped = stop();
        co_await stopped;
        co_return;
    }
    // The end of another take (one started before this one, say) must not enable playback while
    // this one records.
    if (!_recordingKey || *_recordingKey != takeId) co_return;
    // If take A starts and then take B, the key is B: the end of A returned above, and the end of
    // B arrives here. The key is cleared even when the page is gone; just the rebuild is skipped.
    _recordingKey.reset();
    if (_disposed || !holds(_src.pageAttached)) co_return;
    // The bubbles offer playback again once the frame that ends the take is drawn.
    async::scheduleFrameCallback(this, [this] {
        // Tested again because the page may be disposed or detached before the frame arrives.
        if (!_disposed && holds(_src.pageAttached) && _src.rebuild) _src.rebuild();
    });
}

// ---- own notes the upload queue reported sent ------------------------------------------------------

bool ChatVoicePlayback::sameAcknowledgedVoice(const ChatMessage& acknowledged, const ChatMessage& message) {
    // Within one conversation and sender, either the server id or the client id is enough. Empty
    // ids do not match each other, otherwise two messages without a client id would pass as one.
    if (acknowledged.conversationId() != message.conversationId() || acknowledged.senderId() != message.senderId()) {
        return false;
    }
    if (!acknowledged.id().isEmpty() && acknowledged.id() == message.id()) return true;
    return !acknowledged.clientId().isEmpty() && acknowledged.clientId() == message.clientId();
}

void ChatVoicePlayback::uploadCompleted(const ChatMessage& message) {
    if (_disposed) return;
    const std::optional<QString> user = _src.userId ? _src.userId() : std::nullopt;
    const QList<Attachment>& attachments = message.attachments();
    // Kept are the user's own messages with a server id and a single voice-note attachment.
    // Without a known user nothing is kept.
    const bool ownVoice = user && message.senderId() == *user && !message.id().isEmpty() && attachments.size() == 1 &&
                          attachments.front().voiceNote;
    if (ownVoice) {
        const QList<ChatMessage> listed = _src.controllerMessages ? _src.controllerMessages() : QList<ChatMessage>{};
        const bool listedAlready = std::any_of(listed.begin(), listed.end(), [&](const ChatMessage& m) {
            return sameAcknowledgedVoice(message, m);
        });
        if (!listedAlready) {
            // A second report of the same message replaces the first, so the note is not shown
            // twice.
            const auto same = std::find_if(_completed.begin(), _completed.end(),
                                           [&](const ChatMessage& kept) { return kept.id() == message.id(); });
            if (same != _completed.end()) {
                *same = message;
            } else {
                _completed.append(message);
            }
            if (_src.rebuild) _src.rebuild();
        }
    }
    // Runs for every reported message, kept or not, so a queued note that is playing is handed
    // over without waiting for the next page build.
    confirmQueuedVoices({message});
}

QList<ChatMessage> ChatVoicePlayback::acknowledgedToShow(const QList<ChatMessage>& controllerMessages, bool canSend) {
    // The kept notes are dropped for good here, not just hidden: they do not return when sending
    // is possible again.
    if (!canSend) {
        _completed.clear();
        return {};
    }
    // This changes _completed itself, so an entry the list has carried once is not appended again
    // if the list later loses it.
    _completed.removeIf([&](const ChatMessage& acknowledged) {
        return std::any_of(controllerMessages.begin(), controllerMessages.end(),
                           [&](const ChatMessage& m) { return sameAcknowledgedVoice(acknowledged, m); });
    });
    return _completed;
}

void ChatVoicePlayback::confirmQueuedVoices(const QList<ChatMessage>& messages) {
    // The identity test keeps messages from being matched with the queue after the signed-in
    // session has moved away from the page's.
    if (_disposed || !_pageIdentity || !sessionIsPages() || messages.isEmpty()) return;
    const QString conversationId = _src.conversationId ? _src.conversationId() : QString();
    const std::optional<QString> user = _src.userId ? _src.userId() : std::nullopt;
    const std::vector<ChatVoiceUploadBatch> batches =
        _src.uploadBatches ? _src.uploadBatches() : std::vector<ChatVoiceUploadBatch>{};
    for (const ChatVoiceUploadBatch& batch : batches) {
        if (batch.conversationId != conversationId || !isQueuedVoiceNote(batch)) continue;
        const auto confirming = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) {
            return confirmsQueuedVoice(m, batch, user);
        });
        // A deleted or hidden confirmation, or one without exactly one attachment, offers no file
        // to continue from; the batch is left as it is.
        if (confirming == messages.end() || confirming->deletedAt() || confirming->hiddenForMeAt() ||
            confirming->attachments().size() != 1) {
            continue;
        }
        const Attachment confirmed = confirming->attachments().front();
        const PlayableVoiceNote staged = stagedVoiceAttachment(batch, _openedAt);
        const std::optional<PlayableVoiceNote> current = _player->current();
        const std::optional<Attachment> finished = _player->finishedNote();
        // Read before confirmStagedNote(), which may change what the player holds. A finished
        // player still counts when the note it finished is this very one.
        const bool wasCurrent = current && current->attachment.id == staged.attachment.id &&
                                (!_player->finished() || (finished && *finished == staged.attachment));
        // Marked before the swap: should the player ask mayPlay() during it, the server copy may
        // not be downloaded yet, and the mark is what lets the note go on.
        if (wasCurrent) _confirmingVoice = confirmed;
        _player->confirmStagedNote(staged, confirmed);
        if (!wasCurrent) continue;
        // The mark stays if the player now holds the server attachment, and the restore begins.
        // Otherwise it is taken back, since no playing note needs the exception.
        const std::optional<PlayableVoiceNote> now = _player->current();
        if (now && now->attachment.id == confirmed.id) {
            async::toFuture(runRestore(QPointer<ChatVoicePlayback>(this), confirmed))
                .then([] {}, [](std::exception_ptr error) { logFailure("chat: a sent voice note was not restored:", error); });
        } else {
            _confirmingVoice.reset();
        }
    }
}

QCoro::Task<void> ChatVoicePlayback::runRestore(QPointer<ChatVoicePlayback> self, Attachment confirmed) {
    if (!self || !self->_src.restoreCached) co_return;
    auto restoring = self->_src.restoreCached(confirmed);
    // A failed restore leaves the note playable from the file it had: the confirming mark stays.
    co_await restoring;
    if (!self || self->_disposed || !holds(self->_src.pageAttached)) co_return;
    // During the wait another conversation may have cleared the mark or another note may have set
    // it. Clearing it regardless would end that note's exception too early.
    if (!self->_confirmingVoice || *self->_confirmingVoice != confirmed) co_return;
    self->_confirmingVoice.reset();
    // With the mark gone the ordinary download test applies again, so the player has to check the
    // note at once.
    self->revalidate();
}

// ---- the bubbles -----------------------------------------------------------------------------------

std::optional<PlayableVoiceNote> ChatVoicePlayback::noteFor(const QString& attachmentId) const {
    if (attachmentId.isEmpty()) return std::nullopt;
    // The player's current note comes first, so its id still resolves after its message or batch
    // has left the lists. Then come queued batches, the controller's messages and finally the
    // acknowledged notes.
    if (const std::optional<PlayableVoiceNote> current = _player->current();
        current && current->attachment.id == attachmentId) {
        return current;
    }
    if (attachmentId.startsWith(stagedVoiceAttachmentPrefix)) {
        // An id of "voice-outbox:b1" asks for batch "b1". An id with this prefix is not looked up
        // among the messages, even when no batch matches.
        const QString batchId = attachmentId.mid(stagedVoiceAttachmentPrefix.size());
        const QString conversationId = _src.conversationId ? _src.conversationId() : QString();
        const std::vector<ChatVoiceUploadBatch> batches =
            _src.uploadBatches ? _src.uploadBatches() : std::vector<ChatVoiceUploadBatch>{};
        for (const ChatVoiceUploadBatch& batch : batches) {
            if (batch.id == batchId && batch.conversationId == conversationId && isQueuedVoiceNote(batch)) {
                return stagedVoiceAttachment(batch, _openedAt);
            }
        }
        return std::nullopt;
    }
    const auto find = [&](const QList<ChatMessage>& messages) -> std::optional<PlayableVoiceNote> {
        for (const ChatMessage& message : messages) {
            for (const Attachment& attachment : message.attachments()) {
                // Deleted and hidden messages are not filtered here; stillShown() does that when
                // the player asks for permission.
                if (attachment.id == attachmentId && attachment.voiceNote) return PlayableVoiceNote{attachment, std::nullopt};
            }
        }
        return std::nullopt;
    };
    if (std::optional<PlayableVoiceNote> listed = find(_src.controllerMessages ? _src.controllerMessages()
                                                                                : QList<ChatMessage>{})) {
        return listed;
    }
    return find(_completed);
}

// Shared path of the bubble actions. An unknown id does nothing. Failures can come in two ways:
// thrown while step runs, which the catch handles, or later through the returned future, which is
// logged under the same text.
template <class Step>
void ChatVoicePlayback::onNote(const QString& attachmentId, const char* what, Step step) {
    if (_disposed) return;
    // A tap comes straight from QML: nothing the player throws may leave here.
    try {
        if (std::optional<PlayableVoiceNote> note = noteFor(attachmentId)) {
            async::Future<void> done = step(std::move(*note));
            done.then([] {}, [what](std::exception_ptr error) { logFailure(what, error); });
        }
    } catch (const std::exception& e) {
        qWarning() << what << e.what();
    }
}

void ChatVoicePlayback::toggle(const QString& attachmentId) {
    onNote(attachmentId, "chat: the voice note did not play:", [this](PlayableVoiceNote note) {
        // A note that is already selected goes straight to toggle(), so pausing it does not start
        // a download.
        const bool selected = _player->current() && _player->current()->attachment.id == note.attachment.id;
        // A received note that is not downloaded yet plays once its download arrived.
        if (!note.staged() && !selected && _src.download && !holds(_src.downloadAvailable, note.attachment)) {
            QPointer<ChatVoicePlayback> self(this);
            // Copied before the note is moved into the call below. The lambda may run after the
            // page is gone, hence the QPointer instead of this.
            Attachment attachment = note.attachment;
            return _player->toggleWhenReady(std::move(note), [self, attachment] { return runDownload(self, attachment); });
        }
        return _player->toggle(std::move(note));
    });
}

QCoro::Task<bool> ChatVoicePlayback::runDownload(QPointer<ChatVoicePlayback> self, Attachment attachment) {
    if (!self || self->_disposed || !self->_src.download) co_return false;
    auto downloading = self->_src.download(std::move(attachment));
    const bool done = co_await downloading;
    // A download that succeeded after the page was disposed still reports false, so it does not
    // count as ready for playing.
    co_return done && self && !self->_disposed;
}

void ChatVoicePlayback::seek(const QString& attachmentId, double positionMs) {
    onNote(attachmentId, "chat: the voice note did not seek:", [this, positionMs](PlayableVoiceNote note) {
        // Negative positions become 0 and fractions are cut: -20 gives 0, 1234.9 gives 1234. With
        // 0.0 as the first argument, std::max also turns NaN into 0. The note's length is not
        // applied as a limit here.
        return _player->seek(std::move(note), std::int64_t(std::max(0.0, positionMs)));
    });
}

void ChatVoicePlayback::cycleRate(const QString& attachmentId) {
    onNote(attachmentId, "chat: the voice note kept its rate:",
           [this](PlayableVoiceNote note) { return _player->cycleRate(std::move(note)); });
}

double ChatVoicePlayback::rateFor(const QString& attachmentId) const {
    // This and the queries below look the id up afresh on each call and answer with a neutral
    // value when it is unknown or the object is disposed: a rate of 1.0, no levels, or false.
    const std::optional<PlayableVoiceNote> note = _disposed ? std::nullopt : noteFor(attachmentId);
    return note ? _player->rateFor(*note) : 1.0;
}

QList<double> ChatVoicePlayback::waveformFor(const QString& attachmentId) const {
    const std::optional<PlayableVoiceNote> note = _disposed ? std::nullopt : noteFor(attachmentId);
    return note ? _player->waveformFor(*note) : QList<double>{};
}

bool ChatVoicePlayback::waitingFor(const QString& attachmentId) const {
    const std::optional<PlayableVoiceNote> note = _disposed ? std::nullopt : noteFor(attachmentId);
    return note && _player->waitingFor(*note);
}

bool ChatVoicePlayback::preparing(const QString& attachmentId) const {
    const std::optional<PlayableVoiceNote> note = _disposed ? std::nullopt : noteFor(attachmentId);
    return note && _player->preparing(*note);
}

void ChatVoicePlayback::prepareWaveform(const QString& attachmentId) {
    if (_disposed) return;
    // Staged notes are left to prepareStagedWaveform(), because their file does not come from the
    // attachment cache.
    if (std::optional<PlayableVoiceNote> note = noteFor(attachmentId); note && !note->staged()) {
        async::toFuture(runPrepareWaveform(QPointer<ChatVoicePlayback>(this), std::move(*note)))
            .then([] {}, [](std::exception_ptr error) { logFailure("chat: a voice note's levels were not read:", error); });
    }
}

QCoro::Task<void> ChatVoicePlayback::runPrepareWaveform(QPointer<ChatVoicePlayback> self, PlayableVoiceNote note) {
    if (!self || !self->_src.loadCached) co_return;
    auto loading = self->_src.loadCached(note.attachment);
    const std::optional<CachedAttachment> cached = co_await loading;
    // Without a cached copy nothing more happens: showing a bubble does not start a download. The
    // object is tested again because the page may have closed during the read.
    if (!self || self->_disposed || !cached) co_return;
    self->_player->prepareWaveform(note, *cached);
}

void ChatVoicePlayback::prepareStagedWaveform(const QString& attachmentId) {
    if (_disposed) return;
    // A received note's id does nothing here, just as a queued one does nothing in
    // prepareWaveform().
    if (std::optional<PlayableVoiceNote> note = noteFor(attachmentId); note && note->staged()) {
        _player->prepareStagedWaveform(*note);
    }
}

bool ChatVoicePlayback::offeredToRows() const {
    // Stricter than available(), and no property signals a change of it: the answer holds for the
    // moment of the call.
    return !_disposed && _player->available() && holds(_src.apiMode) && sessionIsPages();
}

bool ChatVoicePlayback::available() const { return !_disposed && _player->available(); }

QString ChatVoicePlayback::currentAttachmentId() const {
    // dispose() publishes once more after setting the flag, so this and the getters below must not
    // ask the disposed player; they return an empty id, zero or false.
    if (_disposed) return {};
    const std::optional<PlayableVoiceNote> current = _player->current();
    return current ? current->attachment.id : QString();
}

bool ChatVoicePlayback::playing() const { return !_disposed && _player->playing(); }

double ChatVoicePlayback::positionMs() const { return _disposed ? 0.0 : double(_player->positionMs()); }

bool ChatVoicePlayback::busy() const { return !_disposed && _player->busy(); }

bool ChatVoicePlayback::failed() const { return !_disposed && _player->failed(); }

}  // namespace trivalo::conversations
