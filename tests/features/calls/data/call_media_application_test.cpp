/*
 * Exercises a media application report end to end: the operation a device sends, the reply it gets
 * back, and the client that carries both over a realtime connection. Valid baseline values are
 * built by small helpers, and the tests change a copy of them to see which deviations are refused
 * and with what text. The client tests run on the real transport and data source, with a fake
 * socket and a fake clock at the edges, so no network or real waiting is involved. There a request
 * is started, its coroutine stores the result in a shared outcome, and the test answers the last
 * socket acknowledgement or moves the clock before reading that outcome. A connection has to be
 * opened before a request can reach the socket.
 */
#include "features/calls/data/call_media_application.h"

#include "../../conversations/data/realtime_fake_socket.h"
#include "core/auth/token_store.h"
#include "features/conversations/data/realtime_exceptions.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using conversations::RemoteRealtimeDataSource;
using conversations::testing::SocketRecord;
using namespace std::chrono_literals;

// The letters in these ids matter: the refusal cases below uppercase them, and an id made of
// digits alone would come out unchanged and still be valid. Lengths matter too, as chopping one
// character leaves 23 of 24.
const QString kCallId = QStringLiteral("0123456789abcdef01234567");
const QString kOffer = QStringLiteral("1a1a1a1a-1111-4111-8111-11111111111a");
const QString kAnswer = QStringLiteral("2b2b2b2b-2222-4222-8222-22222222222b");
const QString kOperation = QStringLiteral("3c3c3c3c-3333-4333-8333-33333333333c");
const QString kContext = QStringLiteral("4d4d4d4d-4444-4444-8444-44444444444d");
const QString kOtherContext = QStringLiteral("5e5e5e5e-5555-4555-8555-55555555555e");
const char* const kRequester = "aaaaaaaaaaaaaaaaaaaaaaaa";
const char* const kTarget = "bbbbbbbbbbbbbbbbbbbbbbbb";

// The numbers here are tied to the replies below. Call revision 7 is the callRevision of
// registeredReply, and media revision 3 with video is what pendingState and convergedState report.
// Changing one side alone makes the accepted cases fail. The context is left out, which is the
// form a read may be sent in but a report may not.
CallMediaApplicationOperation::Fields fields() {
    return {.callId = kCallId,
            .offerEventId = kOffer,
            .answerEventId = kAnswer,
            .operationId = kOperation,
            .applicationContextId = std::nullopt,
            .expectedCallRevision = 7,
            .expectedMediaRevision = 3,
            .peerGeneration = 2,
            .targetMode = DirectCallMediaMode::video};
}

CallMediaApplicationOperation unbound() { return CallMediaApplicationOperation(fields()); }
// Goes through bindContext instead of filling the field, so the tests that use a bound operation
// also depend on that method working.
CallMediaApplicationOperation bound() { return unbound().bindContext(kContext); }

// The state after an accepted switch to video that only this device has applied so far.
Json pendingState() {
    // Pending shows in two places: the applied revision 2 is behind media revision 3, and the
    // transition is still present. Its status is accepted with a resolvedAt time. The reply table
    // also tries a transition whose status is still pending, and that is refused for a current
    // reply.
    return Json{{"callId", kCallId.toStdString()},
                {"mediaMode", "video"},
                {"mediaRevision", 3},
                {"appliedMediaRevision", 2},
                {"transition",
                 Json{{"revision", 3},
                      {"requesterUserId", kRequester},
                      {"targetUserId", kTarget},
                      {"targetMode", "video"},
                      {"status", "accepted"},
                      {"requestedAt", "2024-01-01T00:00:00Z"},
                      {"resolvedAt", "2024-01-01T00:00:01Z"}}}};
}

Json convergedState() {
    // Converged means the applied revision has caught up, 3 and 3, and the transition is null.
    return Json{{"callId", kCallId.toStdString()},
                {"mediaMode", "video"},
                {"mediaRevision", 3},
                {"appliedMediaRevision", 3},
                {"transition", nullptr}};
}

