/*
 * Exercises CallScreenSignalClient, which carries screen-share signals in numbered envelopes
 * within one accepted share. Outbound signals pass through the fixture's send helper to a fake
 * connection that the test acknowledges or fails; inbound envelopes are added to rawSignals and
 * come out in published. Failure events and the results of sends go into one shared journal, so
 * tests can check their order as well as their content. Tests that loop over cases install a fresh
 * transport and clear the journal before making a client, because limits, sequences and failures
 * belong to a single client.
 */
#include "features/calls/data/call_screen_signal_client.h"

#include "fake_call_screen_signal_connection.h"
#include "fake_call_signaling_transport.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

QString t(const char* text) { return QString::fromUtf8(text); }

using testing::errorAs;
using testing::FakeCallScreenSignalConnection;
using testing::observe;
using testing::Outcome;

const char* const callIdText = "65a1f0c2b3d4e5f607182930";
const char* const shareUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// These values recur in inbound() and stateIn(): call revision 7, peer generation 3, screen
// revision 12. They must stay equal, or inbound envelopes would count as foreign and the scope
// comparison would fail.
CallScreenSignalScope acceptedScope() {
    return CallScreenSignalScope{QString::fromLatin1(callIdText), 7, 3, 12, true, QString::fromLatin1(shareUuid)};
}

CallScreenSignal offerOf(const QString& sdp) {
    return CallScreenSignal::fromJson(Json{{"type", "offer"}, {"sdp", formatting::toUtf8(sdp)}});
}
CallScreenSignal iceEnd() { return CallScreenSignal::fromJson(Json{{"type", "iceEnd"}}); }

// Ids of one length, numbered, so that every envelope of a test has the same size overhead.
QString numberedId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

class ScreenSignalClientTest : public ::testing::Test {
protected:
    // Fails whatever the current transport still has waiting and runs the callbacks now, while the
    // journal they write to still exists.
    void TearDown() override {
        transport->failPending();
        clock.flushMicrotasks();
    }

    // The id callback looks at nextId when an id is drawn, so a test can replace the ids by
    // setting it; otherwise they count up from idsDrawn. The listeners are attached before the
    // client is returned, so the journal also catches a failure raised by the very first send.
    std::unique_ptr<CallScreenSignalClient> makeClient(CallScreenSignalScope scope = acceptedScope()) {
        auto client = std::make_unique<CallScreenSignalClient>(transport, std::move(scope), [this] {
            return nextId ? nextId() : numberedId(++idsDrawn);
        });
        client->failures().listen([this](const CallScreenFailure& failure) {
            journal.push_back("failure " + failure.code().toStdString());
        });
        client->receivedSignals().listen([this](const CallScreenSignal& signal) { published.push_back(signal); });
        return client;
    }

    // The callbacks hold the outcome by shared_ptr, so a caller may drop the returned pointer
    // while the send is pending. On return the microtasks have run: the envelope is out, queued
    // behind another, or refused.
    std::shared_ptr<Outcome<void>> send(CallScreenSignalClient& client, CallScreenSignal signal) {
        auto outcome = std::make_shared<Outcome<void>>();
        client.send(std::move(signal)).then([this, outcome] {
            outcome->done = true;
            journal.push_back("sent");
        }, [this, outcome](std::exception_ptr error) {
            outcome->done = true;
            outcome->error = error;
            // An error of another type is kept in the outcome but adds no journal line, so a test
            // that compares the whole journal notices its absence.
            if (auto failure = errorAs<CallScreenFailure>(error)) {
                journal.push_back("error " + failure->code().toStdString());
            }
        });
        clock.flushMicrotasks();
        return outcome;
    }

    // Sends and acknowledges, as a well-behaved server would.
    void sendAcknowledged(CallScreenSignalClient& client, CallScreenSignal signal) {
        auto outcome = send(client, std::move(signal));
        transport->acknowledge();
        clock.flushMicrotasks();
        // An ASSERT leaves only this helper, not the test that called it; the test is marked as
        // failed but carries on.
        ASSERT_TRUE(outcome->done && !outcome->error);
    }

