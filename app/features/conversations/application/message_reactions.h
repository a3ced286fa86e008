#pragma once

#include "features/conversations/domain/chat_message.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace trivalo::conversations {

// Reactions remembered per conversation. Nothing records one yet, so the forgetting calls of the
// deletion paths change nothing; they are made all the same so they stay right once something does.
class MessageReactions final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString messageId;
        QString clientId;
        QString emoji;
    };

    // Forgets the reactions of a deleted message.
    void clear(const QString& conversationId, const ChatMessage& message);
    void clearConversation(const QString& conversationId);

signals:
    void changed(const QString& conversationId);

private:
    QHash<QString, QList<Entry>> _entries;
};

}  // namespace trivalo::conversations
