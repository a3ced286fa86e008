#pragma once

#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

namespace trivalo::theme {

// The nine accents, in the order the accent choices show them.
enum class AppearanceAccent {
  automatic,
  emerald,
  neon,
  sky,
  blue,
  violet,
  rose,
  amber,
  copper,
};

const QList<AppearanceAccent>& allAppearanceAccents();
// The member name, which is also the stored form ("automatic", "rose", ...).
QString accentName(AppearanceAccent accent);
std::optional<AppearanceAccent> appearanceAccentFromName(const QString& name);
// The Portuguese label; screens pass it through the UI text lookup.
QString label(AppearanceAccent accent);
// The seed for a brightness; none for automatic, which keeps the layout's own colours.
std::optional<QRgb> accentSeed(AppearanceAccent accent, bool dark);

}  // namespace trivalo::theme
