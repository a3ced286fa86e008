/*
 * Runs CallTurnCredentialsRealtimeClient over an in-memory transport, so the test decides when an
 * acknowledgement arrives, when the socket drops and when an emit fails. A fetch started through
 * the fixture leaves its payload in the transport and its result in a shared Outcome, which can
 * still be read after the client is gone. Answers are handed out in emit order, so with two
 * fetches waiting the older one is settled first. Tests pump the clock after answering or dropping
 * and before they look at the outcome.
 */
#include "features/calls/data/call_turn_credentials_realtime_client.h"

#include "features/conversations/data/realtime_exceptions.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace trivalo::calls {
namespace {

// 24 hexadecimal characters. The same text cut to 23 is what the local refusal test uses as a call
// id that is one character short.
const QString callId = QStringLiteral("c0ffeec0ffeec0ffeec0ffee");

// Built anew on each call, so a test can change one key of its copy without touching other cases.
// The padded credential and the expiry with milliseconds and Z are both needed:
// CallsEveryOtherAnswerMalformed breaks these details one at a time and expects a refusal.
Json goodAcknowledgement() {
    return Json::parse(R"({
        "ok": true,
        "urls": ["turn:relay.example.test:3478?transport=udp", "turns:relay.example.test:5349"],
        "username": "1767225600:aaaaaaaaaaaaaaaaaaaaaaaa",
        "credential": "c2VbnwJ9LZU1rc2ueCAtjm==",
        "expiresAt": "2026-01-01T00:00:00.000Z"
    })");
}

// Answers each emit with a completer the test settles, and drops its socket on request.
class FakeTurnTransport final : public CallTurnCredentialsRealtimeTransport {
public:
    // The payload is recorded before the refusal is looked at, so a refused emit still shows in
    // payloads but adds nothing to pending. Calling answer() for a refused emit would therefore
    // find no completer of its own.
    async::Future<Json> emitWithAck(Json payload) override {
        payloads.push_back(std::move(payload));
        if (refuseWith) return async::Future<Json>::failed(refuseWith);
        pending.emplace_back();
        return pending.back().future();
    }
    bool isConnected() const override { return connected; }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnects.stream(); }

    // connected is cleared before the signal is added, so a listener that asks isConnected() on
    // hearing the signal already gets false. Tests that set connected directly skip the signal,
    // which gives a lost connection nobody has announced.
    void drop() {
        connected = false;
        disconnects.add(RealtimeSignal{});
    }
    // Settles the oldest waiting emit. One must be waiting, since front() on an empty deque is
    // undefined. The entry is taken off the queue before it is completed, so an emit caused by the
    // completion is queued behind the remaining ones and is not popped by mistake.
    void answer(const Json& acknowledgement) {
        auto completer = pending.front();
        pending.pop_front();
        completer.complete(acknowledgement);
    }

    bool connected = true;
    // Null lets emits through. Once set it stays in force for later emits until the test replaces
    // or clears it.
    std::exception_ptr refuseWith;
    std::vector<Json> payloads;
    std::deque<async::Completer<Json>> pending;
    async::StreamController<RealtimeSignal> disconnects;
};

// The outcome of one fetch, filled in when its task finishes.
struct Outcome {
    // Set last, after credentials or failure has been filled in. An exception of another type
    // leaves it false, and failureOf() then reports the fetch as unfinished.
    bool done = false;
    std::optional<CallTurnCredentials> credentials;
    std::optional<CallTurnCredentialsFailure> failure;
};

// Both parameters are taken by value so that the coroutine frame owns them: fetch() drops the
// returned task at once, and the coroutine goes on by itself until the client's task ends. A
// reference to the outcome could dangle by then.
QCoro::Task<void> settle(QCoro::Task<CallTurnCredentials> task, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->credentials.emplace(co_await task);
    } catch (const CallTurnCredentialsFailure& failure) {
        outcome->failure.emplace(failure);
    }
    outcome->done = true;
}

class CallTurnCredentialsClientTest : public ::testing::Test {
protected:
    // The pump lets the fetch run as far as it can without an answer. A refusal that needs no
    // answer is already in the outcome on return, which is why tests can write
    // failureOf(*fetch()), while a fetch that was emitted comes back with done still false.
    std::shared_ptr<Outcome> fetch(const QString& id = callId) {
        auto outcome = std::make_shared<Outcome>();
        settle(client->fetch(id), outcome);
        clock.pump();
        return outcome;
    }