Json recordedReceipt() {
    // The receipt's operation id differs from kOperation on purpose of the data: a recorded
    // receipt is accepted below although it names another operation than the one in the request.
    return Json{{"status", "recorded"},
                {"operationId", "6f6f6f6f-6666-4666-8666-66666666666f"},
                {"acceptedAt", "2024-01-01T00:00:02.123Z"}};
}

// A receipt that is not recorded still carries its other two keys, as nulls. The status is a
// parameter so that the same shape serves absent, unknown and a status the reader must refuse.
Json noReceipt(const char* status) { return Json{{"status", status}, {"operationId", nullptr}, {"acceptedAt", nullptr}}; }

// A registered report of `operation`: current scope, this device's receipt, the other pending.
Json registeredReply(const CallMediaApplicationOperation& operation) {
    // The top-level context is kContext even when the operation passed in is unbound. That is how
    // a read without a context learns it: the echo holds null while the reply names the context.
    return Json{{"ok", true},
                {"operation", operation.toJson()},
                {"applicationContextId", kContext.toStdString()},
                {"callRevision", 7},
                {"state", pendingState()},
                {"scope", "current"},
                {"outcome", "registered"},
                {"receipt", recordedReceipt()},
                {"convergence", "pending"}};
}

// Takes the base by value, so the shared baselines stay untouched. The patch is shallow: a key's
// value is replaced whole, which is why changes inside a receipt, state or transition need a
// nested call. It can add or overwrite a key but not remove one, so the cases about missing keys
// use erase.
Json with(Json base, const Json& patch) {
    for (const auto& [key, value] : patch.items()) {
        base[key] = value;
    }
    return base;
}

// ---- The operation ---------------------------------------------------------------------------------

TEST(CallMediaApplicationOperationTest, ConstructorRefusesEveryBrokenIdentity) {
    // Each change edits one field of an otherwise valid set, so a refusal can be put down to that
    // field.
    struct Case {
        const char* name;
        std::function<void(CallMediaApplicationOperation::Fields&)> change;
    };
    // An empty context string is refused although a missing context is fine: the optional then
    // holds a value, and that value must be a well-formed id. The trailing line feed guards
    // against a pattern match whose end anchor tolerates a final newline. The counters fail one
    // step beyond their limits, at 0 for the media revision, -1 for the call revision and
    // maxWireCounter + 1 at the top.
    const std::vector<Case> cases = {
        {"call id in capitals", [](auto& f) { f.callId = kCallId.toUpper(); }},
        {"call id of 23 digits", [](auto& f) { f.callId.chop(1); }},
        {"call id not hexadecimal", [](auto& f) { f.callId[0] = QLatin1Char('g'); }},
        {"operation id with capitals", [](auto& f) { f.operationId = kOperation.toUpper(); }},
        {"offer id with a trailing line feed", [](auto& f) { f.offerEventId += QLatin1Char('\n'); }},
        {"answer id without dashes", [](auto& f) { f.answerEventId.remove(QLatin1Char('-')); }},
        {"context id with capitals", [](auto& f) { f.applicationContextId = kContext.toUpper(); }},
        {"empty context id", [](auto& f) { f.applicationContextId = QString(); }},
        {"media revision 0", [](auto& f) { f.expectedMediaRevision = 0; }},
        {"call revision -1", [](auto& f) { f.expectedCallRevision = -1; }},
        {"peer generation past 2^53 - 1", [](auto& f) { f.peerGeneration = maxWireCounter + 1; }},
        {"media revision past 2^53 - 1", [](auto& f) { f.expectedMediaRevision = maxWireCounter + 1; }},
    };
    for (const auto& c : cases) {
        auto broken = fields();
        c.change(broken);
        try {
            CallMediaApplicationOperation operation(broken);
            // ADD_FAILURE does not stop the test, so the remaining cases still run and are named
            // in the output.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const DirectCallFormatException& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid application identity.")) << c.name;
        }
    }

    // The edges that pass: no version rule on the UUIDs, counters at their limits.
    auto edges = fields();
    edges.offerEventId = QStringLiteral("00000000-0000-0000-0000-000000000000");
    // Zero is allowed for the call revision but not for the media revision, whose zero is refused
    // in the table above.
    edges.expectedCallRevision = 0;
    edges.expectedMediaRevision = maxWireCounter;
    edges.peerGeneration = maxWireCounter;
    EXPECT_NO_THROW(CallMediaApplicationOperation{edges});
}

