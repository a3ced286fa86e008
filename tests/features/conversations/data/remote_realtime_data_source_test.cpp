/*
 * Drives RemoteRealtimeDataSource from both ends: test code calls its public methods while a fake
 * socket plays the server and a fake clock decides when time passes. The fixture injects its
 * collaborators, so each created socket leaves a record and each companion call lands in one
 * ordered log. Stream listeners and future callbacks are read after the clock's microtasks are
 * flushed, whereas emits, socket calls and log entries can be checked at once. The tests cover
 * connecting and retiring sockets, acknowledgements, payload validation, token refresh, network
 * access and disposal, and a last table checks how connection errors are classified.
 */
#include "features/conversations/data/remote_realtime_data_source.h"

#include "core/auth/token_store.h"
#include "realtime_fake_socket.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using testing::SocketRecord;
using namespace std::chrono_literals;

// Builds a payload that message:new accepts as it stands. It carries neither editedAt nor
// deletedAt, so the edited and deleted events need it patched first. A different conversationId
// can be passed in to build a message for another conversation.
Json message(const char* conversationId = "conv-1") {
    Json json = Json::parse(R"({"id":"65f000000000000000000001","clientId":"c-1","conversationId":"conv-1",
        "senderId":"u-1","content":"Oi","createdAt":"2024-05-01T10:00:00.000Z","deliveredTo":[],
        "readBy":[],"reactions":[],"attachments":[],"retryCount":0,"localStatus":"sent"})");
    json["conversationId"] = conversationId;
    return json;
}

// Merges one level deep: a patched key replaces the whole old value and other keys stay. The base
// is taken by value, so patching kStateEvent or kBlockEvent leaves the shared constants unchanged
// for later tests.
Json with(Json base, const Json& patch) {
    for (const auto& [key, value] : patch.items()) {
        base[key] = value;
    }
    return base;
}

// Upper-case hex ids and a +00:00 offset have to be accepted here, while kStateEvent covers
// lower-case ids and a Z time with milliseconds. The privacy log entry later shows that the user
// id keeps its upper case.
const Json kBlockEvent = Json::parse(R"({"eventId": "123E4567-E89B-12D3-A456-426614174000",
  "occurredAt": "2024-05-01T10:00:00+00:00", "targetUserId": "0123456789ABCDEF01234567",
  "availability": "pausedByCurrentUser", "revision": 4})");
const Json kStateEvent = Json::parse(R"({"eventId": "123e4567-e89b-42d3-a456-426614174000",
  "occurredAt": "2024-05-01T10:00:00.123Z", "conversationId": "0123456789abcdef01234567", "revision": 3,
  "action": "pinned",
  "preferences": {"isArchived": false, "isPinned": true, "isMuted": false, "muteExpiresAt": null}})");
// Accepted as a bare object, and dropped when the same object arrives wrapped in an array.
const Json kGroupDeleted = Json::parse(R"({"eventId": "e1", "conversationId": "g1", "actorUserId": "u1",
  "occurredAt": "2024-05-01T10:00:00Z", "data": {"deletedAt": "2024-05-02T00:00:00Z"}})");

// Records what the source tells its presence companions, in order, into one shared log.
struct CompanionLog {
    std::vector<std::string> entries;
    // Makes handleEvent throw after it has logged, to check that a failing companion does not
    // break event delivery.
    bool presenceThrows = false;
};

// Presence companion that does no reconciling of its own. Because it publishes nothing back, a
// presence event that reaches a client stream in these tests must have come from the source
// itself.
class LoggingPresence final : public RealtimePresenceCompanion {
public:
    explicit LoggingPresence(CompanionLog& log) : _log(log) {}
    void authenticated() override { _log.entries.push_back("presence:authenticated"); }
    void disconnected() override { _log.entries.push_back("presence:disconnected"); }
    void reset() override { _log.entries.push_back("presence:reset"); }
    void dispose() override { _log.entries.push_back("presence:dispose"); }
    void reconcile() override { _log.entries.push_back("presence:reconcile"); }
    void privacyChanged(const QString& userId, std::int64_t revision, bool available) override {
        // An entry reads like "presence:privacy 0123456789ABCDEF01234567 4 hidden": user id,
        // revision, then the availability flag in words.
        _log.entries.push_back("presence:privacy " + userId.toStdString() + " " + std::to_string(revision) + " "
                               + (available ? "available" : "hidden"));
    }
    void handleEvent(const QString& event, const Json&) override {
        _log.entries.push_back("presence:event " + event.toStdString());
        if (_log.presenceThrows) {
            // A logic_error is not a JSON exception, so a handler that caught parse errors alone
            // would let it through to the socket.
            throw std::logic_error("companion fault");
        }
    }

private:
    // Refers to the fixture's log, which must outlive the source that owns this companion.
    CompanionLog& _log;
};

