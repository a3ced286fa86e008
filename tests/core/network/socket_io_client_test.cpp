/*
 * Runs SocketIoClient against a real development server process, and against a bare WebSocket
 * server in this process where the input has to be malformed or timed exactly. Each test builds a
 * client, subscribes through Recorder or onEvent, connects, and spins the Qt event loop in
 * waitUntil until the expected signal or state shows up. Checks that something does not happen
 * call settle first, so a wrong signal has time to arrive. Time-outs are tested with a FakeClock
 * that moves only on advance(), while sockets and waits run in real time. The server process is
 * shared by the whole suite and is reset and reconfigured before each test.
 */
#include "core/async/clock.h"
#include "core/network/socket_io_client.h"
#include "support/dev_server.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::network {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::DevServer;
using testing::SeededUser;

// The server is a real process: wait on the event loop, bounded generously.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    // The condition is tested before the time, so one that already holds returns true without
    // running the event loop, and one that becomes true in the last turn still counts. Callers
    // must check the result, since running out of time is reported only by returning false.
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > bound.count()) {
            return false;
        }
        // Socket signals are delivered only while an event loop runs, so a plain sleep here would
        // wait for nothing. Each turn lasts about 10 ms, and using the loop as the timer's context
        // ties the pending shot to it.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Lets the server and our socket exchange whatever is under way (for "nothing arrives" checks).
void settle(std::chrono::milliseconds span = 300ms) {
    // The bound is one second longer than the span, so the span itself normally ends the wait: the
    // default 300 ms runs under a bound of 1300 ms. This is real time and leaves a FakeClock where
    // it was.
    QElapsedTimer elapsed;
    elapsed.start();
    waitUntil([&] { return elapsed.elapsed() >= span.count(); }, span + 1s);
}

Json authFor(const QString& token) {
    return Json{{"token", token.toStdString()}, {"presenceVisibilityProtocol", 1}, {"presenceVisible", true}};
}

// Records what a client reports, so each test can assert on one list. Its connections end with it.
struct Recorder {
    // Receiver object of the connections made in attach(). Their lambdas hold `this`, and a
    // QObject cannot be copied or moved, which keeps the whole struct at one address while they
    // are live.
    QObject context;
    int connects = 0;
    std::vector<SocketIoDisconnectReason> disconnects;
    std::vector<SocketIoConnectError> connectErrors;

    // Call this before connecting: signals emitted earlier are not replayed, and the tests count
    // from zero.
    void attach(SocketIoClient& client) {
        QObject::connect(&client, &SocketIoClient::connected, &context, [this] { ++connects; });
        QObject::connect(&client, &SocketIoClient::disconnected, &context,
                         [this](SocketIoDisconnectReason reason, const QString&) { disconnects.push_back(reason); });
        QObject::connect(&client, &SocketIoClient::connectError, &context,
                         [this](const SocketIoConnectError& error) { connectErrors.push_back(error); });
    }
};

// Calls `receive` for every server event named `event`.
template <typename Receive>
QMetaObject::Connection onEvent(SocketIoClient& client, const QObject& context, const QString& event, Receive receive) {
    // The name and the receiver are copied into the connection, but whatever the receiver captures
    // by reference must live as long as `context` or the client. The returned handle lets a test
    // drop this one subscription and leave the others in place.
    return QObject::connect(&client, &SocketIoClient::eventReceived, &context,
                            [event, receive](const QString& name, const Json& args, const SocketIoAck& ack) {
                                if (name == event) {
                                    receive(args, ack);
                                }
                            });
}

