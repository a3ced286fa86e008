#pragma once

#include "core/async/clock.h"
#include "core/models/property_changes.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/voice_note_recorder.h"
#include "features/conversations/presentation/chat/voice/voice_recording_press.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {


// "m:ss" of a voice note; with `complete`, a take shorter than a second still shows 0:01.
QString voiceNoteDurationText(std::int64_t ms, bool complete = false);

// The recording panel at the foot of a chat: one take at a time, each under a fresh UUID, driven
// through the host's recorder. While there is no take the chat shows its ordinary composer, whose
// microphone calls start(); a long press on the armed pad records while held. A finished take is
// handed to the chat's send, which queues a copy; only then is the host told to discard its file.
//
// Every step re-checks, after each wait, that its take is still the current one, so an answer
// for an abandoned take never touches the next.
class VoiceNoteComposer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat page")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // The composer's microphone may start a take now (the chat's "start callback" is offered).
    Q_PROPERTY(bool startOffered READ startOffered NOTIFY startOfferedChanged)
    // The pad for press-and-hold replaces the composer bar.
    Q_PROPERTY(bool armedShown READ armedShown NOTIFY armedShownChanged)
    // A take exists: the panel replaces the composer bar.
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY panelShownChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool discardShown READ discardShown NOTIFY discardShownChanged)
    Q_PROPERTY(bool previewShown READ previewShown NOTIFY previewShownChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool stopShown READ stopShown NOTIFY stopShownChanged)
    Q_PROPERTY(bool sendShown READ sendShown NOTIFY sendShownChanged)

public:
    enum class Phase { idle, armed, starting, recording, stopping, review, playing, staging };
    Q_ENUM(Phase)

    struct Inputs {
        std::shared_ptr<platform::VoiceNoteRecorder> recorder;
        // Asked again before every step.
        std::function<bool()> canRecord;
        // Completes once a copy of the take is safely queued; fails otherwise.
        std::function<QCoro::Task<void>(platform::RecordedVoiceNote)> onSend;
        // A take began (true) or ended (false).
        std::function<QCoro::Task<void>(QString takeId, bool recording)> onTakeChanged;
        std::function<void(const QString& text)> showNotice;
        async::Clock* clock = nullptr;
        // A fresh lower-case UUID v4 per take unless a test names them.
        std::function<QString()> newTakeId;
    };

    VoiceNoteComposer(Inputs inputs, bool enabled, QObject* parent = nullptr);
    ~VoiceNoteComposer() override;

    Phase phase() const { return _phase; }
    bool enabled() const { return _enabled; }
    const std::optional<QString>& takeId() const { return _takeId; }
    const std::optional<platform::RecordedVoiceNote>& recorded() const { return _recorded; }
    VoiceRecordingPress* press() const { return _press.data(); }
    std::int64_t elapsedMs() const;

    bool startOffered() const { return _enabled; }
    bool armedShown() const { return _phase == Phase::armed && _enabled; }
    bool panelShown() const { return _phase != Phase::idle && _phase != Phase::armed; }
    QString statusText() const;
    bool discardShown() const { return panelShown() && _phase != Phase::staging; }
    bool previewShown() const { return _phase == Phase::review || _phase == Phase::playing; }
    bool playing() const { return _phase == Phase::playing; }
    bool stopShown() const { return _phase == Phase::recording; }
    bool sendShown() const { return previewShown() || (_phase == Phase::recording && !_press); }

    // Whether recording may be offered now; turning it off abandons any take.
    void setEnabled(bool enabled);
    // Paused and hidden abandon the take; inactive and resumed keep it.
    void lifecycleChanged(platform::AppLifecycleState state);
    // The chat closes or its key changes: abandons the take, hears nothing more.
    void dispose();

    // The armed pad in place of the composer bar, when idle, enabled and allowed. True in every
    // case: the caller found a composer.
    Q_INVOKABLE bool arm();
    Q_INVOKABLE void closeArmed();
    // A hands-free take: what the composer's microphone calls.
    Q_INVOKABLE void start();
    // A long press on the pad: a take held by the pointer `pointerId`, pressed at the global
    // position (x, y).
    Q_INVOKABLE void startHeld(int pointerId, qreal x, qreal y);
    // With a press the take is held; the press is finished as cancelled when refused.
    void start(VoiceRecordingPress* press);
    Q_INVOKABLE void discard();
    Q_INVOKABLE void togglePreview();
    // Stops into review.
    Q_INVOKABLE void stop();
    // In review or preview: sends. While recording hands-free: stops, then sends.
    Q_INVOKABLE void send();

signals:
    void phaseChanged();
    void startOfferedChanged();
    void armedShownChanged();
    void panelShownChanged();
    void statusTextChanged();
    void discardShownChanged();
    void previewShownChanged();
    void playingChanged();
    void stopShownChanged();
    void sendShownChanged();
    // Keyboard focus leaves whatever holds it as a take starts.
    void focusReleaseRequested();

private:
    using Self = QPointer<VoiceNoteComposer>;
    // The one "still current?" of a step: the composer lives, is not disposed, and still holds
    // the take the step began with.
    struct TakeCheck {
        Self self;
        QString id;
        bool current() const;
        bool allowed() const;  // current and canRecord
    };

    TakeCheck check() const;
    bool canRecord() const;
    void setPhase(Phase phase);
    void receive(const QString& id, platform::VoiceNoteEventKind kind);
    void pressFinished(VoiceRecordingPress* press, bool cancelled);
    void stopTake(bool send);
    void abandon();
    void reset();
    void notice(const char* text);
    void startTicker();
    void stopTicker();

    static QCoro::Task<void> runStart(TakeCheck take);
    static QCoro::Task<void> runStop(TakeCheck take, bool send);
    static QCoro::Task<void> runSend(TakeCheck take);
    static QCoro::Task<void> runPreview(TakeCheck take, bool play);
    static QCoro::Task<void> discardInHost(std::shared_ptr<platform::VoiceNoteRecorder> recorder, QString id);
    static void detach(QCoro::Task<void> task);

    Inputs _in;
    bool _enabled = false;
    bool _disposed = false;
    Phase _phase = Phase::idle;
    std::optional<QString> _takeId;
    std::optional<platform::RecordedVoiceNote> _recorded;
    QPointer<VoiceRecordingPress> _press;
    // The stopwatch: the elapsed time before the current run, and when that run began.
    std::int64_t _elapsedBeforeMs = 0;
    std::optional<QDateTime> _runningSince;
    std::unique_ptr<async::Timer> _ticker;
    QMetaObject::Connection _events;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
