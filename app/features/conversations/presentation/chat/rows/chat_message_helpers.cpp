/*
 * Settles which messages an open chat shows and answers the questions its rows ask about them.
 * visibleChatMessages makes the list, and most of the other functions read a list or a single
 * message without keeping state. ReplyTargets stores positions, so it fits only the list it was
 * built from. The last two functions check their conditions at once but leave the work to a
 * callback after the frame.
 */
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"

#include "core/async/scheduler.h"
#include "features/conversations/application/local_outbox_helpers.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <QObject>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace trivalo::conversations {
namespace {

// Counted in microseconds like the gap it is compared with: 5 * 60 * 1000 * 1000 = 300,000,000.
constexpr std::int64_t kGroupBlockGapMicroseconds = 5LL * 60 * 1000 * 1000;
constexpr std::int64_t kInlineVoiceNoteMaxBytes = 10LL * 1024 * 1024;

}  // namespace

QList<ChatMessage> visibleChatMessages(const QList<ChatMessage>& controllerMessages,
                                       const VisibleMessagesSources& sources) {
    if (sources.localHistoryInUse) {
        if (!sources.outbox) return controllerMessages;
        return mergeLocalOutbox(*sources.outbox, sources.conversationId, controllerMessages);
    }
    QSet<QString> confirmedClients;
    confirmedClients.reserve(controllerMessages.size());
    for (const ChatMessage& message : controllerMessages) {
        // A server copy is keyed by its server id and a local one without such an id by its client
        // id, so put() alone would not see that they are the same message. This set makes the
        // match by sender and client id.
        if (!message.clientId().isEmpty()) confirmedClients.insert(inChatSearchClientIdentity(message));
    }
    // One slot per search identity in first-seen order; a later copy takes the slot of the first.
    std::vector<ChatMessage> kept;
    QHash<QString, std::size_t> placeOf;
    kept.reserve(std::size_t(controllerMessages.size() + sources.localAttachmentMessages.size()));
    auto put = [&](const ChatMessage& message) {
        const QString key = inChatSearchIdentity(message);
        const auto found = placeOf.constFind(key);
        if (found != placeOf.constEnd()) {
            // The newer copy takes over the slot, so the order of first appearance stays as it
            // was.
            kept[*found] = message;
        } else {
            placeOf.insert(key, kept.size());
            kept.push_back(message);
        }
    };
    for (const ChatMessage& message : sources.localAttachmentMessages) {
        if (!confirmedClients.contains(inChatSearchClientIdentity(message))) put(message);
    }
    // Added after the local messages, so that the controller's copy replaces a local one with the
    // same search identity.
    for (const ChatMessage& message : controllerMessages) put(message);
    // Stable, so messages with equal times keep the order in which they were put, local
    // attachments first.
    std::stable_sort(kept.begin(), kept.end(), [](const ChatMessage& a, const ChatMessage& b) {
        return a.createdAt() < b.createdAt();
    });
    return QList<ChatMessage>(kept.begin(), kept.end());
}

bool isDeletedChatMessage(const ChatMessage& message) { return message.deletedAt().has_value(); }

QString chatMessageContent(const ChatMessage& message, const std::optional<LocalMessageOverride>& override) {
    return override ? override->content : message.content();
}

bool startsGroupMessageBlock(const QList<ChatMessage>& messages, qsizetype index,
                             const std::optional<QString>& currentUserId) {
    // An index outside the list also counts as a block start, which keeps the reads at index and
    // index - 1 in range.
    if (index <= 0 || index >= messages.size()) return true;
    const ChatMessage& message = messages[index];
    const ChatMessage& previous = messages[index - 1];
    if (isOwnChatMessage(message, currentUserId) || isOwnChatMessage(previous, currentUserId)) return true;
    if (previous.senderId() != message.senderId()) return true;
    if (isDeletedChatMessage(previous) || isDeletedChatMessage(message)) return true;
    const std::int64_t gap =
        message.createdAt().microsecondsSinceEpoch() - previous.createdAt().microsecondsSinceEpoch();
    // Exactly five minutes still continues the block. The negative test covers a message stamped
    // earlier than the one before it.
    return gap > kGroupBlockGapMicroseconds || gap < -kGroupBlockGapMicroseconds;
}

std::optional<GroupMember> groupMessageAuthor(const QHash<QString, GroupMember>& members, const QString& senderId) {
    const auto found = members.constFind(senderId);
    if (found == members.constEnd()) return std::nullopt;
    return *found;
}

QString replySenderName(const Conversation& conversation, const ChatMessage& message) {
    for (const Contact& member : conversation.members) {
        if (member.id == message.senderId()) return member.name;
    }
    return message.senderId();
}

std::optional<ChatMessage> messageForReply(const MessageReply& reply, const QList<ChatMessage>& messages) {
    if (reply.messageId.isEmpty()) return std::nullopt;
    for (const ChatMessage& message : messages) {
        if (message.id() == reply.messageId) return message;
    }
    return std::nullopt;
}

ReplyTargets::ReplyTargets(const QList<ChatMessage>& messages) {
    _firstIndex.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // An empty reply id never names a message, whatever local copies lack one.
        const QString& id = messages[i].id();
        // The contains check keeps the first position of a repeated id, the same message
        // messageForReply would find.
        if (!id.isEmpty() && !_firstIndex.contains(id)) _firstIndex.insert(id, i);
    }
}

bool supportsInlineVoiceNote(const Attachment& attachment) {
    // The size limit is inclusive: 10,485,760 bytes pass and one byte more does not, nor does a
    // size of zero.
    return attachment.voiceNote && attachment.kind == AttachmentKind::audio &&
           attachment.status == AttachmentStatus::attached && attachment.size > 0 &&
           attachment.size <= kInlineVoiceNoteMaxBytes &&
           isValidVoiceNote(attachment.duration, attachment.fileName, attachment.kind, attachment.mimeType);
}

void loadRemainingGroupMembers(const QObject* page, const GroupMembersProgress& state, std::function<void()> loadNextPage) {
    if (!state.hasMore || state.loading || state.loadingMore || state.failed || !loadNextPage) return;
    async::scheduleFrameCallback(page, std::move(loadNextPage));
}

void cleanMessageReferences(const QObject* page, const ChatReferencesSnapshot& seen,
                            std::function<ChatReferencesSnapshot()> current, QList<ChatMessage> displayed,
                            ChatMessageReferenceStores stores) {
    // A snapshot left at its defaults says older pages remain, so it never leads to a cleanup.
    if (seen.olderPagesRemain || seen.lastLoadFailed || !current) return;
    async::scheduleFrameCallback(page, [seen, current = std::move(current), displayed = std::move(displayed),
                                        stores = std::move(stores)] {
        // The state is read again after the frame. With another list, displayed could lack new
        // messages and their pins and stars would be dropped by mistake.
        if (!(current() == seen)) return;
        // Each store is optional, and an unset one is skipped.
        if (stores.removeMissingPins) stores.removeMissingPins(displayed);
        if (stores.removeMissingOverrides) stores.removeMissingOverrides();
        if (stores.removeMissingStars) stores.removeMissingStars(displayed);
    });
}

}  // namespace trivalo::conversations
