/*
 * Turns a chosen map point into a list of named places by posting its coordinates and parsing the
 * answer. lookupNearbyPlaces sends the request and hands the JSON to nearbyPlacesFromAnswer, which
 * throws when the answer as a whole is unusable but drops single bad elements through placeFrom.
 * The distance text is made separately, from the same rounded metres that the list is sorted by.
 */
#include "features/conversations/application/nearby_places.h"

#include "base/json_reading.h"

#include <algorithm>
#include <cmath>

namespace trivalo::conversations {

namespace nearby_places {
QString path() { return QStringLiteral("/api/v1/maps/nearby"); }
}  // namespace nearby_places

namespace {

const QString invalidAnswer = QStringLiteral("Invalid nearby places.");

// Beyond any distance on the earth: keeps the rounding inside the integer's range.
constexpr double farthest = 1e9;

// The members are looked up before any is tested, so each must be compared with end() before it is
// dereferenced, and its type checked before it is converted: a wrong type then skips this element
// instead of failing the whole answer.
std::optional<NearbyPlace> placeFrom(const network::Json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto name = element.find("name");
    const auto latitude = element.find("latitude");
    const auto longitude = element.find("longitude");
    const auto distance = element.find("distanceMeters");
    if (name == element.end() || !name->is_string()) return std::nullopt;
    for (const auto& number : {latitude, longitude, distance}) {
        if (number == element.end() || !number->is_number()) return std::nullopt;
    }
    const std::optional<ChatMapPoint> point =
        ChatMapPoint::fromCoordinates(latitude->get<double>(), longitude->get<double>());
    if (!point) return std::nullopt;
    // Trimmed before the test, so a name of nothing but spaces counts as empty and drops the
    // place.
    const QString trimmed = QString::fromStdString(name->get<std::string>()).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const double meters = distance->get<double>();
    if (!std::isfinite(meters) || meters < 0) return std::nullopt;
    // 12.5 becomes 13, and 4e12 is first cut to 1000000000.
    return NearbyPlace{std::llround(std::min(meters, farthest)), trimmed, *point};
}

}  // namespace

std::vector<NearbyPlace> nearbyPlacesFromAnswer(const network::Json& answer) {
    if (!answer.is_object()) throw formatting::FormatException(invalidAnswer);
    const auto provider = answer.find("provider");
    const auto places = answer.find("places");
    if (provider == answer.end() || !provider->is_string() ||
        QString::fromStdString(provider->get<std::string>()) != nearby_places::provider) {
        throw formatting::FormatException(invalidAnswer);
    }
    if (places == answer.end() || !places->is_array()) throw formatting::FormatException(invalidAnswer);
    std::vector<NearbyPlace> found;
    // The limit counts elements before they are checked: of 40 elements with 5 unusable among the
    // first 30, 25 places remain, and the last 10 do not fill the gap.
    const std::size_t considered = std::min<std::size_t>(places->size(), nearby_places::maximumPlaces);
    for (std::size_t i = 0; i < considered; ++i) {
        if (std::optional<NearbyPlace> place = placeFrom((*places)[i])) found.push_back(std::move(*place));
    }
    // Compares rounded metres, so 12.4 followed by 12.1 are both 12 and stay in that order.
    std::stable_sort(found.begin(), found.end(),
                     [](const NearbyPlace& a, const NearbyPlace& b) { return a.meters < b.meters; });
    return found;
}

QString nearbyDistanceText(std::int64_t meters, bool english) {
    if (meters < 1000) return QString::number(meters) + QStringLiteral(" m");
    // QString::number writes a point whatever the locale, so only the other case needs the
    // replacement: 1000 gives "1,0 km", 1234 gives "1,2 km".
    QString kilometres = QString::number(double(meters) / 1000.0, 'f', 1);
    if (!english) kilometres.replace(QLatin1Char('.'), QLatin1Char(','));
    return kilometres + QStringLiteral(" km");
}

QCoro::Task<std::vector<NearbyPlace>> lookupNearbyPlaces(std::shared_ptr<network::ApiClient> client,
                                                         network::IsCurrent isCurrent, ChatMapPoint point) {
    const network::Json body{{"latitude", point.latitude()}, {"longitude", point.longitude()}};
    auto posting = network::postForCurrentSession(*client, nearby_places::path(), std::move(isCurrent), body);
    const network::ApiResponse<network::Json> answer = co_await posting;
    co_return nearbyPlacesFromAnswer(answer.data);
}

}  // namespace trivalo::conversations
