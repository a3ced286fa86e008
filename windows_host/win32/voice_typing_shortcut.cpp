#include "voice_typing_shortcut.h"

#include <array>

namespace trivalo::host {
namespace {

constexpr WORD kH = 0x48;
constexpr std::array<int, 6> kKeysThatMustBeUp{VK_LWIN, VK_RWIN, VK_CONTROL, VK_MENU, VK_SHIFT, kH};

INPUT key(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (virtualKey == VK_LWIN ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

bool viewHasFocus(HWND view) {
    if (view == nullptr || !IsWindow(view)) return false;
    HWND root = GetAncestor(view, GA_ROOT);
    if (root == nullptr || !IsWindowVisible(root) || IsIconic(root) || GetForegroundWindow() != root) return false;
    HWND focus = GetFocus();
    return focus != nullptr && (focus == view || IsChild(view, focus));
}

bool anyKeyDown() {
    for (const int virtualKey : kKeysThatMustBeUp) {
        if ((GetAsyncKeyState(virtualKey) & 0x8000) != 0) return true;
    }
    return false;
}

// What a partly accepted shortcut left pressed: Windows after one or three inputs, Windows and
// H after two.
void releaseAfter(UINT accepted) {
    if (accepted == 2) {
        INPUT release[] = {key(kH, true), key(VK_LWIN, true)};
        SendInput(2, release, sizeof(INPUT));
    } else if (accepted == 1 || accepted == 3) {
        INPUT release[] = {key(VK_LWIN, true)};
        SendInput(1, release, sizeof(INPUT));
    }
}

}  // namespace

bool sendVoiceTypingShortcut(HWND view) {
    if (!viewHasFocus(view) || anyKeyDown()) return false;
    INPUT shortcut[] = {key(VK_LWIN, false), key(kH, false), key(kH, true), key(VK_LWIN, true)};
    const UINT accepted = SendInput(4, shortcut, sizeof(INPUT));
    if (accepted == 4) return true;
    releaseAfter(accepted);
    return false;
}

}  // namespace trivalo::host
