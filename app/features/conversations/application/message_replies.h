#pragma once

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/message_reply.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace trivalo::conversations {

// Reply links remembered per conversation. Nothing records one yet, so the forgetting calls of the
// deletion paths change nothing; they are made all the same so they stay right once something does.
class MessageReplies final : public QObject {
    Q_OBJECT
public:
    // A link from one message to the message it answers.
    struct Entry {
        QString messageId;
        QString clientId;
        MessageReply reply;
    };

    // Forgets the links of a deleted message.
    void clearForMessage(const QString& conversationId, const ChatMessage& message);
    void clearConversation(const QString& conversationId);

signals:
    void changed(const QString& conversationId);

private:
    QHash<QString, MessageReply> _current;
    QHash<QString, QList<Entry>> _entries;
};

}  // namespace trivalo::conversations
