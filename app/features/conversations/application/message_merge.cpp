/*
 * Folds copies of messages into one list, reconciling each arrival with the first entry that
 * matches it. Reconciling raises the incoming status by its receipts, chooses one copy as the base
 * and then completes it from both. User lists and reactions are united, while details such as the
 * reply target come from the incoming copy if it has them. No state is kept between calls, but
 * argument order matters: the existing copy comes first.
 */
#include "features/conversations/application/message_merge.h"

#include <algorithm>

namespace trivalo::conversations::message_merge {

namespace {

const QString localIdPrefix = QStringLiteral("local:");

// Failed is no step of progress and ranks below pending, so mostAdvancedStatus settles failures
// before it compares ranks.
int rank(LocalMessageStatus status) {
    switch (status) {
    case LocalMessageStatus::pending: return 0;
    case LocalMessageStatus::sent: return 1;
    case LocalMessageStatus::delivered: return 2;
    case LocalMessageStatus::read: return 3;
    case LocalMessageStatus::failed: break;
    }
    return -1;
}

// Keeps the order of the first list: [a, b] and [b, c] give [a, b, c].
QStringList unite(QStringList first, const QStringList& second) {
    for (const QString& id : second) {
        if (!first.contains(id)) first.append(id);
    }
    return first;
}

ChatMessage withStatus(const ChatMessage& message, LocalMessageStatus status) {
    if (message.localStatus() == status) return message;
    return message.copyWith({.localStatus = status});
}

}  // namespace

bool hasServerIdentity(const ChatMessage& message) {
    return !message.id().isEmpty() && !message.id().startsWith(localIdPrefix);
}

bool sameMessage(const ChatMessage& a, const ChatMessage& b) {
    if (hasServerIdentity(a) && hasServerIdentity(b) && a.id() == b.id()) return true;
    // A pending copy "local:c1" and its server copy "42" differ in id and meet only through the
    // shared client id c1.
    return !a.clientId().isEmpty() && a.clientId() == b.clientId();
}

LocalMessageStatus derivedStatus(const ChatMessage& message, const MergeContext& context) {
    const LocalMessageStatus own = message.localStatus();
    if (own == LocalMessageStatus::pending || own == LocalMessageStatus::failed) return own;
    const LocalMessageStatus candidate =
        context.conversation.outgoingReceipt(message, context.currentUserId)
            .value_or(hasServerIdentity(message) ? LocalMessageStatus::sent : LocalMessageStatus::pending);
    // Never lowers a status: sent with a read receipt becomes read (3 > 1), while read with a
    // delivered receipt stays read.
    return rank(candidate) > rank(own) ? candidate : own;
}

LocalMessageStatus mostAdvancedStatus(const ChatMessage& existing, const ChatMessage& incoming,
                                      const MergeContext& context) {
    const LocalMessageStatus a = derivedStatus(existing, context);
    const LocalMessageStatus b = derivedStatus(incoming, context);
    const bool aFailed = a == LocalMessageStatus::failed;
    const bool bFailed = b == LocalMessageStatus::failed;
    if (!aFailed && !bFailed) return rank(b) > rank(a) ? b : a;
    if (aFailed && bFailed) return LocalMessageStatus::failed;
    // A failed attempt yields only to a copy that proves the server holds the message.
    const ChatMessage& other = aFailed ? incoming : existing;
    const LocalMessageStatus otherStatus = aFailed ? b : a;
    if (otherStatus == LocalMessageStatus::delivered || otherStatus == LocalMessageStatus::read) return otherStatus;
    // Sent alone is not enough: beside a failed copy, a sent copy with id "local:c1" leaves the
    // result failed, while one with id "42" makes it sent.
    if (otherStatus == LocalMessageStatus::sent && hasServerIdentity(other)) return otherStatus;
    return LocalMessageStatus::failed;
}

QList<MessageReaction> mergeReactions(const QList<MessageReaction>& existing, const QList<MessageReaction>& incoming) {
    QStringList emojis;
    // Parallel to emojis: the users at index i belong to the emoji at index i, so both lists must
    // grow together.
    QList<QStringList> users;
    auto add = [&](const QList<MessageReaction>& reactions) {
        for (const MessageReaction& reaction : reactions) {
            qsizetype at = emojis.indexOf(reaction.emoji());
            if (at < 0) {
                emojis.append(reaction.emoji());
                users.append(QStringList{});
                at = emojis.size() - 1;
            }
            users[at] = unite(users[at], reaction.userIds());
        }
    };
    add(existing);
    add(incoming);
    QList<MessageReaction> merged;
    for (qsizetype i = 0; i < emojis.size(); ++i) {
        MessageReaction reaction(emojis[i], users[i]);
        if (reaction.count() > 0) merged.append(reaction);
    }
    return merged;
}

ChatMessage reconcile(const std::optional<ChatMessage>& existingCopy, const ChatMessage& incomingCopy,
                      const MergeContext& context) {
    const ChatMessage incoming = withStatus(incomingCopy, derivedStatus(incomingCopy, context));
    if (!existingCopy) return incoming;
    const ChatMessage& existing = *existingCopy;
    const bool sameId = existing.id() == incoming.id();
    // A tombstone the user already saw must not come back to life through an older copy.
    if (sameId && (existing.hiddenForMeAt() ||
                   (existing.deletedAt() && !incoming.deletedAt() && !incoming.hiddenForMeAt()))) {
        return existing;
    }
    // The incoming copy is the base unless it would replace a server copy with a local one, so a
    // late pending copy cannot overwrite server content.
    const ChatMessage& base = hasServerIdentity(existing) && !hasServerIdentity(incoming) ? existing : incoming;
    ChatMessage::Fields f = base.fields();
    // Reached only when neither copy has a server identity; the entry then keeps the id it already
    // had.
    if (base.id().startsWith(localIdPrefix)) f.id = existing.id();
    f.localStatus = mostAdvancedStatus(existing, incoming, context);
    f.deliveredTo = unite(existing.deliveredTo(), incoming.deliveredTo());
    f.readBy = unite(existing.readBy(), incoming.readBy());
    f.reactions = mergeReactions(existing.reactions(), incoming.reactions());
    if (!incoming.poll()) {
        f.poll = existing.poll();
    } else {
        f.poll = existing.poll() ? existing.poll()->merge(*incoming.poll()) : *incoming.poll();
    }
    f.liveLocationExpiresAt = incoming.liveLocationExpiresAt() ? incoming.liveLocationExpiresAt()
                                                               : existing.liveLocationExpiresAt();
    f.liveLocationStoppedAt = incoming.liveLocationStoppedAt() ? incoming.liveLocationStoppedAt()
                                                               : existing.liveLocationStoppedAt();
    if (base.isTombstone()) {
        f.contactCard.reset();
    } else {
        // A missing card is filled from the existing copy only under the same id. When a server
        // copy replaces a placeholder, its lack of a card stands. The status reply below follows
        // this rule, but the reply target is carried over for differing ids too.
        f.contactCard = incoming.contactCard() || !sameId ? incoming.contactCard() : existing.contactCard();
    }
    f.replyTo = incoming.replyTo() ? incoming.replyTo() : existing.replyTo();
    f.statusReply = incoming.statusReply() || !sameId ? incoming.statusReply() : existing.statusReply();
    return ChatMessage(std::move(f));
}

QList<ChatMessage> sortChronologically(QList<ChatMessage> messages) {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt() < b.createdAt(); });
    return messages;
}

QList<ChatMessage> mergeMessages(const QList<ChatMessage>& first, const QList<ChatMessage>& second,
                                 const MergeContext& context) {
    QList<ChatMessage> result;
    auto walk = [&](const QList<ChatMessage>& messages) {
        for (const ChatMessage& message : messages) {
            // Searches the entries reconciled so far, so duplicates within one list collapse as
            // well. Once "local:c1" has become "42", a later copy with id 42 and no client id
            // still finds it.
            auto found = std::find_if(result.begin(), result.end(),
                                      [&](const ChatMessage& entry) { return sameMessage(entry, message); });
            if (found == result.end()) {
                result.append(reconcile(std::nullopt, message, context));
            } else {
                *found = reconcile(*found, message, context);
            }
        }
    };
    walk(first);
    walk(second);
    // Sorted last, because reconciling can replace an entry's creation time.
    return sortChronologically(std::move(result));
}

}  // namespace trivalo::conversations::message_merge
