/*
 * Reaches the Windows geolocator and wraps its asynchronous calls as operations the caller polls.
 * Access and position requests return at once with a running operation; the caller watches
 * status() and reads result() once it has finished. Failed system calls become GeolocationError
 * through check(), except in the destructor, which must not throw.
 */
#include "winrt_location_platform.h"

#include "winrt_geolocation.h"
#include "winrt_support.h"

#include <utility>

namespace trivalo::host::win32 {
namespace {

using Microsoft::WRL::ComPtr;

// Only negative codes throw; a success code such as S_FALSE passes.
void check(HRESULT result) {
    if (FAILED(result)) throw location::GeolocationError(static_cast<int32_t>(result));
}

constexpr INT64 kTicksPerMs = 10'000;

// One running operation of the geolocator and its typed results.
template <typename Result, typename Raw>
class WinRtOperation : public location::Operation<Result> {
public:
    // The status interface is a separate view of the same operation, so it has to be queried; if
    // that fails, the constructor throws and the operation is released.
    explicit WinRtOperation(ComPtr<rt::IAsyncOperation<Raw>> operation) : _operation(std::move(operation)) {
        check(_operation.As(&_info));
    }
    ~WinRtOperation() override {
        // Starting from Started means Close is called only when the system has really reported an
        // end.
        rt::AsyncStatus status = rt::AsyncStatus::Started;
        // A finished operation gives its resources back; a running one was cancelled already.
        if (SUCCEEDED(_info->get_Status(&status)) && status != rt::AsyncStatus::Started) _info->Close();
    }

    location::OperationStatus status() override {
        rt::AsyncStatus status = rt::AsyncStatus::Started;
        check(_info->get_Status(&status));
        return status;
    }
    Result result() override {
        if (status() == location::OperationStatus::Error) {
            HRESULT error = E_FAIL;
            check(_info->get_ErrorCode(&error));
            // An operation in error always throws here: if the reported code is itself a success
            // code, E_FAIL takes its place, so control never reaches GetResults.
            check(FAILED(error) ? error : E_FAIL);
        }
        Raw raw{};
        check(_operation->GetResults(&raw));
        return convert(std::move(raw));
    }
    void cancel() override { check(_info->Cancel()); }

protected:
    // Turns the system's raw result into the core's type. When Raw is an interface pointer, the
    // override also takes over the reference it carries.
    virtual Result convert(Raw raw) = 0;

private:
    ComPtr<rt::IAsyncOperation<Raw>> _operation;
    ComPtr<rt::IAsyncInfo> _info;
};

class AccessOperation final : public WinRtOperation<location::AccessStatus, rt::GeolocationAccessStatus> {
public:
    using WinRtOperation::WinRtOperation;

private:
    location::AccessStatus convert(rt::GeolocationAccessStatus raw) override { return raw; }
};

class PositionOperation final : public WinRtOperation<location::GeoPoint, rt::IGeoposition*> {
public:
    using WinRtOperation::WinRtOperation;

private:
    location::GeoPoint convert(rt::IGeoposition* raw) override {
        ComPtr<rt::IGeoposition> position;
        // Attach adopts the reference GetResults handed over without adding another, and does so
        // before any check can throw, so the position is released on every path.
        position.Attach(raw);
        if (!position) check(E_POINTER);
        ComPtr<rt::IGeocoordinate> coordinate;
        check(position->get_Coordinate(&coordinate));
        ComPtr<rt::IGeocoordinateWithPoint> withPoint;
        // IGeocoordinate is declared without methods; the point is reached through this second
        // interface of the same object.
        check(coordinate.As(&withPoint));
        ComPtr<rt::IGeopoint> point;
        check(withPoint->get_Point(&point));
        rt::BasicGeoposition basic{};
        check(point->get_Position(&basic));
        // Altitude is dropped; the core's point takes latitude and longitude only.
        return {basic.Latitude, basic.Longitude};
    }
};

class WinRtGeolocator final : public location::Geolocator {
public:
    explicit WinRtGeolocator(ComPtr<rt::IGeolocator> geolocator) : _geolocator(std::move(geolocator)) {}

    location::LocationStatus locationStatus() override {
        rt::PositionStatus status = rt::PositionStatus::NotAvailable;
        check(_geolocator->get_LocationStatus(&status));
        return status;
    }
    std::unique_ptr<location::PositionRequest> position(int64_t maximumAgeMs, int64_t timeoutMs) override {
        ComPtr<rt::IAsyncPositionOperation> operation;
        // Milliseconds become 100-nanosecond units: a timeout of 5,000 ms is passed as 50,000,000.
        check(_geolocator->GetGeopositionAsyncWithAgeAndTimeout(rt::TimeSpan{maximumAgeMs * kTicksPerMs},
                                                                rt::TimeSpan{timeoutMs * kTicksPerMs}, &operation));
        return std::make_unique<PositionOperation>(std::move(operation));
    }

private:
    ComPtr<rt::IGeolocator> _geolocator;
};

}  // namespace

bool WinRtLocationPlatform::isInFront() {
    return _window != nullptr && IsWindowVisible(_window) && !IsIconic(_window);
}

std::unique_ptr<location::AccessRequest> WinRtLocationPlatform::requestAccess() {
    ComPtr<rt::IGeolocatorStatics> statics;
    check(rt::activationFactory(rt::kGeolocatorClass, statics));
    ComPtr<rt::IAsyncAccessOperation> operation;
    check(statics->RequestAccessAsync(&operation));
    // The operation holds its own reference, so the statics can be released on return.
    return std::make_unique<AccessOperation>(std::move(operation));
}

std::unique_ptr<location::Geolocator> WinRtLocationPlatform::makeGeolocator() {
    rt::HString name(rt::kGeolocatorClass);
    ComPtr<IInspectable> instance;
    // Activation yields a plain IInspectable, which must then be queried for the geolocator
    // interface.
    check(RoActivateInstance(name.get(), &instance));
    ComPtr<rt::IGeolocator> geolocator;
    check(instance.As(&geolocator));
    return std::make_unique<WinRtGeolocator>(std::move(geolocator));
}

}  // namespace trivalo::host::win32