// Keeps the last visibility it was given and hands it back through isVisible. Setting the same
// value again is still logged, which is why a disconnect logs "visibility:hidden" even when
// nothing was visible before.
class LoggingVisibility final : public RealtimeVisibilityCompanion {
public:
    explicit LoggingVisibility(CompanionLog& log) : _log(log) {}
    bool isVisible() const override { return _visible; }
    void setVisible(bool visible) override {
        _visible = visible;
        _log.entries.push_back(visible ? "visibility:visible" : "visibility:hidden");
    }
    void authenticated() override { _log.entries.push_back("visibility:authenticated"); }
    void disconnected() override { _log.entries.push_back("visibility:disconnected"); }
    void dispose() override { _log.entries.push_back("visibility:dispose"); }

private:
    CompanionLog& _log;
    bool _visible = false;
};

// Kept at namespace scope because refreshToNewToken is a plain function with no parameter to carry
// fixture state. Both variables outlive a single test, so the fixture constructor has to set them
// anew each time.
int refreshCalls = 0;
std::shared_ptr<auth::TokenStore> refreshStore;

// Stands in for the token refresher: stores the new token before answering, as the real one does.
QCoro::Task<std::optional<QString>> refreshToNewToken() {
    ++refreshCalls;
    refreshStore->setAccessToken(QStringLiteral("tok-new"));
    co_return QStringLiteral("tok-new");
}

// Gives each test a fresh source that is not yet connected, with "tok" as the stored token.
// Nothing here waits for real time: retries and acknowledgement limits move when a test advances
// the clock.
class RealtimeSourceTest : public ::testing::Test {
protected:
    // The members declared below are already initialised when this body runs, so the clock, tokens
    // and log can be handed out here.
    RealtimeSourceTest() {
        refreshCalls = 0;
        refreshStore = tokens;
        RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
        dependencies.tokens = tokens;
        dependencies.clock = &clock;
        dependencies.refresh = refreshToNewToken;
        // The attempt number is ignored and the back-off is a flat 500 ms, so tests can probe both
        // sides of it: nothing at 499 ms, a new attempt 1 ms later.
        dependencies.retryDelay = [](int) { return std::chrono::milliseconds(500); };
        // Runs once per socket the source creates, so sockets.size() counts sockets, not
        // connection attempts. The record is shared with the fake and stays readable after the
        // source has destroyed the socket.
        dependencies.socketFactory = [this](const QString& url, const Json& options) {
            auto record = std::make_shared<SocketRecord>();
            record->url = url;
            record->options = options;
            sockets.push_back(record);
            return std::make_unique<testing::FakeSocket>(record);
        };
        dependencies.presenceFactory = [this](RemoteRealtimeDataSource&) {
            return std::make_unique<LoggingPresence>(log);
        };
        dependencies.visibilityFactory = [this](RemoteRealtimeDataSource&) {
            return std::make_unique<LoggingVisibility>(log);
        };
        source = std::make_unique<RemoteRealtimeDataSource>(std::move(dependencies));
    }

    // Connects, lets the newest socket report success and flushes, so the connected event has been
    // delivered on return. The reference stays valid when further sockets are added, because the
    // vector holds shared pointers and growing it does not move the records.
    SocketRecord& connectAndOpen(const QString& token = QStringLiteral("tok")) {
        source->connect(token);
        sockets.back()->open();
        clock.flushMicrotasks();
        return *sockets.back();
    }

    // Gathers what a stream publishes from now on; earlier events are not looked for. The list is
    // shared with the callback, and callers flush microtasks before reading it.
    template<class T>
    std::shared_ptr<std::vector<T>> collect(const async::Stream<T>& stream) {
        auto values = std::make_shared<std::vector<T>>();
        // Stored in the fixture so that listening goes on after this function has returned.
        subscriptions.push_back(stream.listen([values](const T& value) { values->push_back(value); }));
        return values;
    }

    // "value:<json>", "disconnected", "timeout", "transport" or "pending".
    std::string outcome(const async::Future<Json>& future) {
        // Shared with both callbacks because the future may settle after this function has
        // returned "pending". Asking again about the same future attaches a new pair of callbacks
        // with a string of their own.
        auto result = std::make_shared<std::string>("pending");
        future.then([result](const Json& value) { *result = "value:" + value.dump(); },
                    [result](std::exception_ptr error) {
                        try {
                            // Rethrowing is how the concrete type behind an exception_ptr is
                            // found. A type outside the three expected ones gives "other", so a
                            // wrong type fails the comparison instead of ending the test run.
                            std::rethrow_exception(error);
                        } catch (const RealtimeDisconnectedException&) {
                            *result = "disconnected";
                        } catch (const RealtimeAckTimeoutException&) {
                            *result = "timeout";
                        } catch (const RealtimeTransportException&) {
                            *result = "transport";
                        } catch (...) {
                            *result = "other";
                        }
                    });
        // Delivers a result that is already settled but does not advance time, so asking for the
        // outcome cannot itself cause a timeout.
        clock.flushMicrotasks();
        return *result;
    }

