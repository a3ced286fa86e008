#pragma once

#include "window_message_hook.h"
#include "wns_provider.h"

#include <functional>
#include <memory>
#include <string>

namespace trivalo::platform {
class BinaryMessenger;
}

namespace trivalo::host {

class NativeWindow;
class FullscreenWindow;

// What the main window knows of the bridges and channels it owns. Each one lands in its own
// issue; until then its factory below stays empty, its slot null, and the chain skips it.

// A method channel served without a bridge object. Destroying it removes its handler, so no
// message can reach a handler whose state is gone.
class HostChannel {
public:
    virtual ~HostChannel() = default;
};

// The full-screen state the video-window channel keeps across calls.
struct FullscreenState {
    bool fullScreen = false;

    // Enters (true) or leaves (false) full screen; asking for the present state changes nothing.
    // False when the window cannot be changed, the flag then stays as it was.
    bool apply(FullscreenWindow& window, bool enabled);
};

// The notification-devices bridge: owns the push provider from its construction on.
class PushBridge : public WindowMessageHook {
public:
    virtual WnsProvider& provider() = 0;
    virtual void setNoticeHandler(std::function<void(const WnsNotice&)> handler) = 0;
    virtual void setLaunchNotice(WnsNotice notice) = 0;
    virtual void deliverLaunchNotice(const std::string& accountId) = 0;
};

// The system-notices bridge.
class NoticesBridge : public WindowMessageHook {
public:
    virtual void showPushNotice(const WnsNotice& notice) = 0;
    virtual void setAccountConfigured(std::function<void(const std::string& accountId)> callback) = 0;
    virtual bool hasLiveNotices() const = 0;
    virtual bool isRinging() const = 0;
};

struct BridgeContext {
    platform::BinaryMessenger& messenger;
    NativeWindow& window;
};

struct BridgeFactory {
    std::function<std::unique_ptr<WindowMessageHook>(const BridgeContext&)> location;
    std::function<std::unique_ptr<HostChannel>(const BridgeContext&)> voiceTyping;
    std::function<std::unique_ptr<HostChannel>(const BridgeContext&)> deviceRegion;
    std::function<std::unique_ptr<WindowMessageHook>(const BridgeContext&)> windowVisibility;
    std::function<std::unique_ptr<WindowMessageHook>(const BridgeContext&)> voiceNotes;
    std::function<std::unique_ptr<PushBridge>(const BridgeContext&, std::unique_ptr<WnsProvider>)> push;
    std::function<std::unique_ptr<NoticesBridge>(const BridgeContext&)> systemNotices;
    std::function<std::unique_ptr<HostChannel>(const BridgeContext&, FullscreenState&)> videoWindow;
};

}  // namespace trivalo::host