    // A complete envelope for acceptedScope(). The inbound names are "callRevision" and
    // "screenRevision", whereas outbound envelopes say "expectedCallRevision" and
    // "expectedScreenRevision", so one cannot stand in for the other.
    static Json inbound(std::int64_t sequence, const char* eventId, Json signal = Json{{"type", "iceEnd"}}) {
        return Json{{"version", 1},          {"callId", callIdText}, {"callRevision", 7},
                    {"screenRevision", 12},  {"peerGeneration", 3},  {"shareId", shareUuid},
                    {"eventId", eventId},     {"sequence", sequence}, {"signal", std::move(signal)}};
    }

    std::vector<std::string> failures() const {
        std::vector<std::string> found;
        std::copy_if(journal.begin(), journal.end(), std::back_inserter(found),
                     [](const std::string& line) { return line.starts_with("failure"); });
        return found;
    }

    async::FakeClock clock;
    std::shared_ptr<FakeCallScreenSignalConnection> transport = std::make_shared<FakeCallScreenSignalConnection>();
    std::function<QString()> nextId;
    int idsDrawn = 0;
    // Holds "failure", "error" and "sent" lines in the order they happen, which is how tests prove
    // that a failure is announced before the send's caller sees the error.
    std::vector<std::string> journal;
    std::vector<CallScreenSignal> published;
};

// The scope needs both the accepted flag and a share id. Taking away either one makes the
// constructor throw, so there is no client that could send without consent.
TEST_F(ScreenSignalClientTest, ServesOnlyAnAcceptedShare) {
    auto pending = acceptedScope();
    pending.accepted = false;
    auto withoutShare = acceptedScope();
    withoutShare.shareId.reset();
    for (const auto& scope : {pending, withoutShare}) {
        try {
            CallScreenSignalClient client(transport, scope);
            ADD_FAILURE() << "constructed";
        } catch (const CallScreenFailure& failure) {
            EXPECT_EQ(failure.code(), QStringLiteral("CONSENT_REQUIRED"));
            EXPECT_EQ(failure.toString(), QStringLiteral("CallScreenFailure(CONSENT_REQUIRED)"));
        }
    }
}

// The server's state of the share the client is made for, in the given status.
CallScreenState stateIn(const char* status) {
    // The first user, ending in aa, is the share's target and the one ending in bb its requester,
    // so these states are seen from the receiving side.
    const CallScreenContext context(QString::fromLatin1(callIdText), t("65a1f0c2b3d4e5f6071829aa"),
                                    t("65a1f0c2b3d4e5f6071829bb"), 7, 3);
    return CallScreenState::fromJson(
        Json{{"version", 1},
             {"callId", callIdText},
             {"callRevision", 7},
             {"screenRevision", 12},
             {"peerGeneration", 3},
             {"status", status},
             {"share",
              {{"shareId", shareUuid},
               {"requesterUserId", "65a1f0c2b3d4e5f6071829bb"},
               {"targetUserId", "65a1f0c2b3d4e5f6071829aa"},
               {"sourceKind", "window"},
               {"includeSystemAudio", false},
               {"requestedAt", "2026-12-29T13:00:00Z"},
               {"expiresAt", "2026-12-29T13:00:30.000Z"}}}},
        context);
}

TEST_F(ScreenSignalClientTest, TakesItsScopeFromTheAcceptedState) {
    EXPECT_EQ(CallScreenSignalScope::of(stateIn("accepted")), acceptedScope());
    // stateIn gives these states a full share too, so the refusal can come only from the status,
    // not from an absent share id.
    for (const char* status : {"pending", "stopped", "invalidated"}) {
        SCOPED_TRACE(status);
        try {
            CallScreenSignalClient client(transport, stateIn(status));
            ADD_FAILURE() << "constructed";
        } catch (const CallScreenFailure& failure) {
            EXPECT_EQ(failure.code(), t("CONSENT_REQUIRED"));
        }
    }
    CallScreenSignalClient client(transport, stateIn("accepted"));
    EXPECT_FALSE(client.isClosed());
}

