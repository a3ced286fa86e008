/*
 * Drives the endpoint client through a scripted transport and checks both what goes out and what
 * the caller gets back. The table tests issue a command, answer the recorded emit by its index,
 * pump the fake clock and compare the captured outcome with an Expected row. The readiness tests
 * use a second path, an event stream on the transport that settles a single wait slot held by the
 * client. Outcomes that depend on a transport answer are read after a pump, while refusals made
 * before sending are visible as soon as the call returns.
 */
#include "call_endpoint_fake_transport.h"

#include "support/fake_clock.h"
#include "features/calls/data/call_endpoint_realtime_client.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::calls {
namespace {

using testing::capture;
using testing::FakeCallEndpointTransport;
using Kind = CallEndpointFailureKind;
using Code = CallEndpointErrorCode;

// Both IDs are 24 lower-case hex digits, a shape the client accepts. They differ so that one can
// stand for another call while the first holds the readiness slot.
const QString callA = QStringLiteral("0123456789abcdef01234567");
const QString callB = QStringLiteral("abcdefabcdefabcdefabcdef");

Json parsed(const char* text) { return Json::parse(text); }

// Builds the whole refusal map. The client takes exactly these three keys: the rows with a fourth
// key or without the code end as malformed, even though ok is false.
Json refusal(const std::string& code, const std::string& error) {
    return Json{{"ok", false}, {"code", code}, {"error", error}};
}

// Members are built in declaration order, so the transport exists before the client receives it.
// Test and client share that one object, which lets a test flip its flags and have the client see
// the change at once. The clock is destroyed last.
class CallEndpointClientTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<FakeCallEndpointTransport> transport = std::make_shared<FakeCallEndpointTransport>();
    CallEndpointRealtimeClient client{transport};
};

// The defaults describe a malformed acknowledgement, so malformedAck() can return an empty
// initializer. The code stays empty there because a code is expected only with a backend
// rejection.
struct Expected {
    bool success = false;
    Kind kind = Kind::malformedAcknowledgement;
    std::optional<Code> code;
    QString message = QStringLiteral("ACK de endpoint inválido.");
};

Expected ok() {
    Expected expected;
    expected.success = true;
    return expected;
}
Expected malformedAck() { return {}; }
// The message is the backend's own error text, unlike the other kinds, whose text is fixed by the
// kind.
Expected rejected(Code code, QString message) {
    Expected expected;
    expected.kind = Kind::backendRejection;
    expected.code = code;
    expected.message = std::move(message);
    return expected;
}

struct AcknowledgementCase {
    const char* name;
    Json acknowledgement;
    Expected expected;
};

// ASSERT in this helper leaves only the helper, so the caller's loop goes on with the next row and
// one run reports each failing row. For a success only the absence of an error is checked; the
// value needs its own assertion.
void expectOutcome(const char* name, bool done, std::exception_ptr error,
                   const std::optional<CallEndpointFailure>& failure, const Expected& expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(done);
    if (expected.success) {
        EXPECT_FALSE(error) << (failure ? failure->toString().toStdString() : "");
        return;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), expected.kind);
    EXPECT_EQ(failure->code(), expected.code);
    EXPECT_EQ(failure->message(), expected.message);
}

