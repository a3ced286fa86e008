/*
 * Drives a voice take through its phases, from the first press to a recording handed to onSend.
 * The public calls check the phase, change it at once and leave the slow work to static
 * coroutines, which carry a TakeCheck instead of trusting the composer to be there when they
 * resume. Recorder events and the end of a held press feed into the same stop and abandon paths.
 * Every take ends in reset(), which returns to idle and reports the end through onTakeChanged. The
 * host's file is dropped separately through discardInHost(), by abandon() or, once staging has
 * begun, by runSend().
 */
#include "features/conversations/presentation/chat/voice/voice_note_composer.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "core/platform/channel_exceptions.h"
#include "features/conversations/presentation/chat/voice/voice_recording_press.h"

#include <QDebug>
#include <QUuid>

#include <chrono>

namespace trivalo::conversations {

using platform::AppLifecycleState;
using platform::RecordedVoiceNote;
using platform::VoiceNoteEventKind;
using platform::VoiceNoteRecorder;

namespace {

// QT_TR_NOOP only marks these texts and leaves them untranslated. The lookup happens in
// statusText() and notice() when a text is needed, and both read the bytes as UTF-8 because of the
// accents.
const char* const preparingText = QT_TR_NOOP("A preparar o microfone…");
const char* const finishingText = QT_TR_NOOP("A concluir a gravação…");
const char* const stagingText = QT_TR_NOOP("A guardar para envio…");
const char* const microphoneDeniedText = QT_TR_NOOP("Permita o acesso ao microfone para gravar uma mensagem de voz.");
const char* const startFailedText = QT_TR_NOOP("Não foi possível iniciar a gravação.");
const char* const tooShortText = QT_TR_NOOP("A gravação ficou muito curta. Tente novamente.");
const char* const stopFailedText = QT_TR_NOOP("Não foi possível concluir a gravação.");
const char* const sendFailedText = QT_TR_NOOP("Não foi possível guardar a mensagem de voz para envio. Tente novamente.");
const char* const previewFailedText = QT_TR_NOOP("Não foi possível ouvir a mensagem de voz.");
const char* const interruptedText = QT_TR_NOOP("Gravação interrompida.");

// The host's code of a failure, when the host sent one.
std::optional<QString> platformCode(std::exception_ptr error) {
    // An exception_ptr can only be examined by throwing it again. The pointer must not be null, so
    // callers come here only after a catch has filled it.
    try {
        std::rethrow_exception(error);
    } catch (const platform::PlatformException& platformError) {
        return platformError.code();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

QString voiceNoteDurationText(std::int64_t ms, bool complete) {
    // Whole seconds, rounded down, with negative input counted as 0. So 65400 ms gives 65 and
    // shows as 1:05, while 400 ms gives 0:00 for a running take and 0:01 for a complete one.
    // Minutes never roll over into hours: 3725000 ms reads 62:05.
    const std::int64_t seconds = complete && ms > 0 && ms < 1000 ? 1 : std::max<std::int64_t>(ms, 0) / 1000;
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool VoiceNoteComposer::TakeCheck::current() const {
    // The order matters: self turns null when the composer is destroyed, so it must be tested
    // before its fields are read. An empty _takeId equals no id, so after reset() every earlier
    // check fails.
    return self && !self->_disposed && self->_takeId == id;
}

bool VoiceNoteComposer::TakeCheck::allowed() const { return current() && self->canRecord(); }

VoiceNoteComposer::VoiceNoteComposer(Inputs inputs, bool enabled, QObject* parent)
    : QObject(parent), _in(std::move(inputs)), _enabled(enabled) {
    if (_in.recorder) {
        _events = connect(_in.recorder.get(), &VoiceNoteRecorder::event, this,
                          [this](const QString& id, VoiceNoteEventKind kind) { receive(id, kind); });
    }
    _changes.start();
}

VoiceNoteComposer::~VoiceNoteComposer() { dispose(); }

VoiceNoteComposer::TakeCheck VoiceNoteComposer::check() const {
    return TakeCheck{Self(const_cast<VoiceNoteComposer*>(this)), _takeId.value_or(QString())};
}

bool VoiceNoteComposer::canRecord() const { return _in.canRecord && _in.canRecord(); }

std::int64_t VoiceNoteComposer::elapsedMs() const {
    std::int64_t elapsed = _elapsedBeforeMs;
    // Adds the run in progress to the time already banked. Once stopTake() has banked the run and
    // cleared _runningSince, the value stands still.
    if (_runningSince && _in.clock) elapsed += _runningSince->msecsTo(_in.clock->now());
    return elapsed;
}

QString VoiceNoteComposer::statusText() const {
    using localization::ptEn;
    using localization::translate;
    switch (_phase) {
    case Phase::idle:
    case Phase::armed: return {};
    case Phase::starting: return translate(QString::fromUtf8(preparingText));
    case Phase::recording:
        // A press means the take is held, so the text offers the slide that cancels it; a
        // hands-free take shows only the label and time.
        if (_press) {
            return voiceNoteDurationText(elapsedMs()) +
                   ptEn(QStringLiteral(" · Deslize para cancelar"), QStringLiteral(" · Slide to cancel"));
        }
        return ptEn(QStringLiteral("A gravar · "), QStringLiteral("Recording · ")) + voiceNoteDurationText(elapsedMs());
    case Phase::stopping: return translate(QString::fromUtf8(finishingText));
    case Phase::staging: return translate(QString::fromUtf8(stagingText));
    case Phase::review:
    case Phase::playing:
        // Uses the length the recorder reported, not the stopwatch, which includes only the time
        // this side measured.
        return ptEn(QStringLiteral("Mensagem de voz · "), QStringLiteral("Voice message · ")) +
               voiceNoteDurationText(_recorded ? _recorded->durationMs() : 0, true);
    }
    return {};
}

void VoiceNoteComposer::setPhase(Phase phase) {
    _phase = phase;
    _changes.publish();
}

void VoiceNoteComposer::notice(const char* text) {
    // Depends only on _disposed, not on a take, so callers can abandon first and still show why.
    if (!_disposed && _in.showNotice) _in.showNotice(localization::translate(QString::fromUtf8(text)));
}

void VoiceNoteComposer::setEnabled(bool enabled) {
    if (_disposed) return;
    _enabled = enabled;
    // Leaving any phase but idle goes through abandon(), whose reset() already publishes, hence
    // the early return.
    if (!enabled && _phase != Phase::idle) {
        abandon();
        return;
    }
    _changes.publish();
}

void VoiceNoteComposer::lifecycleChanged(AppLifecycleState state) {
    // The armed pad has no take id, so it stays open when the app is hidden or paused.
    if (_disposed || !_takeId) return;
    if (state == AppLifecycleState::hidden || state == AppLifecycleState::paused) abandon();
}

void VoiceNoteComposer::dispose() {
    if (_disposed) return;
    // Recorder events are cut off before the take is dropped. The flag set at the end makes a
    // second call harmless, such as the one from the destructor after an explicit dispose().
    disconnect(_events);
    abandon();
    _disposed = true;
}

bool VoiceNoteComposer::arm() {
    if (!_disposed && _phase == Phase::idle && _enabled && canRecord()) setPhase(Phase::armed);
    return true;
}

void VoiceNoteComposer::closeArmed() {
    // Acts on the armed phase alone, so closing the pad cannot drop a take that has already
    // started from it.
    if (_phase == Phase::armed) reset();
}

void VoiceNoteComposer::start() { start(nullptr); }

void VoiceNoteComposer::startHeld(int pointerId, qreal x, qreal y) {
    auto* press = new VoiceRecordingPress(pointerId, QPointF(x, y), this);
    // Connected before start(), because a refused start finishes the press immediately.
    // deleteLater() waits for the event loop, so the pointer is still valid for
    // followApplicationPointer() below, which does nothing on a finished press.
    connect(press, &VoiceRecordingPress::finished, press, &QObject::deleteLater);
    start(press);
    press->followApplicationPointer();
}

void VoiceNoteComposer::start(VoiceRecordingPress* press) {
    // A take that still holds its id blocks a new one, whatever its phase. A refused press is
    // finished as cancelled, so it does not stay active without a take.
    if (_disposed || _takeId || !_enabled || !canRecord() || (press && !press->active())) {
        if (press) press->finish(true);
        return;
    }
    const QString id =
        _in.newTakeId ? _in.newTakeId() : QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    if (press) {
        _press = press;
        // The press is passed along with its outcome so that pressFinished() can tell the current
        // press from an earlier one.
        connect(press, &VoiceRecordingPress::finished, this,
                [this, weak = QPointer(press)](bool cancelled) { pressFinished(weak, cancelled); });
    }
    emit focusReleaseRequested();
    // The id must be set before check() copies it below, or runStart() would carry an id that
    // never matches the take.
    _takeId = id;
    setPhase(Phase::starting);
    detach(runStart(check()));
}

// Static, with the check held by value: the coroutine may resume after the composer is gone, and
// then only take.self can tell.
QCoro::Task<void> VoiceNoteComposer::runStart(TakeCheck take) {
    std::exception_ptr failure;
    try {
        // The start is announced and awaited before the recorder is touched. If the callback
        // fails, the take ends like a failed recorder start.
        if (take.self->_in.onTakeChanged) {
            auto told = take.self->_in.onTakeChanged(take.id, true);
            co_await told;
        }
        if (!take.current()) co_return;
        if (!take.self->canRecord()) {
            take.self->abandon();
            co_return;
        }
        // This copy keeps the recorder alive through the wait, even if the composer is destroyed
        // meanwhile.
        const std::shared_ptr<VoiceNoteRecorder> recorder = take.self->_in.recorder;
        auto started = recorder->start(take.id);
        co_await started;
        // A take given up during the wait has already had its discard sent by abandon(), so
        // nothing is left to do here.
        if (!take.current()) co_return;
        if (!take.self->canRecord()) {
            take.self->abandon();
            co_return;
        }
        VoiceNoteComposer& composer = *take.self;
        composer._elapsedBeforeMs = 0;
        composer._runningSince = composer._in.clock ? composer._in.clock->now() : QDateTime();
        composer.startTicker();
        composer.setPhase(Phase::recording);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!take.current()) co_return;
    // Abandoning comes first, so the composer is idle again by the time the notice appears.
    take.self->abandon();
    take.self->notice(platformCode(failure) == QLatin1String("permission_denied") ? microphoneDeniedText
                                                                                   : startFailedText);
}

void VoiceNoteComposer::stop() { stopTake(false); }

void VoiceNoteComposer::stopTake(bool send) {
    // Only the first request gets past this line: a release, a stop button and the recorder's
    // limit may arrive close together, and the phase leaves recording at once.
    if (_disposed || !_takeId || _phase != Phase::recording) return;
    stopTicker();
    // Banked before _runningSince is cleared, since elapsedMs() needs it. After a 12300 ms run
    // this stores 12300; in the reverse order it would store 0.
    _elapsedBeforeMs = elapsedMs();
    _runningSince.reset();
    setPhase(Phase::stopping);
    detach(runStop(check(), send));
}

QCoro::Task<void> VoiceNoteComposer::runStop(TakeCheck take, bool send) {
    std::optional<RecordedVoiceNote> recorded;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<VoiceNoteRecorder> recorder = take.self->_in.recorder;
        auto stopping = recorder->stop(take.id);
        recorded = co_await stopping;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!take.current()) co_return;
    if (failure) {
        take.self->abandon();
        // An answer the host should never give ("Gravação inválida.") reads like any other failure.
        take.self->notice(platformCode(failure) == QLatin1String("too_short") ? tooShortText : stopFailedText);
        co_return;
    }
    take.self->_recorded = std::move(recorded);
    // Review must be entered before sending, because runSend() turns away any phase other than
    // review or playing. If recording is no longer allowed at that point, the take simply stays in
    // review.
    take.self->setPhase(Phase::review);
    if (send && take.allowed()) {
        auto sending = runSend(take);
        co_await sending;
    }
}

void VoiceNoteComposer::send() {
    if (_disposed || !_takeId) return;
    if (_phase == Phase::recording) {
        // Held takes end by releasing the press; only a hands-free take has a send button here.
        if (!_press) stopTake(true);
        return;
    }
    // Phases without a finished recording, such as starting or stopping, are turned away inside
    // runSend().
    detach(runSend(check()));
}

QCoro::Task<void> VoiceNoteComposer::runSend(TakeCheck take) {
    if (!take.current()) co_return;
    VoiceNoteComposer& composer = *take.self;
    if (!composer._recorded || (composer._phase != Phase::review && composer._phase != Phase::playing) ||
        !composer.canRecord()) {
        co_return;
    }
    // Everything needed after a wait is copied first. The phase is about to be overwritten,
    // reset() clears _recorded, and the composer itself may go; the onSend copy also keeps a
    // callable's captures alive while its task runs.
    const bool wasPlaying = composer._phase == Phase::playing;
    const RecordedVoiceNote recording = *composer._recorded;
    const std::shared_ptr<VoiceNoteRecorder> recorder = composer._in.recorder;
    const std::function<QCoro::Task<void>(RecordedVoiceNote)> onSend = composer._in.onSend;
    composer.setPhase(Phase::staging);
    bool failed = false;
    try {
        // A failure to stop playback counts as a failed send, so onSend is not called and the take
        // can return to review.
        if (wasPlaying) {
            auto stopping = recorder->stopPlayback(take.id);
            co_await stopping;
        }
        if (take.allowed() && onSend) {
            auto staged = onSend(recording);
            co_await staged;
        }
    } catch (...) {
        failed = true;
    }
    // The recording is still in _recorded, so going back to review lets the user try again. If the
    // take has ended or recording is no longer allowed, a failure falls through to the discard
    // instead.
    if (failed && take.allowed()) {
        take.self->setPhase(Phase::review);
        take.self->notice(sendFailedText);
        co_return;
    }
    // The host keeps its file until the queue has its copy (or the send is no longer wanted): an
    // abandon during staging leaves the discard to this step.
    auto discarding = discardInHost(recorder, take.id);
    co_await discarding;
    if (take.current()) take.self->reset();
}

void VoiceNoteComposer::togglePreview() {
    if (_disposed || !_takeId) return;
    if (_phase == Phase::review) {
        // The phase changes before the host answers, so the button reacts at once; runPreview()
        // puts it back to review if the call fails.
        setPhase(Phase::playing);
        detach(runPreview(check(), true));
    } else if (_phase == Phase::playing) {
        setPhase(Phase::review);
        detach(runPreview(check(), false));
    }
}

QCoro::Task<void> VoiceNoteComposer::runPreview(TakeCheck take, bool play) {
    bool failed = false;
    try {
        const std::shared_ptr<VoiceNoteRecorder> recorder = take.self->_in.recorder;
        auto call = play ? recorder->play(take.id) : recorder->stopPlayback(take.id);
        co_await call;
    } catch (...) {
        failed = true;
    }
    // During staging the phase belongs to runSend(), so a late preview failure must not pull it
    // back to review.
    if (!failed || !take.current() || take.self->_phase == Phase::staging) co_return;
    take.self->setPhase(Phase::review);
    take.self->notice(previewFailedText);
}

void VoiceNoteComposer::discard() {
    if (_disposed || !_takeId || _phase == Phase::staging) return;
    abandon();
}

void VoiceNoteComposer::receive(const QString& id, VoiceNoteEventKind kind) {
    // Events carry the id of their take, so a late one for an earlier take is dropped here.
    if (_disposed || _takeId != id) return;
    switch (kind) {
    case VoiceNoteEventKind::interrupted:
        if (_phase == Phase::staging) return;
        abandon();
        notice(interruptedText);
        return;
    case VoiceNoteEventKind::playbackEnded:
        if (_phase == Phase::playing) setPhase(Phase::review);
        return;
    case VoiceNoteEventKind::limitReached:
        // The host already ended the take at its limit; "stop" collects the result.
        if (_phase == Phase::recording) stopTake(false);
        return;
    }
}

void VoiceNoteComposer::pressFinished(VoiceRecordingPress* press, bool cancelled) {
    // reset() clears _press before finishing it, so the signal that follows ends here instead of
    // abandoning a second time.
    if (_disposed || !press || press != _press || !_takeId) return;
    _press = nullptr;
    // Letting go while the recorder is still starting counts as a cancel, as there is no recording
    // to stop yet.
    if (cancelled || _phase == Phase::starting) {
        abandon();
    } else if (_phase == Phase::recording) {
        stopTake(false);
    } else {
        // The take was already stopped, for example at the recorder's limit. Letting go then only
        // ends the hold, and the take carries on into review.
        _changes.publish();
    }
}

void VoiceNoteComposer::abandon() {
    // Must run before reset(), which clears both the id and the phase read here.
    if (_takeId && _phase != Phase::staging) detach(discardInHost(_in.recorder, *_takeId));
    reset();
}

void VoiceNoteComposer::reset() {
    if (VoiceRecordingPress* press = _press.data()) {
        // Cleared before finish(), which emits finished straight back into pressFinished().
        _press = nullptr;
        press->finish(true);
    }
    stopTicker();
    _elapsedBeforeMs = 0;
    _runningSince.reset();
    // Set directly rather than through setPhase(), so that listeners are told once, after the id
    // and the recording are cleared too.
    _phase = Phase::idle;
    const std::optional<QString> old = std::exchange(_takeId, std::nullopt);
    _recorded.reset();
    _changes.publish();
    // Only a real take is reported as ended; closing the armed pad leaves old empty and calls
    // nothing.
    if (old && _in.onTakeChanged) detach(_in.onTakeChanged(*old, false));
}

void VoiceNoteComposer::startTicker() {
    if (!_in.clock) return;
    // The elapsed time is computed when read and nothing else changes while recording, so a
    // publish each second is what moves the displayed time.
    _ticker = _in.clock->createPeriodicTimer(std::chrono::seconds(1), [take = check()] {
        if (take.current()) take.self->_changes.publish();
    });
}

void VoiceNoteComposer::stopTicker() { _ticker.reset(); }

// Takes its own recorder and id, so a discard begun by the destructor can finish after the
// composer is gone.
QCoro::Task<void> VoiceNoteComposer::discardInHost(std::shared_ptr<VoiceNoteRecorder> recorder, QString id) {
    if (!recorder) co_return;
    try {
        auto discarding = recorder->discard(id);
        co_await discarding;
    } catch (const platform::PlatformException&) {
    } catch (const platform::MissingPluginException&) {
        // The host has no such take or no channel: nothing of the take is left to drop.
    }
}

void VoiceNoteComposer::detach(QCoro::Task<void> task) {
    // Nobody awaits a detached task, so an exception that escapes it is logged here.
    async::toFuture(std::move(task)).then([] {}, [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            qWarning() << "voice notes: a step failed:" << failure.what();
        } catch (...) {
            qWarning() << "voice notes: a step failed";
        }
    });
}

}  // namespace trivalo::conversations
