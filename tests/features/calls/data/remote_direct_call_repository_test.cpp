/*
 * Drives the repository with a controlled API client and a clock moved by hand, so a test decides
 * when a request is answered, when it drains and when time passes. Active-call reads share a queue
 * with one request on the wire at a time: a test starts several reads, flushes microtasks so the
 * waiting coroutines run, then answers or drains exchanges by index. An answer completes the read
 * it belongs to, while the drain is what admits the next read. The later tests check envelope
 * decoding, failure mapping and the call operations, whose answers are scripted before the call
 * starts. Outcomes are mostly compared through failureOf, which folds a result or an error into
 * one string.
 */
#include "features/calls/data/remote_direct_call_repository.h"

#include "call_repository_fakes.h"
#include "support/fake_clock.h"
#include "support/hostile_path_ids.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using testing::ApiErrorKind;
using testing::ApiException;
using testing::ControlledApiClient;
using testing::Json;
using testing::Outcome;
using testing::start;

using ActiveRead = std::shared_ptr<Outcome<std::optional<DirectCallSession>>>;

// Records built by call() run between kCaller and kCallee, so a session for either one owns them.
// Tests that need a foreign record replace calleeUserId with a third id.
const char* const kCaller = "aaaaaaaaaaaaaaaaaaaaaaaa";
const char* const kCallee = "bbbbbbbbbbbbbbbbbbbbbbbb";
const char* const kCallId = "cccccccccccccccccccccccc";

// A call record in the given status, with the timestamps that status needs.
Json call(const std::string& status = "ringing", bool deviceScoped = false) {
    // The ring window is 30 seconds, from 00:00:00 to 00:00:30, and the status timestamps below
    // are placed against it.
    Json record = {{"callId", kCallId},
                   {"callerUserId", kCaller},
                   {"calleeUserId", kCallee},
                   {"kind", "voice"},
                   {"status", status},
                   {"revision", 2},
                   {"createdAt", "2024-01-01T00:00:00Z"},
                   {"ringingAt", "2024-01-01T00:00:00Z"},
                   {"ringExpiresAt", "2024-01-01T00:00:30Z"},
                   {"deviceScoped", deviceScoped}};
    // An ended call carries acceptedAt as well as endedAt: accepted at 00:00:10 and ended at
    // 00:01:00, so it ran for 50 seconds.
    if (status == "accepted" || status == "ended") record["acceptedAt"] = "2024-01-01T00:00:10Z";
    if (status == "ended") record["endedAt"] = "2024-01-01T00:01:00Z";
    if (status == "declined") record["declinedAt"] = "2024-01-01T00:00:10Z";
    if (status == "cancelled") record["cancelledAt"] = "2024-01-01T00:00:10Z";
    // A missed call gets the very instant of ringExpiresAt, where the other outcomes fall 10
    // seconds into the window.
    if (status == "missed") record["missedAt"] = "2024-01-01T00:00:30Z";
    return record;
}

// Passing nullptr yields {"call": null}, the valid way to say that no call is active. An object
// without the "call" key is something else and is rejected by the decoder.
Json envelope(Json record) { return Json{{"call", std::move(record)}}; }

QString qs(const char* text) { return QString::fromLatin1(text); }

// "kind|message|status" of a DirectCallException, or what else the error was.
template<class T>
std::string failureOf(const Outcome<T>& outcome) {
    // Has to come first: an unfinished outcome has no error yet and would otherwise be reported as
    // "value".
    if (!outcome.done) return "pending";
    if (!outcome.error) return "value";
    if (auto failure = outcome.template errorAs<DirectCallException>()) {
        // A missing status code is written as "-", so a busy refusal reads "busy|User is
        // busy.|409" and a timeout ends in "|-".
        return toName(failure->kind()).toStdString() + "|" + failure->message().toStdString() + "|"
            + (failure->statusCode() ? std::to_string(*failure->statusCode()) : "-");
    }
    // Superseded reads have their own exception type and carry no kind or status, hence the bare
    // word.
    if (outcome.template errorAs<DirectCallReadSuperseded>()) return "superseded";
    return "other:" + exceptionText(outcome.error).toStdString();
}

