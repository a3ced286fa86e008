/*
 * Drives CallScreenRealtimeClient over a transport that records what is sent and lets the test
 * answer it. A test starts an operation through capture, pumps the fake clock so that the send
 * reaches emits, completes the recorded acknowledgement, and pumps again before it reads the
 * outcome. The context and the JSON helpers share the same ids, call revision 7 and peer
 * generation 2, so a change to one has to be made in the others too. Validation and a downed
 * connection are checked the other way round: the operation ends with a failure code while emits
 * stays empty.
 */
#include "call_endpoint_fake_transport.h"

#include "features/calls/data/call_screen_realtime_client.h"
#include "features/calls/domain/direct_call_records.h"
#include "features/conversations/data/realtime_exceptions.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::capture;

const QString callId = QStringLiteral("0123456789abcdef01234567");
const QString me = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString peer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString requestId = QStringLiteral("9c5b94b1-35ad-49bb-b118-8e8fc24abf80");
// A std::string, unlike the ids above, because it goes straight into JSON and into the expected
// payload text and is not handed to the client as a QString.
const std::string shareId = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";

// A realtime connection whose acknowledgements the test gives by hand; refuses at once, sending
// nothing, while not connected.
class FakeScreenTransport final : public CallScreenRealtimeTransport {
public:
    // Held by shared_ptr in emits, so a test can complete the acknowledgement long after
    // emitWithAck has returned its future, and in any order relative to other sends.
    struct Emitted {
        QString event;
        Json payload;
        async::Completer<Json> acknowledgement;
    };

    async::Future<Json> emitWithAck(const QString& event, Json payload) override {
        // The refusal comes before the push, so a refused send leaves no trace in emits. The tests
        // rely on this when they take an empty emits as proof that nothing went out.
        if (!socketConnected) {
            return async::Future<Json>::failed(std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
        }
        emits.push_back(std::make_shared<Emitted>(Emitted{event, std::move(payload), {}}));
        return emits.back()->acknowledgement.future();
    }
    async::Stream<Json> screenStateEvents() const override { return states.stream(); }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnects.stream(); }

    bool socketConnected = true;
    std::vector<std::shared_ptr<Emitted>> emits;
    // Mutable because the stream accessors above are const overrides and still have to reach the
    // controllers.
    mutable async::StreamController<Json> states;
    mutable async::StreamController<RealtimeSignal> disconnects;
};

// Call revision 7 and peer generation 2 are the values stateJson writes. A state with another
// generation is refused as MALFORMED_ACK, so the two helpers must change together.
CallScreenContext context() { return CallScreenContext(callId, me, peer, 7, 2); }

// iShare picks the roles: true makes me the requester and peer the target, false swaps them. An
// idle state carries a null share, so for "idle" the flag has no effect on the result.
Json stateJson(const char* status, std::int64_t revision, bool iShare) {
    Json share{{"shareId", shareId},
               {"requesterUserId", (iShare ? me : peer).toStdString()},
               {"targetUserId", (iShare ? peer : me).toStdString()},
               {"sourceKind", "display"},
               {"includeSystemAudio", false},
               {"requestedAt", "2026-03-01T10:00:00Z"},
               {"expiresAt", "2026-03-01T10:00:30Z"}};
    return Json{{"version", 1},
                {"callId", callId.toStdString()},
                {"callRevision", 7},
                {"screenRevision", revision},
                {"peerGeneration", 2},
                {"status", status},
                {"share", std::string(status) == "idle" ? Json(nullptr) : share}};
}

CallScreenState state(const char* status, std::int64_t revision, bool iShare) {
    return CallScreenState::fromJson(stateJson(status, revision, iShare), context());
}

Json refusal(const std::string& code, const std::string& error) {
    return Json{{"ok", false}, {"code", code}, {"error", error}};
}

// Keeps three outcomes apart: no error gives nullopt, a CallScreenFailure gives its code, and any
// other exception gives a marker that matches no expected code. An exception of the wrong type
// therefore fails the comparison instead of escaping from the helper.
std::optional<QString> codeOf(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CallScreenFailure& failure) {
        return failure.code();
    } catch (...) {
    }
    return QStringLiteral("<not a CallScreenFailure>");
}

// The client is built from the transport, so it must stay declared after it: members are
// initialised in declaration order and destroyed in reverse.
class CallScreenClientTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<FakeScreenTransport> transport = std::make_shared<FakeScreenTransport>();
    CallScreenRealtimeClient client{transport, context()};
};

