#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/host_context.h"
#include "quorvel_engine/quorvel_host.h"

#include <QString>

#include <memory>

namespace trivalo::quorvel_engine {

class HostMedia;

// The desktop half of the host: "getDesktopSources" lists the screens and windows that can be
// captured (with a PNG thumbnail of each), and "getDisplayMedia" captures one into a local video
// track that joins the media half's local tracks, so connections send it, renderers draw it and
// "trackDispose" stops it like a camera. Each capture echoes the app's lifecycle token, and when
// its source goes away (a window closed) the host says so on "Quorvel.Event" under that token.
//
// `system` captures the X11 session through the engine's own desktop capture module, on a thread
// of the capture's own at the frame rate asked (15 per second unless said otherwise); without an
// X display it lists nothing and refuses captures with "NotFoundError". `synthetic` offers one
// generated screen (1280×720) and one generated window (640×480) whose frames keep moving.
// UI thread only; capture threads only ever post back.
class HostDesktopCapture {
public:
    HostDesktopCapture(HostContext& context, HostMedia& media, DesktopChoice choice);  // adds its methods
    ~HostDesktopCapture();
    HostDesktopCapture(const HostDesktopCapture&) = delete;
    HostDesktopCapture& operator=(const HostDesktopCapture&) = delete;

    static inline const QString syntheticScreenId = QStringLiteral("synthetic-screen");
    static inline const QString syntheticWindowId = QStringLiteral("synthetic-window");

    // The synthetic desktop's window is closed, as a person closes one: it leaves the list
    // ("desktopSourceRemoved") and every capture of it ends. Does nothing on the system desktop.
    void closeSyntheticWindow();

    std::size_t activeCaptureCount() const;

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

}  // namespace trivalo::quorvel_engine