    // The fetch's failure kind and message; fails the test when the fetch did not fail.
    static std::pair<CallTurnCredentialsFailureKind, QString> failureOf(const Outcome& outcome) {
        EXPECT_TRUE(outcome.done);
        EXPECT_TRUE(outcome.failure.has_value());
        // EXPECT does not stop the function, so this return keeps an empty optional from being
        // read. The text matches none of the expected messages; a caller that compares just the
        // kind with validation still fails through the two expectations above.
        if (!outcome.failure) return {CallTurnCredentialsFailureKind::validation, QStringLiteral("<no failure>")};
        return {outcome.failure->kind(), outcome.failure->message()};
    }

    // Members are destroyed in reverse order, so the clock outlives the transport and the client.
    // The transport is also held here, which lets a test answer an emit after the client was
    // reset.
    async::FakeClock clock;
    std::shared_ptr<FakeTurnTransport> transport = std::make_shared<FakeTurnTransport>();
    std::unique_ptr<CallTurnCredentialsRealtimeClient> client =
        std::make_unique<CallTurnCredentialsRealtimeClient>(transport);
};

using Kind = CallTurnCredentialsFailureKind;
using Code = CallTurnCredentialsErrorCode;

TEST_F(CallTurnCredentialsClientTest, AsksForTheCallAndReturnsTheCheckedCredentials) {
    const auto outcome = fetch();
    ASSERT_EQ(transport->payloads.size(), 1u);
    // Comparing the dumped text also proves that callId is the sole key sent.
    EXPECT_EQ(transport->payloads[0].dump(), R"({"callId":"c0ffeec0ffeec0ffeec0ffee"})");
    EXPECT_FALSE(outcome->done);

    transport->answer(goodAcknowledgement());
    clock.pump();
    ASSERT_TRUE(outcome->credentials) << (outcome->failure ? outcome->failure->toString().toStdString() : "");
    EXPECT_EQ(outcome->credentials->urls(), QStringList({QStringLiteral("turn:relay.example.test:3478?transport=udp"),
                                                         QStringLiteral("turns:relay.example.test:5349")}));
    EXPECT_EQ(outcome->credentials->username(), QStringLiteral("1767225600:aaaaaaaaaaaaaaaaaaaaaaaa"));
    EXPECT_EQ(outcome->credentials->credential(), QStringLiteral("c2VbnwJ9LZU1rc2ueCAtjm=="));
    EXPECT_EQ(outcome->credentials->expiration(), *Instant::utc(2026, 1, 1));
}

// Five fetches are refused here, and the empty payload list at the end covers all of them: two
// malformed ids while connected, a malformed id and a good one while disconnected, and a good one
// after disposal.
TEST_F(CallTurnCredentialsClientTest, RefusesLocallyWithoutSendingAnything) {
    EXPECT_EQ(failureOf(*fetch(QStringLiteral("c0ffeec0ffeec0ffeec0ffe"))),
              std::make_pair(Kind::validation, QStringLiteral("Call ID invalido.")));
    EXPECT_EQ(failureOf(*fetch(QStringLiteral("call-1"))).first, Kind::validation);

    transport->connected = false;
    // The call id is checked before the connection.
    EXPECT_EQ(failureOf(*fetch(QStringLiteral("x"))).first, Kind::validation);
    EXPECT_EQ(failureOf(*fetch()), std::make_pair(Kind::disconnected, QStringLiteral("Socket desconectada.")));

    // The connection is restored first, so the refusal that follows can be put down to the
    // disposal alone.
    transport->connected = true;
    client->dispose();
    EXPECT_EQ(failureOf(*fetch()), std::make_pair(Kind::disconnected, QStringLiteral("Socket desconectada.")));
    EXPECT_TRUE(transport->payloads.empty());
}

// The last case is a plain runtime_error: an exception the client has no kind for ends up as
// transport, with the same message as RealtimeTransportException, and its own text "socket gone"
// does not come through.
TEST_F(CallTurnCredentialsClientTest, MapsEachEmitFailureToItsKind) {
    const std::vector<std::tuple<std::exception_ptr, Kind, const char*>> cases = {
        {std::make_exception_ptr(conversations::RealtimeDisconnectedException()), Kind::disconnected, "Socket desconectada."},
        {std::make_exception_ptr(conversations::RealtimeAckTimeoutException()), Kind::timeout, "Tempo limite do ACK excedido."},
        {std::make_exception_ptr(conversations::RealtimeTransportException()), Kind::transport, "Falha no transporte realtime."},
        {std::make_exception_ptr(std::runtime_error("socket gone")), Kind::transport, "Falha no transporte realtime."},
    };
    for (const auto& [error, kind, message] : cases) {
        transport->refuseWith = error;
        EXPECT_EQ(failureOf(*fetch()), std::make_pair(kind, QString::fromUtf8(message))) << message;
    }
}

