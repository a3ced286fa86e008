/*
 * Drives a signaling client against a fake transport and checks both directions: what each request
 * emits and how its acknowledgement is judged, and how raw inbound payloads become typed events,
 * errors or silence. A request test starts a task, flushes the microtasks so the emit is pending,
 * hands the transport an answer, flushes again and reads the recorded outcome. The stream tests
 * push into the transport's raw sources and flush once before looking at what the listeners
 * collected. Nothing moves without a flush of the fixture's clock, so an expectation placed before
 * one would read the state from before the step.
 */
#include "features/calls/data/call_signaling_realtime_client.h"

#include "fake_call_signaling_transport.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::callId;
using testing::errorAs;
using testing::eventUuid;
using testing::FakeCallSignalingTransport;
using testing::observe;
using testing::Outcome;
using Kind = CallSignalingFailureKind;
using Code = CallSignalingErrorCode;

// GoogleTest builds a new fixture for each test, so disposing the client or switching the
// transport's flags in one test cannot leak into the next.
class SignalingClientTest : public ::testing::Test {
protected:
    // For requests that should end without an answer: a local check refuses them, the client is
    // disposed, or the emit itself fails. A request that did reach the transport would stay
    // pending here, and expectFailure would then stop at its `done` check.
    template<class T>
    std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome = observe(std::move(task));
        clock.flushMicrotasks();
        return outcome;
    }

    // Answers the request with `ack` and reads what it ended with.
    template<class T>
    std::shared_ptr<Outcome<T>> answered(QCoro::Task<T> task, Json ack) {
        return settledWith(std::move(task), std::move(ack));
    }
    // Same path for an emit that fails. The separate overload lets the callers pass a braced JSON
    // literal or an exception pointer without naming the transport's answer type.
    template<class T>
    std::shared_ptr<Outcome<T>> answered(QCoro::Task<T> task, std::exception_ptr error) {
        return settledWith(std::move(task), error);
    }
    // The two flushes have different jobs. The first brings the request to the point where the
    // transport holds something to answer; the second lets the waiting task resume and store its
    // result. Dropping the second would leave `done` unset when the test reads it.
    template<class T>
    std::shared_ptr<Outcome<T>> settledWith(QCoro::Task<T> task, FakeCallSignalingTransport::Answer answer) {
        auto outcome = observe(std::move(task));
        clock.flushMicrotasks();
        transport->answer(std::move(answer));
        clock.flushMicrotasks();
        return outcome;
    }

    // The default `code` is a demand, not a wildcard: with nullopt the failure must carry no code.
    // A caller that expects a backend rejection therefore has to pass the code as well.
    template<class T>
    void expectFailure(const std::shared_ptr<Outcome<T>>& outcome, Kind kind, const QString& message,
                       std::optional<Code> code = std::nullopt, const std::string& context = {}) {
        // A failed ASSERT in a helper returns from the helper only, so the calling loop goes on
        // with its next case. That is why the case name travels along as `context`; without it the
        // output would not tell which row failed.
        ASSERT_TRUE(outcome->done) << context;
        const auto failure = errorAs<CallSignalingFailure>(outcome->error);
        ASSERT_TRUE(failure) << context;
        // Compared by name, so a mismatch prints two readable kinds.
        EXPECT_EQ(toName(failure->kind()), toName(kind)) << context;
        EXPECT_EQ(failure->message(), message) << context;
        EXPECT_EQ(failure->code(), code) << context;
    }

    async::FakeClock clock;
    std::shared_ptr<FakeCallSignalingTransport> transport = std::make_shared<FakeCallSignalingTransport>();
    // Members are initialised in declaration order and this one is built from `transport`, so it
    // has to stay below it.
    CallSignalingRealtimeClient client{transport};
};

Json okWithEventId(const char* id) { return {{"ok", true}, {"eventId", id}}; }
// `error` is a Json and not a string so that a test can send a wrong type, such as the number 404.
// The default text is the message the rejection checks look for later.
Json refusal(const char* code, Json error = "Recusado.") { return {{"ok", false}, {"code", code}, {"error", std::move(error)}}; }

TEST_F(SignalingClientTest, SendsACandidateWithItsAbsentFieldsAsNull) {
    auto outcome = answered(client.sendSignal(callId, CallIceCandidateSignal(2, QStringLiteral("candidate:1 1 udp"))), okWithEventId(eventUuid));
    ASSERT_EQ(transport->emits.size(), 1u);
    EXPECT_EQ(transport->emits[0]->event, QStringLiteral("call:signal"));
    // The comparison is on the serialised text, so key order counts as well as content, and the
    // two fields that were not given must appear as explicit nulls. Leaving them out of the
    // payload would fail here.
    EXPECT_EQ(transport->emits[0]->payload.dump(),
              R"({"callId":"65a1f0c2b3d4e5f607182930","signal":{"type":"iceCandidate","peerGeneration":2,)"
              R"("candidate":"candidate:1 1 udp","sdpMid":null,"sdpMLineIndex":null}})");
    // Has to be an ASSERT: the next line dereferences the value, which a failed request does not
    // provide.
    ASSERT_TRUE(outcome->done && !outcome->error);
    EXPECT_EQ(*outcome->value, QString::fromLatin1(eventUuid));
}

