/*
 * Turns JSON payloads about a direct conversation's state and about blocking into typed values,
 * accepting only the exact expected shape. The two event parsers check the number of keys and then
 * each key in turn, and return nothing at the first mismatch; together these checks leave no room
 * for unknown keys. The block status reader throws instead. The small helpers also do the null
 * checks that the parsers rely on when they dereference field pointers at the end.
 */
#include "features/conversations/domain/direct_conversation_state.h"

#include <QRegularExpression>

namespace trivalo::conversations {

using formatting::FormatException;
using formatting::Json;

namespace {

// The actions that tryParseUserStateAction can recognise. A new action belongs here, in toWire and
// in isConsistent; left out of this table, its text would be refused.
constexpr DirectConversationUserStateAction kActions[] = {
    DirectConversationUserStateAction::historyCleared, DirectConversationUserStateAction::removed,
    DirectConversationUserStateAction::restored,       DirectConversationUserStateAction::archived,
    DirectConversationUserStateAction::unarchived,     DirectConversationUserStateAction::pinned,
    DirectConversationUserStateAction::unpinned,       DirectConversationUserStateAction::muted,
    DirectConversationUserStateAction::unmuted,
};

// A true result also promises that the pointer is set and holds a string. The match may start
// anywhere in the text, so each pattern has to carry its own anchors.
bool matchesText(const Json* value, const QRegularExpression& pattern) {
    return value != nullptr && value->is_string() && pattern.match(formatting::toQString(*value)).hasMatch();
}

// The usual UUID layout in either letter case, with a version digit from 1 to 5 and a variant
// digit of 8, 9, a or b. A version 7 id is therefore refused.
bool isEventId(const Json* value) {
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}\\z"));
    return matchesText(value, pattern);
}

bool isObjectId(const Json* value) {
    // Exactly 24 hexadecimal digits: 23 or 25 do not match, nor does a trailing newline.
    static const QRegularExpression pattern(QStringLiteral("^[a-fA-F0-9]{24}\\z"));
    return matchesText(value, pattern);
}

// Only a check: the parsed time is dropped, and neither event is given it.
bool isUtcTimestamp(const Json* value) {
    return value != nullptr && value->is_string() && tryParseUtcTimestamp(formatting::toQString(*value));
}

// The lowest accepted revision is the caller's choice. A revision of 0 gives nothing with a
// minimum of 1, as for user state events, but is accepted with the minimum of 0 used for block
// events.
std::optional<std::int64_t> revisionOf(const Json* value, std::int64_t minimum) {
    if (value == nullptr) return std::nullopt;
    const auto revision = formatting::integerValue(*value);
    if (!revision || *revision < minimum) return std::nullopt;
    return revision;
}

}  // namespace

QString toWire(DirectConversationUserStateAction action) {
    switch (action) {
    case DirectConversationUserStateAction::historyCleared: return QStringLiteral("history_cleared");
    case DirectConversationUserStateAction::removed: return QStringLiteral("removed");
    case DirectConversationUserStateAction::restored: return QStringLiteral("restored");
    case DirectConversationUserStateAction::archived: return QStringLiteral("archived");
    case DirectConversationUserStateAction::unarchived: return QStringLiteral("unarchived");
    case DirectConversationUserStateAction::pinned: return QStringLiteral("pinned");
    case DirectConversationUserStateAction::unpinned: return QStringLiteral("unpinned");
    case DirectConversationUserStateAction::muted: return QStringLiteral("muted");
    case DirectConversationUserStateAction::unmuted: return QStringLiteral("unmuted");
    }
    // Only a value outside the enumerators gets here. The empty result matches none of the texts
    // above.
    return {};
}

std::optional<DirectConversationUserStateAction> tryParseUserStateAction(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const QString wire = formatting::toQString(value);
    for (const auto action : kActions) {
        if (toWire(action) == wire) return action;
    }
    return std::nullopt;
}

