/*
 * Answers whether a notice may appear on this desktop and carries out the tray, sound and popup
 * work for it. The free helpers read the registry, Focus Assist, the input desktop and the
 * foreground window, and the methods combine them into yes or no answers. A failed state or Focus
 * Assist query counts as no, so a notice is held back when the desktop's state can't be read. Tray
 * icons are found again by window handle and notice id, while the call popup is a single object
 * made on first use and kept for later calls.
 */
#include "win32_notice_shell.h"

#include "utf16.h"
#include "wic_images.h"
#include "win32_popup_surface.h"
#include "winrt_notices.h"

#include <mmsystem.h>

#include <algorithm>
#include <optional>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace trivalo::host::win32 {
namespace {

using namespace notices;

constexpr WORD kIconResourceId = 101;
// The folder of the UI engine's asset bundle under "data", where the app's call tones lie.
constexpr wchar_t kAssetBundleFolder[] = L"ui_assets";
constexpr DWORD kModulePathCapacity = 32768;

// Both sets loop until playRingtone(false, ...) or another sound ends them. SND_ASYNC returns at
// once, and SND_NODEFAULT keeps Windows from playing its default sound in place of a missing one.
constexpr DWORD kToneFileFlags = SND_FILENAME | SND_LOOP | SND_NODEFAULT | SND_ASYNC;
constexpr DWORD kToneAliasFlags = SND_ALIAS | SND_LOOP | SND_NODEFAULT | SND_ASYNC;
static_assert(kToneFileFlags == 0x2000B && kToneAliasFlags == 0x1000B);
constexpr wchar_t kSystemCallSound[] = L"Notification.Looping.Call";

constexpr UINT kTrayIconFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
constexpr DWORD kBalloonFlags = NIIF_USER | NIIF_LARGE_ICON | NIIF_RESPECT_QUIET_TIME;
constexpr DWORD kOwnIconFlags = NIIF_USER | NIIF_LARGE_ICON;
static_assert(kTrayIconFlags == 0x87 && kBalloonFlags == 0xA4 && (kBalloonFlags | NIIF_NOSOUND) == 0xB4);
// These leave room for the terminating null in szInfoTitle (64 units) and szInfo (256 units).
constexpr std::size_t kBalloonTitleUnits = 63;
constexpr std::size_t kBalloonBodyUnits = 255;

// A missing value, a value of another type and a failed read all give none.
std::optional<DWORD> readDword(HKEY hive, const wchar_t* key, const wchar_t* value) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegGetValueW(hive, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS) return std::nullopt;
    return data;
}