    // The order of these members matters. They are destroyed from last to first, so the source
    // goes before the log, the tokens and the clock that it or its companions still refer to.
    async::FakeClock clock;
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("refresh"));
    CompanionLog log;
    std::vector<std::shared_ptr<SocketRecord>> sockets;
    std::vector<async::ScopedSubscription> subscriptions;
    std::unique_ptr<RemoteRealtimeDataSource> source;
};

TEST_F(RealtimeSourceTest, ConnectBuildsTheSocketWithOptionsAndHandshake) {
    // The wish is registered before any socket exists, so the first handshake must already carry
    // presenceVisible as true. The returned observation is kept because it is updated further
    // down.
    auto observation = source->observePresenceVisibility(true);
    source->connect(QStringLiteral("tok-1"));

    ASSERT_EQ(sockets.size(), 1u);
    const SocketRecord& socket = *sockets[0];
    EXPECT_EQ(socket.url, QStringLiteral("ws://realtime.test/"));
    // Compared as text, so key order counts as well as values. With autoConnect and reconnection
    // off, the socket neither starts nor retries by itself; both are left to the source.
    EXPECT_EQ(socket.options.dump(),
              R"({"transports":["websocket"],"autoConnect":false,"reconnection":false,"forceNew":true,)"
              R"("reconnectionDelay":500,"reconnectionDelayMax":5000,)"
              R"("auth":{"token":"tok-1","presenceVisibilityProtocol":1,"presenceVisible":true}})");
    ASSERT_FALSE(socket.auths.empty());
    EXPECT_EQ(socket.auths.back().dump(), R"({"token":"tok-1","presenceVisibilityProtocol":1,"presenceVisible":true})");
    EXPECT_EQ(socket.connectCalls, 1);

    // A changed wish is announced by the next attempt, with the stored token.
    observation.update(false);
    // The token changes from tok-1 to tok: the argument of connect served the first handshake and
    // was not written to the store, which still holds tok.
    EXPECT_EQ(socket.auths.back().dump(), R"({"token":"tok","presenceVisibilityProtocol":1,"presenceVisible":false})");
}

TEST_F(RealtimeSourceTest, ConnectIsIgnoredWhileASocketExistsOrWithoutToken) {
    // An empty token creates no socket at all, so the connect that follows is the first one to
    // count.
    source->connect(QString());
    EXPECT_TRUE(sockets.empty());
    source->connect(QStringLiteral("tok-1"));
    // Not even a different token replaces a live socket; a caller has to disconnect first. The
    // repeated call with tok-1 does not start a second attempt either.
    source->connect(QStringLiteral("tok-2"));
    source->connect(QStringLiteral("tok-1"));
    EXPECT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0]->connectCalls, 1);
}

TEST_F(RealtimeSourceTest, ARetiredSocketIsNotHeard) {
    auto connected = collect(source->connected());
    auto disconnected = collect(source->disconnected());
    auto messages = collect(source->messages());

    // This record is still read after the source has destroyed its socket, which works because the
    // fixture shares ownership of it.
    SocketRecord& old = connectAndOpen();
    EXPECT_EQ(connected->size(), 1u);

    // The source stops listening before it disposes the socket: its own disconnect and the late
    // packets it still lets out while going reach nobody.
    old.chattyDispose = true;
    log.entries.clear();
    source->disconnect();
    clock.flushMicrotasks();
    EXPECT_TRUE(old.disposed);
    EXPECT_TRUE(old.destroyed);
    // One event, not two: the source announces the disconnect itself, and the socket's own report
    // during disposal is no longer heard.
    EXPECT_EQ(disconnected->size(), 1u);
    EXPECT_EQ(connected->size(), 1u);
    EXPECT_TRUE(messages->empty());
    // A deliberate disconnect withdraws visibility and resets presence. A dropped connection
    // instead reports presence:disconnected and leaves the visibility wish alone.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"visibility:disconnected", "visibility:hidden", "presence:reset"}));

    log.entries.clear();
    SocketRecord& current = connectAndOpen();
    EXPECT_EQ(connected->size(), 2u);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"visibility:authenticated", "presence:authenticated"}));

    // Shows that the replacement socket is wired up, so the silence above came from the old socket
    // being detached and not from dead streams.
    current.fire(QStringLiteral("message:new"), message());
    clock.flushMicrotasks();
    EXPECT_EQ(messages->size(), 1u);
}

TEST_F(RealtimeSourceTest, DisconnectTellsCompanionsAndSignalsOnlyAConnectedSocket) {
    auto disconnected = collect(source->disconnected());
    auto visibility = collect(source->presenceVisibilityChanges());
    auto observation = source->observePresenceVisibility(true);

    source->connect(QStringLiteral("tok"));  // never connected
    log.entries.clear();
    // The companions are told although the connection never opened, whereas the disconnected
    // stream stays quiet because there was no connected state to leave.
    source->disconnect();
    clock.flushMicrotasks();
    EXPECT_TRUE(disconnected->empty());
    // The true comes from the observation and the false from the disconnect, which drops the wish.
    EXPECT_EQ(*visibility, (std::vector<bool>{true, false}));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"visibility:disconnected", "visibility:hidden", "presence:reset"}));

    // Observations made before the disconnect are inert.
    observation.update(true);
    clock.flushMicrotasks();
    EXPECT_FALSE(source->isPresenceVisible());
    // Still the two changes from before: updating the old observation neither restores visibility
    // nor publishes anything.
    EXPECT_EQ(visibility->size(), 2u);
}

