#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The small marks of the conversation list that the app's icon set has no glyph for, drawn in
// one colour to fill the item: pinned, muted, favourite, the in-call line's handset and camera,
// the empty states' "search off" and "filter off", and the archived section's chevrons. Carries no accessible text.
class ConversationGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind { Pin, Muted, Star, Call, Video, SearchOff, FilterOff, ExpandLess, ExpandMore };
    Q_ENUM(Kind)

    explicit ConversationGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The outline on a 24 × 24 grid; `strokes` are drawn as lines of width 2, the rest filled.
    static QPainterPath path(Kind kind, bool strokes);

signals:
    void kindChanged();
    void colorChanged();

private:
    Kind _kind = Pin;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
