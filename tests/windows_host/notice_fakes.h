/*
 * Lets the notice engine run under test without a desktop. NoticeRig builds a NoticeEngine over a
 * fake clock, window and shell, optionally with a ToastPresenter over a fake notification service,
 * and keeps plain pointers to the fakes the engine owns. The fakes write their effects into one
 * shared log in the order they happen, and answer from public fields that a test sets beforehand.
 * Posted messages and calls to the app are only collected, so a test must pass on by itself what
 * it wants delivered.
 */
#pragma once

#include "host_fakes.h"
#include "notices/notice_engine.h"
#include "notices/system_notice_shell.h"
#include "notices/toast_platform.h"
#include "voice_fakes.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <deque>
#include <string>
#include <vector>

namespace trivalo::host::notices::fakes {

using host::fakes::Log;

inline std::string narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t unit : text) {
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else {
            // Backslash, u, four digits and the terminator need 7 bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return out;
}

// The desktop as the engine sees it: every effect becomes a line in the log; the answers are
// the fields, which a test changes between steps.
class FakeShell final : public SystemNoticeShell {
public:
    explicit FakeShell(Log& log) : _log(log) {}

    // By default the app is in the background and everything the shell is asked for succeeds, so a
    // test sets only what should differ.
    bool foreground = false;
    bool toasts = true;
    bool settingsOpen = true;
    bool ringtonePlays = true;
    bool accepts = true;
    bool balloons = true;
    bool popupAllowed = true;
    bool popupShows = true;
    // Each popupState() call takes one entry from the front; once empty, the answer is a default
    // PopupDecision.
    std::deque<PopupDecision> decisions;
    // Holds the full details, as the log line for an update names only the notice id.
    std::vector<CallerInfo> popupUpdates;

    bool isAppForeground() override { return foreground; }
    bool toastsEnabled() override { return toasts; }
    bool openSettings() override { return settingsOpen; }
    bool playRingtone(bool start, int tone) override {
        _log.push_back((start ? "ring " : "silence ") + std::to_string(tone));
        // Only starting can fail; silencing reports success whatever ringtonePlays says.
        return !start || ringtonePlays;
    }
    bool acceptsNotifications() override { return accepts; }
    bool showBalloon(uint32_t noticeId, const std::u16string& title, const std::u16string& body, bool sound,
                     bool isCall) override {
        // Written before the answer is given, so a refused balloon is in the log as well. An
        // accepted or refused call with sound reads "balloon 7 Title | Body sound call".
        _log.push_back("balloon " + std::to_string(noticeId) + " " + narrow(title) + " | " + narrow(body) +
                       (sound ? " sound" : "") + (isCall ? " call" : ""));
        return balloons;
    }
    void removeTrayIcon(uint32_t noticeId) override { _log.push_back("tray removed " + std::to_string(noticeId)); }
    void bringToFront() override { _log.push_back("front"); }
    bool canShowPopup() override { return popupAllowed; }
    bool showCallPopup(uint32_t noticeId, const NoticeConfig&) override {
        // Logged even when popupShows makes the attempt fail.
        _log.push_back("popup " + std::to_string(noticeId));
        return popupShows;
    }
    void updateCallPopup(uint32_t noticeId, const CallerInfo& info) override {
        _log.push_back("popup updated " + std::to_string(noticeId));
        popupUpdates.push_back(info);
    }
    void closeCallPopup(uint32_t noticeId) override { _log.push_back("popup closed " + std::to_string(noticeId)); }
    PopupDecision popupState() override {
        if (decisions.empty()) return {};
        const PopupDecision decision = decisions.front();
        decisions.pop_front();
        return decision;
    }

private:
    Log& _log;
};

// The notification service under the real toast presenter: keeps what it shows and hands the
// activation sink to the test, which clicks by calling it with a toast's argument.
class FakeToastPlatform final : public ToastPlatform {
public:
    explicit FakeToastPlatform(Log& log) : _log(log) {}

    ToastSetting answer{true, true};
    bool shows = true;
    std::vector<ToastContent> shown;
    // Filled by start(), so click() can be used only after the presenter has started the platform.
    ToastActivationSink sink;

    bool start(const std::u16string&, ToastActivationSink activation) override {
        sink = std::move(activation);
        return true;
    }
    ToastSetting setting() override { return answer; }
    bool show(const ToastContent& content) override {
        _log.push_back("toast " + narrow(content.title) + " | " + narrow(content.body) +
                       (content.avatar ? " with picture" : "") + (content.suppressPopup ? " quietly" : ""));
        // A toast that failed to show is in the log but not here, so last() skips it.
        if (shows) shown.push_back(content);
        return shows;
    }
    void hide(const std::u16string&) override { _log.push_back("toast hidden"); }
    void removeFromHistory(const std::u16string&, const std::u16string&) override { _log.push_back("toast removed"); }
    // Leaves no log line, unlike the removal of a single toast.
    void removeGroup(const std::u16string&) override {}
    bool prepareAvatarFolder() override { return true; }
    std::vector<std::u16string> avatarFolderFiles() override { return {}; }
    std::optional<AvatarFile> createAvatarFile(const std::u16string& name, const std::vector<std::uint8_t>&) override {
        // Only makes up a name and a URL from it; the picture bytes are ignored and nothing is
        // written to disk.
        return AvatarFile{name, u"file:///run/avatars/" + name};
    }
    void deleteAvatarFile(const std::u16string&) override {}

    // Points into the vector, so the pointer may dangle after the next toast is shown. Null if
    // none was.
    const ToastContent* last() const { return shown.empty() ? nullptr : &shown.back(); }

    // Clicks a shown toast: its body with an empty verb, else the button of that verb.
    void click(const ToastContent& content, std::u16string_view verb = {}) {
        // The argument is the toast's key followed directly by the verb, so a click on the body
        // sends the key alone.
        sink(content.key + std::u16string(verb));
    }

private:
    Log& _log;
};

// A 24-digit id the host accepts, numbered so that tables stay readable.
inline std::string hexId(unsigned number) {
    // Pads with zeros to 24 hexadecimal digits: 0xacc gives 21 zeros and then "acc".
    char text[32];
    std::snprintf(text, sizeof text, "%024x", number);
    return text;
}

inline const std::string kAccount = hexId(0xacc);

inline NoticeValue text(std::string value) {
    return NoticeValue::of(std::move(value));
}

// One engine on the fake clock over a fake shell and, when asked, the real toast presenter over a
// fake notification service. `log` holds every desktop effect in order.
struct NoticeRig {
    explicit NoticeRig(bool withToasts = false, PngProbe probe = {}) {
        auto ownedShell = std::make_unique<FakeShell>(log);
        // The plain pointer is taken before ownership moves into the engine, and is valid as long
        // as the engine lives.
        shell = ownedShell.get();
        std::unique_ptr<ToastPresenter> presenter;
        if (withToasts) {
            // Without toasts the presenter stays null, and so does the toasts pointer.
            auto platform = std::make_unique<FakeToastPlatform>(log);
            toasts = platform.get();
            presenter = std::make_unique<ToastPresenter>(window, std::move(platform), clock, [this](const HostMessage& message) {
                // Stored and reported as posted, but not delivered: the test hands the message to
                // the engine when it wants it handled.
                posted.push_back(message);
                return true;
            });
        }
        engine = std::make_unique<NoticeEngine>(NoticeEngineParts{
            window, clock, std::move(ownedShell), std::move(presenter), std::move(probe),
            [this](std::string_view method, const NoticeTextMap* arguments) {
                // The arguments are copied, since they are only lent for the call. An empty
                // optional keeps "no arguments" apart from an empty map.
                appCalls.emplace_back(std::string(method),
                                      arguments != nullptr ? std::optional<NoticeTextMap>(*arguments) : std::nullopt);
            },
            kTaskbarCreated});
    }

    static constexpr uint32_t kTaskbarCreated = 0xC0DE;

    async::FakeClock fakeClock;
    voice::fakes::VoiceClock clock{fakeClock};
    Log log;
    host::fakes::Log windowLog;
    host::fakes::FakeNativeWindow window{windowLog};
    FakeShell* shell = nullptr;
    FakeToastPlatform* toasts = nullptr;
    std::vector<HostMessage> posted;
    std::vector<std::pair<std::string, std::optional<NoticeTextMap>>> appCalls;
    // Declared last and so destroyed first, while the log, clock and window it uses still exist.
    std::unique_ptr<NoticeEngine> engine;

    int64_t now() const { return wallMs(clock); }
    // Moves the time only; no timer message is sent.
    void advance(int64_t ms) { fakeClock.advance(std::chrono::milliseconds(ms)); }

    // An account with both kinds of notice and previews on, in English; `changes` override.
    void configure(const NoticeArguments& changes = {}) {
        NoticeArguments arguments{
            {"accountId", text(kAccount)}, {"messages", NoticeValue::of(true)}, {"calls", NoticeValue::of(true)},
            {"preview", NoticeValue::of(true)}, {"lockContent", NoticeValue::of(false)}, {"quietUntil", text("0")},
            {"language", text("en")},
        };
        // Replaces a default or adds a key that the defaults lack.
        for (const auto& [key, value] : changes) arguments[key] = value;
        engine->configure(arguments);
    }

    static NoticeArguments chat(unsigned message, unsigned conversation = 0xc0) {
        return {{"type", text("chat.message")}, {"recipientId", text(kAccount)},
                {"conversationId", text(hexId(conversation))}, {"messageId", text(hexId(message))}};
    }
    // The expiry is wall time in milliseconds, sent as decimal text: at 1000000 with the default
    // lead it is "1060000". A negative lead makes an invitation that has already expired.
    NoticeArguments call(unsigned callNumber, int64_t ahead = 60000) const {
        return {{"type", text("call.invite")}, {"recipientId", text(kAccount)}, {"callId", text(hexId(callNumber))},
                {"expiresAt", text(std::to_string(now() + ahead))}};
    }

    // The notice id a chat or call is shown under; 0 when it is not live.
    uint32_t idOf(unsigned item) const {
        // Compares the full 24-digit form, so a test passes the same small number it gave to
        // chat() or call().
        for (const auto& [id, notice] : engine->liveNotices()) {
            if (notice.itemId == hexId(item)) return id;
        }
        return 0;
    }

    // Empties the log in place. The fakes keep their reference to the same object, so later
    // effects land in it and each step can be checked alone.
    Log takeLog() { return std::exchange(log, {}); }
    bool ticking() const { return window.timers.contains(kNoticeTickTimerId); }
    // The app calls of one method, in order.
    std::size_t appCallsOf(std::string_view method) const {
        return static_cast<std::size_t>(std::count_if(appCalls.begin(), appCalls.end(),
                                                      [&](const auto& entry) { return entry.first == method; }));
    }
};

}  // namespace trivalo::host::notices::fakes
