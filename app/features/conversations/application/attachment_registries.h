#pragma once

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/local_attachment.h"
#include "features/conversations/domain/message_reference.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// The messages the local mode made on this device with a simulated attachment, and the attachment
// of each, per conversation. Nothing is stored: a restart forgets them all. A message is known by
// its reference, so the copy the chat shows and the one recorded match through their client id.
class LocalMessageAttachments final : public QObject {
    Q_OBJECT
public:
    // Records the message once (kept in creation order) and gives it this attachment, replacing
    // one it had.
    void addMessage(const ChatMessage& message, const LocalAttachment& attachment);
    std::optional<LocalAttachment> forMessage(const QString& conversationId, const ChatMessage& message) const;
    // A copy: callers keep it across later changes.
    QList<ChatMessage> messagesFor(const QString& conversationId) const { return _messages.value(conversationId); }
    void remove(const QString& conversationId, const ChatMessage& message);
    void clearConversation(const QString& conversationId);

signals:
    // Only when something may have changed: a remove or clear that found nothing stays silent.
    void changed(const QString& conversationId);

private:
    struct Entry {
        MessageReference reference;
        LocalAttachment attachment;
    };
    void put(const QString& conversationId, const ChatMessage& message, const LocalAttachment& attachment);

    QHash<QString, QList<ChatMessage>> _messages;
    QHash<QString, QList<Entry>> _entries;
};

// The queued attachment uploads, as far as other parts of the app need them: which batch belongs
// to which conversation, and cancelling one. The upload manager that will run them replaces the
// in-memory queue (which runs nothing) through its provider.
struct AttachmentUploadBatchRef {
    QString id;
    QString conversationId;
};

class AttachmentUploadBatches {
public:
    virtual ~AttachmentUploadBatches() = default;
    virtual QList<AttachmentUploadBatchRef> batches() const = 0;
    virtual void cancel(const QString& batchId) = 0;
};

class InMemoryAttachmentUploadBatches final : public AttachmentUploadBatches {
public:
    void add(AttachmentUploadBatchRef batch) { _batches.append(std::move(batch)); }
    QList<AttachmentUploadBatchRef> batches() const override { return _batches; }
    void cancel(const QString& batchId) override;

private:
    QList<AttachmentUploadBatchRef> _batches;
};

}  // namespace trivalo::conversations
