#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The outline icons of the attachment tiles, drawn in one colour to fill the item (centred,
// square, on a 24-unit grid, strokes of 2). Decoration inside a named control or beside a text,
// so it carries no accessible text. The numbers of the file kinds match DocumentIcon and those of
// the buttons AttachmentTileButtonIcon (offset by `buttonBase`).
class AttachmentTileGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind {
        Pdf = 0,
        VideoFile = 1,
        AudioFile = 2,
        Document = 3,
        Microphone = 4,
        Download = 11,
        CloudOff = 12,
        Refresh = 13,
        OpenInNew = 14,
        Image = 20,
        BrokenImage = 21,
        SaveToGallery = 22,
        Saved = 23,
    };
    Q_ENUM(Kind)
    static constexpr int buttonBase = 10;

    explicit AttachmentTileGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;
    static QPainterPath strokes(Kind kind);

signals:
    void kindChanged();
    void colorChanged();

private:
    Kind _kind = Document;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
