#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The layers under a status quote tile's content, in 13-pixel rounded corners: the background
// (a solid fill, or a gradient from the top left to the bottom right), the thumbnail covering the
// tile when there is one, the dark gradient that keeps white text readable, and a thin outline
// over the edge. A thumbnail that does not decode is reported, so the tile shows its photo icon.
class ChatStatusTileSurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor fromColor READ fromColor WRITE setFromColor NOTIFY fromColorChanged)
    Q_PROPERTY(QColor toColor READ toColor WRITE setToColor NOTIFY toColorChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor NOTIFY outlineColorChanged)
    // A data URL of JPEG bytes, or "".
    Q_PROPERTY(QString thumbnailSource READ thumbnailSource WRITE setThumbnailSource NOTIFY thumbnailSourceChanged)
    Q_PROPERTY(bool thumbnailShown READ thumbnailShown NOTIFY thumbnailShownChanged)
    Q_PROPERTY(bool thumbnailFailed READ thumbnailFailed NOTIFY thumbnailFailedChanged)

public:
    static constexpr qreal cornerRadius = 13;
    // Thumbnails are decoded at this width whatever the tile's size.
    static constexpr int thumbnailDecodeWidth = 420;

    explicit ChatStatusTileSurface(QQuickItem* parent = nullptr);

    QColor fromColor() const { return _from; }
    void setFromColor(const QColor& color);
    QColor toColor() const { return _to; }
    void setToColor(const QColor& color);
    QColor outlineColor() const { return _outline; }
    void setOutlineColor(const QColor& color);
    QString thumbnailSource() const { return _thumbnailSource; }
    void setThumbnailSource(const QString& source);
    bool thumbnailShown() const { return !_thumbnail.isNull(); }
    bool thumbnailFailed() const { return _failed; }

    void paint(QPainter* painter) override;

    // The picture of a data URL of image bytes at the decode width; a null image when it is not one.
    static QImage decodeThumbnail(const QString& source);

signals:
    void fromColorChanged();
    void toColorChanged();
    void outlineColorChanged();
    void thumbnailSourceChanged();
    void thumbnailShownChanged();
    void thumbnailFailedChanged();

private:
    QColor _from;
    QColor _to;
    QColor _outline = QColor(255, 255, 255, 40);
    QString _thumbnailSource;
    QImage _thumbnail;
    bool _failed = false;
};

}  // namespace trivalo::conversations