// Starting the server process is done once per suite, so tests must not rely on what an earlier
// one left behind; SetUp puts the state back.
class SocketIoClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new DevServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        // These options are restored for each test because some tests change them, for instance to
        // a 50 ms ping interval or a refusal code. A null refuseCode means connections are not
        // refused by code.
        server->reset();
        configure({{"pingInterval", 25000}, {"pingTimeout", 20000}, {"refuseCode", nullptr}, {"answerPresenceAcks", true}});
        ana = server->seedUser(QStringLiteral("ana"));
    }

    // The ASSERT leaves only this helper. If the server rejects the options the test is marked as
    // failed, yet its body goes on running.
    static void configure(const Json& options) {
        const auto answer = server->control("POST", QStringLiteral("/__dev/realtime"), options);
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
    }

    // The clock is passed by reference and has to outlive the client, so tests declare a FakeClock
    // before the client that uses it.
    std::unique_ptr<SocketIoClient> makeClient(async::Clock& clock, const QString& token) {
        auto client = std::make_unique<SocketIoClient>(server->socketUrl(), SocketIoOptions{}, clock);
        client->setAuth(authFor(token));
        return client;
    }

    // Waits for either outcome: a refused attempt makes the client inactive and ends the wait at
    // once instead of using up the ten seconds. The result is false for a refusal and for a
    // time-out alike.
    static bool connectAndWait(SocketIoClient& client) {
        client.connect();
        waitUntil([&] { return client.state() == SocketIoClient::State::connected || !client.active(); });
        return client.isConnected();
    }

    static inline DevServer* server = nullptr;
    SeededUser ana;
};

TEST_F(SocketIoClientTest, AuthPayloadIsAskedForAnewAtEveryAttempt) {
    auto client = std::make_unique<SocketIoClient>(server->socketUrl(), SocketIoOptions{}, async::systemClock());
    Recorder recorder;
    recorder.attach(*client);
    QString token = QStringLiteral("forged");
    int built = 0;
    // The provider reads `token` by reference at the moment it is called, so assigning a new token
    // later changes the next payload without setting the provider again.
    client->setAuthProvider([&] {
        ++built;
        return authFor(token);
    });

    // A refused token: the server's message and data come through whole.
    client->connect();
    ASSERT_TRUE(waitUntil([&] { return !recorder.connectErrors.empty(); }));
    // This refers to an element of the recorder's vector, so it is read only before the next
    // attempt, which could append another error and move the elements.
    const SocketIoConnectError& refused = recorder.connectErrors.front();
    EXPECT_TRUE(refused.fromServer);
    EXPECT_EQ(refused.message, QStringLiteral("unauthorized"));
    EXPECT_EQ(refused.data.value("code", ""), "unauthorized");
    EXPECT_EQ(refused.toJson()["message"], "unauthorized");
    // A refusal ends the attempt with no retry under way. That is why `built` is exactly 2 further
    // down: one call for the forged token and one for the explicit second connect.
    EXPECT_FALSE(client->active());
    EXPECT_EQ(recorder.connects, 0);

    // The next attempt asks for the payload again and gets the new token through.
    token = ana.accessToken;
    ASSERT_TRUE(connectAndWait(*client));
    EXPECT_EQ(built, 2);
    EXPECT_EQ(recorder.connects, 1);
    EXPECT_FALSE(client->id().isEmpty());
    const auto state = server->control("GET", QStringLiteral("/__dev/state"));
    // A single entry shows that the refused attempt left no connection behind on the server.
    ASSERT_EQ(state.body["connections"].size(), 1u);
    EXPECT_EQ(state.body["connections"][0]["userId"], ana.id.toStdString());
    EXPECT_TRUE(recorder.disconnects.empty());
}

