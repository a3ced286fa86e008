/*
 * Hands out one transcript body per voice note and lets all of them go when the account's
 * identity, mode or availability changes what may show. Each change signal compares a fresh key
 * with the stored one; equal keys leave the bodies alone.
 */
#include "features/conversations/presentation/chat/transcripts/chat_voice_transcripts.h"

#include "features/conversations/application/voice_transcripts.h"

#include <QQmlEngine>

namespace trivalo::conversations {

ChatVoiceTranscripts::ChatVoiceTranscripts(VoiceTranscriptAccount* account, QObject* parent)
    : QObject(parent), _account(account) {
    _key = current();
    if (_account) connect(_account, &VoiceTranscriptAccount::changed, this, &ChatVoiceTranscripts::follow);
}

// The bodies are made without a parent, so they are deleted here. Those already dropped have left
// the hash and are not deleted twice.
ChatVoiceTranscripts::~ChatVoiceTranscripts() { qDeleteAll(_bodies); }

ChatVoiceTranscripts::Key ChatVoiceTranscripts::current() const {
    if (!_account) return {};
    Key key{_account->identity(), _account->mode(), false};
    key.showing = key.identity && key.mode && *key.mode != localization::VoiceTranscriptMode::never &&
                  _account->available() == true;
    return key;
}

bool ChatVoiceTranscripts::showing() const { return _key.showing; }

void ChatVoiceTranscripts::close() {
    if (_closed) return;
    _closed = true;
    _key = {};
    dropBodies();
}

void ChatVoiceTranscripts::follow() {
    if (_closed) return;
    const Key next = current();
    if (next == _key) return;
    // Stored before the drop, because `revisionChanged` may bring rows straight back to `body`,
    // which must see the new key.
    _key = next;
    dropBodies();
}

void ChatVoiceTranscripts::dropBodies() {
    // Later, not now: a row may still be reading the body that goes.
    for (VoiceNoteTranscriptModel* body : std::as_const(_bodies)) {
        // Deletion waits for the event loop; detaching stops the body's work now.
        body->detach();
        body->deleteLater();
    }
    _bodies.clear();
    ++_revision;
    emit revisionChanged();
}

VoiceNoteTranscriptModel* ChatVoiceTranscripts::body(const QString& messageId, const QString& attachmentId) {
    if (!_key.showing || !_account || messageId.isEmpty() || attachmentId.isEmpty()) return nullptr;
    // The separator keeps the pairs a, bc and ab, c apart.
    const QString key = messageId + QLatin1Char('\n') + attachmentId;
    if (VoiceNoteTranscriptModel* found = _bodies.value(key)) return found;
    // `showing` implies a known mode, so the optional holds a value.
    auto* made = new VoiceNoteTranscriptModel(*_account, messageId, attachmentId, *_key.mode);
    // The page owns it, not the view that first asked.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    _bodies.insert(key, made);
    return made;
}

}  // namespace trivalo::conversations
