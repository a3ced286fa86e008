#pragma once

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"

#include <QList>
#include <QString>

#include <optional>

// How copies of one message meet in an open chat: the pending copy the screen made, the server's
// answer, a realtime event, a re-read of the history. Whatever the order of arrival, the list must
// show each message once, with the most advanced delivery state any copy knows of.
namespace trivalo::conversations::message_merge {

// Who is looking: the receipt marks of a message depend on the conversation and the current user.
struct MergeContext {
    const Conversation& conversation;
    std::optional<QString> currentUserId;
};

// A server identity: an id that is neither empty nor a local placeholder ("local:" + client id).
bool hasServerIdentity(const ChatMessage& message);

// Two server copies with one id, else an equal non-empty client id (`a`'s client id decides).
bool sameMessage(const ChatMessage& a, const ChatMessage& b);

// The message's own status raised to what its receipt marks (or its server identity) prove.
// Pending and failed stay as they are: only the sender knows how that attempt ended.
LocalMessageStatus derivedStatus(const ChatMessage& message, const MergeContext& context);

// The status two copies settle on, on their derived statuses, the existing copy first.
LocalMessageStatus mostAdvancedStatus(const ChatMessage& existing, const ChatMessage& incoming,
                                      const MergeContext& context);

// Per emoji, in order of first appearance, the union of both copies' users; emojis left without
// users are dropped.
QList<MessageReaction> mergeReactions(const QList<MessageReaction>& existing, const QList<MessageReaction>& incoming);

// The one copy that replaces `existing` (absent: the incoming copy alone) when `incoming` arrives.
ChatMessage reconcile(const std::optional<ChatMessage>& existing, const ChatMessage& incoming,
                      const MergeContext& context);

// Ascending creation instant; equal instants keep their input order.
QList<ChatMessage> sortChronologically(QList<ChatMessage> messages);

// `first` then `second` walked into one list, each message reconciled into the first entry that is
// the same message, then sorted.
QList<ChatMessage> mergeMessages(const QList<ChatMessage>& first, const QList<ChatMessage>& second,
                                 const MergeContext& context);

}  // namespace trivalo::conversations::message_merge
