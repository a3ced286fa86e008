/*
 * Holds the table of reference schemes and moves role colours between the struct form and a flat
 * array of 46 values. One private list of member pointers fixes the order for both directions, so
 * reading a scheme and rebuilding one from the table cannot disagree. The names are a separate
 * list that has to follow the same order by hand.
 */
#include "scheme_goldens.h"

namespace trivalo::theme::testing {

const std::vector<SchemeGolden>& schemeGoldens() {
  // Produced once by golden/make_scheme_goldens.mjs from the reference colour utilities.
  static const std::vector<SchemeGolden> goldens = {
#include "material_scheme_goldens.inc"
  };
  return goldens;
}

namespace {

// The scheme type is deduced with its constness: a const scheme yields pointers for reading, a
// mutable one yields pointers to write through. They point into the argument, so it has to outlive
// the array.
template <typename Scheme>
auto fieldsOf(Scheme& c) {
  return std::array{
      &c.primary, &c.onPrimary, &c.primaryContainer, &c.onPrimaryContainer, &c.primaryFixed,
      &c.primaryFixedDim, &c.onPrimaryFixed, &c.onPrimaryFixedVariant, &c.secondary, &c.onSecondary,
      &c.secondaryContainer, &c.onSecondaryContainer, &c.secondaryFixed, &c.secondaryFixedDim,
      &c.onSecondaryFixed, &c.onSecondaryFixedVariant, &c.tertiary, &c.onTertiary,
      &c.tertiaryContainer, &c.onTertiaryContainer, &c.tertiaryFixed, &c.tertiaryFixedDim,
      &c.onTertiaryFixed, &c.onTertiaryFixedVariant, &c.error, &c.onError, &c.errorContainer,
      &c.onErrorContainer, &c.surface, &c.onSurface, &c.surfaceDim, &c.surfaceBright,
      &c.surfaceContainerLowest, &c.surfaceContainerLow, &c.surfaceContainer,
      &c.surfaceContainerHigh, &c.surfaceContainerHighest, &c.onSurfaceVariant, &c.outline,
      &c.outlineVariant, &c.shadow, &c.scrim, &c.inverseSurface, &c.onInverseSurface,
      &c.inversePrimary, &c.surfaceTint,
  };
}

}  // namespace

// Entry i names field i of fieldsOf. A swapped pair still compiles and only makes a failure blame
// the wrong role.
const std::array<const char*, 46>& roleNames() {
  static const std::array<const char*, 46> names = {
      "primary", "onPrimary", "primaryContainer", "onPrimaryContainer", "primaryFixed",
      "primaryFixedDim", "onPrimaryFixed", "onPrimaryFixedVariant", "secondary", "onSecondary",
      "secondaryContainer", "onSecondaryContainer", "secondaryFixed", "secondaryFixedDim",
      "onSecondaryFixed", "onSecondaryFixedVariant", "tertiary", "onTertiary",
      "tertiaryContainer", "onTertiaryContainer", "tertiaryFixed", "tertiaryFixedDim",
      "onTertiaryFixed", "onTertiaryFixedVariant", "error", "onError", "errorContainer",
      "onErrorContainer", "surface", "onSurface", "surfaceDim", "surfaceBright",
      "surfaceContainerLowest", "surfaceContainerLow", "surfaceContainer",
      "surfaceContainerHigh", "surfaceContainerHighest", "onSurfaceVariant", "outline",
      "outlineVariant", "shadow", "scrim", "inverseSurface", "onInverseSurface",
      "inversePrimary", "surfaceTint",
  };
  return names;
}

std::array<QRgb, 46> rolesOf(const MaterialColorScheme& scheme) {
  std::array<QRgb, 46> out{};
  const auto fields = fieldsOf(scheme);
  // Stops the build when a role is added to or dropped from the list; a changed order goes
  // unnoticed here.
  static_assert(fields.size() == 46);
  for (size_t i = 0; i < fields.size(); ++i) out[i] = *fields[i];
  return out;
}

// The first entry with this seed and brightness wins. A pair outside the table gives an empty
// optional, which a caller has to rule out before dereferencing.
std::optional<MaterialColorScheme> goldenScheme(QRgb seed, bool dark) {
  for (const SchemeGolden& g : schemeGoldens()) {
    if (g.seed != seed || g.dark != dark) continue;
    MaterialColorScheme c;
    c.dark = dark;
    const auto fields = fieldsOf(c);
    for (size_t i = 0; i < fields.size(); ++i) *fields[i] = g.roles[i];
    return c;
  }
  return std::nullopt;
}

}  // namespace trivalo::theme::testing
