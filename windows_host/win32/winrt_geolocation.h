#pragma once

// Our own declarations of the few Windows Runtime geolocation interfaces the location channel
// calls, as for the notices. Each lists its methods in the system's vtable order up to the last
// one we call (methods we never call keep their slot with an opaque signature); the ids are the
// interfaces' published ones.

#include "location/geolocation.h"

#include <inspectable.h>
#include <roapi.h>

#include <string_view>

namespace trivalo::host::win32::rt {

// 100-nanosecond units.
struct TimeSpan {
    INT64 Duration;
};

struct BasicGeoposition {
    DOUBLE Latitude;
    DOUBLE Longitude;
    DOUBLE Altitude;
};

// The core's enumerations carry the system's values, so the system's own fill them directly.
using AsyncStatus = location::OperationStatus;
using GeolocationAccessStatus = location::AccessStatus;
using PositionStatus = location::LocationStatus;

// --- Windows.Foundation ---------------------------------------------------------------------

// What every asynchronous operation is besides its typed results: its status, its error, and
// the way to cancel it.
struct IAsyncInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* errorCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// IAsyncOperation<T>: only ever reached as the return value of the call that started it, so
// its (parameterised) id is not needed. Completion handlers are never set: the host polls.
template <typename T>
struct IAsyncOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(T* results) = 0;
};

// --- Windows.Devices.Geolocation ------------------------------------------------------------

struct IGeopoint : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Position(BasicGeoposition* position) = 0;
};

struct IGeocoordinate : IInspectable {};

struct IGeocoordinateWithPoint : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Point(IGeopoint** point) = 0;
};

struct IGeoposition : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Coordinate(IGeocoordinate** coordinate) = 0;
};

using IAsyncAccessOperation = IAsyncOperation<GeolocationAccessStatus>;
using IAsyncPositionOperation = IAsyncOperation<IGeoposition*>;

struct IGeolocator : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_DesiredAccuracy(int* accuracy) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DesiredAccuracy(int accuracy) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MovementThreshold(DOUBLE* meters) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MovementThreshold(DOUBLE meters) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReportInterval(UINT32* milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReportInterval(UINT32 milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LocationStatus(PositionStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGeopositionAsync(IAsyncPositionOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGeopositionAsyncWithAgeAndTimeout(TimeSpan maximumAge, TimeSpan timeout,
                                                                            IAsyncPositionOperation** operation) = 0;
};

struct IGeolocatorStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RequestAccessAsync(IAsyncAccessOperation** operation) = 0;
};

inline constexpr std::wstring_view kGeolocatorClass = L"Windows.Devices.Geolocation.Geolocator";

}  // namespace trivalo::host::win32::rt

__CRT_UUID_DECL(trivalo::host::win32::rt::IAsyncInfo, 0x00000036, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x46)
__CRT_UUID_DECL(trivalo::host::win32::rt::IGeopoint, 0x6bfa00eb, 0xe56e, 0x49bb, 0x9c, 0xaf, 0xcb, 0xaa, 0x78, 0xa8,
                0xbc, 0xef)
__CRT_UUID_DECL(trivalo::host::win32::rt::IGeocoordinate, 0xee21a3aa, 0x976a, 0x4c70, 0x80, 0x3d, 0x08, 0x3e, 0xa5,
                0x5b, 0xcb, 0xc4)
__CRT_UUID_DECL(trivalo::host::win32::rt::IGeocoordinateWithPoint, 0xfeea0525, 0xd22c, 0x4d46, 0xb5, 0x27, 0x0b, 0x96,
                0x06, 0x6f, 0xc7, 0xdb)
__CRT_UUID_DECL(trivalo::host::win32::rt::IGeoposition, 0xc18d0454, 0x7d41, 0x4ff7, 0xa9, 0x57, 0x9d, 0xff, 0xb4, 0xef,
                0x7f, 0x5b)
__CRT_UUID_DECL(trivalo::host::win32::rt::IGeolocator, 0xa9c3bf62, 0x4524, 0x4989, 0x8a, 0xa9, 0xde, 0x01, 0x9d, 0x2e,
                0x55, 0x1f)
__CRT_UUID_DECL(trivalo::host::win32::rt::IGeolocatorStatics, 0x9a8e7571, 0x2df5, 0x4591, 0x9f, 0x87, 0xeb, 0x5f, 0xd8,
                0x94, 0xe9, 0xb7)
