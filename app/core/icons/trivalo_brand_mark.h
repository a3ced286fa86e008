#pragma once

#include "core/icons/trivalo_compose_mark.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::icons {

// What the brand mark's look depends on besides its size.
struct BrandMarkLook {
    bool neonLayout = false;     // the active interface layout is the neon one
    QColor primary;              // the theme's primary colour
    QColor onSurface;            // the colour scheme's on-surface colour
    bool highContrast = false;   // the platform's high-contrast setting
    QColor color;                // the view's own outline colour; invalid when absent
};

// The neon layout tints the balloon with its primary colour; every other layout keeps the
// brand colour. Only high contrast draws an outline.
VavivoVizeVedurer brandMarkPainter(const BrandMarkLook& look);

// The app's mark on its dark rounded tile, size × size, shrinking (never growing) to fit the
// room its parent gives. Carries no accessible text.
class TrivaloBrandMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
    Q_PROPERTY(bool neonLayout READ neonLayout WRITE setNeonLayout NOTIFY neonLayoutChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY primaryColorChanged)
    Q_PROPERTY(QColor onSurfaceColor READ onSurfaceColor WRITE setOnSurfaceColor NOTIFY onSurfaceColorChanged)
    Q_PROPERTY(bool highContrast READ highContrast WRITE setHighContrast NOTIFY highContrastChanged)

public:
    explicit TrivaloBrandMark(QQuickItem* parent = nullptr);

    // Named apart from QQuickItem::size(), which is the item's current geometry.
    qreal iconSize() const { return _size; }
    void setIconSize(qreal size);
    QColor color() const { return _look.color; }
    void setColor(const QColor& color);
    void resetColor();
    bool neonLayout() const { return _look.neonLayout; }
    void setNeonLayout(bool neon);
    QColor primaryColor() const { return _look.primary; }
    void setPrimaryColor(const QColor& color);
    QColor onSurfaceColor() const { return _look.onSurface; }
    void setOnSurfaceColor(const QColor& color);
    bool highContrast() const { return _look.highContrast; }
    void setHighContrast(bool on);

    const VavivoVizeVedurer& painter() const { return _painter; }
    // The square the mark is drawn in: its size, or less when the item was given less room.
    QRectF markRect() const;

    void paint(QPainter* painter) override;

signals:
    void sizeChanged();
    void colorChanged();
    void neonLayoutChanged();
    void primaryColorChanged();
    void onSurfaceColorChanged();
    void highContrastChanged();

private:
    void changeLook(BrandMarkLook look);

    qreal _size = 32;
    BrandMarkLook _look;
    VavivoVizeVedurer _painter;
};

}  // namespace trivalo::icons
