/*
 * Holds the rules of message selection as functions without shared state: which messages may be
 * selected or forwarded, which selected keys still stand, what text is copied and where a forward
 * may go. Selected keys are the identities given by inChatSearchIdentity, so both functions that
 * take them must derive them the same way. offeredForwardDestinations builds the list that
 * forwardDestination later searches for a chosen id.
 */
#include "features/conversations/presentation/chat/selection/message_selection_rules.h"

#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <QRegularExpression>

#include <algorithm>

namespace trivalo::conversations {

// Stricter than selectableChatMessage: a poll, for instance, can be selected and copied but not
// forwarded. Of the local statuses only pending is refused here.
bool forwardableChatMessage(const ChatMessage& message, const QString& conversationId, bool inOutbox) {
    if (inOutbox || message.conversationId() != conversationId) return false;
    if (message.poll() || message.liveLocationExpiresAt() || message.contactCard()) return false;
    if (message.localStatus() == LocalMessageStatus::pending) return false;
    if (message.deletedAt() || message.hiddenForMeAt()) return false;
    // Text of spaces alone is not enough, but one attachment is, even without any text.
    return !message.content().trimmed().isEmpty() || !message.attachments().isEmpty();
}

bool selectableChatMessage(const ChatMessage& message, bool deleted, bool inOutbox) {
    return !deleted && !message.deletedAt() && !inOutbox;
}

QList<ChatMessage> selectedChatMessages(const QList<ChatMessage>& presented, const QSet<QString>& selectedKeys,
                                        const std::function<bool(const ChatMessage&)>& inOutbox) {
    struct Keyed {
        QString key;
        ChatMessage message;
    };
    std::vector<Keyed> kept;
    for (const ChatMessage& message : presented) {
        const QString key = inChatSearchIdentity(message);
        if (!selectedKeys.contains(key) || message.hiddenForMeAt() || message.deletedAt()) continue;
        if (inOutbox && inOutbox(message)) continue;
        kept.push_back({key, message});
    }
    // The order comes from creation time and then key, not from the order presented; messages
    // equal in both keep their presented order.
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        const std::int64_t at = a.message.createdAt().microsecondsSinceEpoch();
        const std::int64_t bt = b.message.createdAt().microsecondsSinceEpoch();
        if (at != bt) return at < bt;
        return a.key < b.key;
    });
    QList<ChatMessage> out;
    out.reserve(qsizetype(kept.size()));
    for (const Keyed& k : kept) out.append(k.message);
    return out;
}

// A key is invalid when its message is hidden, deleted or no longer presented, so an empty list
// makes every selected key invalid. The outbox is not considered: such a message keeps its key,
// though selectedChatMessages can leave it out.
QSet<QString> invalidSelectedKeys(const QList<ChatMessage>& presented, const QSet<QString>& selectedKeys) {
    QSet<QString> valid;
    for (const ChatMessage& message : presented) {
        if (!message.hiddenForMeAt() && !message.deletedAt()) valid.insert(inChatSearchIdentity(message));
    }
    QSet<QString> invalid;
    for (const QString& key : selectedKeys) {
        if (!valid.contains(key)) invalid.insert(key);
    }
    return invalid;
}

QString selectionCopyText(const QList<ChatMessage>& messages,
                          const std::function<std::optional<QString>(const ChatMessage&)>& localCopyText) {
    QStringList texts;
    texts.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        std::optional<QString> local = localCopyText ? localCopyText(message) : std::nullopt;
        // A local text replaces the content whenever it is present, even if empty. Empty texts
        // still take their place in the join, so "a", "" and "b" are copied with four line breaks
        // between a and b.
        texts.append(local ? *local : message.content());
    }
    return texts.join(QStringLiteral("\n\n"));
}

// The open conversation is added at the end only when it is not listed, so it is offered once, and
// an empty list still offers it.
QList<Conversation> offeredForwardDestinations(const QList<Conversation>& listed, const Conversation& open) {
    QList<Conversation> offered = listed;
    const bool listsOpen =
        std::any_of(listed.cbegin(), listed.cend(), [&](const Conversation& c) { return c.id == open.id; });
    if (!listsOpen) offered.append(open);
    return offered;
}

// The open conversation is matched first, so it resolves even if the list lacks it, and the caller
// gets the copy it passed in. An id found nowhere gives nullopt.
std::optional<Conversation> forwardDestination(const QString& destinationId, const Conversation& open,
                                               const QList<Conversation>& offered) {
    if (destinationId == open.id) return open;
    for (const Conversation& c : offered) {
        if (c.id == destinationId) return c;
    }
    return std::nullopt;
}

// Takes 24 hexadecimal digits in either case; an empty id, 23 digits or a letter such as "g"
// fails. The pattern is static so it is built once rather than for every message.
bool isServerMessageId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[a-fA-F0-9]{24}$"));
    return pattern.match(id).hasMatch();
}

}  // namespace trivalo::conversations
