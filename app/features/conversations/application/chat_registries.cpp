/*
 * Keeps drafts, stars and pins in memory per conversation and signals changes with the
 * conversation id. Draft keys may carry an owner prefix, which idFor() strips or rejects before
 * the map is touched; stars and pins take the conversation id as given. A set or list emptied by
 * removing its last message is erased.
 */
#include "features/conversations/application/chat_registries.h"

namespace trivalo::conversations {

namespace {

// The guard matters because a message may have an empty id or client id, which an empty reference
// would otherwise match.
bool refersTo(const QString& reference, const ChatMessage& message) {
    if (reference.isEmpty()) return false;
    return reference == message.id() || reference == message.clientId();
}

}  // namespace

std::shared_ptr<ConversationDrafts> ConversationDrafts::locked() {
    auto drafts = std::make_shared<ConversationDrafts>();
    drafts->_locked = true;
    return drafts;
}

// With the prefix "h|w|u1|3|", the key "h|w|u1|3|c9" gives "c9", a bare "c9" stays as it is, and
// "h|w|u2|3|c9" gives none, so another owner's key does not reach these texts. A key equal to the
// prefix names no conversation and gives none too.
std::optional<QString> ConversationDrafts::idFor(const QString& key) const {
    if (_locked || key.isEmpty()) return std::nullopt;
    if (!_prefix || !key.contains(u'|')) return key;
    if (key.size() > _prefix->size() && key.startsWith(*_prefix)) return key.mid(_prefix->size());
    return std::nullopt;
}

QString ConversationDrafts::textFor(const QString& key) const {
    const std::optional<QString> id = idFor(key);
    return id ? _texts.value(*id) : QString();
}

void ConversationDrafts::update(const QString& key, const QString& text) {
    const std::optional<QString> id = idFor(key);
    if (!id) return;
    if (text.isEmpty()) {
        // Emptying a draft that was not there changes nothing, so no signal is sent.
        if (_texts.remove(*id) == 0) return;
    } else {
        auto found = _texts.find(*id);
        if (found != _texts.end() && *found == text) return;
        _texts.insert(*id, text);
    }
    emit changed(*id);
}

void ConversationDrafts::clear(const QString& key) {
    const std::optional<QString> id = idFor(key);
    if (!id) return;
    _texts.remove(*id);
    // Sent even when no draft was stored, unlike update() with an empty text.
    emit changed(*id);
}

// The closing bar keeps generations apart: without it, a prefix ending in "|1" would also match
// the keys of generation 12.
QString conversationDraftPrefix(const config::AppEnvironment& environment,
                                const auth::StoredAuthenticatedSession& owner) {
    return environment.apiBaseUrl.toString() + u'|' + environment.wsUrl.toString() + u'|' + owner.userId + u'|' +
           QString::number(owner.generation) + u'|';
}

QString localConversationDraftKey(const config::AppEnvironment& environment,
                                  const auth::StoredAuthenticatedSession& owner, const QString& conversationId) {
    return conversationDraftPrefix(environment, owner) + conversationId;
}

void StarredMessages::star(const QString& conversationId, const ChatMessage& message) {
    if (message.id().isEmpty()) return;
    // operator[] creates a missing set, so the id test has to come first or a refused message
    // would leave an empty entry.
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
    // Compares with both ids, so a pin made under the client id is still found once the message
    // has an id.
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
