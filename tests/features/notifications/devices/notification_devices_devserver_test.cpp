/*
 * Takes one installation's record through its life over real HTTP against a development backend:
 * absent, registered, found, revoked and absent again. The steps share one signed-in user and one
 * record id, so each depends on the state the step before it left on the server. The stored
 * preferences are read back by a direct request, next to the client's own calls.
 */
#include "features/notifications/data/notification_devices.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/api_exception.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

namespace trivalo::notifications {
namespace {

using trivalo::testing::waitForTask;

// The device records against the development backend: what the client sends is what the server
// accepts, and what it answers is what the client reads.
TEST(NotificationDevicesDevServer, RegistersFindsAndRevokesThisInstallationsRecord) {
    trivalo::testing::DevServer server;
    const trivalo::testing::SeededUser ana = server.seedUser(QStringLiteral("ana"));
    // QNetworkAccessManager cannot be copied, so the HTTP client works on this very object.
    // Declared before the clients, it is destroyed after them.
    QNetworkAccessManager manager;
    auto tokens = std::make_shared<auth::InMemoryTokenStore>();
    tokens->setAccessToken(ana.accessToken);
    auto client = std::make_shared<network::HttpApiClient>(std::make_shared<network::NetworkHttpClient>(manager),
                                                           server.baseUrl(), async::systemClock(), tokens);
    NotificationDevices devices(client);
    const QString installation = QStringLiteral("3f2b8c1e-5d4a-4b6f-9e7d-1a2b3c4d5e6f");

    EXPECT_EQ(waitForTask(devices.findActive(installation)), std::nullopt);
    const nlohmann::ordered_json options{{"messages", true}, {"calls", false}, {"quietUntil", "0"}};
    const QString id = waitForTask(devices.registerDevice(
        installation, QStringLiteral("https://push.example/channel/abcdef"), QStringLiteral("granted"), std::nullopt,
        [] { return true; }, QStringLiteral("pt"), options));
    EXPECT_EQ(id.size(), 24);
    EXPECT_EQ(waitForTask(devices.findActive(installation)), std::optional<QString>(id));

    // The client hands back only the record's id, so the list is fetched directly to see the
    // preferences as the server kept them.
    const trivalo::testing::DevServerResponse listed =
        server.control("GET", QStringLiteral("/api/v1/notification-devices?limit=100"), nullptr, ana.accessToken);
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body["items"][0]["preferences"], options) << "the server dropped the preferences";

    waitForTask(devices.revoke(id));
    EXPECT_EQ(waitForTask(devices.findActive(installation)), std::nullopt);
    // Revoked again, or never known: both count as gone.
    waitForTask(devices.revoke(id));
    // This id has the 24 hex digits of a real one, so the client does not refuse it as malformed
    // and the server has to answer.
    waitForTask(devices.revoke(QStringLiteral("0123456789abcdef01234567")));
}

}  // namespace
}  // namespace trivalo::notifications