TEST_F(ScreenSignalClientTest, SendsOneNumberedEnvelopeAtATimeInCallOrder) {
    auto client = makeClient();
    auto first = send(*client, offerOf(t("v=0")));
    auto second = send(*client, iceEnd());
    // The second signal is queued inside the client until the first is acknowledged. Its sequence
    // 2 therefore cannot reach the server before sequence 1 has been confirmed.
    ASSERT_EQ(transport->emits.size(), 1u);
    // Comparing the dumped text fixes the key order. It also shows that sequences start at 1 and
    // that the event id is the first one drawn from the fixture.
    EXPECT_EQ(transport->emits[0]->payload.dump(),
              R"({"callId":"65a1f0c2b3d4e5f607182930","expectedCallRevision":7,"peerGeneration":3,)"
              R"("expectedScreenRevision":12,"shareId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
              R"("eventId":"00000000-0000-4000-8000-000000000001","sequence":1,"signal":{"type":"offer","sdp":"v=0"}})");

    transport->acknowledge();
    clock.flushMicrotasks();
    EXPECT_TRUE(first->done && !first->error);
    EXPECT_FALSE(second->done);
    ASSERT_EQ(transport->emits.size(), 2u);
    EXPECT_EQ(transport->emits[1]->payload.at("sequence"), 2);
    EXPECT_EQ(transport->emits[1]->payload.at("signal").dump(), R"({"type":"iceEnd"})");
    transport->acknowledge();
    clock.flushMicrotasks();
    EXPECT_TRUE(second->done && !second->error);
    EXPECT_TRUE(failures().empty());
}

TEST_F(ScreenSignalClientTest, RefusesThe257thEnvelopeWithoutEmittingIt) {
    auto client = makeClient();
    // Each send must be acknowledged before the next, because just one envelope is out at a time;
    // unacknowledged sends would pile up in the queue and never reach number 256.
    for (int i = 0; i < 256; ++i) sendAcknowledged(*client, iceEnd());
    EXPECT_EQ(transport->emits.back()->payload.at("sequence"), 256);
    journal.clear();

    auto refused = send(*client, iceEnd());
    EXPECT_EQ(transport->emits.size(), 256u);
    // The failure event comes first, inside the send, before its caller hears of the error.
    EXPECT_EQ(journal, (std::vector<std::string>{"failure SIGNAL_LIMIT", "error SIGNAL_LIMIT"}));
    EXPECT_TRUE(client->isClosed());
    // Going over the limit closes the client, so this send meets a closed client and gets
    // DISCONNECTED rather than SIGNAL_LIMIT, and no second failure event is announced.
    auto after = send(*client, iceEnd());
    EXPECT_EQ(errorAs<CallScreenFailure>(after->error)->code(), QStringLiteral("DISCONNECTED"));
    EXPECT_EQ(failures().size(), 1u);
}

TEST_F(ScreenSignalClientTest, RefusesToSendUnderAnEventIdThatIsNoUuid) {
    // The length and the dashes are right, but the final g is not a hexadecimal digit, so a check
    // of the shape alone would let it pass.
    nextId = [] { return t("00000000-0000-4000-8000-00000000000g"); };
    auto client = makeClient();
    send(*client, iceEnd());
    EXPECT_TRUE(transport->emits.empty());
    // An unusable event id is reported under the same code as an exhausted limit, and again the
    // event comes before the caller's error.
    EXPECT_EQ(journal, (std::vector<std::string>{"failure SIGNAL_LIMIT", "error SIGNAL_LIMIT"}));
}

