/*
 * A Qt Quick item for one map tile, whose values are properties that signal when they change.
 * Setting an equal value does nothing, so repeated updates cause no signals. The position, side
 * and shown flag are only stored here: they move, size or hide nothing by themselves.
 */
#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// Draws one map tile's picture over the whole item. As the delegate of the map's tile list it
// takes each row's roles as its required properties.
class ChatMapTileImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage tileImage READ tileImage WRITE setTileImage NOTIFY tileImageChanged REQUIRED)
    Q_PROPERTY(double tileX READ tileX WRITE setTileX NOTIFY tileXChanged REQUIRED)
    Q_PROPERTY(double tileY READ tileY WRITE setTileY NOTIFY tileYChanged REQUIRED)
    Q_PROPERTY(double tileSide READ tileSide WRITE setTileSide NOTIFY tileSideChanged REQUIRED)
    Q_PROPERTY(bool tileShown READ tileShown WRITE setTileShown NOTIFY tileShownChanged REQUIRED)

public:
    explicit ChatMapTileImage(QQuickItem* parent = nullptr);

    QImage tileImage() const { return _image; }
    void setTileImage(const QImage& image);
    double tileX() const { return _x; }
    void setTileX(double x);
    double tileY() const { return _y; }
    void setTileY(double y);
    double tileSide() const { return _side; }
    void setTileSide(double side);
    bool tileShown() const { return _shown; }
    void setTileShown(bool shown);

    // Paints nothing while the picture is null, so the item stays transparent until its tile has
    // come.
    void paint(QPainter* painter) override;

signals:
    void tileImageChanged();
    void tileXChanged();
    void tileYChanged();
    void tileSideChanged();
    void tileShownChanged();

private:
    // QImage shares its pixels until one holder changes them, so keeping it here copies no
    // picture.
    QImage _image;
    double _x = 0;
    double _y = 0;
    double _side = 0;
    bool _shown = false;
};

}  // namespace trivalo::conversations