TEST_F(CallEndpointClientTest, LeaseAcknowledgementsOfClaimAndRenew) {
    // 160 characters is the longest error text taken over. One more, 161, makes the whole
    // acknowledgement malformed instead of being cut short. The text is plain ASCII, so these rows
    // do not tell characters from bytes.
    const std::string longest(160, 'e');
    // A grant needs exactly a boolean ok and a textual expiry ending in Z. "+00:00" is refused
    // although it names the same instant, and 30 February is refused instead of rolling over to 2
    // March. An expiry in the past still passes, so judging whether a lease has run out is left to
    // the caller. Refusal codes are matched exactly, case included, and a code outside the known
    // set makes the answer malformed.
    const std::vector<AcknowledgementCase> cases{
        {"granted with micros", parsed(R"({"ok":true,"leaseExpiresAt":"2025-02-28T10:00:00.123456Z"})"), ok()},
        {"granted, keys in another order", parsed(R"({"leaseExpiresAt":"2025-02-28T10:00:00Z","ok":true})"), ok()},
        {"expiry in the past", parsed(R"({"ok":true,"leaseExpiresAt":"2001-01-01T00:00:00Z"})"), ok()},
        {"30 February", parsed(R"({"ok":true,"leaseExpiresAt":"2025-02-30T10:00:00Z"})"), malformedAck()},
        {"hour 24", parsed(R"({"ok":true,"leaseExpiresAt":"2025-02-28T24:00:00Z"})"), malformedAck()},
        {"no zone", parsed(R"({"ok":true,"leaseExpiresAt":"2025-02-28T10:00:00"})"), malformedAck()},
        {"offset", parsed(R"({"ok":true,"leaseExpiresAt":"2025-02-28T10:00:00+00:00"})"), malformedAck()},
        {"expiry a number", parsed(R"({"ok":true,"leaseExpiresAt":1740736800000})"), malformedAck()},
        {"expiry null", parsed(R"({"ok":true,"leaseExpiresAt":null})"), malformedAck()},
        {"no expiry", parsed(R"({"ok":true})"), malformedAck()},
        {"extra key", parsed(R"({"ok":true,"leaseExpiresAt":"2025-02-28T10:00:00Z","x":1})"), malformedAck()},
        {"ok is 1", parsed(R"({"ok":1,"leaseExpiresAt":"2025-02-28T10:00:00Z"})"), malformedAck()},
        {"ok is text", parsed(R"({"ok":"true","leaseExpiresAt":"2025-02-28T10:00:00Z"})"), malformedAck()},
        {"no ok", parsed(R"({"leaseExpiresAt":"2025-02-28T10:00:00Z","y":true})"), malformedAck()},
        {"not a map", parsed(R"([true,"2025-02-28T10:00:00Z"])"), malformedAck()},
        {"null", Json(nullptr), malformedAck()},
        {"one-character refusal", refusal("CALL_NOT_FOUND", "x"), rejected(Code::callNotFound, QStringLiteral("x"))},
        {"already claimed", refusal("CALL_ENDPOINT_ALREADY_CLAIMED", "Endpoint já reivindicado"),
         rejected(Code::callEndpointAlreadyClaimed, QStringLiteral("Endpoint já reivindicado"))},
        {"160-character error", refusal("SERVICE_UNAVAILABLE", longest),
         rejected(Code::serviceUnavailable, QString::fromStdString(longest))},
        {"161-character error", refusal("SERVICE_UNAVAILABLE", longest + "e"), malformedAck()},
        {"empty error", refusal("VALIDATION_ERROR", ""), malformedAck()},
        {"error a number", parsed(R"({"ok":false,"code":"CALL_NOT_FOUND","error":5})"), malformedAck()},
        {"signaling code", refusal("CALL_SIGNAL_UNAVAILABLE", "no"), malformedAck()},
        {"unknown code", refusal("CALL_ENDPOINT_GONE", "no"), malformedAck()},
        {"code in lower case", refusal("call_not_found", "no"), malformedAck()},
        {"refusal with a fourth key",
         parsed(R"({"ok":false,"code":"CALL_NOT_FOUND","error":"no","leaseExpiresAt":"2025-02-28T10:00:00Z"})"),
         malformedAck()},
        {"refusal without code", parsed(R"({"ok":false,"error":"no"})"), malformedAck()},
    };

    // Claim and renew follow the same acknowledgement rules, so the table runs once for each. The
    // client is not rebuilt between rows, which also shows that a refused or malformed answer does
    // not block the next command.
    for (const bool renewing : {false, true}) {
        for (const auto& row : cases) {
            // The count before the call is the index of the emit the call is about to add. With 5
            // emits recorded, the new one sits at index 5 and the size must become 6; stopping on
            // a mismatch keeps acknowledge() from addressing the wrong emit.
            const auto before = transport->emits.size();
            auto outcome = capture(renewing ? client.renew(callA) : client.claim(callA));
            // No pump has run yet, so this also requires the emit to go out during the call
            // itself.
            ASSERT_EQ(transport->emits.size(), before + 1) << row.name;
            const auto& emitted = *transport->emits.back();
            EXPECT_EQ(emitted.event, renewing ? "call:endpoint:renew" : "call:endpoint:claim");
            EXPECT_EQ(emitted.payload, (Json{{"callId", callA.toStdString()}}));
            transport->acknowledge(before, row.acknowledgement);
            clock.pump();
            expectOutcome(row.name, outcome->done, outcome->error, outcome->failure(), row.expected);
        }
    }

    // The table only checks that a grant succeeds, so the parsed value is read here. Comparing
    // microseconds proves that .123456 survives as 123 ms and 456 µs; a result cut to milliseconds
    // would be 456 too small.
    auto outcome = capture(client.claim(callA));
    transport->acknowledge(transport->emits.size() - 1,
                           parsed(R"({"ok":true,"leaseExpiresAt":"2025-02-28T10:00:00.123456Z"})"));
    clock.pump();
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->leaseExpiresAt.microsecondsSinceEpoch(),
              formatting::Instant::utc(2025, 2, 28, 10, 0, 0, 123, 456)->microsecondsSinceEpoch());
}

