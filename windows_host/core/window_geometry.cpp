/*
 * Pure integer arithmetic on window rectangles, with no state and no calls to the system.
 */
#include "window_geometry.h"

#include <algorithm>

namespace trivalo::host {

WindowRect scaleToDpi(const WindowRect& logical, int dpi) {
    const double scale = dpi / static_cast<double>(kBaseDpi);
    const auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

WindowRect moveInside(const WindowRect& window, const WindowRect& available) {
    // Also keeps the upper bounds below from falling under the lower ones, which std::clamp does
    // not allow. With x 0 and width 1920 available, an 800 wide window at 1500 moves to 1120.
    if (window.width > available.width || window.height > available.height) return window;
    WindowRect moved = window;
    moved.x = std::clamp(window.x, available.x, available.x + available.width - window.width);
    moved.y = std::clamp(window.y, available.y, available.y + available.height - window.height);
    return moved;
}

}  // namespace trivalo::host
