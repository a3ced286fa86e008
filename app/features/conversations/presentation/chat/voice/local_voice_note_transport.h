#pragma once

#include "core/async/clock.h"
#include "features/conversations/presentation/chat/voice/inline_voice_note_transport.h"

#include <QPointer>

#include <memory>
#include <vector>

class QAudioOutput;
class QMediaPlayer;

namespace trivalo::conversations {

// Plays one local voice-note file (AAC in MPEG-4) with Qt Multimedia. The player's own position
// reports are not used: the position is read every 200 ms on the given clock, so tests and the
// bubbles see the same rhythm on every backend. After close() nothing the player still reports
// reaches a listener.
class LocalVoiceNoteTransport final : public InlineVoiceNoteTransport {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds positionInterval{200};

    explicit LocalVoiceNoteTransport(async::Clock& clock, QObject* parent = nullptr);
    ~LocalVoiceNoteTransport() override;

    QCoro::Task<void> prepare(QString file) override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> seek(std::int64_t positionMs) override;
    QCoro::Task<void> setRate(double rate) override;
    QCoro::Task<std::optional<std::int64_t>> pauseAt() override;
    QCoro::Task<void> close() override;

    bool closed() const { return _closed; }

private:
    QMediaPlayer& ready() const;
    void reportPosition();
    void breakOff();
    void release();

    async::Clock& _clock;
    QMediaPlayer* _player = nullptr;
    QAudioOutput* _output = nullptr;
    std::unique_ptr<async::Timer> _poll;
    std::vector<QMetaObject::Connection> _subscriptions;
    bool _closed = false;
};

// The chat's default transport factory.
std::unique_ptr<InlineVoiceNoteTransport> createLocalVoiceNoteTransport(async::Clock& clock);

}  // namespace trivalo::conversations
