#pragma once

#include "features/conversations/presentation/chat/chat_page_model.h"

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class AttachmentUploadManager;
struct AttachmentUploadBatch;

// A batch of the upload manager as the chat's voice playback reads it.
ChatVoiceUploadBatch chatVoiceUploadBatch(const AttachmentUploadBatch& queued);
// The manager's staged file of the note built from `batch`, while the manager still holds that note.
std::optional<QString> stagedVoiceFileOf(AttachmentUploadManager& manager, const ChatVoiceUploadBatch& batch);

// The chat's voice playback over the signed-in session's upload manager and attachment cache: the
// player on the computer's audio output with levels from the host, the queued notes, which
// notes are downloaded, and their cached and staged files. A page keeps its own record of the
// notes it found downloaded; outside a session (or without the API services) nothing plays.
void wireVoicePlayback(ChatPageModel::Sources& s, state::ProviderContainer* process);

}  // namespace trivalo::conversations
