/*
 * Keeps one table that ties each font to its stored id and its family name, and answers lookups in
 * both directions from it. Going from a font to its text indexes the table directly, while going
 * from an id to a font scans it. The menu list is built from the same rows, so its order is the
 * table's order.
 */
#include "core/theme/font_choice.h"

namespace trivalo::theme {

namespace {

struct FontRow {
  AppearanceFont font;
  const char* id;
  const char* family;
};

// Rows must stand in the enum's order, because rowOf uses the enumerator's value as the index. A
// row inserted at a different place than its enumerator gives the fonts after it the wrong id and
// family.
constexpr FontRow kFonts[] = {
    {AppearanceFont::roboto, "roboto", "Roboto"},
    {AppearanceFont::openSans, "open-sans", "Open Sans"},
    {AppearanceFont::lato, "lato", "Lato"},
    {AppearanceFont::dmSans, "dm-sans", "DM Sans"},
    {AppearanceFont::bricolageGrotesque, "bricolage-grotesque", "Bricolage Grotesque"},
    {AppearanceFont::nunito, "nunito", "Nunito"},
    {AppearanceFont::atkinsonHyperlegibleNext, "atkinson-hyperlegible-next",
     "Atkinson Hyperlegible Next"},
    {AppearanceFont::lexend, "lexend", "Lexend"},
    {AppearanceFont::barlow, "barlow", "Barlow"},
    {AppearanceFont::spectral, "spectral", "Spectral"},
    {AppearanceFont::playfairDisplay, "playfair-display", "Playfair Display"},
    {AppearanceFont::quicksand, "quicksand", "Quicksand"},
    {AppearanceFont::spaceMono, "space-mono", "Space Mono"},
};

// Does no bounds check, so the argument must be one of the declared enumerators.
const FontRow& rowOf(AppearanceFont font) { return kFonts[static_cast<int>(font)]; }

}  // namespace

const QList<AppearanceFont>& allAppearanceFonts() {
  // Built on the first call and kept, so the returned reference stays valid between calls.
  static const QList<AppearanceFont> fonts = [] {
    QList<AppearanceFont> list;
    for (const FontRow& row : kFonts) list.append(row.font);
    return list;
  }();
  return fonts;
}

QString fontId(AppearanceFont font) { return QString::fromLatin1(rowOf(font).id); }

QString fontFamily(AppearanceFont font) { return QString::fromLatin1(rowOf(font).family); }

AppearanceFont appearanceFontFromId(const std::optional<QString>& id) {
  if (id) {
    for (const FontRow& row : kFonts) {
      // The comparison is case-sensitive: "lato" finds its row, "Lato" falls through to roboto.
      if (*id == QLatin1String(row.id)) return row.font;
    }
  }
  return AppearanceFont::roboto;
}

}  // namespace trivalo::theme
