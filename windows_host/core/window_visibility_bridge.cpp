#include "window_visibility_bridge.h"

#include "core/platform/event_channel.h"
#include "core/platform/method_channel.h"

#include <optional>
#include <utility>

namespace trivalo::host {

// Shared with the channel handlers, which the messenger may still hold for a moment after the
// bridge removed them.
struct WindowVisibilityBridge::State {
    std::function<bool()> isVisible;
    std::int64_t sequence = 0;
    std::optional<bool> lastSent;
    std::optional<platform::EventSink> sink;
    bool destroyed = false;

    bool visibleNow() const {
        if (destroyed || !isVisible) return false;
        try {
            return isVisible();
        } catch (...) {
            return false;
        }
    }

    platform::EncodableValue report(bool visible) {
        return platform::EncodableMap{{"protocolVersion", protocolVersion}, {"sequence", ++sequence}, {"visible", visible}};
    }

    void sendIfChanged() {
        const bool visible = visibleNow();
        if (lastSent == visible) return;
        lastSent = visible;
        if (sink && sink->isActive()) sink->success(report(visible));
    }
};

WindowVisibilityBridge::WindowVisibilityBridge(platform::BinaryMessenger& messenger, std::function<bool()> isVisible)
    : _messenger(messenger), _state(std::make_shared<State>()) {
    _state->isVisible = std::move(isVisible);
    _state->lastSent = _state->visibleNow();
    std::weak_ptr<State> weak = _state;

    platform::MethodChannel(methodChannelName, _messenger)
        .setMethodCallHandler([weak](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || call.method != QLatin1String("snapshot")) {
                result->notImplemented();
                return;
            }
            const bool visible = state->visibleNow();
            state->lastSent = visible;
            result->success(state->report(visible));
        });

    platform::StreamHandler handler;
    handler.onListen = [weak](const platform::EncodableValue&, platform::EventSink sink) {
        if (const std::shared_ptr<State> state = weak.lock()) state->sink = std::move(sink);
    };
    handler.onCancel = [weak](const platform::EncodableValue&) {
        if (const std::shared_ptr<State> state = weak.lock()) state->sink.reset();
    };
    platform::EventChannel(eventChannelName, _messenger).setStreamHandler(std::move(handler));
}

WindowVisibilityBridge::~WindowVisibilityBridge() {
    platform::MethodChannel(methodChannelName, _messenger).setMethodCallHandler({});
    if (_state->sink) _state->sink->endOfStream();
    platform::EventChannel(eventChannelName, _messenger).setStreamHandler({});
}

bool WindowVisibilityBridge::handleWindowMessage(const HostMessage& message) {
    switch (message.kind) {
    case HostMessageKind::Destroy:
        _state->destroyed = true;
        _state->sendIfChanged();
        break;
    case HostMessageKind::Show:
    case HostMessageKind::Resize:
    case HostMessageKind::Activate:
        _state->sendIfChanged();
        break;
    default:
        break;
    }
    return false;
}

}  // namespace trivalo::host
