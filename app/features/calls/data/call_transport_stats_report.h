#pragma once

#include "core/platform/encodable_value.h"

#include <QString>

namespace trivalo::calls {

// One entry of a peer connection's statistics, as the engine reports it.
struct CallTransportStatsReport {
    QString id;
    QString type;
    platform::EncodableMap values;

    // An "inbound-rtp" entry of audio or video that has received packets, bytes or (video only)
    // decoded frames. Only whole, finite, positive counts up to 2^53 - 1 count: engines report
    // some counters as doubles, and a text or a fraction is not a count.
    bool hasInboundMedia() const;
};

}  // namespace trivalo::calls
