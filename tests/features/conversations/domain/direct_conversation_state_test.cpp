/*
 * Checks which JSON payloads the direct-conversation parsers take and which they turn away. Two
 * complete events act as accepted baselines, and the table rows alter a baseline so that a refusal
 * can be traced to that change. The event parsers report a refusal as an empty optional, while the
 * block status reader throws and its message is captured as text. The last test covers the fixed
 * texts that enums are written as and read from.
 */
#include "features/conversations/domain/direct_conversation_state.h"

#include "record_failure.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using testing::failureOf;
using testing::patched;

// This baseline must stay valid on its own, because the refused rows prove something only if the
// untouched event parses. The action agrees with the flags: "pinned" goes with isPinned true.
const Json kStateEvent = Json::parse(R"({"eventId": "123e4567-e89b-42d3-a456-426614174000",
  "occurredAt": "2024-05-01T10:00:00.123Z", "conversationId": "0123456789abcdef01234567", "revision": 3,
  "action": "pinned",
  "preferences": {"isArchived": false, "isPinned": true, "isMuted": false, "muteExpiresAt": null}})");

// Uppercase hex, a version 1 UUID, a +00:00 offset and revision 0 are all accepted here. The state
// event is stricter on the last point and refuses revision 0.
const Json kBlockEvent = Json::parse(R"({"eventId": "123E4567-E89B-12D3-A456-426614174000",
  "occurredAt": "2024-05-01T10:00:00+00:00", "targetUserId": "0123456789ABCDEF01234567",
  "availability": "pausedByCurrentUser", "revision": 0})");

// A missing expiry is written as an explicit JSON null, so the muteExpiresAt key is present in
// either case.
Json prefs(bool archived, bool pinned, bool muted, const char* expiry = nullptr) {
    return Json{{"isArchived", archived}, {"isPinned", pinned}, {"isMuted", muted},
                {"muteExpiresAt", expiry ? Json(expiry) : Json(nullptr)}};
}

// Replaces the action and the flags together, since the parser checks that they agree. Works on a
// copy, so the shared baseline stays intact between rows.
Json stateEvent(const char* action, const Json& preferences) {
    Json json = kStateEvent;
    json["action"] = action;
    json["preferences"] = preferences;
    return json;
}

// Revision 3.0 is refused although it equals 3, so the JSON number must be an integer. Times need
// an offset written with a colon or Z. Archived and pinned together are refused even under
// "pinned", and "unmuted" may not leave an expiry behind. "history_cleared" is accepted with
// archived and muted flags set.
TEST(DirectConversationUserStateEventParse, Table) {
    const struct {
        Json payload;
        bool accepted;
    } cases[] = {
        {kStateEvent, true},
        {patched(kStateEvent, R"({"debug": true})"), false},
        {patched(kStateEvent, R"({"revision": 0})"), false},
        {patched(kStateEvent, R"({"revision": 3.0})"), false},
        {patched(kStateEvent, R"({"occurredAt": "2024-05-01T10:00:00"})"), false},
        {patched(kStateEvent, R"({"occurredAt": "2024-05-01T10:00:00+0000"})"), false},
        {patched(kStateEvent, R"({"eventId": "123e4567-e89b-72d3-a456-426614174000"})"), false},  // version 7
        {patched(kStateEvent, R"({"eventId": "123e4567-e89b-42d3-c456-426614174000"})"), false},  // variant c
        {patched(kStateEvent, R"({"conversationId": "0123456789abcdef0123456"})"), false},
        {patched(kStateEvent, R"({"action": "Pinned"})"), false},
        {patched(kStateEvent, R"({"preferences": null})"), false},
        {stateEvent("pinned", prefs(true, true, false)), false},
        {stateEvent("unarchived", prefs(false, true, false)), false},
        {stateEvent("history_cleared", prefs(true, false, true, "2030-01-01T00:00:00Z")), true},
        {stateEvent("unmuted", prefs(false, false, false, "2030-01-01T00:00:00Z")), false},
        {stateEvent("unmuted", prefs(false, true, false)), true},
        {stateEvent("muted", prefs(false, false, false)), false},
        {stateEvent("archived", prefs(true, false, false)), true},
        {stateEvent("removed", prefs(true, false, false)), false},
        {Json::parse("[]"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectConversationUserStateEvent::tryParse(c.payload).has_value(), c.accepted) << c.payload.dump();
    }
    // The table proves acceptance alone; this part checks that the values land in the right
    // fields.
    const auto event = DirectConversationUserStateEvent::tryParse(kStateEvent);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->revision, 3);
    EXPECT_EQ(event->action, DirectConversationUserStateAction::pinned);
    EXPECT_TRUE(event->preferences.isPinned());
}

