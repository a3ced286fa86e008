#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The preview area's picture behind the pin: the drawn map-like cover (blocks and two roads on a
// dark ground, turned slightly), or a static map image fitted inside the area without cropping.
// The area's corners are rounded; with an image only the top two, as the header meets it below.
class LocationCardArt : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A QImage to show instead of the cover; anything else draws the cover.
    Q_PROPERTY(QVariant image READ imageVariant WRITE setImageVariant NOTIFY imageChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit LocationCardArt(QQuickItem* parent = nullptr);

    QVariant imageVariant() const { return QVariant::fromValue(_image); }
    void setImageVariant(const QVariant& image);
    double radius() const { return _radius; }
    void setRadius(double radius);

    void paint(QPainter* painter) override;

    // The cover for an area of `size`: the blocks (filled, rounded) and the roads (stroked), in
    // the area's coordinates before the turn.
    static QPainterPath coverBlocks(QSizeF size);
    static QPainterPath coverRoads(QSizeF size);
    // Where an image of `picture`'s size lands inside `box`: as large as fits, centred.
    static QRectF fitted(QSizeF picture, QRectF box);

signals:
    void imageChanged();
    void radiusChanged();

private:
    QImage _image;
    double _radius = 13;
};

// The small icons of the location card and the details page, drawn in one colour to fill the
// item (square, on a 24-unit grid). Decoration beside a text or inside a named control, so it
// carries no accessible text.
class LocationCardGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind {
        Place,       // a location pin: the header, the details page
        OpenInFull,  // four corners pointing out: the open button
        Signal,      // waves around a dot: a running live share
        TimerOff,    // a crossed-out timer: an ended live share
        OpenInNew,   // a box with an arrow leaving it: the outside map
        Map,         // a folded map: the embedded map offer
    };
    Q_ENUM(Kind)

    explicit LocationCardGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The outline on the 24-unit grid, and the parts of it that are filled.
    static QPainterPath strokes(Kind kind);
    static QPainterPath fills(Kind kind);

signals:
    void kindChanged();
    void colorChanged();

private:
    Kind _kind = Place;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
