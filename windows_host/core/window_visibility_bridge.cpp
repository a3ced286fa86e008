#include "window_visibility_bridge.h"

#include "core/platform/event_channel.h"
#include "core/platform/method_channel.h"

#include <optional>
#include <utility>

namespace trivalo::host {

// Shared with the channel handlers, which the messenger may still hold for a moment after the
// bridge removed them.
struct WindowVisibilityBridge::State {
    std::unique_ptr<VisibilityWindow> window;
    uint32_t refreshMessage = 0;
    bool refreshPending = false;
    std::int64_t sequence = 0;
    // What the listener was last told; none before its first event.
    std::optional<bool> published;
    std::optional<platform::EventSink> sink;

    bool visibleNow() const {
        try {
            return window->isVisible();
        } catch (...) {
            return false;
        }
    }

    // Every report takes the next sequence number, so the app can order answers and events.
    platform::EncodableValue snapshot(bool visible) {
        return platform::EncodableMap{
            {"protocolVersion", protocolVersion}, {"sequence", ++sequence}, {"visible", visible}};
    }

    void publish(bool visible) {
        published = visible;
        sink->success(snapshot(visible));
    }

    void publishIfChanged() {
        if (!sink) return;
        const bool visible = visibleNow();
        if (published != visible) publish(visible);
    }
};

WindowVisibilityBridge::WindowVisibilityBridge(platform::BinaryMessenger& messenger,
                                               std::unique_ptr<VisibilityWindow> window)
    : _messenger(messenger), _state(std::make_shared<State>()) {
    _state->window = std::move(window);
    _state->refreshMessage = _state->window->registerRefreshMessage();
    std::weak_ptr<State> weak = _state;

    platform::MethodChannel(methodChannelName, _messenger)
        .setMethodCallHandler([weak](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || call.method != QLatin1String("snapshot")) {
                result->notImplemented();
                return;
            }
            // An answer, not an event: what the listener was told stays as it was.
            result->success(state->snapshot(state->visibleNow()));
        });

    platform::StreamHandler handler;
    handler.onListen = [weak](const platform::EncodableValue&, platform::EventSink sink) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        state->sink = std::move(sink);
        state->publish(state->visibleNow());
    };
    handler.onCancel = [weak](const platform::EncodableValue&) {
        if (const std::shared_ptr<State> state = weak.lock()) state->sink.reset();
    };
    platform::EventChannel(eventChannelName, _messenger).setStreamHandler(std::move(handler));
}

WindowVisibilityBridge::~WindowVisibilityBridge() {
    platform::EventChannel(eventChannelName, _messenger).setStreamHandler({});
    platform::MethodChannel(methodChannelName, _messenger).setMethodCallHandler({});
    _state->sink.reset();
}

bool WindowVisibilityBridge::handleWindowMessage(const HostMessage& message) {
    State& state = *_state;
    if (state.refreshMessage != 0 && message.kind == HostMessageKind::Other &&
        message.platformId == state.refreshMessage) {
        state.refreshPending = false;
        state.publishIfChanged();
        return true;
    }
    switch (message.kind) {
    case HostMessageKind::Resize:
    case HostMessageKind::Show:
    case HostMessageKind::PositionChange:
        // Judged once the burst that this message may start has been handled.
        if (!state.refreshPending && state.refreshMessage != 0) {
            state.refreshPending = state.window->postRefresh(state.refreshMessage);
        }
        break;
    default:
        break;
    }
    return false;
}

}  // namespace trivalo::host