// Copies `text` into a fixed field, at most `limit` units and never ending in half a pair.
template <std::size_t N>
void copyCut(wchar_t (&field)[N], std::u16string_view text, std::size_t limit = N - 1) {
    // With a limit of 63, a 70-unit text is cut to 63 units, or to 62 when the 63rd is the first
    // half of a surrogate pair. A text that fits whole is copied as it is.
    std::size_t units = std::min({text.size(), limit, N - 1});
    if (units > 0 && units < text.size() && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
    std::copy_n(text.data(), units, field);
    field[units] = L'\0';
}

// The tone's file in the app's assets beside the executable; empty when the executable's path
// is cut off or has no folder, or the tone has no file.
std::wstring toneFilePath(int tone) {
    const std::u16string file = callToneFile(tone);
    if (file.empty()) return {};
    std::vector<wchar_t> module(kModulePathCapacity);
    const DWORD length = GetModuleFileNameW(nullptr, module.data(), kModulePathCapacity);
    // GetModuleFileNameW returns the full buffer size when it had to cut the path, so a length
    // equal to the capacity is a failure too.
    if (length == 0 || length >= kModulePathCapacity) return {};
    std::wstring path(module.data(), length);
    const std::size_t lastSlash = path.rfind(L'\\');
    if (lastSlash == std::wstring::npos) return {};
    path.resize(lastSlash + 1);
    path += L"data\\";
    path += kAssetBundleFolder;
    path += L"\\assets\\audio\\call_tones\\";
    path += wideFromUtf16(file);
    return path;
}

// Focus Assist as far as this Windows can tell: unknown where the property does not exist.
struct FocusAssist {
    bool failed = false;
    bool known = false;
    rt::ToastNotificationMode mode = rt::ToastNotificationMode::Unrestricted;

    bool unrestricted() const { return known && mode == rt::ToastNotificationMode::Unrestricted; }
};

// Has three outcomes: `failed` when a call goes wrong, neither flag when this Windows lacks the
// NotificationMode property, and `known` with the mode otherwise. Callers must test `failed`
// first, because unrestricted() is false for both of the others.
FocusAssist readFocusAssist() {
    FocusAssist failed{true, false, rt::ToastNotificationMode::Unrestricted};
    ComPtr<rt::IApiInformationStatics> api;
    if (FAILED(rt::activationFactory(rt::kApiInformationClass, api))) return failed;
    const rt::HString type(rt::kToastNotificationManagerForUserClass);
    const rt::HString property(L"NotificationMode");
    boolean present = FALSE;
    if (FAILED(api->IsPropertyPresent(type.get(), property.get(), &present))) return failed;
    if (!present) return {};
    ComPtr<rt::IToastNotificationManagerStatics5> manager;
    ComPtr<rt::IToastNotificationManagerForUser> user;
    ComPtr<rt::IToastNotificationManagerForUser3> modes;
    rt::ToastNotificationMode mode = rt::ToastNotificationMode::Unrestricted;
    if (FAILED(rt::activationFactory(rt::kToastNotificationManagerClass, manager)) ||
        FAILED(manager->GetDefault(user.GetAddressOf())) || user == nullptr || FAILED(user.As(&modes)) ||
        FAILED(modes->get_NotificationMode(&mode))) {
        return failed;
    }
    return {false, true, mode};
}

// The first call only asks for the size in bytes and is expected to fail. "Default" needs 16 bytes
// with its null, which gives a buffer of 9 units, one more than needed, so the result is always
// terminated.
std::optional<std::wstring> desktopName(HDESK desktop) {
    DWORD needed = 0;
    GetUserObjectInformationW(desktop, UOI_NAME, nullptr, 0, &needed);
    if (needed == 0) return std::nullopt;
    std::vector<wchar_t> name(needed / sizeof(wchar_t) + 1, L'\0');
    if (!GetUserObjectInformationW(desktop, UOI_NAME, name.data(), static_cast<DWORD>(name.size() * sizeof(wchar_t)),
                                   &needed)) {
        return std::nullopt;
    }
    return std::wstring(name.data());
}

// False on a locked workstation or while another desktop (a secure prompt) has the input.
bool inputDesktopIsOurs() {
    HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (input == nullptr) return false;
    const std::optional<std::wstring> inputName = desktopName(input);
    // A handle from OpenInputDesktop must be closed, while the one GetThreadDesktop returns below
    // must not be.
    CloseDesktop(input);
    HDESK own = GetThreadDesktop(GetCurrentThreadId());
    const std::optional<std::wstring> ownName = own == nullptr ? std::nullopt : desktopName(own);
    // The desktops are compared by name, ignoring case, because two handles to the same desktop
    // can differ.
    return inputName && ownName && CompareStringOrdinal(inputName->c_str(), -1, ownName->c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A window in front that covers its whole monitor (a full-screen video or game) leaves no room
// for the popup; the desktop itself and any smaller window do.
bool foregroundLeavesRoom() {
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr || !IsWindowVisible(foreground) || IsIconic(foreground)) return false;
    // The shell's desktop window can fill the monitor too, so it has to be let through before the
    // size test.
    if (foreground == GetShellWindow()) return true;
    RECT window{};
    if (!GetWindowRect(foreground, &window)) return false;
    HMONITOR monitor = MonitorFromWindow(foreground, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return false;
    const RECT& screen = info.rcMonitor;
    // One free edge is enough. On a 1920 by 1080 monitor, a maximised window from (-8, -8) to
    // (1928, 1048) leaves the taskbar strip free and counts as room; one from (0, 0) to (1920,
    // 1080) does not.
    return window.left > screen.left || window.top > screen.top || window.right < screen.right ||
           window.bottom < screen.bottom;
}

bool windowsLanguageIsPortuguese() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_PORTUGUESE; }

}  // namespace

void installNoticeLanguageProbe() { setSystemLanguageProbe(&windowsLanguageIsPortuguese); }

Win32NoticeShell::Win32NoticeShell(HWND window, HINSTANCE instance) : _window(window), _instance(instance) {}

Win32NoticeShell::~Win32NoticeShell() = default;

// Compares root owners, not the windows themselves. The call popup is created without an owner, so
// having it in front does not count as the app being in front.
bool Win32NoticeShell::isAppForeground() {
    if (!IsWindowVisible(_window) || IsIconic(_window)) return false;
    HWND foreground = GetForegroundWindow();
    // A dialog the main window owns counts as the app being in front.
    return foreground != nullptr && GetAncestor(foreground, GA_ROOTOWNER) == GetAncestor(_window, GA_ROOTOWNER);
}

bool Win32NoticeShell::toastsEnabled() {
    constexpr wchar_t policyKey[] = L"Software\\Policies\\Microsoft\\Windows\\CurrentVersion\\PushNotifications";
    constexpr wchar_t userKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications";
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // A missing value never equals 1, so only an explicit policy in either hive turns toasts
        // off.
        if (readDword(hive, policyKey, L"NoToastApplicationNotification") == 1u) return false;
    }
    // A missing value differs from 0, so toasts count as enabled until the user's setting says
    // otherwise.
    return readDword(HKEY_CURRENT_USER, userKey, L"ToastEnabled") != 0u;
}

