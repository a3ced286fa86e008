#pragma once

#include <cstdint>
#include <exception>
#include <memory>

namespace trivalo::host::location {

// What the location bridge expects of the system's geolocation service, in the shape the
// Windows one has: an access request and one position request per locator, each an operation
// that the bridge polls for its status and never waits for. Failures carry the system's result
// code, which the bridge turns into the app's error codes.

// The result codes the bridge tells apart; every other one is "unavailable".
inline constexpr int32_t kAccessDeniedResult = static_cast<int32_t>(0x80070005);
inline constexpr int32_t kTimeoutResult = static_cast<int32_t>(0x800705B4);
// What a layer reports when the service or its source cannot be had at all.
inline constexpr int32_t kClassNotRegisteredResult = static_cast<int32_t>(0x80040154);
// A failure without a more precise code.
inline constexpr int32_t kFailedResult = static_cast<int32_t>(0x80004005);

// Thrown by any call below that the system refused; `result` is its result code.
class GeolocationError : public std::exception {
public:
    explicit GeolocationError(int32_t result) : _result(result) {}
    int32_t result() const { return _result; }
    const char* what() const noexcept override { return "geolocation failed"; }

private:
    int32_t _result;
};

// The values are the system's own.
enum class OperationStatus : int32_t { Started = 0, Completed = 1, Canceled = 2, Error = 3 };
enum class AccessStatus : int32_t { Unspecified = 0, Allowed = 1, Denied = 2 };
enum class LocationStatus : int32_t {
    Ready = 0,
    Initializing = 1,
    NoData = 2,
    Disabled = 3,
    NotInitialized = 4,
    NotAvailable = 5
};

// A fix's point in degrees.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// One running request. `status` may be asked as often as the bridge likes; the result is read
// only once the status is no longer Started, and throws GeolocationError when the operation
// ended in error or was cancelled.
template <typename Result>
class Operation {
public:
    virtual ~Operation() = default;
    virtual OperationStatus status() = 0;
    virtual Result result() = 0;
    // Asks a running operation to stop; it ends as Canceled. May throw.
    virtual void cancel() = 0;
};

using AccessRequest = Operation<AccessStatus>;
using PositionRequest = Operation<GeoPoint>;

// One locator object of the service: its status, and a position request.
class Geolocator {
public:
    virtual ~Geolocator() = default;
    virtual LocationStatus locationStatus() = 0;
    // A fix no older than `maximumAgeMs`, given up by the service after `timeoutMs`.
    virtual std::unique_ptr<PositionRequest> position(int64_t maximumAgeMs, int64_t timeoutMs) = 0;
};

// The machine's geolocation service and the main window's front state.
class LocationPlatform {
public:
    virtual ~LocationPlatform() = default;
    // The main window is shown and not minimised. Focus alone does not count: a window that is
    // on screen but not focused is still in front for the app.
    virtual bool isInFront() = 0;
    // May show the system's consent prompt.
    virtual std::unique_ptr<AccessRequest> requestAccess() = 0;
    virtual std::unique_ptr<Geolocator> makeGeolocator() = 0;
};

}  // namespace trivalo::host::location
