#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The leading line glyphs of the group preview's entries that the app's icon set has no
// counterpart for: "pin", "mute", "archive", "favorite", "select" and "leave", drawn on a 24-unit
// grid scaled to the item. Any other name draws nothing.
class GroupPreviewGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit GroupPreviewGlyph(QQuickItem* parent = nullptr);

    QString glyph() const { return _glyph; }
    void setGlyph(const QString& glyph);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void glyphChanged();
    void colorChanged();

private:
    QString _glyph;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
