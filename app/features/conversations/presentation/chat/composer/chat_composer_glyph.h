#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The composer's line glyphs that the app's icon set does not draw (the reply arrow, the sticker,
// the microphone and the send button's progress ring), in the same 24-unit line style, scaled to
// the item, in `color`.
class ChatComposerGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind { Reply, Sticker, Microphone, ProgressRing, VoiceKeyboard };
    Q_ENUM(Kind)

    explicit ChatComposerGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void kindChanged();
    void colorChanged();

private:
    Kind _kind = Reply;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
