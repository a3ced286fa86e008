/*
 * Decides whether a statistics entry proves that media has arrived, by checking its type and media
 * kind first and then looking for one usable counter.
 */
#include "features/calls/data/call_transport_stats_report.h"

#include <cmath>
#include <cstdint>

namespace trivalo::calls {

namespace {

// Beyond this a double no longer tells neighbouring integers apart: 2^53 and 2^53 + 1 read as the
// same number.
constexpr int64_t maxSafeInteger = 9007199254740991;

bool isPositiveCount(const platform::EncodableValue& value) {
    if (const int64_t* whole = value.getIf<int64_t>()) {
        return *whole > 0 && *whole <= maxSafeInteger;
    }
    if (const double* number = value.getIf<double>()) {
        return std::isfinite(*number) && *number > 0 && *number <= static_cast<double>(maxSafeInteger) &&
               std::trunc(*number) == *number;
    }
    return false;
}

}  // namespace

bool CallTransportStatsReport::hasInboundMedia() const {
    const platform::EncodableValue* kindValue = values.find(QStringLiteral("kind"));
    // The fallback applies only when "kind" is absent; a "kind" that is present but not a text is
    // not replaced and makes the answer false.
    if (!kindValue) {
        kindValue = values.find(QStringLiteral("mediaType"));
    }
    const QString* kind = kindValue ? kindValue->getIf<QString>() : nullptr;
    if (type != QLatin1String("inbound-rtp") || !kind ||
        (*kind != QLatin1String("audio") && *kind != QLatin1String("video"))) {
        return false;
    }
    return isPositiveCount(values.value(QStringLiteral("packetsReceived"))) ||
           isPositiveCount(values.value(QStringLiteral("bytesReceived"))) ||
           (*kind == QLatin1String("video") && isPositiveCount(values.value(QStringLiteral("framesDecoded"))));
}

}  // namespace trivalo::calls
