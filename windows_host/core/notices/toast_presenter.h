#pragma once

#include "host_clock.h"
#include "host_message.h"
#include "notice_config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trivalo::host {
class NativeWindow;
}

namespace trivalo::host::notices {

// The desktop's notification service as the presenter uses it (the freedesktop service over
// D-Bus here, the Windows toast notifier there); declared in toast_platform.h.
class ToastPlatform;

// Whether this application's toasts are allowed; unknown sends every notice to the balloons.
struct ToastSetting {
    bool enabled = false;
    bool known = false;
};

enum class ToastShowResult : int {
    ShownOrDeferred = 0,
    SwitchedOff = 1,  // the user switched this application's toasts off
    Failed = 2,       // the notice falls back to a balloon
};

// A click on a toast, matched to the notice it belongs to. `action` is "open", "reply", "read",
// "mute", "accept" or "decline".
struct ToastActivation {
    uint32_t noticeId = 0;
    std::string action;
};

// Hands a message to the main window's thread from any thread; false when it could not.
using PostToWindow = std::function<bool(const HostMessage& message)>;

// Shows the bridge's notices as system toasts, one record per live notice id; defers a call
// toast up to 700 ms for its caller; turns clicks back into {notice id, action}. Everything but
// `pushActivation` runs on the main window's thread.
class ToastPresenter {
public:
    // `window` runs the deferral timer; `post` carries the inbox's wake-up message
    // (kToastActivationMessage) to the window's chain.
    ToastPresenter(NativeWindow& window, std::unique_ptr<ToastPlatform> platform, const Clock& clock,
                   PostToWindow post);
    // Stops the deferral timer and withdraws every toast it shows.
    ~ToastPresenter();
    ToastPresenter(const ToastPresenter&) = delete;
    ToastPresenter& operator=(const ToastPresenter&) = delete;

    // Prepares the platform at the first call (starting the activation path).
    ToastSetting toastSetting(const NoticeConfig& config);
    ToastShowResult showToast(const NoticeConfig& config, uint32_t noticeId, const std::u16string& title,
                              const std::u16string& body, bool isCall, bool sound, int64_t expiresAt,
                              bool showCaller);
    // A call toast with its caller: shown now if it waited, replaced quietly if it was shown.
    bool updateToast(uint32_t noticeId, const CallerInfo& info);
    // True when a record existed.
    bool removeToast(uint32_t noticeId);
    // The deferral timer (kDeferredToastTimerId) fired.
    void showDeferredToasts();
    // The oldest queued click that matches a live record; none when the inbox is empty.
    std::optional<ToastActivation> takeActivation();

    // The activation path's entry, any thread: queues one toast argument and wakes the window.
    // Arguments that outlive the presenter are dropped.
    void pushActivation(const std::u16string& argument);

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace trivalo::host::notices
