/*
 * Supplies the bodies used when a controller doesn't override these operations: each completes at
 * once, ignores its arguments (the `ready` callback is never run) and changes no state.
 */
#include "features/conversations/presentation/chat/voice/inline_voice_note_controller.h"

namespace trivalo::conversations {

async::Future<void> InlineVoiceNoteController::toggleWhenReady(PlayableVoiceNote, std::function<QCoro::Task<bool>()>) {
    return async::Future<void>::ready();
}

async::Future<void> InlineVoiceNoteController::seek(PlayableVoiceNote, std::int64_t) {
    return async::Future<void>::ready();
}

async::Future<void> InlineVoiceNoteController::cycleRate(PlayableVoiceNote) { return async::Future<void>::ready(); }

QCoro::Task<void> UnavailableInlineVoiceNoteController::interrupt() { co_return; }

}  // namespace trivalo::conversations