// Payloads are compared as dumped text, which fixes the key order as well as the values. For a
// request, "sourceKind" has to come before "includeSystemAudio", although sorting by name would
// put them the other way round.
TEST_F(CallScreenClientTest, EachOperationSendsItsEventWithThePayloadInOrder) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<CallScreenState>(CallScreenRealtimeClient&)> start;
        const char* event;
        std::string payload;
    };
    // Left without its closing brace so that a case can append its own keys; "get" has none and
    // just closes it.
    const std::string prefix = R"({"callId":"0123456789abcdef01234567","expectedCallRevision":7,"peerGeneration":2)";
    const std::vector<Case> cases{
        {"request",
         [](CallScreenRealtimeClient& c) { return c.request(true, requestId, 4, CallScreenSourceKind::window); },
         "call:screen:request",
         prefix + R"(,"expectedScreenRevision":4,"requestId":"9c5b94b1-35ad-49bb-b118-8e8fc24abf80",)"
                  R"("sourceKind":"window","includeSystemAudio":true})"},
        {"accept", [](CallScreenRealtimeClient& c) { return c.accept(state("pending", 5, false)); },
         "call:screen:accept", prefix + R"(,"expectedScreenRevision":5,"shareId":")" + shareId + R"("})"},
        {"decline", [](CallScreenRealtimeClient& c) { return c.decline(state("pending", 5, false)); },
         "call:screen:decline", prefix + R"(,"expectedScreenRevision":5,"shareId":")" + shareId + R"("})"},
        {"stop", [](CallScreenRealtimeClient& c) { return c.stop(state("accepted", 6, true)); }, "call:screen:stop",
         prefix + R"(,"expectedScreenRevision":6,"shareId":")" + shareId + R"("})"},
        {"get", [](CallScreenRealtimeClient& c) { return c.get(); }, "call:screen:get", prefix + "}"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // One client and one transport serve all the cases, so the record is emptied to make index
        // 0 the send of the current case.
        transport->emits.clear();
        auto outcome = capture(item.start(client));
        clock.pump();
        ASSERT_EQ(transport->emits.size(), 1u);
        EXPECT_EQ(transport->emits[0]->event, QString::fromLatin1(item.event));
        EXPECT_EQ(transport->emits[0]->payload.dump(), item.payload);
        EXPECT_FALSE(outcome->done);
        // The same accepted state at revision 8 answers each operation, even a decline. What the
        // caller gets is thus the state the server reported, not one worked out from the operation
        // asked for.
        transport->emits[0]->acknowledgement.complete(Json{{"ok", true}, {"state", stateJson("accepted", 8, true)}});
        clock.pump();
        ASSERT_TRUE(outcome->done);
        // Must come before the value is dereferenced. The streamed text is evaluated only when the
        // assertion fails, so codeOf is not dereferenced while there is no error.
        ASSERT_FALSE(outcome->error) << codeOf(outcome->error)->toStdString();
        EXPECT_EQ(*outcome->value, state("accepted", 8, true));
    }
}

// Uses get as the probe, since it takes no arguments that could be refused locally. An
// acknowledgement counts as a success with exactly "ok" and "state", or as a refusal with exactly
// "ok", "code" and "error"; other shapes end as MALFORMED_ACK. The error text must have 1 to 160
// characters, hence the cases at 0, 1, 160 and 161.
TEST_F(CallScreenClientTest, AcknowledgementsOfBothFormsAndEverythingElse) {
    struct Case {
        const char* name;
        Json acknowledgement;
        const char* code;  // nullptr: the state
    };
    const std::vector<Case> cases{
        {"success, keys in other order", Json{{"state", stateJson("idle", 0, true)}, {"ok", true}}, nullptr},
        {"refusal with 160 characters", refusal("CALL_SCREEN_BUSY", std::string(160, 'e')), "CALL_SCREEN_BUSY"},
        {"refusal with 1 character", refusal("SERVICE_UNAVAILABLE", "x"), "SERVICE_UNAVAILABLE"},
        {"server validation refusal", refusal("VALIDATION_ERROR", "bad"), "VALIDATION_ERROR"},
        {"refusal with empty error", refusal("CALL_SCREEN_BUSY", ""), "MALFORMED_ACK"},
        {"refusal with 161 characters", refusal("CALL_SCREEN_BUSY", std::string(161, 'e')), "MALFORMED_ACK"},
        {"refusal with unknown code", refusal("CALL_ENDPOINT_NOT_OWNED", "no"), "MALFORMED_ACK"},
        {"refusal with local code", refusal("CONTROL_UNAVAILABLE", "no"), "MALFORMED_ACK"},
        {"refusal with fourth key", [] {
             Json value = refusal("CALL_SCREEN_BUSY", "busy");
             // Even a null value counts as an extra key: the refusal now has four entries and is
             // no longer read as CALL_SCREEN_BUSY.
             value["state"] = nullptr;
             return value;
         }(), "MALFORMED_ACK"},
        {"refusal without error", Json{{"ok", false}, {"code", "CALL_SCREEN_BUSY"}}, "MALFORMED_ACK"},
        {"success with third key", Json{{"ok", true}, {"state", stateJson("idle", 0, true)}, {"code", "x"}},
         "MALFORMED_ACK"},
        {"success with ok 1", Json{{"ok", 1}, {"state", stateJson("idle", 0, true)}}, "MALFORMED_ACK"},
        {"success without ok", Json{{"state", stateJson("idle", 0, true)}, {"x", true}}, "MALFORMED_ACK"},
        {"state of another generation",
         Json{{"ok", true}, {"state", [] {
                  Json value = stateJson("idle", 0, true);
                  // The client's context has generation 2, so a state that is well formed in
                  // itself is still refused when it belongs to generation 3.
                  value["peerGeneration"] = 3;
                  return value;
              }()}},
         "MALFORMED_ACK"},
        {"state version 1.0",
         Json{{"ok", true}, {"state", [] {
                  Json value = stateJson("idle", 0, true);
                  // Equal in value to 1 but stored as a floating-point number. The version must be
                  // an integer, so comparing by value alone would let this case through.
                  value["version"] = 1.0;
                  return value;
              }()}},
         "MALFORMED_ACK"},
        {"not an object", Json::array({true}), "MALFORMED_ACK"},
        {"null", Json(nullptr), "MALFORMED_ACK"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        transport->emits.clear();
        auto outcome = capture(client.get());
        clock.pump();
        ASSERT_EQ(transport->emits.size(), 1u);
        transport->emits[0]->acknowledgement.complete(item.acknowledgement);
        clock.pump();
        ASSERT_TRUE(outcome->done);
        if (item.code) {
            EXPECT_EQ(codeOf(outcome->error), QString::fromLatin1(item.code));
        } else {
            EXPECT_FALSE(outcome->error) << codeOf(outcome->error)->toStdString();
        }
    }
}

TEST_F(CallScreenClientTest, EmitFailuresBecomeTheirCodes) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* code;
    };
    const std::vector<Case> cases{
        {"time-out", std::make_exception_ptr(conversations::RealtimeAckTimeoutException()), "ACK_TIMEOUT"},
        {"socket refused", std::make_exception_ptr(conversations::RealtimeTransportException()),
         "TRANSPORT_ERROR"},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), "TRANSPORT_ERROR"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        transport->emits.clear();
        auto outcome = capture(client.stop(state("pending", 2, true)));
        clock.pump();
        ASSERT_EQ(transport->emits.size(), 1u);
        transport->emits[0]->acknowledgement.completeError(item.error);
        clock.pump();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(codeOf(outcome->error), QString::fromLatin1(item.code));
    }
    // Kept out of the table because a refused send leaves no acknowledgement to fail: the
    // transport returns an already failed future, and the client turns its
    // RealtimeDisconnectedException into DISCONNECTED.
    transport->socketConnected = false;
    transport->emits.clear();
    auto down = capture(client.get());
    clock.pump();
    EXPECT_EQ(codeOf(down->error), QStringLiteral("DISCONNECTED"));
    EXPECT_TRUE(transport->emits.empty());
}

