/*
 * Exercises reading, writing, equality and merge order of a call's media state by feeding JSON to
 * the parsers and checking the values or the exact error text. Two valid documents, one with a
 * pending video request and one with nothing outstanding, are the bases, and small helpers return
 * altered copies so that a test shows just what it changes. Refusals come back as message text,
 * with a fixed marker for success, so failing and passing inputs share one form of check. The
 * merge test takes parsed states in pairs, held and incoming, and expects applied, stale,
 * duplicate or conflict.
 */
#include "features/calls/domain/direct_call_media_state.h"

#include <gtest/gtest.h>

#include <QSet>

namespace trivalo::calls {
namespace {

// pendingState() spells these same ids inside its raw JSON text, where the constants cannot be
// used, so an id changed here has to change there too or the golden checks fail.
const char* const callId = "c0ffeec0ffeec0ffeec0ffee";
const char* const ana = "aaaaaaaaaaaaaaaaaaaaaaaa";
const char* const bia = "bbbbbbbbbbbbbbbbbbbbbbbb";

// The revisions fit together: the transition carries mediaRevision (3) and appliedMediaRevision is
// one behind (2). The three decimals in requestedAt and the explicit null matter as well, because
// the golden test compares dumped text and not just values.
Json pendingState() {
    return Json::parse(R"({
        "callId": "c0ffeec0ffeec0ffeec0ffee",
        "mediaMode": "audio",
        "mediaRevision": 3,
        "appliedMediaRevision": 2,
        "transition": {
            "revision": 3,
            "requesterUserId": "aaaaaaaaaaaaaaaaaaaaaaaa",
            "targetUserId": "bbbbbbbbbbbbbbbbbbbbbbbb",
            "targetMode": "video",
            "status": "pending",
            "requestedAt": "2025-03-01T10:00:00.000Z",
            "resolvedAt": null
        }
    })");
}

// One argument fills both revisions, so nothing is left to apply, which agrees with the null
// transition. A state whose two revisions differ has to be altered afterwards or written out by
// hand.
Json settledState(std::int64_t revision = 0, const char* mode = "audio") {
    return {{"callId", callId}, {"mediaMode", mode}, {"mediaRevision", revision},
            {"appliedMediaRevision", revision}, {"transition", nullptr}};
}

// The document is taken by value, so the caller's base stays intact and can serve many rows.
// Writing through a pointer also creates a missing key, which is how rows add "/extra" or
// "/callRevision".
Json with(Json value, const Json::json_pointer& pointer, const Json& replacement) {
    value[pointer] = replacement;
    return value;
}

Json without(Json value, const Json::json_pointer& pointer) {
    // The key is erased from its parent object. For "/transition" the parent pointer is empty and
    // means the whole document; for "/transition/resolvedAt" it is the transition object.
    value[pointer.parent_pointer()].erase(pointer.back());
    return value;
}

// Answers the request 4.5 seconds after it was made, so the timestamps are in order. The caller
// chooses the applied revision because the answers differ: with mediaRevision 3, "declined" needs
// 3 and "accepted" needs 2. mediaMode is left as it was.
Json resolved(Json state, const char* status, std::int64_t applied) {
    state["transition"]["status"] = status;
    state["transition"]["resolvedAt"] = "2025-03-01T10:00:04.500Z";
    state["appliedMediaRevision"] = applied;
    return state;
}

// Turns the outcome of a parse into text. The parsed object is dropped, and an exception of
// another type is not caught here, so it fails the running test instead of passing as a message.
QString failureOf(const Json& value, bool eventForm = false) {
    try {
        if (eventForm) {
            DirectCallMediaStateEvent::fromJson(value);
        } else {
            DirectCallMediaState::fromJson(value);
        }
    } catch (const DirectCallFormatException& e) {
        return e.message();
    }
    // The angle brackets keep this marker apart from the messages the tables expect.
    return QStringLiteral("<read>");
}

DirectCallMediaState state(const Json& value) { return DirectCallMediaState::fromJson(value); }

using P = Json::json_pointer;

TEST(DirectCallMediaStateTest, ReadsAGoldenStateAndWritesItBackKeyForKey) {
    const auto media = state(pendingState());
    EXPECT_EQ(media.callId, QString::fromLatin1(callId));
    EXPECT_EQ(media.mediaMode, DirectCallMediaMode::audio);
    EXPECT_EQ(media.mediaRevision, 3);
    EXPECT_EQ(media.appliedMediaRevision, 2);
    ASSERT_TRUE(media.transition);
    EXPECT_EQ(media.transition->revision, 3);
    EXPECT_EQ(media.transition->requesterUserId, QString::fromLatin1(ana));
    EXPECT_EQ(media.transition->targetUserId, QString::fromLatin1(bia));
    EXPECT_EQ(media.transition->targetMode, DirectCallMediaMode::video);
    EXPECT_EQ(media.transition->status, DirectCallMediaTransitionStatus::pending);
    EXPECT_EQ(media.transition->requestedAt, *Instant::utc(2025, 3, 1, 10));
    EXPECT_FALSE(media.transition->resolvedAt);
    // Comparing dumps covers what the field checks above cannot: the written key names, the null
    // for a missing resolvedAt and the text form of the time.
    EXPECT_EQ(media.toJson().dump(), pendingState().dump());

    // A declined request counts as applied, hence 3 here although the pending state had 2.
    const Json declined = resolved(pendingState(), "declined", 3);
    EXPECT_EQ(state(declined).toJson().dump(), declined.dump());
    EXPECT_EQ(state(settledState()).toJson().dump(), settledState().dump());
}

TEST(DirectCallMediaStateTest, ConvertsOffsetsToUtc) {
    // 12:30 at +02:30 is 10:00 UTC. The moment and the zone it is held in are checked separately.
    const auto media = state(with(pendingState(), P("/transition/requestedAt"), "2025-03-01T12:30:00+02:30"));
    EXPECT_EQ(media.transition->requestedAt, *Instant::utc(2025, 3, 1, 10));
    EXPECT_TRUE(media.transition->requestedAt.isUtc());
}

TEST(DirectCallMediaStateTest, RefusesBrokenStatesWithTheTextOfTheFirstBrokenRule) {
    struct Case {
        const char* name;
        Json value;
        const char* message;
    };
    // The two bases give the numbers the rows rely on: pending has revision 3 with 2 applied,
    // settled has 0 and 0. Setting the applied revision to 1 on settled is therefore enough to
    // exceed mediaRevision.
    const Json pending = pendingState();
    const Json settled = settledState();
    // Rows expect the full text, so they pin which rule speaks first. "transition at revision 0"
    // sets all three revisions to 0 so that the transition still matches mediaRevision and zero
    // itself is what gets refused. Whole reals such as 1.0 and 3.0 are refused too, since the
    // number's JSON type counts. The last rows fix the gap at media revision 3: pending and
    // accepted need 2 applied, declined needs 3.
    const std::vector<Case> cases = {
        {"array", Json::array(), "Media state must be an object."},
        {"null", Json(), "Media state must be an object."},
        {"no transition key", without(settled, P("/transition")), "Media state fields are invalid."},
        {"extra key", with(settled, P("/extra"), nullptr), "Media state fields are invalid."},
        {"callRevision on a plain state", with(settled, P("/callRevision"), 1), "Media state fields are invalid."},
        {"misspelt key", without(with(settled, P("/mediamode"), "audio"), P("/mediaMode")), "Media state fields are invalid."},
        {"callId of 23 digits", with(settled, P("/callId"), "c0ffeec0ffeec0ffeec0ffe"), "callId is invalid."},
        {"callId number", with(settled, P("/callId"), 5), "callId is invalid."},
        {"mode in capitals", with(settled, P("/mediaMode"), "VIDEO"), "mediaMode is invalid."},
        {"revision real", with(settled, P("/mediaRevision"), 1.0), "mediaRevision is invalid."},
        {"revision text", with(settled, P("/mediaRevision"), "1"), "mediaRevision is invalid."},
        {"revision beyond 2^53 - 1", with(settled, P("/mediaRevision"), 9007199254740992LL), "mediaRevision is invalid."},
        {"applied negative", with(settled, P("/appliedMediaRevision"), -1), "appliedMediaRevision is invalid."},
        {"applied above media", with(settled, P("/appliedMediaRevision"), 1), "appliedMediaRevision cannot exceed mediaRevision."},
        {"transition text", with(pending, P("/transition"), "pending"), "transition is invalid."},
        {"transition without resolvedAt", without(pending, P("/transition/resolvedAt")), "transition fields are invalid."},
        {"transition with extra key", with(pending, P("/transition/reason"), "x"), "transition fields are invalid."},
        {"transition at revision 0",
         with(with(with(pending, P("/mediaRevision"), 0), P("/appliedMediaRevision"), 0), P("/transition/revision"), 0),
         "transition.revision is invalid."},
        {"transition revision behind", with(pending, P("/transition/revision"), 2), "transition.revision is invalid."},
        {"transition revision real", with(pending, P("/transition/revision"), 3.0), "transition.revision is invalid."},
        {"requester is target", with(pending, P("/transition/targetUserId"), ana), "transition participants are invalid."},
        {"requester not an id", with(pending, P("/transition/requesterUserId"), "ana"), "transition participants are invalid."},
        {"status unknown", with(pending, P("/transition/status"), "cancelled"), "transition.status is invalid."},
        {"requestedAt without zone", with(pending, P("/transition/requestedAt"), "2025-03-01T10:00:00.000"),
         "transition.requestedAt is invalid."},
        {"requestedAt with short offset", with(pending, P("/transition/requestedAt"), "2025-03-01T10:00:00+02"),
         "transition.requestedAt is invalid."},
        {"requestedAt with a zone but no time", with(pending, P("/transition/requestedAt"), "soonZ"),
         "transition.requestedAt is invalid."},
        {"requestedAt followed by a line break", with(pending, P("/transition/requestedAt"), "2025-03-01T10:00:00Z\n"),
         "transition.requestedAt is invalid."},
        {"resolvedAt not a time", with(pending, P("/transition/resolvedAt"), 0), "transition.resolvedAt is invalid."},
        {"pending but resolved", with(pending, P("/transition/resolvedAt"), "2025-03-01T10:00:05Z"),
         "transition resolution timestamp is invalid."},
        {"accepted but unresolved", with(pending, P("/transition/status"), "accepted"),
         "transition resolution timestamp is invalid."},
        {"resolved before requested",
         with(resolved(pending, "accepted", 2), P("/transition/resolvedAt"), "2025-03-01T09:59:59.999Z"),
         "transition timestamps are invalid."},
        {"target mode unknown", with(pending, P("/transition/targetMode"), "screen"), "transition.targetMode is invalid."},
        {"pending with nothing left to apply", with(pending, P("/appliedMediaRevision"), 3),
         "Media transition revision gap is invalid."},
        {"pending two behind", with(pending, P("/appliedMediaRevision"), 1), "Media transition revision gap is invalid."},
        {"accepted already applied", resolved(pending, "accepted", 3), "Media transition revision gap is invalid."},
        {"declined still to apply", resolved(pending, "declined", 2), "Media transition revision gap is invalid."},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each failing row by its name.
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.value), QString::fromUtf8(c.message)) << c.name;
    }
}

