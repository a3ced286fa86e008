#pragma once

#include "features/conversations/domain/chat_message.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// What the chat shows in place of a message's own text while a local change to it is pending.
struct LocalMessageOverride {
    QString content;
};

// Display overrides per conversation. Nothing registers one yet, so every lookup answers none and
// the clearing paths find nothing; the chat screen already reads and listens to it, and the
// deletion paths already clear it, so both stay right once something does. Listeners hear only of
// real changes.
class LocalMessageOverrides final : public QObject {
    Q_OBJECT
public:
    std::optional<LocalMessageOverride> forMessage(const QString& conversationId, const ChatMessage& message) const;
    void remove(const QString& conversationId, const ChatMessage& message);
    void removeMissing(const QString& conversationId);
    void clearConversation(const QString& conversationId);

signals:
    void changed(const QString& conversationId);
};

// The conversations whose disappearance the screens already handled: when two open screens notice
// that the same conversation is gone, only the first shows the notice and leaves. A new
// authentication status or user starts with an empty set.
class DeletedConversationUiCoordinator {
public:
    // True only for the first claim of a non-empty id.
    bool claim(const QString& conversationId);

private:
    QSet<QString> _claimed;
};

}  // namespace trivalo::conversations
