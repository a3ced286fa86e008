#pragma once

#include "core/network/api_client.h"
#include "features/conversations/domain/chat_map_point.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace trivalo::conversations {

// A named place around a chosen point, as the server's geocoder found it.
struct NearbyPlace {
    std::int64_t meters = 0;  // from the chosen point, rounded to whole metres
    QString name;             // trimmed, never empty
    ChatMapPoint point;       // no name attached

    friend bool operator==(const NearbyPlace&, const NearbyPlace&) = default;
};

namespace nearby_places {
QString path();
// Only the first answers count, whatever the list holds.
inline constexpr int maximumPlaces = 30;
inline const QString provider = QStringLiteral("openstreetmap");
}  // namespace nearby_places

// The places of a lookup answer, nearest first (equal distances keep the answer's order). An
// element that is not a usable place is skipped; an answer that is not from the expected
// geocoder, or holds no list, fails with FormatException.
std::vector<NearbyPlace> nearbyPlacesFromAnswer(const network::Json& answer);

// "999 m" below a kilometre, "1,2 km" from there on ("1.2 km" in English).
QString nearbyDistanceText(std::int64_t meters, bool english);

// Asks the server for the places around `point` (a session-bound write: nothing is sent once
// `isCurrent` answers false).
QCoro::Task<std::vector<NearbyPlace>> lookupNearbyPlaces(std::shared_ptr<network::ApiClient> client,
                                                         network::IsCurrent isCurrent, ChatMapPoint point);

}  // namespace trivalo::conversations
