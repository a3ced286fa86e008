#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The small line icons of the conversation list, its page and the group preview that the app's
// icon set has no glyph for, drawn in one colour to fill the item (centred, square, on a 24-unit
// grid). They are decoration next to text or inside a control that is named already, so the item
// carries no accessible text.
class ConversationGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The group preview lists these among line icons, where a solid pin, speaker or star would
    // weigh more than its neighbours; small marks in a row stay solid to remain legible.
    Q_PROPERTY(bool outlined READ outlined WRITE setOutlined NOTIFY outlinedChanged)

public:
    enum Kind {
        Pin,
        Muted,
        Star,
        Call,
        Video,
        SearchOff,
        FilterOff,
        ExpandLess,
        ExpandMore,
        ChevronRight,
        Sort,
        Tune,
        Filter,
        CreateFolder,
        AccountCircle,
        CloudOff,
        CloudSync,
        Archive,
        Select,
        Leave,
    };
    Q_ENUM(Kind)

    explicit ConversationGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    bool outlined() const { return _outlined; }
    void setOutlined(bool outlined);

    void paint(QPainter* painter) override;

    // The drawing on the 24-unit grid: `strokes` are round lines of width 2, `fills` solid areas.
    static QPainterPath strokes(Kind kind);
    static QPainterPath fills(Kind kind);

signals:
    void kindChanged();
    void colorChanged();
    void outlinedChanged();

private:
    Kind _kind = Pin;
    QColor _color = Qt::black;
    bool _outlined = false;
};

}  // namespace trivalo::conversations