TEST_F(SignalingClientTest, JudgesTheSignalAcknowledgement) {
    // The longest error text that is still accepted. The table brackets the range from both sides:
    // 0 characters is malformed, 1 and 160 pass, 161 is malformed.
    const std::string error160(160, 'e');
    const QString text160 = QString::fromStdString(error160);
    const QString malformed = QStringLiteral("ACK de signaling inválido.");
    // One acknowledgement and what it must turn into. `message` and `code` are read only when
    // `kind` is set; a success is checked against the event id inside `ack` itself.
    struct Case {
        const char* name;
        Json ack;
        std::optional<Kind> kind;  // none: success
        QString message;
        std::optional<Code> code;
    };
    // The shape is exact: a success has two keys and a refusal three, and one more key spoils
    // either, even with a null value. Types are strict too, so `ok` as the number 1 does not count
    // as true. A malformed refusal loses its details: the 161-character row carries the known code
    // CALL_NOT_FOUND, yet the failure must have no code and the generic message. The nil UUID, on
    // the other hand, is a valid event id.
    const std::vector<Case> cases = {
        {"success", okWithEventId(eventUuid), std::nullopt, {}, std::nullopt},
        {"nil event id", okWithEventId("00000000-0000-0000-0000-000000000000"), std::nullopt, {}, std::nullopt},
        {"one-character refusal", refusal("CALL_NOT_FOUND", "x"), Kind::backendRejection, QStringLiteral("x"), Code::callNotFound},
        {"160-character refusal", refusal("CALL_SIGNAL_GENERATION_CONFLICT", error160), Kind::backendRejection, text160,
         Code::callSignalGenerationConflict},
        {"media code on a signal", refusal("CALL_MEDIA_REVISION_CONFLICT"), Kind::backendRejection, QStringLiteral("Recusado."),
         Code::callMediaRevisionConflict},
        {"161-character refusal", refusal("CALL_NOT_FOUND", error160 + "e"), Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"empty error", refusal("CALL_NOT_FOUND", ""), Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"numeric error", refusal("CALL_NOT_FOUND", 404), Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"unknown code", refusal("CALL_EXPLODED"), Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"code of another set", refusal("CALL_SIGNAL_SUBSCRIBER_UNAVAILABLE"), Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"fourth key on a refusal", {{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", "x"}, {"details", nullptr}},
         Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"refusal without code", {{"ok", false}, {"error", "x"}}, Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"extra key on success", {{"ok", true}, {"eventId", eventUuid}, {"peerGeneration", 1}}, Kind::malformedAcknowledgement,
         malformed, std::nullopt},
        {"ok 1", {{"ok", 1}, {"eventId", eventUuid}}, Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"ok missing", {{"eventId", eventUuid}}, Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"event id not a UUID", okWithEventId("evt-1"), Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"event id null", {{"ok", true}, {"eventId", nullptr}}, Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"not an object", Json::array({true}), Kind::malformedAcknowledgement, malformed, std::nullopt},
        {"null", nullptr, Kind::malformedAcknowledgement, malformed, std::nullopt},
    };
    for (const Case& c : cases) {
        // Uses the simplest signal, with generation 0, because only the acknowledgement varies
        // here.
        auto outcome = answered(client.sendSignal(callId, CallIceEndSignal(0)), c.ack);
        if (!c.kind) {
            ASSERT_TRUE(outcome->done && !outcome->error) << c.name;
            EXPECT_EQ(*outcome->value, QString::fromStdString(c.ack.at("eventId").get<std::string>())) << c.name;
        } else {
            expectFailure(outcome, *c.kind, c.message, c.code, c.name);
        }
    }
}

// Every code against each request set: a code the request may not be refused with makes the
// acknowledgement malformed.
TEST_F(SignalingClientTest, AcceptsEachCodeOnlyFromItsRequestSets) {
    // The three flags say which requests may be refused with the code. `signal` stands for plain
    // signals and media offers, `control` for the two generation and two recovery requests,
    // `subscriberReady` for the announcement alone.
    struct Row {
        const char* wire;
        Code code;
        bool signal, control, subscriberReady;
    };
    // Only VALIDATION_ERROR, CALL_NOT_FOUND and SERVICE_UNAVAILABLE hold for the three sets. The
    // CALL_MEDIA_ codes belong to signals alone, and RATE_LIMIT_EXCEEDED is not accepted for a
    // subscriber announcement. A new code needs a row here with its flags decided for each set.
    const std::vector<Row> rows = {
        {"VALIDATION_ERROR", Code::validationError, true, true, true},
        {"CALL_NOT_FOUND", Code::callNotFound, true, true, true},
        {"CALL_SIGNAL_UNAVAILABLE", Code::callSignalUnavailable, true, true, false},
        {"CALL_SIGNAL_ROLE_FORBIDDEN", Code::callSignalRoleForbidden, true, true, false},
        {"CALL_SIGNAL_ENDPOINT_NOT_OWNED", Code::callSignalEndpointNotOwned, true, true, false},
        {"CALL_SIGNAL_PEER_UNAVAILABLE", Code::callSignalPeerUnavailable, true, true, false},
        {"CALL_SIGNAL_SUBSCRIBER_UNAVAILABLE", Code::callSignalSubscriberUnavailable, false, false, true},
        {"CALL_SIGNAL_SUBSCRIBER_NOT_OWNED", Code::callSignalSubscriberNotOwned, false, false, true},
        {"CALL_SIGNAL_GENERATION_CONFLICT", Code::callSignalGenerationConflict, true, true, false},
        {"CALL_SIGNAL_GENERATION_LIMIT", Code::callSignalGenerationLimit, true, true, false},
        {"CALL_MEDIA_UNAVAILABLE", Code::callMediaUnavailable, true, false, false},
        {"CALL_MEDIA_REVISION_CONFLICT", Code::callMediaRevisionConflict, true, false, false},
        {"CALL_MEDIA_NEGOTIATION_CONFLICT", Code::callMediaNegotiationConflict, true, false, false},
        {"CALL_MEDIA_NEGOTIATION_MISSING", Code::callMediaNegotiationMissing, true, false, false},
        {"CALL_MEDIA_NEGOTIATION_ORDER_INVALID", Code::callMediaNegotiationOrderInvalid, true, false, false},
        {"RATE_LIMIT_EXCEEDED", Code::rateLimitExceeded, true, true, false},
        {"SERVICE_UNAVAILABLE", Code::serviceUnavailable, true, true, true},
    };
    const QString malformed = QStringLiteral("ACK de signaling inválido.");
    for (const Row& row : rows) {
        // Checks the mapping in both directions, so a code whose two conversions disagree is
        // caught before it confuses the request checks below.
        EXPECT_EQ(toWire(row.code), QString::fromLatin1(row.wire));
        EXPECT_EQ(callSignalingErrorCodeFromWire(QString::fromLatin1(row.wire)), row.code);
        // A generic lambda because the requests end in different value types, and each gives its
        // own Outcome<T>.
        const auto check = [&](auto outcome, bool accepted, const char* request) {
            const std::string context = std::string(row.wire) + " on " + request;
            // The same refusal gives two results. CALL_MEDIA_UNAVAILABLE on a signal is a backend
            // rejection with that code and the text "Recusado."; on a generation query it is a
            // malformed acknowledgement with no code, so the server's text does not reach the
            // caller.
            if (accepted) {
                expectFailure(outcome, Kind::backendRejection, QStringLiteral("Recusado."), row.code, context);
            } else {
                expectFailure(outcome, Kind::malformedAcknowledgement, malformed, std::nullopt, context);
            }
        };
        check(answered(client.sendSignal(callId, CallIceEndSignal(0)), refusal(row.wire)), row.signal, "signal");
        check(answered(client.sendMediaOffer(callId, QString::fromLatin1(eventUuid), CallOfferSignal(0, 1, QStringLiteral("v"))),
                       refusal(row.wire)),
              row.signal, "media offer");
        check(answered(client.queryPeerGeneration(callId), refusal(row.wire)), row.control, "generation get");
        check(answered(client.advancePeerGeneration(callId, 0), refusal(row.wire)), row.control, "generation advance");
        check(answered(client.requestPeerRecovery(callId, 0), refusal(row.wire)), row.control, "recovery request");
        check(answered(client.queryPeerRecovery(callId), refusal(row.wire)), row.control, "recovery get");
        check(answered(client.announceSubscriberReady(callId), refusal(row.wire)), row.subscriberReady, "subscriber ready");
    }
}

TEST_F(SignalingClientTest, MapsEmitFailuresAndLetsItsOwnThroughOnlyForControlRequests) {
    // A failure of the client's own type, thrown from the emit. It separates the two groups:
    // signals and media sends flatten it to a transport failure, while the control requests and
    // the subscriber announcement pass it on with its kind and message intact.
    const auto own = std::make_exception_ptr(CallSignalingFailure(Kind::validation, QStringLiteral("Própria.")));
    // Holds the expectation twice, once for sends and once for control requests. The pairs differ
    // only in the row for the client's own failure.
    struct Case {
        const char* name;
        std::exception_ptr error;
        Kind signalKind;
        QString signalMessage;
        Kind controlKind;
        QString controlMessage;
    };
    const QString transportText = QStringLiteral("Falha no transporte realtime.");
    // Three realtime exceptions have a fixed mapping of their own; an unrelated exception such as
    // the runtime_error falls back to transport, and its text "boom" must not show up in the
    // message.
    const std::vector<Case> cases = {
        {"disconnected", std::make_exception_ptr(conversations::RealtimeDisconnectedException()), Kind::disconnected,
         QStringLiteral("Socket desconectada."), Kind::disconnected, QStringLiteral("Socket desconectada.")},
        {"timeout", std::make_exception_ptr(conversations::RealtimeAckTimeoutException()), Kind::timeout,
         QStringLiteral("Tempo limite do ACK excedido."), Kind::timeout, QStringLiteral("Tempo limite do ACK excedido.")},
        {"transport", std::make_exception_ptr(conversations::RealtimeTransportException()), Kind::transport, transportText,
         Kind::transport, transportText},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), Kind::transport, transportText, Kind::transport,
         transportText},
        {"our own failure", own, Kind::transport, transportText, Kind::validation, QStringLiteral("Própria.")},
    };
    // The `{}` in the code position is nullopt: a failure that came from the transport has no
    // backend code.
    for (const Case& c : cases) {
        expectFailure(answered(client.sendSignal(callId, CallIceEndSignal(0)), c.error), c.signalKind, c.signalMessage, {}, c.name);
        expectFailure(answered(client.sendMediaAnswer(callId, QString::fromLatin1(eventUuid), CallAnswerSignal(0, 1, QStringLiteral("a"))),
                               c.error),
                      c.signalKind, c.signalMessage, {}, c.name);
        expectFailure(answered(client.queryPeerGeneration(callId), c.error), c.controlKind, c.controlMessage, {}, c.name);
        expectFailure(answered(client.queryPeerRecovery(callId), c.error), c.controlKind, c.controlMessage, {}, c.name);
        expectFailure(answered(client.announceSubscriberReady(callId), c.error), c.controlKind, c.controlMessage, {}, c.name);
    }
    // An emit that throws instead of failing its result is judged the same way.
    transport->throwOnEmit = std::make_exception_ptr(conversations::RealtimeDisconnectedException());
    // Uses run(), since a throwing emit leaves nothing pending to answer.
    expectFailure(run(client.sendSignal(callId, CallIceEndSignal(0))), Kind::disconnected, QStringLiteral("Socket desconectada."));
    // Cleared before the next check, which would otherwise fail because of the stored exception
    // and say nothing about the socket state.
    transport->throwOnEmit = {};
    // The real connection refuses at once while its socket is down.
    transport->socketConnected = false;
    // Generation 1 is a valid argument, so the refusal can only come from the transport being
    // down.
    expectFailure(run(client.advancePeerGeneration(callId, 1)), Kind::disconnected, QStringLiteral("Socket desconectada."));
}

