/*
 * Turns layer size, insets, text scale and platform into the rectangle of a small card, and lets a
 * drag move that card. Pixels are not stored: card() works the rectangle out anew from the current
 * inputs and the kept fractions, so a resize needs no extra step. The setters store values as
 * given, and the free functions clean them when the geometry is computed. A drag runs the
 * calculation backwards, from pointer to fractions, and has effect only between beginDrag and
 * endDrag.
 */
#include "features/calls/presentation/compact/floating_call_placement.h"

#include <algorithm>
#include <cmath>

namespace trivalo::calls {
namespace {

// A size or inset that is not a number, or is negative, leaves nothing (an inset: nothing to keep
// clear) instead of spreading NaN through the card's geometry.
double nonNegative(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

// The finite check comes first because std::clamp would let NaN through. Infinity gives 0 as well,
// not 1.
double clamp01(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0; }

bool isDesktop(theme::TargetPlatform platform) {
    return platform == theme::TargetPlatform::windows || platform == theme::TargetPlatform::linuxDesktop ||
           platform == theme::TargetPlatform::macOS;
}

}  // namespace

QSizeF floatingCallCardPreferredSize(double textScale, theme::TargetPlatform platform) {
    // How far 16-pixel text has grown beyond its normal size, at most by as much again.
    const double growth = std::isfinite(textScale) ? std::clamp(textScale - 1, 0.0, 1.0) : 0;
    const double width = isDesktop(platform) ? 240 : 190;
    const double height = isDesktop(platform) ? 154 : 128;
    // A desktop card at text scale 1.5 has growth 0.5 and becomes 262 by 170. Scales below 1 do
    // not shrink it.
    return {width + 44 * growth, height + 32 * growth};
}

QRectF FloatingCallCardSpace::cardAt(QPointF alignment) const {
    return {origin.x() + alignment.x() * range.width(), origin.y() + alignment.y() * range.height(), card.width(),
            card.height()};
}

// A 400 by 300 layer without insets and a 240 by 154 card give margins of 12, origin (12, 12) and
// a range of 136 by 122.
FloatingCallCardSpace floatingCallCardSpace(QSizeF layer, FloatingCallInsets insets, QSizeF preferredCard) {
    const double left = nonNegative(insets.left);
    const double top = nonNegative(insets.top);
    const double right = nonNegative(insets.right);
    const double bottom = nonNegative(insets.bottom);
    const double available = std::max(0.0, nonNegative(layer.width()) - left - right);
    const double availableHeight = std::max(0.0, nonNegative(layer.height()) - top - bottom);
    // A quarter of the space at most, so a tiny layer still shows a card between its margins.
    const double marginX = std::min(available / 4, 12.0);
    const double marginY = std::min(availableHeight / 4, 12.0);
    // The card gives way before the margins do, which keeps the range from going negative. With 20
    // available the margin is 5, the card at most 10 wide.
    const double cardWidth = std::min(nonNegative(preferredCard.width()), available - 2 * marginX);
    const double cardHeight = std::min(nonNegative(preferredCard.height()), availableHeight - 2 * marginY);
    FloatingCallCardSpace space;
    space.card = {cardWidth, cardHeight};
    space.origin = {left + marginX, top + marginY};
    space.range = {available - cardWidth - 2 * marginX, availableHeight - cardHeight - 2 * marginY};
    return space;
}

QPointF draggedFloatingCallAlignment(const FloatingCallCardSpace& space, QPointF alignment, QPointF pointer,
                                     QPointF grabOffset) {
    const QPointF p = pointer - grabOffset - space.origin;
    QPointF next = alignment;
    // The range test also prevents a division by zero. With origin 12, range 136 and a grab offset
    // of 20, a pointer at 100 leaves 68, so the fraction is 0.5.
    if (space.range.width() > 0 && std::isfinite(p.x())) next.setX(clamp01(p.x() / space.range.width()));
    if (space.range.height() > 0 && std::isfinite(p.y())) next.setY(clamp01(p.y() / space.range.height()));
    return next;
}

FloatingCallPlacement::FloatingCallPlacement(QObject* parent) : QObject(parent) { _changes.start(); }

bool FloatingCallPlacement::mobilePlatform() const {
    return _platform == theme::TargetPlatform::android || _platform == theme::TargetPlatform::iOS;
}

void FloatingCallPlacement::setLayerWidth(double width) { setLayerSize({width, _layer.height()}); }
void FloatingCallPlacement::setLayerHeight(double height) { setLayerSize({_layer.width(), height}); }

void FloatingCallPlacement::setLayerSize(QSizeF size) {
    _layer = size;
    _changes.publish();
}

void FloatingCallPlacement::setLeftInset(double inset) {
    _insets.left = inset;
    _changes.publish();
}

void FloatingCallPlacement::setTopInset(double inset) {
    _insets.top = inset;
    _changes.publish();
}

void FloatingCallPlacement::setRightInset(double inset) {
    _insets.right = inset;
    _changes.publish();
}

void FloatingCallPlacement::setBottomInset(double inset) {
    _insets.bottom = inset;
    _changes.publish();
}

void FloatingCallPlacement::setInsets(FloatingCallInsets insets) {
    _insets = insets;
    _changes.publish();
}

void FloatingCallPlacement::setTextScale(double scale) {
    _textScale = scale;
    _changes.publish();
}

// Writing true over iOS replaces it with Android. The card size stays the same, since it depends
// only on desktop or not.
void FloatingCallPlacement::setMobilePlatform(bool mobile) {
    // QML only tells phones from desktops; the desktop build draws as Windows.
    setPlatform(mobile ? theme::TargetPlatform::android : theme::TargetPlatform::windows);
}

void FloatingCallPlacement::setPlatform(theme::TargetPlatform platform) {
    _platform = platform;
    _changes.publish();
}

FloatingCallCardSpace FloatingCallPlacement::space() const {
    return floatingCallCardSpace(_layer, _insets, floatingCallCardPreferredSize(_textScale, _platform));
}

QRectF FloatingCallPlacement::card() const { return space().cardAt(_alignment); }

void FloatingCallPlacement::beginDrag(double xInCard, double yInCard) {
    // The stored offset is also the drag flag, since dragging() tests whether it holds a value.
    _grabOffset = QPointF(xInCard, yInCard);
    _changes.publish();
}

void FloatingCallPlacement::dragTo(double xInLayer, double yInLayer) {
    if (!_grabOffset) return;
    // The old alignment goes in because an axis without range, or with a pointer value that is not
    // finite, must keep it.
    _alignment = draggedFloatingCallAlignment(space(), _alignment, {xInLayer, yInLayer}, *_grabOffset);
    _changes.publish();
}

void FloatingCallPlacement::endDrag() {
    _grabOffset.reset();
    _changes.publish();
}

void FloatingCallPlacement::reset() {
    _alignment = {1, 0};
    // Dropping the offset ends a running drag too; otherwise the next dragTo would pull the card
    // out of the corner again.
    _grabOffset.reset();
    _changes.publish();
}

}  // namespace trivalo::calls
