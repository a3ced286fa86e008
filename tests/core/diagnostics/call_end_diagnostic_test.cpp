/*
 * Tests the rules an end-of-call event must meet before it exists at all, and the text it is
 * written as. tryCreate takes stage, outcome, coverage and details together and gives back an
 * event only if they fit each other. An accepted event then writes itself through fields() as JSON
 * with a fixed key order.
 */
#include "core/diagnostics/call_end_diagnostic.h"

#include <gtest/gtest.h>

namespace trivalo::diagnostics {
namespace {

using Stage = CallEndStage;
using Outcome = CallEndOutcome;
using Coverage = CallEndCoverage;

// One combination offered to tryCreate, with the verdict expected for it.
struct ShapeCase {
    const char* label;
    Stage stage;
    Outcome outcome;
    Coverage coverage;
    // Details that a row does not name stay unset, which differs from zero: an omittedEvents of 0
    // is refused, while leaving it out is fine.
    CallEndDiagnosticDetails details;
    bool accepted;
};

// The smallest details a step before the end can have, since such a step is refused without an
// attempt number.
CallEndDiagnosticDetails attempt1() {
    return {.attempt = 1};
}

TEST(CallEndDiagnosticTest, AcceptsOnlyConsistentEvents) {
    // Many rows come in pairs that differ in one respect, to pin a rule from both sides. Attempt 2
    // passes and 3 fails; a truncated time passes at 3'600'000 and fails at 3'599'999; a timeout
    // cause passes with a source and fails without. Status codes 99 and 600 are both refused.
    // Dispatch and omission counts belong to the final stage, and omissions also need incomplete
    // coverage.
    const ShapeCase cases[] = {
        {"prepare started", Stage::prepare, Outcome::started, Coverage::observed, attempt1(), true},
        {"prepare completed", Stage::prepare, Outcome::completed, Coverage::observed, attempt1(), false},
        {"headers started", Stage::headers, Outcome::started, Coverage::observed, attempt1(), false},
        {"headers completed", Stage::headers, Outcome::completed, Coverage::observed, attempt1(), true},
        {"final started", Stage::logicalCompletion, Outcome::started, Coverage::observed, {}, false},
        {"final without attempt", Stage::logicalCompletion, Outcome::completed, Coverage::observed, {}, true},
        {"non-final without attempt", Stage::send, Outcome::started, Coverage::observed, {}, false},
        {"attempt 3", Stage::send, Outcome::started, Coverage::observed, {.attempt = 3}, false},
        {"attempt 2", Stage::send, Outcome::started, Coverage::observed, {.attempt = 2}, true},
        {"status on send", Stage::send, Outcome::started, Coverage::observed, {.attempt = 1, .statusCode = 200}, false},
        {"status on body completed", Stage::body, Outcome::completed, Coverage::observed,
         {.attempt = 1, .statusCode = 200}, true},
        {"status 99", Stage::body, Outcome::completed, Coverage::observed, {.attempt = 1, .statusCode = 99}, false},
        {"status 600 on final", Stage::logicalCompletion, Outcome::completed, Coverage::observed, {.statusCode = 600},
         false},
        {"body kind on body", Stage::body, Outcome::completed, Coverage::observed,
         {.attempt = 1, .bodyKind = CallEndBodyKind::json}, false},
        {"body kind on decode completed", Stage::bodyDecode, Outcome::completed, Coverage::observed,
         {.attempt = 1, .bodyKind = CallEndBodyKind::json}, true},
        {"cause on completed", Stage::httpResponse, Outcome::completed, Coverage::observed,
         {.attempt = 1, .causeClass = CallEndCause::httpResponse}, false},
        {"api kind on started", Stage::httpResponse, Outcome::started, Coverage::observed,
         {.attempt = 1, .apiKind = CallEndApiKind::server}, false},
        {"timeout cause without source", Stage::send, Outcome::failed, Coverage::observed,
         {.attempt = 1, .apiKind = CallEndApiKind::timeout, .causeClass = CallEndCause::exceptionTimeout}, false},
        {"timeout cause with source", Stage::send, Outcome::failed, Coverage::observed,
         {.attempt = 1, .apiKind = CallEndApiKind::timeout, .causeClass = CallEndCause::exceptionTimeout,
          .timeoutSource = CallEndTimeoutSource::unknown},
         true},
        {"source without timeout cause", Stage::send, Outcome::failed, Coverage::observed,
         {.attempt = 1, .causeClass = CallEndCause::unexpected, .timeoutSource = CallEndTimeoutSource::unknown}, false},
        {"truncated below the limit", Stage::send, Outcome::started, Coverage::observed,
         {.attempt = 1, .elapsedMs = 3'599'999, .elapsedTruncated = true}, false},
        {"truncated at the limit", Stage::send, Outcome::started, Coverage::observed,
         {.attempt = 1, .elapsedMs = 3'600'000, .elapsedTruncated = true}, true},
        {"negative elapsed", Stage::send, Outcome::started, Coverage::observed, {.attempt = 1, .elapsedMs = -1}, false},
        {"logicalOnly before the end", Stage::send, Outcome::started, Coverage::logicalOnly, attempt1(), false},
        {"dispatch count before the end", Stage::send, Outcome::started, Coverage::observed,
         {.attempt = 1, .dispatchCount = 1}, false},
        {"dispatch count 3", Stage::logicalCompletion, Outcome::completed, Coverage::observed, {.dispatchCount = 3},
         false},
        {"dispatch count with logicalOnly", Stage::logicalCompletion, Outcome::completed, Coverage::logicalOnly,
         {.dispatchCount = 1}, false},
        {"omitted while observed", Stage::logicalCompletion, Outcome::completed, Coverage::observed,
         {.omittedEvents = 1}, false},
        {"omitted while incomplete", Stage::logicalCompletion, Outcome::completed, Coverage::incomplete,
         {.omittedEvents = 1}, true},
        {"omitted zero", Stage::logicalCompletion, Outcome::completed, Coverage::incomplete, {.omittedEvents = 0},
         false},
    };
    for (const ShapeCase& c : cases) {
        // Only the presence of an event is compared, not the reason for a refusal. A new refused
        // row therefore proves its rule only if everything else in it is valid; otherwise it
        // passes for the wrong reason.
        EXPECT_EQ(CallEndDiagnostic::tryCreate(c.stage, c.outcome, c.coverage, c.details).has_value(), c.accepted)
            << c.label;
    }
}

TEST(CallEndDiagnosticTest, WritesTheFieldsInTheirFixedOrder) {
    // The designated initializers must follow the order in which the details struct declares its
    // members, or this does not compile.
    const auto event = CallEndDiagnostic::tryCreate(
        Stage::logicalCompletion, Outcome::failed, Coverage::incomplete,
        {.elapsedMs = 3'600'000, .elapsedTruncated = true, .statusCode = 504, .apiKind = CallEndApiKind::timeout,
         .causeClass = CallEndCause::exceptionTimeout, .timeoutSource = CallEndTimeoutSource::unknown,
         .dispatchCount = 2, .omittedEvents = 3});
    // Stops the test here, because reading through an empty optional below would be undefined.
    ASSERT_TRUE(event);
    // Comparing the whole text catches a moved, missing or extra key alike. The schema version and
    // route appear without being passed in, while the unset attempt and body kind leave no key,
    // not even a null.
    EXPECT_EQ(event->fields().dump(),
              R"({"schemaVersion":1,"route":"callEnd","stage":"logicalCompletion","outcome":"failed",)"
              R"("coverage":"incomplete","elapsedMs":3600000,"elapsedTruncated":true,"statusCode":504,)"
              R"("apiKind":"timeout","causeClass":"exceptionTimeout","timeoutSource":"unknown",)"
              R"("dispatchCount":2,"omittedEvents":3})");
}

// toString puts the type name in front, unlike the JSON above, where the same kind of value is the
// bare "logicalCompletion". Swapping one form for the other would change the written events.
TEST(CallEndDiagnosticTest, EnumerationTextsAreQualifiedNames) {
    EXPECT_EQ(toString(Stage::bodyDecode), "CallEndStage.bodyDecode");
    EXPECT_EQ(toString(CallEndCause::clientTransport), "CallEndCause.clientTransport");
    EXPECT_EQ(toString(CallEndBodyKind::nonJson), "CallEndBodyKind.nonJson");
}

}  // namespace
}  // namespace trivalo::diagnostics
