/*
 * Checks how call records and call events are read from JSON, which rule is reported first when
 * several are broken, and what the resulting session answers about its participants. Tests start
 * from one valid ringing record and merge in or remove top-level fields, so each case states just
 * its difference. The reader is also given the current user's id, which must belong to the call,
 * and an optional flag about media on this device that is kept out of equality and hashing. The
 * last tests cover the wire names of the enumerations and the form of backend ids.
 */
#include "features/calls/domain/direct_call_records.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

namespace trivalo::calls {
namespace {

// The first two match the ids written in ringingRecord(). The third belongs to nobody in the call
// and serves the refusals for outsiders.
const QString caller = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString callee = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString stranger = QStringLiteral("cccccccccccccccccccccccc");

// The ring window runs 45 seconds, from 10:00:01 to 10:00:46, and the tables place their times
// around those two ends. deviceScoped is left out on purpose of the base, so rows that need it add
// it.
Json ringingRecord() {
    return Json::parse(R"({
        "callId": "c0ffeec0ffeec0ffeec0ffee",
        "callerUserId": "aaaaaaaaaaaaaaaaaaaaaaaa",
        "calleeUserId": "bbbbbbbbbbbbbbbbbbbbbbbb",
        "kind": "video",
        "status": "ringing",
        "revision": 4,
        "createdAt": "2025-03-01T10:00:00.000Z",
        "ringingAt": "2025-03-01T10:00:01.000Z",
        "ringExpiresAt": "2025-03-01T10:00:46.000Z",
        "acceptedAt": null,
        "declinedAt": null,
        "cancelledAt": null,
        "missedAt": null,
        "endedAt": null,
        "endedByUserId": null
    })");
}

Json withFields(Json record, const Json& changes) {
    // Merges top-level keys into a copy. A null in the changes is stored as null and does not
    // remove the key; removal is the job of without(). That difference matters, since a forbidden
    // key is refused even when it holds null.
    for (const auto& [key, value] : changes.items()) record[key] = value;
    return record;
}

Json without(Json record, const char* key) {
    // Erasing a key that is not there leaves the record unchanged.
    record.erase(key);
    return record;
}

// The parse result is dereferenced unchecked, so this is for literals known to be valid times.
Instant at(const char* text) { return *Instant::parseIso8601(QString::fromLatin1(text)); }

// Reads without the media flag and as the caller unless told otherwise. Exceptions of other types
// pass through and fail the test.
QString failureOf(const Json& value, const QString& user = caller) {
    try {
        DirectCallSession::fromJson(value, user);
    } catch (const DirectCallFormatException& e) {
        return e.message();
    }
    return QStringLiteral("<read>");
}

TEST(DirectCallSessionTest, ReadsEveryFieldOfAGoldenRecord) {
    // The merge turns the ringing base into an ended call; fields not named here keep their base
    // values, among them revision 4 and the ring times.
    const Json record = withFields(ringingRecord(), Json::parse(R"({
        "status": "ended", "deviceScoped": true,
        "acceptedAt": "2025-03-01T10:00:05.250Z",
        "endedAt": "2025-03-01T10:09:00+02:00",
        "endedByUserId": "bbbbbbbbbbbbbbbbbbbbbbbb"
    })"));
    // The third argument is the source of mediaOnThisDevice; the JSON has no such field. Reading
    // as the callee shows that either participant may own the session.
    const auto call = DirectCallSession::fromJson(record, callee, true);
    EXPECT_EQ(call.callId, QStringLiteral("c0ffeec0ffeec0ffeec0ffee"));
    EXPECT_EQ(call.callerUserId, caller);
    EXPECT_EQ(call.calleeUserId, callee);
    EXPECT_EQ(call.kind, DirectCallKind::video);
    EXPECT_EQ(call.status, DirectCallStatus::ended);
    EXPECT_EQ(call.revision, 4);
    EXPECT_EQ(call.createdAt, at("2025-03-01T10:00:00Z"));
    EXPECT_EQ(call.ringingAt, at("2025-03-01T10:00:01Z"));
    EXPECT_EQ(call.ringExpiresAt, at("2025-03-01T10:00:46Z"));
    EXPECT_TRUE(call.deviceScoped);
    EXPECT_EQ(call.mediaOnThisDevice, true);
    EXPECT_EQ(call.acceptedAt, at("2025-03-01T10:00:05.250Z"));
    // The offset is folded into the instant, and the value is held in UTC.
    EXPECT_EQ(call.endedAt, at("2025-03-01T08:09:00Z"));
    EXPECT_TRUE(call.endedAt->isUtc());
    EXPECT_EQ(call.endedByUserId, callee);
    // The nulls in the base record become absent values.
    EXPECT_FALSE(call.declinedAt || call.cancelledAt || call.missedAt);
    EXPECT_TRUE(call.isTerminal());
}

TEST(DirectCallSessionTest, KeepsIdsUntrimmedAndReadsZonelessTimesAsLocal) {
    const auto call = DirectCallSession::fromJson(
        withFields(ringingRecord(), Json::parse(R"({"callId": " call 1 ", "createdAt": "2025-03-01T10:00:00"})")),
        caller);
    EXPECT_EQ(call.callId, QStringLiteral(" call 1 "));
    // A time without a zone is taken as local, so the expected value is built from local parts too
    // and the test holds in whichever time zone it runs. The next line shows that it is
    // nonetheless stored as UTC.
    EXPECT_EQ(call.createdAt, *Instant::local(2025, 3, 1, 10));
    EXPECT_TRUE(call.createdAt.isUtc());
    EXPECT_FALSE(call.deviceScoped);
    // Leaving the argument out gives "unknown", which is distinct from false, whereas a missing
    // deviceScoped reads as false.
    EXPECT_FALSE(call.mediaOnThisDevice.has_value());
}

TEST(DirectCallSessionTest, RefusesBrokenRecordsWithTheTextOfTheFirstBrokenRule) {
    struct Case {
        const char* name;
        Json value;
        const char* message;
        // Defaults to the caller; the "foreign session" row is the one that replaces it.
        QString user = caller;
    };
    const Json ringing = ringingRecord();
    // Several rows break two rules at once to fix the order of checks: forbidden keys come before
    // kind, kind before status, status and device scope before revision, and callId before
    // callerUserId. The three-key record with revision 3.0 shows that revision is examined before
    // the missing callId. Times are set close to the limits: a ring end of 10:00:00.999 is one
    // millisecond before ringing began, and a missedAt of 10:00:45 is one second before the window
    // closes. Reordering the reader's checks will therefore show up here.
    const std::vector<Case> cases = {
        {"not an object", Json::array(), "Call must be an object."},
        {"null", Json(), "Call must be an object."},
        // Checked before anything else, even when the key holds null and the kind is broken too.
        {"internal token", withFields(ringing, {{"token", nullptr}, {"kind", "fax"}}), "Internal call fields are forbidden."},
        {"internal sdp", withFields(ringing, {{"sdp", "v=0"}}), "Internal call fields are forbidden."},
        {"internal clientCallId", withFields(ringing, {{"clientCallId", "call-1"}}), "Internal call fields are forbidden."},
        {"kind unknown", withFields(ringing, {{"kind", "Video"}, {"status", "x"}}), "kind is invalid."},
        {"kind missing", without(ringing, "kind"), "kind is invalid."},
        {"status unknown", withFields(ringing, {{"status", "busy"}, {"revision", -1}}), "status is invalid."},
        {"device scope null", withFields(ringing, {{"deviceScoped", nullptr}}), "Invalid device scope."},
        {"device scope text", withFields(ringing, {{"deviceScoped", "true"}, {"revision", -1}}), "Invalid device scope."},
        {"revision negative", withFields(ringing, {{"revision", -1}}), "revision is invalid."},
        {"revision real", withFields(ringing, {{"revision", 1.5}}), "revision is invalid."},
        {"revision whole real", Json::parse(R"({"kind":"voice","status":"ringing","revision":3.0})"), "revision is invalid."},
        {"revision text", withFields(ringing, {{"revision", "3"}}), "revision is invalid."},
        {"revision missing", without(ringing, "revision"), "revision is invalid."},
        {"callId blank", withFields(ringing, {{"callId", " \t"}, {"callerUserId", ""}}), "callId is invalid."},
        {"callId number", withFields(ringing, {{"callId", 7}}), "callId is invalid."},
        {"caller missing", without(ringing, "callerUserId"), "callerUserId is invalid."},
        {"callee blank", withFields(ringing, {{"calleeUserId", "\xEF\xBB\xBF"}}), "calleeUserId is invalid."},
        {"createdAt broken", withFields(ringing, {{"createdAt", "yesterday"}}), "createdAt is invalid."},
        {"ringingAt missing", without(ringing, "ringingAt"), "ringingAt is invalid."},
        {"ringExpiresAt number", withFields(ringing, {{"ringExpiresAt", 1740823246000}}), "ringExpiresAt is invalid."},
        {"acceptedAt broken", withFields(ringing, {{"acceptedAt", "soon"}}), "acceptedAt is invalid."},
        {"endedAt broken", withFields(ringing, {{"endedAt", false}}), "endedAt is invalid."},
        {"endedBy blank", withFields(ringing, {{"endedByUserId", " "}}), "endedByUserId is invalid."},
        {"caller is callee", withFields(ringing, {{"calleeUserId", caller.toStdString()}}), "Caller and callee must be different."},
        {"foreign session", ringing, "Call does not belong to this session.", stranger},
        {"ring window reversed", withFields(ringing, {{"ringExpiresAt", "2025-03-01T10:00:00.999Z"}}), "ringExpiresAt is invalid."},
        {"missed before expiry",
         withFields(ringing, {{"status", "missed"}, {"missedAt", "2025-03-01T10:00:45Z"}}), "Missed call timestamps are invalid."},
        {"missed without time", withFields(ringing, {{"status", "missed"}}), "Missed call timestamps are invalid."},
        {"missed and ended by someone",
         withFields(ringing, {{"status", "missed"}, {"missedAt", "2025-03-01T10:00:46Z"}, {"endedByUserId", caller.toStdString()}}),
         "Missed call timestamps are invalid."},
        {"missedAt on ringing", withFields(ringing, {{"missedAt", "2025-03-01T10:00:50Z"}}), "missedAt is invalid."},
        {"accepted without time", withFields(ringing, {{"status", "accepted"}}), "Call status timestamp is missing."},
        {"declined without time", withFields(ringing, {{"status", "declined"}}), "Call status timestamp is missing."},
        {"cancelled without time", withFields(ringing, {{"status", "cancelled"}}), "Call status timestamp is missing."},
        {"ended without time", withFields(ringing, {{"status", "ended"}, {"acceptedAt", "2025-03-01T10:00:02Z"}}),
         "Call status timestamp is missing."},
        {"ended by a stranger",
         withFields(ringing, {{"status", "ended"}, {"endedAt", "2025-03-01T10:05:00Z"}, {"endedByUserId", stranger.toStdString()}}),
         "endedByUserId is invalid."},
    };
    for (const Case& c : cases) {
        // The whole message is compared, so changing a text in the reader means changing its rows
        // too.
        EXPECT_EQ(failureOf(c.value, c.user), QString::fromUtf8(c.message)) << c.name;
    }
}

TEST(DirectCallSessionTest, AcceptsTheBoundariesOfItsRules) {
    struct Case {
        const char* name;
        Json value;
    };
    const Json ringing = ringingRecord();
    // Both ends of the ring window are inclusive: it may have no length, with start and end at
    // 10:00:01, and a call may be missed exactly at 10:00:46. A ringing call may already carry
    // acceptedAt, and createdAt may lie years after the other times. Unknown keys are ignored,
    // unlike the forbidden ones in the table above.
    const std::vector<Case> cases = {
        {"revision zero", withFields(ringing, {{"revision", 0}})},
        {"no device scope key", without(ringing, "deviceScoped")},
        {"no optional keys at all", without(without(without(ringing, "endedByUserId"), "acceptedAt"), "missedAt")},
        {"ring window of no length", withFields(ringing, {{"ringExpiresAt", "2025-03-01T10:00:01Z"}})},
        {"missed right at expiry", withFields(ringing, {{"status", "missed"}, {"missedAt", "2025-03-01T10:00:46.000Z"}})},
        {"ringing with acceptedAt", withFields(ringing, {{"acceptedAt", "2025-03-01T10:00:02Z"}})},
        {"ended call keeps acceptedAt",
         withFields(ringing, {{"status", "ended"}, {"acceptedAt", "2025-03-01T10:00:02Z"}, {"endedAt", "2025-03-01T10:02:00Z"}})},
        {"createdAt after the others", withFields(ringing, {{"createdAt", "2030-01-01T00:00:00Z"}})},
        {"declined", withFields(ringing, {{"status", "declined"}, {"declinedAt", "2025-03-01T10:00:03Z"}})},
        {"unknown keys", withFields(ringing, {{"futureField", {1, 2}}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.value), QStringLiteral("<read>")) << c.name;
    }
}

TEST(DirectCallSessionTest, PredicatesFollowStatusAndRole) {
    // Both sessions are read as the caller, yet the predicates are asked about other users as
    // well: the answer depends on the id passed in, not on whose session it is.
    const auto ringing = DirectCallSession::fromJson(ringingRecord(), caller);
    const auto accepted = DirectCallSession::fromJson(
        withFields(ringingRecord(), {{"status", "accepted"}, {"acceptedAt", "2025-03-01T10:00:05Z"}}), caller);
    // Accepting belongs to the callee and cancelling to the caller, and both are asked here of a
    // ringing call. Ending needs an accepted call and is open to either participant, but not to a
    // stranger.
    EXPECT_TRUE(ringing.canAccept(callee));
    EXPECT_FALSE(ringing.canAccept(caller));
    EXPECT_FALSE(accepted.canAccept(callee));
    EXPECT_TRUE(ringing.canCancel(caller));
    EXPECT_FALSE(ringing.canCancel(callee));
    EXPECT_FALSE(ringing.canEnd(caller));
    EXPECT_TRUE(accepted.canEnd(caller));
    EXPECT_TRUE(accepted.canEnd(callee));
    EXPECT_FALSE(accepted.canEnd(stranger));
    EXPECT_FALSE(ringing.isParticipant(stranger));
    EXPECT_FALSE(accepted.isTerminal());
}

TEST(DirectCallSessionTest, EqualityAndHashIgnoreOnlyTheMediaFlag) {
    const auto plain = DirectCallSession::fromJson(ringingRecord(), caller);
    // The flag is unset in one session and false in the other, so even "unknown" against "known"
    // must not separate them.
    const auto flagged = DirectCallSession::fromJson(ringingRecord(), caller, false);
    EXPECT_EQ(plain, flagged);
    EXPECT_EQ(qHash(plain, 7), qHash(flagged, 7));
    // The set keeps one entry, which needs the equal hashes as well as the equality tested just
    // before.
    EXPECT_EQ(QSet<DirectCallSession>({plain, flagged}).size(), 1);

    // Each change touches one field and must be noticed. The single microsecond is finer than the
    // milliseconds in the record's text, and the last entry requires an empty id to differ from no
    // id at all.
    const std::vector<std::function<void(DirectCallSession&)>> changes = {
        [](DirectCallSession& c) { c.revision += 1; },
        [](DirectCallSession& c) { c.deviceScoped = true; },
        [](DirectCallSession& c) { c.kind = DirectCallKind::voice; },
        [](DirectCallSession& c) { c.acceptedAt = c.ringingAt; },
        [](DirectCallSession& c) { c.ringExpiresAt = c.ringExpiresAt.addMicroseconds(1); },
        [](DirectCallSession& c) { c.endedByUserId = QString(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy per round keeps the changes from adding up, so one ignored field cannot
        // hide behind another. The index is printed because the lambdas have no names.
        DirectCallSession changed = plain;
        changes[i](changed);
        EXPECT_NE(changed, plain) << i;
    }
    // Times are compared as moments: the same instant read with an offset is the same record.
    const auto shifted = DirectCallSession::fromJson(
        withFields(ringingRecord(), {{"createdAt", "2025-03-01T11:00:00+01:00"}}), caller);
    // 11:00 at +01:00 is the base's createdAt of 10:00 UTC.
    EXPECT_EQ(shifted, plain);
    EXPECT_EQ(qHash(shifted), qHash(plain));
}

TEST(DirectCallEventTest, ChecksItsEnvelopeBeforeTheCall) {
    const Json call = ringingRecord();
    struct Case {
        const char* name;
        Json value;
        const char* message;
    };
    // The "blank event id" row also carries a call that is not an object, and the metadata message
    // must win. A missing call and a null one give the same text, and a fault inside the call
    // surfaces with the call reader's own message.
    const std::vector<Case> cases = {
        {"not an object", Json("call"), "Event must be an object."},
        {"blank event id", {{"eventId", " "}, {"occurredAt", "2025-03-01T10:00:00Z"}, {"call", Json::array()}},
         "Event metadata is invalid."},
        {"numeric event id", {{"eventId", 5}, {"occurredAt", "2025-03-01T10:00:00Z"}, {"call", call}}, "Event metadata is invalid."},
        {"broken time", {{"eventId", "e1"}, {"occurredAt", "never"}, {"call", call}}, "Event metadata is invalid."},
        {"no time", {{"eventId", "e1"}, {"call", call}}, "Event metadata is invalid."},
        {"no call", {{"eventId", "e1"}, {"occurredAt", "2025-03-01T10:00:00Z"}}, "Call must be an object."},
        {"null call", {{"eventId", "e1"}, {"occurredAt", "2025-03-01T10:00:00Z"}, {"call", nullptr}}, "Call must be an object."},
        {"broken call", {{"eventId", "e1"}, {"occurredAt", "2025-03-01T10:00:00Z"}, {"call", without(call, "kind")}},
         "kind is invalid."},
    };
    for (const Case& c : cases) {
        // Stays in place when nothing is thrown, so a row that is wrongly accepted fails with a
        // readable value.
        QString message = QStringLiteral("<read>");
        try {
            DirectCallEvent::fromJson(c.value, caller);
        } catch (const DirectCallFormatException& e) {
            message = e.message();
        }
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.name;
    }

    // An event tolerates an additional key and an occurredAt without a zone.
    const auto event = DirectCallEvent::fromJson(
        {{"eventId", "e1"}, {"occurredAt", "2025-03-01T10:00:00"}, {"call", call}, {"extra", 1}}, callee);
    EXPECT_EQ(event.call, DirectCallSession::fromJson(call, callee));
    // Equality leaves the media flag out, so the comparison above would not notice a value there.
    EXPECT_FALSE(event.call.mediaOnThisDevice.has_value());
}

TEST(DirectCallWireTest, EnumerationsRoundTripAndOnlyTheLastFourStatusesAreTerminal) {
    for (const auto kind : {DirectCallKind::voice, DirectCallKind::video}) {
        EXPECT_EQ(directCallKindFromWire(toWire(kind)), kind);
    }
    EXPECT_EQ(directCallKindFromWire(QStringLiteral("VOICE")), std::nullopt);
    // The list is kept by hand: a new status has to be added here to have its wire name and its
    // terminal answer tested.
    const std::vector<std::pair<DirectCallStatus, bool>> statuses = {
        {DirectCallStatus::ringing, false}, {DirectCallStatus::accepted, false}, {DirectCallStatus::declined, true},
        {DirectCallStatus::cancelled, true}, {DirectCallStatus::missed, true},   {DirectCallStatus::ended, true},
    };
    for (const auto& [status, terminal] : statuses) {
        EXPECT_EQ(directCallStatusFromWire(toWire(status)), status);
        EXPECT_EQ(isTerminal(status), terminal) << toWire(status).toStdString();
    }
    EXPECT_EQ(toName(DirectCallErrorKind::idempotencyConflict), QStringLiteral("idempotencyConflict"));
    EXPECT_EQ(toName(DirectCallRecoveryTrigger::namespaceAuthenticated), QStringLiteral("namespaceAuthenticated"));
}

TEST(BackendObjectIdTest, AcceptsExactlyTwentyFourHexadecimalDigits) {
    // The rows with a space, a "g" or the full-width digit are 24 characters long, so a length
    // check alone would let them through. That last literal is split in two because a hexadecimal
    // escape takes in as many hex digits as follow, and the "B" would otherwise become part of it.
    // Null, a number and an object must give false and not throw.
    const std::vector<std::pair<Json, bool>> cases = {
        {"0123456789abcdefABCDEF01", true},
        {"0123456789abcdefABCDEF0", false},
        {"0123456789abcdefABCDEF012", false},
        {" 0123456789abcdefABCDEF0", false},
        {"0123456789abcdefABCDEF0 ", false},
        {"0123456789abcdefABCDEF0g", false},
        {"0123456789abcdef\xEF\xBC\x91" "BCDEF01", false},  // a full-width digit
        {nullptr, false},
        {123456789012345678, false},
        {Json::object(), false},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(isBackendObjectId(value), expected) << value.dump();
    }
}

}  // namespace
}  // namespace trivalo::calls
