#pragma once

#include "notice_config.h"

#include <cstdint>
#include <string>

namespace trivalo::host::notices {

// The decision the incoming-call popup holds: which notice and whether Accept was chosen.
struct PopupDecision {
    uint32_t noticeId = 0;
    bool accepted = false;
    bool present = false;
};

// The one seam between the notice logic and the desktop: every question about the user's state
// and every desktop effect other than toasts. Bound to the main window it was made for. Every
// operation answers false or does nothing on failure and never throws; all run on the main
// window's thread and none may block on another process.
class SystemNoticeShell {
public:
    virtual ~SystemNoticeShell() = default;

    // The main window (or a window it owns) is in front, visible and not minimised.
    virtual bool isAppForeground() = 0;
    // The system allows this application's notices at all.
    virtual bool toastsEnabled() = 0;
    // Opens the system's notification settings; true when they opened.
    virtual bool openSettings() = 0;
    // Starts (looping) tone `tone` (0 to 8, 0 the system's call sound) or, with `start` false,
    // silences whatever plays. A tone whose file cannot play falls back to the system's sound.
    virtual bool playRingtone(bool start, int tone) = 0;
    // An alert may sound or show now (no presentation, quiet time or screen saver).
    virtual bool acceptsNotifications() = 0;
    // The tray balloon fallback for notice `noticeId`; true when a balloon shows.
    virtual bool showBalloon(uint32_t noticeId, const std::u16string& title, const std::u16string& body, bool sound,
                             bool isCall) = 0;
    virtual void removeTrayIcon(uint32_t noticeId) = 0;
    // Restores, shows and raises the main window.
    virtual void bringToFront() = 0;
    // The incoming-call popup may appear now.
    virtual bool canShowPopup() = 0;
    // Shows notice `noticeId` in the incoming-call popup with the configured app name as header;
    // true when it is visible.
    virtual bool showCallPopup(uint32_t noticeId, const NoticeConfig& config) = 0;
    // Ignored unless the popup shows `noticeId`.
    virtual void updateCallPopup(uint32_t noticeId, const CallerInfo& info) = 0;
    // Drops a decision held for `noticeId`; closes the popup when it shows `noticeId` (not 0).
    virtual void closeCallPopup(uint32_t noticeId) = 0;
    // Takes the popup's pending decision; present is false when there is none.
    virtual PopupDecision popupState() = 0;
};

// Private messages the notice machinery posts to the main window (an `Other` host message with
// this `platformId`), and its timers.
inline constexpr uint32_t kTrayCallbackMessage = 0x842D;    // low word of lParam: event; high word: notice id
inline constexpr uint32_t kToastActivationMessage = 0x842E;  // the toast inbox has an argument
inline constexpr uint32_t kPopupDecisionMessage = 0x8430;    // the popup holds a decision

}  // namespace trivalo::host::notices

namespace trivalo::host::notices {

// Tray events (the low word of a tray callback's lParam) that count as a click.
inline constexpr uint32_t kTraySelect = 0x400;
inline constexpr uint32_t kTrayKeySelect = 0x401;
inline constexpr uint32_t kTrayBalloonClick = 0x405;

}  // namespace trivalo::host::notices
