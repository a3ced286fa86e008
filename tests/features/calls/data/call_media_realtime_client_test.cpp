/*
 * Exercises the media state read of CallMediaRealtimeClient, first over a fake transport that is
 * told its answer or exception beforehand, then over the real realtime data source with fake
 * sockets. A read starts with getState, moves on when the fake clock's microtasks are flushed, and
 * is folded by outcomeText into one string, so that a table can compare kind, message and code at
 * once. pendingVideo is the valid state behind the accepted answers, and the damaged states are
 * copies of it with one change. In the fixture tests the transport must be given its answer before
 * read is called.
 */
#include "features/calls/data/call_media_realtime_client.h"

#include "call_repository_fakes.h"
#include "core/auth/token_store.h"
#include "features/conversations/data/realtime_exceptions.h"
#include "features/conversations/data/realtime_fake_socket.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace trivalo::calls {
namespace {

using testing::FakeMediaTransport;
using testing::Json;
using testing::Outcome;
using testing::start;

// The client refuses a call id that is shorter or longer than 24 characters or holds a character
// that is no hexadecimal digit, so kCallId has to keep this shape or the reads below fail before
// they are sent.
const char* const kCaller = "aaaaaaaaaaaaaaaaaaaaaaaa";
const char* const kCallee = "bbbbbbbbbbbbbbbbbbbbbbbb";
const char* const kCallId = "cccccccccccccccccccccccc";

// A call switching to video: revision 3 asked for, 2 applied.
Json pendingVideo() {
    // The transition's revision equals mediaRevision (3) while appliedMediaRevision lags behind at
    // 2, and resolvedAt is an explicit null beside the status "pending". These values depend on
    // one another: raising the applied revision to 3 alone makes the client refuse the state.
    return Json{{"callId", kCallId},
                {"mediaMode", "audio"},
                {"mediaRevision", 3},
                {"appliedMediaRevision", 2},
                {"transition",
                 {{"revision", 3},
                  {"requesterUserId", kCaller},
                  {"targetUserId", kCallee},
                  {"targetMode", "video"},
                  {"status", "pending"},
                  {"requestedAt", "2024-01-01T00:00:00Z"},
                  {"resolvedAt", nullptr}}}};
}

// The error is a Json and not a string so that a case can pass the number 7 as well as a text. The
// three keys set here are the whole accepted shape: a refusal with a fourth key, or without its
// error, is judged malformed.
Json refusal(const std::string& code, Json error = "Recusado.") {
    return Json{{"ok", false}, {"code", code}, {"error", std::move(error)}};
}

// "state" for a read state, else "kind|message|code" of the failure.
std::string outcomeText(const Outcome<DirectCallMediaState>& outcome) {
    // Must be asked first: an outcome that is still waiting has no error either, and would
    // otherwise be reported as "state".
    if (!outcome.done) return "pending";
    if (!outcome.error) return "state";
    // A missing code is written as "-", which keeps three fields in the text, as in "timeout|Tempo
    // limite do ACK excedido.|-". An exception of another type gets the prefix "other:" below, so
    // it cannot match an expected failure by accident.
    if (auto failure = outcome.errorAs<CallMediaFailure>()) {
        return toName(failure->kind()).toStdString() + "|" + failure->message().toStdString() + "|"
            + (failure->code() ? failure->code()->toStdString() : "-");
    }
    return "other:" + exceptionText(outcome.error).toStdString();
}

class CallMediaStateReadTest : public ::testing::Test {
protected:
    // One flush is enough because the fake transport already holds its answer and no time has to
    // pass. The outcome is returned even if it is still pending; the comparison with outcomeText
    // then shows "pending".
    std::shared_ptr<Outcome<DirectCallMediaState>> read(const QString& callId = QString::fromLatin1(kCallId)) {
        auto outcome = start(client.getState(callId));
        clock.flushMicrotasks();
        return outcome;
    }

