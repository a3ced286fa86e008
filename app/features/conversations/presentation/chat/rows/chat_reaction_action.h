#pragma once

#include "features/conversations/domain/message_reaction.h"

#include <QList>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// What a tap on a reaction badge does; the page carries it out through the controller.
enum class ChatReactionAction {
    // The message is still the outbox's: the server has nothing to react to yet.
    none,
    toggleSelection,
    removeOwn,
    // Sets the user's reaction to the badge's emoji (replacing any other of theirs).
    addOrReplace,
};

// `userId`: the signed-in user's id, else the controller's current user's.
ChatReactionAction chatReactionAction(bool hasOutboxRecord, bool selecting, const std::optional<QString>& userId,
                                      const MessageReaction& reaction);

// The same for a badge named by its emoji (the delegate only knows that); an emoji the message
// no longer carries counts as nobody's.
ChatReactionAction chatReactionAction(bool hasOutboxRecord, bool selecting, const std::optional<QString>& userId,
                                      const QList<MessageReaction>& reactions, const QString& emoji);

}  // namespace trivalo::conversations