TEST(CallMediaApplicationOperationTest, ContextIsBoundOnceAndNeverChanges) {
    const auto first = unbound().bindContext(kContext);
    EXPECT_EQ(first.applicationContextId(), kContext);
    // Binding the same context again is harmless and gives an equal operation. Another context
    // throws, as the next block checks, with a text of its own that tells a rebinding from a
    // malformed id.
    EXPECT_EQ(first.bindContext(kContext), first);

    try {
        first.bindContext(kOtherContext);
        ADD_FAILURE() << "rebound";
    } catch (const DirectCallFormatException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Application context cannot change."));
    }
    // The copy goes through the checking constructor.
    try {
        unbound().bindContext(QStringLiteral("not-a-context"));
        ADD_FAILURE() << "bound a malformed context";
    } catch (const DirectCallFormatException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid application identity."));
    }
}

TEST(CallMediaApplicationOperationTest, WireFormHasNineKeysInOrderAndMatchesOnlyItsExactEcho) {
    // Compares the exact text, so key order counts as well as content. The order is not
    // alphabetical, so Json has to keep keys in the order they were inserted. An unbound context
    // is written as null.
    EXPECT_EQ(unbound().toJson().dump(),
              R"({"callId":"0123456789abcdef01234567","expectedCallRevision":7,"expectedMediaRevision":3,)"
              R"("peerGeneration":2,"targetMode":"video","offerEventId":"1a1a1a1a-1111-4111-8111-11111111111a",)"
              R"("answerEventId":"2b2b2b2b-2222-4222-8222-22222222222b",)"
              R"("operationId":"3c3c3c3c-3333-4333-8333-33333333333c","applicationContextId":null})");

    const auto operation = bound();
    // Parsed back, as the server's echo arrives (integers come back unsigned).
    EXPECT_TRUE(operation.matchesWire(Json::parse(operation.toJson().dump())));

    Json withoutContext = operation.toJson();
    withoutContext.erase("applicationContextId");
    Json extra = operation.toJson();
    extra["more"] = 1;
    Json realRevision = operation.toJson();
    // Json's own comparison treats 7 and 7.0 as equal, so a plain equality check between echo and
    // operation would let this one through. The match has to look at the number's type as well.
    realRevision["expectedCallRevision"] = 7.0;
    Json otherMode = operation.toJson();
    otherMode["targetMode"] = "audio";
    Json nullContext = operation.toJson();
    nullContext["applicationContextId"] = nullptr;
    // The last two echoes are not objects. They must give false, not an exception from looking up
    // a key in an array or a string.
    for (const Json& echo : {withoutContext, extra, realRevision, otherMode, nullContext, Json::array(), Json("x")}) {
        EXPECT_FALSE(operation.matchesWire(echo)) << echo.dump();
    }
    // An unbound operation's echo must carry the null, not leave the key out.
    Json unboundWithoutKey = unbound().toJson();
    unboundWithoutKey.erase("applicationContextId");
    EXPECT_FALSE(unbound().matchesWire(unboundWithoutKey));
}

// ---- The reply -------------------------------------------------------------------------------------

TEST(CallMediaApplicationReplyTest, RegisteredReplyReadsEveryField) {
    const auto reply = CallMediaApplicationReply::fromJson(registeredReply(bound()), bound());
    EXPECT_EQ(reply.applicationContextId, kContext);
    EXPECT_EQ(reply.callRevision, 7);
    // The expected state is read by the state's own parser, so this checks that the reply passes
    // the state through unchanged, not how the state is parsed.
    EXPECT_EQ(reply.state, DirectCallMediaState::fromJson(pendingState()));
    EXPECT_EQ(reply.scope, CallMediaApplicationScope::current);
    EXPECT_EQ(reply.outcome, CallMediaApplicationOutcome::registered);
    EXPECT_EQ(reply.receiptStatus, CallMediaApplicationReceiptStatus::recorded);
    EXPECT_EQ(reply.convergence, CallMediaApplicationConvergence::pending);
}

