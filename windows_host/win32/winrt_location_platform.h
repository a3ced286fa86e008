#pragma once

#include "location/geolocation.h"

#include <windows.h>

#include <memory>

namespace trivalo::host::win32 {

// The location channel's geolocation on Windows: the Windows Runtime geolocator, its access
// request and its position request, each polled for its status and never given a completion
// handler; and the main window's front state. Built on the main window's thread, whose COM
// apartment the operations belong to. The bridge itself serves on the engine's messenger, so
// nothing builds one in this engine-less build.
class WinRtLocationPlatform final : public location::LocationPlatform {
public:
    explicit WinRtLocationPlatform(HWND window) : _window(window) {}

    // Shown and not minimised. Focus alone does not count: the app keeps using a window that is
    // on screen but not active, and its live locations must not stop at every focus change.
    bool isInFront() override;
    // Throws GeolocationError with the system's result code when the geolocation classes cannot
    // be reached.
    std::unique_ptr<location::AccessRequest> requestAccess() override;
    std::unique_ptr<location::Geolocator> makeGeolocator() override;

private:
    HWND _window;
};

}  // namespace trivalo::host::win32
