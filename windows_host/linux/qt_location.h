#pragma once

#include "host_clock.h"
#include "location/geolocation.h"

#include <QGeoPositionInfoSource>

#include <functional>
#include <memory>

class QQuickWindow;

namespace trivalo::host {

// A new position source, or null when the machine has none.
using PositionSourceFactory = std::function<std::unique_ptr<QGeoPositionInfoSource>()>;

// This machine's default source (the location service on the session's bus where there is one),
// named after the program's desktop entry, which the service's consent dialog shows.
PositionSourceFactory systemPositionSources();

// Shown and not minimised; a window without focus still counts.
bool isInFront(const QQuickWindow* window);

// The location channel's geolocation over Qt Positioning. Each access request and each locator
// takes a source of its own. The first update of a source is what asks the user for consent, so
// the access request is that update: a fix allows (and is kept for the position request that
// follows, within its maximum age), an access error denies. A source that is missing, closed or
// without any positioning method when asked for access is "unavailable", one that times out
// "timeout"; a locator whose source has lost every method is switched off ("disabled").
class QtLocationPlatform final : public location::LocationPlatform {
public:
    QtLocationPlatform(std::function<bool()> inFront, PositionSourceFactory sources, const Clock& clock);
    ~QtLocationPlatform() override;

    bool isInFront() override;
    std::unique_ptr<location::AccessRequest> requestAccess() override;
    std::unique_ptr<location::Geolocator> makeGeolocator() override;

    // How long the consent update may wait; the bridge's own deadline comes first.
    static constexpr int kAccessUpdateTimeoutMs = 30'000;

    struct LastFix;

private:
    std::unique_ptr<QGeoPositionInfoSource> newSource();

    std::function<bool()> _inFront;
    PositionSourceFactory _sources;
    const Clock& _clock;
    std::shared_ptr<LastFix> _lastFix;
};

}  // namespace trivalo::host