// Each test starts with an empty queue, since the clock, client and repository are built anew for
// it. Reads are started as detached outcomes that the test inspects after moving the clock or
// flushing.
class ActiveCallQueueTest : public ::testing::Test {
protected:
    // Ends whatever a test left on the wire, so that no waiting coroutine outlives the test.
    void TearDown() override {
        // The repository goes first. Destroying it releases the queued reads, so draining the open
        // exchanges below cannot admit one of them and put a new request on the wire.
        repository.reset();
        for (const auto& open : api->reads()) {
            // Response and drain complete separately, and a test may have finished one without the
            // other, so each is checked before it is completed.
            if (!open->response.isCompleted()) open->answer(envelope(nullptr));
            if (!open->drained.isCompleted()) open->drain();
        }
        clock.flushMicrotasks();
    }

    // The test keeps the other copy of the pointer and sets the flag to false to play an owner who
    // lost interest. The lambda holds its own copy, so the flag lives as long as the check does.
    ActiveRead readFor(std::shared_ptr<bool> wanted) {
        return start(repository->enqueueActiveCall(qs(kCallee), [wanted] { return *wanted; }));
    }
    ActiveRead read() { return start(repository->getActiveCall(qs(kCallee))); }
    // The index counts requests that reached the wire, not reads started. If the second of three
    // reads is never sent, exchange(1) belongs to the third. at() throws when the expected request
    // was not sent, instead of reading past the end.
    const ControlledApiClient::Exchange& exchange(std::size_t index) { return *api->reads().at(index); }
    ControlledApiClient::Exchange& mutableExchange(std::size_t index) { return *api->reads().at(index); }

    // Declared before the repository, which keeps a pointer to it: members are destroyed in
    // reverse order, so the clock outlives its user.
    async::FakeClock clock;
    std::shared_ptr<ControlledApiClient> api = std::make_shared<ControlledApiClient>();
    // Held by pointer so that a test or TearDown can destroy it while reads are still waiting.
    std::unique_ptr<RemoteDirectCallRepository> repository = std::make_unique<RemoteDirectCallRepository>(api, &clock);
};

// Separates the two events that end an exchange: the answer completes the first read, yet the
// second request appears only once the first has drained.
TEST_F(ActiveCallQueueTest, TheNextReadIsSentOnlyAfterThePreviousRequestHasDrained) {
    ActiveRead first = read();
    ActiveRead second = read();
    clock.flushMicrotasks();
    ASSERT_EQ(api->reads().size(), 1u);
    EXPECT_EQ(exchange(0).request.method, "GET");
    EXPECT_EQ(exchange(0).request.path, "/api/v1/calls/active");

    mutableExchange(0).answer(envelope(nullptr));
    clock.flushMicrotasks();
    ASSERT_TRUE(first->done);
    // "value" covers an empty result too, so the next check tells "no active call" from a decoded
    // call.
    EXPECT_EQ(failureOf(*first), "value");
    EXPECT_FALSE(first->value->has_value());
    EXPECT_EQ(api->reads().size(), 1u) << "answered, but a refresh retry may still be on the wire";

    mutableExchange(0).drain();
    clock.flushMicrotasks();
    ASSERT_EQ(api->reads().size(), 2u);
    mutableExchange(1).answer(envelope(call("ringing")));
    clock.flushMicrotasks();
    ASSERT_EQ(failureOf(*second), "value");
    ASSERT_TRUE(second->value->has_value());
    EXPECT_EQ((*second->value)->callId, qs(kCallId));
}

// The flag turns false while the first request still holds the queue, so the abandoned read meets
// its check at admission, before anything is sent for it.
TEST_F(ActiveCallQueueTest, AReadItsOwnerGaveUpBeforeAdmissionSendsNothing) {
    auto wanted = std::make_shared<bool>(true);
    ActiveRead first = read();
    ActiveRead abandoned = readFor(wanted);
    ActiveRead third = read();
    clock.flushMicrotasks();
    *wanted = false;

    mutableExchange(0).answer(envelope(nullptr));
    mutableExchange(0).drain();
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*abandoned), "superseded");
    // Two requests for three reads: exchange 1 is the third read's, which its answer below
    // confirms.
    ASSERT_EQ(api->reads().size(), 2u) << "the third read goes next";
    EXPECT_EQ(api->refusedReads(), 0) << "nothing was even tried for the abandoned one";
    mutableExchange(1).answer(envelope(nullptr));
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*third), "value");
}