TEST(DirectCallMediaStateTest, AcceptsTheBoundariesOfItsRules) {
    // Counterparts to the refusals above, one step inside the limit: 9007199254740991 is 2^53 - 1,
    // where one more is refused, and resolvedAt may equal requestedAt but not precede it. 07:00 at
    // -03:00 is again 10:00 UTC.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"initial media", settledState()},
        {"largest revision", settledState(9007199254740991LL)},
        {"accepted one behind", resolved(pendingState(), "accepted", 2)},
        {"declined applied", resolved(pendingState(), "declined", 3)},
        {"resolved at the request time",
         with(resolved(pendingState(), "accepted", 2), P("/transition/resolvedAt"), "2025-03-01T10:00:00Z")},
        {"numeric offset", with(pendingState(), P("/transition/requestedAt"), "2025-03-01T07:00:00-03:00")},
        {"upper-case ids", with(pendingState(), P("/callId"), "C0FFEEC0FFEEC0FFEEC0FFEE")},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(failureOf(value), QStringLiteral("<read>")) << name;
    }
}

TEST(DirectCallMediaStateEventTest, NeedsExactlyOneMoreKeyForTheCallRevision) {
    // callRevision sits beside the state's own five keys, not around them, so an event has six.
    // The plain state is one short of that and the row with "extra" one over, and both get the
    // same message.
    const Json event = with(pendingState(), P("/callRevision"), 12);
    const auto parsed = DirectCallMediaStateEvent::fromJson(event);
    EXPECT_EQ(parsed.callRevision, 12);
    // The state inside the event equals the one read without callRevision, so the additional key
    // leaves no trace in it.
    EXPECT_EQ(parsed.media, state(pendingState()));

    EXPECT_EQ(failureOf(pendingState(), true), QStringLiteral("Media state fields are invalid."));
    EXPECT_EQ(failureOf(with(event, P("/extra"), 1), true), QStringLiteral("Media state fields are invalid."));
    EXPECT_EQ(failureOf(with(event, P("/callRevision"), -1), true), QStringLiteral("callRevision is invalid."));
    EXPECT_EQ(failureOf(with(event, P("/callRevision"), 2.5), true), QStringLiteral("callRevision is invalid."));
    // The state's own rules come before the call revision.
    EXPECT_EQ(failureOf(with(with(event, P("/callRevision"), -1), P("/mediaMode"), "x"), true),
              QStringLiteral("mediaMode is invalid."));
}

