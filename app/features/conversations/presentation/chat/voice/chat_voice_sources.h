#pragma once

#include "features/conversations/presentation/chat/chat_page_model.h"

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class ChatUploadQueue;
struct ChatUploadQueueBatch;

// A batch of the upload queue as the chat's voice playback reads it.
ChatVoiceUploadBatch chatVoiceUploadBatch(const ChatUploadQueueBatch& queued);
// The queue's staged file of the note built from `batch`, while the queue still holds that note.
std::optional<QString> stagedVoiceFileOf(ChatUploadQueue& queue, const ChatVoiceUploadBatch& batch);

// The chat's voice playback over the signed-in session's upload queue and attachment cache: the
// player on the computer's audio output with levels from the host, the queued notes, which
// notes are downloaded, and their cached and staged files. A page keeps its own record of the
// notes it found downloaded; outside a session (or without the API services) nothing plays.
void wireVoicePlayback(ChatPageModel::Sources& s, state::ProviderContainer* process);

}  // namespace trivalo::conversations