// First half with a live client, second half after disposal. The same bad arguments come back in
// the second half, and which message wins shows which check runs first.
TEST_F(SignalingClientTest, ChecksLocallyInTheOrderOfEachRequest) {
    const QString badId = QStringLiteral("call-1");
    const QString invalidId = QStringLiteral("Call ID inválido.");
    const QString ended = QStringLiteral("Cliente de signaling encerrado.");
    const QString generation = QStringLiteral("Geração de peer inválida.");
    expectFailure(run(client.sendSignal(badId, CallIceEndSignal(0))), Kind::validation, invalidId);
    expectFailure(run(client.announceSubscriberReady(badId)), Kind::validation, invalidId);
    expectFailure(run(client.advancePeerGeneration(callId, -1)), Kind::validation, generation);
    // 2^53, one above the largest generation the client takes. 9007199254740991 is accepted by the
    // same method in a later test, so this pins the upper bound exactly.
    expectFailure(run(client.requestPeerRecovery(callId, 9007199254740992LL)), Kind::validation, generation);
    // An end of candidates that cannot be written is a failure to send, not a validation.
    expectFailure(run(client.sendSignal(callId, CallIceEndSignal(-1))), Kind::transport, QStringLiteral("Falha no transporte realtime."));

    // One message covers the whole identity of a media send: a bad call id, a bad event id and a
    // missing media revision are not told apart.
    const QString offerText = QStringLiteral("Identidade da media offer inválida.");
    const QString answerText = QStringLiteral("Identidade da media answer inválida.");
    const QString uuid = QString::fromLatin1(eventUuid);
    expectFailure(run(client.sendMediaOffer(badId, uuid, CallOfferSignal(0, 1, QStringLiteral("v")))), Kind::validation, offerText);
    expectFailure(run(client.sendMediaOffer(callId, QStringLiteral("not-a-uuid"), CallOfferSignal(0, 1, QStringLiteral("v")))),
                  Kind::validation, offerText);
    // The two-argument signal carries no media revision. A media send needs one, because the
    // acknowledgement has to echo it.
    expectFailure(run(client.sendMediaOffer(callId, uuid, CallOfferSignal(0, QStringLiteral("v")))), Kind::validation, offerText);
    expectFailure(run(client.sendMediaAnswer(callId, uuid, CallAnswerSignal(0, QStringLiteral("a")))), Kind::validation, answerText);
    // Shows that the refusals above were decided locally; none of those requests reached the wire,
    // the unwritable end of candidates included.
    EXPECT_TRUE(transport->emits.empty());

    client.dispose();
    // Sends test the disposal first; the control requests test their arguments first.
    expectFailure(run(client.sendSignal(badId, CallIceEndSignal(-1))), Kind::disconnected, ended);
    expectFailure(run(client.sendMediaOffer(badId, uuid, CallOfferSignal(0, QStringLiteral("v")))), Kind::disconnected, ended);
    expectFailure(run(client.sendMediaAnswer(badId, uuid, CallAnswerSignal(0, QStringLiteral("a")))), Kind::disconnected, ended);
    // The announcement sides with the sends here and reports the disposal before the bad id,
    // although it treats a failure of the client's own type like the control requests do.
    expectFailure(run(client.announceSubscriberReady(badId)), Kind::disconnected, ended);
    expectFailure(run(client.queryPeerGeneration(badId)), Kind::validation, invalidId);
    expectFailure(run(client.queryPeerRecovery(badId)), Kind::validation, invalidId);
    // This line and the next fix the order for one method: with -1 the argument is reported even
    // though the client is gone, and with the valid 0 the disposal shows.
    expectFailure(run(client.advancePeerGeneration(callId, -1)), Kind::validation, generation);
    expectFailure(run(client.advancePeerGeneration(callId, 0)), Kind::disconnected, ended);
    expectFailure(run(client.requestPeerRecovery(callId, 0)), Kind::disconnected, ended);
    expectFailure(run(client.queryPeerRecovery(callId)), Kind::disconnected, ended);
    EXPECT_TRUE(transport->emits.empty());
}