// Scope, outcome, receipt and convergence must agree. In the current scope, registered and
// duplicate go with a recorded receipt and pending, notRegistered with an absent receipt, and
// alreadyConverged with a recorded receipt, converged and a converged state. In the historical
// scope, superseded goes with unknown, resolvedOtherwise and terminal with notConfirmed, and
// historyUnavailable with unknown, a receipt of status unknown and no context.
TEST(CallMediaApplicationReplyTest, ReplyRulesAndTheOutcomeTable) {
    const auto op = bound();
    const Json base = registeredReply(op);
    // Not acceptable as it stands: outcome and convergence are still registered and pending from
    // the base. Each case built on it has to set both.
    const Json historical = with(base, {{"applicationContextId", nullptr},
                                        {"scope", "historical"},
                                        {"receipt", noReceipt("absent")}});
    Json operationWithoutContext = unbound().toJson();
    // Used with an unbound request, where a lenient lookup could take a missing key for the
    // expected null.
    operationWithoutContext.erase("applicationContextId");
    Json wrongCall = pendingState();
    // Still a well-formed call id, with the last digit 7 turned into f. The refusal therefore
    // comes from comparing it with the operation's call, not from its format.
    wrongCall["callId"] = "0123456789abcdef0123456f";

    struct Case {
        const char* name;
        Json reply;
        // The operation that was asked about. The reader checks the reply against it, so the same
        // reply can be accepted for one operation and refused for another.
        CallMediaApplicationOperation operation;
        bool accepted;
    };
    // The accepted replies come first, then the refused ones. The call revision shows how the
    // rules combine: the operation expects 7, so 6 is refused, 8 is refused while the scope claims
    // to be current, and 9 is accepted once the scope is historical. The context may be null in a
    // historical reply, but then the receipt cannot be recorded. A new outcome needs an accepted
    // row as well as rows that break its receipt, scope and convergence.
    const std::vector<Case> cases = {
        {"registered", base, op, true},
        {"duplicate", with(base, {{"outcome", "duplicate"}}), op, true},
        {"not registered yet (get before the report)",
         with(base, {{"outcome", "notRegistered"}, {"receipt", noReceipt("absent")}}), op, true},
        {"already converged",
         with(base, {{"outcome", "alreadyConverged"}, {"convergence", "converged"}, {"state", convergedState()}}), op,
         true},
        {"unbound get learns its context", with(base, {{"operation", unbound().toJson()}}), unbound(), true},
        {"superseded, historical, no context", with(historical, {{"outcome", "superseded"}, {"convergence", "unknown"}}),
         op, true},
        {"resolved otherwise",
         with(historical, {{"outcome", "resolvedOtherwise"}, {"convergence", "notConfirmed"}}), op, true},
        {"terminal", with(historical, {{"outcome", "terminal"}, {"convergence", "notConfirmed"}}), op, true},
        {"history unavailable",
         with(historical,
              {{"outcome", "historyUnavailable"}, {"convergence", "unknown"}, {"receipt", noReceipt("unknown")}}),
         op, true},
        {"a later call revision, historical",
         with(historical, {{"callRevision", 9}, {"outcome", "superseded"}, {"convergence", "unknown"}}), op, true},

        {"ok missing", [&] { Json j = base; j.erase("ok"); return j; }(), op, false},
        {"ok 1", with(base, {{"ok", 1}}), op, false},
        {"extra key", with(base, {{"more", nullptr}}), op, false},
        {"echo without applicationContextId", with(base, {{"operation", operationWithoutContext}}), unbound(), false},
        {"echo of another operation", with(base, {{"operation", unbound().toJson()}}), op, false},
        {"call revision below the expected one", with(base, {{"callRevision", 6}}), op, false},
        {"call revision above it with scope current", with(base, {{"callRevision", 8}}), op, false},
        {"call revision as a real number", with(base, {{"callRevision", 7.0}}), op, false},
        {"context id with capitals", with(base, {{"applicationContextId", kContext.toUpper().toStdString()}}), op,
         false},
        {"context id other than the bound one", with(base, {{"applicationContextId", kOtherContext.toStdString()}}), op,
         false},
        {"state of another call", with(base, {{"state", wrongCall}}), op, false},
        {"unknown scope", with(base, {{"scope", "Current"}}), op, false},
        {"unknown outcome", with(base, {{"outcome", "done"}}), op, false},
        {"unknown convergence", with(base, {{"convergence", 1}}), op, false},
        {"receipt with an extra key", with(base, {{"receipt", with(recordedReceipt(), {{"x", 1}})}}), op, false},
        {"receipt of an unknown status", with(base, {{"receipt", noReceipt("lost")}}), op, false},
        {"recorded receipt without a trailing Z",
         with(base, {{"receipt", with(recordedReceipt(), {{"acceptedAt", "2024-01-01T00:00:02+00:00"}})}}), op, false},
        {"recorded receipt with a time that does not parse",
         with(base, {{"receipt", with(recordedReceipt(), {{"acceptedAt", "yesterdayZ"}})}}), op, false},
        {"recorded receipt with an operation id in capitals",
         with(base, {{"receipt", with(recordedReceipt(), {{"operationId", kOperation.toUpper().toStdString()}})}}), op,
         false},
        {"absent receipt with an operation id",
         with(base, {{"outcome", "notRegistered"},
                     {"receipt", with(noReceipt("absent"), {{"operationId", kOperation.toStdString()}})}}),
         op, false},
        {"recorded receipt without a context", with(historical, {{"receipt", recordedReceipt()},
                                                                 {"outcome", "superseded"},
                                                                 {"convergence", "unknown"}}),
         op, false},
        {"converged without a recorded receipt",
         with(base, {{"outcome", "alreadyConverged"}, {"convergence", "converged"}, {"state", convergedState()},
                     {"receipt", noReceipt("absent")}}),
         op, false},
        {"current with convergence notConfirmed", with(base, {{"convergence", "notConfirmed"}}), op, false},
        {"current without a context",
         with(base, {{"applicationContextId", nullptr}, {"receipt", noReceipt("absent")}, {"outcome", "notRegistered"}}),
         op, false},
        {"current pending but the state is converged", with(base, {{"state", convergedState()}}), op, false},
        {"current converged but the state still pending", with(base, {{"convergence", "converged"}}), op, false},
        {"current at another media mode",
         with(base, {{"state", with(convergedState(), {{"mediaMode", "audio"}})}, {"convergence", "converged"}}), op,
         false},
        {"current pending with the transition still pending",
         with(base, {{"state", with(pendingState(), {{"transition", with(pendingState()["transition"],
                                                                            {{"status", "pending"},
                                                                             {"resolvedAt", nullptr}})}})}}),
         op, false},
        {"registered outside the current scope", with(historical, {{"applicationContextId", kContext.toStdString()},
                                                                   {"outcome", "registered"},
                                                                   {"receipt", recordedReceipt()},
                                                                   {"convergence", "unknown"}}),
         op, false},
        {"not registered with a recorded receipt", with(base, {{"outcome", "notRegistered"}}), op, false},
        {"already converged while pending", with(base, {{"outcome", "alreadyConverged"}}), op, false},
        {"superseded in the current scope", with(base, {{"outcome", "superseded"}}), op, false},
        {"superseded with convergence notConfirmed",
         with(historical, {{"outcome", "superseded"}, {"convergence", "notConfirmed"}}), op, false},
        {"terminal with convergence unknown", with(historical, {{"outcome", "terminal"}, {"convergence", "unknown"}}),
         op, false},
        {"history unavailable with a context id",
         with(historical, {{"applicationContextId", kContext.toStdString()},
                           {"outcome", "historyUnavailable"},
                           {"convergence", "unknown"},
                           {"receipt", noReceipt("unknown")}}),
         op, false},
        {"history unavailable with receipt absent",
         with(historical, {{"outcome", "historyUnavailable"}, {"convergence", "unknown"}}), op, false},
    };
    for (const auto& c : cases) {
        try {
            const auto reply = CallMediaApplicationReply::fromJson(c.reply, c.operation);
            // Returning at all is the failure for a refused case, and throwing is the failure for
            // an accepted one, so both paths test the same flag from opposite sides.
            EXPECT_TRUE(c.accepted) << c.name << ": accepted";
        } catch (const DirectCallFormatException& error) {
            EXPECT_FALSE(c.accepted) << c.name << ": " << error.message().toStdString();
            // One text covers every refusal in the table. This works for the rows about the state
            // because those states are valid in themselves and only disagree with the rest of the
            // reply. A state that is malformed gives another text, as the next test shows.
            EXPECT_EQ(error.message(), QStringLiteral("Invalid media application acknowledgement.")) << c.name;
        }
    }
}

