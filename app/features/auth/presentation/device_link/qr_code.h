#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QPainter;

namespace trivalo::auth {

// The modules of one QR code, row by row; true is dark. Encoded in byte mode with medium error
// correction, the smallest version that holds the text.
class QrMatrix {
public:
    static std::optional<QrMatrix> encode(const QString& text);

    int size() const { return _size; }
    bool dark(int x, int y) const { return _modules[static_cast<size_t>(y) * _size + x]; }

private:
    int _size = 0;
    std::vector<bool> _modules;
};

// The quiet zone on every side, as a share of the code's side.
inline constexpr qreal qrQuietZoneShare = 0.12;

// Draws `matrix` dark on white into `box` (a square): a white rounded tile, a quiet zone of 12 %
// of the side, then the modules snapped to whole pixels so that equal input gives equal pixels.
void paintQrCode(QPainter& painter, const QRectF& box, const QrMatrix& matrix, qreal cornerRadius,
                 const QColor& dark = Qt::black);

// The same drawing on a fresh image (transparent outside the rounded tile).
QImage renderQrCode(const QrMatrix& matrix, int side, qreal cornerRadius);

// A QR code of `text`, exactly as given, for the device-link screen.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    qreal cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(qreal radius);
    bool valid() const { return _matrix.has_value(); }

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void validChanged();
    void cornerRadiusChanged();

private:
    QString _text;
    qreal _cornerRadius = 8;
    std::optional<QrMatrix> _matrix;
};

}  // namespace trivalo::auth
