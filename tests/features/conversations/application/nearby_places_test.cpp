/*
 * Checks how a geocoder answer becomes a list of places and how a distance is worded, without any
 * network. A malformed envelope fails as a whole, while a malformed element inside a good envelope
 * is just left out. The helpers build answers from raw JSON values, so each test can break one
 * part and keep the rest valid.
 */
#include "features/conversations/application/nearby_places.h"

#include "base/json_reading.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using network::Json;

// Takes Json for each field instead of text and numbers, so that a test can pass a value of the
// wrong type.
Json place(const Json& name, const Json& latitude, const Json& longitude, const Json& distance) {
    // The JSON library reads a braced list of pairs that each start with a string as an object,
    // not as an array.
    return Json{{"name", name}, {"latitude", latitude}, {"longitude", longitude}, {"distanceMeters", distance}};
}

Json answer(Json places, const char* provider = "openstreetmap") {
    return Json{{"provider", provider}, {"places", std::move(places)}};
}

std::vector<QString> names(const std::vector<NearbyPlace>& places) {
    std::vector<QString> out;
    // Joins name and metres, as in "Livraria@1000", so one comparison covers order, names and
    // rounding.
    for (const NearbyPlace& p : places) out.push_back(p.name + QLatin1Char('@') + QString::number(p.meters));
    return out;
}

TEST(NearbyPlaces, AnswersThatAreNotAListOfTheGeocoderFail) {
    // The place itself is usable, so a failure below can only be due to the envelope: its
    // provider, its places or its outer type.
    const Json valid = Json::array({place("Café Central", -23.56, -46.65, 10)});
    const Json failures[] = {
        answer(valid, "google"),
        Json{{"places", valid}},
        answer(Json::object()),
        Json{{"provider", "openstreetmap"}},
        Json::array({valid}),
        Json(nullptr),
    };
    for (const Json& failure : failures) {
        EXPECT_THROW(nearbyPlacesFromAnswer(failure), formatting::FormatException) << failure.dump();
    }
}

TEST(NearbyPlaces, UnusableElementsAreSkippedAndTheRestSortedByDistance) {
    const Json places = Json::array({
        place("  Padaria Bela Vista ", -23.5625, -46.65475, 310.4),
        place("   ", -23.56, -46.65, 5),                 // blank name
        place("Norte", 91, 0, 5),                        // no point on earth
        place("Oeste", 0, -180.5, 5),
        place(12, -23.56, -46.65, 5),                    // a name that is no text
        place("Texto", "-23.56", -46.65, 5),             // a coordinate that is no number
        place("Longe", -23.56, -46.65, -1),              // negative distance
        Json("Café"),                                    // no object
        place("Café Central", -23.56162, -46.65602, 0.4),
        place("Praça das Flores", -23.5598, -46.6579, 310),
        place("Livraria", -23.5642, -46.6525, 999.6),
        place("Parque", 0, 0, 1234),                     // integers are numbers too
    });
    const std::vector<NearbyPlace> found = nearbyPlacesFromAnswer(answer(places));
    // Distances are rounded before sorting: 0.4 becomes 0, 999.6 becomes 1000, and 310.4 becomes
    // 310. Padaria Bela Vista therefore ties with Praça das Flores and stays ahead of it; sorted
    // by the raw values, 310 would come before 310.4. The name also loses its outer spaces.
    const std::vector<QString> expected{QStringLiteral("Café Central@0"), QStringLiteral("Padaria Bela Vista@310"),
                                        QStringLiteral("Praça das Flores@310"), QStringLiteral("Livraria@1000"),
                                        QStringLiteral("Parque@1234")};
    EXPECT_EQ(names(found), expected);  // equal distances keep the answer's order
    EXPECT_EQ(found[0].point, *ChatMapPoint::fromCoordinates(-23.56162, -46.65602));
    EXPECT_FALSE(found[0].point.placeName());
}

TEST(NearbyPlaces, OnlyTheFirstThirtyElementsCount) {
    Json places = Json::array();
    // Distances fall as the index grows: Local 0 is at 40, Local 29 at 11 and Local 39 at 1.
    // Sorting before cutting to thirty would put Local 39 in front.
    for (int i = 0; i < 40; ++i) places.push_back(place("Local " + std::to_string(i), 0, 0, 40 - i));
    const std::vector<NearbyPlace> found = nearbyPlacesFromAnswer(answer(places));
    ASSERT_EQ(found.size(), 30u);
    EXPECT_EQ(found.front().name, QStringLiteral("Local 29"));  // the nearest of the first 30
    EXPECT_EQ(found.back().name, QStringLiteral("Local 0"));
}

TEST(NearbyPlaces, DistanceText) {
    struct Case {
        std::int64_t meters;
        const char* portuguese;
        const char* english;
    };
    // The unit changes at exactly 1000 metres, and kilometres keep one decimal even when it is
    // zero. 1234 gives 1.2, with a comma in Portuguese.
    const Case cases[] = {
        {0, "0 m", "0 m"},
        {999, "999 m", "999 m"},
        {1000, "1,0 km", "1.0 km"},
        {1234, "1,2 km", "1.2 km"},
        {25400, "25,4 km", "25.4 km"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearbyDistanceText(c.meters, false), QString::fromUtf8(c.portuguese)) << c.meters;
        EXPECT_EQ(nearbyDistanceText(c.meters, true), QString::fromUtf8(c.english)) << c.meters;
    }
}

}  // namespace
}  // namespace trivalo::conversations