// The first read is enqueued at 0 s and the second at 10 s, so their limits fall at 15 s and 25 s.
// The first fails on time but its request stays on the wire until 17 s, and the second is then
// sent with 8 s left.
TEST_F(ActiveCallQueueTest, AHungReadTimesOutFifteenSecondsAfterEnqueueingAndHoldsTheQueueUntilItDrains) {
    ActiveRead hung = read();
    clock.advance(10s);
    ActiveRead next = read();
    // Now at 14.999 s, one millisecond short of the limit, which pins the boundary from both
    // sides.
    clock.advance(4999ms);
    EXPECT_FALSE(hung->done);
    clock.advance(1ms);
    EXPECT_EQ(failureOf(*hung), "network|The active call request timed out.|-");
    EXPECT_FALSE(exchange(0).stillCurrent()) << "a refresh for a read nobody waits for is not worth sending";
    // A timeout ends the wait, not the request. Admitting the next read here would put two
    // requests on the wire at once.
    EXPECT_EQ(api->reads().size(), 1u);

    // The client's own limit ends the request later; its answer reaches nobody.
    clock.advance(2s);
    // The outcome is already complete, so this valid call must not replace the timeout.
    mutableExchange(0).answer(envelope(call("ringing")));
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*hung), "network|The active call request timed out.|-");
    EXPECT_EQ(api->reads().size(), 1u) << "the request has not drained yet";

    mutableExchange(0).drain();
    clock.flushMicrotasks();
    ASSERT_EQ(api->reads().size(), 2u);
    // The second read is measured from its own enqueueing at 10 s, so at 17 s it is still wanted.
    EXPECT_TRUE(exchange(1).stillCurrent());
    mutableExchange(1).answer(envelope(nullptr));
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*next), "value");
}

// Both reads are enqueued at 0 s, so both expire at 15 s although the second never left the queue.
// When the first drains, admission has to pass over the expired one without sending it.
TEST_F(ActiveCallQueueTest, TimeWaitingInTheQueueCountsAndAnExpiredReadIsNeverSent) {
    ActiveRead hung = read();
    ActiveRead queued = read();
    clock.advance(15s);
    EXPECT_EQ(failureOf(*hung), "network|The active call request timed out.|-");
    EXPECT_EQ(failureOf(*queued), "network|The active call request timed out.|-");

    // The client reports its own timeout after the repository's. Its message differs, so an
    // outcome completed a second time would show in the check below.
    mutableExchange(0).fail(ApiException(ApiErrorKind::timeout, QStringLiteral("The request timed out.")));
    mutableExchange(0).drain();
    clock.flushMicrotasks();
    EXPECT_EQ(api->reads().size(), 1u);
    EXPECT_EQ(failureOf(*hung), "network|The active call request timed out.|-") << "completed once";

    // A fresh read shows that skipping the expired one did not leave the queue marked busy. It
    // stays unanswered, and TearDown ends it.
    ActiveRead later = read();
    clock.flushMicrotasks();
    EXPECT_EQ(api->reads().size(), 2u) << "the queue is free again";
    EXPECT_FALSE(later->done);
}

// Covers an owner who leaves after sending. The check is consulted live through stillCurrent and
// once more before the decoded call is delivered.
TEST_F(ActiveCallQueueTest, TheOwnersCheckFollowsTheRequestAndIsAskedAgainOnTheAnswer) {
    auto wanted = std::make_shared<bool>(true);
    ActiveRead owned = readFor(wanted);
    clock.flushMicrotasks();
    ASSERT_EQ(api->reads().size(), 1u);
    EXPECT_TRUE(exchange(0).stillCurrent());
    *wanted = false;
    // No flush or clock step lies between the change of the flag and this line, so the request
    // must ask the owner's check each time instead of keeping an earlier answer.
    EXPECT_FALSE(exchange(0).stillCurrent());

    mutableExchange(0).answer(envelope(call("ringing")));
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*owned), "superseded") << "an answer for an owner who moved on is not handed over";
}