TEST_F(SocketIoClientTest, ServerRefusalCodesAndTransportFailuresAreConnectErrors) {
    // The token used here is valid, so the refusal can come only from this option.
    configure({{"refuseCode", "ACCOUNT_SUSPENDED"}});
    auto client = makeClient(async::systemClock(), ana.accessToken);
    Recorder recorder;
    recorder.attach(*client);
    client->connect();
    ASSERT_TRUE(waitUntil([&] { return !recorder.connectErrors.empty(); }));
    EXPECT_EQ(recorder.connectErrors[0].data.value("code", ""), "ACCOUNT_SUSPENDED");

    // Nothing listens on port 1: the engine never opens.
    SocketIoClient nowhere(QUrl(QStringLiteral("ws://127.0.0.1:1")), {}, async::systemClock());
    Recorder failed;
    failed.attach(nowhere);
    nowhere.connect();
    ASSERT_TRUE(waitUntil([&] { return !failed.connectErrors.empty(); }));
    // fromServer is what separates the two kinds of failure: true when the server answered with a
    // refusal, false when no connection to it could be made.
    EXPECT_FALSE(failed.connectErrors[0].fromServer);
    EXPECT_EQ(failed.connectErrors[0].message, QStringLiteral("websocket error"));
    EXPECT_TRUE(failed.connectErrors[0].data.is_null() || failed.connectErrors[0].data.is_object());
    EXPECT_FALSE(nowhere.active());
    // A connection that was never established reports a connect error and no disconnect.
    EXPECT_TRUE(failed.disconnects.empty());
}

TEST_F(SocketIoClientTest, ServerEventsReachTheirReceiversUntilDisconnected) {
    auto client = makeClient(async::systemClock(), ana.accessToken);
    QObject context;
    std::vector<Json> messages;
    std::vector<QString> everything;
    // Two subscriptions watch the same signal. The handle of this one is kept so it can be dropped
    // later, while the other goes on recording every event name.
    const auto messageConnection = onEvent(*client, context, QStringLiteral("message:new"),
                                           [&](const Json& args, const SocketIoAck&) { messages.push_back(args); });
    QObject::connect(client.get(), &SocketIoClient::eventReceived, &context,
                     [&](const QString& event, const Json&, const SocketIoAck&) { everything.push_back(event); });
    ASSERT_TRUE(connectAndWait(*client));

    const Json payload = {{"id", "m1"}, {"text", "olá"}, {"count", 3}, {"ratio", 0.5}};
    // The result is the number of connections the event went to, here the single one of this user.
    ASSERT_EQ(server->emitTo(ana.id, QStringLiteral("message:new"), payload), 1);
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));
    // Arguments arrive as a list even when there is just one, so the payload is element 0.
    EXPECT_EQ(messages[0], Json::array({payload}));
    // Needed besides the comparison above, because this JSON library treats 3 and 3.0 as equal;
    // only the type check shows that the integer stayed an integer.
    EXPECT_TRUE(messages[0][0]["count"].is_number_integer());

    QObject::disconnect(messageConnection);
    server->emitTo(ana.id, QStringLiteral("message:new"), payload);
    // The remaining subscription proves that the second message really arrived. The count is 2
    // because it also saw the first one, and only after this does an unchanged `messages` mean
    // anything.
    ASSERT_TRUE(waitUntil([&] { return std::count(everything.begin(), everything.end(), "message:new") == 2; }));
    EXPECT_EQ(messages.size(), 1u);
    // The server greets every connection.
    EXPECT_NE(std::find(everything.begin(), everything.end(), QStringLiteral("presence:ready")), everything.end());
}

