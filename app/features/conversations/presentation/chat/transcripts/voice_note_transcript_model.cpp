/*
 * Takes one voice note from its first showing to a transcript or a failure. Automatic mode starts
 * by itself when first shown, manual mode on request and only after a confirmation; both go
 * through the coroutine `run`. Each step is published through `_changes`, and `view` sums the
 * state up in one word. Once the body is detached, or the account's identity or mode has changed,
 * a result that still arrives is dropped.
 */
#include "features/conversations/presentation/chat/transcripts/voice_note_transcript_model.h"

#include "core/localization/voice_transcript_texts.h"
#include "core/network/api_exception.h"
#include "features/conversations/application/voice_transcripts.h"
#include "features/conversations/data/voice_transcript_fetch.h"

#include <exception>
#include <utility>

namespace trivalo::conversations {

namespace {

using localization::VoiceTranscriptText;

QString text(VoiceTranscriptText which) {
    return localization::voiceTranscriptText(which, localization::currentVoiceTranscriptLanguage());
}

// The code a failure shows as: the server's, or "error" for anything without one.
QString errorCodeOf(std::exception_ptr error) {
    // Rethrowing is the way to look inside an exception_ptr. It must not be null, which `run`
    // ensures by calling this only after a failure.
    try {
        std::rethrow_exception(error);
    } catch (const network::ApiException& api) {
        return api.code().value_or(QStringLiteral("error"));
    } catch (...) {
    }
    return QStringLiteral("error");
}

}  // namespace

VoiceNoteTranscriptModel::VoiceNoteTranscriptModel(VoiceTranscriptAccount& account, QString messageId,
                                                   QString attachmentId, localization::VoiceTranscriptMode mode,
                                                   QObject* parent)
    : QObject(parent),
      _account(&account),
      _messageId(std::move(messageId)),
      _attachmentId(std::move(attachmentId)),
      _mode(mode) {
    _changes.start();
}

VoiceNoteTranscriptModel::~VoiceNoteTranscriptModel() {
    // A confirmation still open ends as a no, so its wait does not outlive the body.
    if (_confirmation && !_confirmation->isCompleted()) _confirmation->complete(false);
}

// Only the first call counts, so a row scrolling back does not fetch again.
void VoiceNoteTranscriptModel::shown() {
    if (_shown) return;
    _shown = true;
    if (_mode == localization::VoiceTranscriptMode::automatic) start();
}

// A QCoro task runs at once up to its first wait, so one of the two flags is set before a second
// tap can arrive. After a failure both are clear and the same call tries again.
void VoiceNoteTranscriptModel::start() {
    if (_loading || _confirming) return;
    run(QPointer<VoiceNoteTranscriptModel>(this));
}

// A completer takes one answer; a late or repeated one is ignored.
void VoiceNoteTranscriptModel::answer(bool transcribe) {
    if (!_confirmation || _confirmation->isCompleted()) return;
    _confirmation->complete(transcribe);
}

// Ends a run in either wait: an open confirmation gets its no, and a fetch finds `active` false at
// its next check.
void VoiceNoteTranscriptModel::detach() {
    _detached = true;
    answer(false);
}

// Compares with the identity the run started for, so a transcript asked for by one account is not
// shown to the next.
bool VoiceNoteTranscriptModel::active() const {
    return !_detached && _account && _startedFor && _account->identity() == _startedFor && _account->mode() == _mode;
}

// Static and holding a QPointer because the body can be deleted during any wait; `self` is tested
// after each one before it is used.
QCoro::Task<void> VoiceNoteTranscriptModel::run(QPointer<VoiceNoteTranscriptModel> self) {
    if (!self->_account) co_return;
    // Set before the test below, since `active` is false without a starting identity. Signed out,
    // the run ends here.
    self->_startedFor = self->_account->identity();
    if (!self->active()) co_return;
    if (self->_mode == localization::VoiceTranscriptMode::manual) {
        self->_confirming = true;
        self->_confirmation = async::Completer<bool>();
        self->_changes.publish();
        // Kept in the coroutine's own frame, as the member completer may be gone with the body
        // when the wait ends.
        const async::Future<bool> answered = self->_confirmation->future();
        const bool yes = co_await answered;
        if (!self) co_return;
        // Cleared and published before the answer is judged, so the confirmation closes on a no as
        // well.
        self->_confirming = false;
        self->_changes.publish();
        if (!self->active() || !yes) co_return;
    }
    self->_loading = true;
    // If the coming result is dropped, `view` then falls back to idle instead of an old error.
    self->_errorCode.reset();
    self->_changes.publish();
    // The guard of every wait below: the body itself, for the queue that outlives it.
    const std::function<bool()> stillActive = [self] { return self && self->active(); };
    std::exception_ptr failure;
    std::optional<QString> transcript;
    try {
        const async::Future<std::optional<QString>> fetching =
            self->_account->fetch(self->_messageId, self->_attachmentId, stillActive);
        transcript = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (self->active()) {
        if (failure) {
            self->_errorCode = errorCodeOf(failure);
        } else {
            // A fetch that ends without a text leaves this empty, and `view` says idle, not error.
            self->_transcript = transcript;
        }
    }
    // Reset even when the result was dropped; otherwise `start` would refuse every later try.
    self->_loading = false;
    self->_changes.publish();
}

// The order matters: a text already there stays visible during another run, and loading goes
// before an error.
QString VoiceNoteTranscriptModel::view() const {
    if (_transcript) return QStringLiteral("transcript");
    if (_loading) return QStringLiteral("loading");
    if (_errorCode) return QStringLiteral("error");
    return QStringLiteral("idle");
}

QString VoiceNoteTranscriptModel::labelText() const { return text(VoiceTranscriptText::label); }
QString VoiceNoteTranscriptModel::loadingText() const { return text(VoiceTranscriptText::transcribing); }

// Two codes have their own text. Any other, such as the "error" given to a failure without a code,
// reads as unavailable.
QString VoiceNoteTranscriptModel::errorText() const {
    if (!_errorCode) return {};
    if (*_errorCode == QLatin1String(voice_transcripts::unreadableCode)) return text(VoiceTranscriptText::unreadable);
    if (*_errorCode == QLatin1String(voice_transcripts::busyCode)) return text(VoiceTranscriptText::busy);
    return text(VoiceTranscriptText::unavailable);
}

QString VoiceNoteTranscriptModel::buttonText() const { return text(VoiceTranscriptText::transcribe); }
QString VoiceNoteTranscriptModel::confirmTitle() const { return text(VoiceTranscriptText::confirmTitle); }
QString VoiceNoteTranscriptModel::privacyText() const { return text(VoiceTranscriptText::privacy); }
QString VoiceNoteTranscriptModel::cancelText() const { return text(VoiceTranscriptText::cancel); }

}  // namespace trivalo::conversations
