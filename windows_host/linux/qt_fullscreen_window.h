#pragma once

#include "video_window_channel.h"
#include "voice_typing_channel.h"

#include <QPointer>
#include <QRect>
#include <QWindow>

namespace trivalo::host {

// Full screen through Qt's own window state; the window manager draws no frame on it.
class QtFullscreenWindow final : public FullscreenWindow {
public:
    explicit QtFullscreenWindow(std::function<QWindow*()> window) : _window(std::move(window)) {}

    bool exists() const override;
    bool isMinimised() const override;
    bool enterFullscreen() override;
    bool leaveFullscreen() override;

private:
    std::function<QWindow*()> _window;
    QRect _savedGeometry;
    bool _savedMaximised = false;
};

// This desktop has no system voice-typing panel to open, so the shortcut never goes out.
class NoVoiceTyping final : public VoiceTypingInput {
public:
    bool focusIsInForegroundView() override { return false; }
    bool isKeyDown(uint16_t) override { return false; }
    int send(std::span<const KeyInput>) override { return 0; }
};

}  // namespace trivalo::host