// Compares the action with the state sent along with it, so an event that contradicts itself can
// be dropped: "pinned" with isPinned false is inconsistent. Only the flags that the action settles
// are tested.
bool DirectConversationUserStateEvent::isConsistent() const noexcept {
    const auto& p = preferences;
    switch (action) {
    // Clearing the history says nothing about the flags, so any valid state fits.
    case DirectConversationUserStateAction::historyCleared: return true;
    case DirectConversationUserStateAction::removed:
    case DirectConversationUserStateAction::restored:
    // These three actions share one rule: the conversation must end up neither archived nor
    // pinned. An "unarchived" event with isPinned true is refused.
    case DirectConversationUserStateAction::unarchived: return !p.isArchived() && !p.isPinned();
    case DirectConversationUserStateAction::archived: return p.isArchived() && !p.isPinned();
    case DirectConversationUserStateAction::pinned: return p.isPinned() && !p.isArchived();
    // The archive flag is left open here, so an unpinned conversation may also be archived.
    case DirectConversationUserStateAction::unpinned: return !p.isPinned();
    // Fits a mute with or without an expiry. No clock is consulted, so an expiry already in the
    // past passes too.
    case DirectConversationUserStateAction::muted: return p.isMuted();
    case DirectConversationUserStateAction::unmuted: return !p.isMuted() && !p.muteExpiresAt();
    }
    return false;
}

std::optional<DirectConversationUserStateEvent> DirectConversationUserStateEvent::tryParse(const Json& payload) {
    // Each of the six keys is required below, so the exact count means that nothing else is
    // present.
    if (!payload.is_object() || payload.size() != 6) return std::nullopt;
    const Json* eventId = formatting::findField(payload, "eventId");
    if (!isEventId(eventId)) return std::nullopt;
    if (!isUtcTimestamp(formatting::findField(payload, "occurredAt"))) return std::nullopt;
    const Json* conversationId = formatting::findField(payload, "conversationId");
    if (!isObjectId(conversationId)) return std::nullopt;
    const auto revision = revisionOf(formatting::findField(payload, "revision"), 1);
    if (!revision) return std::nullopt;
    const Json* actionValue = formatting::findField(payload, "action");
    // A missing key and an unknown action end the same way, with no event.
    const auto action = actionValue == nullptr ? std::nullopt : tryParseUserStateAction(*actionValue);
    if (!action) return std::nullopt;
    const Json* preferencesValue = formatting::findField(payload, "preferences");
    if (preferencesValue == nullptr || !preferencesValue->is_object()) return std::nullopt;
    // The preferences reader reports bad input by throwing. Turning that into an empty result
    // gives callers one way of failing for every malformed field.
    try {
        DirectConversationUserStateEvent event{formatting::toQString(*eventId),
                                               formatting::toQString(*conversationId), *revision, *action,
                                               DirectConversationPreferences::fromJson(*preferencesValue)};
        // Has to follow the parsing, since valid preferences may still disagree with the action.
        if (!event.isConsistent()) return std::nullopt;
        return event;
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

std::optional<DirectUserBlockEvent> DirectUserBlockEvent::tryParse(const Json& payload) {
    // The same closed shape as above with five keys: an additional field makes the whole event
    // unreadable.
    if (!payload.is_object() || payload.size() != 5) return std::nullopt;
    const Json* eventId = formatting::findField(payload, "eventId");
    if (!isEventId(eventId)) return std::nullopt;
    if (!isUtcTimestamp(formatting::findField(payload, "occurredAt"))) return std::nullopt;
    const Json* targetUserId = formatting::findField(payload, "targetUserId");
    if (!isObjectId(targetUserId)) return std::nullopt;
    const Json* availabilityValue = formatting::findField(payload, "availability");
    if (availabilityValue == nullptr || !availabilityValue->is_string()) return std::nullopt;
    // All three availabilities are accepted here, including "unavailable", which
    // DirectBlockStatus::fromJson never produces.
    const auto availability = connectionAvailabilityFromWire(formatting::toQString(*availabilityValue));
    if (!availability) return std::nullopt;
    // Starts at 0, one lower than for user state events.
    const auto revision = revisionOf(formatting::findField(payload, "revision"), 0);
    if (!revision) return std::nullopt;
    return DirectUserBlockEvent{formatting::toQString(*eventId), formatting::toQString(*targetUserId),
                                *availability, *revision};
}

// Unlike the event parsers, this throws on a wrong shape, so callers must be ready for a
// FormatException. The object may hold "blockedByMe" and nothing else.
DirectBlockStatus DirectBlockStatus::fromJson(const Json& json) {
    const QString invalid = QStringLiteral("Invalid block status.");
    formatting::requireObject(json);
    if (json.size() != 1) throw FormatException(invalid);
    const bool blockedByMe = formatting::readBool(json, "blockedByMe", invalid);
    // The flag covers only the user's own block: true gives pausedByCurrentUser and false gives
    // available.
    return DirectBlockStatus{blockedByMe ? DirectConnectionAvailability::pausedByCurrentUser
                                         : DirectConnectionAvailability::available};
}

}  // namespace trivalo::conversations
