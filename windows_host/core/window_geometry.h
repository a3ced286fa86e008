#pragma once

namespace trivalo::host {

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

// The DPI at which one logical pixel is one physical pixel.
inline constexpr int kBaseDpi = 96;

// Logical to physical pixels for a monitor's DPI: each value times DPI/96, truncated toward zero.
WindowRect scaleToDpi(const WindowRect& logical, int dpi);

// The window moved as little as it takes to lie wholly inside `available` (the screen's area
// outside its panels). One that is inside already, one larger than `available` (a window manager,
// where there is one, sizes it; an offscreen screen is only nominal) and one without a known
// screen (`available` empty) keep their place.
WindowRect moveInside(const WindowRect& window, const WindowRect& available);

}  // namespace trivalo::host
