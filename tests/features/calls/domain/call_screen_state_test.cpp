/*
 * Tests the state of a screen share inside a call: the context it belongs to, the reader of its
 * wire form and the rule that settles two competing states. The JSON builders produce a valid
 * pending share that fits the default context, and the tests change one piece at a time before
 * reading it. A state is read against a context and must match it, and compareCallScreenState then
 * takes the held state and the received one and says whether to apply, ignore or reject the
 * latter. The last test checks the failure codes that a server may send.
 */
#include "features/calls/domain/call_screen_state.h"
#include "features/calls/domain/direct_call_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using Status = CallScreenShareStatus;
using Merge = CallScreenMerge;

// The call id contains letters, so its upper-case form is a different text; the tests for letter
// case rely on that.
const QString callId = QStringLiteral("0123456789abcdef01234567");
const QString me = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString peer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString stranger = QStringLiteral("cccccccccccccccccccccccc");
// One id is lower-case and the other upper-case, so both spellings are covered wherever the two
// are used.
const std::string shareA = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
const std::string shareB = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// The defaults 7 and 2 repeat callRevision and peerGeneration of stateJson. The two must change
// together, or the reader refuses the valid state that the tests start from.
CallScreenContext context(std::int64_t revision = 7, std::int64_t generation = 2) {
    return CallScreenContext(callId, me, peer, revision, generation);
}

// The local user is the requester, so a state built from this is seen from the sharer's side. The
// first time has no fraction and the second has three digits, which are the two forms the reader
// takes.
Json shareJson(const std::string& shareId = shareA) {
    return Json{{"shareId", shareId},
                {"requesterUserId", me.toStdString()},
                {"targetUserId", peer.toStdString()},
                {"sourceKind", "window"},
                {"includeSystemAudio", true},
                {"requestedAt", "2026-03-01T10:00:00Z"},
                {"expiresAt", "2026-03-01T10:00:30.250Z"}};
}

// Passing nullptr for the share writes a JSON null and keeps the key, which is the form an idle
// state needs. The default share is built anew for each call, so editing one state does not reach
// another.
Json stateJson(const char* status = "pending", std::int64_t screenRevision = 3, Json share = shareJson()) {
    return Json{{"version", 1},          {"callId", callId.toStdString()}, {"callRevision", 7},
                {"screenRevision", screenRevision}, {"peerGeneration", 2}, {"status", status},
                {"share", std::move(share)}};
}

// Turns reading into yes or no and checks on the way that a refusal carries the one fixed message.
// An exception of another type is not caught and fails the test.
bool reads(const Json& value) {
    try {
        CallScreenState::fromJson(value, context());
        return true;
    } catch (const DirectCallFormatException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Estado de compartilhamento inválido."));
        return false;
    }
}

TEST(CallScreenContextTest, RefusesEveryBrokenRuleAndWritesTheRequestPrefix) {
    struct Case {
        const char* name;
        std::function<CallScreenContext()> make;
    };
    // The rows hold functions because the constructor itself throws; ready-made contexts would
    // throw while the table is being built, outside EXPECT_THROW.
    const std::vector<Case> broken{
        {"short call id", [] { return CallScreenContext(callId.left(23), me, peer, 0, 0); }},
        {"non-hex user", [] { return CallScreenContext(callId, QString(24, 'g'), peer, 0, 0); }},
        {"same users", [] { return CallScreenContext(callId, me, me, 0, 0); }},
        {"negative revision", [] { return CallScreenContext(callId, me, peer, -1, 0); }},
        {"generation past 2^53-1", [] { return CallScreenContext(callId, me, peer, 0, maxWireCounter + 1); }},
    };
    for (const auto& item : broken) {
        SCOPED_TRACE(item.name);
        EXPECT_THROW(item.make(), DirectCallFormatException);
    }
    // An upper-case call id is accepted and written back as given, not lowered. The revision is
    // exactly 2^53 - 1, the largest one allowed, and the request names neither of the two users.
    const CallScreenContext upper(callId.toUpper(), me, peer, maxWireCounter, 0);
    EXPECT_EQ(upper.toRequest().dump(),
              R"({"callId":"0123456789ABCDEF01234567","expectedCallRevision":9007199254740991,"peerGeneration":0})");
    EXPECT_NE(context(7, 2), context(7, 3));
    // Equal contexts must hash alike, or a lookup in a hash container would miss them.
    EXPECT_EQ(qHash(context()), qHash(context()));
}

