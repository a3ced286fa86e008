/*
 * Runs the nearby places lookup through the network-backed API client against a development
 * server, so request, sign-in and parsing are exercised together. The fixture seeds a user and
 * puts her access token in the store that each client shares. The tests then steer the server's
 * map behaviour through its control route and check order, failure and the currency check.
 */
#include "features/conversations/application/nearby_places.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/api_exception.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

namespace trivalo::conversations {
namespace {

using Json = nlohmann::ordered_json;
using trivalo::testing::waitForTask;

class NearbyPlacesDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        // Must come before a lookup, since the client takes its credentials from this same store.
        tokens->setAccessToken(ana.accessToken);
    }

    std::shared_ptr<network::ApiClient> client() {
        return std::make_shared<network::HttpApiClient>(http, server.baseUrl(), async::systemClock(), tokens);
    }

    trivalo::testing::DevServer server;
    trivalo::testing::SeededUser ana;
    // Declared before http, which is built from it, and so destroyed after it.
    QNetworkAccessManager manager;
    std::shared_ptr<network::HttpClient> http = std::make_shared<network::NetworkHttpClient>(manager);
    std::shared_ptr<auth::InMemoryTokenStore> tokens = std::make_shared<auth::InMemoryTokenStore>();
};

// The seeded places around the demo's point, nearest first, each with its own point.
TEST_F(NearbyPlacesDevServerTest, TheLookupAnswersTheSeededPlacesNearestFirst) {
    const ChatMapPoint centre = *ChatMapPoint::fromCoordinates(-23.56162, -46.65602);
    const std::vector<NearbyPlace> places = waitForTask(lookupNearbyPlaces(client(), [] { return true; }, centre));
    // Stops the test here on a short answer, because front() on an empty vector is undefined.
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(places.front().name, QStringLiteral("Café Central"));
    EXPECT_EQ(places.front().meters, 0);
    // The centre is the café's own point, which is why its distance is 0.
    EXPECT_EQ(places.front().point, centre);
    // Neighbours may be equally far, so the check allows ties.
    for (std::size_t i = 1; i < places.size(); ++i) EXPECT_LE(places[i - 1].meters, places[i].meters);
    std::vector<QString> names;
    for (const NearbyPlace& place : places) names.push_back(place.name);
    EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("Padaria Bela Vista")), names.end());
}

// The places come from the open-data geocoder whatever serves the previews; a refused lookup fails.
TEST_F(NearbyPlacesDevServerTest, PreviewsFromAnotherProviderKeepThePlacesAndARefusalFails) {
    const ChatMapPoint centre = *ChatMapPoint::fromCoordinates(-23.56162, -46.65602);
    server.control("POST", QStringLiteral("/__dev/maps"), Json{{"provider", "google"}});
    EXPECT_FALSE(waitForTask(lookupNearbyPlaces(client(), [] { return true; }, centre)).empty());
    // Makes the server answer the nearby lookup with 503, which has to surface as an ApiException
    // and not as an empty list.
    server.control("POST", QStringLiteral("/__dev/maps"), Json{{"fail", {{"nearby", 503}}}});
    EXPECT_THROW(waitForTask(lookupNearbyPlaces(client(), [] { return true; }, centre)), network::ApiException);
    // A lookup that is no longer current sends nothing.
    server.control("POST", QStringLiteral("/__dev/maps"), Json{{"fail", Json::object()}});
    // The failure table has just been emptied, so the exception comes from the check that returns
    // false and not from the 503 set above.
    EXPECT_THROW(waitForTask(lookupNearbyPlaces(client(), [] { return false; }, centre)), network::ApiException);
}

}  // namespace
}  // namespace trivalo::conversations
