/*
 * Derives a complete set of colour roles from one seed colour, and blends two such sets. fromSeed
 * creates a SchemeSolver, which builds six tonal palettes, mostly from the seed's hue, and is then
 * asked for each role in turn. specOf says which palette a role uses, its starting tone and the
 * contrast or spacing it needs; the solver adjusts that tone, solving the role's background first,
 * and caches it. Tones run from 0 (black) to 100 (white). lerp works on finished schemes and needs
 * no solver.
 */
#include "core/theme/material_color_scheme.h"

#include "core/theme/hct_color.h"
#include "core/theme/trivalo_chat_colors.h"

#include <array>
#include <cmath>
#include <optional>

namespace trivalo::theme {

namespace {

// The values index SchemeSolver::_palettes, so their order must match the order in which its
// constructor fills that array.
enum class Pal { primary, secondary, tertiary, neutral, neutralVariant, error };

// The values index the solver's tone cache and count gives its size, so count must stay last.
// highestSurface is an alias that is used as a background and has no colour in the finished
// scheme.
enum class Role {
  surface, surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow,
  surfaceContainer, surfaceContainerHigh, surfaceContainerHighest, onSurface,
  onSurfaceVariant, inverseSurface, inverseOnSurface, outline, outlineVariant, shadow, scrim,
  surfaceTint, primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary,
  secondary, onSecondary, secondaryContainer, onSecondaryContainer, tertiary, onTertiary,
  tertiaryContainer, onTertiaryContainer, error, onError, errorContainer, onErrorContainer,
  primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant, secondaryFixed,
  secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant, tertiaryFixed,
  tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant, highestSurface, count
};

// Two roles that must lie at least delta tones apart. With nearer set, a is the one closer to the
// surface in both modes. Otherwise a is the lighter one, which makes it the closer one in a light
// scheme and the farther one in a dark scheme.
struct TonePair {
  Role a;
  Role b;
  double delta;
  bool nearer;  // polarity "nearer"; otherwise "lighter"
  // Decides whether both tones move, or just the farther one, when the farther one falls in the
  // 50–59 band.
  bool stayTogether;
};

// One role: its palette, its tone before contrast, and what it must contrast with.
struct RoleSpec {
  Pal palette;
  double darkTone;
  double lightTone;
  bool isBackground = false;
  // Without a background or a contrast, solveTone returns the starting tone unchanged.
  std::optional<Role> background{};
  // For a role drawn on either of two colours; solveTone then looks for one tone that reaches the
  // ratio on both.
  std::optional<Role> secondBackground{};
  std::optional<double> contrast{};  // the ratio wanted at standard contrast
  std::optional<TonePair> pair{};
};

// Stand-in for "the highest surface": surfaceBright in dark schemes, surfaceDim in light.
constexpr Role H = Role::highestSurface;

// The rule table. The two numbers after the palette are the dark and the light starting tone, so
// primary starts at 80 in a dark scheme and at 40 in a light one. These are starting points:
// contrast and pair rules can still move them.
RoleSpec specOf(Role role, bool dark) {
  using R = Role;
  // The same pair is handed to both of its members, so solving either one works out the same two
  // tones and each picks its own. In a dark scheme the container starts at 30 and its colour at
  // 80, well over the 10 required.
  const TonePair pPair{R::primaryContainer, R::primary, 10, true, false};
  const TonePair sPair{R::secondaryContainer, R::secondary, 10, true, false};
  const TonePair tPair{R::tertiaryContainer, R::tertiary, 10, true, false};
  const TonePair ePair{R::errorContainer, R::error, 10, true, false};
  // The fixed roles start at the same tones in both modes, with the plain one 10 lighter than the
  // dim one, which is exactly the distance demanded.
  const TonePair pfPair{R::primaryFixed, R::primaryFixedDim, 10, false, true};
  const TonePair sfPair{R::secondaryFixed, R::secondaryFixedDim, 10, false, true};
  const TonePair tfPair{R::tertiaryFixed, R::tertiaryFixedDim, 10, false, true};
  switch (role) {
    case R::surface: return {Pal::neutral, 6, 98, true};
    case R::surfaceDim: return {Pal::neutral, 6, 87, true};
    case R::surfaceBright: return {Pal::neutral, 24, 98, true};
    case R::surfaceContainerLowest: return {Pal::neutral, 4, 100, true};
    case R::surfaceContainerLow: return {Pal::neutral, 10, 96, true};
    case R::surfaceContainer: return {Pal::neutral, 12, 94, true};
    case R::surfaceContainerHigh: return {Pal::neutral, 17, 92, true};
    case R::surfaceContainerHighest: return {Pal::neutral, 22, 90, true};
    // Text is measured against H alone, because that is the surface closest to it in tone.
    // Reaching 7 there means reaching at least 7 on the other surface tones too, as long as the
    // text lies on the usual side: lighter in dark schemes, darker in light ones.
    case R::onSurface: return {Pal::neutral, 90, 10, false, H, {}, 7};
    case R::onSurfaceVariant: return {Pal::neutralVariant, 80, 30, false, H, {}, 4.5};
    case R::inverseSurface: return {Pal::neutral, 90, 20, true};
    case R::inverseOnSurface: return {Pal::neutral, 20, 95, false, R::inverseSurface, {}, 7};
    case R::outline: return {Pal::neutralVariant, 60, 50, false, H, {}, 3};
    // A contrast ratio is never below 1, so a wanted ratio of 1 does not move the tone by itself;
    // for the paired roles below that ask for 1, only the pair spacing can.
    case R::outlineVariant: return {Pal::neutralVariant, 30, 80, false, H, {}, 1};
    case R::shadow:
    // No background and no contrast, so both stay at tone 0 in either mode.
    case R::scrim: return {Pal::neutral, 0, 0};
    case R::surfaceTint: return {Pal::primary, 80, 40, true};
    case R::primary: return {Pal::primary, 80, 40, true, H, {}, 4.5, pPair};
    case R::onPrimary: return {Pal::primary, 20, 100, false, R::primary, {}, 7};
    case R::primaryContainer: return {Pal::primary, 30, 90, true, H, {}, 1, pPair};
    case R::onPrimaryContainer: return {Pal::primary, 90, 30, false, R::primaryContainer, {}, 4.5};
    // The inverse surface is light in dark schemes (90) and dark in light ones (20), so this
    // role's tones run opposite to those of primary.
    case R::inversePrimary: return {Pal::primary, 40, 80, false, R::inverseSurface, {}, 4.5};
    case R::secondary: return {Pal::secondary, 80, 40, true, H, {}, 4.5, sPair};
    case R::onSecondary: return {Pal::secondary, 20, 100, false, R::secondary, {}, 7};
    case R::secondaryContainer: return {Pal::secondary, 30, 90, true, H, {}, 1, sPair};
    case R::onSecondaryContainer:
      return {Pal::secondary, 90, 30, false, R::secondaryContainer, {}, 4.5};
    case R::tertiary: return {Pal::tertiary, 80, 40, true, H, {}, 4.5, tPair};
    case R::onTertiary: return {Pal::tertiary, 20, 100, false, R::tertiary, {}, 7};
    case R::tertiaryContainer: return {Pal::tertiary, 30, 90, true, H, {}, 1, tPair};
    case R::onTertiaryContainer:
      return {Pal::tertiary, 90, 30, false, R::tertiaryContainer, {}, 4.5};
    case R::error: return {Pal::error, 80, 40, true, H, {}, 4.5, ePair};
    case R::onError: return {Pal::error, 20, 100, false, R::error, {}, 7};
    case R::errorContainer: return {Pal::error, 30, 90, true, H, {}, 1, ePair};
    case R::onErrorContainer: return {Pal::error, 90, 30, false, R::errorContainer, {}, 4.5};
    case R::primaryFixed: return {Pal::primary, 90, 90, true, H, {}, 1, pfPair};
    case R::primaryFixedDim: return {Pal::primary, 80, 80, true, H, {}, 1, pfPair};
    case R::onPrimaryFixed:
      // The dim variant is the first background and the plain one the second; the solved tone has
      // to work on both.
      return {Pal::primary, 10, 10, false, R::primaryFixedDim, R::primaryFixed, 7};
    case R::onPrimaryFixedVariant:
      return {Pal::primary, 30, 30, false, R::primaryFixedDim, R::primaryFixed, 4.5};
    case R::secondaryFixed: return {Pal::secondary, 90, 90, true, H, {}, 1, sfPair};
    case R::secondaryFixedDim: return {Pal::secondary, 80, 80, true, H, {}, 1, sfPair};
    case R::onSecondaryFixed:
      return {Pal::secondary, 10, 10, false, R::secondaryFixedDim, R::secondaryFixed, 7};
    case R::onSecondaryFixedVariant:
      return {Pal::secondary, 30, 30, false, R::secondaryFixedDim, R::secondaryFixed, 4.5};
    case R::tertiaryFixed: return {Pal::tertiary, 90, 90, true, H, {}, 1, tfPair};
    case R::tertiaryFixedDim: return {Pal::tertiary, 80, 80, true, H, {}, 1, tfPair};
    case R::onTertiaryFixed:
      return {Pal::tertiary, 10, 10, false, R::tertiaryFixedDim, R::tertiaryFixed, 7};
    case R::onTertiaryFixedVariant:
      return {Pal::tertiary, 30, 30, false, R::tertiaryFixedDim, R::tertiaryFixed, 4.5};
    case R::highestSurface:
    case R::count: break;
  }
  // Recurses just one level, since both targets have a case of their own. The alias thus takes
  // tone 24 in a dark scheme and 87 in a light one, the surface tone nearest to the middle and so
  // the hardest to contrast with.
  return dark ? specOf(Role::surfaceBright, dark) : specOf(Role::surfaceDim, dark);
}

// Halves go up, also below zero: -2.5 gives -2, where std::round would give -3.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

// The switch lies at 59.5 because of the rounding: 59.4 becomes 59 and prefers light, 59.5 becomes
// 60 and prefers dark.
bool tonePrefersLightForeground(double tone) { return roundHalfUp(tone) < 60.0; }

double clampTone(double tone) { return tone < 0 ? 0 : (tone > 100 ? 100 : tone); }

// The tone on the preferred side of the background that comes closest to the ratio.
double foregroundTone(double bgTone, double ratio) {
  const double lighterTone = contrast::lighterUnsafe(bgTone, ratio);
  const double darkerTone = contrast::darkerUnsafe(bgTone, ratio);
  // The candidates are measured again because either one may fall short of the ratio; the choice
  // below depends on what they really reach.
  const double lighterRatio = contrast::ratioOfTones(lighterTone, bgTone);
  const double darkerRatio = contrast::ratioOfTones(darkerTone, bgTone);
  if (tonePrefersLightForeground(bgTone)) {
    // When both sides miss the ratio by nearly the same amount, the light side wins. For a wanted
    // 7, a lighter 4.45 and a darker 4.50 give the lighter tone, although the darker one is
    // slightly better.
    const bool negligibleDifference =
        std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighterTone
                                                                                          : darkerTone;
  }
  // On a light background the dark side wins when it reaches the ratio or does no worse than the
  // light side, so the light tone is left for the case where dark misses and light does better.
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

// Solves tones for one seed and one mode. The cache is keyed by role alone, so a scheme for the
// other mode needs its own solver. tone, solveTone and solvePairTone call each other along the
// chain of backgrounds, such as onPrimary to primary to highestSurface, which ends at a role
// without a background.
class SchemeSolver {
 public:
  SchemeSolver(QRgb seed, bool dark) : _dark(dark) {
    // Only the hue is taken from the seed. Its chroma and tone are ignored, so two seeds with the
    // same hue give the same scheme, and the seed itself need not appear in it.
    const HctColor source = HctColor::fromArgb(seed);
    const double hue = source.hue();
    // The tertiary hue lies 60 degrees further on, wrapped into the circle: 330 becomes 30. fmod
    // keeps the sign of its first argument, so a negative remainder is lifted by a full turn.
    double tertiaryHue = std::fmod(hue + 60.0, 360.0);
    if (tertiaryHue < 0) tertiaryHue += 360.0;
    // In the order of Pal. The last palette, for errors, has a fixed hue and does not follow the
    // seed.
    _palettes = {TonalPalette(hue, 36.0), TonalPalette(hue, 16.0), TonalPalette(tertiaryHue, 24.0),
                 TonalPalette(hue, 6.0),  TonalPalette(hue, 8.0),  TonalPalette(25.0, 84.0)};
  }

  QRgb argb(Role role) {
    const RoleSpec spec = specOf(role, _dark);
    return _palettes[static_cast<int>(spec.palette)].tone(tone(role));
  }

 private:
  double baseTone(Role role) {
    const RoleSpec spec = specOf(role, _dark);
    return _dark ? spec.darkTone : spec.lightTone;
  }

  double tone(Role role) {
    // The reference stays valid while solveTone fills other slots, because the array never
    // reallocates. The slot is filled after solving, so a table in which two roles name each other
    // as background would recurse without end.
    auto& cached = _tones[static_cast<int>(role)];
    if (!cached) cached = solveTone(role);
    return *cached;
  }

  double solveTone(Role role) {
    const RoleSpec spec = specOf(role, _dark);
    // Paired roles take another path, because their tone depends on their partner's as well as on
    // the background.
    if (spec.pair) return solvePairTone(role, spec);

    double answer = baseTone(role);
    if (!spec.background || !spec.contrast) return answer;
    const double bgTone = tone(*spec.background);
    const double desired = *spec.contrast;
    // The starting tone is kept whenever it is good enough. By the usual contrast formula,
    // onPrimary at 20 on primary at 80 reaches about 7.7 against the wanted 7, so it stays at 20.
    if (contrast::ratioOfTones(bgTone, answer) < desired) answer = foregroundTone(bgTone, desired);
    if (spec.isBackground && 50 <= answer && answer < 60) {
      answer = contrast::ratioOfTones(49, bgTone) >= desired ? 49 : 60;
    }
    if (!spec.secondBackground) return answer;

    const double bgTone1 = bgTone;
    const double bgTone2 = tone(*spec.secondBackground);
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    // With backgrounds of 80 and 90, a starting tone of 10 clears 7 on both and is returned as it
    // is.
    if (contrast::ratioOfTones(upper, answer) >= desired &&
        contrast::ratioOfTones(lower, answer) >= desired) {
      return answer;
    }
    // A tone lighter than both backgrounds has its hardest test against the upper one, and a
    // darker tone against the lower one, so each option that exists satisfies both. -1 means that
    // side cannot reach the ratio.
    const double lightOption = contrast::lighter(upper, desired);
    const double darkOption = contrast::darker(lower, desired);
    int available = 0;
    if (lightOption != -1) ++available;
    if (darkOption != -1) ++available;
    // One background that prefers light text is enough to choose the light side, with white as the
    // fallback when no light tone reaches the ratio.
    if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2)) {
      return lightOption < 0 ? 100 : lightOption;
    }
    // If just one side works, it is taken. If both work, the dark one wins; if neither does, the
    // result is black.
    if (available == 1) return lightOption != -1 ? lightOption : darkOption;
    return darkOption < 0 ? 0 : darkOption;
  }