TEST(CallScreenIdTest, AcceptsOnlyTheHyphenatedHexForm) {
    EXPECT_TRUE(isCallScreenId(Json(shareA)));
    EXPECT_TRUE(isCallScreenId(Json(shareB)));
    EXPECT_TRUE(isCallScreenId(Json("00000000-0000-0000-0000-000000000000")));
    // The hyphens are required, and a space before or a line break after the id is not trimmed
    // away. Null and a number are refused without an exception.
    for (const Json& bad : {Json("1b4e28ba2fa111d2883f0016d3cca427"), Json(" " + shareA), Json(shareA + "\n"),
                            Json("1b4e28ba-2fa1-11d2-883f-0016d3cca42g"), Json(nullptr), Json(42)}) {
        EXPECT_FALSE(isCallScreenId(bad)) << bad.dump();
    }
}

TEST(CallScreenStateReaderTest, ReadsTheInitialAndAShareState) {
    // Idle at revision 0 with no share is the state before anything has been shared.
    const auto idle = CallScreenState::fromJson(stateJson("idle", 0, nullptr), context());
    EXPECT_EQ(idle.status, Status::idle);
    EXPECT_FALSE(idle.share);

    const auto pending = CallScreenState::fromJson(stateJson(), context());
    // The share is optional, so the test stops here if it is absent and does not read through an
    // empty value.
    ASSERT_TRUE(pending.share);
    EXPECT_EQ(pending.screenRevision, 3);
    EXPECT_EQ(pending.share->sourceKind, CallScreenSourceKind::window);
    EXPECT_TRUE(pending.share->includeSystemAudio);
    // From 10:00:00 to 10:00:30.250 is 30.25 seconds, or 30,250,000 microseconds.
    EXPECT_EQ(pending.share->expiresAt.microsecondsSinceEpoch() - pending.share->requestedAt.microsecondsSinceEpoch(),
              30'250'000);
    // The role follows from the context: its own user is the requester here, which makes this side
    // the sharer. Swapping the two users below turns the same side into the target.
    EXPECT_TRUE(pending.isSharer());
    EXPECT_FALSE(pending.isTarget());
    EXPECT_EQ(CallScreenState::fromJson(pending.toJson(), context()), pending);

    Json watching = stateJson("accepted");
    watching["share"]["requesterUserId"] = peer.toStdString();
    watching["share"]["targetUserId"] = me.toStdString();
    const auto watched = CallScreenState::fromJson(watching, context());
    EXPECT_TRUE(watched.isTarget());
    EXPECT_FALSE(watched.isSharer());
}

