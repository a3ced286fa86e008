#pragma once

#include "location/locator.h"
#include "window_message_hook.h"

#include <QString>

#include <memory>

namespace trivalo::platform {
class BinaryMessenger;
class MethodResult;
struct MethodCall;
}  // namespace trivalo::platform

namespace trivalo::host {

// Serves "trivalo/location": "currentPosition" (may ask the user for consent) and
// "positionIfAuthorized" (never asks) answer {"latitude", "longitude"} or an error code with an
// empty message; "cancel" ends a waiting call and always succeeds. One call at a time, through
// the locator. First in the window's chain, it consumes only its poll timer.
class LocationBridge final : public WindowMessageHook {
public:
    static inline const QString channelName = QStringLiteral("trivalo/location");

    LocationBridge(platform::BinaryMessenger& messenger, NativeWindow& window, const Clock& clock,
                   std::unique_ptr<location::LocationPlatform> platform);
    // Removes the handler, then answers a waiting call "cancelled".
    ~LocationBridge() override;
    LocationBridge(const LocationBridge&) = delete;
    LocationBridge& operator=(const LocationBridge&) = delete;

    bool handleWindowMessage(const HostMessage& message) override;

private:
    void handle(const platform::MethodCall& call, std::unique_ptr<platform::MethodResult> result);

    platform::BinaryMessenger& _messenger;
    location::Locator _locator;
};

}  // namespace trivalo::host
