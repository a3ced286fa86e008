#pragma once

#include "core/theme/trivalo_ui_palette.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::calls {

// The label-medium font size the call controls are measured with (the theme sets none).
inline constexpr double callActionLabelFontSize = 12.0;
// Gap between the tiles of the Windows strip, and the room under them for its scroll bar.
inline constexpr double windowsCallActionStripSpacing = 5.0;
inline constexpr double windowsCallActionStripScrollBarRoom = 10.0;

// The text scale factor of a font size: scaled size / size, never below 1.
double callActionTextFactor(double fontSize, double textScale);

// The one size of every Windows call tile: 84 s wide, max(60, 2.2 f s + 34) high.
QSizeF windowsCallActionTileSize(double labelFontSize, double textScale);

// The box of a tile's label: two lines of the scaled label font, plus 2.
double windowsCallActionTileLabelHeight(double labelFontSize, double textScale);

// One row of n tiles of `tile` size in `availableWidth`.
struct WindowsCallActionStripLayout {
    double neededWidth = 0;  // n w + (n − 1) 5, 0 for no tiles
    bool overflows = false;  // needs more than the width given
    double rowWidth = 0;     // at least the width given: the tiles stand centred in it
    double height = 0;       // the tiles, plus the scroll bar's room while overflowing
};
WindowsCallActionStripLayout windowsCallActionStripLayout(int tiles, QSizeF tile, double availableWidth);

// Where a vertical wheel turn of `delta` (positive: towards the end) moves the strip, clamped to
// 0..maxPosition.
double windowsCallActionStripWheelTarget(double position, double delta, double maxPosition);

// The sizes of one round call action (outside the Windows toolbar).
struct ProductionCallActionInput {
    bool prominent = false;
    bool compactVideoDock = false;
    bool mobile = false;
    std::optional<double> tileWidth;
};
double productionCallActionDiameter(const ProductionCallActionInput& in);
double productionCallActionGlyphSize(const ProductionCallActionInput& in);
double productionCallActionWidth(const ProductionCallActionInput& in);

// The label under a round action. In the compact mobile video dock the glyph's family picks a
// short text (chosen by language) and the label may be left out; elsewhere it is `label`.
QString productionCallActionLabel(const QString& label, CallGlyphKind::Kind glyph, bool compactVideoDock,
                                  std::optional<double> tileWidth, bool english);
bool productionCallActionShowsLabel(const QString& shownLabel, bool compactVideoDock,
                                    std::optional<double> tileWidth, double textScale);

// How the dock lays its actions out (outside the Windows toolbar, which uses the strip).
struct CallActionDockLayout {
    bool empty = false;                // no actions: a box of size zero
    bool compactVideo = false;         // the one-row mobile video dock
    bool compactMobile = false;        // the mobile wrap
    std::optional<double> tileWidth;   // the width each action takes, or its own width
    double spacing = 12;               // between actions of a line
    double lineSpacing = 12;           // between lines
    bool endRow = false;               // the last action on a row of its own
    bool plain = true;                 // no surface of its own
    double horizontalPadding = 14;
    double verticalPadding = 12;
};
struct CallActionDockInput {
    int actions = 0;
    bool video = false;
    bool separateEndRow = false;
    theme::TargetPlatform platform = theme::TargetPlatform::windows;
    double textScale = 1;
    std::optional<double> mobileDockWidth;  // the width a mobile layout offers
    double maxWidth = 0;                    // the width the dock is given (infinite: unbounded)
};
CallActionDockLayout callActionDockLayout(const CallActionDockInput& in);

// The compact mobile video dock: one tile width for all, and whether all but the end action
// must scroll.
struct CompactVideoDockLayout {
    double tileWidth = 48;
    bool scrolls = false;
};
CompactVideoDockLayout compactVideoDockLayout(int actions, double dockWidth);

// The sizing rules for QML: each answers for the theme's label font.
class CallControlMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CallControlMetrics(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QSizeF tileSize(double textScale) const;
    Q_INVOKABLE double tileLabelHeight(double textScale) const;
    Q_INVOKABLE double stripNeededWidth(int tiles, double textScale) const;
    Q_INVOKABLE double stripWheelTarget(double position, double delta, double maxPosition) const;
    Q_INVOKABLE bool glyphHighlighted(int glyph, bool active) const;
    // The glyph (CallGlyphKind) of a standard icon (CallStandardIcon), None without one; and the
    // plain app icon (TrivaloIcon kind) such an icon is drawn with, -1 when it has a glyph.
    Q_INVOKABLE int glyphForIcon(int icon) const;
    Q_INVOKABLE int plainIconForIcon(int icon) const;
    // A tile width below 0 means none.
    Q_INVOKABLE double actionDiameter(bool prominent, bool mobile, double tileWidth) const;
    Q_INVOKABLE double actionGlyphSize(bool prominent, bool mobile) const;
    Q_INVOKABLE double actionWidth(bool prominent, double tileWidth) const;
};

}  // namespace trivalo::calls
