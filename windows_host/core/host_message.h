#pragma once

#include "window_geometry.h"

#include <cstdint>

namespace trivalo::host {

// The window messages the host's logic acts upon. A platform layer translates its own events
// into these and hands each to the window's handler; everything else stays inside the layer.
enum class HostMessageKind {
    Show,         // `shown`: true when the window becomes visible, false when it is hidden
    Timer,        // `timerId`: one of the host's timer ids below
    Close,        // the user or the host asked the window to close
    Destroy,      // the native window is going away
    FontChange,   // the system's fonts changed
    DpiChange,    // `suggested`: the geometry for the new DPI, physical pixels
    ThemeChange,  // the system's colour scheme changed
    Resize,
    PositionChange,  // the window moved, or its size or place among the windows changed
    Activate,
    Other,        // a platform message the host has no rule for; `platformId` keeps its value
};

struct HostMessage {
    HostMessageKind kind = HostMessageKind::Other;
    bool shown = false;
    uint32_t timerId = 0;
    WindowRect suggested;
    uint32_t platformId = 0;
    // The application leaves the user's sight with this message: its window was minimised, it
    // lost activation, the user's session is ending or the system is suspending. Work that must
    // not go on unseen (a recording) stops.
    bool background = false;
    // The two values a posted `Other` message carries (on Windows its wParam and lParam).
    uintptr_t wParam = 0;
    intptr_t lParam = 0;

    static HostMessage show(bool shown) { return {HostMessageKind::Show, shown, 0, {}, 0, false, 0, 0}; }
    static HostMessage timer(uint32_t id) { return {HostMessageKind::Timer, false, id, {}, 0, false, 0, 0}; }
    static HostMessage of(HostMessageKind kind) { return {kind, false, 0, {}, 0, false, 0, 0}; }
    static HostMessage toBackground(HostMessageKind kind) { return {kind, false, 0, {}, 0, true, 0, 0}; }
    // The low word of `wParam` is non-zero when the window became active, zero when it lost it.
    static HostMessage activate(bool active) {
        return {HostMessageKind::Activate, false, 0, {}, 0, false, active ? 1u : 0u, 0};
    }
};

// Four-character timer ids, unique across the host, so a timer message names its owner.
constexpr uint32_t fourCharacterId(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Closes a hidden start that stays idle.
inline constexpr uint32_t kHiddenStartTimerId = fourCharacterId("CNWR");
static_assert(kHiddenStartTimerId == 0x434E5752);
// Pumps the microphone into the encoder while a voice note is recorded.
inline constexpr uint32_t kVoicePumpTimerId = fourCharacterId("CVNP");
// Re-judges live notices and the ringtone once a second while either exists.
inline constexpr uint32_t kNoticeTickTimerId = fourCharacterId("CNLN");
static_assert(kNoticeTickTimerId == 0x434E4C4E);
// Shows call toasts still waiting for their caller once the wait is over.
inline constexpr uint32_t kDeferredToastTimerId = fourCharacterId("CNIW");
static_assert(kDeferredToastTimerId == 0x434E4957);

}  // namespace trivalo::host
