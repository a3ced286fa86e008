#pragma once

#include "features/conversations/application/local_message_overrides.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace trivalo::conversations {

// What the open chat shows of its messages, before search and pending voice notes.
struct VisibleMessagesSources {
    QString conversationId;
    bool localHistoryInUse = false;
    // The outbox, given only while it belongs to the signed-in session (localOutboxMatchesAuth):
    // another session's queued texts must never show in this chat.
    std::optional<LocalOutboxView> outbox;
    // Without the local history: the attachment messages sent from this device for this
    // conversation (oldest first), shown until the server's copy arrives.
    QList<ChatMessage> localAttachmentMessages;
};

// With the local history, the controller's messages merged with this session's outbox (or as
// they are when the outbox is not this session's). Without it, the controller's messages plus the
// attachment messages the server has not confirmed yet, one per search identity (the controller's
// copy wins), oldest first.
QList<ChatMessage> visibleChatMessages(const QList<ChatMessage>& controllerMessages,
                                       const VisibleMessagesSources& sources);

bool isDeletedChatMessage(const ChatMessage& message);

// The text a bubble shows: a pending local change's text, else the message's own.
QString chatMessageContent(const ChatMessage& message, const std::optional<LocalMessageOverride>& override = std::nullopt);

// Whether the message at `index` opens a new author block in a group chat: the first message, an
// own one, or one that does not follow on from the previous message (another sender, an own
// message before it, a deleted one on either side, or more than five minutes between them).
bool startsGroupMessageBlock(const QList<ChatMessage>& messages, qsizetype index,
                             const std::optional<QString>& currentUserId);

std::optional<GroupMember> groupMessageAuthor(const QHash<QString, GroupMember>& members, const QString& senderId);

// The name of the member who sent the message, else the sender id itself.
QString replySenderName(const Conversation& conversation, const ChatMessage& message);

// The first message of `messages` whose server id is the one the reply names. For a whole list
// use ReplyTargets, which looks every reply up in one pass.
std::optional<ChatMessage> messageForReply(const MessageReply& reply, const QList<ChatMessage>& messages);

// The position of the first message with each server id, built once per list.
class ReplyTargets {
public:
    explicit ReplyTargets(const QList<ChatMessage>& messages);
    // -1 when no message has that id.
    qsizetype indexOf(const MessageReply& reply) const { return _firstIndex.value(reply.messageId, -1); }

private:
    QHash<QString, qsizetype> _firstIndex;
};

// A voice note the chat can play inline (at most 10 MiB, attached, a valid voice note).
bool supportsInlineVoiceNote(const Attachment& attachment);

// What a group members state says about loading the rest of the members.
struct GroupMembersProgress {
    bool hasMore = false;
    bool loading = false;
    bool loadingMore = false;
    bool failed = false;
};

// Asks for the next page of members after the frame while the state says more remain and nothing
// is loading or failed. Every build of a group chat calls it, so the members known to the page
// end up complete. Nothing runs once `page` is gone.
void loadRemainingGroupMembers(const QObject* page, const GroupMembersProgress& state, std::function<void()> loadNextPage);

// The controller as one build saw it, to tell after the frame whether it is still the same.
struct ChatReferencesSnapshot {
    const QObject* controller = nullptr;
    QString conversationId;
    bool olderPagesRemain = true;
    bool lastLoadFailed = false;
    // The identity of the controller's published list (not its contents): a new list means the
    // displayed messages the cleanup was given may be out of date.
    const void* list = nullptr;

    friend bool operator==(const ChatReferencesSnapshot&, const ChatReferencesSnapshot&) = default;
};

// Where the chat keeps references to messages that can outlive them.
struct ChatMessageReferenceStores {
    std::function<void(const QList<ChatMessage>& displayed)> removeMissingPins;
    std::function<void()> removeMissingOverrides;
    std::function<void(const QList<ChatMessage>& displayed)> removeMissingStars;
};

// Drops the pins, overrides and stars of messages no longer in the conversation. A message absent
// from a partly loaded list may only be further back, so this waits until the whole history is
// loaded without a failure, and then acts after the frame only if the controller is still the one
// the build saw, in the same state, with the same list.
void cleanMessageReferences(const QObject* page, const ChatReferencesSnapshot& seen,
                            std::function<ChatReferencesSnapshot()> current, QList<ChatMessage> displayed,
                            ChatMessageReferenceStores stores);

}  // namespace trivalo::conversations
