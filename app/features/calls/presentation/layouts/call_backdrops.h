#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::calls {

// A radial gradient filling the item (or the circle inscribed in it with `circular`), centred at
// an alignment point (-1..1 on each axis, 0 the middle) with a radius in shortest sides, as the
// call layouts' backdrops and halos are described.
class CallRadialGradient : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double centerX READ centerX WRITE setCenterX NOTIFY gradientChanged)
    Q_PROPERTY(double centerY READ centerY WRITE setCenterY NOTIFY gradientChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY gradientChanged)
    Q_PROPERTY(QList<QColor> colors READ colors WRITE setColors NOTIFY gradientChanged)
    // One position per colour, 0..1; evenly spread when the counts differ.
    Q_PROPERTY(QList<qreal> stops READ stops WRITE setStops NOTIFY gradientChanged)
    Q_PROPERTY(bool circular READ circular WRITE setCircular NOTIFY gradientChanged)

public:
    explicit CallRadialGradient(QQuickItem* parent = nullptr);

    double centerX() const { return _centerX; }
    void setCenterX(double value);
    double centerY() const { return _centerY; }
    void setCenterY(double value);
    double radius() const { return _radius; }
    void setRadius(double value);
    QList<QColor> colors() const { return _colors; }
    void setColors(const QList<QColor>& value);
    QList<qreal> stops() const { return _stops; }
    void setStops(const QList<qreal>& value);
    bool circular() const { return _circular; }
    void setCircular(bool value);

    void paint(QPainter* painter) override;

signals:
    void gradientChanged();

private:
    void changed();

    double _centerX = 0;
    double _centerY = 0;
    double _radius = 0.5;
    QList<QColor> _colors;
    QList<qreal> _stops;
    bool _circular = false;
};

// The two mirrored bands drawn over the Windows voice backdrop: for the left half, curve A and
// the band B that closes it; the right half is their mirror image.
QPainterPath windowsVoiceContourCurve(double width, double height);
QPainterPath windowsVoiceContourBand(double width, double height);

// Paints the contours in its colour; it repaints only when the colour (or its size) changes.
class WindowsVoiceContours : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit WindowsVoiceContours(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& value);

    void paint(QPainter* painter) override;

signals:
    void colorChanged();

private:
    QColor _color;
};

}  // namespace trivalo::calls
