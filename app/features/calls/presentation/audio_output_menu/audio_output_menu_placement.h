#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

// Where the audio-output panel may stand: never over the call controls, always inside the window.
// Rectangles are in window coordinates; the viewport is the window's usable area.
namespace trivalo::calls {

// The room the controls keep free around themselves, on every side.
inline constexpr double kAudioOutputControlsMargin = 24;
// A band lower than this cannot show the panel's title and a few rows.
inline constexpr double kAudioOutputMinimumBandHeight = 120;
inline constexpr double kAudioOutputMinimumPanelWidth = 240;
inline constexpr double kAudioOutputMaximumPanelWidth = 320;
// How far one arrow key press moves the panel.
inline constexpr double kAudioOutputKeyStep = 16;
// The gap kept between the panel and the window's edges.
inline constexpr double kAudioOutputViewportInset = 16;

// The rectangle the panel opens in: right-aligned in the free band that gives the largest area
// (at most 320 wide, as high as the band); none when no band is wide and high enough, or when a
// rectangle is not finite or the viewport is empty.
std::optional<QRectF> windowsAudioOutputMenuBounds(const QRectF& trigger, const std::optional<QRectF>& controls,
                                                   const QRectF& viewport);

// Where a panel of `panelSize` moved towards `desiredOrigin` stands: in the band that holds it
// nearest to that origin, clamped inside it. The result is as wide as the panel and reaches down
// to the band's bottom (its height is the panel's room). None when no band holds the panel.
std::optional<QRectF> windowsAudioOutputDragBounds(const std::optional<QRectF>& controls, QPointF desiredOrigin,
                                                   QSizeF panelSize, const QRectF& viewport);

// The viewport of a window of this size.
QRectF windowsAudioOutputViewport(QSizeF window);

namespace detail {

// The free bands around the controls inflated by the margin (and kept inside the viewport), in
// the order right, left, below, above; the whole viewport when there are no controls or they lie
// outside it. A band may be empty or inverted: the callers' size tests drop those.
std::vector<QRectF> freeMenuRegions(const QRectF& viewport, const std::optional<QRectF>& controls);

}  // namespace detail
}  // namespace trivalo::calls
