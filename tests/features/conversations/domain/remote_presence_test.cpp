/*
 * Checks how a presence record from the wire is accepted or refused, and how two presences
 * compare. The tests patch one key at a time in a valid offline record and hand it to
 * RemotePresence::tryParse, which reports a refusal as an empty result. Later tests look at the
 * parsed fields, at sameState and at the ordering of revisions.
 */
#include "features/conversations/domain/remote_presence.h"

#include "record_failure.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using testing::patched;

// Valid as it stands, so a refused row below is due to its patched key. The epoch mixes upper and
// lower case, and both are accepted.
const Json kOffline = Json::parse(R"({"userId": "u1", "status": "offline", "lastSeen": "2024-05-01T10:00:00Z",
  "timestamp": "2024-05-01T10:00:01", "epoch": "ABCDEF01-2345-6789-abcd-ef0123456789", "revision": "12",
  "lastSeenBasis": "lease_expiry"})");

TEST(RemotePresenceParse, Table) {
    // Revisions are decimal strings of up to 40 digits, far beyond 64-bit integers: 40 nines pass
    // and 41 fail. Signs, leading zeros and JSON numbers are refused, while "0" itself is fine.
    const std::string fortyDigits(40, '9');
    const struct {
        Json json;
        bool accepted;
    } cases[] = {
        {kOffline, true},
        {patched(kOffline, R"({"userId": " "})"), true},
        {patched(kOffline, R"({"userId": ""})"), false},
        {patched(kOffline, R"({"status": "Online"})"), false},
        {patched(kOffline, R"({"lastSeen": "ontem"})"), false},
        {patched(kOffline, R"({"lastSeen": null})"), true},
        {patched(kOffline, R"({"timestamp": 5})"), false},
        {patched(kOffline, R"({"epoch": "abcdef0123456789abcdef0123456789"})"), false},
        {patched(kOffline, R"({"revision": "0"})"), true},
        {patched(kOffline, R"({"revision": "012"})"), false},
        {patched(kOffline, R"({"revision": "+1"})"), false},
        {patched(kOffline, R"({"revision": 12})"), false},
        {patched(kOffline, (R"({"revision": ")" + fortyDigits + "\"}").c_str()), true},
        {patched(kOffline, (R"({"revision": ")" + fortyDigits + "9\"}").c_str()), false},
        {patched(kOffline, R"({"lastSeenBasis": "other"})"), false},
        {Json::parse("[]"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemotePresence::tryParse(c.json).has_value(), c.accepted) << c.json.dump();
    }
}

TEST(RemotePresenceParse, KeepsZonesAndDropsLastSeenUnlessOffline) {
    const auto offline = RemotePresence::tryParse(kOffline);
    // ASSERT rather than EXPECT, because the lines below dereference the result.
    ASSERT_TRUE(offline);
    EXPECT_TRUE(offline->lastSeen->isUtc());
    EXPECT_FALSE(offline->timestamp->isUtc());  // no zone: held as local time
    EXPECT_EQ(offline->revision->toString(), QStringLiteral("12"));
    // The patched record still holds a valid lastSeen; it is dropped because the status is online.
    const auto online = RemotePresence::tryParse(patched(kOffline, R"({"status": "online"})"));
    ASSERT_TRUE(online);
    EXPECT_FALSE(online->lastSeen);
}

TEST(RemotePresenceState, SameStateAndRevisionOrder) {
    EXPECT_TRUE(RemotePresence::unknown(QStringLiteral("u1")).sameState(RemotePresence::unknown(QStringLiteral("u1"))));
    const auto one = *RemotePresence::tryParse(patched(kOffline, R"({"revision": "1"})"));
    const auto two = *RemotePresence::tryParse(patched(kOffline, R"({"revision": "2"})"));
    EXPECT_FALSE(one.sameState(two));
    EXPECT_TRUE(one.sameState(one));
    // Same moment, one UTC and one local: not the same state.
    RemotePresence local = one;
    // toLocal() keeps the moment and changes only the zone flag, so sameState compares more than
    // the point in time.
    local.lastSeen = one.lastSeen->toLocal();
    EXPECT_FALSE(one.sameState(local));

    // Order is numeric: as plain text "10" would sort before "9". The next pair has equal length,
    // where the first differing digit decides, although 9 is greater than 0 in the last place.
    EXPECT_LT(*PresenceRevision::parse(QStringLiteral("9")), *PresenceRevision::parse(QStringLiteral("10")));
    EXPECT_LT(*PresenceRevision::parse(QStringLiteral("19")), *PresenceRevision::parse(QStringLiteral("20")));
}

}  // namespace
}  // namespace trivalo::conversations
