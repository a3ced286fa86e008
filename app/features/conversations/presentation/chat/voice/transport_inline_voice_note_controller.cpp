/*
 * Plays one selected voice note at a time: calls change the visible state at once and queue the
 * transport work, so opening, driving and closing follow one another. _generation marks the
 * current playback; once next() replaces it, older steps give up at their next check. _epoch does
 * the same for remembered rates and waveforms and moves when the selection is cleared. A transport
 * lives from prepareStep() to close(); pausing closes it too, and _position carries the place to
 * the next start. Waveforms have their own queue, so reading levels does not hold up playback.
 */
#include "features/conversations/presentation/chat/voice/transport_inline_voice_note_controller.h"

#include "base/json_reading.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"
#include "features/conversations/domain/attachment.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace trivalo::conversations {

namespace {

constexpr double normalRate = 1.0;

// Cycles 1, 1.5, 2 and back to 1. Exact comparison works because these values have exact binary
// forms; a rate outside the cycle returns to normal.
double nextRate(double rate) {
    if (rate == 1.0) return 1.5;
    if (rate == 1.5) return 2.0;
    return normalRate;
}

template <class V>
auto findKey(std::vector<std::pair<TransportInlineVoiceNoteController::NoteKey, V>>& memory,
             const TransportInlineVoiceNoteController::NoteKey& key) {
    return std::find_if(memory.begin(), memory.end(), [&](const auto& entry) { return entry.first == key; });
}

template <class V>
auto findKey(const std::vector<std::pair<TransportInlineVoiceNoteController::NoteKey, V>>& memory,
             const TransportInlineVoiceNoteController::NoteKey& key) {
    return std::find_if(memory.begin(), memory.end(), [&](const auto& entry) { return entry.first == key; });
}

// Stores under `key`: an entry already there keeps its place; a new one, when the memory is full,
// pushes out the entry inserted first.
template <class V>
void remember(std::vector<std::pair<TransportInlineVoiceNoteController::NoteKey, V>>& memory,
              const TransportInlineVoiceNoteController::NoteKey& key, V value, std::size_t limit) {
    if (auto found = findKey(memory, key); found != memory.end()) {
        found->second = std::move(value);
        return;
    }
    if (memory.size() >= limit) memory.erase(memory.begin());
    memory.emplace_back(key, std::move(value));
}

QCoro::Task<std::optional<QString>> fileAtOnce(std::optional<QString> file) { co_return file; }

// Gives a path only for a cache entry that passes validCache(). A missing loader, a missing entry
// and a mismatch all end as no file, while an exception from the loader goes on to the caller.
QCoro::Task<std::optional<QString>> validCachedFile(std::function<QCoro::Task<std::optional<CachedAttachment>>(Attachment)> load,
                                                    Attachment note) {
    if (!load) co_return std::nullopt;
    auto loading = load(note);
    const std::optional<CachedAttachment> cached = co_await loading;
    if (!TransportInlineVoiceNoteController::validCache(note, cached)) co_return std::nullopt;
    co_return cached->file;
}

// Delivers the source's outcome into `first`, unless a superseded generation has already settled
// it. A late file or a late error is then dropped, since a completer can be settled just once.
QCoro::Task<void> runSource(std::function<QCoro::Task<std::optional<QString>>()> source,
                            async::Completer<std::optional<QString>> first) {
    std::optional<QString> file;
    try {
        auto finding = source();
        file = co_await finding;
    } catch (...) {
        if (!first.isCompleted()) first.completeError(std::current_exception());
        co_return;
    }
    if (!first.isCompleted()) first.complete(std::move(file));
}

}  // namespace

TransportInlineVoiceNoteController::TransportInlineVoiceNoteController(InlineVoiceNoteHooks hooks, Deps deps,
                                                                       QObject* parent)
    : InlineVoiceNoteController(parent), _hooks(std::move(hooks)), _deps(std::move(deps)),
      _generation(std::make_shared<Generation>()) {}

