#include "win32_native_window.h"

#include "utf16.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <exception>

namespace trivalo::host {
namespace {

constexpr wchar_t kWindowClassName[] = L"TrivaloMainWindow";
constexpr WORD kIconResourceId = 101;
// Older SDK headers know the attribute only by its number.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

// Shared by every window of the class: it is registered while any of them lives.
int liveWindows = 0;
bool classRegistered = false;

void registerWindowClass(HINSTANCE instance, WNDPROC procedure) {
    if (classRegistered) return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResourceId));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassW(&windowClass);
    classRegistered = true;
}

void unregisterWindowClass(HINSTANCE instance) {
    if (!classRegistered) return;
    UnregisterClassW(kWindowClassName, instance);
    classRegistered = false;
}

// Present from Windows 10 1607 on; looked up so that the program still starts before that.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = GetModuleHandleW(L"User32.dll");
    if (user32 == nullptr) return;
    using EnableNonClientDpiScalingProc = BOOL(WINAPI*)(HWND);
    // Through the generic function type, the one conversion that keeps the compiler quiet.
    const auto enable = reinterpret_cast<EnableNonClientDpiScalingProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr) enable(window);
}

// The window messages the host's logic has a rule for; everything else reaches it as Other.
HostMessage hostMessageFor(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        return HostMessage::of(HostMessageKind::Destroy);
    case WM_CLOSE:
        return HostMessage::of(HostMessageKind::Close);
    case WM_SHOWWINDOW:
        return HostMessage::show(wParam != 0);
    case WM_TIMER:
        return HostMessage::timer(static_cast<uint32_t>(wParam));
    case WM_FONTCHANGE:
        return HostMessage::of(HostMessageKind::FontChange);
    case WM_DPICHANGED: {
        HostMessage dpi = HostMessage::of(HostMessageKind::DpiChange);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        if (suggested != nullptr) {
            dpi.suggested = {suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top};
        }
        return dpi;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        return HostMessage::of(HostMessageKind::ThemeChange);
    case WM_SIZE:
        return wParam == SIZE_MINIMIZED ? HostMessage::toBackground(HostMessageKind::Resize)
                                        : HostMessage::of(HostMessageKind::Resize);
    case WM_ACTIVATE:
        return HostMessage::activate(LOWORD(wParam) != WA_INACTIVE);
    case WM_WINDOWPOSCHANGED:
        return HostMessage::of(HostMessageKind::PositionChange);
    default: {
        // The application leaves the user's sight: it lost activation, the user's session ends,
        // or the system suspends.
        const bool background = (message == WM_ACTIVATEAPP && wParam == FALSE) ||
                                (message == WM_ENDSESSION && wParam == TRUE) ||
                                (message == WM_POWERBROADCAST && wParam == PBT_APMSUSPEND);
        HostMessage other = background ? HostMessage::toBackground(HostMessageKind::Other)
                                       : HostMessage::of(HostMessageKind::Other);
        other.platformId = message;
        other.wParam = static_cast<uintptr_t>(wParam);
        other.lParam = static_cast<intptr_t>(lParam);
        return other;
    }
    }
}

}  // namespace

Win32NativeWindow::Win32NativeWindow(HINSTANCE instance) : _instance(instance) { ++liveWindows; }

Win32NativeWindow::~Win32NativeWindow() {
    _sink = nullptr;
    destroy();
    if (--liveWindows == 0) unregisterWindowClass(_instance);
}

int Win32NativeWindow::dpiNear(int x, int y) {
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiY == 0) {
        return kBaseDpi;
    }
    return static_cast<int>(dpiY);
}

bool Win32NativeWindow::create(const std::string& title, const WindowRect& physical, HostMessageSink& sink) {
    destroy();
    registerWindowClass(_instance, &Win32NativeWindow::windowProcedure);
    _sink = &sink;
    const std::wstring wideTitle = wideFromUtf8(title);
    HWND window = CreateWindowExW(0, kWindowClassName, wideTitle.c_str(), WS_OVERLAPPEDWINDOW, physical.x, physical.y,
                                  physical.width, physical.height, nullptr, nullptr, _instance, this);
    if (window == nullptr) {
        // Creation may have got as far as recording the handle.
        _window = nullptr;
        _sink = nullptr;
        return false;
    }
    _window = window;
    return true;
}

void Win32NativeWindow::destroy() {
    // WM_DESTROY reaches the sink on the way and forgets the handle there.
    if (_window != nullptr) DestroyWindow(_window);
    _window = nullptr;
}

void Win32NativeWindow::show() {
    if (_window != nullptr) ShowWindow(_window, SW_SHOWNORMAL);
}

void Win32NativeWindow::postClose() {
    if (_window != nullptr) PostMessageW(_window, WM_CLOSE, 0, 0);
}

void Win32NativeWindow::postQuit(int code) { PostQuitMessage(code); }

bool Win32NativeWindow::setTimer(uint32_t id, int intervalMs) {
    if (_window == nullptr || intervalMs < 0) return false;
    return SetTimer(_window, id, static_cast<UINT>(intervalMs), nullptr) != 0;
}

void Win32NativeWindow::killTimer(uint32_t id) {
    if (_window != nullptr) KillTimer(_window, id);
}

void Win32NativeWindow::updateTheme() {
    if (_window != nullptr) trivalo::host::updateTheme(_window);
}

void Win32NativeWindow::applyGeometry(const WindowRect& physical) {
    if (_window == nullptr) return;
    SetWindowPos(_window, nullptr, physical.x, physical.y, physical.width, physical.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

ClientSize Win32NativeWindow::clientArea() const {
    RECT area{};
    if (_window == nullptr || !GetClientRect(_window, &area)) return {};
    return {area.right - area.left, area.bottom - area.top};
}

LRESULT CALLBACK Win32NativeWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32NativeWindow*>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->_window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<Win32NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->onMessage(message, wParam, lParam);
}

LRESULT Win32NativeWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = _window;
    if (message == WM_DESTROY) {
        // From here on nothing may use the handle: the host tears down its bridges inside.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        _window = nullptr;
        dispatch(hostMessageFor(message, wParam, lParam));
        _sink = nullptr;
        return 0;
    }
    if (dispatch(hostMessageFor(message, wParam, lParam))) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Win32NativeWindow::dispatch(const HostMessage& message) {
    if (_sink == nullptr) return false;
    // No exception may unwind through the system's window procedure.
    try {
        return _sink->dispatchMessage(message);
    } catch (const std::exception& error) {
        OutputDebugStringA("trivalo: a window message handler failed: ");
        OutputDebugStringA(error.what());
        OutputDebugStringA("\n");
    } catch (...) {
        OutputDebugStringA("trivalo: a window message handler failed\n");
    }
    return true;
}

void updateTheme(HWND window) {
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (read != ERROR_SUCCESS) return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

}  // namespace trivalo::host
