#pragma once

#include "features/conversations/domain/chat_message.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace trivalo::conversations {

// Messages whose attachments exist only on this computer so far (sent files still uploading or
// received files kept locally), per conversation.
class LocalMessageAttachments final : public QObject {
    Q_OBJECT
public:
    void add(const QString& conversationId, const ChatMessage& message);
    // A copy: callers keep it across later changes.
    QList<ChatMessage> messagesFor(const QString& conversationId) const { return _messages.value(conversationId); }
    void remove(const QString& conversationId, const ChatMessage& message);
    void clearConversation(const QString& conversationId);

signals:
    void changed(const QString& conversationId);

private:
    QHash<QString, QList<ChatMessage>> _messages;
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