// For media sends a well-formed success is not enough. Event id, generation and revision must come
// back as they were sent, otherwise the acknowledgement counts as malformed.
TEST_F(SignalingClientTest, AMediaOfferOrAnswerSucceedsOnlyWhenEchoed) {
    const QString uuid = QString::fromLatin1(eventUuid);
    const QString malformed = QStringLiteral("ACK de signaling inválido.");
    // Takes Json for each part, so a case can change the type or the spelling of one field and
    // leave the rest correct.
    const auto echo = [](Json eventId, Json generation, Json revision) {
        return Json{{"ok", true}, {"eventId", std::move(eventId)}, {"peerGeneration", std::move(generation)},
                    {"mediaRevision", std::move(revision)}};
    };
    auto offered = answered(client.sendMediaOffer(callId, uuid, CallOfferSignal(4, 9, QStringLiteral("v=0"))), echo(eventUuid, 4, 9));
    ASSERT_TRUE(offered->done && !offered->error);
    // The value of a successful media send is the event id the caller supplied.
    EXPECT_EQ(*offered->value, uuid);
    EXPECT_EQ(transport->emits.back()->payload.dump(),
              R"({"callId":"65a1f0c2b3d4e5f607182930","eventId":"123e4567-e89b-42d3-a456-426614174000",)"
              R"("signal":{"type":"offer","peerGeneration":4,"mediaRevision":9,"sdp":"v=0"}})");
    auto answeredOk = answered(client.sendMediaAnswer(callId, uuid, CallAnswerSignal(4, 9, QStringLiteral("a"))), echo(eventUuid, 4, 9));
    ASSERT_TRUE(answeredOk->done && !answeredOk->error);
    EXPECT_EQ(transport->emits.back()->payload.at("signal").at("type"), "answer");

    struct Case {
        const char* name;
        Json ack;
    };
    // Each row breaks the echo of generation 4 and revision 9 in one way. The real 9.0 is the
    // subtle one: nlohmann-style JSON compares 9 and 9.0 as equal, so a plain comparison would let
    // it through and the number's type has to be checked too. A bare event id, enough for a plain
    // signal, is not enough here.
    const std::vector<Case> cases = {
        {"other media revision", echo(eventUuid, 4, 8)},
        {"other generation", echo(eventUuid, 5, 9)},
        {"other event id", echo("123e4567-e89b-42d3-a456-426614174001", 4, 9)},
        // Same UUID, other spelling: the echo must be the text we sent.
        {"upper-case event id", echo("123E4567-E89B-42D3-A456-426614174000", 4, 9)},
        {"revision as a real", echo(eventUuid, 4, 9.0)},
        {"plain signal acknowledgement", okWithEventId(eventUuid)},
        {"extra key", [&] {
             // Starts from a correct echo, so the added key is the only reason for the refusal.
             Json ack = echo(eventUuid, 4, 9);
             ack["x"] = 1;
             return ack;
         }()},
    };
    for (const Case& c : cases) {
        expectFailure(answered(client.sendMediaOffer(callId, uuid, CallOfferSignal(4, 9, QStringLiteral("v=0"))), c.ack),
                      Kind::malformedAcknowledgement, malformed, std::nullopt, c.name);
    }
}