TransportInlineVoiceNoteController::~TransportInlineVoiceNoteController() {
    // Set first so that notify() and notifyNotes() stay silent and allowed() refuses from here on.
    _disposed = true;
    // Steps still queued never run; the transport in hand is released with its player.
    for (const QMetaObject::Connection& c : _completionSubscription) disconnect(c);
    disconnect(_positionSubscription);
    _transport.reset();
}

// ---- identity, permission, currency ----------------------------------------------------------------

TransportInlineVoiceNoteController::NoteKey TransportInlineVoiceNoteController::keyOf(const Attachment& a) {
    return NoteKey{a.id, a.version, a.size, a.fileName, a.duration};
}

// Compares more than keyOf(): status, kind, type and the voice flag count too, because a change in
// them can change whether the note may play. Whether either side is staged is not compared.
bool TransportInlineVoiceNoteController::same(const std::optional<PlayableVoiceNote>& a, const PlayableVoiceNote& b) {
    if (!a) return false;
    const Attachment& x = a->attachment;
    const Attachment& y = b.attachment;
    return x.id == y.id && x.version == y.version && x.size == y.size && x.fileName == y.fileName &&
           x.duration == y.duration && x.status == y.status && x.kind == y.kind && x.mimeType == y.mimeType &&
           x.voiceNote == y.voiceNote;
}

bool TransportInlineVoiceNoteController::allowed(const PlayableVoiceNote& note) const {
    const Attachment& a = note.attachment;
    // The hook comes last and so sees only notes that passed the other checks. Without a hook
    // nothing may play.
    return !_disposed && !a.id.isEmpty() && a.voiceNote && a.status == AttachmentStatus::attached && a.size >= 1 &&
           a.size <= largestNote && isValidVoiceNote(a.duration, a.fileName, a.kind, a.mimeType) && _hooks.mayPlay &&
           _hooks.mayPlay(note);
}

// Has a side effect: when the note is still selected but no longer allowed, revalidate()
// interrupts playback and starts a new generation. Steps therefore compare generations again after
// calling it. A stale generation returns earlier and cannot disturb the newer playback.
bool TransportInlineVoiceNoteController::isCurrent(const GenerationRef& g, const PlayableVoiceNote& note) {
    if (_disposed || g != _generation || !isSelected(note)) return false;
    if (!allowed(note)) {
        revalidate();
        return false;
    }
    return true;
}

// The entry must describe the same attachment, and the file must be a regular file with the
// expected name and exactly the stated size. A partly written file thus fails on its size: 900
// bytes on disk do not match a note of 1000.
bool TransportInlineVoiceNoteController::validCache(const Attachment& note, const std::optional<CachedAttachment>& cached) {
    if (!cached || !same(PlayableVoiceNote{cached->attachment, std::nullopt}, PlayableVoiceNote{note, std::nullopt})) {
        return false;
    }
    const QFileInfo file(cached->file);
    return file.isAbsolute() && file.fileName() == attachment_cache::completeName(note.id) && file.isFile() && !file.isSymLink() &&
           file.size() == note.size;
}

std::int64_t TransportInlineVoiceNoteController::durationMs() const {
    return _selected ? std::max<std::int64_t>(0, _selected->attachment.duration.value_or(0)) : 0;
}

// For a note of 5000 ms, 6200 becomes 5000 and -3 becomes 0. With no selection or no known
// duration the result is 0.
std::int64_t TransportInlineVoiceNoteController::clamp(std::int64_t positionMs) const {
    if (positionMs < 0) return 0;
    return std::min(positionMs, durationMs());
}

TransportInlineVoiceNoteController::GenerationRef TransportInlineVoiceNoteController::next() {
    const GenerationRef old = _generation;
    // The new generation is in place before the old one is completed, so whatever wakes up on
    // `superseded` already sees itself as outdated.
    _generation = std::make_shared<Generation>();
    _endedNote.reset();
    clearWait();
    old->superseded.complete();
    return _generation;
}