    // Members are built in this order and destroyed in reverse: the client needs the finished
    // transport, and the clock outlives both.
    async::FakeClock clock;
    std::shared_ptr<FakeMediaTransport> transport = std::make_shared<FakeMediaTransport>();
    CallMediaRealtimeClient client{transport};
};

TEST_F(CallMediaStateReadTest, AsksForTheCallsStateAndReadsTheAcknowledgedOne) {
    transport->acknowledgeWith(Json{{"ok", true}, {"state", pendingVideo()}});
    auto outcome = read();
    // ASSERT and not EXPECT, because the next lines index the first emit. The same holds for the
    // outcome text and the transition further down, which guard the dereferences after them.
    ASSERT_EQ(transport->emits().size(), 1u);
    EXPECT_EQ(transport->emits()[0].event, "call:media:get");
    EXPECT_EQ(transport->emits()[0].payload.dump(), R"({"callId":"cccccccccccccccccccccccc"})");
    ASSERT_EQ(outcomeText(*outcome), "state");
    // The expected value comes from the same parser the client's type offers, so equality alone
    // would also hold if fromJson lost a field. The literal revision 3 and the video target below
    // rule that out.
    EXPECT_EQ(*outcome->value, DirectCallMediaState::fromJson(pendingVideo()));
    EXPECT_EQ(outcome->value->mediaRevision, 3);
    ASSERT_TRUE(outcome->value->transition);
    EXPECT_EQ(outcome->value->transition->targetMode, DirectCallMediaMode::video);
}

TEST_F(CallMediaStateReadTest, RefusesABadCallIdWithoutSending) {
    // Each id breaks the shape in its own way: empty, 25 characters, 23 characters, a leading
    // space, letters beyond f, and a slash in the middle. The space case shows that the id is not
    // trimmed first.
    for (const char* id : {"", "cccccccccccccccccccccccc0", "ccccccccccccccccccccccc", " cccccccccccccccccccccccc",
                           "gggggggggggggggggggggggg", "cccccccccccc/ccccccccccc"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(outcomeText(*read(QString::fromLatin1(id))), "validation|Call ID inválido.|-");
    }
    // Checked once after the loop, which covers the whole list: a single id that had been sent
    // would leave an emit here.
    EXPECT_TRUE(transport->emits().empty());
}

TEST_F(CallMediaStateReadTest, JudgesTheAcknowledgementStrictly) {
    const std::string malformed = "malformedAcknowledgement|ACK de controle de mídia inválido.|-";
    Json badState = pendingVideo();
    badState["appliedMediaRevision"] = 3;  // a pending change cannot be applied already
    // The rest of this state stays valid, so the case shows that the absence of the key alone is
    // enough for a refusal.
    Json withoutTransitionKey = pendingVideo();
    withoutTransitionKey.erase("transition");
    struct Case {
        const char* name;
        Json acknowledgement;
        std::string expected;
    };
    // The first three cases are refusals that pass, with their own message and code; the others
    // end in the same malformed text. An error may have 160 characters but not 161, and must be a
    // text that is not empty. "ok" has to be a real boolean: neither 1 nor "true" counts. The case
    // with a fourth key is built by a lambda run on the spot, because adding a key takes a
    // statement.
    const Case cases[] = {
        {"a known refusal", refusal("CALL_MEDIA_UNAVAILABLE", "Mídia indisponível."),
         "backendRejection|Mídia indisponível.|CALL_MEDIA_UNAVAILABLE"},
        {"a refusal of the service", refusal("SERVICE_UNAVAILABLE", "x"), "backendRejection|x|SERVICE_UNAVAILABLE"},
        {"an error of 160 characters", refusal("CALL_NOT_FOUND", std::string(160, 'e')),
         "backendRejection|" + std::string(160, 'e') + "|CALL_NOT_FOUND"},
        {"an error of 161 characters", refusal("CALL_NOT_FOUND", std::string(161, 'e')), malformed},
        {"an empty error", refusal("CALL_NOT_FOUND", ""), malformed},
        {"a numeric error", refusal("CALL_NOT_FOUND", 7), malformed},
        {"a code of another request", refusal("CALL_MEDIA_APPLIED_NOT_READY"), malformed},
        {"a code in the wrong case", refusal("call_not_found"), malformed},
        {"a numeric code", Json{{"ok", false}, {"code", 404}, {"error", "x"}}, malformed},
        {"a refusal with a fourth key", [] { Json ack = refusal("CALL_NOT_FOUND"); ack["state"] = nullptr; return ack; }(),
         malformed},
        {"a refusal without its error", Json{{"ok", false}, {"code", "CALL_NOT_FOUND"}}, malformed},
        {"a bare refusal", Json{{"ok", false}}, malformed},
        {"an extra key", Json{{"ok", true}, {"state", pendingVideo()}, {"extra", 1}}, malformed},
        {"ok as a number", Json{{"ok", 1}, {"state", pendingVideo()}}, malformed},
        {"ok as a text", Json{{"ok", "true"}, {"state", pendingVideo()}}, malformed},
        {"no ok", Json{{"state", pendingVideo()}, {"status", true}}, malformed},
        {"no state", Json{{"ok", true}}, malformed},
        {"a null state", Json{{"ok", true}, {"state", nullptr}}, malformed},
        {"a state that breaks its rules", Json{{"ok", true}, {"state", badState}}, malformed},
        {"a state without its transition key", Json{{"ok", true}, {"state", withoutTransitionKey}}, malformed},
        {"an array", Json::array({true, pendingVideo()}), malformed},
        {"a text", Json("ok"), malformed},
        {"nothing", Json(), malformed},
    };
    // The cases share one client and transport, and acknowledgeWith sets the answer for the next
    // read. A malformed answer therefore must not spoil the client for the case after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport->acknowledgeWith(c.acknowledgement);
        EXPECT_EQ(outcomeText(*read()), c.expected);
    }
}

TEST_F(CallMediaStateReadTest, EveryCodeOfTheMediaStateSetIsARejection) {
    const char* const codes[] = {
        "VALIDATION_ERROR", "CALL_NOT_FOUND", "CALL_MEDIA_UNAVAILABLE", "CALL_MEDIA_TRANSITION_CONFLICT",
        "CALL_MEDIA_NEGOTIATION_IN_PROGRESS", "CALL_MEDIA_RESPONDER_FORBIDDEN", "CALL_MEDIA_REVISION_STALE",
        "CALL_MEDIA_DECISION_CONFLICT", "DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER", "DIRECT_CONNECTION_UNAVAILABLE",
        "SERVICE_UNAVAILABLE",
    };
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        // Each code is checked both directly and through a read, so the test notices if the
        // predicate and the client's own judgement drift apart.
        EXPECT_TRUE(isCallMediaStateErrorCode(QString::fromLatin1(code)));
        transport->acknowledgeWith(refusal(code, "e"));
        EXPECT_EQ(outcomeText(*read()), std::string("backendRejection|e|") + code);
    }
    // The counterexample: a predicate that said yes to everything would pass the loop above.
    EXPECT_FALSE(isCallMediaStateErrorCode(QStringLiteral("CALL_SIGNAL_UNAVAILABLE")));
}

