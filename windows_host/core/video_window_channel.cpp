/*
 * Answers setFullscreen by moving the window to the requested state and remembering the outcome in
 * a FullscreenState that lives outside the channel. A request is checked for its method, then its
 * argument, then the window, and each failure has its own answer.
 */
#include "video_window_channel.h"

#include "core/platform/method_channel.h"

namespace trivalo::host {

// Asking for the current state succeeds without touching the window, so entering twice cannot
// overwrite the geometry saved the first time. A missing window fails even then. The flag changes
// only after the window did.
bool FullscreenState::apply(FullscreenWindow& window, bool enabled) {
    if (!window.exists()) return false;
    if (fullScreen == enabled) return true;
    if (enabled) {
        // Being minimised blocks entering only; leaving is still tried.
        if (window.isMinimised() || !window.enterFullscreen()) return false;
        fullScreen = true;
        return true;
    }
    // A failed leave keeps the flag: what entering saved is still the way back.
    if (!window.leaveFullscreen()) return false;
    fullScreen = false;
    return true;
}

VideoWindowChannel::VideoWindowChannel(platform::BinaryMessenger& messenger, FullscreenState& state,
                                       std::unique_ptr<FullscreenWindow> window)
    : _messenger(messenger), _state(state), _window(std::move(window)) {
    const platform::MethodChannel channel(channelName, _messenger);
    channel.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
        if (call.method != QLatin1String("setFullscreen")) {
            result->notImplemented();
            return;
        }
        const bool* enabled = call.arguments.getIf<bool>();
        if (enabled == nullptr) {
            result->error(QStringLiteral("invalid_argument"), QStringLiteral("Expected a fullscreen flag."));
            return;
        }
        if (_window == nullptr || !_state.apply(*_window, *enabled)) {
            result->error(QStringLiteral("window_unavailable"), QStringLiteral("Could not change the window."));
            return;
        }
        result->success(true);
    });
}

// The handler captures this, so it must be gone before the members are.
VideoWindowChannel::~VideoWindowChannel() { platform::MethodChannel(channelName, _messenger).setMethodCallHandler({}); }

}  // namespace trivalo::host
