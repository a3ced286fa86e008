/*
 * Opens a signed-in session in which the network, the clock and the secure store are fakes, put in
 * place through provider overrides. Tests derive from it, start work through session(), and then
 * answer the resulting request by its index in the order of sending. Queued work moves when the
 * clock is pumped or advanced, so a test decides exactly when an answer has arrived.
 */
#pragma once

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/fake_secure_store.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace trivalo::media::testing {

// A channel post's and a community post's media paths, and a status video's.
inline const QString channelVideo = QStringLiteral(
    "/api/v1/channels/0b7e2a4c-1f1d-4c3e-9a55-2f4d7c1e9b01/posts/7c9e6679-7425-40de-944b-e07fc1f90ae7/media");
inline const QString communityVideo =
    QStringLiteral("/api/v1/communities/posts/16fd2706-8baf-433b-82eb-8c7fada847da/media");
inline const QString statusVideo = QStringLiteral("/api/v1/statuses/886313e1-3b8a-5372-9b90-0c9aee199e5d/media");

// The heights go in as raw JSON: catalogueAnswer("[720, 360]", false) gives
// {"success":true,"data":{"heights":[720, 360],"preparing":false}}, so order and duplicates reach
// the parser as the test wrote them.
inline QByteArray catalogueAnswer(const QByteArray& heights, bool preparing) {
    return R"({"success":true,"data":{"heights":)" + heights + R"(,"preparing":)" +
           (preparing ? "true" : "false") + "}}";
}

// A signed-in session over a fake backend and a fake clock, as the app opens one.
class QualitySession {
public:
    QualitySession() {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.useRemoteApi = true;
        environment.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test/"));
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
        overrides.push_back(state::overrideWithValue(auth::sessionClockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider,
                                                     std::shared_ptr<platform::SecureStore>(secure)));
        overrides.push_back(
            state::overrideWithValue(config::httpClientProvider, std::shared_ptr<network::HttpClient>(http)));
        process = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // A catalogue fetch without an access token fails before sending, so the store is filled
        // before a session exists.
        process->read(config::apiTokenStoreProvider)->setAccessToken(QStringLiteral("access"));
        scope = std::make_unique<auth::SessionScope>(*process);
        scope->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
    }

    ~QualitySession() {
        // Open requests are failed and pumped first, so the work waiting on them ends while the
        // session still exists. The second pump runs what closing the scope has queued.
        http->failUnfinished();
        clock.pump();
        scope->close();
        clock.pump();
    }

    state::ProviderContainer& session() { return *scope->container(); }

    // Answers the request at `index` and lets the answer arrive.
    void answer(std::size_t index, int status, const QByteArray& body = {}) {
        http->at(index).answer(trivalo::testing::FakeHttpClient::reply(status, body));
        clock.pump();
    }

    // Declaration order matters: members go in reverse, so scope and process are destroyed before
    // the clock, to which the overrides hold a raw pointer.
    async::FakeClock clock;
    std::shared_ptr<trivalo::testing::FakeHttpClient> http = std::make_shared<trivalo::testing::FakeHttpClient>();
    std::shared_ptr<platform::FakeSecureStore> secure = std::make_shared<platform::FakeSecureStore>();
    std::unique_ptr<state::ProviderContainer> process;
    std::unique_ptr<auth::SessionScope> scope;
};

}  // namespace trivalo::media::testing