TEST_F(SocketIoClientTest, AcknowledgementsBothWays) {
    auto client = makeClient(async::systemClock(), ana.accessToken);
    QObject context;
    onEvent(*client, context, QStringLiteral("call:ping"), [](const Json& args, const SocketIoAck& ack) {
        EXPECT_TRUE(ack.requested());
        // The 7 sent by the server arrives as args.at(0) and goes back as {"pong": 7}. Only the
        // first send counts, so the text of the second must not appear in the server's answers.
        ack.send(Json::array({{{"pong", args.at(0)}}}));
        ack.send(Json::array({"second answer is ignored"}));
    });
    ASSERT_TRUE(connectAndWait(*client));

    // The server asks us for an acknowledgement.
    const auto answered = server->control("POST", QStringLiteral("/__dev/realtime/emit-with-ack"),
                                          {{"userId", ana.id.toStdString()}, {"event", "call:ping"}, {"args", {7}}});
    EXPECT_EQ(answered.body, (Json{{"answers", Json::array({{{"pong", 7}}})}}));

    // We ask the server for one.
    std::optional<SocketIoAckError> error;
    Json answer;
    client->emitWithAck(
        QStringLiteral("presence:subscribe"), Json::array({{{"userIds", {ana.id.toStdString()}}, {"requestId", "presence-1"}}}),
        [&](SocketIoAckError e, const Json& args) {
            error = e;
            answer = args;
        },
        5s);
    // The optional tells "not called yet" from SocketIoAckError::none, which is itself a valid
    // outcome.
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, SocketIoAckError::none);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]["requestId"], "presence-1");
    EXPECT_EQ(answer[0]["ok"], true);

    // Misuse is refused with a clear error, not sent.
    EXPECT_THROW(client->emitEvent(QStringLiteral("disconnect")), SocketIoException);
    // The client was still connected for the refusal above, so that one was due to the reserved
    // event name alone. "typing" is an ordinary name and is refused because there is no connection
    // any more.
    client->disconnect();
    EXPECT_THROW(client->emitEvent(QStringLiteral("typing")), SocketIoException);
}

TEST_F(SocketIoClientTest, AckTimeOutCallsBackWithAnErrorAndPendingAcksFailOnDisconnect) {
    // With the server silent on these requests, an acknowledgement can end only by time-out or by
    // losing the connection.
    configure({{"answerPresenceAcks", false}});
    async::FakeClock clock;
    auto client = makeClient(clock, ana.accessToken);
    ASSERT_TRUE(connectAndWait(*client));

    std::vector<SocketIoAckError> outcomes;
    const auto record = [&](SocketIoAckError e, const Json& args) {
        EXPECT_TRUE(args.is_array() && args.empty());
        outcomes.push_back(e);
    };
    const Json request = Json::array({{{"userIds", Json::array()}, {"requestId", "presence-1"}}});
    client->emitWithAck(QStringLiteral("presence:subscribe"), request, record, 5s);
    // Gives the server real time in which an unwanted answer would show up. The fake clock stands
    // still meanwhile, so the full five seconds are left: 4999 ms must do nothing and one more
    // millisecond must fire.
    settle();
    clock.advance(4999ms);
    EXPECT_TRUE(outcomes.empty());
    clock.advance(1ms);
    EXPECT_EQ(outcomes, std::vector{SocketIoAckError::timedOut});
    // Going far past the deadline checks that the callback is not run a second time.
    clock.advance(10s);
    EXPECT_EQ(outcomes.size(), 1u);

    client->emitWithAck(QStringLiteral("presence:subscribe"), request, record, 5s);
    client->emitWithAck(QStringLiteral("presence:subscribe"), request, record);  // no time-out: dropped
    client->disconnect();
    // Two requests were pending but just one outcome is added: the one with a time-out fails as
    // disconnected, the one without is not called.
    EXPECT_EQ(outcomes, (std::vector{SocketIoAckError::timedOut, SocketIoAckError::disconnected}));
    // The request that failed on disconnect had a five second deadline, and passing it must not
    // report that request again.
    clock.advance(10s);
    EXPECT_EQ(outcomes.size(), 2u);

    // close() is silent: a pending acknowledgement never calls back, not even on time-out.
    ASSERT_TRUE(connectAndWait(*client));
    client->emitWithAck(QStringLiteral("presence:subscribe"), request, record, 5s);
    client->close();
    clock.advance(10s);
    EXPECT_EQ(outcomes.size(), 2u);
}