  // Two roles drawn against each other (a container and its colour) keep a minimum tone
  // distance, and stay out of the 50–59 band where neither light nor dark text reads well.
  double solvePairTone(Role role, const RoleSpec& spec) {
    const TonePair& pair = *spec.pair;
    // For the fixed pair in a dark scheme, b (the dim one, 80) is nearer and a (90) farther; in a
    // light scheme a (90) is nearer and b (80) farther.
    const bool aIsNearer = pair.nearer || !_dark;  // "lighter" polarity
    const Role nearer = aIsNearer ? pair.a : pair.b;
    const Role farther = aIsNearer ? pair.b : pair.a;
    const bool amNearer = role == nearer;
    // The farther tone moves away from the surface: upwards in dark schemes, downwards in light
    // ones. Multiplying a difference by this sign makes the distance positive in both modes.
    const double expansionDir = _dark ? 1 : -1;
    double nTone = baseTone(nearer);
    double fTone = baseTone(farther);
    const RoleSpec nSpec = specOf(nearer, _dark);
    const RoleSpec fSpec = specOf(farther, _dark);
    // The asked role's background serves both members, so partners must name the same one.
    // Otherwise solving one and then the other could give tones that do not belong together.
    if (spec.background && nSpec.contrast && fSpec.contrast) {
      const double bgTone = tone(*spec.background);
      if (contrast::ratioOfTones(bgTone, nTone) < *nSpec.contrast) {
        nTone = foregroundTone(bgTone, *nSpec.contrast);
      }
      if (contrast::ratioOfTones(bgTone, fTone) < *fSpec.contrast) {
        fTone = foregroundTone(bgTone, *fSpec.contrast);
      }
    }
    // The farther tone gives way first; the nearer one moves only if the end of the scale is in
    // the way. In a dark scheme 95 and 96 with delta 10 become 95 and 100, still 5 short, and then
    // 90 and 100.
    if ((fTone - nTone) * expansionDir < pair.delta) {
      fTone = clampTone(nTone + pair.delta * expansionDir);
      if ((fTone - nTone) * expansionDir < pair.delta) {
        nTone = clampTone(fTone - pair.delta * expansionDir);
      }
    }
    // A nearer tone inside the band leaves it in the expansion direction and pushes the farther
    // one ahead to keep the distance. In a light scheme 55 and 45 with delta 10 become 49 and 39.
    if (50 <= nTone && nTone < 60) {
      if (expansionDir > 0) {
        nTone = 60;
        fTone = std::max(fTone, nTone + pair.delta * expansionDir);
      } else {
        nTone = 49;
        fTone = std::min(fTone, nTone + pair.delta * expansionDir);
      }
    } else if (50 <= fTone && fTone < 60) {
      if (pair.stayTogether) {
        if (expansionDir > 0) {
          nTone = 60;
          fTone = std::max(fTone, nTone + pair.delta * expansionDir);
        } else {
          nTone = 49;
          fTone = std::min(fTone, nTone + pair.delta * expansionDir);
        }
      } else {
        // The nearer tone stays where it is, so the jump out of the band goes away from it and the
        // distance can only grow.
        fTone = expansionDir > 0 ? 60 : 49;
      }
    }
    return amNearer ? nTone : fTone;
  }

