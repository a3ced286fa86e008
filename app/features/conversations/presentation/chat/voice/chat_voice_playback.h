#pragma once

#include "core/async/clock.h"
#include "core/models/property_changes.h"
#include "core/platform/app_lifecycle.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"
#include "features/conversations/presentation/chat/voice/inline_voice_note_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// The chat page's side of its inline voice-note player: it makes the player with the page and
// lets it go with it, answers the player's permission test, stops the player or has it look
// again when something the test reads moves, keeps the own notes the upload queue reported sent
// until the messages list carries them, and hands a queued note that is playing over to its
// server copy without interrupting it. Everything outside comes through `Sources`, read at the
// moment of asking.
class ChatVoicePlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat page")
    // The bubbles offer a play button only while this holds.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(QString currentAttachmentId READ currentAttachmentId NOTIFY currentAttachmentIdChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY positionMsChanged)
    // A step on the current note (preparing, pausing, switching, closing) is under way.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The last step on the current note failed; the bubble offers to try again.
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    // Moves whenever remembered waveforms, rates or waits change: bindings that call
    // waveformFor(), rateFor(), waitingFor() or preparing() read it to be evaluated again.
    Q_PROPERTY(int notesRevision READ notesRevision NOTIFY notesChanged)

public:
    struct Sources {
        template <class F>
        using Fn = std::function<F>;
        // The page is shown and not disposed.
        Fn<bool()> pageAttached;
        Fn<bool()> callStarting;
        Fn<bool()> groupRemovedHandled;
        // None counts as current.
        Fn<bool()> routeIsCurrent;
        // None: not known yet.
        Fn<std::optional<platform::AppLifecycleState>()> lifecycle;
        // The signed-in session now.
        Fn<std::optional<auth::AuthenticatedSessionIdentity>()> liveIdentity;
        Fn<bool()> apiMode;
        // Read at the moment of asking, never the last drawn value.
        Fn<bool()> directConnectionAvailable;
        // The call state exists and is restoring, has a call or runs an operation.
        Fn<bool()> callInProgress;
        // Groups: the header reports the user removed.
        Fn<bool()> groupRemoved;
        Fn<QString()> conversationId;
        Fn<std::optional<QString>()> userId;
        // The messages controller's list, oldest first.
        Fn<QList<ChatMessage>()> controllerMessages;
        Fn<std::vector<ChatVoiceUploadBatch>()> uploadBatches;
        // The attachment's download state is "available". None: nothing is.
        Fn<bool(const Attachment&)> downloadAvailable;
        // Marks a cached copy available (ordinary failures are the download manager's to ignore).
        Fn<QCoro::Task<void>(Attachment)> restoreCached;
        // The complete cached copy of the attachment, without downloading.
        Fn<QCoro::Task<std::optional<CachedAttachment>>(Attachment)> loadCached;
        // Downloads the attachment into the cache; true once its copy is there.
        Fn<QCoro::Task<bool>(Attachment)> download;
        Fn<std::optional<QString>(const ChatVoiceUploadBatch&)> stagedVoiceFile;
        // The page builds again (the acknowledged notes it shows moved, a take ended).
        Fn<void()> rebuild;
        // None: UnavailableInlineVoiceNoteController.
        InlineVoiceNotePlayerFactory makePlayer;
        async::Clock* clock = nullptr;
    };

    ChatVoicePlayback(std::optional<auth::AuthenticatedSessionIdentity> pageIdentity, Sources sources,
                      QObject* parent = nullptr);
    ~ChatVoicePlayback() override;

    // ---- the permission test ----
    // Whether the note may play now (the player asks before and during every playback).
    bool mayPlay(const PlayableVoiceNote& note) const;

    // ---- stopping and re-checking ----
    // Interrupts the player, ignoring any failure of it.
    QCoro::Task<void> stop();
    // The same, for listeners that cannot wait.
    void stopNow();
    void revalidate();
    void lifecycleChanged(platform::AppLifecycleState state);
    // The signed-in session moved to another identity.
    void sessionChanged();
    // The page was given another conversation: nothing of the old one is kept.
    void conversationChanged();
    // What every API-mode build of the page runs: a new list of the controller first hands queued
    // notes over, then the player looks again; a call or the group's removal stops it.
    void pageBuilt();
    // Recording started (the player must be quiet before the take begins) or ended.
    QCoro::Task<void> voiceTakeChanged(QString takeId, bool recording);

    // ---- own notes the upload queue reported sent ----
    // After the page handed `message` to its controller.
    void uploadCompleted(const ChatMessage& message);
    // The acknowledged notes the build appends to the controller's list: entries the list now
    // carries are dropped, and all of them while the page cannot send.
    QList<ChatMessage> acknowledgedToShow(const QList<ChatMessage>& controllerMessages, bool canSend);
    const QList<ChatMessage>& completedVoiceMessages() const { return _completed; }
    static bool sameAcknowledgedVoice(const ChatMessage& acknowledged, const ChatMessage& message);
    void confirmQueuedVoices(const QList<ChatMessage>& messages);

    // ---- the bubbles ----
    // A play button: the note with that attachment id (a queued note's "voice-outbox:" id
    // included) starts or pauses.
    Q_INVOKABLE void toggle(const QString& attachmentId);
    // A tap or drag on the waveform: the note moves to `positionMs` (selected paused when it was
    // not the current one).
    Q_INVOKABLE void seek(const QString& attachmentId, double positionMs);
    Q_INVOKABLE void cycleRate(const QString& attachmentId);
    Q_INVOKABLE double rateFor(const QString& attachmentId) const;
    // 48 levels 0..1, or empty while the note has none.
    Q_INVOKABLE QList<double> waveformFor(const QString& attachmentId) const;
    Q_INVOKABLE bool waitingFor(const QString& attachmentId) const;
    Q_INVOKABLE bool preparing(const QString& attachmentId) const;
    // A received note's bubble appeared: its levels are read from the cached copy, if any.
    Q_INVOKABLE void prepareWaveform(const QString& attachmentId);
    // A queued note's bubble appeared: its levels are read from the staged file.
    Q_INVOKABLE void prepareStagedWaveform(const QString& attachmentId);
    // The bubbles get a player: it can play, the API services are in use and the page's session
    // is the signed-in one.
    bool offeredToRows() const;

    bool available() const;
    QString currentAttachmentId() const;
    bool playing() const;
    double positionMs() const;
    bool busy() const;
    bool failed() const;
    int notesRevision() const { return _notesRevision; }
    InlineVoiceNoteController* player() const { return _player.get(); }
    const std::optional<Attachment>& confirmingVoice() const { return _confirmingVoice; }
    const std::optional<QString>& recordingKey() const { return _recordingKey; }
    const formatting::Instant& openedAt() const { return _openedAt; }

    // Disposes the player; the page's disposal runs it.
    void dispose();
    bool disposed() const { return _disposed; }