TEST_F(SignalingClientTest, ReadsGenerationsAndRecoveryRequests) {
    const QString malformed = QStringLiteral("ACK de signaling inválido.");
    const QString generation = QStringLiteral("Geração de peer inválida.");
    // The caller names the generation it believes current, 3, and receives the one the backend
    // reports, 4.
    auto advanced = answered(client.advancePeerGeneration(callId, 3), {{"ok", true}, {"peerGeneration", 4}});
    EXPECT_EQ(transport->emits.back()->event, QStringLiteral("call:signal:generation:advance"));
    EXPECT_EQ(transport->emits.back()->payload.dump(), R"({"callId":"65a1f0c2b3d4e5f607182930","expectedPeerGeneration":3})");
    // Compares the optional itself, so a request that failed or did not finish shows up as a
    // mismatch instead of a dereference of an empty value.
    EXPECT_EQ(advanced->value, std::optional<std::int64_t>(4));
    // The largest valid generation goes out and 0 comes back, and that is a success: the returned
    // generation is not checked against the one sent.
    auto requested = answered(client.requestPeerRecovery(callId, 9007199254740991LL), {{"ok", true}, {"peerGeneration", 0}});
    EXPECT_EQ(transport->emits.back()->event, QStringLiteral("call:signal:recovery:request"));
    EXPECT_EQ(requested->value, std::optional<std::int64_t>(0));

    // `value` decides the branch. When it is set, `kind` and `message` are not read, so those of
    // the "largest" row are mere filler.
    struct Case {
        const char* name;
        Json ack;
        std::optional<std::int64_t> value;
        Kind kind;
        QString message;
    };
    // Two kinds of wrong number are kept apart. An integer outside 0 to 2^53 - 1 is a validation
    // failure with the generation message, which covers -1, 2^53 and 2^64 - 1. A value that is not
    // an integer is malformed, and that includes 2.0, which parses as a real although it is whole.
    // `ok` false without code and error is no valid refusal either.
    const std::vector<Case> cases = {
        {"largest", {{"ok", true}, {"peerGeneration", 9007199254740991LL}}, 9007199254740991LL, Kind::validation, {}},
        {"2^53", {{"ok", true}, {"peerGeneration", 9007199254740992LL}}, std::nullopt, Kind::validation, generation},
        {"2^64 - 1", Json::parse(R"({"ok":true,"peerGeneration":18446744073709551615})"), std::nullopt, Kind::validation, generation},
        {"-1", {{"ok", true}, {"peerGeneration", -1}}, std::nullopt, Kind::validation, generation},
        {"1.5", {{"ok", true}, {"peerGeneration", 1.5}}, std::nullopt, Kind::malformedAcknowledgement, malformed},
        {"2.0", Json::parse(R"({"ok":true,"peerGeneration":2.0})"), std::nullopt, Kind::malformedAcknowledgement, malformed},
        {"text", {{"ok", true}, {"peerGeneration", "2"}}, std::nullopt, Kind::malformedAcknowledgement, malformed},
        {"missing", {{"ok", true}}, std::nullopt, Kind::malformedAcknowledgement, malformed},
        {"ok false alone", {{"ok", false}, {"peerGeneration", 1}}, std::nullopt, Kind::malformedAcknowledgement, malformed},
    };
    for (const Case& c : cases) {
        auto outcome = answered(client.queryPeerGeneration(callId), c.ack);
        EXPECT_EQ(transport->emits.back()->event, QStringLiteral("call:signal:generation:get"));
        EXPECT_EQ(transport->emits.back()->payload.dump(), R"({"callId":"65a1f0c2b3d4e5f607182930"})");
        if (c.value) {
            EXPECT_EQ(outcome->value, c.value) << c.name;
        } else {
            expectFailure(outcome, c.kind, c.message, std::nullopt, c.name);
        }
    }

    auto none = answered(client.queryPeerRecovery(callId), {{"ok", true}, {"recoveryRequest", nullptr}});
    EXPECT_EQ(transport->emits.back()->event, QStringLiteral("call:signal:recovery:get"));
    ASSERT_TRUE(none->done && !none->error);
    // Two optionals are nested here. The outer one says the request produced a value; the inner
    // one is empty because no recovery is pending.
    EXPECT_EQ(*none->value, std::nullopt);
    auto pending = answered(client.queryPeerRecovery(callId),
                            {{"ok", true}, {"recoveryRequest", {{"callRevision", 2}, {"peerGeneration", 5}}}});
    ASSERT_TRUE(pending->done && !pending->error);
    // The aggregate is filled as call revision, then peer generation; the distinct numbers 2 and 5
    // would expose a swap.
    EXPECT_EQ(*pending->value, (CallPeerRecoveryRequestSnapshot{2, 5}));
    // An absent key is not the same as a null one: null means no request is pending, absence is
    // malformed. A negative number inside the nested object is malformed as well, unlike a
    // negative generation at the top level, which is a validation failure.
    const std::vector<std::pair<const char*, Json>> broken = {
        {"key missing", {{"ok", true}}},
        {"not a map", {{"ok", true}, {"recoveryRequest", 5}}},
        {"extra key inside", {{"ok", true}, {"recoveryRequest", {{"callRevision", 2}, {"peerGeneration", 5}, {"callId", "x"}}}}},
        {"negative inside", {{"ok", true}, {"recoveryRequest", {{"callRevision", -2}, {"peerGeneration", 5}}}}},
    };
    for (const auto& [name, ack] : broken) {
        expectFailure(answered(client.queryPeerRecovery(callId), ack), Kind::malformedAcknowledgement, malformed, std::nullopt, name);
    }
}

