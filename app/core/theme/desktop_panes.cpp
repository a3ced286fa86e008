/*
 * Sizes the home's panes from the width available.
 */
#include "core/theme/desktop_panes.h"

#include <algorithm>
#include <cmath>

namespace trivalo::theme {

bool isWideHome(double width) { return !std::isnan(width) && width >= wideHomeWidth; }

// 1000 gives 340, 700 is raised to 270, 1500 is cut to 420.
double conversationPaneWidth(double available) { return std::clamp(available * 0.34, 270.0, 420.0); }

}  // namespace trivalo::theme
