#pragma once

#include "features/conversations/data/attachment_cache/cached_attachment.h"
#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"

#include "core/async/completer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// What the chat gives its inline player when it makes it.
struct InlineVoiceNoteHooks {
    // The complete cached copy of a received note, when the download cache holds one (it never
    // downloads).
    std::function<QCoro::Task<std::optional<CachedAttachment>>(Attachment)> loadCached;
    // The local file of an own note still in the upload queue; none for any other note.
    std::function<std::optional<QString>(const PlayableVoiceNote&)> stagedFile;
    // Asked before playing, at every step of a playback and on revalidate(): false stops it.
    std::function<bool(const PlayableVoiceNote&)> mayPlay;
};

// The chat's inline voice-note player: one note at a time, started from its bubble, never going
// on to the next note by itself. The chat drives it through this interface; the bubbles read its
// state. Operations that return a future complete after their queued step; callers ignore their
// failures. (The product's default without playback is UnavailableInlineVoiceNoteController.)
class InlineVoiceNoteController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether this player can play anything at all; the bubbles offer no play button otherwise.
    virtual bool available() const = 0;

    // ---- state ----
    // The note selected now (playing, paused, ended or being prepared), if any.
    virtual std::optional<PlayableVoiceNote> current() const = 0;
    std::optional<PlayableVoiceNote> selected() const { return current(); }
    virtual bool playing() const = 0;
    // A preparation, pause, switch, finish or close is under way for the selected note.
    virtual bool busy() const { return false; }
    // The last step on the selected note failed.
    virtual bool failed() const { return false; }
    // The selected note's duration, 0 without one.
    virtual std::int64_t durationMs() const { return 0; }
    // The current note played to its end.
    virtual bool finished() const = 0;
    // The note that ended within the current playback (the same selection), if any.
    virtual std::optional<Attachment> finishedNote() const = 0;
    virtual std::int64_t positionMs() const = 0;

    // ---- operations ----
    // Plays, pauses (when it is the one playing) or restarts (when it ended) the note.
    virtual async::Future<void> toggle(PlayableVoiceNote note) = 0;
    // Marks the note as waiting, awaits `ready` (its download), then toggles it when it answered true.
    virtual async::Future<void> toggleWhenReady(PlayableVoiceNote note, std::function<QCoro::Task<bool>()> ready);
    // Moves the position (clamped to the note); on a note not selected, selects it paused there.
    virtual async::Future<void> seek(PlayableVoiceNote note, std::int64_t positionMs);
    // 1.0 → 1.5 → 2.0 → 1.0; any other remembered rate goes to 1.0.
    virtual async::Future<void> cycleRate(PlayableVoiceNote note);
    // The remembered rate, 1.0 when none.
    virtual double rateFor(const PlayableVoiceNote&) const { return 1.0; }
    // The remembered 48 levels (0..1), empty when none or the note may not play.
    virtual QList<double> waveformFor(const PlayableVoiceNote&) const { return {}; }
    // A bubble awaits this note's download before playing it.
    virtual bool waitingFor(const PlayableVoiceNote&) const { return false; }
    // The note is being prepared under the current action.
    virtual bool preparing(const PlayableVoiceNote&) const { return false; }
    // Reads the levels of the cached copy (used only when it is the note's valid cache file).
    virtual void prepareWaveform(const PlayableVoiceNote&, const CachedAttachment&) {}
    // Reads the levels of a queued note's staged file.
    virtual void prepareStagedWaveform(const PlayableVoiceNote&) {}
    // Stops whatever plays, clears the selection and forgets every remembered rate and waveform.
    virtual QCoro::Task<void> interrupt() = 0;
    // Runs the permission test for the current note again and interrupts it when it fails.
    virtual void revalidate() = 0;
    // The server's copy of a queued note arrived: when it matches (attached, same size, duration,
    // MIME type and file name), the note's memories move over to it, and it becomes current if
    // the queued note was (a file already playing goes on playing).
    virtual void confirmStagedNote(const PlayableVoiceNote& staged, const Attachment& server) = 0;
    // Stops for good.
    virtual void dispose() = 0;

signals:
    // Anything above changed.
    void changed();
    // A remembered waveform or rate, or the note awaited, changed (besides changed()).
    void notesChanged();
};

using InlineVoiceNotePlayerFactory =
    std::function<std::unique_ptr<InlineVoiceNoteController>(InlineVoiceNoteHooks hooks)>;

// The player of a build without voice playback: nothing is available and nothing ever plays.
class UnavailableInlineVoiceNoteController final : public InlineVoiceNoteController {
    Q_OBJECT

public:
    using InlineVoiceNoteController::InlineVoiceNoteController;
    bool available() const override { return false; }
    std::optional<PlayableVoiceNote> current() const override { return std::nullopt; }
    bool playing() const override { return false; }
    bool finished() const override { return false; }
    std::optional<Attachment> finishedNote() const override { return std::nullopt; }
    std::int64_t positionMs() const override { return 0; }
    async::Future<void> toggle(PlayableVoiceNote) override { return async::Future<void>::ready(); }
    QCoro::Task<void> interrupt() override;
    void revalidate() override {}
    void confirmStagedNote(const PlayableVoiceNote&, const Attachment&) override {}
    void dispose() override {}
};

}  // namespace trivalo::conversations
