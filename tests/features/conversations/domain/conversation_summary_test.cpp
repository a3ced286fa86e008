/*
 * Pins down how conversation summaries and direct conversation preferences are read, changed and
 * written. Two fixtures, one direct and one group, are altered one rule at a time and passed to
 * the readers, and the message of the resulting failure is compared. The direct fixture must
 * satisfy the preference rules, while the group fixture breaks them on purpose to show that they
 * do not apply there. Further tests cover copies that share fields, conversion to and from
 * Conversation, and the exact text that is written. The preferences are also tested alone, since a
 * direct summary carries them and reports the same failures.
 */
#include "features/conversations/domain/conversation_summary.h"

#include "features/conversations/domain/direct_conversation_preferences.h"
#include "record_failure.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::ArgumentError;
using formatting::Instant;
using formatting::Json;
using testing::failureOf;
using testing::patched;
using testing::without;

// There is no "type" key, and the record still reads as a direct conversation. It is pinned and
// muted with an expiry, so a patch that only sets isArchived, or only clears isMuted, already
// breaks a preference rule.
const Json kDirect = Json::parse(R"({
  "id": "c1", "title": "Ana", "updatedAt": "2024-05-01T10:00:00.000Z",
  "members": [{"id": "u1", "name": "Ana"}], "unreadCount": 2,
  "isArchived": false, "isPinned": true, "isMuted": true, "muteExpiresAt": "2024-06-01T00:00:00+02:00",
  "isFavorite": true})");

// Pinned and archived together would be refused in a direct conversation, so this record can only
// be read if a group skips that rule.
const Json kGroup = Json::parse(R"({
  "id": "g1", "title": "Grupo", "type": "group", "updatedAt": "2024-05-01T10:00:00Z", "members": [],
  "memberCount": 4, "currentUserRole": "owner", "createdAt": "2024-04-01T00:00:00Z",
  "isPinned": true, "isArchived": true})");

// The result of Instant::utc is dereferenced without a check, so the arguments must form a real
// date and hour.
Instant utcAt(int y, int mo, int d, int h = 0) { return *Instant::utc(y, mo, d, h); }

TEST(ConversationSummaryRecord, ReadsDirectSummaryWithPreferences) {
    const auto summary = ConversationSummary::fromJson(kDirect);
    EXPECT_EQ(summary.unreadCount(), 2);
    EXPECT_TRUE(summary.isPinned());
    EXPECT_TRUE(summary.isMuted());
    // Midnight on 1 June at +02:00 is 22:00 UTC on 31 May, so the expiry falls on the previous day
    // once it is held in UTC.
    EXPECT_EQ(summary.muteExpiresAt(), utcAt(2024, 5, 31, 22));
    EXPECT_TRUE(summary.isFavorite());
    EXPECT_TRUE(summary.inboxEligible());
    // The constructor takes archived, pinned, muted and then expiry. Three of these are plain
    // bools, so swapping two of them would still compile.
    EXPECT_EQ(summary.directPreferences(), DirectConversationPreferences(false, true, true, utcAt(2024, 5, 31, 22)));
}

TEST(ConversationSummaryRecord, GroupIgnoresPreferenceKeys) {
    const auto summary = ConversationSummary::fromJson(kGroup);
    // The fixture says true for both flags, so false here shows that the keys were passed over and
    // not merely absent.
    EXPECT_FALSE(summary.isPinned());
    EXPECT_FALSE(summary.isArchived());
    EXPECT_EQ(summary.directPreferences(), std::nullopt);
    EXPECT_EQ(summary.memberCount(), 4);
}

// An empty failure text marks a record that must be read without error. A null given to patched
// stays in the record as null: the second case needs the muteExpiresAt key to be present, and the
// first shows that losing the key fails. Null is also accepted for unreadCount but not for
// members. Type names are case-sensitive, so "Direct" is refused.
TEST(ConversationSummaryRecord, ReadFailures) {
    const struct {
        Json json;
        const char* failure;
    } cases[] = {
        {without(kDirect, "muteExpiresAt"), "Invalid direct conversation preferences."},
        {patched(kDirect, R"({"isPinned": false, "isMuted": false, "muteExpiresAt": null})"), ""},
        {patched(kDirect, R"({"title": " "})"), "Invalid conversation summary."},
        {patched(kDirect, R"({"updatedAt": 5})"), "Invalid conversation summary."},
        {patched(kDirect, R"({"updatedAt": "yesterday"})"), "Invalid conversation timestamp."},
        {patched(kDirect, R"({"type": "Direct"})"), "Invalid conversation type."},
        {patched(kDirect, R"({"members": null})"), "Invalid conversation members."},
        {patched(kDirect, R"({"lastMessage": []})"), "Invalid last message."},
        {patched(kDirect, R"({"unreadCount": null})"), ""},
        {patched(kDirect, R"({"unreadCount": -1})"), "Invalid unread count."},
        {patched(kDirect, R"({"unreadCount": 1.5})"), "Invalid unread count."},
        {patched(kDirect, R"({"memberCount": -2})"), "Invalid member count."},
        {patched(kDirect, R"({"createdAt": "x"})"), "Invalid group creation timestamp."},
        {patched(kDirect, R"({"muteExpiresAt": "2024-06-01T00:00:00z"})"), "Invalid mute expiry."},
        {patched(kDirect, R"({"muteExpiresAt": "2024-06-01T00:00:00"})"), "Invalid mute expiry."},
        {patched(kDirect, R"({"isArchived": true})"), "Archived conversations cannot be pinned."},
        {patched(kDirect, R"({"lastMessage": {"id": ""}})"), "Invalid message."},
        {patched(kDirect, R"({"description": 1})"), "Invalid description."},
        {patched(kDirect, R"({"createdByUserId": " "})"), "Invalid createdByUserId."},
        {patched(kDirect, R"({"currentUserRole": "guest"})"), "Invalid group role."},
        {patched(kDirect, R"({"isFavorite": 0})"), "Invalid isFavorite."},
        {without(kDirect, "isFavorite"), ""},
    };
    for (const auto& c : cases) {
        // The record is printed when a check fails, because the loop gives the cases no names of
        // their own.
        EXPECT_EQ(failureOf([&] { ConversationSummary::fromJson(c.json); }), c.failure) << c.json.dump();
    }
}

