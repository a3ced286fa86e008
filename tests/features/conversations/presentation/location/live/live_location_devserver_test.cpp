/*
 * Runs the live-location card against a development server, over real HTTP and on the system
 * clock. Ana is played by direct control calls with her token, while Bia's side is a
 * LiveLocationDetailsModel whose environment is fake except for its network client. Each step
 * changes the share on the server and then waits for the card to learn of it through its own
 * reads, so the steps build on one another and must keep their order.
 */
#include "live_location_test_support.h"

#include "core/async/scheduler.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <QNetworkAccessManager>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>

namespace trivalo::conversations::testing {
namespace {

using namespace std::chrono_literals;
using DevJson = nlohmann::ordered_json;
using ::trivalo::testing::waitUntil;

// Throws a type error when the value is not a JSON string, so a malformed reply fails the test
// here.
QString text(const DevJson& value) { return QString::fromStdString(value.get<std::string>()); }

// Ana shares her live location with Bia through the backend as the sender does (create, then
// rising fixes); Bia's card reads each new position on its ticks and ends once the backend says
// the share expired.
TEST(LiveLocationDevServerTest, ThePeersCardFollowsTheSendersFixesAndEndsWithTheShare) {
    ::trivalo::testing::DevServer server;
    const ::trivalo::testing::SeededUser ana = server.seedUser(QStringLiteral("ana"));
    const ::trivalo::testing::SeededUser bia = server.seedUser(QStringLiteral("bia"));

    const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                       DevJson{{"recipientId", bia.id.toStdString()}}, ana.accessToken);
    ASSERT_LT(direct.status, 300) << direct.body.dump();
    // The body may come wrapped in "data" or bare. The reference points into `direct`, which lives
    // to the end of the test.
    const DevJson& conversation = direct.body.contains("data") ? direct.body["data"] : direct.body;
    const QString conversationId = text(conversation["id"]);

    const auto created = server.control(
        "POST", QStringLiteral("/api/v1/conversations/") + conversationId + QStringLiteral("/live-locations"),
        DevJson{{"clientId", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                {"durationMinutes", 15},
                {"latitude", -23.5505},
                {"longitude", -46.6333}},
        ana.accessToken);
    ASSERT_EQ(created.status, 201) << created.body.dump();
    const DevJson& message = created.body.contains("data") ? created.body["data"] : created.body;
    const ChatMessage live = ChatMessage::fromJson(message);
    // The expiry is dereferenced when the card gets its message, so the test cannot go on without
    // one.
    ASSERT_TRUE(live.liveLocationExpiresAt());

    // Declared before the client and the card, so that it is destroyed after both.
    QNetworkAccessManager manager;
    auto tokens = std::make_shared<auth::InMemoryTokenStore>();
    tokens->setAccessToken(bia.accessToken);
    FakeLiveLocations biaSide(async::systemClock());
    // Replaces the fake's default user "me"; the share counts as someone else's because Ana's id
    // differs from this one.
    biaSide.identity = auth::AuthenticatedSessionIdentity{bia.id, 1};
    // With `server` set, apiClient() returns this client instead of the held one, and the card's
    // reads reach the server with Bia's token.
    biaSide.server = std::make_shared<network::HttpApiClient>(std::make_shared<network::NetworkHttpClient>(manager),
                                                              server.baseUrl(), async::systemClock(), tokens);

    LiveLocationDetailsModel card;
    card.setEnvironment(&biaSide);
    card.setMessage({live.id(), live.conversationId(), live.senderId(), live.createdAt().toDateTime(),
                     live.liveLocationExpiresAt()->toDateTime(), std::nullopt});
    card.appear();
    // No window draws frames here, so the queued frame callbacks are run by hand.
    async::flushFrameCallbacks();
    EXPECT_FALSE(card.revealed()) << "Ana's share is not Bia's own";
    EXPECT_EQ(card.status(), QStringLiteral("15 minutos"));
    EXPECT_EQ(card.title(), QStringLiteral("Localização"));

    card.reveal();
    // Waits for whichever outcome comes first, so that an error or an early end is reported by the
    // checks below instead of using up the wait.
    ASSERT_TRUE(waitUntil([&] { return card.position() || !card.notice().isEmpty() || card.ended(); }));
    ASSERT_EQ(card.notice(), QString());
    ASSERT_FALSE(card.ended());
    EXPECT_EQ(card.position(), ChatMapPoint::fromCoordinates(-23.5505, -46.6333));

    const auto fix = server.control("PUT", QStringLiteral("/api/v1/messages/") + live.id() + QStringLiteral("/live-location"),
                                    DevJson{{"latitude", -22.9068}, {"longitude", -43.1729}, {"sequence", 1}},
                                    ana.accessToken);
    ASSERT_EQ(fix.status, 200) << fix.body.dump();
    // The card is not told about the fix: the new position shows up only after its next read,
    // which the wait has to cover.
    ASSERT_TRUE(waitUntil([&] { return card.position() == ChatMapPoint::fromCoordinates(-22.9068, -43.1729); }, 40s))
        << card.notice().toStdString();

    // Ends the 15-minute share at once on the server; the card still has to discover it by
    // reading.
    const auto expire = server.control("POST", QStringLiteral("/__dev/live-locations"),
                                       DevJson{{"messageId", live.id().toStdString()}, {"expireNow", true}});
    ASSERT_EQ(expire.status, 200) << expire.body.dump();
    ASSERT_TRUE(waitUntil([&] { return card.ended(); }, 40s)) << card.notice().toStdString();
    EXPECT_FALSE(card.position());
    EXPECT_EQ(card.subtitle(), QStringLiteral("Compartilhamento encerrado"));
}

}  // namespace
}  // namespace trivalo::conversations::testing