void TransportInlineVoiceNoteController::clearWait() {
    if (!_waitingToken && !_waitingNote) return;
    _waitingToken.reset();
    _waitingNote.reset();
    notifyNotes();
}

void TransportInlineVoiceNoteController::select(std::optional<PlayableVoiceNote> note) {
    _selected = std::move(note);
    // Changing to another note keeps the memories. Clearing the selection wipes them, and the new
    // epoch stops rate and waveform steps still under way from filling them again.
    if (_selected) return;
    ++_epoch;
    _waveforms.clear();
    _waveformRequests.clear();
    _rates.clear();
    notifyNotes();
}

void TransportInlineVoiceNoteController::notify() {
    if (!_disposed) emit changed();
}

void TransportInlineVoiceNoteController::notifyNotes() {
    if (!_disposed) emit notesChanged();
}

template <class Factory>
async::Future<void> TransportInlineVoiceNoteController::enqueue(Factory step) {
    // The tail is kept so that a call arriving while work is pending can return the future of the
    // last queued step instead of adding another.
    _queueTail = _queue.enqueue(std::move(step));
    return _queueTail;
}

QCoro::Task<void> TransportInlineVoiceNoteController::awaitFuture(async::Future<void> future) { co_await future; }

// ---- toggle, prepare, pause ------------------------------------------------------------------------

async::Future<void> TransportInlineVoiceNoteController::toggle(PlayableVoiceNote note) {
    // A direct tap overrides a tap still waiting for its note to become ready. Clearing the token
    // keeps that older wait from toggling later.
    if (_waitingToken) {
        clearWait();
        notify();
    }
    // A refused note also stops whatever is playing, even when that is a different note.
    if (!allowed(note)) return interruptNow();
    if (isSelected(note) && _busy) return _queueTail;
    if (isSelected(note) && _playing) return pause(std::move(note));
    // Continues a paused note where it stopped. After the end _position equals the duration, so
    // the note starts again from 0: at 3000 of 5000 it resumes at 3000, at 5000 it restarts.
    const std::int64_t start = isSelected(note) && _position < durationMs() ? _position : 0;
    return prepare(std::move(note), start);
}

async::Future<void> TransportInlineVoiceNoteController::prepare(PlayableVoiceNote note, std::int64_t startMs) {
    // A new generation comes first, so a prepare still waiting for its file is released and the
    // queue can move on to this one.
    const GenerationRef g = next();
    _preparingGeneration = g;
    select(note);
    _position = startMs;
    _playing = false;
    _busy = true;
    _failed = false;
    async::Future<void> done =
        enqueue([self = Self(this), g, note, startMs] { return prepareStep(self, g, note, startMs); });
    notify();
    return done;
}

TransportInlineVoiceNoteController::FileSource TransportInlineVoiceNoteController::playableFile(const PlayableVoiceNote& note) {
    if (note.staged()) {
        // The staged path is looked up now and kept in the returned source; the cache for other
        // notes is asked only when the source runs.
        std::optional<QString> staged = _hooks.stagedFile ? _hooks.stagedFile(note) : std::nullopt;
        return [staged] { return fileAtOnce(staged); };
    }
    return [load = _hooks.loadCached, attachment = note.attachment] { return validCachedFile(load, attachment); };
}

QCoro::Task<std::optional<QString>> TransportInlineVoiceNoteController::firstFileOrSuperseded(Self self, GenerationRef g,
                                                                                              FileSource source) {
    async::Completer<std::optional<QString>> first;
    // Superseding completes `first` with no file, so a slow or endless lookup cannot block the
    // queue for the next note. The isCompleted() check covers a file that arrived earlier.
    g->superseded.future().then([first]() mutable {
        if (!first.isCompleted()) first.complete(std::nullopt);
    });
    // Not awaited: a QCoro task starts running at once, and its outcome comes back through
    // `first`.
    runSource(std::move(source), first);
    const std::optional<QString> file = co_await first.future();
    co_return self ? file : std::nullopt;
}

