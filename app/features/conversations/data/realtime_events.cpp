/*
 * Turns raw socket payloads into typed event records, or into none when a required part is missing
 * or malformed. Each reader runs inside one shared guard, checks that the payload is an object,
 * reads its required fields and, for receipts, edits and deletions, the nested message. The
 * readers keep no state, so they can be called in any order.
 */
#include "features/conversations/data/realtime_events.h"

#include <QStringList>

namespace trivalo::conversations {

namespace {

using formatting::Json;

// The realtime records say "a non-empty text", not the records' non-blank rule.
std::optional<QString> nonEmptyText(const Json& object, const char* key) {
    // The object must already be known to be a JSON object. A missing key, another type and "" all
    // give none, while a text of blanks such as " " passes.
    auto found = object.find(key);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return formatting::toQString(*found);
}

// Runs a reader and turns every failure into none: a payload that breaks a reader, whatever the
// reader throws, must never travel up into the socket's event loop.
template<class Read>
auto guarded(Read read) noexcept -> decltype(read()) {
    // Each reader passed in returns an optional, so std::nullopt converts to the deduced return
    // type. The catch-all is what makes noexcept hold: an exception leaving this function would
    // end the program.
    try {
        return read();
    } catch (...) {
        return std::nullopt;
    }
}

// The nested message of a receipt, edit or deletion; it must belong to the payload's conversation.
std::optional<ChatMessage> messageOf(const Json& payload, const QString& conversationId) {
    auto found = payload.find("message");
    if (found == payload.end() || !found->is_object()) {
        return std::nullopt;
    }
    // May throw on a bad message; the guard around the calling reader turns that into none.
    ChatMessage message = ChatMessage::fromJson(*found);
    // A message of conversation B inside a payload for A is refused, so a record's two
    // conversation ids cannot disagree.
    if (message.conversationId() != conversationId) {
        return std::nullopt;
    }
    return message;
}

}  // namespace

std::optional<RemoteTypingEvent> RemoteTypingEvent::tryParse(const Json& payload) {
    return guarded([&]() -> std::optional<RemoteTypingEvent> {
        if (!payload.is_object()) {
            return std::nullopt;
        }
        auto conversationId = nonEmptyText(payload, "conversationId");
        auto userId = nonEmptyText(payload, "userId");
        auto isTyping = payload.find("isTyping");
        // isTyping must be a real boolean: 1 or "true" rejects the event instead of being
        // converted.
        if (!conversationId || !userId || isTyping == payload.end() || !isTyping->is_boolean()) {
            return std::nullopt;
        }
        std::optional<formatting::Instant> timestamp;
        if (auto found = payload.find("timestamp"); found != payload.end() && found->is_string()) {
            timestamp = formatting::Instant::parseIso8601(formatting::toQString(*found));
        }
        return RemoteTypingEvent{*conversationId, *userId, isTyping->get<bool>(), timestamp};
    });
}

std::optional<RealtimeReceipt> RealtimeReceipt::tryParse(const Json& payload) {
    return guarded([&]() -> std::optional<RealtimeReceipt> {
        if (!payload.is_object()) {
            return std::nullopt;
        }
        auto conversationId = nonEmptyText(payload, "conversationId");
        auto type = payload.find("type");
        if (!conversationId || type == payload.end() || !type->is_string()) {
            return std::nullopt;
        }
        const auto& typeText = type->get_ref<const std::string&>();
        // Any other type text rejects the receipt, although the record does not carry the type
        // further.
        if (typeText != "delivered" && typeText != "read") {
            return std::nullopt;
        }
        auto message = messageOf(payload, *conversationId);
        if (!message) {
            return std::nullopt;
        }
        return RealtimeReceipt{*conversationId, *message};
    });
}

std::optional<RemoteReactionUpdate> RemoteReactionUpdate::tryParse(const Json& payload) {
    return guarded([&]() -> std::optional<RemoteReactionUpdate> {
        if (!payload.is_object()) {
            return std::nullopt;
        }
        auto conversationId = nonEmptyText(payload, "conversationId");
        auto messageId = nonEmptyText(payload, "messageId");
        auto list = payload.find("reactions");
        if (!conversationId || !messageId || list == payload.end() || !list->is_array()) {
            return std::nullopt;
        }
        QList<MessageReaction> reactions;
        for (const Json& entry : *list) {
            // One bad entry rejects the whole update. The list stands for all reactions of the
            // message, so a shortened one would look as if a reaction had been removed.
            if (!entry.is_object()) {
                return std::nullopt;
            }
            auto emoji = nonEmptyText(entry, "emoji");
            if (!emoji) {
                return std::nullopt;
            }
            QStringList userIds;
            // User ids are read more leniently than the emoji: a missing or non-array list gives a
            // reaction without users, and entries that are not text are skipped, so ["a", 5, "b"]
            // keeps a and b.
            if (auto users = entry.find("userIds"); users != entry.end() && users->is_array()) {
                for (const Json& user : *users) {
                    if (user.is_string()) {
                        userIds.append(formatting::toQString(user));
                    }
                }
            }
            reactions.append(MessageReaction(*emoji, userIds));
        }
        return RemoteReactionUpdate{*conversationId, *messageId, reactions};
    });
}

std::optional<RemoteMessageEdit> RemoteMessageEdit::tryParse(const Json& payload) {
    return guarded([&]() -> std::optional<RemoteMessageEdit> {
        if (!payload.is_object()) {
            return std::nullopt;
        }
        auto conversationId = nonEmptyText(payload, "conversationId");
        if (!conversationId) {
            return std::nullopt;
        }
        auto message = messageOf(payload, *conversationId);
        // A message without an edit time is no edit, which lets callers rely on editedAt being
        // set.
        if (!message || !message->editedAt()) {
            return std::nullopt;
        }
        return RemoteMessageEdit{*conversationId, *message};
    });
}

std::optional<RemoteMessageDeletion> RemoteMessageDeletion::tryParse(const Json& payload) {
    return guarded([&]() -> std::optional<RemoteMessageDeletion> {
        if (!payload.is_object()) {
            return std::nullopt;
        }
        auto conversationId = nonEmptyText(payload, "conversationId");
        auto messageId = nonEmptyText(payload, "messageId");
        auto deletedAt = payload.find("deletedAt");
        // The payload's own deletedAt must be there and parse, but it is only a check: the
        // record's deletion time is the one inside the message.
        if (!conversationId || !messageId || deletedAt == payload.end() || !deletedAt->is_string()
            || !formatting::Instant::parseIso8601(formatting::toQString(*deletedAt))) {
            return std::nullopt;
        }
        auto message = messageOf(payload, *conversationId);
        // The nested message has to be the one named by messageId and be marked as deleted itself;
        // otherwise a live message could be handed on as a tombstone.
        if (!message || message->id() != *messageId || !message->deletedAt()) {
            return std::nullopt;
        }
        return RemoteMessageDeletion{*conversationId, *message};
    });
}

std::optional<ChatMessage> tryParseRealtimeMessage(const Json& payload) {
    return guarded([&]() -> std::optional<ChatMessage> {
        if (!payload.is_object()) {
            return std::nullopt;
        }
        // Here the payload itself is the message, so there is no outer conversation id to compare
        // it with.
        return ChatMessage::fromJson(payload);
    });
}

bool isHistoryChangedHint(const Json& payload) {
    // The size test makes the match exact: {"scope": "history"} passes, and the same object with
    // one more key does not.
    if (!payload.is_object() || payload.size() != 1) {
        return false;
    }
    auto scope = payload.find("scope");
    return scope != payload.end() && scope->is_string() && scope->get_ref<const std::string&>() == "history";
}

}  // namespace trivalo::conversations
