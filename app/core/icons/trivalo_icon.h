#pragma once

#include "core/icons/trivalo_icon_painter.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::icons {

// One glyph of the app's own icon set, size × size, in its colour (else the surrounding icon
// theme's colour, else black). Carries no accessible text: the button or row holding it does.
class TrivaloIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
    Q_PROPERTY(QColor iconThemeColor READ iconThemeColor WRITE setIconThemeColor RESET resetIconThemeColor
                   NOTIFY iconThemeColorChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)

public:
    // The glyphs under the names QML can reach (QML enumerators start with a capital).
    enum Kind {
        Conversations,
        Status,
        Phone,
        Video,
        Communities,
        Camera,
        Attachment,
        More,
        Gift,
        Send,
        PersonAdd,
        GroupAdd,
        Sync,
        Search,
        ArrowBack,
        Settings,
        Person,
        PersonSearch,
        Edit,
        Calendar,
        Close,
        Trash,
        Check,
        ContactPage,
        Refresh,
        Link,
        Clock,
        DoneAll,
        ErrorOutline,
    };
    Q_ENUM(Kind)

    explicit TrivaloIcon(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    // Named apart from QQuickItem::size(), which is the item's current geometry.
    qreal iconSize() const { return _size; }
    void setIconSize(qreal size);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    void resetColor();
    QColor iconThemeColor() const { return _iconThemeColor; }
    void setIconThemeColor(const QColor& color);
    void resetIconThemeColor();
    bool selected() const { return _selected; }
    void setSelected(bool selected);

    // What the next frame draws.
    const TrivaloIconPainter& painter() const { return _painter; }

    void paint(QPainter* painter) override;

signals:
    void kindChanged();
    void sizeChanged();
    void colorChanged();
    void iconThemeColorChanged();
    void selectedChanged();

private:
    void refreshPainter();

    Kind _kind = Conversations;
    qreal _size = 24;
    QColor _color;
    QColor _iconThemeColor;
    bool _selected = false;
    TrivaloIconPainter _painter;
};

TrivaloIconKind toIconKind(TrivaloIcon::Kind kind);

}  // namespace trivalo::icons