TEST(ConversationSummaryRecord, CopyWithKeepsTheDirectInvariants) {
    const auto summary = ConversationSummary::fromJson(kDirect);
    // When a new value and its clear flag are both given, the clear flag wins and the expiry is
    // gone.
    EXPECT_FALSE(summary.copyWith({.muteExpiresAt = utcAt(2030, 1, 1), .clearMuteExpiresAt = true}).muteExpiresAt());
    // Returns an empty string when copyWith does not throw, so a missing rejection shows up as a
    // text mismatch. Another type of exception is not caught here and would fail the test.
    auto argumentError = [&](const ConversationSummary::Changes& changes) -> QString {
        try {
            summary.copyWith(changes);
        } catch (const ArgumentError& error) {
            return error.message();
        }
        return {};
    };
    EXPECT_EQ(argumentError({.isArchived = true}), QStringLiteral("Archived conversations cannot be pinned."));
    // A field left out of the changes keeps its old value, so the expiry from the fixture survives
    // and clashes with the cleared mute. Unmuting a timed mute therefore needs clearMuteExpiresAt
    // in the same call, as the next copy does.
    EXPECT_EQ(argumentError({.isMuted = false}), QStringLiteral("Unmuted conversations cannot expire."));
    const auto unmuted = summary.copyWith({.isMuted = false, .clearMuteExpiresAt = true});
    EXPECT_FALSE(unmuted.isMuted());
    // Groups are not held to the direct invariants.
    EXPECT_NO_THROW(ConversationSummary::fromJson(kGroup).copyWith({.isPinned = true, .isArchived = true}));
}

// Copies share one set of fields, yet each summary stays a value of its own: a change makes new
// fields, leaves every copy as it was, and a summary moved from is still whole.
TEST(ConversationSummaryRecord, CopiesShareTheFieldsAndStayValues) {
    const auto original = ConversationSummary::fromJson(kDirect);
    ConversationSummary copy = original;
    EXPECT_TRUE(copy.sharesFieldsWith(original));

    // The copy is assigned over itself from its own changed version, which must detach it from the
    // original. isPinned changes along with the count, so both a number and a preference are
    // checked for leaking back.
    copy = copy.copyWith({.unreadCount = 9, .isPinned = false});
    EXPECT_FALSE(copy.sharesFieldsWith(original));
    EXPECT_EQ(copy.unreadCount(), 9);
    EXPECT_EQ(original.unreadCount(), 2);
    EXPECT_TRUE(original.isPinned());
    // A fresh read of the fixture is the reference, so a change to any written field of the
    // original would show, not just the two tested above.
    EXPECT_EQ(original.toJson().dump(), ConversationSummary::fromJson(kDirect).toJson().dump());

    ConversationSummary moved = original;
    const ConversationSummary taken = std::move(moved);
    EXPECT_TRUE(taken.sharesFieldsWith(original));
    EXPECT_EQ(moved.id(), QStringLiteral("c1"));  // NOLINT(bugprone-use-after-move): still whole
    // Equal fields made apart are not taken for a copy.
    EXPECT_FALSE(ConversationSummary::fromJson(kDirect).sharesFieldsWith(original));
}

TEST(ConversationSummaryRecord, ConvertsToAndFromConversation) {
    const auto summary = ConversationSummary::fromJson(kGroup);
    const Conversation conversation = summary.toConversation();
    // A Conversation has no separate time for the last message in this mapping: lastMessageAt
    // becomes updatedAt.
    EXPECT_EQ(conversation.updatedAt, summary.lastMessageAt());
    const auto back = ConversationSummary::fromConversation(conversation);
    EXPECT_EQ(back.unreadCount(), 0);
    EXPECT_EQ(back.createdAt(), summary.createdAt());
    EXPECT_EQ(back.currentUserRole(), GroupConversationRole::owner);
}

