#include "features/conversations/presentation/chat/voice/inline_voice_note_controller.h"

namespace trivalo::conversations {

QCoro::Task<void> UnavailableInlineVoiceNoteController::interrupt() { co_return; }

}  // namespace trivalo::conversations
