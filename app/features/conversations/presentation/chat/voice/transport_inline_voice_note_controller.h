#pragma once

#include "core/async/serial_queue.h"
#include "features/conversations/presentation/chat/voice/inline_voice_note_controller.h"
#include "features/conversations/presentation/chat/voice/inline_voice_note_transport.h"

#include <QByteArray>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trivalo::conversations {

// Plays the voice notes of one open chat on a fresh transport per preparation, one note at a
// time, from a file already on this computer (the staged copy of an own queued note, or the
// complete cached copy of a received one). Every step runs in one queue that carries on after a
// failure; a newer action supersedes the older one (its waits end at once and its results are
// dropped), and the epoch drops waveform and rate results begun before the selection was cleared.
// A paused note holds no transport: the next play opens the file again and seeks.
class TransportInlineVoiceNoteController final : public InlineVoiceNoteController {
    Q_OBJECT

public:
    static constexpr int rateMemory = 48;
    static constexpr int waveformMemory = 64;
    static constexpr int waveformReadsWaiting = 48;
    static constexpr int waveformLevels = 48;
    static constexpr std::int64_t largestNote = 10'485'760;

    struct Deps {
        InlineVoiceNoteTransportFactory createTransport;
        // The host's 48 levels of a file (its duration in ms), or none.
        std::function<QCoro::Task<std::optional<QByteArray>>(QString file, std::int64_t durationMs)> readWaveform;
    };

    TransportInlineVoiceNoteController(InlineVoiceNoteHooks hooks, Deps deps, QObject* parent = nullptr);
    ~TransportInlineVoiceNoteController() override;

    bool available() const override { return true; }
    std::optional<PlayableVoiceNote> current() const override { return _selected; }
    bool playing() const override { return _playing; }
    bool busy() const override { return _busy; }
    bool failed() const override { return _failed; }
    std::int64_t durationMs() const override;
    bool finished() const override { return _endedNote.has_value(); }
    std::optional<Attachment> finishedNote() const override { return _endedNote; }
    std::int64_t positionMs() const override { return _position; }
    bool disposed() const { return _disposed; }

    async::Future<void> toggle(PlayableVoiceNote note) override;
    async::Future<void> toggleWhenReady(PlayableVoiceNote note, std::function<QCoro::Task<bool>()> ready) override;
    async::Future<void> seek(PlayableVoiceNote note, std::int64_t positionMs) override;
    async::Future<void> cycleRate(PlayableVoiceNote note) override;
    double rateFor(const PlayableVoiceNote& note) const override;
    QList<double> waveformFor(const PlayableVoiceNote& note) const override;
    bool waitingFor(const PlayableVoiceNote& note) const override;
    bool preparing(const PlayableVoiceNote& note) const override;
    void prepareWaveform(const PlayableVoiceNote& note, const CachedAttachment& cached) override;
    void prepareStagedWaveform(const PlayableVoiceNote& note) override;
    QCoro::Task<void> interrupt() override;
    void revalidate() override;
    void confirmStagedNote(const PlayableVoiceNote& staged, const Attachment& server) override;
    void dispose() override;

    // The cache entry is the note's own complete file: the same note, an absolute path to a plain
    // file named by the SHA-256 of the id (+ ".attachment") and exactly the note's size.
    static bool validCache(const Attachment& note, const std::optional<CachedAttachment>& cached);

    // What identifies a note's file for the waveform and rate memories.
    struct NoteKey {
        QString id;
        std::int64_t version = 0;
        std::int64_t size = 0;
        QString fileName;
        std::optional<std::int64_t> durationMs;
        friend bool operator==(const NoteKey&, const NoteKey&) = default;
    };

private:
    using Self = QPointer<TransportInlineVoiceNoteController>;
    // The current action; completing it ends every wait of the actions it superseded.
    struct Generation {
        async::Completer<void> superseded;
    };
    using GenerationRef = std::shared_ptr<Generation>;
    using FileSource = std::function<QCoro::Task<std::optional<QString>>()>;
    template <class V>
    using Memory = std::vector<std::pair<NoteKey, V>>;

    static NoteKey keyOf(const Attachment& note);
    static bool same(const std::optional<PlayableVoiceNote>& a, const PlayableVoiceNote& b);
    bool allowed(const PlayableVoiceNote& note) const;
    bool isCurrent(const GenerationRef& g, const PlayableVoiceNote& note);
    bool isSelected(const PlayableVoiceNote& note) const { return same(_selected, note); }
    std::int64_t clamp(std::int64_t positionMs) const;
    GenerationRef next();
    void select(std::optional<PlayableVoiceNote> note);
    void notify();
    void notifyNotes();
    void clearWait();

    template <class Factory>
    async::Future<void> enqueue(Factory step);
    async::Future<void> prepare(PlayableVoiceNote note, std::int64_t startMs);
    async::Future<void> pause(PlayableVoiceNote note);
    async::Future<void> interruptNow();
    void finish(const GenerationRef& g, const PlayableVoiceNote& note, const InlineVoiceNoteTransport* t, bool error);
    void subscribe(const std::shared_ptr<InlineVoiceNoteTransport>& t, const GenerationRef& g);
    void queueWaveform(const PlayableVoiceNote& note, FileSource source);
    FileSource playableFile(const PlayableVoiceNote& note);

    static QCoro::Task<void> prepareStep(Self self, GenerationRef g, PlayableVoiceNote note, std::int64_t startMs);
    static QCoro::Task<void> pauseStep(Self self, GenerationRef g, PlayableVoiceNote note);
    static QCoro::Task<void> seekStep(Self self, GenerationRef g, PlayableVoiceNote note, std::int64_t positionMs);
    static QCoro::Task<void> switchStep(Self self, GenerationRef g);
    static QCoro::Task<void> finishStep(Self self, GenerationRef g);
    static QCoro::Task<void> rateStep(Self self, int epoch, PlayableVoiceNote note);
    static QCoro::Task<void> waitStep(Self self, PlayableVoiceNote note, std::function<QCoro::Task<bool>()> ready);
    static QCoro::Task<void> waveformStep(Self self, int epoch, PlayableVoiceNote note, FileSource source);
    static QCoro::Task<std::optional<QString>> firstFileOrSuperseded(Self self, GenerationRef g, FileSource source);
    static QCoro::Task<void> close(Self self);
    static QCoro::Task<void> closeForUi(Self self, GenerationRef g);
    static QCoro::Task<void> closeIgnoringFailure(Self self);
    static QCoro::Task<void> awaitFuture(async::Future<void> future);

    InlineVoiceNoteHooks _hooks;
    Deps _deps;

    std::optional<PlayableVoiceNote> _selected;
    std::int64_t _position = 0;
    bool _playing = false;
    bool _busy = false;
    bool _failed = false;
    bool _disposed = false;
    std::optional<PlayableVoiceNote> _waitingNote;
    std::shared_ptr<int> _waitingToken;
    std::optional<Attachment> _endedNote;

    GenerationRef _generation;
    GenerationRef _preparingGeneration;
    std::shared_ptr<InlineVoiceNoteTransport> _transport;
    QMetaObject::Connection _positionSubscription;
    std::vector<QMetaObject::Connection> _completionSubscription;
    int _epoch = 0;
    Memory<QList<double>> _waveforms;
    std::vector<NoteKey> _waveformRequests;
    Memory<double> _rates;

    async::Future<void> _queueTail = async::Future<void>::ready();
    // Declared last: destroyed first, so no queued step outlives the state above.
    async::SerialQueue _waveformQueue;
    async::SerialQueue _queue;
};

}  // namespace trivalo::conversations