// The check runs at admission, inside the queue's own work, so an escaping exception could stop
// the reads behind it. It must land in the outcome of the read that owns the check, unconverted,
// and the third read must still be sent.
TEST_F(ActiveCallQueueTest, ACheckThatThrowsEndsOnlyItsOwnRead) {
    ActiveRead first = read();
    ActiveRead throwing = start(repository->enqueueActiveCall(qs(kCallee), []() -> bool {
        throw std::runtime_error("owner gone");
    }));
    ActiveRead third = read();
    clock.flushMicrotasks();
    mutableExchange(0).answer(envelope(nullptr));
    mutableExchange(0).drain();
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*throwing), "other:owner gone");
    ASSERT_EQ(api->reads().size(), 2u);
    EXPECT_FALSE(third->done);
}

// Four reads fail or wait in turn. Each failure is followed by a count of sent requests, which
// shows that the queue moved on by exactly one.
TEST_F(ActiveCallQueueTest, FailedReadsAreMappedAndAFailingDrainStillFreesTheQueue) {
    ActiveRead unauthorized = read();
    ActiveRead malformed = read();
    ActiveRead foreign = read();
    ActiveRead last = read();
    clock.flushMicrotasks();

    // TOKEN_EXPIRED has no mapping of its own, so the 401 status decides the kind.
    mutableExchange(0).fail(ApiException(ApiErrorKind::server, QStringLiteral("Unauthorized."), 401,
                                         QStringLiteral("TOKEN_EXPIRED")));
    // The drain itself ends in an error here. The queue treats that as the end of the request just
    // like a normal drain; waiting for success would block the reads behind it for good.
    mutableExchange(0).drained.completeError(std::make_exception_ptr(std::runtime_error("abort")));
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*unauthorized), "authentication|Unauthorized.|401");

    ASSERT_EQ(api->reads().size(), 2u);
    // An object without "call" is malformed, unlike {"call": null}, which means no active call.
    mutableExchange(1).answer(Json::object());
    mutableExchange(1).drain();
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*malformed), "invalidResponse|Active call envelope is invalid.|-");

    ASSERT_EQ(api->reads().size(), 3u);
    Json stranger = call("ringing");
    // The session user is kCallee, who is now neither the caller nor the callee of the record.
    stranger["calleeUserId"] = "dddddddddddddddddddddddd";
    mutableExchange(2).answer(envelope(stranger));
    mutableExchange(2).drain();
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*foreign), "invalidResponse|Call does not belong to this session.|-");

    ASSERT_EQ(api->reads().size(), 4u);
    EXPECT_FALSE(last->done);
}

// Covers the gap between admission and sending, where the client asks the check again and declines
// to send. The read ends as a network failure instead of superseded, because the refusal comes
// from the client.
TEST_F(ActiveCallQueueTest, AReadTheClientRefusesBeforeSendingFailsOnTheNetworkAndTheNextGoesOn) {
    ActiveRead first = read();
    // Still wanted when admitted, gone by the time the client checks before sending.
    auto asked = std::make_shared<int>(0);
    // The counter makes the first question true and later ones false: admission sees 1 == 1, the
    // client's check sees 2 == 1.
    ActiveRead refused = start(repository->enqueueActiveCall(qs(kCallee), [asked] { return ++*asked == 1; }));
    ActiveRead third = read();
    clock.flushMicrotasks();
    mutableExchange(0).answer(envelope(nullptr));
    mutableExchange(0).drain();
    clock.flushMicrotasks();
    EXPECT_EQ(api->refusedReads(), 1);
    EXPECT_EQ(failureOf(*refused), "network|The session is no longer current.|-");
    // The refused read left no exchange behind, so index 1 is the third read's.
    ASSERT_EQ(api->reads().size(), 2u);
    mutableExchange(1).answer(envelope(nullptr));
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*third), "value");
}