// Closes the old transport, finds the file, loads it, then applies position and speed before sound
// starts. The controller may be gone or the user may have moved on after any co_await, so `self`
// and isCurrent() are checked again before the next action. _playing becomes true only after
// resume() has succeeded.
QCoro::Task<void> TransportInlineVoiceNoteController::prepareStep(Self self, GenerationRef g, PlayableVoiceNote note,
                                                                  std::int64_t startMs) {
    try {
        co_await close(self);
        if (self && self->isCurrent(g, note)) {
            auto finding = firstFileOrSuperseded(self, g, self->playableFile(note));
            const std::optional<QString> file = co_await finding;
            if (self && self->isCurrent(g, note)) {
                // Thrown inside the try block, so a missing file takes the same path as a player
                // error and sets _failed.
                if (!file) throw formatting::FormatException(QStringLiteral("Nota indisponível."));
                self->queueWaveform(note, [file] { return fileAtOnce(file); });
                std::shared_ptr<InlineVoiceNoteTransport> t(self->_deps.createTransport());
                // Stored before loading starts, so an interrupt during the load has a transport to
                // close.
                self->_transport = t;
                self->subscribe(t, g);
                co_await t->prepare(*file);
                bool current = self && self->isCurrent(g, note);
                // Seek and rate come before resume(), so neither the start of the note nor normal
                // speed is heard first. Zero and the normal rate are skipped as the defaults.
                if (current && startMs > 0) {
                    co_await t->seek(startMs);
                    current = self && self->isCurrent(g, note);
                }
                if (current) {
                    if (const double rate = self->rateFor(note); rate != normalRate) {
                        co_await t->setRate(rate);
                        current = self && self->isCurrent(g, note);
                    }
                }
                if (current) {
                    co_await t->resume();
                    if (self && self->isCurrent(g, note)) self->_playing = true;
                }
            }
        }
    } catch (...) {
        // An error from an outdated generation is not shown, because the state now belongs to a
        // newer request.
        if (self && g == self->_generation) self->_failed = true;
    }
    if (!self) co_return;
    // Reset only if it is still this generation; a newer prepare may have put its own there.
    if (self->_preparingGeneration == g) self->_preparingGeneration.reset();
    if (g != self->_generation) co_return;
    // Covers failures as well as a note that lost its permission: the transport is released before
    // the row stops being busy.
    if (!self->_playing || !self->isCurrent(g, note)) {
        self->_playing = false;
        co_await closeForUi(self, g);
    }
    if (self && g == self->_generation) {
        self->_busy = false;
        self->notify();
    }
}

async::Future<void> TransportInlineVoiceNoteController::pause(PlayableVoiceNote note) {
    _busy = true;
    // Pausing keeps the current generation, so it follows the work already queued for this
    // playback instead of superseding it.
    async::Future<void> done = enqueue([self = Self(this), g = _generation, note] { return pauseStep(self, g, note); });
    notify();
    return done;
}

QCoro::Task<void> TransportInlineVoiceNoteController::pauseStep(Self self, GenerationRef g, PlayableVoiceNote note) {
    try {
        if (self->isCurrent(g, note) && self->_transport) {
            // The local shared_ptr keeps the transport alive across the await, even if the
            // controller lets go of its own.
            const std::shared_ptr<InlineVoiceNoteTransport> t = self->_transport;
            const std::optional<std::int64_t> position = co_await t->pauseAt();
            if (self && self->isCurrent(g, note) && position) self->_position = self->clamp(*position);
        }
    } catch (...) {
        if (self && self->isCurrent(g, note)) self->_failed = true;
    }
    if (!self) co_return;
    // Pausing releases the player as well. The next toggle prepares a new transport and starts it
    // at the _position saved above.
    co_await closeForUi(self, g);
    if (self && g == self->_generation) {
        self->_playing = false;
        self->_busy = false;
        self->notify();
    }
}

// ---- seek, rate, waits -------------------------------------------------------------------------------

