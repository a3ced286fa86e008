/*
 * Keeps the Conversation values registered under each id and a separate set of removed ids.
 * Registration checks that set first, so an id given to remove takes no new keys until restore is
 * called.
 */
#include "features/conversations/application/message_provider_key_registry.h"

namespace trivalo::conversations {

void MessageProviderKeyRegistry::registerKey(const Conversation& key) {
    if (_removed.contains(key.id)) return;
    QList<Conversation>& keys = _keys[key.id];
    if (!keys.contains(key)) keys.append(key);
}

void MessageProviderKeyRegistry::unregisterKey(const Conversation& key) {
    auto found = _keys.find(key.id);
    if (found == _keys.end()) return;
    found->removeAll(key);
    // An id whose last key is gone loses its hash entry too.
    if (found->isEmpty()) _keys.erase(found);
}

QList<Conversation> MessageProviderKeyRegistry::remove(const QString& conversationId) {
    _removed.insert(conversationId);
    return _keys.take(conversationId);
}

void MessageProviderKeyRegistry::restore(const QString& conversationId) { _removed.remove(conversationId); }

bool MessageProviderKeyRegistry::isRemoved(const QString& conversationId) const {
    return _removed.contains(conversationId);
}

}  // namespace trivalo::conversations
