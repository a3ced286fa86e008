#pragma once

#include "base/instant.h"
#include "base/json_reading.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/message_reaction.h"

#include <QList>
#include <QString>

#include <optional>

// The small event records of the realtime connection. Each reader gives none for a payload that
// breaks any rule and never throws: a malformed push must not reach the socket's event loop.
namespace trivalo::conversations {

// `typing`: someone started or stopped typing in a conversation.
struct RemoteTypingEvent {
    QString conversationId;
    QString userId;
    bool isTyping = false;
    // Kept only when it parses; a bad one never rejects the event.
    std::optional<formatting::Instant> timestamp;

    static std::optional<RemoteTypingEvent> tryParse(const formatting::Json& payload);
};

// `message:receipt`: a message was delivered to or read by someone. The message's delivered-to
// and read-by lists carry the new state, so the payload's type is checked but not kept.
struct RealtimeReceipt {
    QString conversationId;
    ChatMessage message;

    static std::optional<RealtimeReceipt> tryParse(const formatting::Json& payload);
};

// `message:reaction`: the whole reaction list of one message, in the payload's order.
struct RemoteReactionUpdate {
    QString conversationId;
    QString messageId;
    QList<MessageReaction> reactions;

    static std::optional<RemoteReactionUpdate> tryParse(const formatting::Json& payload);
};

// `message:edited`: the message as edited (its editedAt is set).
struct RemoteMessageEdit {
    QString conversationId;
    ChatMessage message;

    static std::optional<RemoteMessageEdit> tryParse(const formatting::Json& payload);
};

// `message:deleted`: the tombstone of a deleted message (its deletedAt is set).
struct RemoteMessageDeletion {
    QString conversationId;
    ChatMessage message;

    static std::optional<RemoteMessageDeletion> tryParse(const formatting::Json& payload);
};

// `message:new`: the message reader, without throwing.
std::optional<ChatMessage> tryParseRealtimeMessage(const formatting::Json& payload);

// `history:changed` counts only as exactly {"scope": "history"}.
bool isHistoryChangedHint(const formatting::Json& payload);

}  // namespace trivalo::conversations