TEST_F(CallEndpointClientTest, ReleaseAcknowledgements) {
    // A release succeeds only with ok as the sole key. The lease field that claim and renew demand
    // is an extra key here and makes the answer malformed, and ok false without code and error is
    // no valid refusal either.
    const std::vector<AcknowledgementCase> cases{
        {"released", parsed(R"({"ok":true})"), ok()},
        {"with a lease", parsed(R"({"ok":true,"leaseExpiresAt":"2025-02-28T10:00:00Z"})"), malformedAck()},
        {"ok false alone", parsed(R"({"ok":false})"), malformedAck()},
        {"empty map", Json::object(), malformedAck()},
        {"true", Json(true), malformedAck()},
        {"not owned", refusal("CALL_ENDPOINT_NOT_OWNED", "Endpoint não pertence a esta conexão"),
         rejected(Code::callEndpointNotOwned, QStringLiteral("Endpoint não pertence a esta conexão"))},
        {"unavailable", refusal("CALL_ENDPOINT_UNAVAILABLE", "later"),
         rejected(Code::callEndpointUnavailable, QStringLiteral("later"))},
        {"turn code", refusal("CALL_TURN_UNAVAILABLE", "no"), malformedAck()},
    };
    for (const auto& row : cases) {
        const auto before = transport->emits.size();
        auto outcome = capture(client.release(callA));
        ASSERT_EQ(transport->emits.size(), before + 1) << row.name;
        EXPECT_EQ(transport->emits.back()->event, "call:endpoint:release");
        EXPECT_EQ(transport->emits.back()->payload, (Json{{"callId", callA.toStdString()}}));
        transport->acknowledge(before, row.acknowledgement);
        clock.pump();
        expectOutcome(row.name, outcome->done, outcome->error, outcome->failure(), row.expected);
    }
}

TEST_F(CallEndpointClientTest, FailedEmitsAreMappedToTheirKinds) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        CallEndpointFailure expected;
    };
    // This failure must come through with its kind, code and message intact. It is a backend
    // rejection on purpose: had the client wrapped it like an unknown exception, it would show up
    // as the transport kind.
    const CallEndpointFailure ownFailure(Kind::backendRejection, Code::callNotFound, QStringLiteral("own"));
    const std::vector<Case> cases{
        {"disconnected", std::make_exception_ptr(conversations::RealtimeDisconnectedException()),
         CallEndpointFailure(Kind::disconnected)},
        {"timeout", std::make_exception_ptr(conversations::RealtimeAckTimeoutException()),
         CallEndpointFailure(Kind::timeout)},
        {"transport", std::make_exception_ptr(conversations::RealtimeTransportException()),
         CallEndpointFailure(Kind::transport)},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), CallEndpointFailure(Kind::transport)},
        {"own failure passes", std::make_exception_ptr(ownFailure), ownFailure},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Once after the emit went out, once refused on the spot.
        auto waited = capture(client.renew(callA));
        // The index is read before the release below runs, so it names the emit of the renew.
        transport->fail(transport->emits.size() - 1, row.error);
        // Meant for the release on the next line only. The renew of the following row depends on
        // this being used up, otherwise it would be refused with the previous row's error.
        transport->failNextEmit = row.error;
        auto atOnce = capture(client.release(callA));
        clock.pump();
        ASSERT_TRUE(waited->failure());
        EXPECT_EQ(*waited->failure(), row.expected);
        ASSERT_TRUE(atOnce->failure());
        EXPECT_EQ(*atOnce->failure(), row.expected);
    }
    // A failure built from a kind alone brings its own text, so these messages need no transport
    // involvement.
    EXPECT_EQ(CallEndpointFailure(Kind::disconnected).message(), "Socket desconectada.");
    EXPECT_EQ(CallEndpointFailure(Kind::timeout).message(), "Tempo limite do ACK excedido.");
    EXPECT_EQ(CallEndpointFailure(Kind::transport).message(), "Falha no transporte realtime.");
}

