#pragma once

#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"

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
    // The downloaded copy of a received note, when the download cache holds one.
    std::function<std::optional<QString>(const Attachment&)> cachedFile;
    // The local file of an own note still in the upload queue; none for any other note.
    std::function<std::optional<QString>(const PlayableVoiceNote&)> stagedFile;
    // Asked before playing, at every step of a playback and on revalidate(): false stops it.
    std::function<bool(const PlayableVoiceNote&)> mayPlay;
};

// The chat's inline voice-note player: one note at a time, started from its bubble, never going
// on to the next note by itself. The player belongs to the voice messages; the chat only drives
// it through this interface (the product's default plays nothing, see
// UnavailableInlineVoiceNoteController).
class InlineVoiceNoteController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether this player can play anything at all; the bubbles offer no play button otherwise.
    virtual bool available() const = 0;
    // The note selected now (playing, paused or finished), if any.
    virtual std::optional<PlayableVoiceNote> current() const = 0;
    virtual bool playing() const = 0;
    // The current note played to its end.
    virtual bool finished() const = 0;
    // The note that ended within the current playback (the same selection), if any.
    virtual std::optional<Attachment> finishedNote() const = 0;
    virtual std::int64_t positionMs() const = 0;

    // A tap on a bubble's play button: starts that note (from where it stood), or pauses it when
    // it is the one playing.
    virtual void toggle(PlayableVoiceNote note) = 0;
    // Stops whatever plays, clears the selection and its position and closes the transport.
    virtual QCoro::Task<void> interrupt() = 0;
    // Runs the permission test for the current note again and interrupts it when it fails.
    virtual void revalidate() = 0;
    // The server's copy of a queued note arrived: when it matches (attached, same size, duration,
    // MIME type and file name), the note's position moves over to it, and it becomes current if
    // the queued note was.
    virtual void confirmStagedNote(const PlayableVoiceNote& staged, const Attachment& server) = 0;
    // Stops for good.
    virtual void dispose() = 0;

signals:
    // Anything above changed.
    void changed();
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
    void toggle(PlayableVoiceNote) override {}
    QCoro::Task<void> interrupt() override;
    void revalidate() override {}
    void confirmStagedNote(const PlayableVoiceNote&, const Attachment&) override {}
    void dispose() override {}
};

}  // namespace trivalo::conversations
