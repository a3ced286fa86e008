#include "window_geometry.h"

namespace trivalo::host {

WindowRect scaleToDpi(const WindowRect& logical, int dpi) {
    const double scale = dpi / static_cast<double>(kBaseDpi);
    const auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

}  // namespace trivalo::host
