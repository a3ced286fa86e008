#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::media {

// The icons of the video options sheet's rows, drawn in one colour to fill the item (centred,
// square, on a 24-unit grid, strokes of 2). Decoration beside a named row: no accessible text.
class VideoOptionGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind { FitScreen, Crop, Speaker, SpeakerMuted, Refresh, RadioOn, RadioOff };
    Q_ENUM(Kind)

    explicit VideoOptionGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The outline on the 24-unit grid.
    static QPainterPath strokes(Kind kind);

signals:
    void kindChanged();
    void colorChanged();

private:
    Kind _kind = FitScreen;
    QColor _color = Qt::black;
};

}  // namespace trivalo::media