TEST(CallMediaApplicationReplyTest, BrokenStateEndsTheReadWithTheStateReadersText) {
    // The extra key sits inside the state, not at the top of the reply. The state reader's
    // exception must pass through without being replaced by the general acknowledgement text.
    const Json reply = with(registeredReply(bound()), {{"state", with(pendingState(), {{"extra", 1}})}});
    try {
        CallMediaApplicationReply::fromJson(reply, bound());
        ADD_FAILURE() << "accepted";
    } catch (const DirectCallFormatException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Media state fields are invalid."));
    }
}

// ---- The client, over the real adapter and the connection --------------------------------------

// "reply", "pending", or the failure's kind (and code).
struct Outcome {
    // Set last, after the result is stored, so a reader that sees it true can rely on the other
    // members.
    bool done = false;
    std::optional<CallMediaApplicationReply> reply;
    std::optional<CallMediaApplicationFailure> failure;
    std::string other;

    std::string describe() const {
        // Checked first because an unfinished request has neither reply nor failure and would
        // otherwise be described as "other: " with no text. A failure with a code reads as kind,
        // space, code, for example "backendRejection SERVICE_UNAVAILABLE"; without a code it is
        // the kind alone, for example "stale".
        if (!done) return "pending";
        if (reply) return "reply";
        if (failure) {
            std::string text = toName(failure->kind()).toStdString();
            if (failure->code()) text += " " + failure->code()->toStdString();
            return text;
        }
        return "other: " + other;
    }
};

