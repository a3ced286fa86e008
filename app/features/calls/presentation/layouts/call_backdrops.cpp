/*
 * Paints the call backdrops: a radial gradient, and two contour bands that mirror each other.
 * Setters ignore an unchanged value, and otherwise store it, request a repaint and notify; paint()
 * then works from the stored values and the current size. The contour paths are built for the left
 * half only, and the item draws them twice, flipped the second time.
 */
#include "features/calls/presentation/layouts/call_backdrops.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace trivalo::calls {

CallRadialGradient::CallRadialGradient(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// The gradient's properties share one signal, so a change to one makes bindings on the others read
// again too.
void CallRadialGradient::changed() {
    update();
    emit gradientChanged();
}

void CallRadialGradient::setCenterX(double value) {
    // The comparison is relative, so when the stored value is 0 only an exact 0 counts as equal.
    if (qFuzzyCompare(_centerX, value)) return;
    _centerX = value;
    changed();
}

void CallRadialGradient::setCenterY(double value) {
    if (qFuzzyCompare(_centerY, value)) return;
    _centerY = value;
    changed();
}

void CallRadialGradient::setRadius(double value) {
    if (qFuzzyCompare(_radius, value)) return;
    _radius = value;
    changed();
}

void CallRadialGradient::setColors(const QList<QColor>& value) {
    if (_colors == value) return;
    _colors = value;
    changed();
}

void CallRadialGradient::setStops(const QList<qreal>& value) {
    if (_stops == value) return;
    _stops = value;
    changed();
}

void CallRadialGradient::setCircular(bool value) {
    if (_circular == value) return;
    _circular = value;
    changed();
}

void CallRadialGradient::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0 || _colors.isEmpty()) return;
    // Maps -1..1 onto the item: at width 200, a centerX of 0.5 gives 100 + 50 = 150, and -1 gives
    // the left edge.
    const QPointF centre(w / 2 + _centerX * w / 2, h / 2 + _centerY * h / 2);
    // A radius of 0.5 in a 200 by 100 item is 50 pixels. Beyond the radius the last colour
    // continues to the edges.
    QRadialGradient gradient(centre, std::max(0.0, _radius * std::min(w, h)));
    const bool positioned = _stops.size() == _colors.size();
    for (qsizetype i = 0; i < _colors.size(); ++i) {
        // Three colours without matching stops land at 0, 0.5 and 1. A single colour is placed at
        // 0, which avoids dividing by zero.
        const double at = positioned ? _stops[i] : (_colors.size() == 1 ? 0.0 : double(i) / double(_colors.size() - 1));
        // QGradient ignores positions outside 0..1, so without the clamp such a colour would be
        // lost.
        gradient.setColorAt(std::clamp(at, 0.0, 1.0), _colors[i]);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    if (_circular) {
        painter->drawEllipse(QRectF(0, 0, w, h));
    } else {
        painter->drawRect(QRectF(0, 0, w, h));
    }
}

// Runs from the left edge at 52% of the height to the centre line at 82%; for 1000 by 500, from
// (0, 260) to (500, 410).
QPainterPath windowsVoiceContourCurve(double w, double h) {
    QPainterPath curve(QPointF(0, 0.52 * h));
    curve.cubicTo(QPointF(0.12 * w, 0.49 * h), QPointF(0.22 * w, 0.83 * h), QPointF(0.5 * w, 0.82 * h));
    return curve;
}

QPainterPath windowsVoiceContourBand(double w, double h) {
    QPainterPath band = windowsVoiceContourCurve(w, h);
    // Continues from the curve's end on the centre line back to the left edge at 69% of the
    // height, so the band's upper edge is exactly the curve.
    band.cubicTo(QPointF(0.27 * w, 0.92 * h), QPointF(0.12 * w, 0.62 * h), QPointF(0, 0.69 * h));
    band.closeSubpath();
    return band;
}

WindowsVoiceContours::WindowsVoiceContours(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void WindowsVoiceContours::setColor(const QColor& value) {
    if (_color == value) return;
    _color = value;
    update();
    emit colorChanged();
}

void WindowsVoiceContours::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    // A default QColor is invalid, so nothing is drawn until a colour is set.
    if (w <= 0 || h <= 0 || !_color.isValid()) return;
    painter->setRenderHint(QPainter::Antialiasing);

    const auto faded = [this](double opacity) {
        QColor c = _color;
        // Scales the colour's own alpha instead of replacing it: alpha 0.5 at opacity 0.14 becomes
        // 0.07.
        c.setAlphaF(_color.alphaF() * opacity);
        return c;
    };
    // Strongest at the outer edge, gone at the centre line.
    const auto edgeGradient = [&](double opacity) {
        QLinearGradient g(QPointF(0, 0), QPointF(0.5 * w, 0));
        g.setColorAt(0, faded(opacity));
        g.setColorAt(1, faded(0));
        return g;
    };

    for (int side = 0; side < 2; ++side) {
        painter->save();
        if (side == 1) {
            // Together these map x to w - x, so the left edge lands on the right one and the
            // centre line stays put. The save and restore keep the flip to this pass.
            painter->translate(w, 0);
            painter->scale(-1, 1);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(edgeGradient(0.14));
        painter->drawPath(windowsVoiceContourBand(w, h));

        // The line is drawn after the fill and at a higher opacity, so the band's upper edge
        // stands out.
        QPen pen(QBrush(edgeGradient(0.55)), 1);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(windowsVoiceContourCurve(w, h));
        painter->restore();
    }
}

}  // namespace trivalo::calls
