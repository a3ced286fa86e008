#pragma once

#include "core/session/auth_state.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// view.merge(conversationId, historyMessages), for callers that hold the view apart.
QList<ChatMessage> mergeLocalOutbox(const LocalOutboxView& view, const QString& conversationId,
                                    const QList<ChatMessage>& historyMessages);

// Whether the outbox may be shown under this session state: never without an owner or once the
// retained history is refused or the user signed out; while restoring, yes; signed in, only for
// the same user and generation.
bool localOutboxMatchesAuth(const LocalOutboxView& view, const auth::AuthState& auth);

// The outbox record behind an own message (not deleted, not hidden, with a client id): the first
// record with its client id, when it is of the message's conversation and its stored copies name
// the owner, that conversation and that client id.
std::optional<history::OutboxRecord> localOutboxRecordForMessage(const LocalOutboxView& view,
                                                                 const ChatMessage& message);

// What the chat looks up and shows: the outbox counts only while the local history is in use and
// the outbox belongs to the session in force (localOutboxMatchesAuth); otherwise a row has no
// record behind it and the chat shows its messages exactly as it has them.
std::optional<history::OutboxRecord> localOutboxRecordInChat(bool localHistoryEnabled, const LocalOutboxView& view,
                                                             const auth::AuthState& auth, const ChatMessage& message);
QList<ChatMessage> chatMessagesWithLocalOutbox(bool localHistoryEnabled, const LocalOutboxView& view,
                                               const auth::AuthState& auth, const QString& conversationId,
                                               const QList<ChatMessage>& messages);

}  // namespace trivalo::conversations
