#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The icons of the message sheet's rows that the app's icon set has no glyph for, drawn in one
// colour to fill the item (centred, square, on a 24-unit grid, strokes of 2). A filled star or
// pin says the message is starred or pinned. Decoration beside a named row: no accessible text.
class MessageActionGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind { Reply, Forward, Edit, Delete, Star, Pin, Tune };
    Q_ENUM(Kind)

    explicit MessageActionGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    bool filled() const { return _filled; }
    void setFilled(bool filled);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The outline on the 24-unit grid; a filled star or pin fills its closed outline.
    static QPainterPath strokes(Kind kind);

signals:
    void kindChanged();
    void filledChanged();
    void colorChanged();

private:
    Kind _kind = Reply;
    bool _filled = false;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
