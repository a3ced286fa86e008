#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace trivalo::theme {

// The six interface layouts. Declaration order is the gallery order and the index order
// that the theme tables follow: never reorder.
enum class TrivaloUiLayout {
  graphiteCopper,
  midnightEmerald,
  panoramaDark,
  solarYellow,
  violetBloom,
  neon,
};

// Every layout in declaration order.
const QList<TrivaloUiLayout>& allUiLayouts();

// The wire id used in the catalogue JSON, the stored interface choice and view keys.
QString toWire(TrivaloUiLayout layout);
// The Portuguese display name; screens pass it through the UI text lookup.
QString label(TrivaloUiLayout layout);

// Exact, case-sensitive match of a wire id; anything else (other case, spaces) gives none.
std::optional<TrivaloUiLayout> uiLayoutFromWire(const QString& id);
// Accepts a value of any type: only a text holding a wire id yields a layout.
std::optional<TrivaloUiLayout> parseUiLayout(const QVariant& value);

// panorama_dark, solar_yellow, violet_bloom and neon.
bool isPanoramaFamily(TrivaloUiLayout layout);
// Every layout but graphite_copper.
bool isRoundedStyle(TrivaloUiLayout layout);

}  // namespace trivalo::theme
