#pragma once

#include "notices/incoming_call_popup.h"
#include "notices/system_notice_shell.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace trivalo::host::win32 {

// The desktop side of notices on Windows for one main window: the user's notification state
// (quiet hours, presentation, Focus Assist, a locked desktop, a full-screen foreground), the
// tray balloons, the ringtone, the settings page and the incoming-call popup. The tray reports
// clicks to the window as kTrayCallbackMessage, the popup its decisions as kPopupDecisionMessage;
// both reach the bridge as the window's `Other` messages.
class Win32NoticeShell final : public notices::SystemNoticeShell {
public:
    Win32NoticeShell(HWND window, HINSTANCE instance);
    ~Win32NoticeShell() override;
    Win32NoticeShell(const Win32NoticeShell&) = delete;
    Win32NoticeShell& operator=(const Win32NoticeShell&) = delete;

    bool isAppForeground() override;
    bool toastsEnabled() override;
    bool openSettings() override;
    bool playRingtone(bool start, int tone) override;
    bool acceptsNotifications() override;
    bool showBalloon(uint32_t noticeId, const std::u16string& title, const std::u16string& body, bool sound,
                     bool isCall) override;
    void removeTrayIcon(uint32_t noticeId) override;
    void bringToFront() override;
    bool canShowPopup() override;
    bool showCallPopup(uint32_t noticeId, const notices::NoticeConfig& config) override;
    void updateCallPopup(uint32_t noticeId, const notices::CallerInfo& info) override;
    void closeCallPopup(uint32_t noticeId) override;
    notices::PopupDecision popupState() override;

    // The only callers of PlaySoundW and Shell_NotifyIconW: every sound and tray change of the
    // notices passes here. `sound` null silences whatever the process plays.
    bool playSound(const wchar_t* sound, DWORD flags);
    bool notifyIcon(DWORD message, NOTIFYICONDATAW& data);

private:
    HWND _window;
    HINSTANCE _instance;
    std::unique_ptr<notices::IncomingCallPopup> _popup;
};

// Lets notice texts that follow the system read the user's Windows interface language.
void installNoticeLanguageProbe();

}  // namespace trivalo::host::win32
