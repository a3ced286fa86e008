/*
 * Runs one dictation from construction to a single answer, turning the service's outcome into text
 * or into a message that stays until the dialog is closed. The `listening` flag settles races: the
 * first of a transcription, a failed finish or a cancellation to clear it decides the outcome, and
 * the others then stop. Changes to the state reach the view through publish(), which also derives
 * the body and label.
 */
#include "features/conversations/presentation/chat/voice_compose/voice_dictation_dialog_model.h"

#include <QPointer>

namespace trivalo::conversations {

using dictation::DictationFailure;
using dictation::DictationResult;
using dictation::VoiceDictationException;
using platform::AppLifecycleState;

VoiceDictationDialogModel::VoiceDictationDialogModel(std::shared_ptr<dictation::VoiceDictation> service,
                                                     QString localeId, const QString& phraseLanguage,
                                                     std::shared_ptr<platform::AppLifecycle> lifecycle,
                                                     bool platformIsWindows, QObject* parent)
    : QObject(parent), _service(std::move(service)), _strings(phraseLanguage), _windows(platformIsWindows) {
    // Comes before listen(), which runs at once up to its first wait and may already put a message
    // in place of these texts.
    publish();
    if (lifecycle != nullptr) {
        // Leaving the foreground ends the utterance: nobody would see what it heard.
        connect(lifecycle.get(), &platform::AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
            if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden) dismiss();
        });
    }
    listen(this, _service, std::move(localeId));
}

// Only stops the service; completing the result is left to dismiss().
VoiceDictationDialogModel::~VoiceDictationDialogModel() { cancel(); }

void VoiceDictationDialogModel::publish() {
    if (_state.message) {
        _state.body = *_state.message;
        _state.dismissLabel = _strings.close();
    } else {
        _state.body = _state.finishing ? _strings.finishing() : _strings.listening();
        // "Cancelar" serves Portuguese and Spanish alike.
        _state.dismissLabel = _strings.language() == localization::AssistantLanguage::en ? QStringLiteral("Cancel")
                                                                                          : QStringLiteral("Cancelar");
    }
    emit stateChanged();
}

// The coroutine shares ownership of the service, so the service outlives a dialog deleted during
// the transcription.
QCoro::Task<void> VoiceDictationDialogModel::listen(QPointer<VoiceDictationDialogModel> self,
                                                    std::shared_ptr<dictation::VoiceDictation> service,
                                                    QString localeId) {
    std::optional<QString> text;
    // `failed` with an empty `kind` stands for any other exception, which gets the general
    // message.
    bool failed = false;
    std::optional<DictationFailure> kind;
    try {
        text = co_await service->transcribe(std::move(localeId));
    } catch (const VoiceDictationException& failure) {
        failed = true;
        kind = failure.failure();
    } catch (...) {
        failed = true;
    }
    // Drops a late text or error after the dialog was deleted, cancelled or closed. The null test
    // must come first.
    if (self == nullptr || !self->_state.listening || self->isClosed()) co_return;
    self->_state.listening = false;
    const localization::AssistantStrings& s = self->_strings;
    if (!failed) {
        // Text of spaces alone counts as no speech: the dialog stays open with a message instead
        // of answering.
        const QString trimmed = text.value_or(QString()).trimmed();
        if (!trimmed.isEmpty()) {
            self->close(DictationResult{trimmed});
            co_return;
        }
        self->showMessage(s.noSpeech());
        co_return;
    }
    // Set before showMessage(), whose publish() carries the offer to the view together with the
    // message.
    self->_state.offerVoiceTyping = kind == DictationFailure::unavailable && self->_windows;
    if (!kind) {
        self->showMessage(s.speechFailed());
        co_return;
    }
    switch (*kind) {
    case DictationFailure::denied: self->showMessage(s.speechDenied()); break;
    case DictationFailure::unavailable:
        self->showMessage(self->_windows ? s.windowsDictationUnavailable() : s.speechUnavailable());
        break;
    case DictationFailure::interrupted: self->showMessage(s.speechInterrupted()); break;
    case DictationFailure::busy: self->showMessage(s.speechBusy()); break;
    }
}

void VoiceDictationDialogModel::showMessage(const QString& message) {
    // Never cleared again, so the dismiss label stays at its closing form from here on.
    _state.message = message;
    publish();
}

void VoiceDictationDialogModel::finish() {
    if (!_state.listening || _state.finishing || isClosed()) return;
    // `listening` stays true meanwhile, as listen() accepts the final text only then. A second
    // press is ignored.
    _state.finishing = true;
    publish();
    finishing(this, _service);
}

QCoro::Task<void> VoiceDictationDialogModel::finishing(QPointer<VoiceDictationDialogModel> self,
                                                       std::shared_ptr<dictation::VoiceDictation> service) {
    try {
        co_await service->finish();
    } catch (...) {
        // If the transcription has already ended, its outcome stands and this failure is not
        // shown.
        if (self == nullptr || !self->_state.listening) co_return;
        // Clears `listening` first, so a late transcription cannot replace the message.
        self->cancel();
        self->showMessage(self->_strings.finishFailed());
    }
    // On success the pending transcribe answers and closes the dialog.
}

void VoiceDictationDialogModel::cancel() {
    if (!_state.listening) return;
    // Cleared before the service is told, so that listen(), if the cancellation resumes it, finds
    // the utterance over.
    _state.listening = false;
    _service->cancel();
}

void VoiceDictationDialogModel::dismiss() {
    cancel();
    close(std::nullopt);
}

void VoiceDictationDialogModel::openVoiceTyping() {
    // A result without text differs from no result: the first asks for the system's voice typing,
    // the second means dismissed.
    if (_state.offerVoiceTyping) close(DictationResult{});
}

void VoiceDictationDialogModel::close(std::optional<DictationResult> answer) {
    // The first answer wins; later ones are dropped, so the result is completed only once.
    if (!isClosed()) _result.complete(std::move(answer));
}

}  // namespace trivalo::conversations