TEST(DirectCallMediaStateTest, EqualityComparesTimesAsInstantsAndHashesFollowIt) {
    const auto a = state(pendingState());
    // 11:00 at +01:00 is the same moment as the base's 10:00Z.
    const auto b = state(with(pendingState(), P("/transition/requestedAt"), "2025-03-01T11:00:00+01:00"));
    EXPECT_EQ(a, b);
    // Equal states must hash alike under the same seed, otherwise the QSet below could keep both.
    EXPECT_EQ(qHash(a, 3), qHash(b, 3));
    EXPECT_EQ(QSet<DirectCallMediaState>({a, b}).size(), 1);
    // One millisecond is enough to make two states differ.
    EXPECT_NE(a, state(with(pendingState(), P("/transition/requestedAt"), "2025-03-01T10:00:00.001Z")));
    EXPECT_NE(a, state(resolved(pendingState(), "accepted", 2)));
}

// The states of one video request as the backend moves it: asked, answered, applied by both.
struct Story {
    // Each state goes through the parser, so a fixture that breaks a reading rule throws while
    // Story is being built, before a comparison runs.
    DirectCallMediaState audio2 = state(settledState(2));
    DirectCallMediaState pending = state(pendingState());
    // A second object with equal content, so that "duplicate" is tested by value and not by
    // identity.
    DirectCallMediaState pendingAgain = state(pendingState());
    DirectCallMediaState declined = state(resolved(pendingState(), "declined", 3));
    // Here the mode has already moved to video while 2 of 3 revisions are applied.
    // acceptedStillAudio differs from it in the mode alone, and that changes how it compares with
    // video3.
    DirectCallMediaState accepted = state(with(resolved(pendingState(), "accepted", 2), P("/mediaMode"), "video"));
    DirectCallMediaState acceptedStillAudio = state(resolved(pendingState(), "accepted", 2));
    DirectCallMediaState video3 = state(settledState(3, "video"));
    DirectCallMediaState audio3 = state(settledState(3, "audio"));
    DirectCallMediaState otherCall = state(with(settledState(3, "video"), P("/callId"), "dddddddddddddddddddddddd"));
    // Ahead of pending in mediaRevision (4 against 3) but behind it in appliedMediaRevision (1
    // against 2), so neither state is simply the later one.
    DirectCallMediaState video4AppliedOne = state(Json{{"callId", callId}, {"mediaMode", "video"}, {"mediaRevision", 4},
                                                       {"appliedMediaRevision", 1}, {"transition", nullptr}});
    DirectCallMediaState audio5 = state(settledState(5));
};