TEST_F(CallTurnCredentialsClientTest, ADisconnectWhileWaitingFailsTheFetchEvenWhenAValidAnswerFollows) {
    const auto waiting = fetch();
    transport->drop();
    clock.pump();
    // With the connection up again, a client that checked isConnected() just when the answer
    // arrives would accept it. The waiting fetch has to remember the drop it lived through.
    transport->connected = true;  // reconnected before the answer came
    const auto afterReconnect = fetch();

    // The first answer goes to the fetch from before the drop, the second to the one made after
    // it. Both are valid, so the different outcomes come from the drop and not from the data.
    transport->answer(goodAcknowledgement());
    transport->answer(goodAcknowledgement());
    clock.pump();
    EXPECT_EQ(failureOf(*waiting), std::make_pair(Kind::disconnected, QStringLiteral("Socket desconectada.")));
    // A fetch asked on the new connection is not touched by the old drop.
    EXPECT_TRUE(afterReconnect->credentials);
}

TEST_F(CallTurnCredentialsClientTest, ADropNotYetAnnouncedStillFailsTheFetch) {
    const auto waiting = fetch();
    // No disconnect signal is sent, so isConnected() is the one sign of the loss. The fetch must
    // look at it again once the answer is there, and not just before emitting.
    transport->connected = false;
    transport->answer(goodAcknowledgement());
    clock.pump();
    EXPECT_EQ(failureOf(*waiting).first, Kind::disconnected);
}

TEST_F(CallTurnCredentialsClientTest, DisposalFailsTheFetchesInFlightAndStopsCounting) {
    const auto waiting = fetch();
    // Disposal completes without a pump and lets go of the disconnect stream at once. A second
    // dispose() must be harmless and complete as well.
    const auto disposal = client->dispose();
    EXPECT_TRUE(disposal.isCompleted());
    EXPECT_TRUE(client->isDisposed());
    EXPECT_FALSE(transport->disconnects.hasListener());
    EXPECT_TRUE(client->dispose().isCompleted());

    // A valid answer that comes after disposal must not turn the fetch back into a success.
    transport->answer(goodAcknowledgement());
    clock.pump();
    EXPECT_EQ(failureOf(*waiting).first, Kind::disconnected);
}

TEST_F(CallTurnCredentialsClientTest, AFetchOutlivingItsClientFailsAsDisconnected) {
    const auto waiting = fetch();
    // Destroys the client while its fetch is suspended. The fetch must then finish without using
    // the client object, so whatever it reads after the wait has to be kept alive by other means.
    client.reset();
    EXPECT_FALSE(transport->disconnects.hasListener());
    transport->answer(goodAcknowledgement());
    clock.pump();
    EXPECT_EQ(failureOf(*waiting).first, Kind::disconnected);
}

TEST_F(CallTurnCredentialsClientTest, JudgesRefusalsAgainstItsOwnCodes) {
    // 160 characters is the longest error text that is accepted; the malformed cases use 161 to
    // hit the other side of the limit.
    const QString longest(160, QLatin1Char('e'));
    const std::vector<std::pair<const char*, Code>> codes = {
        {"VALIDATION_ERROR", Code::validationError},
        {"CALL_NOT_FOUND", Code::callNotFound},
        {"CALL_ENDPOINT_NOT_OWNED", Code::callEndpointNotOwned},
        {"CALL_TURN_UNAVAILABLE", Code::callTurnUnavailable},
        {"RATE_LIMIT_EXCEEDED", Code::rateLimitExceeded},
        {"SERVICE_UNAVAILABLE", Code::serviceUnavailable},
    };
    for (const auto& [wire, code] : codes) {
        const auto outcome = fetch();
        transport->answer({{"ok", false}, {"code", wire}, {"error", longest.toStdString()}});
        clock.pump();
        ASSERT_TRUE(outcome->failure) << wire;
        EXPECT_EQ(outcome->failure->kind(), Kind::backendRejection) << wire;
        EXPECT_EQ(outcome->failure->code(), code) << wire;
        EXPECT_EQ(outcome->failure->message(), longest) << wire;
        // Checks the opposite direction too, so that the wire name and the enum value map to each
        // other.
        EXPECT_EQ(toWire(code), QString::fromLatin1(wire));
    }
}