// Both parameters are taken by value so that they live in the coroutine's frame. The task and the
// outcome then survive a suspension, even after the caller's own copies are gone.
QCoro::Task<void> settle(QCoro::Task<CallMediaApplicationReply> task, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->reply = co_await task;
    } catch (const CallMediaApplicationFailure& failure) {
        // Caught ahead of the general handler so that the kind and code are kept. Any other
        // standard exception ends up as text in other, which no expectation matches, so the test
        // shows it.
        outcome->failure = failure;
    } catch (const std::exception& error) {
        outcome->other = error.what();
    }
    outcome->done = true;
}

class CallMediaApplicationClientTest : public ::testing::Test {
protected:
    CallMediaApplicationClientTest() {
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
        dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("r"));
        // The data source gets a plain pointer to the clock, so the clock must outlive it.
        dependencies.clock = &clock;
        // Puts a new record in the fixture when a socket is made. The fake socket shares that
        // record, which lets a test inspect what was emitted, call acknowledgements and make
        // emitting fail without holding the socket itself.
        dependencies.socketFactory = [this](const QString&, const Json&) {
            socket = std::make_shared<SocketRecord>();
            return std::make_unique<conversations::testing::FakeSocket>(socket);
        };
        source = std::make_shared<RemoteRealtimeDataSource>(std::move(dependencies));
        client = std::make_unique<CallMediaApplicationRealtimeClient>(
            std::make_shared<RemoteCallMediaApplicationTransport>(source));
    }

    ~CallMediaApplicationClientTest() override {
        // Every request of a test has ended: nothing stays suspended past it.
        for (const auto& outcome : outcomes) {
            EXPECT_TRUE(outcome->done);
        }
    }

    void open() {
        // Has to come before opening the socket: the record used on the next line is created by
        // the factory during the connection attempt. The flush then lets queued work run so that
        // the connection is ready for a request.
        source->connect(QStringLiteral("tok"));
        socket->open();
        clock.flushMicrotasks();
    }

    std::shared_ptr<Outcome> start(QCoro::Task<CallMediaApplicationReply> task) {
        auto outcome = std::make_shared<Outcome>();
        outcomes.push_back(outcome);
        // The returned task is dropped on purpose of the design here: a QCoro coroutine starts at
        // once and runs on without its task object, and the shared outcome is what remains to
        // follow it.
        settle(std::move(task), outcome);
        // Runs the queued continuations, so a request that is refused locally is already finished
        // when this returns, while one that waits for the server is still pending.
        clock.flushMicrotasks();
        return outcome;
    }

    std::string answer(const Json& acknowledgement) {
        // Answers the newest acknowledgement and describes the newest outcome. The two belong
        // together only if the last request started did reach the socket, and at least one must
        // have been emitted.
        socket->acks.back()(acknowledgement);
        clock.flushMicrotasks();
        return outcomes.back()->describe();
    }

    // The error is a Json, not a string, so that a case can pass a number in its place.
    static Json refusal(const char* code, const Json& error = "Contexto expirado.") {
        return Json{{"ok", false}, {"code", code}, {"error", error}};
    }

    // Declared first and so destroyed last, after the source and client that were built on it.
    async::FakeClock clock;
    std::shared_ptr<SocketRecord> socket;
    std::shared_ptr<RemoteRealtimeDataSource> source;
    std::unique_ptr<CallMediaApplicationRealtimeClient> client;
    std::vector<std::shared_ptr<Outcome>> outcomes;
};

