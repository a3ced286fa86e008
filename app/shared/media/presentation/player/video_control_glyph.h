#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::media {

// The icons of the video controls, drawn in one colour to fill the item (centred, square, on a
// 24-unit grid, strokes of 2). The button around one carries its accessible name.
class VideoControlGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind { Play, Pause, Replay, Back10, Forward10, Tune, Fullscreen, ExitFullscreen };
    Q_ENUM(Kind)

    explicit VideoControlGlyph(QQuickItem* parent = nullptr);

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
    Kind _kind = Play;
    QColor _color = Qt::white;
};

}  // namespace trivalo::media
