#pragma once

#include "notices/popup_surface.h"

#include <windows.h>

namespace trivalo::host::win32 {

// The incoming-call popup as a Win32 window of class "IncomingCallPopup": five children (three
// labels, two owner-drawn buttons that keep Tab, Enter and Escape to themselves), GDI painting
// in the popup's colours or the system's high-contrast ones, and fonts for the window's DPI.
class Win32PopupSurface final : public notices::PopupSurface {
public:
    Win32PopupSurface(HWND owner, HINSTANCE instance);
    // Destroys the window and frees the brush, the fonts, the icon and the picture.
    ~Win32PopupSurface() override;
    Win32PopupSurface(const Win32PopupSurface&) = delete;
    Win32PopupSurface& operator=(const Win32PopupSurface&) = delete;

    bool ownerAlive() override;
    notices::PopupScreen screen() override;
    bool highContrast() override;
    uint32_t systemWindowColour() override;
    bool create(const WindowRect& at, const notices::PopupTexts& texts, notices::PopupEvents& events) override;
    void setTexts(const notices::PopupTexts& texts) override;
    void setAvatar(const std::optional<notices::AvatarBitmap>& avatar) override;
    void setHighContrast(bool on) override;
    void place(const WindowRect& window, int dpi) override;
    void arrange(const notices::PopupLayout& layout) override;
    bool showInactive() override;
    void close() override;
    bool postDecision() override;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK buttonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onButtonKey(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
    void paint();
    void drawButton(const DRAWITEMSTRUCT& item);
    void drawAvatar(HDC dc);
    void applyFonts();
    void freeFonts();
    void forgetWindow();
    int scaled(int length) const;
    // Every event reaches the popup outside the surface's own operations: one that the system
    // sends from inside them (a DPI change while the window moves) comes again as a posted message.
    bool deliverLater(UINT message, WPARAM wParam);

    HWND _owner;
    HINSTANCE _instance;
    HWND _window = nullptr;
    HWND _header = nullptr;
    HWND _name = nullptr;
    HWND _detail = nullptr;
    HWND _accept = nullptr;
    HWND _decline = nullptr;
    WNDPROC _buttonDefault = nullptr;
    notices::PopupEvents* _events = nullptr;
    int _operations = 0;

    int _dpi = kBaseDpi;
    bool _highContrast = false;
    HBRUSH _background = nullptr;
    HFONT _bodyFont = nullptr;
    HFONT _nameFont = nullptr;
    HFONT _buttonFont = nullptr;
    HICON _icon = nullptr;
    HBITMAP _avatar = nullptr;
    int _avatarWidth = 0;
    int _avatarHeight = 0;

    friend class SurfaceOperation;
};

}  // namespace trivalo::host::win32
