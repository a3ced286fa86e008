#pragma once

#include "host_clock.h"
#include "host_message.h"
#include "location/geolocation.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace trivalo::host {
class NativeWindow;
}

namespace trivalo::host::location {

// Where the answer of one location call goes: exactly one of the two, once.
class LocationReply {
public:
    virtual ~LocationReply() = default;
    virtual void success(const GeoPoint& point) = 0;
    // One of "busy", "cancelled", "timeout", "denied", "unavailable", "disabled".
    virtual void error(std::string_view code) = 0;
};

// The app's error code for a result code of the geolocation service.
std::string_view errorCodeFor(int32_t result);

// Takes one position fix at a time for the location channel, on the main window's thread. The
// service's operations are polled from a window timer, never waited for, and every request ends
// by a deadline on the host clock. A request starts only while the window is in front; after the
// consent prompt it goes on only once the window is in front again; minimising or hiding the
// window cancels it at any stage.
class Locator {
public:
    static constexpr int kPollPeriodMs = 120;
    static constexpr int64_t kDeadlineMs = 30'000;
    static constexpr int64_t kMaximumAgeMs = 5'000;
    static constexpr int64_t kPositionTimeoutMs = 25'000;

    Locator(NativeWindow& window, const Clock& clock, std::unique_ptr<LocationPlatform> platform);
    // A call still waiting is answered "cancelled".
    ~Locator();
    Locator(const Locator&) = delete;
    Locator& operator=(const Locator&) = delete;

    // With the consent prompt.
    void currentPosition(std::unique_ptr<LocationReply> reply) { start(true, std::move(reply)); }
    // Without it: only after a `currentPosition` of this process was allowed.
    void positionIfAuthorized(std::unique_ptr<LocationReply> reply) { start(false, std::move(reply)); }
    // Answers a waiting call "cancelled"; nothing happens when none waits.
    void cancel() { fail("cancelled"); }

    // Consumes only its own poll timer.
    bool handleWindowMessage(const HostMessage& message);

    bool isBusy() const { return _pending != nullptr; }

private:
    void start(bool prompt, std::unique_ptr<LocationReply> reply);
    void startPosition();
    void poll();
    void fail(std::string_view code);
    void stop();

    NativeWindow& _window;
    const Clock& _clock;
    std::unique_ptr<LocationPlatform> _platform;

    std::unique_ptr<LocationReply> _pending;
    // Set by the first access request that was allowed; no request clears it.
    bool _authorisedOnce = false;
    int64_t _deadlineMs = 0;
    std::unique_ptr<AccessRequest> _access;
    std::unique_ptr<Geolocator> _geolocator;
    std::unique_ptr<PositionRequest> _position;
};

}  // namespace trivalo::host::location
