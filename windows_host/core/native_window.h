#pragma once

#include "host_message.h"
#include "window_geometry.h"

#include <cstdint>
#include <string>

namespace trivalo::host {

// Receives every message of a native window; false asks the layer for its default processing.
class HostMessageSink {
public:
    virtual bool dispatchMessage(const HostMessage& message) = 0;

protected:
    ~HostMessageSink() = default;
};

struct ClientSize {
    int width = 0;
    int height = 0;
};

// The platform layer's top-level window: what the host's logic needs of a native window and
// nothing more. Window classes, handles, registry, DWM and message ids stay behind it.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // The DPI of the monitor nearest to a physical point. A layer whose toolkit scales by itself
    // answers the base DPI, so the host's scaling becomes the identity there.
    virtual int dpiNear(int x, int y) = 0;
    // Creates the native window at a physical geometry; its messages go to `sink` from then on.
    virtual bool create(const std::string& title, const WindowRect& physical, HostMessageSink& sink) = 0;
    // Destroys the native window. The sink receives a Destroy message on the way, as it would
    // when the window is closed.
    virtual void destroy() = 0;
    virtual void show() = 0;
    // Queues a Close message to the window (it arrives on a later turn of the loop).
    virtual void postClose() = 0;
    // Queues the end of the message loop with an exit code.
    virtual void postQuit(int code) = 0;
    // A repeating timer whose ticks arrive as Timer messages with `id`; setting it again restarts it.
    virtual bool setTimer(uint32_t id, int intervalMs) = 0;
    virtual void killTimer(uint32_t id) = 0;
    // Follows the system's light or dark scheme where the window frame belongs to the host.
    virtual void updateTheme() = 0;
    // Moves and sizes the window to the geometry suggested for a new DPI.
    virtual void applyGeometry(const WindowRect& physical) = 0;
    virtual ClientSize clientArea() const = 0;
};

}  // namespace trivalo::host
