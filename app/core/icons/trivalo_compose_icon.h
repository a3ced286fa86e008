#pragma once

#include "core/icons/trivalo_compose_mark.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::icons {

// Opacity of a disabled compose icon, applied to the icon as a whole.
inline constexpr qreal composeIconDisabledOpacity = 0.38;

struct ComposeIconLook {
    QColor primary;              // the theme's primary colour: balloon and badge
    QColor onPrimary;            // the on-primary colour: the stroke and the plus
    QColor onSurface;            // the outline in high contrast
    bool highContrast = false;
};

VavivoVizeVedurer composeIconPainter(const ComposeIconLook& look);

// Draws the compose form, dimmed as one layer when disabled (so the tile does not show through
// the balloon).
void paintComposeIcon(QPainter& painter, const QSizeF& size, const VavivoVizeVedurer& composePainter, bool enabled);

// The new-message button's icon: the balloon on a round tile with a plus badge, size × size,
// dimmed while disabled (it follows the enabled state of the button around it). Carries no
// accessible text.
class TrivaloComposeIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY primaryColorChanged)
    Q_PROPERTY(QColor onPrimaryColor READ onPrimaryColor WRITE setOnPrimaryColor NOTIFY onPrimaryColorChanged)
    Q_PROPERTY(QColor onSurfaceColor READ onSurfaceColor WRITE setOnSurfaceColor NOTIFY onSurfaceColorChanged)
    Q_PROPERTY(bool highContrast READ highContrast WRITE setHighContrast NOTIFY highContrastChanged)

public:
    explicit TrivaloComposeIcon(QQuickItem* parent = nullptr);

    // Named apart from QQuickItem::size(), which is the item's current geometry.
    qreal iconSize() const { return _size; }
    void setIconSize(qreal size);
    QColor primaryColor() const { return _look.primary; }
    void setPrimaryColor(const QColor& color);
    QColor onPrimaryColor() const { return _look.onPrimary; }
    void setOnPrimaryColor(const QColor& color);
    QColor onSurfaceColor() const { return _look.onSurface; }
    void setOnSurfaceColor(const QColor& color);
    bool highContrast() const { return _look.highContrast; }
    void setHighContrast(bool on);

    const VavivoVizeVedurer& painter() const { return _painter; }

    void paint(QPainter* painter) override;

signals:
    void sizeChanged();
    void primaryColorChanged();
    void onPrimaryColorChanged();
    void onSurfaceColorChanged();
    void highContrastChanged();

private:
    void changeLook(ComposeIconLook look);

    qreal _size = 46;
    ComposeIconLook _look;
    VavivoVizeVedurer _painter;
};

}  // namespace trivalo::icons
