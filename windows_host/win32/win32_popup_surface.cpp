/*
 * Draws and runs the incoming-call window: a topmost popup with three labels and two buttons it
 * paints itself. create() builds it hidden at one pixel, place() sets fonts, size and position,
 * arrange() lays out the children, and showInactive() reveals it without taking the focus.
 * create() begins with close(), which drops the picture, so setAvatar() must come after it. Clicks
 * and keys go straight to PopupEvents, but display and DPI changes that arrive during one of the
 * surface's operations are posted and delivered afterwards. Fonts, icon and background brush
 * outlive each window and are reused by the next.
 */
#include "win32_popup_surface.h"

#include "notices/system_notice_shell.h"
#include "utf16.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace trivalo::host::win32 {

namespace look = notices::popup_look;

// Marks a surface operation the popup runs, so that events the system sends meanwhile wait.
class SurfaceOperation {
public:
    // A counter, not a flag, because operations nest: create() calls close(), which calls
    // setAvatar(), taking it from 1 to 3. Events are held back until the outermost one ends and it
    // is 0 again.
    explicit SurfaceOperation(Win32PopupSurface& surface) : _surface(surface) { ++_surface._operations; }
    ~SurfaceOperation() { --_surface._operations; }
    SurfaceOperation(const SurfaceOperation&) = delete;
    SurfaceOperation& operator=(const SurfaceOperation&) = delete;

private:
    Win32PopupSurface& _surface;
};

