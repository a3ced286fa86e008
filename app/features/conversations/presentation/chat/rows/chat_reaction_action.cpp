/*
 * Picks the result of a tap on a reaction badge by fixed precedence: outbox state, then selection
 * mode, then whether the user already reacted.
 */
#include "features/conversations/presentation/chat/rows/chat_reaction_action.h"

namespace trivalo::conversations {

ChatReactionAction chatReactionAction(bool hasOutboxRecord, bool selecting, const std::optional<QString>& userId,
                                      const MessageReaction& reaction) {
    if (hasOutboxRecord) return ChatReactionAction::none;
    if (selecting) return ChatReactionAction::toggleSelection;
    // Without a non-empty user id no reaction counts as the user's own, so the tap falls through
    // to addOrReplace.
    if (userId && !userId->isEmpty() && reaction.isBy(*userId)) return ChatReactionAction::removeOwn;
    return ChatReactionAction::addOrReplace;
}

ChatReactionAction chatReactionAction(bool hasOutboxRecord, bool selecting, const std::optional<QString>& userId,
                                      const QList<MessageReaction>& reactions, const QString& emoji) {
    for (const MessageReaction& reaction : reactions) {
        if (reaction.emoji() == emoji) return chatReactionAction(hasOutboxRecord, selecting, userId, reaction);
    }
    // An emoji missing from the list still passes the outbox and selection checks first.
    return chatReactionAction(hasOutboxRecord, selecting, userId, MessageReaction(emoji, {}));
}

}  // namespace trivalo::conversations