// Here the client throws while starting the request, so there is no answer or drain to wait for.
// The failure has to release the queue by itself.
TEST_F(ActiveCallQueueTest, AReadWhoseRequestCannotStartFailsAloneAndTheQueueGoesOn) {
    ActiveRead first = read();
    ActiveRead unstarted = read();
    ActiveRead third = read();
    clock.flushMicrotasks();
    // Set while the first request is already on the wire, so the second read is the one that hits
    // it.
    api->throwOnNextRead = true;
    mutableExchange(0).answer(envelope(nullptr));
    mutableExchange(0).drain();
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*unstarted), "network|Unable to reach the API.|-");
    ASSERT_EQ(api->reads().size(), 2u) << "a request that ended at once must not stall the queue";
    mutableExchange(1).answer(envelope(nullptr));
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*third), "value");
}

// Closing ends both the read on the wire and the one still in the queue as superseded, so no
// coroutine stays suspended on a repository that is gone.
TEST_F(ActiveCallQueueTest, ClosingTheRepositoryReleasesEveryWaitingRead) {
    ActiveRead running = read();
    ActiveRead queued = read();
    clock.flushMicrotasks();
    repository.reset();
    clock.flushMicrotasks();
    EXPECT_EQ(failureOf(*running), "superseded");
    EXPECT_EQ(failureOf(*queued), "superseded");

    // Passes the 15 s limit after closing: no leftover timer may turn the outcome into a timeout,
    // and the late answer and drain may neither complete a read again nor send the queued one.
    clock.advance(20s);
    mutableExchange(0).answer(envelope(call("ringing")));
    mutableExchange(0).drain();
    clock.flushMicrotasks();
    EXPECT_EQ(api->reads().size(), 1u);
    EXPECT_EQ(failureOf(*running), "superseded");
}

// ---- the active-call envelope --------------------------------------------------------------

