#pragma once

#include "features/conversations/domain/chat_message.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace trivalo::conversations {

// One pin: the pinned message's id and client id as they were when it was pinned.
struct PinnedMessageReference {
    QString messageId;
    QString clientId;

    static PinnedMessageReference of(const ChatMessage& message) { return {message.id(), message.clientId()}; }
    // By a non-empty client id, else by id: a message pinned while it was an unconfirmed local
    // copy stays pinned when the server copy with the same client id replaces it.
    bool matches(const ChatMessage& message) const;

    friend bool operator==(const PinnedMessageReference&, const PinnedMessageReference&) = default;
};

// The chat's pins, per conversation in the order they were pinned. A local decoration only:
// nothing of it reaches the server or the disk. A conversation never keeps an empty list.
class PinnedMessages final : public QObject {
    Q_OBJECT
public:
    // Pins the message unless the conversation has a pin matching it, which it then removes.
    void toggle(const QString& conversationId, const ChatMessage& message);
    bool isPinned(const QString& conversationId, const ChatMessage& message) const;
    // A copy, in pin order.
    QList<PinnedMessageReference> forConversation(const QString& conversationId) const {
        return _pins.value(conversationId);
    }
    void remove(const QString& conversationId, const ChatMessage& message);
    // Keeps only the pins that match one of `messages`.
    void removeMissing(const QString& conversationId, const QList<ChatMessage>& messages);
    void clearConversation(const QString& conversationId);

signals:
    void changed(const QString& conversationId);

private:
    QHash<QString, QList<PinnedMessageReference>> _pins;
};

}  // namespace trivalo::conversations
