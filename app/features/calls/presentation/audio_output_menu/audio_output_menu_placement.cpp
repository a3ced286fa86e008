/*
 * Computes where the audio-output panel may stand, as pure functions over window coordinates. Both
 * placement functions first refuse numbers that are not finite, then take the free bands from
 * freeMenuRegions, drop those that are too small and keep the best one. Opening looks for the
 * largest area, while moving looks for the shortest distance to the wanted origin.
 */
#include "features/calls/presentation/audio_output_menu/audio_output_menu_placement.h"

#include <algorithm>
#include <cmath>

namespace trivalo::calls {
namespace {

// QRectF normalises nothing, so a band built from edges keeps a negative width when the edges
// cross; that is what the size tests below must see.
QRectF fromEdges(double left, double top, double right, double bottom) {
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool isFinite(const QRectF& rect) {
    return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
           std::isfinite(rect.bottom());
}

// Missing controls count as finite, because a call without them is allowed.
bool isFinite(const std::optional<QRectF>& rect) { return !rect || isFinite(*rect); }

}  // namespace

namespace detail {

// Controls from (400, 600) to (800, 680) in a viewport from (16, 16) to (1184, 784) inflate to
// (376, 576)-(824, 704). That leaves 360 wide on the right and on the left, 80 high below and 560
// high above. The bands overlap at the corners.
std::vector<QRectF> freeMenuRegions(const QRectF& viewport, const std::optional<QRectF>& controls) {
    if (controls) {
        const double m = kAudioOutputControlsMargin;
        const double left = std::max(controls->left() - m, viewport.left());
        const double top = std::max(controls->top() - m, viewport.top());
        const double right = std::min(controls->right() + m, viewport.right());
        const double bottom = std::min(controls->bottom() + m, viewport.bottom());
        if (left < right && top < bottom) {
            return {
                fromEdges(right, viewport.top(), viewport.right(), viewport.bottom()),
                fromEdges(viewport.left(), viewport.top(), left, viewport.bottom()),
                fromEdges(viewport.left(), bottom, viewport.right(), viewport.bottom()),
                fromEdges(viewport.left(), viewport.top(), viewport.right(), top),
            };
        }
    }
    return {viewport};
}

}  // namespace detail

std::optional<QRectF> windowsAudioOutputMenuBounds(const QRectF& trigger, const std::optional<QRectF>& controls,
                                                   const QRectF& viewport) {
    // NaN makes every "<" test false, so a band with NaN edges would pass the size tests below.
    // The trigger is only checked here; it has no influence on the position.
    if (!isFinite(viewport) || !isFinite(trigger) || !isFinite(controls)) return std::nullopt;
    if (!(viewport.width() > 0) || !(viewport.height() > 0)) return std::nullopt;
    // In a viewport narrower than 240 only a band of full width can pass.
    const double minimumWidth = std::min(viewport.width(), kAudioOutputMinimumPanelWidth);
    std::optional<QRectF> best;
    double bestScore = 0;
    for (const QRectF& band : detail::freeMenuRegions(viewport, controls)) {
        if (band.width() < minimumWidth || band.height() < kAudioOutputMinimumBandHeight) continue;
        const double width = std::min(band.width(), kAudioOutputMaximumPanelWidth);
        // With the bands of the example above, right and left both give 320 x 768, so right stays;
        // below is too low and above gives only 320 x 560. The result is (864, 16)-(1184, 784).
        const QRectF candidate = fromEdges(band.right() - width, band.top(), band.right(), band.bottom());
        const double score = candidate.width() * candidate.height();
        // An equal area keeps the earlier band: right of the controls wins over left, and so on.
        if (!best || score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

std::optional<QRectF> windowsAudioOutputDragBounds(const std::optional<QRectF>& controls, QPointF desiredOrigin,
                                                   QSizeF panelSize, const QRectF& viewport) {
    if (!isFinite(viewport) || !isFinite(controls)) return std::nullopt;
    if (!std::isfinite(panelSize.width()) || !std::isfinite(panelSize.height()) || !std::isfinite(desiredOrigin.x()) ||
        !std::isfinite(desiredOrigin.y())) {
        return std::nullopt;
    }
    if (!(panelSize.width() > 0) || !(panelSize.height() > 0)) return std::nullopt;
    std::optional<QRectF> best;
    double bestDistance = 0;
    for (const QRectF& band : detail::freeMenuRegions(viewport, controls)) {
        // This test also keeps the lower limit of each clamp from exceeding its upper one, which
        // std::clamp requires.
        if (band.width() < panelSize.width() || band.height() < panelSize.height()) continue;
        const double x = std::clamp(desiredOrigin.x(), band.left(), band.right() - panelSize.width());
        const double y = std::clamp(desiredOrigin.y(), band.top(), band.bottom() - panelSize.height());
        const double dx = x - desiredOrigin.x();
        const double dy = y - desiredOrigin.y();
        // The squared distance orders the bands just as the distance would. A 320 x 400 panel
        // wanted at (500, 100) in the same example fits above the controls at distance 0, and its
        // room there is 476 high.
        const double distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            // The panel may grow down to the band's bottom: that room is its maximum height.
            best = fromEdges(x, y, x + panelSize.width(), band.bottom());
            bestDistance = distance;
        }
    }
    return best;
}

// A window of 1200 x 800 gives (16, 16)-(1184, 784). At 32 or less in one direction the result is
// empty or inverted, and no panel is placed in it.
QRectF windowsAudioOutputViewport(QSizeF window) {
    const double inset = kAudioOutputViewportInset;
    return fromEdges(inset, inset, window.width() - inset, window.height() - inset);
}

}  // namespace trivalo::calls
