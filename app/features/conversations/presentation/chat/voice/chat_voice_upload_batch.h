#pragma once

#include "base/instant.h"
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/picked_attachment_file.h"

#include <QString>

#include <optional>
#include <vector>

namespace trivalo::conversations {

// One batch of the attachment upload queue as the chat's voice playback reads it. The queue
// itself belongs to the uploads; the page hands its batches over in this form.
struct ChatVoiceUploadItem {
    QString id;
    PickedAttachmentFile file;
    double progress = 0;
    std::optional<QString> uploadedAttachmentId;
    friend bool operator==(const ChatVoiceUploadItem&, const ChatVoiceUploadItem&) = default;
};

enum class ChatVoiceUploadStatus { pending, uploading, creatingMessage, completed, failed, cancelled };

struct ChatVoiceUploadBatch {
    QString id;
    QString conversationId;
    QString clientId;
    QString text;
    std::vector<ChatVoiceUploadItem> items;
    ChatVoiceUploadStatus status = ChatVoiceUploadStatus::pending;
    std::optional<formatting::Instant> createdAt;
    friend bool operator==(const ChatVoiceUploadBatch&, const ChatVoiceUploadBatch&) = default;
};

// Exactly one item, no text, and that item is a note the app could have recorded.
bool isQueuedVoiceNote(const ChatVoiceUploadBatch& batch);

// The message is the server's copy of the queued note: in the batch's conversation, sent by the
// user, and carrying the batch's client id or the attachment id its item was uploaded as.
bool confirmsQueuedVoice(const ChatMessage& message, const ChatVoiceUploadBatch& batch,
                         const std::optional<QString>& currentUserId);

inline const QString stagedVoiceAttachmentPrefix = QStringLiteral("voice-outbox:");

// A note the inline player can be asked to play: an attachment of a message, or an own note still
// in the upload queue (then `stagedBatch` is the batch it was built from and the attachment's id
// is "voice-outbox:" + the batch id).
struct PlayableVoiceNote {
    Attachment attachment;
    std::optional<ChatVoiceUploadBatch> stagedBatch;

    bool staged() const { return stagedBatch.has_value(); }
    friend bool operator==(const PlayableVoiceNote&, const PlayableVoiceNote&) = default;
};

// The playable form of a queued note (a batch with one item), stamped with the batch's creation
// time or, without one, `fallbackCreatedAt`.
PlayableVoiceNote stagedVoiceAttachment(const ChatVoiceUploadBatch& batch, const formatting::Instant& fallbackCreatedAt);

// A message standing for a queued note in the list: the staged attachment's id as its id, the
// batch's client id, no text, pending (failed once the batch failed), stamped like the note.
ChatMessage pendingVoiceMessage(const ChatVoiceUploadBatch& batch, const formatting::Instant& fallbackCreatedAt,
                                const QString& userId);
bool isPendingVoiceMessage(const ChatMessage& message);

// What the status button of a queued note shows and its menu offers. Only a failed upload can be
// tried again; while the server creates the message the note can no longer be taken back.
struct PendingVoiceStatus {
    bool failed = false;
    bool retryOffered = false;
    bool discardEnabled = true;
    friend bool operator==(const PendingVoiceStatus&, const PendingVoiceStatus&) = default;
};
PendingVoiceStatus pendingVoiceStatus(ChatVoiceUploadStatus status);

// The messages with one pending voice message put in time order for each queued note of the
// conversation that is neither cancelled nor completed and that no message confirms yet; the very
// same list (shared, never copied) when there is none (or nobody signed in).
QList<ChatMessage> presentPendingVoiceNotes(const std::vector<ChatVoiceUploadBatch>& batches,
                                            const QString& conversationId, const formatting::Instant& fallbackCreatedAt,
                                            const QList<ChatMessage>& messages, const std::optional<QString>& userId);

}  // namespace trivalo::conversations
