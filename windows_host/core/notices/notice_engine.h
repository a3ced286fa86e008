#pragma once

#include "host_clock.h"
#include "host_message.h"
#include "notice_config.h"
#include "png_probe.h"
#include "system_notice_shell.h"
#include "toast_presenter.h"
#include "wns_provider.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trivalo::host {
class NativeWindow;
}

namespace trivalo::host::notices {

// One argument of a system-notices call as the channel decoded it. Numbers travel as decimal
// text, so an integer value, like a list or a map, is simply `Other` here.
struct NoticeValue {
    enum class Kind { Bool, Text, Bytes, Other };
    Kind kind = Kind::Other;
    bool flag = false;
    std::string text;  // UTF-8
    std::vector<std::uint8_t> bytes;

    static NoticeValue of(bool value) { return {Kind::Bool, value, {}, {}}; }
    static NoticeValue of(std::string value) { return {Kind::Text, false, std::move(value), {}}; }
    static NoticeValue of(const char* value) { return of(std::string(value)); }
    static NoticeValue of(std::vector<std::uint8_t> value) { return {Kind::Bytes, false, {}, std::move(value)}; }
    static NoticeValue other() { return {}; }
};

// A call's argument map under its text keys; an argument that is no map arrives empty.
using NoticeArguments = std::map<std::string, NoticeValue, std::less<>>;

// A map of texts in the order it is sent: "takePending" and "callerRequested" carry only texts.
using NoticeTextMap = std::vector<std::pair<std::string, std::string>>;

// The answer to one call. The channel never answers with an error.
struct NoticeReply {
    enum class Kind { Null, Bool, Text, Map, NotImplemented };
    Kind kind = Kind::Null;
    bool flag = false;
    std::string text;
    NoticeTextMap map;

    static NoticeReply null() { return {}; }
    static NoticeReply of(bool value) { return {Kind::Bool, value, {}, {}}; }
    static NoticeReply of(std::string value) { return {Kind::Text, false, std::move(value), {}}; }
    static NoticeReply of(NoticeTextMap value) { return {Kind::Map, false, {}, std::move(value)}; }
    static NoticeReply notImplemented() { return {Kind::NotImplemented, false, {}, {}}; }
};

// Invokes a method on the app without waiting: "opened" without arguments (null map) or
// "callerRequested" with its map.
using CallApp = std::function<void(std::string_view method, const NoticeTextMap* arguments)>;

// The caller exchange of one live call notice: the key the app must quote back in "updateCaller".
struct CallerRequest {
    std::string recipientId;
    std::string callId;
    std::string noticeKey;  // a lower-case GUID with dashes, or empty when none was asked
    int64_t expiresAt = 0;
};

// One shown notice, and (with `action` set) the copy of it that waits for the app.
struct LiveNotice {
    std::string recipientId;
    std::string conversationId;  // empty marks a call notice
    std::string itemId;          // the message id, or the call id
    int64_t expiresAt = 0;
    std::string action;
    CallerRequest callerRequest;
    bool popupShown = false;

    bool isCall() const { return conversationId.empty(); }
};

// What the engine works with: the main window for timers, the desktop's shell, the toasts (none
// sends every notice to the tray balloons), time, the image decoder for caller pictures and the
// way back to the app.
struct NoticeEngineParts {
    NativeWindow& window;
    const Clock& clock;
    std::unique_ptr<SystemNoticeShell> shell;
    std::unique_ptr<ToastPresenter> toastPresenter;
    PngProbe pngProbe;
    CallApp callApp;
    // The id of the platform's "taskbar came back" message, after which every tray icon is gone;
    // 0 where no such message exists.
    uint32_t taskbarCreatedMessage = 0;
};

// The live chat and call notices of one main window: decides what shows, as a toast or a tray
// balloon, with the incoming-call popup and the ringtone for a call; queues the user's actions
// until the app collects them; expires and withdraws notices. Runs on the window's thread only.
class NoticeEngine {
public:
    static constexpr std::size_t kMaxLiveNotices = 16;
    static constexpr std::size_t kMaxPendingActions = 16;
    static constexpr std::size_t kMaxRecentKeys = 128;
    static constexpr std::size_t kMaxCancelledCalls = 128;
    static constexpr int64_t kChatLifetimeMs = 300000;
    static constexpr int64_t kMaxCallAheadMs = 300000;
    static constexpr int64_t kCancelledCallMs = 300000;