bool Win32NoticeShell::openSettings() {
    HINSTANCE result = ShellExecuteW(nullptr, L"open", L"ms-settings:notifications", nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success as a value above 32; the smaller ones are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

// Stopping ignores `tone`. Starting tries the app's own file first and falls back to the Windows
// call sound when there is no path or PlaySoundW refuses the file.
bool Win32NoticeShell::playRingtone(bool start, int tone) {
    if (!start) return playSound(nullptr, 0);
    const std::wstring file = toneFilePath(tone);
    if (!file.empty() && playSound(file.c_str(), kToneFileFlags)) return true;
    return playSound(kSystemCallSound, kToneAliasFlags);
}

bool Win32NoticeShell::acceptsNotifications() {
    QUERY_USER_NOTIFICATION_STATE state{};
    if (FAILED(SHQueryUserNotificationState(&state))) return false;
    if (state == QUNS_PRESENTATION_MODE || state == QUNS_QUIET_TIME) return false;
    const FocusAssist focus = readFocusAssist();
    if (focus.failed) return false;
    // Where Focus Assist can be read, it decides alone: a QUNS_BUSY state with an unrestricted
    // mode still accepts notices. The stricter test of `state` serves only systems without the
    // property.
    if (focus.known) return focus.unrestricted();
    return state == QUNS_ACCEPTS_NOTIFICATIONS;
}

// The order matters: the icon is added, switched to version 4, and only then given its balloon.
// Returns true only when the shell took the balloon; after any later failure the icon is removed,
// so none stays behind without its notice.
bool Win32NoticeShell::showBalloon(uint32_t noticeId, const std::u16string& title, const std::u16string& body,
                                   bool sound, bool isCall) {
    if (readDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                  L"EnableBalloonTips") == 0u) {
        return false;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = _window;
    data.uID = noticeId;
    data.uFlags = kTrayIconFlags;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = LoadIconW(_instance, MAKEINTRESOURCEW(kIconResourceId));
    copyCut(data.szTip, isCall ? localizedNoticeText(text::callTitlePt, text::callTitleEn)
                               : localizedNoticeText(text::chatTitlePt, text::chatTitleEn));
    if (!notifyIcon(NIM_ADD, data)) return false;
    // Version 4 reports the event and the notice id in the callback's lParam.
    data.uVersion = NOTIFYICON_VERSION_4;
    if (notifyIcon(NIM_SETVERSION, data)) {
        // Replaces the flags used for adding, so the change touches only the balloon. NIF_REALTIME
        // makes the shell drop a call's balloon that it can't show at once, rather than show it
        // late.
        data.uFlags = isCall ? NIF_INFO | NIF_REALTIME : NIF_INFO;
        data.dwInfoFlags = sound ? kBalloonFlags : kBalloonFlags | NIIF_NOSOUND;
        data.hBalloonIcon = data.hIcon;
        copyCut(data.szInfoTitle, title, kBalloonTitleUnits);
        copyCut(data.szInfo, body, kBalloonBodyUnits);
        if (notifyIcon(NIM_MODIFY, data)) return true;
        // Older shells refuse the application's own large icon: the balloon goes without it.
        data.dwInfoFlags &= ~kOwnIconFlags;
        data.hBalloonIcon = nullptr;
        if (notifyIcon(NIM_MODIFY, data)) return true;
    }
    removeTrayIcon(noticeId);
    return false;
}

// The window and the id are enough to name the icon. The result is ignored, so an id without an
// icon has no effect here.
void Win32NoticeShell::removeTrayIcon(uint32_t noticeId) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = _window;
    data.uID = noticeId;
    notifyIcon(NIM_DELETE, data);
}

void Win32NoticeShell::bringToFront() {
    // A minimised window needs SW_RESTORE and a hidden one SW_SHOW; a visible window keeps its
    // size and place.
    if (IsIconic(_window)) {
        ShowWindow(_window, SW_RESTORE);
    } else if (!IsWindowVisible(_window)) {
        ShowWindow(_window, SW_SHOW);
    }
    SetForegroundWindow(_window);
}

// Stricter than acceptsNotifications(), since the popup is drawn by the app itself: the input
// desktop must also be ours. Without a readable Focus Assist mode, only QUNS_ACCEPTS_NOTIFICATIONS
// lets it through, because unrestricted() is then false.
bool Win32NoticeShell::canShowPopup() {
    QUERY_USER_NOTIFICATION_STATE state{};
    if (FAILED(SHQueryUserNotificationState(&state))) return false;
    if (!inputDesktopIsOurs()) return false;
    const FocusAssist focus = readFocusAssist();
    if (focus.failed) return false;
    const bool room = foregroundLeavesRoom();
    if (focus.known && !focus.unrestricted()) return false;
    switch (state) {
    case QUNS_ACCEPTS_NOTIFICATIONS:
        return true;
    // "Busy" is also what a full-screen window in front reports; only a window that leaves part
    // of its monitor free lets the popup through.
    case QUNS_BUSY:
    case QUNS_APP:
        return focus.unrestricted() && room;
    default:
        return false;
    }
}

bool Win32NoticeShell::showCallPopup(uint32_t noticeId, const NoticeConfig& config) {
    if (_popup == nullptr) {
        _popup = std::make_unique<IncomingCallPopup>(std::make_unique<Win32PopupSurface>(_window, _instance),
                                                     std::make_unique<WicAvatarDecoder>());
    }
    return _popup->show(noticeId, config);
}

void Win32NoticeShell::updateCallPopup(uint32_t noticeId, const CallerInfo& info) {
    if (_popup != nullptr) _popup->update(noticeId, info);
}

// A decision left for this notice is dropped even when the popup now shows another one. The popup
// itself closes only if it still belongs to `noticeId`, so a late close can't take down a newer
// call, and an id of 0 never closes it.
void Win32NoticeShell::closeCallPopup(uint32_t noticeId) {
    if (_popup == nullptr) return;
    _popup->forgetDecision(noticeId);
    if (noticeId != 0 && _popup->popupId() == noticeId) _popup->close();
}

// Before the first popup there is nothing to take, and a default PopupDecision is returned.
PopupDecision Win32NoticeShell::popupState() {
    if (_popup == nullptr) return {};
    return _popup->takeDecision();
}

bool Win32NoticeShell::playSound(const wchar_t* sound, DWORD flags) { return PlaySoundW(sound, nullptr, flags) != FALSE; }

bool Win32NoticeShell::notifyIcon(DWORD message, NOTIFYICONDATAW& data) { return Shell_NotifyIconW(message, &data) != FALSE; }

}  // namespace trivalo::host::win32
