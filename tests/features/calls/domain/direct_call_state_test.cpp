/*
 * Checks the value type that holds a call's state: its idle start, how copyWith merges a set of
 * changes into it, and when an unconfirmed end counts. Small helpers build sessions, media and one
 * fully populated state. Each row of the merge test applies its changes to that full state and
 * compares the whole result with a second full state edited by hand, so a row also checks the
 * fields it does not mention. The states are plain values built afresh for each comparison, so no
 * row can affect another.
 */
#include "features/calls/domain/direct_call_state.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

// Everything except the id and status is fixed or left at its default, so two sessions built from
// the same arguments are equal and a row can say "the same call" by repeating the id.
DirectCallSession call(const char* id, DirectCallStatus status = DirectCallStatus::accepted) {
    DirectCallSession session;
    session.callId = QString::fromLatin1(id);
    session.callerUserId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
    session.calleeUserId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
    session.status = status;
    return session;
}

// Both revisions take the argument, so media(2) and media(3) differ in each. The call id matches
// none of the ids given to call(), so the merge rows do not depend on media belonging to the
// current call.
DirectCallMediaState media(std::int64_t revision) {
    DirectCallMediaState state;
    state.callId = QStringLiteral("c0ffeec0ffeec0ffeec0ffee");
    state.mediaRevision = revision;
    state.appliedMediaRevision = revision;
    return state;
}

const DirectCallException failure(DirectCallErrorKind::network, QStringLiteral("Unable to reach the API."));
const DirectCallException other(DirectCallErrorKind::busy, QStringLiteral("busy"), 409);

// Every field set, so that a copy that loses one shows it.
DirectCallState full() {
    DirectCallState state;
    state.restoring = true;
    state.call = call("one");
    state.media = media(2);
    state.lastTerminalCall = call("old", DirectCallStatus::ended);
    state.operation = DirectCallOperation::ending;
    state.error = failure;
    // Names the accepted call set above, so hasUnconfirmedEnd() starts out true and a test can
    // break one condition at a time.
    state.unconfirmedEndCallId = QStringLiteral("one");
    return state;
}

using Changes = DirectCallState::Changes;

TEST(DirectCallStateTest, StartsIdle) {
    const DirectCallState initial;
    EXPECT_FALSE(initial.restoring);
    // The optionals are joined into one bool, so a failure here says that some field was set but
    // not which one.
    EXPECT_FALSE(initial.call || initial.media || initial.lastTerminalCall || initial.operation || initial.error ||
                 initial.unconfirmedEndCallId);
    EXPECT_FALSE(initial.hasUnconfirmedEnd());
}

TEST(DirectCallStateTest, CopyWithTakesGivenValuesKeepsTheRestAndLetsClearFlagsWin) {
    struct Case {
        const char* name;
        Changes changes;
        DirectCallState expected;
    };
    // Applies one row's edit to its own full state. The parameter is generic because each lambda
    // has a type of its own.
    auto expect = [](auto edit) {
        DirectCallState state = full();
        edit(state);
        return state;
    };
    // A member left out of a row's braces keeps its default, which copyWith reads as "not given".
    // Designated initialisers must follow the order in which Changes declares its members. In the
    // last row the call goes from "one" to "two", and the given id "two" is dropped although it
    // names the new call.
    const std::vector<Case> cases = {
        {"nothing given", {}, full()},
        {"restoring false", {.restoring = false}, expect([](DirectCallState& s) { s.restoring = false; })},
        {"same call again", {.call = call("one", DirectCallStatus::accepted)}, full()},
        {"new picture of the same call keeps the unconfirmed end",
         {.call = [] { auto c = call("one"); c.revision = 9; return c; }()},
         expect([](DirectCallState& s) { s.call->revision = 9; })},
        {"clearCall also drops the unconfirmed end", {.clearCall = true},
         expect([](DirectCallState& s) { s.call.reset(); s.unconfirmedEndCallId.reset(); })},
        {"clearCall wins over a given call", {.call = call("one"), .clearCall = true},
         expect([](DirectCallState& s) { s.call.reset(); s.unconfirmedEndCallId.reset(); })},
        {"media", {.media = media(3)}, expect([](DirectCallState& s) { s.media = media(3); })},
        {"clearMedia wins", {.media = media(3), .clearMedia = true}, expect([](DirectCallState& s) { s.media.reset(); })},
        {"lastTerminalCall", {.lastTerminalCall = call("two", DirectCallStatus::missed)},
         expect([](DirectCallState& s) { s.lastTerminalCall = call("two", DirectCallStatus::missed); })},
        {"operation", {.operation = DirectCallOperation::restoring},
         expect([](DirectCallState& s) { s.operation = DirectCallOperation::restoring; })},
        {"clearOperation wins", {.operation = DirectCallOperation::starting, .clearOperation = true},
         expect([](DirectCallState& s) { s.operation.reset(); })},
        {"error", {.error = other}, expect([](DirectCallState& s) { s.error = other; })},
        {"clearError wins", {.error = other, .clearError = true}, expect([](DirectCallState& s) { s.error.reset(); })},
        {"unconfirmed end", {.unconfirmedEndCallId = QStringLiteral("x")},
         expect([](DirectCallState& s) { s.unconfirmedEndCallId = QStringLiteral("x"); })},
        {"clearUnconfirmedEnd wins", {.unconfirmedEndCallId = QStringLiteral("x"), .clearUnconfirmedEnd = true},
         expect([](DirectCallState& s) { s.unconfirmedEndCallId.reset(); })},
        {"another call drops the unconfirmed end even when a new one is given",
         {.call = call("two"), .unconfirmedEndCallId = QStringLiteral("two")},
         expect([](DirectCallState& s) { s.call = call("two"); s.unconfirmedEndCallId.reset(); })},
    };
    // The row's name goes into the message because EXPECT_EQ carries on after a failure, and
    // several rows may fail in one run.
    for (const Case& c : cases) {
        EXPECT_EQ(full().copyWith(c.changes), c.expected) << c.name;
    }

    // Without a current call, any given call is a change of call.
    DirectCallState idle;
    // The stored id, the given call and the given id all say "one", yet the id is dropped: what
    // counts is the given call against the current one, and here there is no current one.
    idle.unconfirmedEndCallId = QStringLiteral("one");
    const auto next = idle.copyWith({.call = call("one"), .unconfirmedEndCallId = QStringLiteral("one")});
    EXPECT_EQ(next.call, call("one"));
    EXPECT_FALSE(next.unconfirmedEndCallId);
}

TEST(DirectCallStateTest, AnUnconfirmedEndNeedsTheAcceptedCallItNames) {
    EXPECT_TRUE(full().hasUnconfirmedEnd());
    // The id becomes "two" while the call stays "one", so the end names a call that is not
    // current.
    EXPECT_FALSE(full().copyWith({.unconfirmedEndCallId = QStringLiteral("two")}).hasUnconfirmedEnd());
    // The call id is unchanged, so copyWith keeps the unconfirmed end, and it is the ringing
    // status alone that makes the answer false.
    EXPECT_FALSE(full().copyWith({.call = call("one", DirectCallStatus::ringing)}).hasUnconfirmedEnd());
    EXPECT_FALSE(full().copyWith({.clearUnconfirmedEnd = true}).hasUnconfirmedEnd());
}

}  // namespace
}  // namespace trivalo::calls