TEST_F(CallMediaStateReadTest, TellsTheWaysTheEmitFails) {
    // Three exception types of the realtime layer have a kind of their own here. The
    // std::runtime_error that follows falls back to "transport", with the fixed message and not
    // its own text "socket gone mad".
    transport->failWith(conversations::RealtimeDisconnectedException());
    EXPECT_EQ(outcomeText(*read()), "disconnected|Socket desconectada.|-");
    transport->failWith(conversations::RealtimeAckTimeoutException());
    EXPECT_EQ(outcomeText(*read()), "timeout|Tempo limite do ACK excedido.|-");
    transport->failWith(conversations::RealtimeTransportException());
    EXPECT_EQ(outcomeText(*read()), "transport|Falha no transporte realtime.|-");
    transport->failWith(std::runtime_error("socket gone mad"));
    EXPECT_EQ(outcomeText(*read()), "transport|Falha no transporte realtime.|-");
    // A failure of this client's own type is not kept: only the emit's kind matters here.
    transport->failWith(CallMediaFailure(CallMediaFailureKind::backendRejection, QStringLiteral("x"),
                                         QStringLiteral("CALL_NOT_FOUND")));
    EXPECT_EQ(outcomeText(*read()), "transport|Falha no transporte realtime.|-");

    // This time the exception is thrown from a function and not set with failWith. It still has to
    // arrive in the outcome; if it escaped getState, read would throw and the test would abort.
    transport->throwOnEmit = [] { throw conversations::RealtimeDisconnectedException(); };
    EXPECT_EQ(outcomeText(*read()), "disconnected|Socket desconectada.|-");
}