TEST_F(CallScreenClientTest, LocalValidationFailsWithoutSending) {
    const CallScreenContext otherGeneration(callId, me, peer, 7, 3);
    Json otherJson = stateJson("pending", 5, false);
    otherJson["peerGeneration"] = 3;
    // Parsed against its own context, generation 3, so the state itself is valid. Accepting it
    // must fail because the client serves generation 2.
    const auto ofOtherContext = CallScreenState::fromJson(otherJson, otherGeneration);
    struct Case {
        const char* name;
        std::function<QCoro::Task<CallScreenState>()> start;
    };
    const std::vector<Case> cases{
        {"request revision negative",
         [&] { return client.request(false, requestId, -1, CallScreenSourceKind::display); }},
        {"request revision past 2^53-1",
         [&] { return client.request(false, requestId, maxWireCounter + 1, CallScreenSourceKind::display); }},
        {"request id not an id",
         [&] { return client.request(false, QStringLiteral("request-1"), 0, CallScreenSourceKind::display); }},
        {"stop by the target", [&] { return client.stop(state("accepted", 5, false)); }},
        {"accept by the sharer", [&] { return client.accept(state("pending", 5, true)); }},
        {"decline by the sharer", [&] { return client.decline(state("pending", 5, true)); }},
        {"accept without a share", [&] { return client.accept(state("idle", 0, false)); }},
        {"accept of another context", [&] { return client.accept(ofOtherContext); }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto outcome = capture(item.start());
        clock.pump();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(codeOf(outcome->error), QStringLiteral("VALIDATION_ERROR"));
    }
    // Checked once after the loop, which does not clear emits, so a send from any of the cases
    // would still show up here.
    EXPECT_TRUE(transport->emits.empty());
}

TEST_F(CallScreenClientTest, OverlappingOperationsEachGetTheirOwnAcknowledgement) {
    auto first = capture(client.get());
    auto second = capture(client.get());
    clock.pump();
    ASSERT_EQ(transport->emits.size(), 2u);
    // Answers the second send first. If replies were matched by arrival rather than by their own
    // future, the first caller would receive this refusal.
    transport->emits[1]->acknowledgement.complete(refusal("RATE_LIMIT_EXCEEDED", "slow down"));
    clock.pump();
    EXPECT_FALSE(first->done);
    EXPECT_EQ(codeOf(second->error), QStringLiteral("RATE_LIMIT_EXCEEDED"));
    transport->emits[0]->acknowledgement.complete(Json{{"ok", true}, {"state", stateJson("pending", 1, false)}});
    clock.pump();
    ASSERT_TRUE(first->value);
    // The state was built with iShare false, which makes me the target. This confirms that the
    // first caller got the pending state meant for it.
    EXPECT_TRUE(first->value->isTarget());
}

}  // namespace
}  // namespace trivalo::calls