TEST_F(CallMediaApplicationClientTest, ReportSendsTheOperationAndReadsTheReply) {
    open();
    auto report = start(client->applied(bound(), [] { return true; }));
    // An ASSERT, because the next lines index the first entry and would read past the end of an
    // empty list.
    ASSERT_EQ(socket->emitted.size(), 1u);
    EXPECT_EQ(socket->emitted[0].first, QStringLiteral("call:media:applied"));
    EXPECT_EQ(socket->emitted[0].second, bound().toJson());
    // Dumped and parsed again so that the integers have the types they would have when read from
    // the wire.
    EXPECT_EQ(answer(Json::parse(registeredReply(bound()).dump())), "reply");
    EXPECT_EQ(report->reply->outcome, CallMediaApplicationOutcome::registered);

    auto read = start(client->get(unbound(), [] { return true; }));
    EXPECT_EQ(socket->emitted.back().first, QStringLiteral("call:media:applied:get"));
    EXPECT_EQ(socket->emitted.back().second, unbound().toJson());
    EXPECT_EQ(answer(with(registeredReply(unbound()), {{"operation", unbound().toJson()}})), "reply");
    // The request went out with a null context, so this value can only have come from the reply.
    EXPECT_EQ(read->reply->applicationContextId, kContext);
}

TEST_F(CallMediaApplicationClientTest, LocalRefusalsSendNothing) {
    // Connected first, so the refusals below cannot be explained by a missing connection.
    open();
    // A report needs a bound context, whereas the unbound read in the previous test was sent.
    EXPECT_EQ(start(client->applied(unbound(), [] { return true; }))->describe(), "validation");
    EXPECT_EQ(start(client->get(unbound(), [] { return false; }))->describe(), "stale");
    // A check that throws counts as no longer current. The exception itself does not reach the
    // caller.
    EXPECT_EQ(start(client->get(unbound(), []() -> bool { throw std::runtime_error("gone"); }))->describe(),
              "stale");

    // Current when the request starts, no longer when the adapter is about to emit.
    int asked = 0;
    // The check returns true on its first call and false on its second, so the request passes the
    // early check and stops at the later one. The count of 2 proves that both were made.
    EXPECT_EQ(start(client->get(unbound(), [&asked] { return ++asked == 1; }))->describe(), "stale");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(socket->emitted.empty());
}

