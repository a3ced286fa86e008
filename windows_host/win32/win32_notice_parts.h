#pragma once

#include "notices/notice_engine.h"
#include "win32_native_window.h"

namespace trivalo::host::win32 {

// The Windows pieces of the notice engine for one main window: the notice shell, the toast
// presenter over Windows toasts (its wake-ups posted to the window, from any thread), the
// Imaging Component's check of caller pictures and Explorer's "TaskbarCreated" message. The
// window must exist; `callApp` stays for the bridge to fill.
notices::NoticeEngineParts makeWin32NoticeParts(Win32NativeWindow& window, HINSTANCE instance, const Clock& clock);

}  // namespace trivalo::host::win32