// The order is mirrored: visibility comes first when the connection opens and last when it drops.
// No "visibility:hidden" appears after the drop, so the wish survives for the next connection.
TEST_F(RealtimeSourceTest, LifecycleReachesCompanionsInOrder) {
    SocketRecord& socket = connectAndOpen();
    socket.drop();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"visibility:authenticated", "presence:authenticated",
                                                      "presence:disconnected", "visibility:disconnected"}));
}

TEST_F(RealtimeSourceTest, EmitWithAckFailsWithThreeDistinctTypes) {
    // Checks how each way of failing maps to its own exception type. Without a socket the future
    // fails as disconnected, and the call itself does not throw.
    EXPECT_EQ(outcome(source->emitWithAck(QStringLiteral("call:accept"), Json::object())), "disconnected");

    source->connect(QStringLiteral("tok"));
    EXPECT_EQ(outcome(source->emitWithAck(QStringLiteral("call:accept"), Json::object())), "disconnected")
        << "still connecting";

    SocketRecord& socket = *sockets.back();
    socket.open();
    // Emitted while connected, so the request waits for its acknowledgement. The payload must go
    // out as given, without a wrapper.
    auto answered = source->emitWithAck(QStringLiteral("call:accept"), Json{{"callId", "c1"}});
    ASSERT_EQ(socket.acks.size(), 1u);
    EXPECT_EQ(socket.emitted.back().second.dump(), R"({"callId":"c1"})");
    socket.acks[0](Json{{"ok", true}});
    socket.acks[0](Json{{"ok", false}});  // a second acknowledgement is ignored
    EXPECT_EQ(outcome(answered), R"(value:{"ok":true})");

    // The limit is exactly 10 seconds: still pending after 9999 ms, timed out 1 ms later.
    auto late = source->emitWithAck(QStringLiteral("call:end"), Json::object());
    clock.advance(9999ms);
    EXPECT_EQ(outcome(late), "pending");
    clock.advance(1ms);
    EXPECT_EQ(outcome(late), "timeout");
    socket.acks[1](Json{{"ok", true}});  // after the limit: dropped
    EXPECT_EQ(outcome(late), "timeout");

    // A socket that throws while emitting must turn into a failed future, not an exception in the
    // caller's face.
    socket.throwOnEmit = true;
    EXPECT_EQ(outcome(source->emitWithAck(QStringLiteral("call:end"), Json::object())), "transport");
    clock.advance(10s);  // the refused emit left no timer behind

    source->dispose();
    // Disposal is reported like a missing connection, so callers need no separate case for it.
    EXPECT_EQ(outcome(source->emitWithAck(QStringLiteral("call:end"), Json::object())), "disconnected");
}

// Counts everything any stream publishes.
struct StreamTally {
    // Shared with the callbacks by copying the pointer, so they do not depend on the address of
    // the tally object.
    std::shared_ptr<int> count = std::make_shared<int>(0);
    std::vector<async::ScopedSubscription> subscriptions;

    template<class T>
    void watch(const async::Stream<T>& stream) {
        subscriptions.push_back(stream.listen([count = count](const T&) { ++*count; }));
    }

    // Covers the streams whose payloads are checked before publishing. The call streams are left
    // out because they forward whatever arrives, even null.
    void watchAll(const RemoteRealtimeDataSource& source) {
        watch(source.messages());
        watch(source.receipts());
        watch(source.typingEvents());
        watch(source.reactions());
        watch(source.pollUpdates());
        watch(source.edits());
        watch(source.deletions());
        watch(source.presenceSnapshots());
        watch(source.presenceUpdates());
        watch(source.groupEvents());
        watch(source.directUserStateEvents());
        watch(source.userBlockEvents());
        watch(source.historyChanged());
    }
};