TEST_F(SocketIoClientTest, ServerDisconnectIsReportedOnce) {
    auto client = makeClient(async::systemClock(), ana.accessToken);
    Recorder recorder;
    recorder.attach(*client);
    ASSERT_TRUE(connectAndWait(*client));

    const auto cut = server->control("POST", QStringLiteral("/__dev/realtime/disconnect"), {{"userId", ana.id.toStdString()}});
    EXPECT_EQ(cut.body["disconnected"], 1);
    ASSERT_TRUE(waitUntil([&] { return !recorder.disconnects.empty(); }));
    // The wait above stops at the first report, so a duplicate needs this extra time to be
    // noticed.
    settle();
    EXPECT_EQ(recorder.disconnects, std::vector{SocketIoDisconnectReason::serverDisconnect});
    EXPECT_FALSE(client->active());
    EXPECT_TRUE(recorder.connectErrors.empty());

    // No automatic reconnection; the owner decides, and the same client can come back.
    settle();
    EXPECT_EQ(recorder.connects, 1);
    ASSERT_TRUE(connectAndWait(*client));
    EXPECT_EQ(recorder.connects, 2);
}

TEST_F(SocketIoClientTest, PingsKeepTheConnectionAndAMissedPingDropsIt) {
    // The timeout leaves a loaded machine room to answer a ping late; the wait still spans many
    // intervals and several times interval + timeout, so only our pongs keep the connection.
    configure({{"pingInterval", 50}, {"pingTimeout", 600}});
    auto kept = makeClient(async::systemClock(), ana.accessToken);
    Recorder keptRecorder;
    keptRecorder.attach(*kept);
    ASSERT_TRUE(connectAndWait(*kept));
    const QString sid = kept->id();
    // 2500 ms covers about 50 ping intervals and nearly four times the 650 ms of interval plus
    // timeout, so a client that did not answer pings would have been dropped by now.
    settle(2500ms);
    EXPECT_TRUE(kept->isConnected());
    // An unchanged id rules out a drop followed by a new connection, which isConnected() alone
    // would not show.
    EXPECT_EQ(kept->id(), sid);
    EXPECT_TRUE(keptRecorder.disconnects.empty());

    // With time frozen between real pings, the watch expires first.
    configure({{"pingInterval", 25000}, {"pingTimeout", 20000}});
    async::FakeClock clock;
    auto starved = makeClient(clock, ana.accessToken);
    Recorder recorder;
    recorder.attach(*starved);
    ASSERT_TRUE(connectAndWait(*starved));
    // The watch allows interval plus timeout, 25000 + 20000 = 45000 ms. At 44999 ms the connection
    // must still stand, and the next millisecond ends it. Real time spent connecting does not
    // count, as the fake clock did not move.
    clock.advance(44999ms);
    EXPECT_TRUE(starved->isConnected());
    clock.advance(1ms);
    EXPECT_EQ(recorder.disconnects, std::vector{SocketIoDisconnectReason::pingTimeout});
    EXPECT_FALSE(starved->active());
}

TEST_F(SocketIoClientTest, NothingIsDeliveredAfterDisconnectOrClose) {
    auto client = makeClient(async::systemClock(), ana.accessToken);
    Recorder recorder;
    recorder.attach(*client);
    QObject context;
    int received = 0;
    // Disconnects from inside the delivery of an event, so the client has to cope with being shut
    // down while it is still emitting.
    onEvent(*client, context, QStringLiteral("message:new"), [&](const Json&, const SocketIoAck&) {
        ++received;
        client->disconnect();
    });
    ASSERT_TRUE(connectAndWait(*client));
    settle();  // let the greeting pass

    server->emitTo(ana.id, QStringLiteral("message:new"), Json::object());
    ASSERT_TRUE(waitUntil([&] { return received == 1; }));
    settle();
    EXPECT_EQ(received, 1);
    EXPECT_EQ(recorder.disconnects, std::vector{SocketIoDisconnectReason::clientDisconnect});
    // Zero connections reached means the server, too, has seen the client leave.
    EXPECT_EQ(server->emitTo(ana.id, QStringLiteral("message:new"), Json::object()), 0);

    // close(): silent.
    auto other = makeClient(async::systemClock(), ana.accessToken);
    Recorder silent;
    silent.attach(*other);
    ASSERT_TRUE(connectAndWait(*other));
    other->close();
    settle();
    EXPECT_TRUE(silent.disconnects.empty());
    EXPECT_FALSE(other->active());

    // A receiver may even destroy the client: the receivers after it miss that emission.
    auto doomed = makeClient(async::systemClock(), ana.accessToken);
    int after = 0;
    // Resetting the pointer destroys the client in the middle of its own signal. Qt calls
    // receivers in the order they were connected, so the one added below would have run after this
    // one.
    onEvent(*doomed, context, QStringLiteral("message:new"), [&](const Json&, const SocketIoAck&) { doomed.reset(); });
    ASSERT_TRUE(connectAndWait(*doomed));
    onEvent(*doomed, context, QStringLiteral("message:new"), [&](const Json&, const SocketIoAck&) { ++after; });
    server->emitTo(ana.id, QStringLiteral("message:new"), Json::object());
    ASSERT_TRUE(waitUntil([&] { return doomed == nullptr; }));
    settle();
    EXPECT_EQ(after, 0);
}

