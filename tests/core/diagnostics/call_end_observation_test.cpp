/*
 * Tests the recorder that turns a call's steps into a bounded series of events and closes it with
 * one summary. Steps go in through record and failure, pass to a sink as they happen, and complete
 * sends the final event with what was gathered on the way. Whatever gets lost, such as a repeat, a
 * step over the limit or an event whose sink throws, is counted and marks the observation
 * incomplete. Neither the clock nor the sink may disturb the caller by throwing.
 */
#include "core/diagnostics/call_end_observation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trivalo::diagnostics {
namespace {

using Stage = CallEndStage;
using Outcome = CallEndOutcome;

// An observation with a scripted elapsed time and a sink that keeps every event as JSON text.
struct Observed {
    // Both callbacks hold this object's address, so an Observed must stay where it was built: a
    // copy or a move would leave them pointing at the old one.
    explicit Observed(bool finalOnly = false)
        : observation([this](const CallEndDiagnostic& event) { events.push_back(event.fields()); },
                      [this]() { return elapsed; }, finalOnly) {}

    // Needs at least one event; back() on an empty vector is undefined.
    const nlohmann::ordered_json& last() const { return events.back(); }

    // Tests change this between steps to move the clock; no value means that the time is unknown.
    std::optional<std::int64_t> elapsed = 0;
    std::vector<nlohmann::ordered_json> events;
    // Kept last so that the clock value and event list its callbacks use are built before it and
    // destroyed after it.
    CallEndObservation observation;
};

// The reports the transport makes for one successful exchange.
void reportExchange(CallEndObservation& o, int attempt, int status) {
    // Only this step names the attempt. The later ones take it over from here, so a second
    // exchange must begin with its own prepare.
    o.record(Stage::prepare, Outcome::started, {.attempt = attempt});
    o.record(Stage::send, Outcome::started);
    o.record(Stage::headers, Outcome::completed);
    o.record(Stage::body, Outcome::started);
    o.record(Stage::body, Outcome::completed, {.statusCode = status});
    o.record(Stage::bodyDecode, Outcome::started);
    o.record(Stage::bodyDecode, Outcome::completed, {.bodyKind = CallEndBodyKind::json});
}

TEST(CallEndObservationTest, AWholeExchangeIsObservedAndCounted) {
    Observed o;
    reportExchange(o.observation, 1, 401);
    o.observation.record(Stage::refreshWait, Outcome::started);
    o.observation.record(Stage::refreshWait, Outcome::completed);
    reportExchange(o.observation, 2, 200);
    o.observation.complete();

    // Seven steps, two for the refresh wait, seven more and the end make 17. Index 8 is the
    // completed refreshWait and index 9 the second prepare.
    ASSERT_EQ(o.events.size(), 17u);
    EXPECT_EQ(o.events[8]["attempt"], 1);  // refreshWait belongs to the first attempt
    EXPECT_EQ(o.events[9]["attempt"], 2);
    // The end carries the last status, 200 and not the earlier 401, and a dispatch count of 2 for
    // the two sends. It has no attempt, as it speaks for the whole call.
    EXPECT_EQ(o.last().dump(),
              R"({"schemaVersion":1,"route":"callEnd","stage":"logicalCompletion","outcome":"completed",)"
              R"("coverage":"observed","elapsedMs":0,"statusCode":200,"dispatchCount":2})");
    EXPECT_FALSE(o.observation.isIncomplete());
}

TEST(CallEndObservationTest, ARepeatedStepIsOmittedAndMakesTheEndIncomplete) {
    Observed o;
    o.observation.record(Stage::prepare, Outcome::started, {.attempt = 1});
    // Same stage, attempt and outcome as the line before, so it never reaches the sink. Nothing
    // was sent, hence the dispatch count of 0 below.
    o.observation.record(Stage::prepare, Outcome::started, {.attempt = 1});
    o.observation.complete();
    ASSERT_EQ(o.events.size(), 2u);
    EXPECT_EQ(o.last()["coverage"], "incomplete");
    EXPECT_EQ(o.last()["omittedEvents"], 1);
    EXPECT_EQ(o.last()["dispatchCount"], 0);
}

TEST(CallEndObservationTest, OnlyThirtyOneStepsPrecedeTheEnd) {
    Observed o;
    // Distinct keys: stage × attempt × outcome gives more than 31 valid combinations.
    for (int attempt : {1, 2}) {
        // Starting each pass with prepare moves the attempt on; without it the second pass would
        // only repeat the keys of the first.
        o.observation.record(Stage::prepare, Outcome::started, {.attempt = attempt});
        for (Stage stage : {Stage::body, Stage::bodyDecode, Stage::refreshWait, Stage::httpResponse,
                            Stage::authorityDecode}) {
            for (Outcome outcome : {Outcome::started, Outcome::completed, Outcome::failed}) {
                o.observation.record(stage, outcome);
            }
        }
    }
    // Each pass offers 1 + 5 × 3 = 16 steps, 32 in all. The last one, authorityDecode failed on
    // attempt 2, finds no room. The end has its own place, so it still goes out as event 32.
    EXPECT_EQ(o.events.size(), 31u);
    o.observation.complete();
    EXPECT_EQ(o.events.size(), 32u);
    EXPECT_EQ(o.last()["stage"], "logicalCompletion");
    EXPECT_EQ(o.last()["omittedEvents"], 1);
}

TEST(CallEndObservationTest, ElapsedTimeThatCannotBeTrustedIsLeftOut) {
    Observed o;
    o.elapsed = 500;
    o.observation.record(Stage::prepare, Outcome::started, {.attempt = 1});
    // From 500 back to 400: the event is still sent, but without a time and marked incomplete.
    o.elapsed = 400;  // backwards
    o.observation.record(Stage::send, Outcome::started);
    EXPECT_EQ(o.last()["coverage"], "incomplete");
    EXPECT_FALSE(o.last().contains("elapsedMs"));

    o.elapsed = std::nullopt;
    o.observation.record(Stage::headers, Outcome::completed);
    EXPECT_FALSE(o.last().contains("elapsedMs"));

    // 7'200'000 is above the limit, so it is cut to 3'600'000 and flagged instead of being left
    // out.
    o.elapsed = 2 * 3'600'000;
    o.observation.record(Stage::body, Outcome::started);
    EXPECT_EQ(o.last()["elapsedMs"], 3'600'000);
    EXPECT_EQ(o.last()["elapsedTruncated"], true);
}

TEST(CallEndObservationTest, AnElapsedSourceThatThrowsOnlyCostsTheTime) {
    std::vector<nlohmann::ordered_json> events;
    // The clock lambda only throws, so its return type must be spelled out; it would otherwise be
    // deduced as void.
    CallEndObservation observation([&](const CallEndDiagnostic& event) { events.push_back(event.fields()); },
                                   []() -> std::optional<std::int64_t> { throw std::runtime_error("clock"); });
    observation.record(Stage::prepare, Outcome::started, {.attempt = 1});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["coverage"], "incomplete");
    EXPECT_FALSE(events[0].contains("elapsedMs"));
}