TEST_F(RealtimeSourceTest, MalformedPayloadsAreDroppedWithoutAWord) {
    SocketRecord& socket = connectAndOpen();
    StreamTally tally;
    tally.watchAll(*source);
    // Affects the last table row, where the companion throws from inside the event handler.
    log.presenceThrows = true;

    const Json editedAt = {{"editedAt", "2024-05-01T11:00:00Z"}};
    const Json deletedAt = {{"deletedAt", "2024-05-01T11:00:00Z"}};
    // Many rows are nearly valid and break one rule. In the second receipt row, for instance, the
    // envelope says conv-2 while the message inside says conv-1. The nested braces become JSON
    // objects where each inner pair starts with a string, and arrays otherwise.
    const struct {
        const char* event;
        Json payload;
    } cases[] = {
        {"message:new", Json("texto")},
        {"message:new", with(message(), {{"id", 7}})},
        {"message:new", with(message(), {{"retryCount", "1"}})},  // a type error, not a format error
        {"message:new", Json::array({message()})},
        {"message:receipt", {{"conversationId", "conv-1"}, {"type", "seen"}, {"message", message()}}},
        {"message:receipt", {{"conversationId", "conv-2"}, {"type", "read"}, {"message", message()}}},
        {"message:receipt", {{"conversationId", "conv-1"}, {"type", "read"}, {"message", "m"}}},
        {"message:reaction", {{"conversationId", "conv-1"}, {"messageId", "m1"}, {"reactions", {"👍"}}}},
        {"message:reaction", {{"conversationId", "conv-1"}, {"messageId", "m1"}, {"reactions", {{{"emoji", ""}}}}}},
        {"message:reaction", {{"conversationId", "conv-1"}, {"messageId", ""}, {"reactions", Json::array()}}},
        {"message:edited", {{"conversationId", "conv-1"}, {"message", message()}}},
        {"message:edited", {{"conversationId", "conv-2"}, {"message", with(message(), editedAt)}}},
        {"message:deleted", {{"conversationId", "conv-1"}, {"messageId", "65f000000000000000000001"},
                             {"deletedAt", "2024-05-01T11:00:00Z"}, {"message", message()}}},
        {"message:deleted", {{"conversationId", "conv-1"}, {"messageId", "65f000000000000000000001"},
                             {"deletedAt", "ontem"}, {"message", with(message(), deletedAt)}}},
        {"message:deleted", {{"conversationId", "conv-1"}, {"messageId", "outro"},
                             {"deletedAt", "2024-05-01T11:00:00Z"}, {"message", with(message(), deletedAt)}}},
        {"typing", {{"conversationId", "conv-1"}, {"userId", "u-2"}, {"isTyping", "true"}}},
        {"typing", {{"conversationId", "conv-1"}, {"isTyping", true}}},
        {"poll:updated", {{"conversationId", "conv-1"}, {"messageId", "m1"}, {"poll", 3}}},
        {"group:updated", Json::object()},
        {"group:deleted", Json::array({kGroupDeleted})},
        {"direct:user-state.updated", with(kStateEvent, {{"revision", -1}})},
        {"user:block.updated", with(kBlockEvent, {{"availability", "Available"}})},
        {"history:changed", {{"scope", "history"}, {"reason", "x"}}},
        {"history:changed", {{"scope", "messages"}}},
        {"history:changed", Json("history")},
        {"presence:update", {{"userId", "u-2"}, {"status", "online"}}},  // the companion throws here
    };
    for (const auto& c : cases) {
        // The event is handled during fire, so an exception that left the source's handler would
        // surface right here.
        EXPECT_NO_THROW(socket.fire(QString::fromUtf8(c.event), c.payload)) << c.event << " " << c.payload.dump();
    }
    clock.flushMicrotasks();
    // The flush has to come first, since an event waiting for delivery would otherwise leave the
    // count at zero and hide a fault.
    EXPECT_EQ(*tally.count, 0);

    // The connection carries on.
    socket.fire(QStringLiteral("message:new"), message());
    clock.flushMicrotasks();
    // Reaching one proves that the listeners were active all along, so the zero above means the
    // payloads really were dropped.
    EXPECT_EQ(*tally.count, 1);
}