// Failing the pending acknowledgements calls back into the owner, which may destroy the client
// there: the other callbacks and the disconnect signal then die with it, untouched.
TEST_F(SocketIoClientTest, AnAcknowledgementCallbackMayDestroyTheClient) {
    // Keeps both requests below pending until disconnect() fails them.
    configure({{"answerPresenceAcks", false}});
    async::FakeClock clock;
    auto client = makeClient(clock, ana.accessToken);
    Recorder recorder;
    recorder.attach(*client);
    ASSERT_TRUE(connectAndWait(*client));

    std::vector<SocketIoAckError> outcomes;
    const Json request = Json::array({{{"userIds", Json::array()}, {"requestId", "presence-1"}}});
    client->emitWithAck(
        QStringLiteral("presence:subscribe"), request,
        [&](SocketIoAckError error, const Json&) {
            outcomes.push_back(error);
            // Runs inside the disconnect() call made below, so that call has to finish without
            // touching the destroyed client.
            client.reset();
        },
        5s);
    client->emitWithAck(
        QStringLiteral("presence:subscribe"), request,
        [&](SocketIoAckError error, const Json&) { outcomes.push_back(error); }, 5s);
    client->disconnect();

    EXPECT_EQ(client, nullptr);
    // A single outcome means that the second callback was dropped along with the client.
    EXPECT_EQ(outcomes, std::vector{SocketIoAckError::disconnected});
    EXPECT_TRUE(recorder.disconnects.empty());
    // Passes both five second deadlines, to show that no timer outlives the client and calls back.
    clock.advance(10s);
    EXPECT_EQ(outcomes.size(), 1u);
}

// Malformed input cannot be had from the real server, so a bare WebSocket server plays one
// that completes the handshakes and then sends `frames` at once.
void servePeer(QWebSocketServer& server, std::function<void(QWebSocket* peer)> frames) {
    // Capturing the server by reference is fine because it is also the sender and context of the
    // connection, which ends with it. `frames` is copied, as it runs long after this function has
    // returned.
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server, frames] {
        QWebSocket* peer = server.nextPendingConnection();
        peer->sendTextMessage(QStringLiteral(R"(0{"sid":"e1","upgrades":[],"pingInterval":25000,"pingTimeout":20000})"));
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [peer, frames](const QString& text) {
            if (!text.startsWith(QStringLiteral("40"))) {
                // Anything but the client's request to connect is ignored, so no answer goes out
                // before the client asks for one.
                return;
            }
            // The connect reply must go out before the test's frames, otherwise they would reach a
            // client that is not connected yet. Both are sent without returning to the event loop,
            // so they follow each other closely.
            peer->sendTextMessage(QStringLiteral(R"(40{"sid":"n1"})"));
            frames(peer);
        });
    });
}

QUrl peerUrl(const QWebSocketServer& server) {
    // Valid only once the server listens: the tests listen on port 0, which lets the system choose
    // a free port.
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort()));
}

