#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace trivalo::profile {

// A picture in the item's box: covering and clipped to an oval (`circle`), or whole and centred.
class AvatarPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A QImage (QML has no image value type, so it travels as a variant); anything else draws nothing.
    Q_PROPERTY(QVariant image READ imageVariant WRITE setImageVariant NOTIFY imageChanged)
    Q_PROPERTY(bool circle READ circle WRITE setCircle NOTIFY circleChanged)

public:
    explicit AvatarPicture(QQuickItem* parent = nullptr);

    QImage image() const { return _image; }
    void setImage(const QImage& image);
    QVariant imageVariant() const { return QVariant::fromValue(_image); }
    void setImageVariant(const QVariant& image) { setImage(image.value<QImage>()); }
    bool circle() const { return _circle; }
    void setCircle(bool circle);

    void paint(QPainter* painter) override;
    // Where the picture lands in a box of `box`'s size (may reach past it when covering).
    static QRectF placement(QSizeF picture, QRectF box, bool cover);

signals:
    void imageChanged();
    void circleChanged();

private:
    QImage _image;
    bool _circle = true;
};

// The person glyph that stands in for a missing picture, scaled to the item.
class AvatarPersonGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit AvatarPersonGlyph(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

signals:
    void colorChanged();

private:
    QColor _color = Qt::gray;
};

// A circular progress mark: three quarters of a ring of `strokeWidth`, turned by its view.
class AvatarProgressRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

public:
    explicit AvatarProgressRing(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    qreal strokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(qreal width);
    void paint(QPainter* painter) override;

signals:
    void colorChanged();
    void strokeWidthChanged();

private:
    QColor _color = Qt::gray;
    qreal _strokeWidth = 2;
};

}  // namespace trivalo::profile