TEST_F(RealtimeSourceTest, AcceptedPayloadsReachTheirStreams) {
    SocketRecord& socket = connectAndOpen();
    auto messages = collect(source->messages());
    auto receipts = collect(source->receipts());
    auto typing = collect(source->typingEvents());
    auto reactions = collect(source->reactions());
    auto edits = collect(source->edits());
    auto deletions = collect(source->deletions());
    auto groups = collect(source->groupEvents());
    auto states = collect(source->directUserStateEvents());
    auto blocks = collect(source->userBlockEvents());
    auto history = collect(source->historyChanged());
    auto presence = collect(source->presenceUpdates());

    socket.fire(QStringLiteral("message:new"), message());
    socket.fire(QStringLiteral("message:receipt"),
                {{"conversationId", "conv-1"}, {"type", "delivered"}, {"message", with(message(), {{"deliveredTo", {"u-2"}}})}});
    socket.fire(QStringLiteral("typing"),
                {{"conversationId", "conv-1"}, {"userId", "u-2"}, {"isTyping", true}, {"timestamp", "agora"}});
    // An empty reaction list is valid and must be published; it is how the last reaction
    // disappears.
    socket.fire(QStringLiteral("message:reaction"),
                {{"conversationId", "conv-1"}, {"messageId", "m1"}, {"reactions", Json::array()}});
    // User ids are read leniently: from ["u-2", 3] the number is skipped, and a plain string in
    // place of a list gives no users. The reaction entries themselves are kept, so two come out.
    socket.fire(QStringLiteral("message:reaction"),
                {{"conversationId", "conv-1"}, {"messageId", "m1"},
                 {"reactions", {{{"emoji", "👍"}, {"userIds", {"u-2", 3}}}, {{"emoji", "❤️"}, {"userIds", "u-3"}}}}});
    socket.fire(QStringLiteral("message:edited"),
                {{"conversationId", "conv-1"}, {"message", with(message(), {{"editedAt", "2024-05-01T11:00:00Z"}})}});
    // All parts have to agree: the messageId equals the id inside the message, the time is
    // readable, and the message carries its own deletedAt.
    socket.fire(QStringLiteral("message:deleted"),
                {{"conversationId", "conv-1"}, {"messageId", "65f000000000000000000001"},
                 {"deletedAt", "2024-05-01T11:00:00Z"},
                 {"message", with(message(), {{"deletedAt", "2024-05-01T11:00:00Z"}})}});
    socket.fire(QStringLiteral("group:deleted"), kGroupDeleted);
    socket.fire(QStringLiteral("direct:user-state.updated"), kStateEvent);
    // Leaves the next comparison with the block event's entry alone.
    log.entries.clear();
    socket.fire(QStringLiteral("user:block.updated"), kBlockEvent);
    // Read before the microtasks are flushed, so the stream listeners have not run yet. The
    // availability pausedByCurrentUser is passed on as not available, hence "hidden".
    EXPECT_EQ(log.entries, (std::vector<std::string>{"presence:privacy 0123456789ABCDEF01234567 4 hidden"}))
        << "the reconciler hears of a block before anyone else";
    socket.fire(QStringLiteral("history:changed"), {{"scope", "history"}});
    // Goes to the presence companion and no further, as the empty presence list at the end
    // confirms.
    socket.fire(QStringLiteral("presence:update"), {{"userId", "u-2"}});
    clock.flushMicrotasks();

    EXPECT_EQ(messages->size(), 1u);
    ASSERT_EQ(receipts->size(), 1u);
    EXPECT_EQ(receipts->front().message.deliveredTo(), QStringList{QStringLiteral("u-2")});
    ASSERT_EQ(typing->size(), 1u);
    EXPECT_TRUE(typing->front().isTyping);
    EXPECT_FALSE(typing->front().timestamp) << "an unreadable timestamp is left out, not a reason to drop";
    ASSERT_EQ(reactions->size(), 2u);
    EXPECT_TRUE((*reactions)[0].reactions.isEmpty());
    ASSERT_EQ((*reactions)[1].reactions.size(), 2);
    EXPECT_EQ((*reactions)[1].reactions[0].userIds(), QStringList{QStringLiteral("u-2")});
    EXPECT_TRUE((*reactions)[1].reactions[1].userIds().isEmpty());
    EXPECT_EQ(edits->size(), 1u);
    EXPECT_EQ(deletions->size(), 1u);
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ(groups->front().type, GroupConversationEventType::deleted);
    EXPECT_EQ(states->size(), 1u);
    EXPECT_EQ(blocks->size(), 1u);
    EXPECT_EQ(history->size(), 1u);
    EXPECT_TRUE(presence->empty()) << "presence reaches clients only as reconciled snapshots";
}

// Call payloads are not validated or reshaped, in contrast to the messaging events.
TEST_F(RealtimeSourceTest, CallEventsPassUnchanged) {
    SocketRecord& socket = connectAndOpen();
    const std::vector<std::pair<QString, async::Stream<Json>>> streams{
        {QStringLiteral("call:invited"), source->callInvitedEvents()},
        {QStringLiteral("call:updated"), source->callUpdatedEvents()},
        {QStringLiteral("call:media:state"), source->callMediaStateEvents()},
        {QStringLiteral("call:signal"), source->callSignalEvents()},
        {QStringLiteral("call:screen:state"), source->callScreenStateEvents()},
        {QStringLiteral("call:screen:signal"), source->callScreenSignalEvents()},
        {QStringLiteral("call:signal:pair-ready"), source->callSignalPairReadyEvents()},
        {QStringLiteral("call:signal:recovery:requested"), source->callPeerRecoveryRequestedEvents()},
        {QStringLiteral("call:endpoint:ready"), source->callEndpointReadyEvents()},
    };
    // An array, a bare string, an object and null: each must come out equal to what went in, and
    // in the same order.
    const Json payloads[] = {Json::array({1, "a"}), Json("texto"), Json{{"callId", "c1"}}, Json()};
    for (const auto& [event, stream] : streams) {
        auto received = collect(stream);
        for (const Json& payload : payloads) {
            socket.fire(event, payload);
        }
        clock.flushMicrotasks();
        ASSERT_EQ(received->size(), std::size(payloads)) << event.toStdString();
        for (std::size_t i = 0; i < std::size(payloads); ++i) {
            EXPECT_EQ((*received)[i], payloads[i]) << event.toStdString();
        }
    }
}

