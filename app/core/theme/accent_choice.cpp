/*
 * Answers every accent query from one constant table: by enum value through an index, by stored
 * name through a scan.
 */
#include "core/theme/accent_choice.h"

namespace trivalo::theme {

namespace {

struct AccentRow {
  AppearanceAccent accent;
  const char* name;
  const char* label;  // UTF-8
  QRgb lightSeed;
  QRgb darkSeed;
};

// Rows must follow the enum's numeric values from 0, because rowOf uses the value as the index.
// Seeds are 0xAARRGGBB.
constexpr AccentRow kAccents[] = {
    {AppearanceAccent::automatic, "automatic", "Automático", 0, 0},
    {AppearanceAccent::emerald, "emerald", "Esmeralda", 0xFF006B50, 0xFF5BDFAE},
    {AppearanceAccent::neon, "neon", "Neon", 0xFF177000, 0xFF6DFF32},
    {AppearanceAccent::sky, "sky", "Azul-céu", 0xFF006387, 0xFF74D2FF},
    {AppearanceAccent::blue, "blue", "Azul", 0xFF234FBA, 0xFF98BAFF},
    {AppearanceAccent::violet, "violet", "Violeta", 0xFF703DB2, 0xFFD7B4FF},
    {AppearanceAccent::rose, "rose", "Rosa", 0xFF9C3161, 0xFFFFA5C8},
    {AppearanceAccent::amber, "amber", "Âmbar", 0xFF805600, 0xFFFFC85E},
    {AppearanceAccent::copper, "copper", "Cobre", 0xFF884526, 0xFFF6AC86},
};

const AccentRow& rowOf(AppearanceAccent accent) { return kAccents[static_cast<int>(accent)]; }

}  // namespace

const QList<AppearanceAccent>& allAppearanceAccents() {
  // Built on the first call and then shared; the list keeps the table's order.
  static const QList<AppearanceAccent> accents = [] {
    QList<AppearanceAccent> list;
    for (const AccentRow& row : kAccents) list.append(row.accent);
    return list;
  }();
  return accents;
}

QString accentName(AppearanceAccent accent) { return QString::fromLatin1(rowOf(accent).name); }

// The match is exact and case-sensitive: "neon" is found, "Neon" gives nullopt.
std::optional<AppearanceAccent> appearanceAccentFromName(const QString& name) {
  for (const AccentRow& row : kAccents) {
    if (name == QLatin1String(row.name)) return row.accent;
  }
  return std::nullopt;
}

// Labels hold non-ASCII letters, so they need UTF-8 decoding, unlike the plain names.
QString label(AppearanceAccent accent) { return QString::fromUtf8(rowOf(accent).label); }

std::optional<QRgb> accentSeed(AppearanceAccent accent, bool dark) {
  // Keeps the row's zero seeds from being returned as a colour. For sky, dark gives 0xFF74D2FF and
  // light 0xFF006387.
  if (accent == AppearanceAccent::automatic) return std::nullopt;
  const AccentRow& row = rowOf(accent);
  return dark ? row.darkSeed : row.lightSeed;
}

}  // namespace trivalo::theme
