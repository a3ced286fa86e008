/*
 * Maps the layout enum to its wire ids and display names and back again, and sorts the layouts
 * into the families that theme building asks about. Parsing walks allUiLayouts() and compares
 * toWire() results, so the ids are written down only once.
 */
#include "core/theme/trivalo_ui_layout.h"

namespace trivalo::theme {

const QList<TrivaloUiLayout>& allUiLayouts() {
  // Built on the first call and kept for the program's lifetime, so the returned reference stays
  // valid. A layout left out here could not be parsed from its id.
  static const QList<TrivaloUiLayout> layouts{
      TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::midnightEmerald,
      TrivaloUiLayout::panoramaDark,   TrivaloUiLayout::solarYellow,
      TrivaloUiLayout::violetBloom,    TrivaloUiLayout::neon,
  };
  return layouts;
}

QString toWire(TrivaloUiLayout layout) {
  switch (layout) {
    case TrivaloUiLayout::graphiteCopper: return QStringLiteral("graphite_copper");
    case TrivaloUiLayout::midnightEmerald: return QStringLiteral("midnight_emerald");
    case TrivaloUiLayout::panoramaDark: return QStringLiteral("panorama_dark");
    case TrivaloUiLayout::solarYellow: return QStringLiteral("solar_yellow");
    case TrivaloUiLayout::violetBloom: return QStringLiteral("violet_bloom");
    case TrivaloUiLayout::neon: return QStringLiteral("neon");
  }
  // Reached only by a value outside the enum; it gives an empty string.
  return {};
}

QString label(TrivaloUiLayout layout) {
  switch (layout) {
    case TrivaloUiLayout::graphiteCopper: return QStringLiteral("Grafite e cobre");
    case TrivaloUiLayout::midnightEmerald: return QStringLiteral("Esmeralda noturna");
    case TrivaloUiLayout::panoramaDark: return QStringLiteral("Panorama");
    case TrivaloUiLayout::solarYellow: return QStringLiteral("Solar amarelo");
    case TrivaloUiLayout::violetBloom: return QStringLiteral("Violeta");
    case TrivaloUiLayout::neon: return QStringLiteral("Neon");
  }
  return {};
}

std::optional<TrivaloUiLayout> uiLayoutFromWire(const QString& id) {
  for (TrivaloUiLayout layout : allUiLayouts()) {
    if (toWire(layout) == id) return layout;
  }
  return std::nullopt;
}

std::optional<TrivaloUiLayout> parseUiLayout(const QVariant& value) {
  // Only a real text counts: a number or a list whose text form happens to match must not.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return uiLayoutFromWire(value.toString());
}

bool isPanoramaFamily(TrivaloUiLayout layout) {
  return layout == TrivaloUiLayout::panoramaDark || layout == TrivaloUiLayout::solarYellow ||
         layout == TrivaloUiLayout::violetBloom || layout == TrivaloUiLayout::neon;
}

// Defined by exclusion, so a new layout counts as rounded at once, whereas isPanoramaFamily() has
// to name it.
bool isRoundedStyle(TrivaloUiLayout layout) { return layout != TrivaloUiLayout::graphiteCopper; }

}  // namespace trivalo::theme