// Makes nine calls and expects four emits. The others are stopped by a missing or dropped
// connection, an empty conversation id, an empty id list or a socket that throws.
TEST_F(RealtimeSourceTest, MessagingEmitsGoOnlyOverALiveSocket) {
    source->markRead(QStringLiteral("conv-1"), {QStringLiteral("m1")});  // no socket: nothing, no throw
    SocketRecord& socket = connectAndOpen();

    // Start and stop share the event name "typing" and differ in the isTyping flag.
    source->sendTypingStart(QStringLiteral("conv-1"));
    source->sendTypingStop(QStringLiteral("conv-1"));
    source->sendTypingStart(QString());
    source->markRead(QStringLiteral("conv-1"), {QStringLiteral("m1"), QStringLiteral("m2")});
    source->markRead(QStringLiteral("conv-1"), {});
    source->confirmDelivered(QStringLiteral("conv-1"), {QStringLiteral("m3")});
    socket.throwOnEmit = true;
    // Unlike emitWithAck, these calls have no future to carry a failure, so a refused emit is
    // swallowed and m4 is lost.
    EXPECT_NO_THROW(source->markRead(QStringLiteral("conv-1"), {QStringLiteral("m4")}));
    socket.throwOnEmit = false;
    socket.drop();
    // Sent after the drop, so m5 is neither emitted nor expected in the list below.
    source->confirmDelivered(QStringLiteral("conv-1"), {QStringLiteral("m5")});

    std::vector<std::string> sent;
    for (const auto& [event, payload] : socket.emitted) {
        sent.push_back(event.toStdString() + " " + payload.dump());
    }
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"(typing {"conversationId":"conv-1","isTyping":true})",
                        R"(typing {"conversationId":"conv-1","isTyping":false})",
                        R"(message:read {"conversationId":"conv-1","messageIds":["m1","m2"]})",
                        R"(message:delivered {"conversationId":"conv-1","messageIds":["m3"]})",
                    }));
}

// Connection attempts on the one socket are counted through the test: the first connect makes 1,
// the retry after the refresh 2, and the retry after the plain drop 3.
TEST_F(RealtimeSourceTest, RefusedTokenIsRefreshedAndRetriedWithTheNewOne) {
    SocketRecord& socket = connectAndOpen(QStringLiteral("tok"));
    socket.drop();
    socket.refuse(Json{{"message", "unauthorized"}, {"data", {{"code", "UNAUTHORIZED"}}}});
    // Advancing by zero runs what is due now without using up any of the 500 ms back-off, so a
    // refresh seen here cannot have waited for it.
    clock.advance(0ms);
    // The first refusal after a success is refreshed at once...
    EXPECT_EQ(refreshCalls, 1);
    // The refresh finishes in microtasks and the retry then runs as a timer that is due at once,
    // so both steps are needed, in this order.
    clock.flushMicrotasks();
    clock.advance(0ms);
    ASSERT_FALSE(socket.auths.empty());
    EXPECT_EQ(socket.auths.back()["token"], "tok-new");
    EXPECT_EQ(socket.connectCalls, 2);

    // ...and a plain drop comes back on the back-off.
    socket.open();
    socket.drop();
    // After a successful connection the ordinary delay applies again, and the token is not
    // refreshed for a drop without a refusal.
    clock.advance(499ms);
    EXPECT_EQ(socket.connectCalls, 2);
    clock.advance(1ms);
    EXPECT_EQ(socket.connectCalls, 3);
}

// Nothing watches the system's network access here: the state is what was last set, and the
// reconnect policy of the socket (also of a socket made later) follows it.
TEST_F(RealtimeSourceTest, NetworkAccessIsPublishedAndReachesThePolicy) {
    EXPECT_EQ(source->networkAccess(), RealtimeNetworkAccess::unknown);
    auto changes = collect(source->networkAccessChanges());

    SocketRecord& socket = connectAndOpen();
    source->setNetworkAccess(RealtimeNetworkAccess::blocked);
    // Setting the same value twice publishes one change, as the list checked below confirms.
    source->setNetworkAccess(RealtimeNetworkAccess::blocked);
    EXPECT_EQ(source->networkAccess(), RealtimeNetworkAccess::blocked);

    // Blocked: a dropped connection is not retried however long it waits.
    socket.drop();
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(socket.connectCalls, 1);

    // Restored: the policy tries again without waiting for its back-off.
    source->setNetworkAccess(RealtimeNetworkAccess::allowed);
    // The attempt comes at zero elapsed time, so regained access skips the 500 ms back-off.
    clock.advance(0ms);
    EXPECT_EQ(socket.connectCalls, 2);
    clock.flushMicrotasks();
    EXPECT_EQ(*changes, (std::vector<RealtimeNetworkAccess>{RealtimeNetworkAccess::blocked,
                                                            RealtimeNetworkAccess::allowed}));

    // A socket made while blocked waits for access before its first attempt.
    source->disconnect();
    source->setNetworkAccess(RealtimeNetworkAccess::blocked);
    source->connect(QStringLiteral("tok"));
    ASSERT_EQ(sockets.size(), 2u);
    // The socket is created at once, but its first attempt is held back.
    EXPECT_EQ(sockets[1]->connectCalls, 0);
    // Leaving the blocked state for unknown also lifts the hold, but here the attempt waits out
    // the back-off: none at 499 ms, one at 500 ms.
    source->setNetworkAccess(RealtimeNetworkAccess::unknown);
    clock.advance(499ms);
    EXPECT_EQ(sockets[1]->connectCalls, 0);
    clock.advance(1ms);
    EXPECT_EQ(sockets[1]->connectCalls, 1);

    // After disposal the state no longer moves and the stream has ended.
    auto ended = std::make_shared<bool>(false);
    // The third callback runs when the stream ends; the empty braces leave the error callback
    // unset.
    subscriptions.push_back(source->networkAccessChanges().listen([](RealtimeNetworkAccess) {}, {},
                                                                  [ended] { *ended = true; }));
    source->dispose();
    source->setNetworkAccess(RealtimeNetworkAccess::blocked);
    clock.flushMicrotasks();
    EXPECT_TRUE(*ended);
    // The last value set before disposal was unknown, and the blocked set afterwards is ignored.
    EXPECT_EQ(source->networkAccess(), RealtimeNetworkAccess::unknown);
    // Blocked, allowed, blocked, unknown: the same subscription lasted across both sockets, and
    // disposal added nothing.
    EXPECT_EQ(changes->size(), 4u);
}

