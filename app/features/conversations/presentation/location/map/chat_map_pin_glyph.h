#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The location-pin icon (or its location-off form) in `color` with a soft black shadow, drawn to
// fill the item.
class ChatMapPinGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool off READ off WRITE setOff NOTIFY offChanged)

public:
    explicit ChatMapPinGlyph(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    bool off() const { return _off; }
    void setOff(bool off);

    void paint(QPainter* painter) override;

signals:
    void colorChanged();
    void offChanged();

private:
    QColor _color = Qt::black;
    bool _off = false;
};

}  // namespace trivalo::conversations