async::Future<void> TransportInlineVoiceNoteController::seek(PlayableVoiceNote note, std::int64_t positionMs) {
    if (!allowed(note)) return interruptNow();
    // While the note is busy the seek is dropped, and the caller gets the future of the work
    // already pending.
    if (isSelected(note) && _busy) return _queueTail;
    if (isSelected(note)) {
        const std::int64_t p = clamp(positionMs);
        if (_playing) {
            // While playing, _position changes only after the transport has accepted the seek, so
            // a failed seek does not show a place that was not reached.
            return enqueue([self = Self(this), g = _generation, note, p] { return seekStep(self, g, note, p); });
        }
        // With no playback running it is enough to store the place: seeking to 3000 makes the next
        // toggle start there.
        _position = p;
        notify();
        return async::Future<void>::ready();
    }
    // Seeking in another note selects it without playing it; the queued step closes the transport
    // of the previous one.
    const GenerationRef g = next();
    select(note);
    _playing = false;
    _failed = false;
    _busy = true;
    _position = clamp(positionMs);
    async::Future<void> done = enqueue([self = Self(this), g] { return switchStep(self, g); });
    notify();
    return done;
}

QCoro::Task<void> TransportInlineVoiceNoteController::seekStep(Self self, GenerationRef g, PlayableVoiceNote note,
                                                               std::int64_t positionMs) {
    const std::shared_ptr<InlineVoiceNoteTransport> t = self->_transport;
    try {
        if (self->isCurrent(g, note) && t) co_await t->seek(positionMs);
        if (self && self->isCurrent(g, note)) {
            self->_position = positionMs;
            self->notify();
        }
    } catch (...) {
        // A transport that cannot seek is treated as broken: finish() ends the playback with an
        // error, unless it is outdated by now.
        if (self) self->finish(g, note, t.get(), true);
    }
}

QCoro::Task<void> TransportInlineVoiceNoteController::switchStep(Self self, GenerationRef g) {
    co_await closeForUi(self, g);
    if (self && g == self->_generation) {
        self->_busy = false;
        self->notify();
    }
}

async::Future<void> TransportInlineVoiceNoteController::cycleRate(PlayableVoiceNote note) {
    if (!allowed(note)) return async::Future<void>::ready();
    // Bound to the epoch, not the generation, so a speed change still counts after switching notes
    // but not after the selection was cleared.
    return enqueue([self = Self(this), epoch = _epoch, note] { return rateStep(self, epoch, note); });
}

QCoro::Task<void> TransportInlineVoiceNoteController::rateStep(Self self, int epoch, PlayableVoiceNote note) {
    try {
        if (self->_epoch != epoch || !self->allowed(note)) co_return;
        // Read when the step runs, not at the tap, so two quick taps from 1 give 1.5 and then 2
        // instead of 1.5 twice.
        const double rate = nextRate(self->rateFor(note));
        if (self->isSelected(note) && self->_transport) {
            const std::shared_ptr<InlineVoiceNoteTransport> t = self->_transport;
            co_await t->setRate(rate);
        }
        if (self && self->_epoch == epoch && self->allowed(note)) {
            // Remembered after the transport took the rate; a failing setRate() leaves the old
            // value and its label in place.
            remember(self->_rates, keyOf(note.attachment), rate, rateMemory);
            self->notifyNotes();
            self->notify();
        }
    } catch (...) {
        if (self && self->_epoch == epoch && self->isSelected(note)) {
            self->_failed = true;
            self->notify();
        }
    }
}

double TransportInlineVoiceNoteController::rateFor(const PlayableVoiceNote& note) const {
    const auto found = findKey(_rates, keyOf(note.attachment));
    return found == _rates.end() ? normalRate : found->second;
}

QList<double> TransportInlineVoiceNoteController::waveformFor(const PlayableVoiceNote& note) const {
    if (!allowed(note)) return {};
    const auto found = findKey(_waveforms, keyOf(note.attachment));
    return found == _waveforms.end() ? QList<double>{} : found->second;
}

bool TransportInlineVoiceNoteController::waitingFor(const PlayableVoiceNote& note) const {
    return _waitingToken && same(_waitingNote, note);
}