TEST_F(CallEndpointClientTest, NothingIsSentForABadCallIdADownSocketOrAfterDisposal) {
    // In order: empty, 23 digits, 25 digits, 24 characters with a letter beyond f, and 24
    // characters with a slash. The last two show that length alone is not enough.
    for (const QString& bad : {QString(), QStringLiteral("0123456789abcdef0123456"),
                               QStringLiteral("0123456789abcdef012345678"), QStringLiteral("0123456789abcdef0123456g"),
                               QStringLiteral("0123456789abcdef/1234567")}) {
        auto outcome = capture(client.claim(bad));
        ASSERT_TRUE(outcome->failure()) << bad.toStdString();
        EXPECT_EQ(*outcome->failure(), CallEndpointFailure(Kind::validation));
        EXPECT_EQ(outcome->failure()->message(), "Call ID inválido.");
        // Readiness refuses by throwing from the call itself, whereas claim reports the same bad
        // ID through its task.
        EXPECT_THROW(client.beginEndpointPairReadiness(bad), CallEndpointFailure);
    }

    transport->socketConnected = false;
    auto down = capture(client.release(callA));
    ASSERT_TRUE(down->failure());
    EXPECT_EQ(down->failure()->kind(), Kind::disconnected);
    EXPECT_FALSE(client.isConnected());

    // The socket is brought back first, so that the disconnected results after dispose() come from
    // the disposal and not from the flag.
    transport->socketConnected = true;
    EXPECT_TRUE(client.isConnected());
    client.dispose();
    EXPECT_FALSE(client.isConnected());
    auto disposed = capture(client.claim(callA));
    ASSERT_TRUE(disposed->failure());
    EXPECT_EQ(disposed->failure()->kind(), Kind::disconnected);
    // Caught by hand because the failure itself is inspected. After disposal a command reports
    // disconnected but a readiness wait reports the readiness kind, so callers have to handle
    // both.
    try {
        client.beginEndpointPairReadiness(callA);
        FAIL() << "a disposed client began a readiness wait";
    } catch (const CallEndpointFailure& failure) {
        EXPECT_EQ(failure, CallEndpointFailure(Kind::readiness));
        EXPECT_EQ(failure.message(), "Readiness dos endpoints indisponível.");
    }
    // Checked once at the end, so an emit from any refused call above would fail the test.
    EXPECT_TRUE(transport->emits.empty());
}

// ---- Pair readiness ------------------------------------------------------------------------------

std::optional<CallEndpointFailure> failureOf(const async::Future<void>& future, async::FakeClock& clock) {
    std::optional<CallEndpointFailure> failure;
    future.then({}, [&failure](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const CallEndpointFailure& caught) {
            failure = caught;
        } catch (...) {
        }
    });
    clock.pump();
    return failure;
}