// The wire text is history_cleared, so the enumerator's own spelling historyCleared gives nullopt,
// as does a number.
TEST(DirectConversationUserStateEventParse, ActionsParseOnlyExactTexts) {
    EXPECT_EQ(tryParseUserStateAction(Json("history_cleared")), DirectConversationUserStateAction::historyCleared);
    EXPECT_EQ(tryParseUserStateAction(Json("unmuted")), DirectConversationUserStateAction::unmuted);
    EXPECT_EQ(tryParseUserStateAction(Json("historyCleared")), std::nullopt);
    EXPECT_EQ(tryParseUserStateAction(Json(1)), std::nullopt);
}

// Revision -1 fails where the baseline's 0 passes. The refused targetUserId has the full 24
// characters but ends in g, which is not a hex digit. A lowercase z is not taken as a UTC mark.
TEST(DirectUserBlockEventParse, Table) {
    const struct {
        Json payload;
        bool accepted;
    } cases[] = {
        {kBlockEvent, true},
        {patched(kBlockEvent, R"({"availability": "Available"})"), false},
        {patched(kBlockEvent, R"({"availability": "unavailable"})"), true},
        {patched(kBlockEvent, R"({"revision": -1})"), false},
        {patched(kBlockEvent, R"({"extra": 1})"), false},
        {patched(kBlockEvent, R"({"occurredAt": "2024-05-01T10:00:00z"})"), false},
        {patched(kBlockEvent, R"({"targetUserId": "0123456789abcdef0123456g"})"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectUserBlockEvent::tryParse(c.payload).has_value(), c.accepted) << c.payload.dump();
    }
    EXPECT_EQ(DirectUserBlockEvent::tryParse(kBlockEvent)->availability, DirectConnectionAvailability::pausedByCurrentUser);
}

// The boolean maps onto two availabilities: true gives pausedByCurrentUser and false gives
// available. A quoted "true", an extra key and a missing key share one failure text.
TEST(DirectBlockStatusRecord, Table) {
    EXPECT_EQ(DirectBlockStatus::fromJson(Json::parse(R"({"blockedByMe": true})")).availability,
              DirectConnectionAvailability::pausedByCurrentUser);
    EXPECT_EQ(DirectBlockStatus::fromJson(Json::parse(R"({"blockedByMe": false})")).availability,
              DirectConnectionAvailability::available);
    for (const char* json : {R"({"blockedByMe": "true"})", R"({"blockedByMe": true, "x": 1})", "{}"}) {
        EXPECT_EQ(failureOf([&] { DirectBlockStatus::fromJson(Json::parse(json)); }), "Invalid block status.") << json;
    }
}

TEST(DirectConversationVocabulary, WireTextsAndLabels) {
    EXPECT_EQ(toWire(DirectConversationMuteDuration::oneHour), QStringLiteral("1_hour"));
    EXPECT_EQ(muteDurationFromWire(QStringLiteral("forever")), DirectConversationMuteDuration::forever_);
    EXPECT_EQ(label(DirectConversationMuteDuration::oneWeek), QStringLiteral("1 semana"));
    EXPECT_EQ(conversationListScopeFromWire(QStringLiteral("archived")), ConversationListScope::archived);
    EXPECT_EQ(connectionAvailabilityFromWire(QStringLiteral("Available")), std::nullopt);
}

}  // namespace
}  // namespace trivalo::conversations
