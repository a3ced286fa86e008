#pragma once

// Two people signed in against the development backend, each device with its own REST client and
// its own realtime connection, as the app holds them. No media: the tests follow the calls' records,
// endpoints, signals and credentials only.

#include "core/async/clock.h"
#include "core/async/stream.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <memory>
#include <vector>

namespace trivalo::calls::testing {

using formatting::Json;
using trivalo::testing::DevServer;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

inline QString text(const Json& json) { return QString::fromStdString(json.get<std::string>()); }

// One device: a sign-in session with its REST client and realtime connection, and every raw call
// event its connection heard.
struct CallDevice {
    CallDevice(const DevServer& server, QString userId, const QString& accessToken)
        : userId(std::move(userId)),
          tokens(std::make_shared<auth::InMemoryTokenStore>(accessToken, std::nullopt)),
          http(std::make_shared<network::NetworkHttpClient>(manager)),
          api(std::make_shared<network::HttpApiClient>(http, server.baseUrl(), async::systemClock(), tokens)) {
        conversations::RemoteRealtimeDataSource::Dependencies dependencies;
        dependencies.socketUrl = server.socketUrl().toString();
        dependencies.tokens = tokens;
        dependencies.clock = &async::systemClock();
        // A device the backend dropped is back in a moment, so a test need not wait out the back-off.
        dependencies.retryDelay = [](int) { return std::chrono::milliseconds(200); };
        realtime = std::make_shared<conversations::RemoteRealtimeDataSource>(std::move(dependencies));
        record(realtime->callInvitedEvents(), invited);
        record(realtime->callUpdatedEvents(), updated);
        record(realtime->callMediaStateEvents(), mediaStates);
        record(realtime->callSignalEvents(), signalEvents);
        record(realtime->callSignalPairReadyEvents(), pairReady);
        record(realtime->callPeerRecoveryRequestedEvents(), recoveryRequested);
        record(realtime->callEndpointReadyEvents(), endpointReady);
        subscriptions.push_back(realtime->connected().listen([this](auto) { ++connects; }));
        subscriptions.push_back(realtime->disconnected().listen([this](auto) { ++disconnects; }));
        realtime->connect(accessToken);
    }

    ~CallDevice() {
        subscriptions.clear();
        realtime->dispose();
    }

    // The acknowledgement of one call request (its first argument).
    Json request(const QString& event, Json payload) {
        return waitForTask(awaited(realtime->emitWithAck(event, std::move(payload))));
    }

    // A REST call as the app sends it; → the decoded body (a refusal throws ApiException).
    Json post(const QString& path, std::optional<Json> body = std::nullopt) {
        return waitForTask(api->post(path, network::PostOptions{true, std::move(body)})).data;
    }
    Json get(const QString& path) { return waitForTask(api->get(path)).data; }

    static QCoro::Task<Json> awaited(async::Future<Json> future) { co_return co_await future; }

    void record(async::Stream<Json> stream, std::vector<Json>& into) {
        subscriptions.push_back(stream.listen([&into](const Json& payload) { into.push_back(payload); }));
    }

    QString userId;
    QNetworkAccessManager manager;
    std::shared_ptr<auth::InMemoryTokenStore> tokens;
    std::shared_ptr<network::HttpClient> http;
    std::shared_ptr<network::HttpApiClient> api;
    std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime;
    std::vector<async::ScopedSubscription> subscriptions;
    std::vector<Json> invited, updated, mediaStates, signalEvents, pairReady, recoveryRequested, endpointReady;
    int connects = 0;
    int disconnects = 0;
};

// Ana and Bia, signed in with e-mail codes; Bia may open a second device.
class CallDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        anaId = server.seedUser(QStringLiteral("ana"), {{"email", "ana@calls.test"}, {"name", "Ana"}}).id;
        biaId = server.seedUser(QStringLiteral("bia"), {{"email", "bia@calls.test"}, {"name", "Bia"}}).id;
        ana = &openDevice(anaId, QStringLiteral("ana@calls.test"));
        bia = &openDevice(biaId, QStringLiteral("bia@calls.test"));
    }

    void TearDown() override {
        devices.clear();
    }

    CallDevice& openDevice(const QString& userId, const QString& email) {
        devices.push_back(std::make_unique<CallDevice>(server, userId, server.signInWithEmailCode(email)));
        CallDevice& device = *devices.back();
        EXPECT_TRUE(waitUntil([&] { return device.connects >= 1; })) << server.stderrTail().toStdString();
        return device;
    }

    // The backend's session (device) id of a device, found by its access token.
    QString sessionIdOf(const CallDevice& device) {
        const auto state = server.control("GET", QStringLiteral("/__dev/state"));
        for (const Json& session : state.body.at("sessions")) {
            if (session.value("accessToken", "") == device.tokens->accessToken()->toStdString()) {
                return text(session.at("id"));
            }
        }
        ADD_FAILURE() << "no session for the device's token";
        return {};
    }

    Json control(const QString& path, const Json& body) {
        const auto answer = server.control("POST", path, body);
        EXPECT_LT(answer.status, 300) << path.toStdString() << ": " << answer.body.dump();
        return answer.body;
    }

    DevServer server;
    QString anaId;
    QString biaId;
    std::vector<std::unique_ptr<CallDevice>> devices;
    // Each one's first device.
    CallDevice* ana = nullptr;
    CallDevice* bia = nullptr;
};

}  // namespace trivalo::calls::testing
