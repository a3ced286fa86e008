/*
 * Answers override lookups with none, and lets one caller claim the handling of a vanished
 * conversation by remembering its id.
 */
#include "features/conversations/application/local_message_overrides.h"

namespace trivalo::conversations {

std::optional<LocalMessageOverride> LocalMessageOverrides::forMessage(const QString&, const ChatMessage&) const {
    return std::nullopt;
}

void LocalMessageOverrides::remove(const QString&, const ChatMessage&) {}
void LocalMessageOverrides::removeMissing(const QString&) {}
void LocalMessageOverrides::clearConversation(const QString&) {}

bool DeletedConversationUiCoordinator::claim(const QString& conversationId) {
    if (conversationId.isEmpty() || _claimed.contains(conversationId)) return false;
    // Nothing takes an id out again, so it stays claimed for the coordinator's lifetime.
    _claimed.insert(conversationId);
    return true;
}

}  // namespace trivalo::conversations