// The announcement returns no data, so its acknowledgement must be `ok` true and nothing else. An
// additional null field or the string "true" is rejected.
TEST_F(SignalingClientTest, AnnouncesASubscriberWithAnExactAcknowledgement) {
    auto announced = answered(client.announceSubscriberReady(callId), {{"ok", true}});
    EXPECT_EQ(transport->emits.back()->event, QStringLiteral("call:signal:subscriber-ready"));
    EXPECT_EQ(transport->emits.back()->payload.dump(), R"({"callId":"65a1f0c2b3d4e5f607182930"})");
    ASSERT_TRUE(announced->done);
    EXPECT_FALSE(announced->error);
    expectFailure(answered(client.announceSubscriberReady(callId), {{"ok", true}, {"peerGeneration", nullptr}}),
                  Kind::malformedAcknowledgement, QStringLiteral("ACK de signaling inválido."));
    expectFailure(answered(client.announceSubscriberReady(callId), {{"ok", "true"}}), Kind::malformedAcknowledgement,
                  QStringLiteral("ACK de signaling inválido."));
}

// ---- Inbound streams and disposal ----------------------------------------------------------------

Json signalPayload(const char* eventId) {
    // Valid apart from the event id, which the caller chooses. Whether the payload parses then
    // depends on that one field.
    return {{"eventId", eventId},
            {"occurredAt", "2025-02-28T10:00:00Z"},
            {"callId", callId.toStdString()},
            {"callRevision", 1},
            {"signal", {{"type", "iceEnd"}, {"peerGeneration", 0}}}};
}