TEST_F(CallMediaApplicationClientTest, EmitFailuresMapToTheirKinds) {
    // Runs before open(), and must stay there to see the disconnected kind.
    EXPECT_EQ(start(client->get(unbound(), [] { return true; }))->describe(), "disconnected") << "never connected";

    open();
    auto late = start(client->applied(bound(), [] { return true; }));
    // The limit is found from both sides: still pending at 9999 ms, ended at 10000 ms. A server
    // that does not answer is reported as unsupported or unavailable, not as a transport failure.
    clock.advance(9999ms);
    EXPECT_EQ(late->describe(), "pending");
    clock.advance(1ms);
    EXPECT_EQ(late->describe(), "unsupportedOrUnavailable");

    // Set after the timeout case so that the earlier request could still be emitted.
    socket->throwOnEmit = true;
    EXPECT_EQ(start(client->get(unbound(), [] { return true; }))->describe(), "transport");
}

TEST_F(CallMediaApplicationClientTest, RefusalsAreRejectionsOnlyWhenWellFormed) {
    open();
    struct Case {
        Json acknowledgement;
        std::string expected;
    };
    // A refusal counts as a rejection when it has exactly ok, code and error, a code this request
    // knows, and an error text of 1 to 160 characters: 160 passes, while 161 and the empty text do
    // not. Other shapes become malformedAcknowledgement, so an unexpected code is not handed on.
    // The row with ok set to 1 shows that the number is not read as true.
    const std::vector<Case> cases = {
        {refusal("CALL_MEDIA_APPLIED_CONTEXT_STALE"), "backendRejection CALL_MEDIA_APPLIED_CONTEXT_STALE"},
        {refusal("SERVICE_UNAVAILABLE", "x"), "backendRejection SERVICE_UNAVAILABLE"},
        {refusal("CALL_MEDIA_APPLIED_HISTORY_LIMIT", std::string(160, 'e')),
         "backendRejection CALL_MEDIA_APPLIED_HISTORY_LIMIT"},
        {with(refusal("CALL_MEDIA_APPLIED_CONTEXT_STALE"), {{"retry", true}}), "malformedAcknowledgement"},
        {refusal("CALL_MEDIA_APPLIED_CONTEXT_STALE", std::string(161, 'e')), "malformedAcknowledgement"},
        {refusal("CALL_MEDIA_APPLIED_CONTEXT_STALE", ""), "malformedAcknowledgement"},
        {refusal("CALL_MEDIA_APPLIED_CONTEXT_STALE", 3), "malformedAcknowledgement"},
        {refusal("CALL_MEDIA_TRANSITION_CONFLICT"), "malformedAcknowledgement"},
        {Json{{"ok", false}, {"code", "CALL_NOT_FOUND"}}, "malformedAcknowledgement"},
        {Json("ok"), "malformedAcknowledgement"},
        {Json::array({registeredReply(unbound())}), "malformedAcknowledgement"},
        {with(registeredReply(unbound()), {{"ok", 1}}), "malformedAcknowledgement"},
        {registeredReply(bound()), "malformedAcknowledgement"},  // the echo is of another operation
    };
    for (const auto& c : cases) {
        // The outcome need not be kept here, since answer() looks at the newest one. The cases
        // share one connection, so a malformed acknowledgement must end its own request and leave
        // the next able to run.
        start(client->get(unbound(), [] { return true; }));
        EXPECT_EQ(answer(c.acknowledgement), c.expected) << c.acknowledgement.dump();
    }
}

TEST_F(CallMediaApplicationClientTest, ClientMayGoBeforeTheServerAnswers) {
    open();
    auto report = start(client->applied(bound(), [] { return true; }));
    // Destroys the client while its request is suspended. What the request uses after resuming,
    // including the transport the client was given, must therefore be kept alive by the request
    // itself and not be reached through the client.
    client.reset();
    EXPECT_EQ(answer(registeredReply(bound())), "reply");
}

}  // namespace
}  // namespace trivalo::calls
