#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"

namespace trivalo::conversations {

bool isQueuedVoiceNote(const ChatVoiceUploadBatch& batch) {
    return batch.items.size() == 1 && batch.text.isEmpty() && batch.items.front().file.validRecordedNote();
}

bool confirmsQueuedVoice(const ChatMessage& message, const ChatVoiceUploadBatch& batch,
                         const std::optional<QString>& currentUserId) {
    if (message.conversationId() != batch.conversationId) return false;
    if (!currentUserId || currentUserId->isEmpty() || message.senderId() != *currentUserId) return false;
    if (!batch.clientId.isEmpty() && message.clientId() == batch.clientId) return true;
    if (batch.items.empty() || !batch.items.front().uploadedAttachmentId) return false;
    const QString& uploaded = *batch.items.front().uploadedAttachmentId;
    if (uploaded.isEmpty()) return false;
    for (const Attachment& attachment : message.attachments()) {
        if (attachment.id == uploaded) return true;
    }
    return false;
}

PlayableVoiceNote stagedVoiceAttachment(const ChatVoiceUploadBatch& batch, const formatting::Instant& fallbackCreatedAt) {
    PlayableVoiceNote note;
    const formatting::Instant created = batch.createdAt.value_or(fallbackCreatedAt);
    Attachment& a = note.attachment;
    a.id = stagedVoiceAttachmentPrefix + batch.id;
    a.kind = AttachmentKind::audio;
    a.status = AttachmentStatus::attached;
    a.voiceNote = true;
    a.createdAt = created;
    a.updatedAt = created;
    if (!batch.items.empty()) {
        const PickedAttachmentFile& file = batch.items.front().file;
        a.fileName = file.name;
        a.mimeType = file.mimeType;
        a.size = file.size;
        a.duration = file.durationMs;
    }
    note.stagedBatch = batch;
    return note;
}

}  // namespace trivalo::conversations