TEST_F(SignalingClientTest, ForwardsWhatParsesAndTurnsSourceErrorsIntoTransportFailures) {
    // Declared before the subscription whose callbacks capture it by reference. Locals are
    // destroyed in reverse order, so the subscription goes first.
    std::vector<QString> received;
    std::vector<QString> errors;
    auto subscription = client.signalEvents().listen(
        [&](const CallSignalEvent& event) { received.push_back(event.eventId); },
        [&](std::exception_ptr error) {
            // Only transport failures are collected, so an error of another kind would leave the
            // list short and fail the comparison at the end.
            const auto failure = errorAs<CallSignalingFailure>(error);
            if (failure && failure->kind() == Kind::transport) errors.push_back(failure->message());
        });
    std::vector<QString> pairs;
    std::vector<QString> pairErrors;
    auto pairSubscription = client.pairReadyEvents().listen(
        [&](const CallSignalingPairReadyEvent& event) { pairs.push_back(event.callId); },
        [&](std::exception_ptr error) { pairErrors.push_back(errorAs<CallSignalingFailure>(error)->message()); });
    std::vector<std::int64_t> recoveries;
    std::vector<QString> recoveryErrors;
    auto recoverySubscription = client.recoveryRequestedEvents().listen(
        [&](const CallPeerRecoveryRequestedEvent& event) { recoveries.push_back(event.peerGeneration); },
        [&](std::exception_ptr error) { recoveryErrors.push_back(errorAs<CallSignalingFailure>(error)->message()); });

    // Four inputs on one source: a valid event, one with a bad id, an error, and another valid
    // event. The bad one vanishes without an event or an error, and the source error is reported
    // once without ending the stream, since the event after it still has to arrive.
    transport->rawSignals.add(signalPayload(eventUuid));
    transport->rawSignals.add(signalPayload("not-a-uuid"));
    transport->rawSignals.addError(std::make_exception_ptr(std::runtime_error("socket")));
    transport->rawSignals.add(signalPayload("00000000-0000-0000-0000-000000000000"));
    transport->rawPairReady.add({{"callId", callId.toStdString()}});
    // A number where the call id text belongs, so this payload is dropped too.
    transport->rawPairReady.add({{"callId", 1}});
    transport->rawPairReady.addError(std::make_exception_ptr(std::runtime_error("socket")));
    transport->rawRecovery.add({{"eventId", eventUuid},
                                {"occurredAt", "2025-02-28T10:00:00Z"},
                                {"callId", callId.toStdString()},
                                {"callRevision", 1},
                                {"peerGeneration", 6}});
    // Lacks the event id, the time and both numbers; it must not surface as a recovery with
    // default values.
    transport->rawRecovery.add({{"callId", callId.toStdString()}});
    transport->rawRecovery.addError(std::make_exception_ptr(std::runtime_error("socket")));
    clock.flushMicrotasks();

    EXPECT_EQ(received, (std::vector<QString>{QString::fromLatin1(eventUuid), QStringLiteral("00000000-0000-0000-0000-000000000000")}));
    // Each stream has its own error text, and the source's "socket" does not appear in any of
    // them.
    EXPECT_EQ(errors, (std::vector<QString>{QStringLiteral("Fluxo de signaling falhou.")}));
    EXPECT_EQ(pairs, (std::vector<QString>{callId}));
    EXPECT_EQ(pairErrors, (std::vector<QString>{QStringLiteral("Fluxo de readiness de signaling falhou.")}));
    EXPECT_EQ(recoveries, (std::vector<std::int64_t>{6}));
    EXPECT_EQ(recoveryErrors, (std::vector<QString>{QStringLiteral("Fluxo de recovery de signaling falhou.")}));
}

