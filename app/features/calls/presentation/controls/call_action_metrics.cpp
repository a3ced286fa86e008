/*
 * Works out sizes, spacing and labels for call action buttons, as Windows strip tiles, as round
 * buttons and as a dock around them. The free functions do the arithmetic from their arguments
 * alone and keep nothing between calls. The CallControlMetrics methods are thin adapters: they
 * accept plain numbers and flags, turn a negative tile width into no width, and check integer
 * kinds before casting them to enums.
 */
#include "features/calls/presentation/controls/call_action_metrics.h"

#include <algorithm>
#include <cmath>

namespace trivalo::calls {

namespace {

bool isMobile(theme::TargetPlatform platform) {
    return platform == theme::TargetPlatform::android || platform == theme::TargetPlatform::iOS;
}

// The texts go through fromUtf8 because some hold accented letters. Portuguese comes first in the
// arguments, though the flag asks for English.
QString pick(bool english, const char* portuguese, const char* english_) {
    return english ? QString::fromUtf8(english_) : QString::fromUtf8(portuguese);
}

}  // namespace

// For a positive font size this is the text scale, but no less than 1, so smaller text does not
// shrink a tile. A size that is zero, negative or NaN gives 1.
double callActionTextFactor(double fontSize, double textScale) {
    if (!(fontSize > 0)) return 1;
    return std::max(1.0, fontSize * textScale / fontSize);
}

QSizeF windowsCallActionTileSize(double labelFontSize, double textScale) {
    const double f = labelFontSize > 0 ? labelFontSize : callActionLabelFontSize;
    const double s = callActionTextFactor(f, textScale);
    // With font size 10 the height is 56 at scale 1, raised to 60; at scale 1.5 the tile is 126 by
    // 67.
    return {84 * s, std::max(60.0, f * 2.2 * s + 34)};
}

double windowsCallActionTileLabelHeight(double labelFontSize, double textScale) {
    const double f = labelFontSize > 0 ? labelFontSize : callActionLabelFontSize;
    // The scale is used directly here, without the floor of 1 that the tile size has, so the label
    // height does drop below scale 1.
    return 2.2 * f * textScale + 2;
}

WindowsCallActionStripLayout windowsCallActionStripLayout(int tiles, QSizeF tile, double availableWidth) {
    WindowsCallActionStripLayout layout;
    if (tiles <= 0) return layout;
    layout.neededWidth = tiles * tile.width() + (tiles - 1) * windowsCallActionStripSpacing;
    layout.overflows = layout.neededWidth > availableWidth;
    // The row is at least as wide as the space available, so tiles that fit can be placed within
    // the full width.
    layout.rowWidth = std::max(layout.neededWidth, std::max(0.0, availableWidth));
    layout.height = tile.height() + (layout.overflows ? windowsCallActionStripScrollBarRoom : 0);
    return layout;
}

double windowsCallActionStripWheelTarget(double position, double delta, double maxPosition) {
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires; content
    // that does not scroll then stays at 0.
    return std::clamp(position + delta, 0.0, std::max(0.0, maxPosition));
}

// The compact video dock wins over the other inputs, and a tile width counts on mobile only. There
// a prominent button in a 55 wide tile is 55, and in a 40 wide tile 48.
double productionCallActionDiameter(const ProductionCallActionInput& in) {
    if (in.compactVideoDock) return 48;
    if (!in.mobile) return in.prominent ? 68 : 56;
    const double w = in.prominent ? 60 : 52;
    return in.tileWidth ? std::max(48.0, std::min(w, *in.tileWidth)) : w;
}

double productionCallActionGlyphSize(const ProductionCallActionInput& in) {
    // The adjustments add up: a prominent mobile button gets 28 + 4 - 1 = 31.
    double size = in.compactVideoDock ? 24 : 28;
    if (in.prominent) size += 4;
    if (in.mobile) size -= 1;
    return size;
}

double productionCallActionWidth(const ProductionCallActionInput& in) {
    if (in.tileWidth) return *in.tileWidth;
    return in.prominent ? 92 : 88;
}

QString productionCallActionLabel(const QString& label, CallGlyphKind::Kind glyph, bool compactVideoDock,
                                  std::optional<double> tileWidth, bool english) {
    // Outside the compact video dock the caller's label is kept; inside it, known glyphs get a
    // short fixed word. A missing tile width counts as 48, which selects the shorter microphone
    // text.
    if (!compactVideoDock) return label;
    switch (glyph) {
    case CallGlyphKind::Microphone:
    case CallGlyphKind::MicrophoneMuted:
        return tileWidth.value_or(48) >= 68 ? pick(english, "Microfone", "Microphone") : pick(english, "Mic.", "Mic");
    case CallGlyphKind::Speaker:
    case CallGlyphKind::Earpiece: return pick(english, "Áudio", "Audio");
    case CallGlyphKind::SwitchCamera:
    case CallGlyphKind::Video:
    case CallGlyphKind::VideoOff: return pick(english, "Câmera", "Camera");
    case CallGlyphKind::ScreenShare:
    case CallGlyphKind::ScreenStop: return pick(english, "Tela", "Screen");
    default: return label;
    }
}

bool productionCallActionShowsLabel(const QString& shownLabel, bool compactVideoDock,
                                    std::optional<double> tileWidth, double textScale) {
    if (!compactVideoDock) return true;
    // All three conditions must hold. The first allows text scales up to about 1.18.
    return 11 * textScale <= 13 && tileWidth.value_or(48) >= 52 && shownLabel.size() <= 9;
}

CompactVideoDockLayout compactVideoDockLayout(int actions, double dockWidth) {
    CompactVideoDockLayout layout;
    if (actions <= 0) return layout;
    const double usable = std::max(0.0, dockWidth - 8);
    layout.tileWidth = std::clamp(usable / actions, 48.0, 84.0);
    // A dock 360 wide has 352 usable: five actions get 70.4 each and fit, while eight are raised
    // from 44 to 48, need 384 and scroll. The 0.01 keeps rounding in the division from counting as
    // overflow.
    layout.scrolls = layout.tileWidth * actions > usable + 0.01;
    return layout;
}

CallActionDockLayout callActionDockLayout(const CallActionDockInput& in) {
    CallActionDockLayout layout;
    if (in.actions <= 0) {
        layout.empty = true;
        return layout;
    }
    const bool mobile = isMobile(in.platform);
    layout.plain = mobile || in.platform == theme::TargetPlatform::windows;
    // This case returns early, so the spacing and padding further down do not reach it. Mobile
    // video without a known dock width goes on to the next branch.
    if (mobile && in.video && in.mobileDockWidth) {
        layout.compactVideo = true;
        layout.tileWidth = compactVideoDockLayout(in.actions, *in.mobileDockWidth).tileWidth;
        layout.spacing = 0;
        layout.lineSpacing = 0;
        layout.horizontalPadding = 4;
        layout.verticalPadding = 4;
        return layout;
    }
    if (mobile) {
        layout.compactMobile = true;
        if (in.mobileDockWidth) {
            const double usable = std::max(0.0, *in.mobileDockWidth - 16);
            const double s = in.textScale;
            const double slot = s > 1.05 ? std::max(88.0, 64 * s) : in.video ? 52 : 64;
            // A row of n slots has n - 1 gaps of 8, so adding one gap to the width makes the
            // division exact. A dock 360 wide has 344 usable, and slots of 64 give 4 per row.
            int perRow = int(std::floor((usable + 8) / (slot + 8)));
            perRow = std::clamp(perRow, 1, in.actions);
            // Four actions never stand three and one: two rows of two.
            if (in.actions == 4 && perRow == 3) perRow = 2;
            // The tiles share what the gaps leave: four per row in 344 get (344 - 24) / 4 = 80.
            layout.tileWidth = std::max(48.0, (usable - 8 * (perRow - 1)) / perRow);
        }
    } else if (in.video && in.actions == 4) {
        // 28 is the horizontal padding of 14 on both sides, and 24 the three gaps of 8 that apply
        // once tileWidth is set; change them together. A maxWidth of 380 gives 82, which is
        // accepted.
        const double a = (in.maxWidth - 28 - 24) / 4;
        if (std::isfinite(in.maxWidth) && in.textScale <= 1.4 && a >= 76 && a < 92) layout.tileWidth = a;
    }
    layout.endRow = layout.compactMobile && in.separateEndRow && !in.video && in.actions >= 2;
    layout.spacing = !layout.compactMobile && !layout.tileWidth ? 12 : 8;
    layout.lineSpacing = 12;
    layout.horizontalPadding = layout.compactMobile ? 8 : 14;
    layout.verticalPadding = 12;
    return layout;
}

QSizeF CallControlMetrics::tileSize(double textScale) const {
    return windowsCallActionTileSize(callActionLabelFontSize, textScale);
}

double CallControlMetrics::tileLabelHeight(double textScale) const {
    return windowsCallActionTileLabelHeight(callActionLabelFontSize, textScale);
}

double CallControlMetrics::stripNeededWidth(int tiles, double textScale) const {
    // The needed width does not depend on the available width, so 0 serves here.
    return windowsCallActionStripLayout(tiles, tileSize(textScale), 0).neededWidth;
}

double CallControlMetrics::stripWheelTarget(double position, double delta, double maxPosition) const {
    return windowsCallActionStripWheelTarget(position, delta, maxPosition);
}

bool CallControlMetrics::glyphHighlighted(int glyph, bool active) const {
    // The range check must precede the cast; a number outside the enum is treated as None.
    if (glyph < 0 || glyph > int(CallGlyphKind::None)) glyph = CallGlyphKind::None;
    return isCallGlyphHighlighted(CallGlyphKind::Kind(glyph), active);
}

int CallControlMetrics::glyphForIcon(int icon) const {
    if (icon < 0 || icon >= callStandardIconCount) return CallGlyphKind::None;
    return callGlyphForIcon(CallStandardIcon::Icon(icon)).value_or(CallGlyphKind::None);
}

int CallControlMetrics::plainIconForIcon(int icon) const {
    // -1 stands for no plain icon, both for an index out of range and for an icon without one.
    if (icon < 0 || icon >= callStandardIconCount) return -1;
    return callPlainIconKind(CallStandardIcon::Icon(icon)).value_or(-1);
}

double CallControlMetrics::actionDiameter(bool prominent, bool mobile, double tileWidth) const {
    // The values are matched to fields by position, so their order matters. A tile width of 0
    // counts as given; only a negative one means none.
    return productionCallActionDiameter(
        {prominent, false, mobile, tileWidth >= 0 ? std::optional<double>(tileWidth) : std::nullopt});
}

double CallControlMetrics::actionGlyphSize(bool prominent, bool mobile) const {
    return productionCallActionGlyphSize({prominent, false, mobile, std::nullopt});
}

double CallControlMetrics::actionWidth(bool prominent, double tileWidth) const {
    return productionCallActionWidth(
        {prominent, false, false, tileWidth >= 0 ? std::optional<double>(tileWidth) : std::nullopt});
}

}  // namespace trivalo::calls