TEST(CallScreenStateReaderTest, RefusesEveryBrokenRule) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // Each row spoils one thing in a fresh valid state. The call id must match the context letter
    // for letter, so its upper-case form is refused although a context may be built from it.
    // Revision 0 cannot carry a share. A fraction has either no digits or exactly three. The
    // expiry must lie strictly after the request: 10:00:00.000Z is the same instant as 10:00:00Z
    // and therefore too early.
    const std::vector<Case> cases{
        {"extra key", [](Json& v) { v["extra"] = 1; }},
        {"no share key", [](Json& v) { v.erase("share"); }},
        {"version 2", [](Json& v) { v["version"] = 2; }},
        {"version 1.0", [](Json& v) { v["version"] = 1.0; }},
        {"version text", [](Json& v) { v["version"] = "1"; }},
        {"other call", [](Json& v) { v["callId"] = "0123456789abcdef01234568"; }},
        {"call id in other case", [](Json& v) { v["callId"] = callId.toUpper().toStdString(); }},
        {"call revision differs", [](Json& v) { v["callRevision"] = 8; }},
        {"peer generation differs", [](Json& v) { v["peerGeneration"] = 1; }},
        {"screen revision past 2^53-1", [](Json& v) { v["screenRevision"] = maxWireCounter + 1; }},
        {"screen revision negative", [](Json& v) { v["screenRevision"] = -1; }},
        {"screen revision 3.0", [](Json& v) { v["screenRevision"] = 3.0; }},
        {"unknown status", [](Json& v) { v["status"] = "Pending"; }},
        {"pending without share", [](Json& v) { v["share"] = nullptr; }},
        {"idle with share", [](Json& v) { v["status"] = "idle"; }},
        {"share with revision 0", [](Json& v) { v["screenRevision"] = 0; }},
        {"share extra key", [](Json& v) { v["share"]["x"] = 0; }},
        {"share id not an id", [](Json& v) { v["share"]["shareId"] = "share-1"; }},
        {"audio as number", [](Json& v) { v["share"]["includeSystemAudio"] = 1; }},
        {"both users me", [](Json& v) { v["share"]["targetUserId"] = me.toStdString(); }},
        {"third user", [](Json& v) { v["share"]["targetUserId"] = stranger.toStdString(); }},
        {"user not a text", [](Json& v) { v["share"]["requesterUserId"] = 5; }},
        {"unknown source kind", [](Json& v) { v["share"]["sourceKind"] = "tab"; }},
        {"one fraction digit", [](Json& v) { v["share"]["requestedAt"] = "2026-03-01T10:00:00.1Z"; }},
        {"six fraction digits", [](Json& v) { v["share"]["requestedAt"] = "2026-03-01T10:00:00.000001Z"; }},
        {"offset instead of Z", [](Json& v) { v["share"]["requestedAt"] = "2026-03-01T10:00:00+00:00"; }},
        {"30 February", [](Json& v) { v["share"]["requestedAt"] = "2026-02-30T10:00:00Z"; }},
        {"hour 24", [](Json& v) { v["share"]["expiresAt"] = "2026-03-01T24:00:00Z"; }},
        {"expiry equal to request", [](Json& v) { v["share"]["expiresAt"] = "2026-03-01T10:00:00.000Z"; }},
        {"expiry before request", [](Json& v) { v["share"]["expiresAt"] = "2026-03-01T09:59:59Z"; }},
    };
    // The unchanged state has to be readable first; otherwise the rows below would be refused for
    // some other reason and prove nothing.
    ASSERT_TRUE(reads(stateJson()));
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Json value = stateJson();
        item.change(value);
        EXPECT_FALSE(reads(value));
    }
    EXPECT_FALSE(reads(Json::array()));
}

// States are compared by the instants they hold and not by their spelling, so a resend that adds
// .000 does not look like a change.
TEST(CallScreenStateReaderTest, TimestampsWithAndWithoutFractionNameTheSameInstant) {
    Json whole = stateJson();
    Json fraction = stateJson();
    fraction["share"]["requestedAt"] = "2026-03-01T10:00:00.000Z";
    EXPECT_EQ(CallScreenState::fromJson(whole, context()), CallScreenState::fromJson(fraction, context()));
}

// A held state, and the received one made from it by a change of the wire form.
struct MergeCase {
    const char* name;
    Json current;
    Json incoming;
    // The verdict on the received state, seen from the side that holds the current one; swapping
    // the two can change it.
    Merge expected;
};

// Changes the status and the revision and leaves the share as it is, so the result still concerns
// the same share, or none when made from idle0.
Json with(Json value, const char* status, std::int64_t revision) {
    value["status"] = status;
    value["screenRevision"] = revision;
    return value;
}

