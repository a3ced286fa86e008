#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The outline icons of the chat's bubbles, notices and emoji button that the app's icon set has no
// glyph for, drawn in one colour to fill the item (centred, square, on a 24-unit grid, strokes of
// 2). Decoration beside a text or inside a named control, so it carries no accessible text.
class ChatVisualGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind {
        Forum,       // two overlapping speech bubbles: a group's empty chat
        ChatBubble,  // one speech bubble: a direct chat's empty chat
        Smile,       // the emoji button
        File,        // an attachment tile
        Location,    // a location card
        Poll,        // a poll card
        Contact,     // a contact card
    };
    Q_ENUM(Kind)

    explicit ChatVisualGlyph(QQuickItem* parent = nullptr);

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
    Kind _kind = ChatBubble;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