TEST(ConversationSummaryRecord, WrittenFormReadsBackToTheSameBytes) {
    for (const Json& json : {kDirect, kGroup}) {
        const Json written = ConversationSummary::fromJson(json).toJson();
        // The second writing is compared with the first, not with the fixture, because writing may
        // respell the input. The +02:00 expiry, for example, comes out in UTC with a Z.
        EXPECT_EQ(ConversationSummary::fromJson(written).toJson().dump(), written.dump());
    }
}

// The cases show that the number of keys is checked: three or five fail even when the rest is
// valid. With four, the flags must be real booleans, yet an unknown "note" may stand where
// muteExpiresAt is missing, which then counts as no expiry. In an expiry the offset needs its
// colon, so +02:00 passes while +0000 and +00 do not, but a space before Z is allowed.
TEST(DirectConversationPreferencesRecord, ReaderRulesInOrder) {
    const Json base = Json::parse(R"({"isArchived": false, "isPinned": false, "isMuted": true,
                                      "muteExpiresAt": "2024-06-01T10:00:00.5+00:00"})");
    const struct {
        Json json;
        const char* failure;
    } cases[] = {
        {base, ""},
        {patched(base, R"({"extra": 1})"), "Invalid direct conversation preferences."},
        {without(base, "isMuted"), "Invalid direct conversation preferences."},
        {Json::parse(R"({"a": 1, "b": 2, "c": 3, "d": 4})"), "Invalid direct conversation preferences."},
        {Json::parse(R"({"isArchived": true, "isPinned": false, "isMuted": false, "note": 4})"), ""},
        {patched(base, R"({"isPinned": "false"})"), "Invalid direct conversation preferences."},
        {patched(base, R"({"muteExpiresAt": 5})"), "Invalid mute expiry."},
        {patched(base, R"({"muteExpiresAt": "2024-06-01T10:00:00+0000"})"), "Invalid mute expiry."},
        {patched(base, R"({"muteExpiresAt": "2024-06-01T10:00:00+00"})"), "Invalid mute expiry."},
        {patched(base, R"({"muteExpiresAt": "2024-06-01T10:00:00 Z"})"), ""},
        {patched(base, R"({"muteExpiresAt": "2024-06-01T10:00:00+02:00"})"), ""},
        // The expiry rule is tested before the pin rule.
        {patched(base, R"({"isMuted": false, "isArchived": true, "isPinned": true})"),
         "Unmuted conversations cannot expire."},
        {patched(base, R"({"isArchived": true, "isPinned": true})"), "Archived conversations cannot be pinned."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { DirectConversationPreferences::fromJson(c.json); }), c.failure) << c.json.dump();
    }
}

TEST(DirectConversationPreferencesRecord, WritesAllFourKeys) {
    // The comparison is on exact text, and isPinned before isMuted is not alphabetical, so Json
    // has to keep keys in the order they were inserted. An absent expiry is written as null, not
    // dropped, because a record of three keys would not be read back.
    EXPECT_EQ(DirectConversationPreferences(true, false, false).toJson().dump(),
              R"({"isArchived":true,"isPinned":false,"isMuted":false,"muteExpiresAt":null})");
    const auto muted = DirectConversationPreferences::fromJson(Json::parse(
        R"({"isArchived":false,"isPinned":true,"isMuted":true,"muteExpiresAt":"2024-06-01T12:00:00.000500+02:00"})"));
    // 12:00 at +02:00 becomes 10:00 UTC, and the 500 microseconds keep all six digits, so nothing
    // is lost to milliseconds.
    EXPECT_EQ(muted.toJson().dump(),
              R"({"isArchived":false,"isPinned":true,"isMuted":true,"muteExpiresAt":"2024-06-01T10:00:00.000500Z"})");
    EXPECT_EQ(DirectConversationPreferences::fromJson(muted.toJson()), muted);
}

TEST(DirectConversationPreferencesRecord, ConstructorAndEffectiveMute) {
    EXPECT_THROW(DirectConversationPreferences(true, true, false), ArgumentError);
    EXPECT_THROW(DirectConversationPreferences(false, false, false, utcAt(2024, 1, 1)), ArgumentError);
    const Instant expiry = utcAt(2024, 6, 1);
    const DirectConversationPreferences timed(false, false, true, expiry);
    // The expiry is exclusive: one microsecond before it the mute still holds, and at the very
    // instant it has ended.
    EXPECT_TRUE(timed.isEffectivelyMuted(expiry.addMicroseconds(-1)));
    EXPECT_FALSE(timed.isEffectivelyMuted(expiry));
    // A mute without an expiry has no end, so even a date in 2999 counts as muted.
    EXPECT_TRUE(DirectConversationPreferences(false, false, true).isEffectivelyMuted(utcAt(2999, 1, 1)));
    EXPECT_FALSE(DirectConversationPreferences(false, false, false).isEffectivelyMuted(utcAt(2000, 1, 1)));
}

}  // namespace
}  // namespace trivalo::conversations
