#pragma once

#include <windows.h>

namespace trivalo::host {

// Opens the system's voice typing panel for the focused message field by sending Windows + H.
// Sent only while the view's top-level window is the visible, restored foreground window and the
// keyboard focus is in the view, and only while none of the shortcut's keys or modifiers is held
// (a held Shift would turn it into another shortcut). True when the whole shortcut was accepted;
// when only part of it was, the keys pressed so far are released again.
bool sendVoiceTypingShortcut(HWND view);

}  // namespace trivalo::host