  bool _dark;
  // Filler values that let the array exist until the constructor body assigns the real palettes.
  std::array<TonalPalette, 6> _palettes{TonalPalette(0, 0), TonalPalette(0, 0), TonalPalette(0, 0),
                                        TonalPalette(0, 0), TonalPalette(0, 0), TonalPalette(0, 0)};
  // An empty slot means not solved yet; tone 0 is a valid result and could not serve as that mark.
  std::array<std::optional<double>, static_cast<int>(Role::count)> _tones{};
};

}  // namespace

// The order of these assignments does not matter, since the solver works out backgrounds on
// demand. A new colour also has to be listed in kRoles in lerp, or it will jump instead of
// blending.
MaterialColorScheme MaterialColorScheme::fromSeed(QRgb seed, bool dark) {
  SchemeSolver s(seed, dark);
  using R = Role;
  MaterialColorScheme c;
  c.dark = dark;
  c.primary = s.argb(R::primary);
  c.onPrimary = s.argb(R::onPrimary);
  c.primaryContainer = s.argb(R::primaryContainer);
  c.onPrimaryContainer = s.argb(R::onPrimaryContainer);
  c.primaryFixed = s.argb(R::primaryFixed);
  c.primaryFixedDim = s.argb(R::primaryFixedDim);
  c.onPrimaryFixed = s.argb(R::onPrimaryFixed);
  c.onPrimaryFixedVariant = s.argb(R::onPrimaryFixedVariant);
  c.secondary = s.argb(R::secondary);
  c.onSecondary = s.argb(R::onSecondary);
  c.secondaryContainer = s.argb(R::secondaryContainer);
  c.onSecondaryContainer = s.argb(R::onSecondaryContainer);
  c.secondaryFixed = s.argb(R::secondaryFixed);
  c.secondaryFixedDim = s.argb(R::secondaryFixedDim);
  c.onSecondaryFixed = s.argb(R::onSecondaryFixed);
  c.onSecondaryFixedVariant = s.argb(R::onSecondaryFixedVariant);
  c.tertiary = s.argb(R::tertiary);
  c.onTertiary = s.argb(R::onTertiary);
  c.tertiaryContainer = s.argb(R::tertiaryContainer);
  c.onTertiaryContainer = s.argb(R::onTertiaryContainer);
  c.tertiaryFixed = s.argb(R::tertiaryFixed);
  c.tertiaryFixedDim = s.argb(R::tertiaryFixedDim);
  c.onTertiaryFixed = s.argb(R::onTertiaryFixed);
  c.onTertiaryFixedVariant = s.argb(R::onTertiaryFixedVariant);
  c.error = s.argb(R::error);
  c.onError = s.argb(R::onError);
  c.errorContainer = s.argb(R::errorContainer);
  c.onErrorContainer = s.argb(R::onErrorContainer);
  c.surface = s.argb(R::surface);
  c.onSurface = s.argb(R::onSurface);
  c.surfaceDim = s.argb(R::surfaceDim);
  c.surfaceBright = s.argb(R::surfaceBright);
  c.surfaceContainerLowest = s.argb(R::surfaceContainerLowest);
  c.surfaceContainerLow = s.argb(R::surfaceContainerLow);
  c.surfaceContainer = s.argb(R::surfaceContainer);
  c.surfaceContainerHigh = s.argb(R::surfaceContainerHigh);
  c.surfaceContainerHighest = s.argb(R::surfaceContainerHighest);
  c.onSurfaceVariant = s.argb(R::onSurfaceVariant);
  c.outline = s.argb(R::outline);
  c.outlineVariant = s.argb(R::outlineVariant);
  c.shadow = s.argb(R::shadow);
  c.scrim = s.argb(R::scrim);
  c.inverseSurface = s.argb(R::inverseSurface);
  // The scheme's field and the solver's role spell this name differently but mean the same colour.
  c.onInverseSurface = s.argb(R::inverseOnSurface);
  c.inversePrimary = s.argb(R::inversePrimary);
  c.surfaceTint = s.argb(R::surfaceTint);
  return c;
}

