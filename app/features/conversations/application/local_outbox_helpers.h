#pragma once

#include "core/session/auth_state.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// The conversation as the user should see it while the history lags behind the outbox: the history
// messages plus the owner's outbox copies, oldest first (creation time, then id). A history copy
// replaces the outbox copy with the same sender and client id, and a confirmed record also gives
// way to the history copy of its server id, so a message never shows twice once it has arrived.
// Messages hidden for the user are left out; a record whose stored form does not read is skipped.
QList<ChatMessage> mergeLocalOutbox(const LocalOutboxView& view, const QString& conversationId,
                                    const QList<ChatMessage>& historyMessages);

// Whether the outbox may be shown under this session state: never without an owner or once the
// retained history is refused or the user signed out; while restoring, yes; signed in, only for
// the same user and generation.
bool localOutboxMatchesAuth(const LocalOutboxView& view, const auth::AuthState& auth);

// The outbox record behind an own message (not deleted, not hidden, with a client id), when the
// record's stored copies name the same sender, conversation and client id.
std::optional<history::OutboxRecord> localOutboxRecordForMessage(const LocalOutboxView& view,
                                                                 const ChatMessage& message);

}  // namespace trivalo::conversations
