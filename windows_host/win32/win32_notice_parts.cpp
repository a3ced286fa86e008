/*
 * Wires the Win32 pieces into the notice engine's parts, and gives the toast presenter a lambda
 * that queues its messages on the main window with PostMessageW instead of calling the window
 * directly.
 */
#include "win32_notice_parts.h"

#include "notices/toast_presenter.h"
#include "wic_images.h"
#include "win32_notice_shell.h"
#include "win32_toast_platform.h"

namespace trivalo::host::win32 {

notices::NoticeEngineParts makeWin32NoticeParts(Win32NativeWindow& window, HINSTANCE instance, const Clock& clock) {
    // The lambda captures this handle by value, so posting does not go through `window`.
    HWND handle = window.handle();
    // The main window turns the posted message back into an `Other` host message for the bridge.
    notices::PostToWindow post = [handle](const HostMessage& message) {
        return PostMessageW(handle, message.platformId, static_cast<WPARAM>(message.wParam),
                            static_cast<LPARAM>(message.lParam)) != FALSE;
    };
    // The values are matched by position, so their order must follow NoticeEngineParts.
    return notices::NoticeEngineParts{
        window,
        clock,
        std::make_unique<Win32NoticeShell>(handle, instance),
        std::make_unique<notices::ToastPresenter>(window, std::make_unique<Win32ToastPlatform>(), clock, std::move(post)),
        &probeWicPng,
        {},
        RegisterWindowMessageW(L"TaskbarCreated"),
    };
}

}  // namespace trivalo::host::win32
