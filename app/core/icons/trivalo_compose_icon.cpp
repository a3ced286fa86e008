/*
 * Builds the compose icon's painter from theme colours and draws it in full or dimmed. The colour
 * and contrast setters go through changeLook, which replaces the stored painter and schedules a
 * repaint when the new one would draw differently. The enabled state is not part of that painter:
 * it is read at paint time and selects between drawing directly and drawing through an offscreen
 * layer.
 */
#include "core/icons/trivalo_compose_icon.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace trivalo::icons {

VavivoVizeVedurer composeIconPainter(const ComposeIconLook& look) {
    // Until a theme is bound the icon keeps the brand's own colours rather than vanishing.
    const QColor fill = look.primary.isValid() ? look.primary : QColor::fromRgba(brandBalloonColor);
    const QColor ink = look.onPrimary.isValid() ? look.onPrimary : QColor::fromRgba(brandInkColor);
    std::optional<QColor> outline;
    if (look.highContrast) outline = look.onSurface;
    return VavivoVizeVedurer(true, fill, ink, outline);
}

void paintComposeIcon(QPainter& painter, const QSizeF& size, const VavivoVizeVedurer& composePainter, bool enabled) {
    if (enabled) {
        composePainter.paint(painter, size);
        return;
    }
    if (size.isEmpty()) return;
    // The layer is made at device resolution so that the dimmed icon stays sharp: at a scale of 2,
    // a 46 × 46 icon gets a 92 × 92 pixel layer. The absolute value covers a mirrored painter.
    const qreal scale = std::max<qreal>(1, std::abs(painter.deviceTransform().m11()));
    QImage layer(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is blended
    // onto it.
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is used as a source image.
        QPainter layerPainter(&layer);
        layerPainter.scale(scale, scale);
        composePainter.paint(layerPainter, size);
    }
    painter.save();
    // Multiplying keeps an opacity already set on the painter: 0.5 becomes 0.5 × 0.38 = 0.19.
    painter.setOpacity(painter.opacity() * composeIconDisabledOpacity);
    painter.drawImage(QRectF(QPointF(0, 0), size), layer);
    painter.restore();
}

TrivaloComposeIcon::TrivaloComposeIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent), _painter(composeIconPainter(_look)) {
    setImplicitSize(_size, _size);
    setAntialiasing(true);
    // The drawing is scaled to the item, so any change of geometry redraws it.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
    // Enabling or disabling leaves _painter untouched, so changeLook would not notice it and the
    // repaint is requested here.
    connect(this, &QQuickItem::enabledChanged, this, [this] { update(); });
}

void TrivaloComposeIcon::setIconSize(qreal size) {
    if (qFuzzyCompare(_size, size)) return;
    _size = size;
    // No update() is needed here, since the drawing follows width and height, whose change signals
    // already trigger one.
    setImplicitSize(size, size);
    emit sizeChanged();
}

void TrivaloComposeIcon::setPrimaryColor(const QColor& color) {
    if (_look.primary == color) return;
    ComposeIconLook look = _look;
    look.primary = color;
    changeLook(look);
    emit primaryColorChanged();
}

void TrivaloComposeIcon::setOnPrimaryColor(const QColor& color) {
    if (_look.onPrimary == color) return;
    ComposeIconLook look = _look;
    look.onPrimary = color;
    changeLook(look);
    emit onPrimaryColorChanged();
}

void TrivaloComposeIcon::setOnSurfaceColor(const QColor& color) {
    if (_look.onSurface == color) return;
    ComposeIconLook look = _look;
    look.onSurface = color;
    changeLook(look);
    emit onSurfaceColorChanged();
}

void TrivaloComposeIcon::setHighContrast(bool on) {
    if (_look.highContrast == on) return;
    ComposeIconLook look = _look;
    look.highContrast = on;
    changeLook(look);
    emit highContrastChanged();
}

void TrivaloComposeIcon::changeLook(ComposeIconLook look) {
    _look = std::move(look);
    VavivoVizeVedurer next = composeIconPainter(_look);
    if (!next.shouldRepaint(_painter)) return;
    _painter = std::move(next);
    update();
}

void TrivaloComposeIcon::paint(QPainter* painter) {
    paintComposeIcon(*painter, QSizeF(width(), height()), _painter, isEnabled());
}

}  // namespace trivalo::icons