TEST(CallEndObservationTest, FailureReportsTheFirstCauseOnTheLastStepAndAtTheEnd) {
    Observed o;
    o.observation.record(Stage::prepare, Outcome::started, {.attempt = 1});
    o.observation.record(Stage::send, Outcome::started);
    // failure names no stage: it is booked on the latest step, here send of attempt 1. The timeout
    // source "unknown" in the event is filled in by the observation, since a timeout cause needs
    // one.
    o.observation.failure(CallEndCause::exceptionTimeout, CallEndApiKind::timeout);
    o.observation.failure(CallEndCause::unexpected, CallEndApiKind::network);  // not the first
    o.observation.complete(true);

    // Prepare, send started, send failed and the end. The end repeats the first cause, not the
    // later one.
    ASSERT_EQ(o.events.size(), 4u);
    EXPECT_EQ(o.events[2].dump(),
              R"({"schemaVersion":1,"route":"callEnd","stage":"send","outcome":"failed","coverage":"observed",)"
              R"("attempt":1,"elapsedMs":0,"apiKind":"timeout","causeClass":"exceptionTimeout","timeoutSource":"unknown"})");
    // The second failure repeats send:1:failed, so it is omitted.
    EXPECT_EQ(o.last().dump(),
              R"({"schemaVersion":1,"route":"callEnd","stage":"logicalCompletion","outcome":"failed",)"
              R"("coverage":"incomplete","elapsedMs":0,"apiKind":"timeout","causeClass":"exceptionTimeout",)"
              R"("timeoutSource":"unknown","dispatchCount":1,"omittedEvents":1})");
}