TEST(ActiveCallEnvelope, ReadsTheCallAndItsMediaOwnershipStrictly) {
    // Both device-scoped and accepted, the combination for which either participant must be told
    // where the media lives.
    Json acceptedScoped = call("accepted", true);
    struct Case {
        const char* name;
        Json body;
        const char* user;
        // The format message, or "none", or the media flag read: "absent", "true", "false".
        std::string expected;
    };
    // The cases fix the order of the checks: type of the flag, presence of "call", the record's
    // own rules, then ownership. So a "yes" flag fails even beside a null call. For a
    // device-scoped call the flag is required once accepted, and while ringing for the caller
    // alone; the callee has not answered yet, and an ended call needs none.
    const Case cases[] = {
        {"no active call", envelope(nullptr), kCallee, "none"},
        {"no active call, null flag", Json{{"call", nullptr}, {"mediaOnThisDevice", nullptr}}, kCallee, "none"},
        {"flag checked before the call", Json{{"call", nullptr}, {"mediaOnThisDevice", "yes"}}, kCallee,
         "Invalid media ownership."},
        {"numeric flag", Json{{"call", call("accepted")}, {"mediaOnThisDevice", 1}}, kCallee, "Invalid media ownership."},
        {"empty object", Json::object(), kCallee, "Active call envelope is invalid."},
        {"flag without call", Json{{"mediaOnThisDevice", true}}, kCallee, "Active call envelope is invalid."},
        {"array", Json::array({envelope(nullptr)}), kCallee, "Active call envelope is invalid."},
        {"null body", Json(), kCallee, "Active call envelope is invalid."},
        {"text body", Json("{\"call\":null}"), kCallee, "Active call envelope is invalid."},
        {"the record's own rule", envelope(Json{{"kind", "fax"}}), kCallee, "kind is invalid."},
        {"accepted, device-scoped, no flag", envelope(acceptedScoped), kCallee, "Missing media ownership."},
        {"accepted, device-scoped, null flag", Json{{"call", acceptedScoped}, {"mediaOnThisDevice", nullptr}}, kCaller,
         "Missing media ownership."},
        {"accepted, device-scoped, elsewhere", Json{{"call", acceptedScoped}, {"mediaOnThisDevice", false}}, kCallee,
         "false"},
        {"accepted, device-scoped, here", Json{{"call", acceptedScoped}, {"mediaOnThisDevice", true}}, kCaller, "true"},
        {"ringing for the callee needs no flag", envelope(call("ringing", true)), kCallee, "absent"},
        {"ringing for the caller does", envelope(call("ringing", true)), kCaller, "Missing media ownership."},
        {"a terminal call needs none", envelope(call("ended", true)), kCaller, "absent"},
        {"not device-scoped needs none", envelope(call("accepted")), kCaller, "absent"},
        {"other keys are ignored", Json{{"call", call("accepted")}, {"extra", 1}}, kCaller, "absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        try {
            const auto active = RemoteDirectCallRepository::decodeActiveCall(c.body, qs(c.user));
            if (!active) {
                got = "none";
            } else if (!active->mediaOnThisDevice) {
                // An absent flag is kept apart from false: absent means the server said nothing
                // about ownership, false means the media is on another device.
                got = "absent";
            } else {
                got = *active->mediaOnThisDevice ? "true" : "false";
            }
        } catch (const DirectCallFormatException& format) {
            // Other exception types are not caught here, so they fail the test instead of passing
            // for a format message.
            got = format.message().toStdString();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// ---- failures --------------------------------------------------------------------------------

TEST(DirectCallFailureMap, ServerCodeFirstThen401ThenWhetherAnyAnswerCame) {
    // Pairs a transport failure with the kind it must map to. Message and status are not listed,
    // since they are compared with the failure itself.
    struct Case {
        ApiException failure;
        DirectCallErrorKind expected;
    };
    // A null code stands for a server answer with no error code, leaving the mapping just the
    // status.
    auto server = [](int status, const char* code) {
        return ApiException(ApiErrorKind::server, QStringLiteral("Refused."), status,
                            code ? std::optional<QString>(qs(code)) : std::nullopt);
    };
    // A known code wins over the status: 401 with CALL_NOT_FOUND is notFound, while 401 with
    // SOMETHING_ELSE falls back to authentication. Codes match by exact case, so "call_user_busy"
    // with 409 is unknown. Without a server answer, network and timeout failures both become
    // network, but an unreadable body is unknown because an answer did arrive.
    const Case cases[] = {
        {server(400, "CALL_INVALID_KIND"), DirectCallErrorKind::invalidKind},
        {server(400, "CALL_SELF_NOT_ALLOWED"), DirectCallErrorKind::selfNotAllowed},
        {server(409, "CALL_USER_BUSY"), DirectCallErrorKind::busy},
        {server(404, "CALL_NOT_FOUND"), DirectCallErrorKind::notFound},
        {server(403, "CALL_FORBIDDEN"), DirectCallErrorKind::forbidden},
        {server(409, "CALL_INVALID_STATE"), DirectCallErrorKind::invalidState},
        {server(409, "CALL_ENDPOINT_ALREADY_CLAIMED"), DirectCallErrorKind::invalidState},
        {server(409, "CALL_REVISION_CONFLICT"), DirectCallErrorKind::revisionConflict},
        {server(409, "CALL_IDEMPOTENCY_CONFLICT"), DirectCallErrorKind::idempotencyConflict},
        {server(403, "DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER"), DirectCallErrorKind::pausedByCurrentUser},
        {server(403, "DIRECT_CONNECTION_UNAVAILABLE"), DirectCallErrorKind::unavailable},
        {server(403, "INVITATION_UNAVAILABLE"), DirectCallErrorKind::unavailable},
        {server(401, "CALL_NOT_FOUND"), DirectCallErrorKind::notFound},
        {server(401, "SOMETHING_ELSE"), DirectCallErrorKind::authentication},
        {server(401, nullptr), DirectCallErrorKind::authentication},
        {server(500, nullptr), DirectCallErrorKind::unknown},
        {server(409, "call_user_busy"), DirectCallErrorKind::unknown},
        {ApiException(ApiErrorKind::network, QStringLiteral("Unable to reach the API.")), DirectCallErrorKind::network},
        {ApiException(ApiErrorKind::timeout, QStringLiteral("The request timed out.")), DirectCallErrorKind::network},
        {ApiException(ApiErrorKind::invalidResponse, QStringLiteral("Bad body.")), DirectCallErrorKind::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toString().toStdString());
        const DirectCallException mapped = RemoteDirectCallRepository::map(c.failure);
        EXPECT_EQ(mapped.kind(), c.expected);
        // Mapping changes the kind alone; the original message and status must survive for the
        // caller.
        EXPECT_EQ(mapped.message(), c.failure.message());
        EXPECT_EQ(mapped.statusCode(), c.failure.statusCode());
    }
}

// guard takes a captured exception and returns one. Format and API failures come back as
// DirectCallException, while a superseded read or an unrelated error passes through with its own
// type.
TEST(DirectCallFailureMap, TheGuardConvertsOnlyFormatAndTransportFailures) {
    auto guarded = [](std::exception_ptr error) {
        Outcome<int> outcome;
        // Without this the hand-built outcome would be reported as "pending" before its error is
        // looked at.
        outcome.done = true;
        outcome.error = RemoteDirectCallRepository::guard(std::move(error));
        return failureOf(outcome);
    };
    EXPECT_EQ(guarded(std::make_exception_ptr(DirectCallFormatException(QStringLiteral("revision is invalid.")))),
              "invalidResponse|revision is invalid.|-");
    EXPECT_EQ(guarded(std::make_exception_ptr(ApiException(ApiErrorKind::server, QStringLiteral("Gone."), 404,
                                                           QStringLiteral("CALL_NOT_FOUND")))),
              "notFound|Gone.|404");
    EXPECT_EQ(guarded(std::make_exception_ptr(DirectCallReadSuperseded())), "superseded");
    EXPECT_EQ(guarded(std::make_exception_ptr(std::runtime_error("other"))), "other:other");
}

// ---- the call operations ---------------------------------------------------------------------

class CallOperationsTest : public ::testing::Test {
protected:
    // Declared before the repository, which is given its address, so it is destroyed after it.
    async::FakeClock clock;
    std::shared_ptr<ControlledApiClient> api = std::make_shared<ControlledApiClient>();
    RemoteDirectCallRepository repository{api, &clock};
};

// The scripted record is a voice call although video is requested, and the read still succeeds:
// the answer is taken as the server gives it, not compared with the request.
TEST_F(CallOperationsTest, CreateSendsItsBodyInOrderAndReadsTheCreatedCall) {
    api->script(call("ringing"));
    auto created = start(repository.createCall(qs(kCallee), QStringLiteral("call-0123456789abcdef0123456789abcdef"),
                                               qs(kCaller), DirectCallKind::video));
    clock.flushMicrotasks();
    ASSERT_EQ(api->plainRequests().size(), 1u);
    const network::ApiRequest& sent = api->plainRequests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/v1/calls");
    EXPECT_TRUE(sent.authenticated);
    ASSERT_TRUE(sent.body);
    // Comparing the dumped text pins the key order too. The order is not alphabetical, so the JSON
    // type has to keep insertion order.
    EXPECT_EQ(sent.body->dump(),
              R"({"clientCallId":"call-0123456789abcdef0123456789abcdef","calleeUserId":"bbbbbbbbbbbbbbbbbbbbbbbb","kind":"video"})");
    ASSERT_EQ(failureOf(*created), "value");
    EXPECT_EQ(created->value->callId, qs(kCallId));
}

TEST_F(CallOperationsTest, AnswersAndEndsPostToTheCallWithoutABody) {
    using Operation = QCoro::Task<DirectCallSession> (RemoteDirectCallRepository::*)(QString, QString);
    // The four operations share one signature, so a member pointer and the path's last word are
    // enough to run them through the same loop.
    const std::pair<Operation, const char*> operations[] = {
        {&RemoteDirectCallRepository::acceptCall, "accept"},
        {&RemoteDirectCallRepository::declineCall, "decline"},
        {&RemoteDirectCallRepository::cancelCall, "cancel"},
        {&RemoteDirectCallRepository::endCall, "end"},
    };
    for (const auto& [operation, action] : operations) {
        SCOPED_TRACE(action);
        // The same accepted record answers each operation, even decline. The returned status
        // therefore shows what the server sent, not what the action name would suggest.
        api->script(call("accepted"));
        auto outcome = start((repository.*operation)(qs(kCallId), qs(kCallee)));
        clock.flushMicrotasks();
        // Requests pile up over the loop, so the newest is the one just sent.
        const network::ApiRequest& sent = api->plainRequests().back();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, QStringLiteral("/api/v1/calls/%1/%2").arg(qs(kCallId), qs(action)));
        EXPECT_FALSE(sent.body);
        ASSERT_EQ(failureOf(*outcome), "value");
        EXPECT_EQ(outcome->value->status, DirectCallStatus::accepted);
    }
}

// Unlike an active read, which reports a foreign record as invalidResponse, these operations turn
// an unreadable or foreign record into a plain network failure without a status.
TEST_F(CallOperationsTest, AnUnreadableAnswerLooksLikeAnUnreachableApiAndRefusalsKeepTheServersWords) {
    Json stranger = call("accepted");
    stranger["calleeUserId"] = "dddddddddddddddddddddddd";
    // Scripted answers are used up in order, one for each acceptCall below, so this sequence must
    // match the expected array entry by entry.
    api->script(Json{{"kind", "fax"}});
    api->script(stranger);
    api->script(Json("not a call"));
    api->scriptFailure(ApiException(ApiErrorKind::server, QStringLiteral("User is busy."), 409,
                                    QStringLiteral("CALL_USER_BUSY")));
    api->scriptFailure(ApiException(ApiErrorKind::timeout, QStringLiteral("The request timed out.")));
    api->scriptFailure(ApiException(ApiErrorKind::server, QStringLiteral("Expired."), 401));
    const char* const expected[] = {
        "network|Unable to reach the API.|-",
        "network|Unable to reach the API.|-",
        "network|Unable to reach the API.|-",
        "busy|User is busy.|409",
        "network|The request timed out.|-",
        "authentication|Expired.|401",
    };
    for (const char* want : expected) {
        auto outcome = start(repository.acceptCall(qs(kCallId), qs(kCallee)));
        clock.flushMicrotasks();
        EXPECT_EQ(failureOf(*outcome), want);
    }
}

TEST(CallOperationsPaths, ACallIdStaysInsideItsOnePathSegment) {
    // Only the active reads use this clock; the probe's own, made after it, runs the requests.
    async::FakeClock clock;
    trivalo::testing::HostileIdProbe probe;
    RemoteDirectCallRepository repository(probe.client(), &clock);
    // Turning down an id must show as a DirectCallException of kind invalidState; another kind or
    // exception type does not count as a refusal.
    const auto refused = trivalo::testing::HostileIdProbe::refusedAs<DirectCallException>(
        [](const DirectCallException& failure) { return failure.kind() == DirectCallErrorKind::invalidState; });
    // The %1 marks where the id belongs in the path. Each operation is probed separately because
    // each one supplies its own action segment.
    probe.check("accept", "POST", QStringLiteral("/api/v1/calls/%1/accept"),
                [&](const QString& id) { return repository.acceptCall(id, qs(kCallee)); }, refused);
    probe.check("decline", "POST", QStringLiteral("/api/v1/calls/%1/decline"),
                [&](const QString& id) { return repository.declineCall(id, qs(kCallee)); }, refused);
    probe.check("cancel", "POST", QStringLiteral("/api/v1/calls/%1/cancel"),
                [&](const QString& id) { return repository.cancelCall(id, qs(kCaller)); }, refused);
    probe.check("end", "POST", QStringLiteral("/api/v1/calls/%1/end"),
                [&](const QString& id) { return repository.endCall(id, qs(kCaller)); }, refused);
}

}  // namespace
}  // namespace trivalo::calls