namespace {

constexpr wchar_t kWindowClassName[] = L"IncomingCallPopup";
// A resource number, unrelated to the control ids below, although kAcceptId has the same value.
constexpr WORD kIconResourceId = 101;
constexpr int kHeaderId = 103;
constexpr int kNameId = 104;
constexpr int kDetailId = 105;
constexpr int kAcceptId = 101;
constexpr int kDeclineId = 102;
// Events that arrived during one of the surface's own operations, delivered once it is over.
constexpr UINT kLaterDpiChange = WM_APP + 0x431;
constexpr UINT kLaterDisplayChange = WM_APP + 0x432;

// The look's colours are 0xRRGGBB, while COLORREF keeps red in the lowest byte: 0x112233 becomes
// 0x00332211. rgbOf() is the way back.
COLORREF colourOf(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

uint32_t rgbOf(COLORREF colour) {
    return (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | uint32_t(GetBValue(colour));
}

HFONT makeFont(int points, int dpi, int weight) {
    // The negative height asks for character height without the internal leading. 9 points at 96
    // dpi give 9 * 96 / 72 = 12, passed as -12. The result may be null, so callers go through
    // orDefault().
    HFONT font = CreateFontW(-(points * dpi / 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             L"Segoe UI");
    return font;
}

// A font we made, or the stock one in its place (never deleted).
void freeFont(HFONT& font) {
    if (font != nullptr && font != static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))) DeleteObject(font);
    font = nullptr;
}

HFONT orDefault(HFONT font) {
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Selects a GDI object into a device context for one scope.
class Selected {
public:
    // The object must outlive this scope. GDI won't delete a pen, brush or bitmap while it is
    // selected, so the destructor puts the previous one back first.
    Selected(HDC dc, HGDIOBJ object) : _dc(dc), _previous(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(_dc, _previous); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC _dc;
    HGDIOBJ _previous;
};

// A pen or brush made for one drawing step.
class Owned {
public:
    explicit Owned(HGDIOBJ object) : _object(object) {}
    ~Owned() {
        if (_object != nullptr) DeleteObject(_object);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    HGDIOBJ get() const { return _object; }

private:
    HGDIOBJ _object;
};

// A solid fill and a one-pixel outline, selected for the shapes drawn while it lives.
class SolidPaint {
public:
    SolidPaint(HDC dc, COLORREF fill, COLORREF outline)
        : _brush(CreateSolidBrush(fill)), _pen(CreatePen(PS_SOLID, 1, outline)), _withBrush(dc, _brush.get()),
          _withPen(dc, _pen.get()) {}

private:
    // The order of these members matters. The brush and pen are made before they are selected, and
    // since destruction runs backwards, both are deselected before they are deleted.
    Owned _brush;
    Owned _pen;
    Selected _withBrush;
    Selected _withPen;
};

}  // namespace

Win32PopupSurface::Win32PopupSurface(HWND owner, HINSTANCE instance)
    : _owner(owner), _instance(instance), _background(CreateSolidBrush(colourOf(look::background))) {}

// The window goes first, so its children no longer use the fonts and the last painting is over
// before the brush and icon are freed.
Win32PopupSurface::~Win32PopupSurface() {
    close();
    freeFonts();
    if (_background != nullptr) DeleteObject(_background);
    if (_icon != nullptr) DestroyIcon(_icon);
}

bool Win32PopupSurface::ownerAlive() { return IsWindow(_owner) != FALSE; }

notices::PopupScreen Win32PopupSurface::screen() {
    notices::PopupScreen result;
    // The window in front picks the monitor, so the popup appears where the user is working; the
    // main window stands in when there is none.
    HWND reference = GetForegroundWindow();
    if (reference == nullptr) reference = _owner;
    HMONITOR monitor = MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    RECT area{};
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        area = info.rcWork;
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    // Turns edges into a size: a work area from 1920 to 3840 gives x 1920 and width 1920.
    result.workArea = {area.left, area.top, area.right - area.left, area.bottom - area.top};
    UINT dpiX = 0;
    UINT dpiY = 0;
    // On failure the result keeps the dpi that PopupScreen starts with.
    if (monitor != nullptr && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiY != 0) {
        result.dpi = static_cast<int>(dpiY);
    }
    return result;
}

bool Win32PopupSurface::highContrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

uint32_t Win32PopupSurface::systemWindowColour() { return rgbOf(GetSysColor(COLOR_WINDOW)); }

// Returns true only for a complete window; when a child or a button's procedure can't be set up,
// everything is torn down again. `events` is kept by address and must stay valid until close().
bool Win32PopupSurface::create(const WindowRect& at, const notices::PopupTexts& texts, notices::PopupEvents& events) {
    SurfaceOperation operation(*this);
    close();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DROPSHADOW;
    windowClass.lpfnWndProc = &Win32PopupSurface::windowProcedure;
    windowClass.hInstance = _instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kWindowClassName;
    // The class is never unregistered here, so each window after the first finds it already there,
    // which is fine.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    const std::wstring title = wideFromUtf16(texts.title);
    // No owner: the popup must stay up while the main window is minimised or hidden.
    _window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kWindowClassName, title.c_str(),
                              WS_POPUP | WS_CLIPCHILDREN, at.x, at.y, 1, 1, nullptr, nullptr, _instance, this);
    if (_window == nullptr) {
        forgetWindow();
        return false;
    }
    // The children start with no size and get their places from arrange(). For a child window, the
    // menu argument carries the control id that WM_COMMAND and WM_DRAWITEM report.
    const auto child = [this](const wchar_t* kind, std::u16string_view text, DWORD style, int id) {
        const std::wstring wide = wideFromUtf16(text);
        return CreateWindowExW(0, kind, wide.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, _window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), _instance, nullptr);
    };
    // SS_NOPREFIX shows an ampersand in a caller's name as it is instead of underlining the next
    // letter, and SS_ENDELLIPSIS shortens a name that is too long.
    constexpr DWORD label = SS_NOPREFIX | SS_ENDELLIPSIS | SS_CENTERIMAGE;
    constexpr DWORD button = BS_OWNERDRAW | WS_TABSTOP;
    _header = child(L"STATIC", texts.header, label, kHeaderId);
    _name = child(L"STATIC", texts.name, label, kNameId);
    _detail = child(L"STATIC", texts.detail, label, kDetailId);
    _accept = child(L"BUTTON", texts.accept, button, kAcceptId);
    _decline = child(L"BUTTON", texts.decline, button, kDeclineId);
    bool complete = _header != nullptr && _name != nullptr && _detail != nullptr && _accept != nullptr &&
                    _decline != nullptr;
    for (HWND each : {_accept, _decline}) {
        if (!complete) break;
        // The pointer is stored before the procedure is replaced, so buttonProcedure() finds the
        // surface from its first message on.
        SetWindowLongPtrW(each, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        const auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(each, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32PopupSurface::buttonProcedure)));
        if (previous == nullptr) complete = false;
        // Both buttons belong to the system's BUTTON class, so one saved procedure serves them
        // both, and later windows too.
        if (_buttonDefault == nullptr) _buttonDefault = previous;
    }
    if (!complete) {
        close();
        return false;
    }
    // Set last, so nothing is reported to the popup while the window is still being built.
    _events = &events;
    return true;
}

void Win32PopupSurface::setTexts(const notices::PopupTexts& texts) {
    SurfaceOperation operation(*this);
    if (_window == nullptr) return;
    const auto set = [](HWND control, std::u16string_view text) {
        SetWindowTextW(control, wideFromUtf16(text).c_str());
    };
    set(_window, texts.title);
    set(_header, texts.header);
    set(_name, texts.name);
    set(_detail, texts.detail);
    set(_accept, texts.accept);
    set(_decline, texts.decline);
}

// Takes a copy of the pixels; none, or a picture whose size doesn't fit its data, leaves the
// placeholder. Nothing is redrawn here: the change shows at the next painting, such as the one
// arrange() brings about.
void Win32PopupSurface::setAvatar(const std::optional<notices::AvatarBitmap>& avatar) {
    SurfaceOperation operation(*this);
    if (_avatar != nullptr) DeleteObject(_avatar);
    _avatar = nullptr;
    _avatarWidth = 0;
    _avatarHeight = 0;
    // Four bytes per pixel with no gaps: 64 by 64 needs exactly 16384 bytes. The cast comes first
    // so that the product is computed in size_t and not in int.
    if (!avatar || avatar->width <= 0 || avatar->height <= 0 ||
        avatar->bgra.size() != static_cast<std::size_t>(avatar->width) * avatar->height * 4) {
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = avatar->width;
    info.bmiHeader.biHeight = -avatar->height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap == nullptr || pixels == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        return;
    }
    // Rows of 32-bit pixels need no padding in a DIB, so the whole picture can be copied in one
    // go.
    std::memcpy(pixels, avatar->bgra.data(), avatar->bgra.size());
    _avatar = bitmap;
    _avatarWidth = avatar->width;
    _avatarHeight = avatar->height;
}

void Win32PopupSurface::setHighContrast(bool on) {
    SurfaceOperation operation(*this);
    _highContrast = on;
    if (_window != nullptr) InvalidateRect(_window, nullptr, TRUE);
}

// Fonts and icon are made anew only for the first window or a changed dpi. `_dpi` has to be stored
// before that, since scaled() reads it.
void Win32PopupSurface::place(const WindowRect& window, int dpi) {
    SurfaceOperation operation(*this);
    if (_window == nullptr) return;
    const bool newDpi = dpi != _dpi || _bodyFont == nullptr;
    _dpi = dpi;
    if (newDpi) {
        freeFonts();
        _bodyFont = orDefault(makeFont(look::bodyPoints, _dpi, FW_NORMAL));
        _nameFont = orDefault(makeFont(look::namePoints, _dpi, FW_SEMIBOLD));
        _buttonFont = orDefault(makeFont(look::buttonPoints, _dpi, FW_SEMIBOLD));
        HICON icon = static_cast<HICON>(
            LoadImageW(_instance, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON, scaled(18), scaled(18), 0));
        // When loading fails, the icon of the previous size stays in use.
        if (icon != nullptr) {
            if (_icon != nullptr) DestroyIcon(_icon);
            _icon = icon;
        }
    }
    // A new window's children get the fonts kept from the last one.
    applyFonts();
    // SWP_NOACTIVATE keeps the keyboard with the window the user is typing in.
    SetWindowPos(_window, HWND_TOPMOST, window.x, window.y, window.width, window.height,
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Win32PopupSurface::arrange(const notices::PopupLayout& layout) {
    SurfaceOperation operation(*this);
    if (_window == nullptr) return;
    const std::pair<HWND, const WindowRect*> controls[] = {{_header, &layout.header},
                                                           {_name, &layout.name},
                                                           {_detail, &layout.detail},
                                                           {_accept, &layout.accept},
                                                           {_decline, &layout.decline}};
    // The moves don't repaint; the single redraw below does it once for all. It must name the
    // children explicitly, because the window clips them out of its own painting.
    for (const auto& [control, at] : controls) MoveWindow(control, at->x, at->y, at->width, at->height, FALSE);
    RedrawWindow(_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

bool Win32PopupSurface::showInactive() {
    SurfaceOperation operation(*this);
    if (_window == nullptr) return false;
    ShowWindow(_window, SW_SHOWNOACTIVATE);
    // ShowWindow returns the earlier visibility, not success, so the window is asked again.
    return IsWindowVisible(_window) != FALSE;
}

// Can be called without a window and more than once. `_events` is cleared first, so nothing sent
// while the window is being destroyed reaches the popup.
void Win32PopupSurface::close() {
    SurfaceOperation operation(*this);
    _events = nullptr;
    // WM_NCDESTROY forgets the handles on the way.
    if (_window != nullptr) DestroyWindow(_window);
    forgetWindow();
    // The next window shows the placeholder until its caller's picture arrives.
    setAvatar(std::nullopt);
}

bool Win32PopupSurface::postDecision() {
    // Posted, not sent, so the owner handles the decision later from its message loop and not
    // inside the button's event.
    return PostMessageW(_owner, notices::kPopupDecisionMessage, 0, 0) != FALSE;
}

// Drops only the handles, which died with the window; fonts, icon and brush stay for the next one.
void Win32PopupSurface::forgetWindow() {
    _window = nullptr;
    _header = nullptr;
    _name = nullptr;
    _detail = nullptr;
    _accept = nullptr;
    _decline = nullptr;
}

// Truncated as the popup's own layout is, so the painting lines up with the children.
int Win32PopupSurface::scaled(int length) const {
    // At a dpi one and a quarter times kBaseDpi, 18 becomes 22, not 22.5 or 23. The product is
    // taken in 64 bits so it can't overflow.
    return static_cast<int>(static_cast<int64_t>(length) * _dpi / kBaseDpi);
}

void Win32PopupSurface::applyFonts() {
    const std::pair<HWND, HFONT> uses[] = {
        {_header, _bodyFont}, {_detail, _bodyFont}, {_name, _nameFont}, {_accept, _buttonFont}, {_decline, _buttonFont}};
    for (const auto& [control, font] : uses) {
        // Children that don't exist are skipped, and no redraw is asked for, as the window is
        // redrawn by later steps.
        if (control != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

void Win32PopupSurface::freeFonts() {
    // The children must not keep a font that is about to go.
    for (HWND control : {_header, _name, _detail, _accept, _decline}) {
        if (control != nullptr) SendMessageW(control, WM_SETFONT, 0, FALSE);
    }
    freeFont(_bodyFont);
    freeFont(_nameFont);
    freeFont(_buttonFont);
}

// Returns true when the event was put off, and the caller must then leave it alone. If
// SetWindowPos in place() moves the window to a monitor with another dpi, WM_DPICHANGED arrives
// inside that call; reporting it at once would re-enter the popup halfway through a step.
bool Win32PopupSurface::deliverLater(UINT message, WPARAM wParam) {
    if (_operations == 0) return false;
    PostMessageW(_window, message, wParam, 0);
    return true;
}

LRESULT CALLBACK Win32PopupSurface::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32PopupSurface*>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Stored already here because more messages arrive before CreateWindowExW returns, and the
        // test below passes only messages for the current window on to onMessage().
        self->_window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<Win32PopupSurface*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->_window != window) return DefWindowProcW(window, message, wParam, lParam);
    return self->onMessage(message, wParam, lParam);
}

LRESULT Win32PopupSurface::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Kept in a local because WM_NCDESTROY clears `_window` before the default procedure still
    // needs the handle.
    HWND window = _window;
    switch (message) {
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        _events = nullptr;
        forgetWindow();
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFOCUS:
        // The window itself has no use for the keyboard, so the focus goes on to the accept
        // button, where Enter accepts the call.
        if (_accept != nullptr) SetFocus(_accept);
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && (id == kAcceptId || id == kDeclineId) && _events != nullptr) {
            // The popup may close the window inside this call, so nothing after it uses the
            // members.
            _events->buttonClicked(id == kAcceptId);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && _events != nullptr) _events->dismissed();
        return 0;
    case WM_CLOSE:
        // The window is not destroyed here: the popup hears of the dismissal and decides when to
        // call close().
        if (_events != nullptr) _events->dismissed();
        return 0;
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
        if (!deliverLater(kLaterDisplayChange, 0) && _events != nullptr) _events->displayChanged();
        return DefWindowProcW(window, message, wParam, lParam);
    case kLaterDisplayChange:
        // `_events` is tested again on delivery, since it may have changed after the message was
        // posted.
        if (_events != nullptr) _events->displayChanged();
        return 0;
    case WM_DPICHANGED:
        // The high word is the vertical dpi, 144 at 150 percent. The rectangle Windows suggests in
        // lParam is not used.
        if (!deliverLater(kLaterDpiChange, HIWORD(wParam)) && _events != nullptr) _events->dpiChanged(HIWORD(wParam));
        return 0;
    case kLaterDpiChange:
        if (_events != nullptr) _events->dpiChanged(static_cast<int>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // Painting covers the whole client area.
        return 1;
    case WM_PAINT:
        paint();
        return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const bool name = reinterpret_cast<HWND>(lParam) == _name;
        SetTextColor(dc, _highContrast ? GetSysColor(COLOR_WINDOWTEXT)
                                       : colourOf(name ? look::nameText : look::otherText));
        SetBkColor(dc, _highContrast ? GetSysColor(COLOR_WINDOW) : colourOf(look::background));
        // The label fills its background with this brush, so it must match the text background set
        // above. The caller doesn't free it: `_background` stays ours and the system brush belongs
        // to Windows.
        return reinterpret_cast<LRESULT>(_highContrast ? GetSysColorBrush(COLOR_WINDOW) : _background);
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item == nullptr || item->CtlType != ODT_BUTTON) return FALSE;
        drawButton(*item);
        return TRUE;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK Win32PopupSurface::buttonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32PopupSurface*>(GetWindowLongPtrW(button, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(button, message, wParam, lParam);
    return self->onButtonKey(button, message, wParam, lParam);
}

// Handles Tab, Enter and Escape for both buttons and passes other keys on. Space therefore still
// works the ordinary way and comes back as BN_CLICKED in WM_COMMAND.
LRESULT Win32PopupSurface::onButtonKey(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool ours = wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE;
    // Claims all keys, so that a message loop using IsDialogMessage leaves Tab, Enter and Escape
    // to this procedure.
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcW(_buttonDefault, button, message, wParam, lParam);
    // The characters of the keys handled below would only make the button beep.
    if (message == WM_CHAR && (wParam == L'\t' || wParam == L'\r' || wParam == 0x1B)) return 0;
    if (message != WM_KEYDOWN || !ours) return CallWindowProcW(_buttonDefault, button, message, wParam, lParam);
    // The popup may be gone when the events return: nothing below touches the button again.
    notices::PopupEvents* events = _events;
    if (wParam == VK_TAB) {
        // With only two buttons, Tab and Shift+Tab do the same: each moves to the other one.
        SetFocus(button == _accept ? _decline : _accept);
    } else if (events != nullptr && wParam == VK_RETURN) {
        events->buttonClicked(button == _accept);
    } else if (events != nullptr) {
        events->dismissed();
    }
    return 0;
}

void Win32PopupSurface::paint() {
    PAINTSTRUCT painting{};
    HDC dc = BeginPaint(_window, &painting);
    if (dc == nullptr) return;
    RECT client{};
    GetClientRect(_window, &client);
    // WM_ERASEBKGND erases nothing, so every painting must start by filling the whole client area.
    // WS_CLIPCHILDREN keeps the fill off the labels and buttons.
    FillRect(dc, &client, _highContrast ? GetSysColorBrush(COLOR_WINDOW) : _background);
    FrameRect(dc, &client, GetSysColorBrush(_highContrast ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
    if (_icon != nullptr) {
        DrawIconEx(dc, scaled(look::icon.x), scaled(look::icon.y), _icon, scaled(look::icon.width),
                   scaled(look::icon.height), 0, nullptr, DI_NORMAL);
    }
    drawAvatar(dc);
    EndPaint(_window, &painting);
}

void Win32PopupSurface::drawAvatar(HDC dc) {
    const auto box = [this](const WindowRect& at) {
        // Scales the edges and not the width, so shapes that touch in the layout still touch after
        // rounding. At one and a quarter times the base, x 3 with width 3 runs from 3 to 7.
        return RECT{scaled(at.x), scaled(at.y), scaled(at.x + at.width), scaled(at.y + at.height)};
    };
    const RECT circle = box(look::avatarCircle);
    if (_avatar != nullptr) {
        HDC source = CreateCompatibleDC(dc);
        HRGN clip = CreateEllipticRgn(circle.left, circle.top, circle.right, circle.bottom);
        if (source != nullptr && clip != nullptr) {
            // RestoreDC below undoes the clip, the stretch mode and the brush origin together, so
            // later drawing is not confined to the circle.
            const int saved = SaveDC(dc);
            SelectClipRgn(dc, clip);
            // Takes the largest centred square, so the picture isn't distorted: from 300 by 200 it
            // is 200 by 200, starting at x 50, y 0.
            const int side = std::min(_avatarWidth, _avatarHeight);
            // Ends with this block, so the bitmap is deselected before its device context is
            // deleted, and setAvatar() can free it later.
            Selected bitmap(source, _avatar);
            SetStretchBltMode(dc, HALFTONE);
            // Windows requires the brush origin to be set again after choosing HALFTONE.
            SetBrushOrgEx(dc, 0, 0, nullptr);
            StretchBlt(dc, circle.left, circle.top, circle.right - circle.left, circle.bottom - circle.top, source,
                       (_avatarWidth - side) / 2, (_avatarHeight - side) / 2, side, side, SRCCOPY);
            RestoreDC(dc, saved);
        }
        if (clip != nullptr) DeleteObject(clip);
        if (source != nullptr) DeleteDC(source);
        return;
    }
    const COLORREF fill = _highContrast ? GetSysColor(COLOR_WINDOW) : colourOf(look::placeholderFill);
    const COLORREF outline = _highContrast ? GetSysColor(COLOR_WINDOWTEXT) : colourOf(look::placeholderOutline);
    const COLORREF figure = _highContrast ? GetSysColor(COLOR_WINDOWTEXT) : colourOf(look::placeholderFigure);
    {
        // The braces end this paint before the figure's begins, so the circle's brush and pen are
        // gone by then.
        SolidPaint paint(dc, fill, outline);
        Ellipse(dc, circle.left, circle.top, circle.right, circle.bottom);
    }
    SolidPaint paint(dc, figure, figure);
    const RECT head = box(look::figureHead);
    Ellipse(dc, head.left, head.top, head.right, head.bottom);
    const RECT shoulders = box(look::figureShoulders);
    // Corners as wide and high as the shape itself turn its two ends into half circles.
    const int round = shoulders.bottom - shoulders.top;
    RoundRect(dc, shoulders.left, shoulders.top, shoulders.right, shoulders.bottom, round, round);
}

void Win32PopupSurface::drawButton(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const bool accept = item.CtlID == kAcceptId;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    // The rounded shape leaves the corners of the rectangle bare, so they get the popup's
    // background first.
    FillRect(dc, &item.rcItem, _highContrast ? GetSysColorBrush(COLOR_WINDOW) : _background);
    COLORREF fill;
    COLORREF outline;
    COLORREF label;
    if (_highContrast) {
        // In high contrast both buttons look alike apart from their text: only the user's system
        // colours are used, and a pressed button shows as highlighted.
        fill = GetSysColor(pressed ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        outline = GetSysColor(pressed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        label = outline;
    } else {
        fill = colourOf(accept ? (pressed ? look::acceptPressed : look::accept)
                               : (pressed ? look::declinePressed : look::decline));
        outline = fill;
        label = colourOf(look::buttonText);
    }
    {
        SolidPaint paint(dc, fill, outline);
        const int corner = scaled(look::buttonCorner);
        RoundRect(dc, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom, corner, corner);
    }
    // Holds 63 units and the null; GetWindowTextW cuts a longer label to fit.
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, static_cast<int>(std::size(text)));
    RECT area = item.rcItem;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, label);
    // Puts the old font back at the end, since the device context belongs to the sender of
    // WM_DRAWITEM.
    Selected font(dc, orDefault(_buttonFont));
    DrawTextW(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT focus = item.rcItem;
        const int inset = scaled(look::focusInset);
        InflateRect(&focus, -inset, -inset);
        // This draws by inverting pixels, so a second call on the same spot would remove the
        // frame. It relies on the button having been filled afresh above.
        DrawFocusRect(dc, &focus);
    }
}

}  // namespace trivalo::host::win32
