#pragma once

#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

namespace trivalo::theme {

// The thirteen fonts of the font menu, in menu order.
enum class AppearanceFont {
  roboto,
  openSans,
  lato,
  dmSans,
  bricolageGrotesque,
  nunito,
  atkinsonHyperlegibleNext,
  lexend,
  barlow,
  spectral,
  playfairDisplay,
  quicksand,
  spaceMono,
};

const QList<AppearanceFont>& allAppearanceFonts();
// The id kept in the stored appearance preferences.
QString fontId(AppearanceFont font);
// The family name handed to the theme.
QString fontFamily(AppearanceFont font);
// The first font whose id equals the text exactly; roboto for anything else, absent included.
AppearanceFont appearanceFontFromId(const std::optional<QString>& id);

}  // namespace trivalo::theme