    explicit NoticeEngine(NoticeEngineParts parts);
    // Withdraws everything still shown, then drops the presenter before the shell.
    ~NoticeEngine();
    NoticeEngine(const NoticeEngine&) = delete;
    NoticeEngine& operator=(const NoticeEngine&) = delete;

    // One call of the app on the system-notices channel.
    NoticeReply handleCall(std::string_view method, const NoticeArguments& arguments);
    // True when the message was the engine's own.
    bool handleWindowMessage(const HostMessage& message);
    void showPushNotice(const WnsNotice& notice);
    void setAccountConfigured(std::function<void(const std::string& accountId)> callback);

    void configure(const NoticeArguments& arguments);
    void show(const NoticeArguments& arguments);
    void updateCaller(const NoticeArguments& arguments);
    void cancelCall(const std::string& callId);
    void foregroundRingtone(const NoticeArguments& arguments);
    NoticeReply takePending(const NoticeArguments& arguments);
    std::string permission();
    // The one road of a user's choice on a toast, balloon or popup to the app.
    void userAction(uint32_t noticeId, const std::string& action);

    bool startRingtone(const std::string& callId, int64_t deadline);
    void stopRingtone();
    void closeNotice(uint32_t noticeId, bool keepRingtone);
    void noticeTick();
    void resetNotices();

    bool noticeValid(const LiveNotice& notice, int64_t now) const;
    bool isCallCancelled(std::string_view callId, int64_t now) const;

    const NoticeConfig& config() const { return _config; }
    const std::map<uint32_t, LiveNotice>& liveNotices() const { return _liveNotices; }
    const std::deque<LiveNotice>& pendingActions() const { return _pendingActions; }
    const std::string& ringingCallId() const { return _ringingCallId; }
    bool hasLiveNotices() const { return !_liveNotices.empty(); }
    bool isRinging() const { return !_ringingCallId.empty(); }

    // The caller-name rule: empty for blank, oversized or malformed text.
    static std::u16string callerName(std::string_view utf8);
    // A caller picture the desktop may show: a small single-frame PNG that decodes.
    static bool avatarAccepted(std::span<const std::uint8_t> png, const PngProbe& probe);
    // The number rule of the channel: a decimal text within 64 bits, else -1; negatives read -1.
    static int64_t readNumber(const NoticeArguments& arguments, std::string_view key);

private:
    int64_t now() const { return wallMs(_clock); }
    bool toastsKnownDisabled();
    uint32_t nextNoticeId();
    void requestCaller(LiveNotice& notice, int64_t now);
    void rememberCancelledCall(const std::string& callId, int64_t now);
    void invokeApp(std::string_view method, const NoticeTextMap* arguments);

    NativeWindow& _window;
    const Clock& _clock;
    // Declared before the presenter, so the presenter goes first.
    std::unique_ptr<SystemNoticeShell> _shell;
    std::unique_ptr<ToastPresenter> _toastPresenter;
    PngProbe _pngProbe;
    CallApp _callApp;
    uint32_t _taskbarCreatedMessage = 0;
    std::function<void(const std::string&)> _accountConfigured;

    NoticeConfig _config;
    std::string _ringingCallId;
    int _ringingTone = 0;
    int64_t _ringDeadline = 0;
    std::map<uint32_t, LiveNotice> _liveNotices;
    std::deque<LiveNotice> _pendingActions;
    std::deque<std::string> _recentKeys;
    std::deque<std::pair<std::string, int64_t>> _cancelledCalls;
    uint32_t _lastNoticeId = 0;
};

}  // namespace trivalo::host::notices
