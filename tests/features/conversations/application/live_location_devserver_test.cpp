/*
 * Runs a live location share end to end against a development server: one member sends positions
 * from a fake device while another reads the share over HTTP and gets its message over a socket.
 * The sender is the real controller with a real clock and network client; the device position is
 * the faked input. The order matters: the reader's socket must be connected before the share
 * starts, then the device moves, then the share stops. At each stage the server is asked what the
 * reader sees, and answers that arrive later are awaited with waitUntil or waitForTask.
 */
#include "features/conversations/application/live_location_controller.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QUuid>

#include <memory>
#include <vector>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using platform::ChatPosition;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// Where the fake device is: every fix answers the position of the moment.
struct FakeDevice {
    ChatPosition position;

    // Taking the shared pointer by value keeps a reference in the coroutine frame, so the device
    // stays alive for as long as the fix runs, even if the lambda that started it is gone.
    static QCoro::Task<ChatPosition> fix(std::shared_ptr<FakeDevice> device) { co_return device->position; }
    static QCoro::Task<void> cancel() { co_return; }

    static platform::ChatLocationOperations operations(const std::shared_ptr<FakeDevice>& device) {
        // The two lambdas fill the operations by position, fix first and cancel second. Both
        // ignore their arguments, so every requester gets the same device.
        return {[device](const void*, bool) { return fix(device); }, [](const void*) { return cancel(); }};
    }
};

// What the other member reads of the share.
Json readShare(DevServer& server, const SeededUser& reader, const QString& messageId) {
    const auto answer = server.control("GET", QStringLiteral("/api/v1/messages/%1/live-location").arg(messageId),
                                       nullptr, reader.accessToken);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body;
}

TEST(LiveLocationDevServer, AnotherMemberFollowsTheShareUntilItEnds) {
    DevServer server;
    const SeededUser ana = server.seedUser(QStringLiteral("ana"));
    const SeededUser bia = server.seedUser(QStringLiteral("bia"));
    const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                       Json{{"recipientId", bia.id.toStdString()}}, ana.accessToken);
    ASSERT_LT(direct.status, 300) << direct.body.dump();
    const QString conversationId = QString::fromStdString(direct.body.at("id").get<std::string>());

    // Bia's realtime connection, to see the share's message arrive.
    RemoteRealtimeDataSource::Dependencies realtime;
    realtime.socketUrl = server.socketUrl().toString();
    realtime.tokens = std::make_shared<auth::InMemoryTokenStore>(bia.accessToken, std::nullopt);
    realtime.clock = &async::systemClock();
    RemoteRealtimeDataSource biaRealtime(std::move(realtime));
    // Declared before the subscription that writes to it: locals are destroyed in reverse order,
    // so the listener goes before the vector does.
    std::vector<ChatMessage> arrived;
    const async::ScopedSubscription following =
        biaRealtime.messages().listen([&arrived](const ChatMessage& message) { arrived.push_back(message); });
    bool connected = false;
    const async::ScopedSubscription connecting =
        biaRealtime.connected().listen([&connected](RealtimeSignal) { connected = true; });
    // Connecting comes after both listeners are in place, so neither the connected signal nor an
    // early message can be missed.
    biaRealtime.connect(bia.accessToken);
    ASSERT_TRUE(waitUntil([&] { return connected; })) << server.stderrTail().toStdString();

    // Ana's sender, with a short cycle so the test need not wait half a minute per fix.
    QNetworkAccessManager network;
    auto api = std::make_shared<network::HttpApiClient>(
        std::make_shared<network::NetworkHttpClient>(network), server.baseUrl(), async::systemClock(),
        std::make_shared<auth::InMemoryTokenStore>(ana.accessToken, std::nullopt));
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{ana.id, 1}};
    auto device = std::make_shared<FakeDevice>(FakeDevice{{38.7223, -9.1393}});
    LiveLocationController::Dependencies d;
    d.api = api;
    d.userId = ana.id;
    d.session = life.guard();
    d.location = FakeDevice::operations(device);
    d.clock = &async::systemClock();
    d.interval = std::chrono::milliseconds(200);
    LiveLocationController sender(std::move(d));

    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const ChatMessage message = waitForTask(sender.start(clientId, conversationId, 15));
    EXPECT_EQ(message.clientId(), clientId);
    // The HTTP answer to start and the socket message travel separately, so the message may still
    // be on its way here. It is matched by the id that start returned.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(arrived.begin(), arrived.end(), [&](const ChatMessage& m) { return m.id() == message.id(); });
    })) << "the share's message reaches Bia";
    Json seen = readShare(server, bia, message.id());
    EXPECT_EQ(seen.at("status"), "active");
    EXPECT_EQ(seen.at("latitude"), 38.7223) << "the first fix";

    // Nothing tells the sender about the move: the next cycle has to ask the device and send what
    // it finds.
    device->position = {41.1579, -8.6291};
    ASSERT_TRUE(waitUntil([&] {
        const Json now = readShare(server, bia, message.id());
        // The 0.0 defaults make an answer without a position compare unequal, so polling goes on
        // instead of throwing as at() would.
        return now.value("latitude", 0.0) == 41.1579 && now.value("longitude", 0.0) == -8.6291;
    })) << "Bia follows Ana's fixes";
    // A lower bound, because the number of 200 ms cycles that have run by now depends on timing.
    EXPECT_GE(sender.state().value(conversationId).sequence, 1);
    EXPECT_FALSE(sender.state().value(conversationId).paused);

    waitForTask(sender.stop(conversationId));
    // The state is keyed by conversation; stopping removes the entry instead of leaving one marked
    // as stopped.
    EXPECT_TRUE(sender.state().isEmpty());
    seen = readShare(server, bia, message.id());
    EXPECT_EQ(seen.at("status"), "stopped");
    EXPECT_FALSE(seen.contains("latitude")) << "a stopped share shows no position";
    biaRealtime.dispose();
}

}  // namespace
}  // namespace trivalo::conversations
