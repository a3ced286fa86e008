#pragma once

#include "features/conversations/domain/conversation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace trivalo::conversations {

// Every Conversation value that keys a live message list, grouped by conversation id. A title or
// member change makes a new key for the same id, so removing a conversation must find all of
// them; a removed id keeps its lists inert until it is restored.
class MessageProviderKeyRegistry {
public:
    void registerKey(const Conversation& key);
    void unregisterKey(const Conversation& key);
    // Marks the id removed and hands back (and forgets) its keys, for the caller to invalidate.
    QList<Conversation> remove(const QString& conversationId);
    void restore(const QString& conversationId);
    bool isRemoved(const QString& conversationId) const;

private:
    QHash<QString, QList<Conversation>> _keys;
    QSet<QString> _removed;
};

}  // namespace trivalo::conversations