TEST_F(CallTurnCredentialsClientTest, CallsEveryOtherAnswerMalformed) {
    // Starts from a valid answer and sets one key, replacing its value or adding the key when it
    // is absent, as with "ttl". The case can then fail for that one reason.
    auto with = [](const char* key, Json value) {
        Json acknowledgement = goodAcknowledgement();
        acknowledgement[key] = std::move(value);
        return acknowledgement;
    };
    auto without = [](const char* key) {
        Json acknowledgement = goodAcknowledgement();
        acknowledgement.erase(key);
        return acknowledgement;
    };
    const std::string tooLong(161, 'e');
    // Refusals are held to the same strictness as successes: an unknown code or a fourth key makes
    // the answer malformed and not a backendRejection. Sizes sit one past their limit, such as
    // nine addresses where eight are allowed, or "turn:" plus 508 characters, which is 5 + 508 =
    // 513.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"array", Json::array({goodAcknowledgement()})},
        {"text", Json("ok")},
        {"null", Json()},
        {"unknown code", {{"ok", false}, {"code", "CALL_SIGNAL_UNAVAILABLE"}, {"error", "x"}}},
        {"error of 161", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", tooLong}}},
        {"empty error", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", ""}}},
        {"numeric error", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", 5}}},
        {"fourth key in a refusal", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", "x"}, {"retryAfter", 3}}},
        {"extra key", with("ttl", 600)},
        {"ok as 1", with("ok", 1)},
        {"ok missing", without("ok")},
        {"ok null", with("ok", nullptr)},
        {"urls not a list", with("urls", "turn:a")},
        {"urls with a number", with("urls", Json::array({"turn:a", 5}))},
        {"no urls", with("urls", Json::array())},
        {"nine urls", with("urls", Json(std::vector<std::string>(9, "turn:a")))},
        {"address of 513", with("urls", Json::array({"turn:" + std::string(508, 'a')}))},
        {"STUN address", with("urls", Json::array({"stun:relay.example.test"}))},
        {"username number", with("username", 7)},
        {"credential not canonical", with("credential", "c2SckoV7MZD0jj5gdEPoru")},
        {"expiry without milliseconds", with("expiresAt", "2026-01-01T00:00:00Z")},
        {"expiry with an offset", with("expiresAt", "2026-01-01T00:00:00.000+00:00")},
        {"expiry null", with("expiresAt", nullptr)},
    };
    for (const auto& [name, acknowledgement] : cases) {
        const auto outcome = fetch();
        transport->answer(acknowledgement);
        clock.pump();
        EXPECT_EQ(failureOf(*outcome), std::make_pair(Kind::malformedAcknowledgement,
                                                      QStringLiteral("ACK de credenciais TURN invalido.")))
            << name;
    }
}

// The backend's message names a host, and none of the text forms may repeat it: toString(),
// what(), exceptionText() and the debug stream all give the kind alone. The message itself stays
// reachable through message().
TEST_F(CallTurnCredentialsClientTest, TheFailureShowsOnlyItsKind) {
    const auto outcome = fetch();
    transport->answer({{"ok", false}, {"code", "CALL_TURN_UNAVAILABLE"}, {"error", "relay secret-host.internal down"}});
    clock.pump();
    ASSERT_TRUE(outcome->failure);
    const QString text = QStringLiteral("CallTurnCredentialsFailure(CallTurnCredentialsFailureKind.backendRejection)");
    EXPECT_EQ(outcome->failure->toString(), text);
    EXPECT_EQ(QString::fromUtf8(outcome->failure->what()), text);
    EXPECT_EQ(exceptionText(std::make_exception_ptr(*outcome->failure)), text);
    QString logged;
    QDebug(&logged) << *outcome->failure;
    // QDebug puts a space after what it writes, hence the trim.
    EXPECT_EQ(logged.trimmed(), text);

    EXPECT_EQ(CallTurnCredentialsFailure(Kind::timeout, QStringLiteral("Tempo limite do ACK excedido.")).toString(),
              QStringLiteral("CallTurnCredentialsFailure(CallTurnCredentialsFailureKind.timeout)"));
}

}  // namespace
}  // namespace trivalo::calls