TEST_F(SignalingClientTest, AnEndedPairReadySourceClosesOnlyItsOwnStream) {
    bool pairDone = false;
    bool signalsDone = false;
    auto a = client.pairReadyEvents().listen([](const CallSignalingPairReadyEvent&) {}, {}, [&] { pairDone = true; });
    auto b = client.signalEvents().listen([](const CallSignalEvent&) {}, {}, [&] { signalsDone = true; });
    // Only this source ends. The client has to close the matching stream and keep the rest
    // running, in contrast to the end of the signal source in the next test.
    transport->rawPairReady.close();
    clock.flushMicrotasks();
    EXPECT_TRUE(pairDone);
    EXPECT_FALSE(signalsDone);
    EXPECT_FALSE(client.isDisposed());
    // Listens after the pair-ready stream has closed and still gets an event. Reading the call
    // revision, 8, next to a generation of 6 also shows that the two fields are not mixed up.
    std::vector<std::int64_t> recoveries;
    auto c = client.recoveryRequestedEvents().listen([&](const CallPeerRecoveryRequestedEvent& e) { recoveries.push_back(e.callRevision); });
    transport->rawRecovery.add({{"eventId", eventUuid},
                                {"occurredAt", "2025-02-28T10:00:00Z"},
                                {"callId", callId.toStdString()},
                                {"callRevision", 8},
                                {"peerGeneration", 6}});
    clock.flushMicrotasks();
    EXPECT_EQ(recoveries, (std::vector<std::int64_t>{8}));
}

// The signal source carries the client's life: when it closes, the client disposes itself, closes
// its other streams and refuses new requests.
TEST_F(SignalingClientTest, AnEndedSignalSourceEndsTheClient) {
    int done = 0;
    auto a = client.signalEvents().listen([](const CallSignalEvent&) {}, {}, [&] { ++done; });
    auto b = client.pairReadyEvents().listen([](const CallSignalingPairReadyEvent&) {}, {}, [&] { ++done; });
    auto c = client.recoveryRequestedEvents().listen([](const CallPeerRecoveryRequestedEvent&) {}, {}, [&] { ++done; });
    auto d = client.connected().listen([](const RealtimeSignal&) {}, {}, [&] { ++done; });
    auto e = client.disconnected().listen([](const RealtimeSignal&) {}, {}, [&] { ++done; });
    // Checked while the source is open, so the false further down is a real change and not a value
    // that was false from the start.
    EXPECT_TRUE(client.isInboundSourceActive());
    transport->rawSignals.close();
    clock.flushMicrotasks();
    // One end callback for each of the five listeners. A smaller number means a stream was left
    // open, a larger one that some listener was told twice.
    EXPECT_EQ(done, 5);
    EXPECT_TRUE(client.isDisposed());
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.isInboundSourceActive());
    EXPECT_FALSE(client.isPairReadySourceActive());
    expectFailure(run(client.sendSignal(callId, CallIceEndSignal(0))), Kind::disconnected, QStringLiteral("Cliente de signaling encerrado."));
    EXPECT_TRUE(transport->emits.empty());
}

TEST_F(SignalingClientTest, ForwardsConnectionChangesUntilDisposed) {
    int connects = 0;
    int disconnects = 0;
    int pairs = 0;
    auto a = client.connected().listen([&](const RealtimeSignal&) { ++connects; });
    auto b = client.disconnected().listen([&](const RealtimeSignal&) { ++disconnects; });
    auto c = client.pairReadyEvents().listen([&](const CallSignalingPairReadyEvent&) { ++pairs; });
    transport->connectedEvents.add({});
    transport->disconnectedEvents.add({});
    clock.flushMicrotasks();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(disconnects, 1);
    // Still true although a disconnect event has just been delivered: the answer comes from asking
    // the transport now, not from remembering the last event.
    EXPECT_TRUE(client.isConnected());
    transport->socketConnected = false;
    EXPECT_FALSE(client.isConnected());
    transport->socketConnected = true;
    // A connection test that throws must read as not connected; the exception may not escape from
    // isConnected().
    transport->connectionTestThrows = true;
    EXPECT_FALSE(client.isConnected());
    transport->connectionTestThrows = false;
    transport->sourceActive = false;
    EXPECT_FALSE(client.isPairReadySourceActive());
    // The fake is back in its connected and active state before the disposal. The false results at
    // the end can then only come from the client being disposed.
    transport->sourceActive = true;

    // The second call must be harmless, so disposal has to be repeatable.
    client.dispose();
    client.dispose();
    // The transport goes on emitting after the disposal. The counters must stay at 1, 1 and 0,
    // which means the client no longer forwards its sources.
    transport->connectedEvents.add({});
    transport->disconnectedEvents.add({});
    transport->rawPairReady.add({{"callId", callId.toStdString()}});
    clock.flushMicrotasks();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(pairs, 0);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.isPairReadySourceActive());
}

// A request waiting for its acknowledgement when the client goes still gets its answer judged:
// only new requests are refused.
TEST_F(SignalingClientTest, ARequestAlreadySentOutlivesDisposal) {
    // Written out by hand instead of through answered(), because the disposal has to fall between
    // the emit and its answer.
    auto outcome = observe(client.queryPeerGeneration(callId));
    clock.flushMicrotasks();
    client.dispose();
    // The acknowledgement is still parsed in the usual way after the disposal, and the caller gets
    // generation 2 instead of a failure about the ended client.
    transport->answer(Json{{"ok", true}, {"peerGeneration", 2}});
    clock.flushMicrotasks();
    EXPECT_EQ(outcome->value, std::optional<std::int64_t>(2));
}

}  // namespace
}  // namespace trivalo::calls
