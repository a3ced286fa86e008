/*
 * Turns theme and platform inputs into a painter value and draws that value as a Qt Quick item. A
 * look setter copies the current look, changes one field and hands it to changeLook, which stores
 * it and rebuilds the painter, asking for a repaint when the drawn result differs. Painting reads
 * just the stored painter and the current geometry, so the two must be up to date before update()
 * is called.
 */
#include "core/icons/trivalo_brand_mark.h"

#include <QPainter>

#include <algorithm>

namespace trivalo::icons {

VavivoVizeVedurer brandMarkPainter(const BrandMarkLook& look) {
    const QColor fill =
        look.neonLayout && look.primary.isValid() ? look.primary : QColor::fromRgba(brandBalloonColor);
    std::optional<QColor> outline;
    if (look.highContrast) outline = look.color.isValid() ? look.color : look.onSurface;
    return VavivoVizeVedurer(false, fill, QColor::fromRgba(brandInkColor), outline);
}

// brandMarkPainter reads _look here, which works because _look is declared before _painter and is
// therefore already initialised.
TrivaloBrandMark::TrivaloBrandMark(QQuickItem* parent)
    : QQuickPaintedItem(parent), _painter(brandMarkPainter(_look)) {
    setImplicitSize(_size, _size);
    setAntialiasing(true);
    // The drawing is scaled to the item, so any change of geometry redraws it.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void TrivaloBrandMark::setIconSize(qreal size) {
    if (qFuzzyCompare(_size, size)) return;
    _size = size;
    setImplicitSize(size, size);
    emit sizeChanged();
    // markRect depends on _size itself, so a repaint is needed even when a fixed width and height
    // keep the geometry signals silent.
    update();
}

void TrivaloBrandMark::setColor(const QColor& color) {
    if (_look.color == color) return;
    BrandMarkLook look = _look;
    look.color = color;
    changeLook(look);
    emit colorChanged();
}

void TrivaloBrandMark::resetColor() {
    setColor(QColor());
}

void TrivaloBrandMark::setNeonLayout(bool neon) {
    if (_look.neonLayout == neon) return;
    BrandMarkLook look = _look;
    look.neonLayout = neon;
    changeLook(look);
    emit neonLayoutChanged();
}

void TrivaloBrandMark::setPrimaryColor(const QColor& color) {
    if (_look.primary == color) return;
    BrandMarkLook look = _look;
    look.primary = color;
    changeLook(look);
    emit primaryColorChanged();
}

void TrivaloBrandMark::setOnSurfaceColor(const QColor& color) {
    if (_look.onSurface == color) return;
    BrandMarkLook look = _look;
    look.onSurface = color;
    changeLook(look);
    emit onSurfaceColorChanged();
}

void TrivaloBrandMark::setHighContrast(bool on) {
    if (_look.highContrast == on) return;
    BrandMarkLook look = _look;
    look.highContrast = on;
    changeLook(look);
    emit highContrastChanged();
}

// A change can leave the painter equal, such as a new primary colour outside the neon layout; the
// repaint is then skipped, while the setter still emits its signal.
void TrivaloBrandMark::changeLook(BrandMarkLook look) {
    _look = std::move(look);
    VavivoVizeVedurer next = brandMarkPainter(_look);
    if (!next.shouldRepaint(_painter)) return;
    _painter = std::move(next);
    update();
}

QRectF TrivaloBrandMark::markRect() const {
    // A size of 32 in a 40 × 20 item gives a side of 20 at (10, 0); the clamp turns negative
    // geometry into an empty square.
    const qreal side = std::max<qreal>(0, std::min({_size, width(), height()}));
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

void TrivaloBrandMark::paint(QPainter* painter) {
    const QRectF mark = markRect();
    if (mark.isEmpty()) return;
    painter->save();
    painter->translate(mark.topLeft());
    _painter.paint(*painter, mark.size());
    painter->restore();
}

}  // namespace trivalo::icons