TEST_F(RealtimeSourceTest, DisposeEndsEverythingOnce) {
    // One counter serves two streams, so 2 means that each ended once even though dispose is
    // called twice.
    auto ended = std::make_shared<int>(0);
    subscriptions.push_back(source->messages().listen([](const ChatMessage&) {}, {}, [ended] { ++*ended; }));
    subscriptions.push_back(source->callSignalEvents().listen([](const Json&) {}, {}, [ended] { ++*ended; }));
    SocketRecord& socket = connectAndOpen();
    socket.chattyDispose = true;  // what it says while going reaches nobody, nor throws

    source->dispose();
    source->dispose();
    clock.flushMicrotasks();
    EXPECT_EQ(*ended, 2);
    EXPECT_TRUE(socket.disposed);
    EXPECT_TRUE(socket.destroyed);

    // Neither connecting nor resuming may create a socket once the source is disposed; the one
    // counted is from before.
    source->connect(QStringLiteral("tok"));
    source->resumeConnection();
    EXPECT_EQ(sockets.size(), 1u);
}

// The socket's answer may come after the source is gone: the waiting caller was already told, and
// nothing of the source is touched.
TEST_F(RealtimeSourceTest, AnAcknowledgementAfterTheSourceIsGoneTouchesNothing) {
    connectAndOpen();
    // Holds the record directly, since its stored acknowledgement callback is invoked after the
    // source has been destroyed.
    const std::shared_ptr<SocketRecord> record = sockets.back();
    auto pending = source->emitWithAck(QStringLiteral("call:accept"), Json::object());
    ASSERT_EQ(record->acks.size(), 1u);

    source.reset();
    // Destroying the source settles the waiting request as a timeout, so the caller is not left
    // pending.
    EXPECT_EQ(outcome(pending), "timeout");
    EXPECT_TRUE(record->destroyed);
    record->acks[0](Json{{"ok", true}});
    // Runs well past the 10-second limit to trigger any timer left behind, and the outcome must
    // not change.
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(outcome(pending), "timeout");
    // The acknowledgement timer went with the source; one still queued could fire into a destroyed
    // object.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(RealtimeConnectFailure, Classification) {
    // A known code in data wins over the message: "unauthorized" with SERVICE_UNAVAILABLE counts
    // as unavailable. Codes are case-sensitive and data must be an object, otherwise the message
    // decides. A bare string is treated as the message, and whatever is not recognised, null
    // included, counts as transport.
    const struct {
        Json error;
        RealtimeConnectFailure expected;
    } cases[] = {
        {{{"message", "x"}, {"data", {{"code", "ACCOUNT_SUSPENDED"}}}}, RealtimeConnectFailure::suspended},
        {{{"message", "unauthorized"}, {"data", {{"code", "SERVICE_UNAVAILABLE"}}}}, RealtimeConnectFailure::unavailable},
        {{{"message", "unauthorized"}}, RealtimeConnectFailure::unauthorized},
        {{{"message", "x"}, {"data", {{"code", "UNAUTHORIZED"}}}}, RealtimeConnectFailure::unauthorized},
        {{{"message", "x"}, {"data", {{"code", "unauthorized"}}}}, RealtimeConnectFailure::transport},
        {{{"message", "x"}, {"data", "UNAUTHORIZED"}}, RealtimeConnectFailure::transport},
        {Json("unauthorized"), RealtimeConnectFailure::unauthorized},
        {Json("websocket error"), RealtimeConnectFailure::transport},
        {Json(), RealtimeConnectFailure::transport},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyConnectFailure(c.error), c.expected) << c.error.dump();
    }
    // The text form includes the type name as a prefix, not just the value.
    EXPECT_EQ(toString(RealtimeConnectFailure::suspended), QStringLiteral("RealtimeConnectFailure.suspended"));
}

}  // namespace
}  // namespace trivalo::conversations
