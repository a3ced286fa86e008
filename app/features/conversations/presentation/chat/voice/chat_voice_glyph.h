#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The outline icons of the voice player and the status reply quote, drawn in one colour to fill
// the item (centred, square, on a 24-unit grid, strokes of 2; play and pause are filled).
// Decoration inside a named control, so it carries no accessible text.
class ChatVoiceGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind {
        Play,
        Pause,
        Reply,        // a curved arrow back: the status reply header
        LetterT,      // a text story
        Photo,        // a photo story
        VideoCamera,  // a video story
        Microphone,   // a voice story
    };
    Q_ENUM(Kind)

    explicit ChatVoiceGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The outline on the 24-unit grid, and whether it is filled rather than stroked.
    static QPainterPath shape(Kind kind);
    static bool filled(Kind kind) { return kind == Play || kind == Pause; }

signals:
    void kindChanged();
    void colorChanged();

private:
    Kind _kind = Play;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