signals:
    void availableChanged();
    void currentAttachmentIdChanged();
    void playingChanged();
    void positionMsChanged();
    void busyChanged();
    void failedChanged();
    void notesChanged();

private:
    bool sessionIsPages() const;
    bool stillShown(const Attachment& attachment) const;
    bool stagedStillQueued(const PlayableVoiceNote& note) const;
    std::optional<PlayableVoiceNote> noteFor(const QString& attachmentId) const;
    template <class Step>
    void onNote(const QString& attachmentId, const char* what, Step step);
    static QCoro::Task<void> runStop(QPointer<ChatVoicePlayback> self);
    static QCoro::Task<void> runPrepareWaveform(QPointer<ChatVoicePlayback> self, PlayableVoiceNote note);
    static QCoro::Task<bool> runDownload(QPointer<ChatVoicePlayback> self, Attachment attachment);
    static QCoro::Task<void> runRestore(QPointer<ChatVoicePlayback> self, Attachment confirmed);

    std::optional<auth::AuthenticatedSessionIdentity> _pageIdentity;
    Sources _src;
    formatting::Instant _openedAt;
    std::unique_ptr<InlineVoiceNoteController> _player;
    std::optional<QString> _recordingKey;
    QList<ChatMessage> _completed;
    std::optional<Attachment> _confirmingVoice;
    QList<ChatMessage> _lastMessages;
    bool _seenMessages = false;
    bool _disposed = false;
    int _notesRevision = 0;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