TEST(CompareDirectCallMediaStateTest, OrdersTheStatesOfOneRequest) {
    using Kind = DirectCallMediaMergeKind;
    // The rows below hold references into this object, so it has to outlive the table.
    const Story s;
    struct Case {
        const char* name;
        const DirectCallMediaState& held;
        const DirectCallMediaState& incoming;
        Kind expected;
    };
    // Swapping held and incoming turns applied into stale: pending then video3 is applied, because
    // both have revision 3, video3 has it fully applied and its mode is the requested one; the
    // reverse is stale. With audio3 the mode does not match the request, so the result is
    // conflict. A different callId gives conflict whatever the revisions say.
    const std::vector<Case> cases = {
        {"another call", s.video3, s.otherCall, Kind::conflict},
        {"another call even when newer", s.audio2, s.otherCall, Kind::conflict},
        {"newer request", s.audio2, s.pending, Kind::applied},
        {"newer revision but less applied", s.pending, s.video4AppliedOne, Kind::conflict},
        {"older revision", s.audio5, s.video3, Kind::stale},
        {"same state", s.pending, s.pendingAgain, Kind::duplicate},
        {"pending completed by both devices", s.pending, s.video3, Kind::applied},
        {"completion seen before the request", s.video3, s.pending, Kind::stale},
        {"accepted completed by both devices", s.accepted, s.video3, Kind::applied},
        {"completion before the acceptance", s.video3, s.accepted, Kind::stale},
        // An accepted change still shown in the old mode is answered, not applied: the completion
        // rule does not hold, so only the answered-request rules can order it.
        {"accepted in the old mode against the new mode", s.acceptedStillAudio, s.video3, Kind::conflict},
        {"pending completed in the wrong mode", s.pending, s.audio3, Kind::conflict},
        {"request declined", s.pending, s.declined, Kind::applied},
        {"decline seen before the request", s.declined, s.pending, Kind::stale},
        {"request accepted", s.pending, s.accepted, Kind::applied},
        {"acceptance seen before the request", s.accepted, s.pending, Kind::stale},
        {"declined and accepted", s.declined, s.accepted, Kind::conflict},
        {"two modes at one revision", s.audio3, s.video3, Kind::conflict},
    };
    for (const Case& c : cases) {
        // The comparison is repeated in the message to print the actual kind by name.
        EXPECT_EQ(compareDirectCallMediaState(c.held, c.incoming), c.expected)
            << c.name << ": " << toName(compareDirectCallMediaState(c.held, c.incoming)).toStdString();
    }
}

}  // namespace
}  // namespace trivalo::calls