bool TransportInlineVoiceNoteController::preparing(const PlayableVoiceNote& note) const {
    // Both generations must match, so a prepare that was superseded but has not finished yet no
    // longer counts.
    return _preparingGeneration && _preparingGeneration == _generation && isSelected(note);
}

async::Future<void> TransportInlineVoiceNoteController::toggleWhenReady(PlayableVoiceNote note,
                                                                        std::function<QCoro::Task<bool>()> ready) {
    // A second tap on the note already waited for changes nothing. For another note, waitStep()
    // replaces the token and the older wait loses its claim.
    if (_disposed || waitingFor(note)) return async::Future<void>::ready();
    return async::toFuture(waitStep(Self(this), std::move(note), std::move(ready)));
}

QCoro::Task<void> TransportInlineVoiceNoteController::waitStep(Self self, PlayableVoiceNote note,
                                                               std::function<QCoro::Task<bool>()> ready) {
    // Only the token's address matters: each wait has its own, which tells a newer wait for the
    // same note from this one.
    const auto token = std::make_shared<int>(0);
    self->_waitingToken = token;
    self->_waitingNote = note;
    self->notifyNotes();
    self->notify();
    std::exception_ptr failure;
    try {
        auto readiness = ready();
        const bool isReady = co_await readiness;
        if (isReady && self && self->_waitingToken == token && self->allowed(note)) {
            // toggle() clears the wait itself, so the token check after the try block usually
            // matters when the note was not ready or the check failed.
            co_await awaitFuture(self->toggle(note));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->_waitingToken == token) {
        self->clearWait();
        self->notify();
    }
    // Rethrown after the wait is cleared, so the caller learns of the failure while the row no
    // longer shows as waiting.
    if (failure) std::rethrow_exception(failure);
}

// ---- transport events --------------------------------------------------------------------------------

void TransportInlineVoiceNoteController::subscribe(const std::shared_ptr<InlineVoiceNoteTransport>& shared,
                                                   const GenerationRef& g) {
    // The handlers capture a raw pointer. A shared_ptr stored in the transport's own connections
    // would keep the transport alive through itself.
    InlineVoiceNoteTransport* t = shared.get();
    const auto noteNow = [this] { return _selected; };
    _positionSubscription = connect(t, &InlineVoiceNoteTransport::position, this, [this, t, g, noteNow](std::int64_t p) {
        // Drops reports from a transport or generation that has been replaced.
        if (t != _transport.get() || g != _generation) return;
        const std::optional<PlayableVoiceNote> note = noteNow();
        if (!note) return;
        if (!allowed(*note)) {
            revalidate();
            return;
        }
        // Reports during preparation or after the end would overwrite the chosen start or end
        // position.
        if (!_playing) return;
        const std::int64_t clamped = clamp(p);
        if (clamped == _position) return;
        _position = clamped;
        notify();
    }, Qt::DirectConnection);
    _completionSubscription = {
        connect(t, &InlineVoiceNoteTransport::ended, this, [this, t, g, noteNow] {
            if (const std::optional<PlayableVoiceNote> note = noteNow()) finish(g, *note, t, false);
        }, Qt::DirectConnection),
        connect(t, &InlineVoiceNoteTransport::failed, this, [this, t, g, noteNow](const QString&) {
            if (const std::optional<PlayableVoiceNote> note = noteNow()) finish(g, *note, t, true);
        }, Qt::DirectConnection),
    };
}

void TransportInlineVoiceNoteController::finish(const GenerationRef& g, const PlayableVoiceNote& note,
                                                const InlineVoiceNoteTransport* t, bool error) {
    // The first ending wins: next() below replaces the generation, so a failure reported right
    // after the end, or the reverse, stops here.
    if (g != _generation || !t || t != _transport.get() || !isCurrent(g, note)) return;
    const GenerationRef g2 = next();
    _playing = false;
    _failed = error;
    _busy = true;
    if (!error) {
        _position = durationMs();
        // Must follow next(), which clears _endedNote. An error leaves it empty and _position
        // where playback broke off.
        _endedNote = note.attachment;
    }
    enqueue([self = Self(this), g2] { return finishStep(self, g2); });
    notify();
}

QCoro::Task<void> TransportInlineVoiceNoteController::finishStep(Self self, GenerationRef g) {
    try {
        co_await close(self);
    } catch (...) {
        if (self && g == self->_generation) self->_failed = true;
    }
    if (self && g == self->_generation) {
        self->_busy = false;
        self->notify();
    }
}

// ---- interrupt, revalidate, dispose, close -----------------------------------------------------------

QCoro::Task<void> TransportInlineVoiceNoteController::interrupt() {
    // The future is held in a local and awaited from there.
    auto interrupted = interruptNow();
    co_await interrupted;
}

async::Future<void> TransportInlineVoiceNoteController::interruptNow() {
    if (_disposed) return _queueTail;
    next();
    select(std::nullopt);
    // Shown as idle at once although the close is still queued. A following prepare waits behind
    // that close in the queue.
    _busy = false;
    _playing = false;
    _failed = false;
    _position = 0;
    async::Future<void> done = enqueue([self = Self(this)] { return close(self); });
    notify();
    return done;
}

void TransportInlineVoiceNoteController::revalidate() {
    if (_disposed || !_selected || allowed(*_selected)) return;
    // Nobody waits for this interrupt, so the empty handlers take its result and swallow a failing
    // close.
    interruptNow().then([] {}, [](std::exception_ptr) {});
}

void TransportInlineVoiceNoteController::dispose() {
    if (_disposed) return;
    // Set before select() and next(), whose notifications are then suppressed. The close is still
    // queued, because it does not ask whether the controller is disposed.
    _disposed = true;
    select(std::nullopt);
    next();
    _playing = false;
    _busy = false;
    _position = 0;
    enqueue([self = Self(this)] { return closeIgnoringFailure(self); }).then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> TransportInlineVoiceNoteController::close(Self self) {
    if (!self || !self->_transport) co_return;
    // Taken out of _transport before the await, so a late signal no longer matches the current
    // transport and a second close finds nothing to do.
    std::shared_ptr<InlineVoiceNoteTransport> t = std::move(self->_transport);
    self->_transport.reset();
    disconnect(self->_positionSubscription);
    for (const QMetaObject::Connection& c : self->_completionSubscription) disconnect(c);
    self->_completionSubscription.clear();
    try {
        co_await t->close();
    } catch (...) {
        // The next close tries this transport again.
        if (self && !self->_transport) self->_transport = t;
        throw;
    }
}

// Used where the row must leave its busy state whatever happens: a close error becomes _failed
// instead of ending the calling step.
QCoro::Task<void> TransportInlineVoiceNoteController::closeForUi(Self self, GenerationRef g) {
    try {
        co_await close(self);
    } catch (...) {
        if (self && g == self->_generation) self->_failed = true;
    }
}

QCoro::Task<void> TransportInlineVoiceNoteController::closeIgnoringFailure(Self self) {
    try {
        co_await close(self);
    } catch (...) {
    }
}

// ---- waveforms and staged notes ----------------------------------------------------------------------

void TransportInlineVoiceNoteController::queueWaveform(const PlayableVoiceNote& note, FileSource source) {
    if (!allowed(note)) return;
    const NoteKey key = keyOf(note.attachment);
    if (findKey(_waveforms, key) != _waveforms.end()) return;
    // A request beyond the limit is dropped, not postponed; the note can ask again later.
    if (_waveformRequests.size() >= std::size_t(waveformReadsWaiting)) return;
    if (std::find(_waveformRequests.begin(), _waveformRequests.end(), key) != _waveformRequests.end()) return;
    // Entered before the step is queued, so repeated requests for the same note are refused until
    // waveformStep() removes the key.
    _waveformRequests.push_back(key);
    _waveformQueue
        .enqueue([self = Self(this), epoch = _epoch, note, source = std::move(source)] {
            return waveformStep(self, epoch, note, source);
        })
        .then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> TransportInlineVoiceNoteController::waveformStep(Self self, int epoch, PlayableVoiceNote note,
                                                                   FileSource source) {
    const NoteKey key = keyOf(note.attachment);
    try {
        // Checked again because the selection or permission may have changed while the request
        // waited in the queue.
        if (self->_epoch == epoch && self->allowed(note)) {
            auto finding = source();
            const std::optional<QString> file = co_await finding;
            if (file && self && self->_epoch == epoch && self->allowed(note) && self->_deps.readWaveform) {
                auto reading = self->_deps.readWaveform(*file, note.attachment.duration.value_or(0));
                const std::optional<QByteArray> levels = co_await reading;
                // A result with another number of levels is discarded, so a waveform given out has
                // waveformLevels entries or is empty.
                if (self && self->_epoch == epoch && self->allowed(note) && levels && levels->size() == waveformLevels) {
                    QList<double> scaled;
                    scaled.reserve(waveformLevels);
                    // The unsigned cast matters where char is signed: byte 200 would read as -56
                    // instead of giving 200 / 255, about 0.78.
                    for (const char byte : *levels) scaled.append(double(static_cast<unsigned char>(byte)) / 255.0);
                    remember(self->_waveforms, key, std::move(scaled), waveformMemory);
                    self->notifyNotes();
                }
            }
        }
    } catch (const std::exception& e) {
        qDebug() << "voice: no levels for a note:" << e.what();
    } catch (...) {
    }
    // After an epoch change the list was already cleared, and an equal key in it belongs to a
    // newer request that must stay.
    if (self && self->_epoch == epoch) std::erase(self->_waveformRequests, key);
}

void TransportInlineVoiceNoteController::prepareWaveform(const PlayableVoiceNote& note, const CachedAttachment& cached) {
    // Checked here so that an entry that does not fit takes no place among the waiting requests.
    std::optional<QString> file = validCache(note.attachment, cached) ? std::optional(cached.file) : std::nullopt;
    if (!file) return;
    queueWaveform(note, [file] { return fileAtOnce(file); });
}

void TransportInlineVoiceNoteController::prepareStagedWaveform(const PlayableVoiceNote& note) {
    if (!note.staged()) return;
    queueWaveform(note, playableFile(note));
}

// Carries the levels and speed of a staged note over to its server counterpart. Everything that
// describes the content must match; id and version may differ, which is why the keys have to be
// moved.
void TransportInlineVoiceNoteController::confirmStagedNote(const PlayableVoiceNote& staged, const Attachment& server) {
    const Attachment& a = staged.attachment;
    if (!allowed(staged) || !server.voiceNote || server.status != AttachmentStatus::attached || server.size != a.size ||
        server.duration != a.duration || server.kind != a.kind || server.mimeType != a.mimeType ||
        server.fileName != a.fileName) {
        return;
    }
    const NoteKey from = keyOf(a);
    const NoteKey to = keyOf(server);
    const auto move = [&](auto& memory) {
        const auto found = findKey(memory, from);
        if (found == memory.end() || from == to) return;
        auto value = std::move(found->second);
        memory.erase(found);
        // The limit is one above the current size, so moving pushes nothing out: with three
        // entries, erasing leaves two and the limit is three. An entry already under the new key
        // is overwritten in place.
        remember(memory, to, std::move(value), memory.size() + 1);
    };
    move(_waveforms);
    move(_rates);
    notifyNotes();
    PlayableVoiceNote confirmed{server, std::nullopt};
    if (preparing(staged)) {
        // A prepare under way holds the staged identity and would no longer be current, so it
        // starts again with the server note at the same position.
        prepare(std::move(confirmed), _position).then([] {}, [](std::exception_ptr) {});
    } else if (!_busy && isSelected(staged)) {
        // Otherwise only the identity is swapped, and a running transport plays on without a
        // break. While another step is busy the selection stays untouched.
        _selected = std::move(confirmed);
        notify();
    }
}

}  // namespace trivalo::conversations