TEST(SocketIoClientPeerTest, MalformedOrBinaryPacketsDropTheConnectionWithAParseError) {
    // `binary` selects the WebSocket frame type. It is separate from the content, as a binary
    // Socket.IO packet starts with a text frame.
    struct Case {
        const char* name;
        QByteArray bad;
        bool binary;
    };
    // The handshake before each of these is well formed, so a parse error can come only from the
    // bad frame itself.
    const Case cases[] = {
        {"event payload not a list", R"(42{"bad":1})", false},
        {"unknown engine packet", "9", false},
        {"truncated JSON", R"(42["ev",)", false},
        {"binary Socket.IO packet", R"(451-["ev",{"_placeholder":true,"num":0}])", false},
        {"binary frame", "\x01\x02", true},
        // ~100 KB: a tree this deep would overflow the stack when its arguments are copied out.
        {"event nested 50,000 levels", R"(42["ev",)" + QByteArray(50000, '[') + QByteArray(50000, ']') + "]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWebSocketServer server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        servePeer(server, [&c](QWebSocket* peer) {
            if (c.binary) {
                peer->sendBinaryMessage(c.bad);
            } else {
                peer->sendTextMessage(QString::fromUtf8(c.bad));
            }
        });

        // Declared after the server and therefore destroyed first, so each case begins with a new
        // pair and nothing carries over.
        SocketIoClient client(peerUrl(server), {}, async::systemClock());
        QObject context;
        std::vector<SocketIoDisconnectReason> reasons;
        int events = 0;
        QObject::connect(&client, &SocketIoClient::disconnected, &context,
                         [&](SocketIoDisconnectReason reason, const QString&) { reasons.push_back(reason); });
        QObject::connect(&client, &SocketIoClient::eventReceived, &context,
                         [&](const QString&, const Json&, const SocketIoAck&) { ++events; });
        client.connect();
        ASSERT_TRUE(waitUntil([&] { return !reasons.empty(); }));
        EXPECT_EQ(reasons, std::vector{SocketIoDisconnectReason::parseError});
        // Zero is exact here because this peer sends no greeting, unlike the development server.
        EXPECT_EQ(events, 0);
        EXPECT_FALSE(client.active());
    }
}

// Packets that arrived together with the one whose receiver disconnects are never delivered; the
// receivers of that one packet all hear it.
TEST(SocketIoClientPeerTest, ADisconnectStopsPacketsThatHadAlreadyArrived) {
    QWebSocketServer server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    servePeer(server, [](QWebSocket* peer) {
        // Sent back to back so that packets 2 and 3 can already be waiting when the receiver of
        // packet 1 disconnects.
        for (const char* frame : {R"(42["message:new",1])", R"(42["message:new",2])", R"(42["message:new",3])"}) {
            peer->sendTextMessage(QString::fromUtf8(frame));
        }
    });

    SocketIoClient client(peerUrl(server), {}, async::systemClock());
    QObject context;
    std::vector<Json> first;
    std::vector<Json> second;
    std::vector<SocketIoDisconnectReason> reasons;
    // Connected first, so it runs first and the client is already disconnected when the second
    // receiver is called for the same packet.
    onEvent(client, context, QStringLiteral("message:new"), [&](const Json& args, const SocketIoAck&) {
        first.push_back(args);
        client.disconnect();
    });
    onEvent(client, context, QStringLiteral("message:new"),
            [&](const Json& args, const SocketIoAck&) { second.push_back(args); });
    QObject::connect(&client, &SocketIoClient::disconnected, &context,
                     [&](SocketIoDisconnectReason reason, const QString&) { reasons.push_back(reason); });
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return !reasons.empty(); }));
    // Leaves time for packets 2 and 3 to be delivered by mistake before the lists are compared.
    settle();
    EXPECT_EQ(first, std::vector{Json::array({1})});
    // Both lists hold just [1]: the disconnect did not cut short the emission in progress, and it
    // stopped the two packets after it.
    EXPECT_EQ(second, first);
    EXPECT_EQ(reasons, std::vector{SocketIoDisconnectReason::clientDisconnect});
}

}  // namespace
}  // namespace trivalo::network