TEST(CallEndObservationTest, FailedEndWithoutACauseSaysUnknown) {
    Observed o;
    // A failed end needs no earlier failure call. The cause then reads "unknown", and the API kind
    // is left out instead of invented.
    o.observation.complete(true);
    ASSERT_EQ(o.events.size(), 1u);
    EXPECT_EQ(o.last()["causeClass"], "unknown");
    EXPECT_FALSE(o.last().contains("apiKind"));
}

TEST(CallEndObservationTest, NothingIsRecordedAfterTheEnd) {
    Observed o;
    o.observation.record(Stage::prepare, Outcome::started, {.attempt = 1});
    o.observation.complete();
    // Calls after the end are ignored without being counted, so the omission count stays 0 and
    // still agrees with the final event already sent.
    o.observation.record(Stage::send, Outcome::started);
    o.observation.failure(CallEndCause::unexpected, CallEndApiKind::network);
    o.observation.complete(true);
    EXPECT_EQ(o.events.size(), 2u);
    EXPECT_TRUE(o.observation.isFinished());
    EXPECT_EQ(o.observation.omittedCount(), 0);
}

TEST(CallEndObservationTest, ASinkThatReportsBackIsNotFollowed) {
    CallEndObservation* self = nullptr;
    std::vector<nlohmann::ordered_json> events;
    CallEndObservation observation(
        [&](const CallEndDiagnostic& event) {
            events.push_back(event.fields());
            // Runs while the outer record is still delivering its event. Were it followed, each
            // event would cause another one.
            self->record(Stage::send, Outcome::started);
            self->complete();
        },
        []() { return std::optional<std::int64_t>(0); });
    // Must be set before the first record, because the sink reads the pointer as soon as an event
    // arrives.
    self = &observation;
    observation.record(Stage::prepare, Outcome::started, {.attempt = 1});
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(observation.omittedCount(), 1);  // the record; complete is only ignored
    // The ignored complete did not close the observation, so the real end can still be reported
    // later.
    EXPECT_FALSE(observation.isFinished());
}

TEST(CallEndObservationTest, ASinkThatThrowsCountsAsAnOmission) {
    int calls = 0;
    CallEndObservation observation(
        [&](const CallEndDiagnostic&) {
            ++calls;
            throw std::runtime_error("sink");
        },
        []() { return std::optional<std::int64_t>(0); });
    observation.record(Stage::prepare, Outcome::started, {.attempt = 1});
    EXPECT_EQ(calls, 1);
    // The sink was called, but its event counts as lost; the exception must not come out of
    // record.
    EXPECT_EQ(observation.omittedCount(), 1);
    EXPECT_TRUE(observation.isIncomplete());
}

TEST(CallEndObservationTest, FinalOnlyKeepsJustTheEnd) {
    Observed o(true);
    // Seven steps go in and none comes out; coverage says "logicalOnly" so that a reader does not
    // take the gap for lost events.
    reportExchange(o.observation, 1, 204);
    o.observation.complete();
    ASSERT_EQ(o.events.size(), 1u);
    EXPECT_EQ(o.last()["coverage"], "logicalOnly");
    // The dropped steps leave nothing behind, not even the status they carried.
    EXPECT_FALSE(o.last().contains("statusCode"));
    EXPECT_FALSE(o.last().contains("dispatchCount"));
}

}  // namespace
}  // namespace trivalo::diagnostics
