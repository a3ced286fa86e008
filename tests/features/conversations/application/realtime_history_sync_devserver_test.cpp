/*
 * Runs the realtime bootstrap against a development server, with ana acting through plain REST
 * calls and rui as the signed-in client. The provider container carries rui's token and signed-in
 * state and points at the server's socket, while the history pass itself is replaced by a counter.
 * The test therefore measures how often a pass is asked for, not what a pass would fetch. The
 * connection has to be up before ana sends, because the final counts build on it.
 */
#include "features/conversations/application/history_realtime_bootstrap.h"
#include "features/conversations/application/realtime_providers.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "support/dev_server.h"
#include "support/fake_secure_store.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;

using trivalo::testing::waitUntil;

// Another member's message reaches a signed-in client as a history hint from the server, and the
// client's bootstrap asks the history for a pass: once for the connection, then for the hint and
// for the message itself.
TEST(RealtimeHistorySyncDevServer, AnotherClientsMessageArrivesThroughTheHistoryHint) {
    DevServer server;
    const SeededUser ana = server.seedUser(QStringLiteral("ana"));
    const SeededUser rui = server.seedUser(QStringLiteral("rui"));
    const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                       Json{{"recipientId", rui.id.toStdString()}}, ana.accessToken);
    ASSERT_LT(direct.status, 300) << direct.body.dump();
    const QString conversationId = QString::fromStdString(direct.body.at("id").get<std::string>());
    // Rui's history has been synchronised once: what follows is news to it.
    ASSERT_EQ(server.control("GET", QStringLiteral("/api/v1/history-sync/changes?limit=100&schemaVersion=3"),
                             nullptr, rui.accessToken)
                  .status,
              200);

    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    // Api mode is what switches on the local history and its connection; in local mode the
    // bootstrap asks for no pass and the first wait below would run out.
    environment.mode = config::AppRuntimeMode::api;
    environment.apiBaseUrl = server.baseUrl();
    environment.wsUrl = server.socketUrl();
    // Declared ahead of the container so that it outlives it: the request callback held there
    // refers to this counter.
    int requests = 0;
    state::ProviderContainer container({
        state::overrideWithValue(config::appEnvironmentProvider, environment),
        state::overrideWithValue(platform::clockProvider, &async::systemClock()),
        state::overrideWithValue(config::apiTokenStoreProvider,
                                 std::shared_ptr<auth::TokenStore>(
                                     std::make_shared<auth::InMemoryTokenStore>(rui.accessToken, std::nullopt))),
        state::overrideWithValue(auth::sessionSecureStoreProvider,
                                 std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())),
        state::overrideWithValue(auth::sessionAuthStateProvider, auth::AuthState::signedIn(rui.id, 1)),
        state::overrideWith(historySynchronizationRequestProvider, [&requests](state::Ref&) {
            return HistorySynchronizationRequest([&requests] { ++requests; });
        }),
    });
    // The listener does nothing itself; holding the subscription keeps the bootstrap alive, and
    // once it is released events no longer ask for a pass.
    const state::Subscription held =
        container.listen(authenticatedHistoryRealtimeBootstrapProvider, [](const auto&, const auto&) {});
    // Counted on the data source of the same container, so that the final check can tell the
    // hint's arrival apart from the passes asked for.
    int hints = 0;
    const async::ScopedSubscription hinted =
        container.read(remoteRealtimeDataSourceProvider)->historyChanged().listen([&hints](RealtimeSignal) { ++hints; });
    // Waiting here gives the later count a known start of 1; the hint and the message then add 1
    // each, which makes the 3 expected at the end.
    ASSERT_TRUE(waitUntil([&] { return requests == 1; })) << server.stderrTail().toStdString();

    const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                     Json{{"conversationId", conversationId.toStdString()}, {"clientId", "k-1"},
                                          {"content", "Oi, Rui"}},
                                     ana.accessToken);
    ASSERT_EQ(sent.status, 201) << sent.body.dump();
    ASSERT_TRUE(waitUntil([&] { return hints == 1 && requests == 3; }))
        << "hints " << hints << ", requests " << requests;
}

}  // namespace
}  // namespace trivalo::conversations