TEST(CallScreenMergeTest, FollowsTheTableInOrder) {
    const Json pending = stateJson("pending", 3);
    const Json otherShare = stateJson("pending", 3, shareJson(shareB));
    // Keeps the share id but moves the expiry from 10:00:30.250 to 10:01:00, to show that a known
    // id with other details is not accepted as progress.
    Json longerInvitation = stateJson("pending", 3);
    longerInvitation["share"]["expiresAt"] = "2026-03-01T10:01:00Z";
    const Json idle0 = stateJson("idle", 0, nullptr);
    // The revision is compared first, so a lower one is stale whatever else differs. At an equal
    // revision an identical state is a duplicate, invalidated and expired win over a pending or
    // accepted state as the rows show, and other differences conflict. At a higher revision a new
    // share id starts afresh, but a finished share does not come back to life: stopped at 3
    // followed by accepted at 4 is stale, while declined followed by invalidated applies. Going
    // back to idle from a share is a conflict.
    const std::vector<MergeCase> cases{
        {"lower revision", pending, with(pending, "accepted", 2), Merge::stale},
        {"lower revision beats conflicting share", pending, with(otherShare, "accepted", 2), Merge::stale},
        {"equal", pending, pending, Merge::duplicate},
        {"same revision, other share", pending, otherShare, Merge::conflict},
        {"same revision, idle against a share", with(idle0, "idle", 3), pending, Merge::conflict},
        {"same revision, invalidated wins", with(pending, "accepted", 3), with(pending, "invalidated", 3),
         Merge::apply},
        {"same revision, invalidated held", with(pending, "invalidated", 3), with(pending, "accepted", 3),
         Merge::stale},
        {"same revision, pending then expired", pending, with(pending, "expired", 3), Merge::apply},
        {"same revision, expired then pending", with(pending, "expired", 3), pending, Merge::stale},
        {"same revision, pending then accepted", pending, with(pending, "accepted", 3), Merge::conflict},
        {"higher revision, idle", pending, with(idle0, "idle", 4), Merge::conflict},
        {"higher revision, first share", idle0, pending, Merge::apply},
        {"higher revision, new share", with(pending, "stopped", 3), with(otherShare, "pending", 4), Merge::apply},
        {"higher revision, stopped comes back accepted", with(pending, "stopped", 3), with(pending, "accepted", 4),
         Merge::stale},
        {"higher revision, declined comes back pending", with(pending, "declined", 3), with(pending, "pending", 5),
         Merge::stale},
        {"higher revision, finished stays finished", with(pending, "declined", 3), with(pending, "invalidated", 4),
         Merge::apply},
        {"higher revision, accepted", pending, with(pending, "accepted", 4), Merge::apply},
        {"higher revision, same id but other expiry", pending, with(longerInvitation, "accepted", 4),
         Merge::conflict},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Both sides go through the reader, so the comparison sees only states that are valid for
        // one and the same context.
        EXPECT_EQ(compareCallScreenState(CallScreenState::fromJson(item.current, context()),
                                         CallScreenState::fromJson(item.incoming, context())),
                  item.expected);
    }
}

TEST(CallScreenMergeTest, AnotherContextIsAConflictWhateverTheRevisions) {
    const auto held = CallScreenState::fromJson(stateJson("pending", 3), context());
    Json laterGeneration = stateJson("pending", 9);
    laterGeneration["peerGeneration"] = 3;
    // The received state needs a context with generation 3, because the reader would refuse it
    // against the default one.
    const auto received = CallScreenState::fromJson(laterGeneration, context(7, 3));
    // The revisions are 9 and 3, yet neither direction gives stale or apply. The contexts are
    // therefore compared before the revisions, and a later generation does not simply replace an
    // earlier one.
    EXPECT_EQ(compareCallScreenState(held, received), Merge::conflict);
    EXPECT_EQ(compareCallScreenState(received, held), Merge::conflict);
}

TEST(CallScreenFailureTest, CarriesItsCodeAndTheElevenServerCodes) {
    const CallScreenFailure failure(QStringLiteral("CALL_SCREEN_BUSY"));
    EXPECT_EQ(failure.code(), QStringLiteral("CALL_SCREEN_BUSY"));
    EXPECT_EQ(failure.toString(), QStringLiteral("CallScreenFailure(CALL_SCREEN_BUSY)"));
    int accepted = 0;
    for (const char* code :
         {"VALIDATION_ERROR", "CALL_NOT_FOUND", "CALL_SCREEN_STALE", "CALL_SCREEN_BUSY", "CALL_SCREEN_RESOLVED",
          "CALL_SCREEN_ROLE_FORBIDDEN", "CALL_SCREEN_ENDPOINT_NOT_OWNED", "DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER",
          "DIRECT_CONNECTION_UNAVAILABLE", "RATE_LIMIT_EXCEEDED", "SERVICE_UNAVAILABLE"}) {
        // A true adds 1, so the sum reaches 11 only when each code in the list is recognised.
        accepted += isCallScreenServerCode(QString::fromLatin1(code));
    }
    EXPECT_EQ(accepted, 11);
    // The first four are not server codes and must not pass as such. The last is a server code in
    // lower case, which shows that the match is case-sensitive.
    for (const char* local : {"DISCONNECTED", "ACK_TIMEOUT", "MALFORMED_ACK", "CONTROL_UNAVAILABLE", "call_not_found"}) {
        EXPECT_FALSE(isCallScreenServerCode(QString::fromLatin1(local))) << local;
    }
}

}  // namespace
}  // namespace trivalo::calls
