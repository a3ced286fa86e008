#include "features/conversations/application/chat_registries.h"

namespace trivalo::conversations {

namespace {

bool refersTo(const QString& reference, const ChatMessage& message) {
    if (reference.isEmpty()) return false;
    return reference == message.id() || reference == message.clientId();
}

}  // namespace

void ConversationDrafts::update(const QString& key, const QString& text) {
    if (text.isEmpty()) {
        if (_texts.remove(key) == 0) return;
    } else {
        auto found = _texts.find(key);
        if (found != _texts.end() && *found == text) return;
        _texts.insert(key, text);
    }
    emit changed(key);
}

void ConversationDrafts::clear(const QString& key) {
    _texts.remove(key);
    emit changed(key);
}

QString localConversationDraftKey(const QString& environmentId, const auth::AuthenticatedSessionIdentity& identity,
                                  const QString& conversationId) {
    return environmentId + u'|' + identity.userId + u'|' + QString::number(identity.generation) + u'|' +
           conversationId;
}

void StarredMessages::star(const QString& conversationId, const ChatMessage& message) {
    if (message.id().isEmpty()) return;
    QSet<QString>& ids = _ids[conversationId];
    if (ids.contains(message.id())) return;
    ids.insert(message.id());
    emit changed(conversationId);
}

bool StarredMessages::isStarred(const QString& conversationId, const ChatMessage& message) const {
    return !message.id().isEmpty() && _ids.value(conversationId).contains(message.id());
}

void StarredMessages::remove(const QString& conversationId, const ChatMessage& message) {
    auto found = _ids.find(conversationId);
    if (found == _ids.end() || !found->remove(message.id())) return;
    if (found->isEmpty()) _ids.erase(found);
    emit changed(conversationId);
}

void StarredMessages::clearConversation(const QString& conversationId) {
    if (_ids.remove(conversationId) > 0) emit changed(conversationId);
}

void PinnedMessages::pin(const QString& conversationId, const ChatMessage& message) {
    const QString reference = message.id().isEmpty() ? message.clientId() : message.id();
    if (reference.isEmpty()) return;
    QStringList& refs = _refs[conversationId];
    if (refs.contains(reference)) return;
    refs.append(reference);
    emit changed(conversationId);
}

void PinnedMessages::remove(const QString& conversationId, const ChatMessage& message) {
    auto found = _refs.find(conversationId);
    if (found == _refs.end()) return;
    const qsizetype dropped = found->removeIf([&](const QString& ref) { return refersTo(ref, message); });
    if (found->isEmpty()) _refs.erase(found);
    if (dropped > 0) emit changed(conversationId);
}

void PinnedMessages::clearConversation(const QString& conversationId) {
    _refs.remove(conversationId);
    emit changed(conversationId);
}

void MessageReactions::clear(const QString&, const ChatMessage&) {}
void MessageReactions::clearConversation(const QString&) {}
void MessageReplies::clearForMessage(const QString&, const ChatMessage&) {}
void MessageReplies::clearConversation(const QString&) {}

}  // namespace trivalo::conversations
