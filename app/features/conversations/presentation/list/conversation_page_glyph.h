#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The list page's own marks that the app's icon set has no glyph for, drawn in one colour to fill
// the item: the app bar's sort lines, the panel toggle's sliders, the narrowed-list funnel, the
// folder creation, the account outline of a missing profile, the assistant shortcut's chevron and
// the status row's clouds. Carries no accessible text.
class ConversationPageGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind { Sort, Tune, Filter, CreateFolder, AccountCircle, Chevron, CloudOff, CloudSync };
    Q_ENUM(Kind)

    explicit ConversationPageGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The outline on a 24 × 24 grid: `strokes` are drawn as round lines of width 2, `fills` filled.
    static QPainterPath strokes(Kind kind);
    static QPainterPath fills(Kind kind);

signals:
    void kindChanged();
    void colorChanged();

private:
    Kind _kind = Sort;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