TEST_F(ScreenSignalClientTest, AllowsExactlyTheByteBudgetMeasuredAsUtf8) {
    // The overhead of one envelope around its sdp, measured on the wire.
    std::int64_t overhead = 0;
    {
        auto probe = makeClient();
        send(*probe, offerOf(t("a")));
        // The sdp "a" takes one byte, so the rest of the dumped envelope is the overhead, which is
        // 255 bytes with these ids and a one-digit sequence.
        overhead = std::int64_t(transport->emits.back()->payload.dump().size()) - 1;
        transport->failPending();
        clock.flushMicrotasks();
    }
    // Zero fills the budget to the last byte and must pass; one goes a single byte over and must
    // be refused.
    for (const std::int64_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        transport = std::make_shared<FakeCallScreenSignalConnection>();
        journal.clear();
        idsDrawn = 0;
        auto client = makeClient();
        // Two UTF-8 bytes but one UTF-16 unit each: a count of characters would fall short.
        std::vector<QString> sdps{QString(1000, QChar(0x00E9))};
        // The first envelope holds 1000 two-byte letters, so it uses the overhead plus 2000 bytes.
        // With an overhead of 255 and no extra byte, 524288 - 2255 = 522033 bytes remain to be
        // filled.
        std::int64_t remaining = 524288 + extra - (overhead + 2000);
        while (remaining > 0) {
            // Cuts the rest into sdps of at most 65536 bytes, each paying its own overhead. From
            // 522033, seven full ones take 7 x 65791 = 460537, and the last gets 61496 - 255 =
            // 61241. That makes nine envelopes in all, and the extra byte lands in the last one.
            const std::int64_t length = std::min<std::int64_t>(65536, remaining - overhead);
            ASSERT_GE(length, 1);
            sdps.emplace_back(qsizetype(length), u'a');
            remaining -= overhead + length;
        }
        ASSERT_LE(sdps.size(), 9u);  // one-digit sequences keep the overhead constant
        for (std::size_t i = 0; i + 1 < sdps.size(); ++i) sendAcknowledged(*client, offerOf(sdps[i]));
        auto last = send(*client, offerOf(sdps.back()));
        if (extra == 0) {
            EXPECT_EQ(transport->emits.size(), sdps.size());
            transport->acknowledge();
            clock.flushMicrotasks();
            EXPECT_TRUE(last->done && !last->error);
            EXPECT_TRUE(failures().empty());
        } else {
            // The envelope that would go over is refused before it is emitted, so the transport
            // has seen all but the last.
            EXPECT_EQ(transport->emits.size(), sdps.size() - 1);
            EXPECT_EQ(errorAs<CallScreenFailure>(last->error)->code(), QStringLiteral("SIGNAL_LIMIT"));
            EXPECT_EQ(failures(), (std::vector<std::string>{"failure SIGNAL_LIMIT"}));
        }
    }
}

