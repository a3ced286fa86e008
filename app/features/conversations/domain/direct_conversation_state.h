#pragma once

#include "base/json_reading.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"
#include "features/conversations/domain/direct_conversation_preferences.h"

#include <cstdint>
#include <optional>

// The parsed realtime events that change a direct conversation's state, and the block status answer.
namespace trivalo::conversations {

enum class DirectConversationUserStateAction {
    historyCleared,
    removed,
    restored,
    archived,
    unarchived,
    pinned,
    unpinned,
    muted,
    unmuted,
};

QString toWire(DirectConversationUserStateAction action);
// The action whose wire text equals the value exactly; none for anything else, texts or not.
std::optional<DirectConversationUserStateAction> tryParseUserStateAction(const formatting::Json& value);

// `direct:user-state.updated`: the user's new pin, mute and archive state of one conversation.
struct DirectConversationUserStateEvent {
    QString eventId;
    QString conversationId;
    std::int64_t revision;
    DirectConversationUserStateAction action;
    DirectConversationPreferences preferences;

    // None unless every rule holds; a broken payload never raises.
    static std::optional<DirectConversationUserStateEvent> tryParse(const formatting::Json& payload);
    // Whether the preferences agree with what the action must leave behind.
    bool isConsistent() const noexcept;
};

// `user:block.updated`: the new availability of a direct contact after a block or unblock.
struct DirectUserBlockEvent {
    QString eventId;
    QString targetUserId;
    DirectConnectionAvailability availability;
    std::int64_t revision;

    static std::optional<DirectUserBlockEvent> tryParse(const formatting::Json& payload);
};

// The answer of the block-status request.
struct DirectBlockStatus {
    DirectConnectionAvailability availability;

    // Exactly one key, "blockedByMe", a JSON boolean; otherwise "Invalid block status.".
    static DirectBlockStatus fromJson(const formatting::Json& json);
};

}  // namespace trivalo::conversations
