/*
 * Decides which queued uploads are voice notes and shows them as ordinary chat messages until the
 * server's copy arrives. A batch becomes a playable attachment, that attachment is wrapped in a
 * message, and the message is placed in the list by time. The prefixed id made for the attachment
 * is also the message's id, and both the recognition of pending messages and the duplicate check
 * rely on it. The functions keep no state of their own.
 */
#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"

#include <algorithm>

namespace trivalo::conversations {

bool isQueuedVoiceNote(const ChatVoiceUploadBatch& batch) {
    return batch.items.size() == 1 && batch.text.isEmpty() && batch.items.front().file.validRecordedNote();
}

bool confirmsQueuedVoice(const ChatMessage& message, const ChatVoiceUploadBatch& batch,
                         const std::optional<QString>& currentUserId) {
    if (message.conversationId() != batch.conversationId) return false;
    if (!currentUserId || currentUserId->isEmpty() || message.senderId() != *currentUserId) return false;
    // Two empty client ids must not count as a match. A differing client id doesn't settle the
    // matter: the uploaded attachment's id can still confirm the note below.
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
    // A batch with id "b7" gives "voice-outbox:b7", the same on every call, so the note can be
    // recognised when the list is built again.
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

ChatMessage pendingVoiceMessage(const ChatVoiceUploadBatch& batch, const formatting::Instant& fallbackCreatedAt,
                                const QString& userId) {
    const PlayableVoiceNote staged = stagedVoiceAttachment(batch, fallbackCreatedAt);
    ChatMessage::Fields f;
    f.id = staged.attachment.id;
    f.clientId = batch.clientId;
    f.conversationId = batch.conversationId;
    f.senderId = userId;
    f.createdAt = staged.attachment.createdAt;
    f.attachments = {staged.attachment};
    // Every status but failed shows as pending; presentPendingVoiceNotes drops cancelled and
    // completed batches before it gets here.
    f.localStatus = batch.status == ChatVoiceUploadStatus::failed ? LocalMessageStatus::failed : LocalMessageStatus::pending;
    return ChatMessage(f);
}

// Goes by the id's form alone, so it must keep using the same prefix as stagedVoiceAttachment.
bool isPendingVoiceMessage(const ChatMessage& message) {
    return message.id().startsWith(stagedVoiceAttachmentPrefix) && message.attachments().size() == 1;
}

PendingVoiceStatus pendingVoiceStatus(ChatVoiceUploadStatus status) {
    const bool failed = status == ChatVoiceUploadStatus::failed;
    return {.failed = failed, .retryOffered = failed, .discardEnabled = status != ChatVoiceUploadStatus::creatingMessage};
}

QList<ChatMessage> presentPendingVoiceNotes(const std::vector<ChatVoiceUploadBatch>& batches,
                                            const QString& conversationId, const formatting::Instant& fallbackCreatedAt,
                                            const QList<ChatMessage>& messages, const std::optional<QString>& userId) {
    if (!userId || userId->isEmpty()) return messages;
    // QList shares its data until it is changed, so this copy costs little when no batch is added.
    QList<ChatMessage> result = messages;
    for (const ChatVoiceUploadBatch& batch : batches) {
        if (batch.conversationId != conversationId || !isQueuedVoiceNote(batch) ||
            batch.status == ChatVoiceUploadStatus::cancelled || batch.status == ChatVoiceUploadStatus::completed) {
            continue;
        }
        // Checks the given messages, not the result, for a pending copy already present or the
        // server's copy; either one would show the note twice.
        const bool listed = std::any_of(messages.begin(), messages.end(), [&](const ChatMessage& m) {
            return m.id() == stagedVoiceAttachmentPrefix + batch.id || confirmsQueuedVoice(m, batch, userId);
        });
        if (listed) continue;
        ChatMessage pending = pendingVoiceMessage(batch, fallbackCreatedAt, *userId);
        // After every message of the same time or earlier, so a note never jumps ahead of one
        // sent at the same instant.
        const std::int64_t at = pending.createdAt().microsecondsSinceEpoch();
        // Relies on messages running from oldest to newest. With times 10, 20, 20, 30, a note
        // stamped 20 goes in front of 30. Searching the result, which holds the notes already
        // added, keeps notes of equal time in batch order.
        const auto position = std::find_if(result.begin(), result.end(), [at](const ChatMessage& m) {
            return m.createdAt().microsecondsSinceEpoch() > at;
        });
        result.insert(position, std::move(pending));
    }
    return result;
}

}  // namespace trivalo::conversations
