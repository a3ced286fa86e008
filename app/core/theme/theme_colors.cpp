/*
 * Converts a theme's packed QRgb colours into the QColor values QML reads. ThemeBridge::colors()
 * calls it with the theme on screen, so during a theme change each read yields the blended colours
 * of that moment.
 */
#include "core/theme/theme_colors.h"

#include "core/theme/trivalo_theme.h"

namespace trivalo::theme {

// Builds a fresh value on each call and keeps no link to the theme, so a result held by a caller
// does not follow later changes.
ThemeColors ThemeColors::of(const TrivaloThemeData& theme) {
    const MaterialColorScheme& scheme = theme.colorScheme;
    // Each field starts as an invalid QColor. A role added to the struct but not assigned below
    // would stay invalid without any compile error.
    ThemeColors colors;
    // fromRgba carries the alpha over: 0x80FF0000 stays a half-transparent red, where QColor(QRgb)
    // would make it opaque.
    colors.primary = QColor::fromRgba(scheme.primary);
    colors.onPrimary = QColor::fromRgba(scheme.onPrimary);
    colors.primaryContainer = QColor::fromRgba(scheme.primaryContainer);
    colors.onPrimaryContainer = QColor::fromRgba(scheme.onPrimaryContainer);
    colors.secondary = QColor::fromRgba(scheme.secondary);
    colors.onSecondary = QColor::fromRgba(scheme.onSecondary);
    colors.secondaryContainer = QColor::fromRgba(scheme.secondaryContainer);
    colors.onSecondaryContainer = QColor::fromRgba(scheme.onSecondaryContainer);
    colors.tertiary = QColor::fromRgba(scheme.tertiary);
    colors.onTertiary = QColor::fromRgba(scheme.onTertiary);
    colors.tertiaryContainer = QColor::fromRgba(scheme.tertiaryContainer);
    colors.onTertiaryContainer = QColor::fromRgba(scheme.onTertiaryContainer);
    colors.error = QColor::fromRgba(scheme.error);
    colors.onError = QColor::fromRgba(scheme.onError);
    colors.errorContainer = QColor::fromRgba(scheme.errorContainer);
    colors.onErrorContainer = QColor::fromRgba(scheme.onErrorContainer);
    colors.surface = QColor::fromRgba(scheme.surface);
    colors.onSurface = QColor::fromRgba(scheme.onSurface);
    colors.surfaceDim = QColor::fromRgba(scheme.surfaceDim);
    colors.surfaceBright = QColor::fromRgba(scheme.surfaceBright);
    colors.surfaceContainerLowest = QColor::fromRgba(scheme.surfaceContainerLowest);
    colors.surfaceContainerLow = QColor::fromRgba(scheme.surfaceContainerLow);
    colors.surfaceContainer = QColor::fromRgba(scheme.surfaceContainer);
    colors.surfaceContainerHigh = QColor::fromRgba(scheme.surfaceContainerHigh);
    colors.surfaceContainerHighest = QColor::fromRgba(scheme.surfaceContainerHighest);
    colors.onSurfaceVariant = QColor::fromRgba(scheme.onSurfaceVariant);
    colors.outline = QColor::fromRgba(scheme.outline);
    colors.outlineVariant = QColor::fromRgba(scheme.outlineVariant);
    colors.shadow = QColor::fromRgba(scheme.shadow);
    colors.scrim = QColor::fromRgba(scheme.scrim);
    colors.inverseSurface = QColor::fromRgba(scheme.inverseSurface);
    colors.onInverseSurface = QColor::fromRgba(scheme.onInverseSurface);
    colors.inversePrimary = QColor::fromRgba(scheme.inversePrimary);
    colors.surfaceTint = QColor::fromRgba(scheme.surfaceTint);
    // The one colour taken from the theme itself and not from its colour scheme.
    colors.scaffoldBackground = QColor::fromRgba(theme.scaffoldBackground);
    return colors;
}

}  // namespace trivalo::theme
