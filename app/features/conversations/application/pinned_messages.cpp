/*
 * Keeps the pins of each conversation as a list in a hash and compares pins with messages through
 * PinnedMessageReference::matches. The changing methods emit changed only after the hash really
 * changed, and they drop a conversation's entry together with its last pin.
 */
#include "features/conversations/application/pinned_messages.h"

#include <algorithm>

namespace trivalo::conversations {

// A pin holding client id "c1" and message id "a" matches a message with client id "c1" and id
// "b". Once a pin has a client id, an equal message id alone is not enough.
bool PinnedMessageReference::matches(const ChatMessage& message) const {
    if (!clientId.isEmpty()) return clientId == message.clientId();
    return message.id() == messageId;
}

void PinnedMessages::toggle(const QString& conversationId, const ChatMessage& message) {
    // Creates the list for a conversation without pins; the append below then fills it. The
    // reference points into the hash and must not be used after the entry is removed.
    QList<PinnedMessageReference>& pins = _pins[conversationId];
    const auto found = std::find_if(pins.begin(), pins.end(),
                                    [&](const PinnedMessageReference& pin) { return pin.matches(message); });
    if (found == pins.end()) {
        pins.append(PinnedMessageReference::of(message));
    } else {
        pins.erase(found);
        if (pins.isEmpty()) _pins.remove(conversationId);
    }
    emit changed(conversationId);
}

bool PinnedMessages::isPinned(const QString& conversationId, const ChatMessage& message) const {
    const auto found = _pins.constFind(conversationId);
    if (found == _pins.constEnd()) return false;
    return std::any_of(found->begin(), found->end(),
                       [&](const PinnedMessageReference& pin) { return pin.matches(message); });
}

void PinnedMessages::remove(const QString& conversationId, const ChatMessage& message) {
    const auto found = _pins.find(conversationId);
    if (found == _pins.end()) return;
    if (found->removeIf([&](const PinnedMessageReference& pin) { return pin.matches(message); }) == 0) return;
    if (found->isEmpty()) _pins.erase(found);
    emit changed(conversationId);
}

void PinnedMessages::removeMissing(const QString& conversationId, const QList<ChatMessage>& messages) {
    const auto found = _pins.find(conversationId);
    if (found == _pins.end()) return;
    const qsizetype dropped = found->removeIf([&](const PinnedMessageReference& pin) {
        // With an empty `messages` no pin finds a match, so the conversation loses them all.
        return std::none_of(messages.begin(), messages.end(), [&](const ChatMessage& m) { return pin.matches(m); });
    });
    if (dropped == 0) return;
    if (found->isEmpty()) _pins.erase(found);
    emit changed(conversationId);
}

void PinnedMessages::clearConversation(const QString& conversationId) {
    if (_pins.remove(conversationId) > 0) emit changed(conversationId);
}

}  // namespace trivalo::conversations
