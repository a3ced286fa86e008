#pragma once

#include "core/theme/material_color_scheme.h"

#include <QRgb>

#include <array>
#include <optional>
#include <vector>

namespace trivalo::theme::testing {

// One reference scheme: the seed, the brightness and every role in MaterialColorScheme's order.
struct SchemeGolden {
  QRgb seed;
  bool dark;
  std::array<QRgb, 46> roles;
};

const std::vector<SchemeGolden>& schemeGoldens();
std::optional<MaterialColorScheme> goldenScheme(QRgb seed, bool dark);
// The 46 roles of a scheme in the goldens' order, and their names for failure messages.
std::array<QRgb, 46> rolesOf(const MaterialColorScheme& scheme);
const std::array<const char*, 46>& roleNames();

}  // namespace trivalo::theme::testing