TEST_F(ScreenSignalClientTest, AcceptsOnlyTheExactAcknowledgement) {
    struct Case {
        const char* name;
        std::function<void(FakeCallScreenSignalConnection&)> answer;
        const char* code;  // none when sent
    };
    // Starts from the correct acknowledgement of the latest envelope and alters one thing, so a
    // case is rejected for that change alone. The unchanged "exact" case shows that the starting
    // point is accepted.
    const auto ackWith = [](std::function<void(Json&)> change) {
        return [change](FakeCallScreenSignalConnection& t) {
            Json ack = FakeCallScreenSignalConnection::acknowledgementOf(t.emits.back()->payload);
            change(ack);
            t.answer(ack);
        };
    };
    const std::vector<Case> cases{
        {"exact", ackWith([](Json&) {}), nullptr},
        {"a fourth entry", ackWith([](Json& a) { a["extra"] = 1; }), "SIGNAL_REJECTED"},
        {"sequence as text", ackWith([](Json& a) { a["sequence"] = "1"; }), "SIGNAL_REJECTED"},
        {"sequence 1.0", ackWith([](Json& a) { a["sequence"] = 1.0; }), "SIGNAL_REJECTED"},
        {"ok missing", ackWith([](Json& a) { a.erase("ok"); }), "SIGNAL_REJECTED"},
        {"ok false", ackWith([](Json& a) { a["ok"] = false; }), "SIGNAL_REJECTED"},
        {"another event id", ackWith([](Json& a) { a["eventId"] = numberedId(9).toStdString(); }), "SIGNAL_REJECTED"},
        {"not a map", [](FakeCallScreenSignalConnection& t) { t.answer(Json::array()); }, "SIGNAL_REJECTED"},
        {"time-out", [](FakeCallScreenSignalConnection& t) {
             t.fail(std::make_exception_ptr(conversations::RealtimeAckTimeoutException()));
         }, "SIGNAL_REJECTED"},
        {"socket lost while waiting", [](FakeCallScreenSignalConnection& t) {
             // The acknowledgement that follows is correct in itself. It is still rejected because
             // the socket is down when it arrives, so delivery can no longer be relied on.
             t.socketConnected = false;
             t.acknowledge();
         }, "SIGNAL_REJECTED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport = std::make_shared<FakeCallScreenSignalConnection>();
        journal.clear();
        auto client = makeClient();
        auto outcome = send(*client, iceEnd());
        c.answer(*transport);
        clock.flushMicrotasks();
        ASSERT_TRUE(outcome->done);
        if (!c.code) {
            EXPECT_FALSE(outcome->error);
            EXPECT_TRUE(journal == std::vector<std::string>{"sent"});
        } else {
            // A bad answer to a send does more than fail that send: the client announces the
            // failure as an event first, and then the caller gets the same code.
            EXPECT_EQ(journal, (std::vector<std::string>{std::string("failure ") + c.code, std::string("error ") + c.code}));
        }
    }
}

TEST_F(ScreenSignalClientTest, RefusesASendOnAClosedClientOrADownSocketWithoutAnnouncingIt) {
    const std::vector<std::pair<const char*, std::function<void(CallScreenSignalClient&)>>> stops{
        {"socket down", [this](CallScreenSignalClient&) { transport->socketConnected = false; }},
        {"invalidated", [](CallScreenSignalClient& c) { c.invalidate(); }},
        {"closed", [](CallScreenSignalClient& c) { c.close(); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        transport = std::make_shared<FakeCallScreenSignalConnection>();
        journal.clear();
        auto client = makeClient();
        stop(*client);
        // Holds for the downed socket as well, where neither close nor invalidate was called:
        // isClosed() also reflects the state of the connection.
        EXPECT_TRUE(client->isClosed());
        auto outcome = send(*client, iceEnd());
        EXPECT_TRUE(transport->emits.empty());
        // There is no "failure" line: refusing a send on a stopped client concerns its caller
        // alone and is not a new failure of the client.
        EXPECT_EQ(journal, (std::vector<std::string>{"error DISCONNECTED"}));
    }
}

TEST_F(ScreenSignalClientTest, PublishesInboundSignalsInOrderOnceEach) {
    // Valid ids that differ in the last digit. The first case uses a for sequence 1 and again for
    // sequence 3 and still publishes both, so an id may return under a later sequence.
    const char* const a = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    const char* const b = "7c9e6679-7425-40de-944b-e07fc1f90ae8";
    const Json candidate{{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}};
    struct Case {
        const char* name;
        std::vector<Json> payloads;
        std::size_t published;
        bool failed;
    };
    // Sequences must run 1, 2, 3 without a gap. The latest envelope may come again unchanged and
    // is dropped quietly, but with another signal or event id, or if it is an older one, it is a
    // failure. Envelopes for another share, generation or call are skipped and use up no sequence,
    // so a following 1 is still the first.
    const std::vector<Case> cases{
        {"1, 2, 2 again, 3", {inbound(1, a), inbound(2, b), inbound(2, b), inbound(3, a)}, 3, false},
        {"gap 1, 3", {inbound(1, a), inbound(3, b)}, 1, true},
        {"starts at 2", {inbound(2, a)}, 0, true},
        {"2 again with another signal", {inbound(1, a), inbound(2, b), inbound(2, b, candidate)}, 2, true},
        {"2 again under another event id", {inbound(1, a), inbound(2, b), inbound(2, a)}, 2, true},
        {"an older one again", {inbound(1, a), inbound(2, b), inbound(1, a)}, 2, true},
        {"another share, not counted", {[&] { Json p = inbound(1, a); p["shareId"] = "0f8fad5b-d9cb-469f-a165-70867728950f"; return p; }(), inbound(1, b)}, 1, false},
        {"another generation", {[&] { Json p = inbound(1, a); p["peerGeneration"] = 4; return p; }(), inbound(1, b)}, 1, false},
        {"another call", {[&] { Json p = inbound(1, a); p["callId"] = "65a1f0c2b3d4e5f607182931"; return p; }()}, 0, false},
        {"a list", {Json::array({inbound(1, a)})}, 0, true},
        {"ours but malformed", {[&] { Json p = inbound(1, a); p["version"] = 2; return p; }()}, 0, true},
        {"ours, then silence after the failure", {inbound(2, a), inbound(1, a)}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport = std::make_shared<FakeCallScreenSignalConnection>();
        journal.clear();
        published.clear();
        auto client = makeClient();
        // All payloads are queued before the flush, so a case with an envelope after the faulty
        // one also checks that nothing more is published and no second failure is announced.
        for (const auto& payload : c.payloads) transport->rawSignals.add(payload);
        clock.flushMicrotasks();
        EXPECT_EQ(published.size(), c.published);
        EXPECT_EQ(failures(), c.failed ? std::vector<std::string>{"failure INVALID_SIGNAL"} : std::vector<std::string>{});
    }
}

TEST_F(ScreenSignalClientTest, ChargesTheInboundBudgetOncePerEnvelope) {
    auto client = makeClient();
    // Eight of these sdps come to 480000 bytes and nine to 540000, before overhead. If
    // redeliveries were charged as well, the eight pairs sent below would already count 960000 and
    // the client would fail too early.
    const std::string sdp(60000, 'a');
    const auto envelope = [&](int n) {
        // The temporary string behind c_str() lives until the call has returned, and by then
        // inbound has copied the text into the JSON. The id depends on n alone, so a second
        // envelope(n) is an exact redelivery.
        return inbound(n, numberedId(n).toStdString().c_str(), Json{{"type", "offer"}, {"sdp", sdp}});
    };
    // Eight of these fit in the budget and nine do not; redeliveries must not bring the end closer.
    for (int n = 1; n <= 8; ++n) {
        transport->rawSignals.add(envelope(n));
        transport->rawSignals.add(envelope(n));
    }
    clock.flushMicrotasks();
    EXPECT_EQ(published.size(), 8u);
    EXPECT_TRUE(failures().empty());
    transport->rawSignals.add(envelope(9));
    clock.flushMicrotasks();
    EXPECT_EQ(published.size(), 8u);
    EXPECT_EQ(failures(), (std::vector<std::string>{"failure INVALID_SIGNAL"}));
}

TEST_F(ScreenSignalClientTest, FailsOnceWhenTheConnectionGoesAndIgnoresWhatFollows) {
    // The end of either stream counts as a lost connection, just like a disconnect event, because
    // the client could no longer learn of signals or of a disconnect.
    const std::vector<std::pair<const char*, std::function<void()>>> ends{
        {"disconnected", [this] { transport->disconnectedEvents.add(RealtimeSignal{}); }},
        {"disconnect stream ends", [this] { transport->disconnectedEvents.close(); }},
        {"signal stream ends", [this] { transport->rawSignals.close(); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        transport = std::make_shared<FakeCallScreenSignalConnection>();
        journal.clear();
        published.clear();
        auto client = makeClient();
        auto waiting = send(*client, iceEnd());
        end();
        clock.flushMicrotasks();
        // One of the cases has closed this controller, so the late error and signal are added only
        // where it is still open. Neither may cause a second failure or a publication.
        if (!transport->rawSignals.isClosed()) {
            transport->rawSignals.addError(std::make_exception_ptr(std::runtime_error("late")));
            transport->rawSignals.add(inbound(1, "7c9e6679-7425-40de-944b-e07fc1f90ae7"));
        }
        // An envelope already out when the connection went is not taken as delivered.
        transport->acknowledge();
        clock.flushMicrotasks();
        EXPECT_TRUE(published.empty());
        // The two codes differ on purpose: the client announces the lost connection as
        // DISCONNECTED, while the send that was waiting ends as SIGNAL_REJECTED because its
        // delivery was never confirmed.
        EXPECT_EQ(journal, (std::vector<std::string>{"failure DISCONNECTED", "error SIGNAL_REJECTED"}));
    }

    transport = std::make_shared<FakeCallScreenSignalConnection>();
    journal.clear();
    auto client = makeClient();
    // An error on the signal stream has its own code. It is added before the disconnect, and the
    // first cause wins: the later event neither replaces TRANSPORT_ERROR nor adds another failure.
    transport->rawSignals.addError(std::make_exception_ptr(std::runtime_error("broken")));
    transport->disconnectedEvents.add(RealtimeSignal{});
    clock.flushMicrotasks();
    EXPECT_EQ(failures(), (std::vector<std::string>{"failure TRANSPORT_ERROR"}));
}

// A closed client's session must not wait on an acknowledgement that may never come: the send
// in flight ends as soon as the client stops, and the ones queued behind it find it closed.
TEST_F(ScreenSignalClientTest, StoppingEndsTheSendInFlightAtOnceWithoutAnnouncingIt) {
    const std::vector<std::pair<const char*, std::function<void(CallScreenSignalClient&)>>> stops{
        {"invalidated", [](CallScreenSignalClient& c) { c.invalidate(); }},
        {"closed", [](CallScreenSignalClient& c) { c.close(); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        transport = std::make_shared<FakeCallScreenSignalConnection>();
        journal.clear();
        auto client = makeClient();
        auto inFlight = send(*client, iceEnd());
        // Waits behind the first and is never emitted, which is why it ends with a different code:
        // the envelope already out is SIGNAL_REJECTED, while this one finds the client closed and
        // gets DISCONNECTED.
        auto queued = send(*client, iceEnd());
        stop(*client);
        clock.flushMicrotasks();
        EXPECT_TRUE(inFlight->done && queued->done);
        EXPECT_EQ(journal, (std::vector<std::string>{"error SIGNAL_REJECTED", "error DISCONNECTED"}));
        EXPECT_EQ(transport->emits.size(), 1u);
        // The answer that comes late is not taken as delivery.
        transport->acknowledge();
        clock.flushMicrotasks();
        // Still the same two lines: the late answer adds no "sent" and does not settle the first
        // send again.
        EXPECT_EQ(journal.size(), 2u);
    }
}

TEST_F(ScreenSignalClientTest, IgnoresInboundSignalsOnceInvalidatedAndEndsItsStreamsOnClose) {
    auto client = makeClient();
    client->invalidate();
    transport->rawSignals.add(inbound(1, "7c9e6679-7425-40de-944b-e07fc1f90ae7"));
    transport->disconnectedEvents.add(RealtimeSignal{});
    clock.flushMicrotasks();
    EXPECT_TRUE(published.empty());
    // An invalidated client was stopped by its owner, so a disconnect that follows is no news and
    // must not be announced as a failure.
    EXPECT_TRUE(journal.empty());

    auto other = makeClient();
    std::vector<std::string> ended;
    // The third argument is the end-of-stream callback, and recording it shows that close() ends
    // both streams, the signals before the failures. The value callbacks do nothing because
    // makeClient already attached the listeners that fill published and the journal.
    other->receivedSignals().listen([](const CallScreenSignal&) {}, {}, [&] { ended.push_back("signals"); });
    other->failures().listen([](const CallScreenFailure&) {}, {}, [&] { ended.push_back("failures"); });
    auto closing = observe(other->close());
    clock.flushMicrotasks();
    EXPECT_TRUE(closing->done && !closing->error);
    EXPECT_EQ(ended, (std::vector<std::string>{"signals", "failures"}));
    // The connection outlives the client and may go on delivering. Nothing may reach published,
    // which is fed by both clients of this test.
    transport->rawSignals.add(inbound(1, "7c9e6679-7425-40de-944b-e07fc1f90ae7"));
    clock.flushMicrotasks();
    EXPECT_TRUE(published.empty());
}

}  // namespace
}  // namespace trivalo::calls
