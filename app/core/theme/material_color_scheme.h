#pragma once

#include <QRgb>

namespace trivalo::theme {

// Every role of a Material 3 colour scheme.
struct MaterialColorScheme {
  bool dark = false;
  QRgb primary = 0, onPrimary = 0, primaryContainer = 0, onPrimaryContainer = 0;
  QRgb primaryFixed = 0, primaryFixedDim = 0, onPrimaryFixed = 0, onPrimaryFixedVariant = 0;
  QRgb secondary = 0, onSecondary = 0, secondaryContainer = 0, onSecondaryContainer = 0;
  QRgb secondaryFixed = 0, secondaryFixedDim = 0, onSecondaryFixed = 0, onSecondaryFixedVariant = 0;
  QRgb tertiary = 0, onTertiary = 0, tertiaryContainer = 0, onTertiaryContainer = 0;
  QRgb tertiaryFixed = 0, tertiaryFixedDim = 0, onTertiaryFixed = 0, onTertiaryFixedVariant = 0;
  QRgb error = 0, onError = 0, errorContainer = 0, onErrorContainer = 0;
  QRgb surface = 0, onSurface = 0, surfaceDim = 0, surfaceBright = 0;
  QRgb surfaceContainerLowest = 0, surfaceContainerLow = 0, surfaceContainer = 0;
  QRgb surfaceContainerHigh = 0, surfaceContainerHighest = 0, onSurfaceVariant = 0;
  QRgb outline = 0, outlineVariant = 0, shadow = 0, scrim = 0;
  QRgb inverseSurface = 0, onInverseSurface = 0, inversePrimary = 0, surfaceTint = 0;

  // The scheme the toolkit generates from a seed colour: the tonal-spot variant at standard
  // contrast (primary at chroma 36, secondary 16, tertiary 24 turned 60° from the seed,
  // neutrals 6 and 8, error fixed), each role's tone nudged until it reaches the contrast
  // its background needs.
  static MaterialColorScheme fromSeed(QRgb seed, bool dark);

  // Every role by the toolkit's channel interpolation; the brightness switches half-way.
  MaterialColorScheme lerp(const MaterialColorScheme& other, double t) const;

  bool operator==(const MaterialColorScheme&) const = default;
};

}  // namespace trivalo::theme
