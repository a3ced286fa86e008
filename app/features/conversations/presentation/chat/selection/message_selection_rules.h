#pragma once

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace trivalo::conversations {

namespace message_selection_texts {
inline const QString forwardFailed = QStringLiteral("Não foi possível encaminhar a mensagem.");
}  // namespace message_selection_texts

// Whether a message may be forwarded from the chat of `conversationId`: a plain message of that
// conversation (no poll, contact card or live location), confirmed or failed but not pending,
// neither deleted nor hidden, with some text or an attachment, and not held in the outbox.
bool forwardableChatMessage(const ChatMessage& message, const QString& conversationId, bool inOutbox);

// Whether a row may join the selection at all: outbox copies and deleted messages never do.
bool selectableChatMessage(const ChatMessage& message, bool deleted, bool inOutbox);

// The selected messages among `presented`, oldest first (equal times by search identity): those
// whose search identity is selected, neither hidden nor deleted, and not in the outbox.
QList<ChatMessage> selectedChatMessages(const QList<ChatMessage>& presented, const QSet<QString>& selectedKeys,
                                        const std::function<bool(const ChatMessage&)>& inOutbox);

// The selected identities that no presented message still answers for (gone, hidden or deleted).
QSet<QString> invalidSelectedKeys(const QList<ChatMessage>& presented, const QSet<QString>& selectedKeys);

// One text per message, in order, a blank line between them. `localCopyText` gives the text of
// a message's local attachment when it has one.
QString selectionCopyText(const QList<ChatMessage>& messages,
                          const std::function<std::optional<QString>(const ChatMessage&)>& localCopyText = {});

// The conversations the forward offers: the listed ones in their order, then the open one when
// the list does not hold it.
QList<Conversation> offeredForwardDestinations(const QList<Conversation>& listed, const Conversation& open);

// Where a forward to `destinationId` goes: the open conversation for its own id, else the first
// offered conversation with that id, else nowhere (a destination that left the list is never
// sent into the open chat instead).
std::optional<Conversation> forwardDestination(const QString& destinationId, const Conversation& open,
                                               const QList<Conversation>& offered);

// A server-confirmed message id: 24 hexadecimal digits.
bool isServerMessageId(const QString& id);

}  // namespace trivalo::conversations