TEST_F(CallMediaStateReadTest, PassesTheConnectsAndTheRawStateEventsOn) {
    std::vector<Json> states;
    int connects = 0;
    // The subscriptions are declared after the vector and the counter that their lambdas refer to,
    // so they are destroyed before them.
    async::ScopedSubscription stateSubscription = client.stateEvents().listen([&](const Json& payload) {
        states.push_back(payload);
    });
    async::ScopedSubscription connectSubscription = client.connected().listen([&](const auto&) { ++connects; });
    transport->states.add(Json{{"not", "a state"}});
    transport->connects.add({});
    clock.flushMicrotasks();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].dump(), R"({"not":"a state"})") << "passed on unparsed";
    EXPECT_EQ(connects, 1);
}

// ---- over the real realtime connection ------------------------------------------------------

QCoro::Task<std::optional<QString>> noRefresh() { co_return std::nullopt; }

TEST(RemoteCallMediaRealtimeTransport, ForwardsToTheAppsRealtimeConnection) {
    using conversations::testing::SocketRecord;
    async::FakeClock clock;
    std::vector<std::shared_ptr<SocketRecord>> sockets;
    conversations::RemoteRealtimeDataSource::Dependencies dependencies;
    dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
    dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("refresh"));
    dependencies.clock = &clock;
    dependencies.refresh = noRefresh;
    // The source owns the fake socket, while the test keeps the record shared with it. That is how
    // the test can open the socket, read what was sent and answer it after the handover.
    dependencies.socketFactory = [&sockets](const QString& url, const Json& options) {
        auto record = std::make_shared<SocketRecord>();
        record->url = url;
        record->options = options;
        sockets.push_back(record);
        return std::make_unique<conversations::testing::FakeSocket>(record);
    };
    // The dependencies hold a plain pointer to the clock, which is declared first and so outlives
    // the source.
    auto source = std::make_shared<conversations::RemoteRealtimeDataSource>(std::move(dependencies));
    auto transport = std::make_shared<RemoteCallMediaRealtimeTransport>(source);
    CallMediaRealtimeClient client(transport);

    int connects = 0;
    std::vector<Json> states;
    async::ScopedSubscription connectSubscription = client.connected().listen([&](const auto&) { ++connects; });
    async::ScopedSubscription stateSubscription = client.stateEvents().listen([&](const Json& payload) {
        states.push_back(payload);
    });

    // Nothing has called connect yet, so the read must fail at once instead of waiting for a
    // socket or for the timeout.
    auto refused = start(client.getState(QString::fromLatin1(kCallId)));
    clock.flushMicrotasks();
    EXPECT_EQ(outcomeText(*refused), "disconnected|Socket desconectada.|-") << "no socket yet";

    source->connect(QStringLiteral("tok"));
    // Valid only after connect, which makes the factory add a record. The reference points at the
    // record itself, not at the vector's slot, so a further socket would not invalidate it.
    SocketRecord& socket = *sockets.back();
    socket.open();
    clock.flushMicrotasks();
    EXPECT_EQ(connects, 1);

    // No flush stands between this call and the check of acks: the request has to leave before the
    // read first waits.
    auto answered = start(client.getState(QString::fromLatin1(kCallId)));
    ASSERT_EQ(socket.acks.size(), 1u);
    EXPECT_EQ(socket.emitted.back().first, "call:media:get");
    EXPECT_EQ(socket.emitted.back().second.dump(), R"({"callId":"cccccccccccccccccccccccc"})");
    socket.acks[0](Json{{"ok", true}, {"state", pendingVideo()}});
    clock.flushMicrotasks();
    EXPECT_EQ(outcomeText(*answered), "state");

    auto unanswered = start(client.getState(QString::fromLatin1(kCallId)));
    // The second request's callback is left uncalled, so only time can end the read. Taking the
    // duration from the source's constant keeps the test right when the default changes.
    clock.advance(conversations::RemoteRealtimeDataSource::defaultAckTimeout);
    EXPECT_EQ(outcomeText(*unanswered), "timeout|Tempo limite do ACK excedido.|-");

    // The additional key makes the event differ from a plain state. Comparing the whole payload
    // below proves that it comes through with nothing dropped.
    Json payload = pendingVideo();
    payload["callRevision"] = 4;
    socket.fire(QStringLiteral("call:media:state"), payload);
    clock.flushMicrotasks();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], payload);
    source->dispose();
}

}  // namespace
}  // namespace trivalo::calls