MaterialColorScheme MaterialColorScheme::lerp(const MaterialColorScheme& other, double t) const {
  static constexpr QRgb MaterialColorScheme::*kRoles[] = {
    &MaterialColorScheme::primary,
    &MaterialColorScheme::onPrimary,
    &MaterialColorScheme::primaryContainer,
    &MaterialColorScheme::onPrimaryContainer,
    &MaterialColorScheme::primaryFixed,
    &MaterialColorScheme::primaryFixedDim,
    &MaterialColorScheme::onPrimaryFixed,
    &MaterialColorScheme::onPrimaryFixedVariant,
    &MaterialColorScheme::secondary,
    &MaterialColorScheme::onSecondary,
    &MaterialColorScheme::secondaryContainer,
    &MaterialColorScheme::onSecondaryContainer,
    &MaterialColorScheme::secondaryFixed,
    &MaterialColorScheme::secondaryFixedDim,
    &MaterialColorScheme::onSecondaryFixed,
    &MaterialColorScheme::onSecondaryFixedVariant,
    &MaterialColorScheme::tertiary,
    &MaterialColorScheme::onTertiary,
    &MaterialColorScheme::tertiaryContainer,
    &MaterialColorScheme::onTertiaryContainer,
    &MaterialColorScheme::tertiaryFixed,
    &MaterialColorScheme::tertiaryFixedDim,
    &MaterialColorScheme::onTertiaryFixed,
    &MaterialColorScheme::onTertiaryFixedVariant,
    &MaterialColorScheme::error,
    &MaterialColorScheme::onError,
    &MaterialColorScheme::errorContainer,
    &MaterialColorScheme::onErrorContainer,
    &MaterialColorScheme::surface,
    &MaterialColorScheme::onSurface,
    &MaterialColorScheme::surfaceDim,
    &MaterialColorScheme::surfaceBright,
    &MaterialColorScheme::surfaceContainerLowest,
    &MaterialColorScheme::surfaceContainerLow,
    &MaterialColorScheme::surfaceContainer,
    &MaterialColorScheme::surfaceContainerHigh,
    &MaterialColorScheme::surfaceContainerHighest,
    &MaterialColorScheme::onSurfaceVariant,
    &MaterialColorScheme::outline,
    &MaterialColorScheme::outlineVariant,
    &MaterialColorScheme::shadow,
    &MaterialColorScheme::scrim,
    &MaterialColorScheme::inverseSurface,
    &MaterialColorScheme::onInverseSurface,
    &MaterialColorScheme::inversePrimary,
    &MaterialColorScheme::surfaceTint,
  };
  // The starting copy supplies what is not blended, such as the dark flag, which therefore
  // switches at the halfway point: t = 0.49 keeps this scheme's flag and 0.5 takes the other's.
  // NaN fails every comparison, so it is tested explicitly and counts as the other side.
  MaterialColorScheme out = (std::isnan(t) || t >= 0.5) ? other : *this;
  // Overwrites each listed colour with a blend of the two originals, so the choice of starting
  // copy does not affect these.
  for (auto role : kRoles) out.*role = lerpColor(this->*role, other.*role, t);
  return out;
}

}  // namespace trivalo::theme
