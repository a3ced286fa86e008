#include "features/conversations/presentation/chat/voice_compose/chat_composer_voice_target.h"

#include "features/conversations/presentation/chat/composer/chat_composer_model.h"

namespace trivalo::conversations {

ChatComposerVoiceTarget::ChatComposerVoiceTarget(ChatComposerModel& composer, Notice notice, Arm arm)
    : _composer(composer), _notice(std::move(notice)), _arm(std::move(arm)) {}

QString ChatComposerVoiceTarget::draft() const { return _composer.text(); }

bool ChatComposerVoiceTarget::recordingOffered() const {
    // The composer's offer already holds only for a blank draft, as the action's own rule does.
    return _composer.recordVisible();
}

void ChatComposerVoiceTarget::record() { _composer.startRecording(); }

void ChatComposerVoiceTarget::applyDictation(const QString& text) {
    // As typed: the draft is saved and the peer sees the typing, like any other change.
    _composer.userEdited(text, static_cast<int>(text.size()));
}

void ChatComposerVoiceTarget::focusField() { emit _composer.focusRequested(); }

void ChatComposerVoiceTarget::placeCaret(int position) { _composer.userEdited(_composer.text(), position); }

void ChatComposerVoiceTarget::showNotice(const QString& text) {
    if (_notice) _notice(text);
}

}  // namespace trivalo::conversations
