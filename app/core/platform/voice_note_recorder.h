#pragma once

#include "core/platform/method_channel.h"
#include "core/state/provider.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::platform {

class BinaryMessenger;

// What the host tells the app about a take on the voice-notes channel.
enum class VoiceNoteEventKind { interrupted, playbackEnded, limitReached };

// A finished take as the host answered "stop": its file stays the host's until the take is
// discarded.
class RecordedVoiceNote {
public:
    static constexpr std::int64_t maxDurationMs = 300000;
    static constexpr std::int64_t maxSize = 10485760;

    // Fails with formatting::FormatException "Gravação inválida." unless `answer` is a map with a
    // non-empty "path", an integer "durationMs" in 1..300000 and an integer "size" in 1..10485760.
    static RecordedVoiceNote fromPlatform(const EncodableValue& answer);

    const QString& path() const { return _path; }
    std::int64_t durationMs() const { return _durationMs; }
    std::int64_t size() const { return _size; }

    friend bool operator==(const RecordedVoiceNote&, const RecordedVoiceNote&) = default;

private:
    RecordedVoiceNote(QString path, std::int64_t durationMs, std::int64_t size)
        : _path(std::move(path)), _durationMs(durationMs), _size(size) {}

    QString _path;
    std::int64_t _durationMs = 0;
    std::int64_t _size = 0;
};

// The host records, previews and discards takes; the app names each take by an id of its own
// choosing and keeps no take state here. Host failures reach the caller unchanged, as
// PlatformException (with the host's code) or MissingPluginException.
class VoiceNoteRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> start(QString id) = 0;
    virtual QCoro::Task<RecordedVoiceNote> stop(QString id) = 0;
    virtual QCoro::Task<void> discard(QString id) = 0;
    virtual QCoro::Task<void> play(QString id) = 0;
    virtual QCoro::Task<void> stopPlayback(QString id) = 0;
    // The host's 48 levels of a voice-note file of `durationMs`, or none (no host levels, a host
    // that could not read the file, or one busy with another read).
    virtual QCoro::Task<std::optional<QByteArray>> readWaveform(QString path, std::int64_t durationMs);

signals:
    // Delivered synchronously, for every id: listeners keep only their own take's.
    void event(const QString& id, trivalo::platform::VoiceNoteEventKind kind);
};

// The recorder over the host's "trivalo/voice_notes" channel. The channel has one handler for
// the host's calls, so at most one of these may exist per messenger (the provider makes one).
class NativeVoiceNoteRecorder final : public VoiceNoteRecorder {
    Q_OBJECT
public:
    static inline const QString channelName = QStringLiteral("trivalo/voice_notes");

    // The messenger must outlive the recorder and every call in flight.
    explicit NativeVoiceNoteRecorder(BinaryMessenger& host, QObject* parent = nullptr);
    ~NativeVoiceNoteRecorder() override;

    QCoro::Task<void> start(QString id) override;
    QCoro::Task<RecordedVoiceNote> stop(QString id) override;
    QCoro::Task<void> discard(QString id) override;
    QCoro::Task<void> play(QString id) override;
    QCoro::Task<void> stopPlayback(QString id) override;
    QCoro::Task<std::optional<QByteArray>> readWaveform(QString path, std::int64_t durationMs) override;

    // Removes the handler of the host's calls; later host calls find none. Also done on destruction.
    void dispose();

private:
    void receive(const MethodCall& call);

    MethodChannel _channel;
    bool _disposed = false;
};

// Invokes "readWaveform" {"path", "durationMs"} and answers the bytes the host sent back, or none
// for any other answer.
QCoro::Task<std::optional<QByteArray>> readVoiceNoteWaveform(MethodChannel channel, QString path, std::int64_t durationMs);

// Whether this build records voice notes: the desktop host serves the channel.
bool supportsVoiceNoteRecording();

// The process's recorder, or none when the build records nothing or no host serves channels.
extern const state::Provider<std::shared_ptr<VoiceNoteRecorder>> voiceNoteRecorderProvider;

}  // namespace trivalo::platform
