#pragma once

#include "bridge_slots.h"

#include <QString>

#include <memory>

namespace trivalo::host {

// The main window as the full-screen video player needs it.
class FullscreenWindow {
public:
    virtual ~FullscreenWindow() = default;
    virtual bool exists() const = 0;
    virtual bool isMinimised() const = 0;
    // Keeps the frame, geometry and maximised state, then covers the whole monitor. False when
    // the window could not be changed; it is then left as it was.
    virtual bool enterFullscreen() = 0;
    // Gives back what entering kept. False when the window could not be changed.
    virtual bool leaveFullscreen() = 0;
};

// Serves "trivalo/video_window": "setFullscreen" (bool) enters or leaves borderless full screen
// through the main window's FullscreenState; every other method is not implemented.
class VideoWindowChannel final : public HostChannel {
public:
    static inline const QString channelName = QStringLiteral("trivalo/video_window");

    VideoWindowChannel(platform::BinaryMessenger& messenger, FullscreenState& state,
                       std::unique_ptr<FullscreenWindow> window);
    ~VideoWindowChannel() override;

private:
    platform::BinaryMessenger& _messenger;
    FullscreenState& _state;
    std::unique_ptr<FullscreenWindow> _window;
};

}  // namespace trivalo::host