TEST_F(CallEndpointClientTest, ReadinessIsLatchedPerCallAndIgnoresOtherPayloads) {
    auto wait = client.beginEndpointPairReadiness(callA);
    // There is one slot for the whole client. While it holds callA, a wait for another call is
    // refused instead of replacing the first.
    EXPECT_THROW(client.beginEndpointPairReadiness(callB), CallEndpointFailure);

    // An event counts only if it is a map with the single key callId, spelled exactly so, holding
    // the waiting call's ID as text. Everything else leaves the wait pending rather than failing
    // it, so stray events do no harm to it.
    for (const Json& ignored : {Json{{"callId", callB.toStdString()}},
                                Json{{"callId", callA.toStdString()}, {"extra", true}},
                                Json{{"callID", callA.toStdString()}}, Json{{"callId", 5}},
                                Json(callA.toStdString()), Json::array({callA.toStdString()})}) {
        transport->sendReady(ignored);
        clock.pump();
        EXPECT_FALSE(wait.isCompleted()) << ignored.dump();
    }
    transport->sendReady(Json{{"callId", callA.toStdString()}});
    clock.pump();
    EXPECT_TRUE(wait.isCompleted());
    EXPECT_FALSE(wait.hasError());

    // Latched: the same call answers the finished wait; another call is still refused.
    EXPECT_TRUE(client.beginEndpointPairReadiness(callA).isCompleted());
    EXPECT_THROW(client.beginEndpointPairReadiness(callB), CallEndpointFailure);
    // Frees the slot because its wait has finished. Without this step the begin for callB below
    // would throw, as it just did.
    client.invalidateLatchedEndpointPairReadiness();
    auto next = client.beginEndpointPairReadiness(callB);
    EXPECT_FALSE(next.isCompleted());

    // A pending wait survives invalidation and fails only when reset with a failure.
    client.invalidateLatchedEndpointPairReadiness();
    EXPECT_EQ(client.endpointPairReadinessCallId(), callB);
    client.resetEndpointPairReadiness(CallEndpointFailure(Kind::timeout));
    EXPECT_EQ(failureOf(next, clock), CallEndpointFailure(Kind::timeout));
    EXPECT_FALSE(client.endpointPairReadinessCallId());

    // A late event for a forgotten wait completes nothing new.
    auto third = client.beginEndpointPairReadiness(callA);
    // Resetting without a failure empties the slot but does not settle the future already handed
    // out. The event below matches its call ID and still leaves it pending, so whoever holds such
    // a future must not count on it ending.
    client.resetEndpointPairReadiness();
    transport->sendReady(Json{{"callId", callA.toStdString()}});
    clock.pump();
    EXPECT_FALSE(third.isCompleted());
}

TEST_F(CallEndpointClientTest, ReadinessFailsWhenItsSourceEndsErrsOrIsGone) {
    auto ending = client.beginEndpointPairReadiness(callA);
    // The stream's own exception is replaced by the readiness kind; its text does not reach the
    // waiter.
    transport->readyEvents.addError(std::make_exception_ptr(std::runtime_error("stream")));
    EXPECT_EQ(failureOf(ending, clock), CallEndpointFailure(Kind::readiness));
    // The failed wait stays until reset.
    EXPECT_TRUE(client.beginEndpointPairReadiness(callA).hasError());
    // Needed before the next begin, which would otherwise hand back the failed wait. The stream
    // error did not end the source, so a new wait can start on it.
    client.resetEndpointPairReadiness();

    auto closing = client.beginEndpointPairReadiness(callA);
    transport->readyEvents.close();
    EXPECT_EQ(failureOf(closing, clock), CallEndpointFailure(Kind::readiness));
    client.resetEndpointPairReadiness();

    // With no active source the call throws instead of returning a future that nothing could
    // complete.
    transport->sourceActive = false;
    EXPECT_THROW(client.beginEndpointPairReadiness(callA), CallEndpointFailure);
}

TEST_F(CallEndpointClientTest, DisposalFailsAPendingWait) {
    auto wait = client.beginEndpointPairReadiness(callA);
    // Disposal settles the wait with a failure, so a waiter is not left hanging on a client that
    // no longer listens.
    client.dispose();
    EXPECT_EQ(failureOf(wait, clock), CallEndpointFailure(Kind::readiness));
    EXPECT_TRUE(client.isDisposed());
}

TEST(CallEndpointCodes, WireTextsGoBothWays) {
    // One table feeds both directions, so a code whose text differs between writing and reading
    // fails here. A new code needs a row, since the loop cannot notice a missing one.
    const std::vector<std::pair<Code, const char*>> table{
        {Code::validationError, "VALIDATION_ERROR"},
        {Code::callNotFound, "CALL_NOT_FOUND"},
        {Code::callEndpointUnavailable, "CALL_ENDPOINT_UNAVAILABLE"},
        {Code::callEndpointAlreadyClaimed, "CALL_ENDPOINT_ALREADY_CLAIMED"},
        {Code::callEndpointNotOwned, "CALL_ENDPOINT_NOT_OWNED"},
        {Code::serviceUnavailable, "SERVICE_UNAVAILABLE"},
    };
    for (const auto& [code, wire] : table) {
        EXPECT_EQ(toWire(code), wire);
        EXPECT_EQ(callEndpointErrorCodeFromWire(QString::fromLatin1(wire)), code);
    }
    EXPECT_FALSE(callEndpointErrorCodeFromWire(QStringLiteral("RATE_LIMIT_EXCEEDED")));
}

}  // namespace
}  // namespace trivalo::calls
