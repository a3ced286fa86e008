/*
 * Turns text into a matrix of dark and light modules with libqrencode and paints it through one
 * shared routine, which serves both the QML item and the offscreen image. The item encodes when
 * its text is set and keeps the result, so a repaint only draws. Text that is empty or cannot be
 * encoded leaves the item without a matrix: it then reports itself as not valid and paints
 * nothing.
 */
#include "features/auth/presentation/device_link/qr_code.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace trivalo::auth {

std::optional<QrMatrix> QrMatrix::encode(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The library allocates the code, so the pointer carries QRcode_free as its deleter and
    // releases it on each return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) {
        return std::nullopt;
    }
    QrMatrix matrix;
    matrix._size = code->width;
    matrix._modules.resize(static_cast<size_t>(code->width) * code->width);
    for (size_t i = 0; i < matrix._modules.size(); ++i) {
        // Only the lowest bit of a libqrencode module byte tells dark from light; the higher bits
        // carry other flags and must be masked out.
        matrix._modules[i] = (code->data[i] & 1) != 0;
    }
    return matrix;
}

void paintQrCode(QPainter& painter, const QRectF& box, const QrMatrix& matrix, qreal cornerRadius,
                 const QColor& dark) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath tile;
    tile.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(tile, Qt::white);

    // Whole-pixel module edges: no seams between neighbours and the same pixels every time.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal quiet = box.width() * qrQuietZoneShare;
    const qreal inner = box.width() - 2 * quiet;
    const qreal module = inner / matrix.size();
    // Rounds positions, not the module size, so a module ends exactly where the next begins. For a
    // box of 250 at origin 0 and 25 modules, the quiet zone is 30 and a module 7.6: the edges fall
    // at 30, 38 and 45, giving widths of 8 and 7.
    const auto edge = [&](qreal origin, int index) { return std::lround(origin + quiet + index * module); };
    for (int y = 0; y < matrix.size(); ++y) {
        for (int x = 0; x < matrix.size(); ++x) {
            if (!matrix.dark(x, y)) {
                continue;
            }
            const long left = edge(box.left(), x);
            const long top = edge(box.top(), y);
            const long right = edge(box.left(), x + 1);
            const long bottom = edge(box.top(), y + 1);
            painter.fillRect(QRect(int(left), int(top), int(right - left), int(bottom - top)), dark);
        }
    }
    painter.restore();
}

QImage renderQrCode(const QrMatrix& matrix, int side, qreal cornerRadius) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintQrCode(painter, QRectF(0, 0, side, side), matrix, cornerRadius);
    // The painter is still in scope at the return, so painting is ended explicitly before the
    // image is handed over.
    painter.end();
    return image;
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void QrCodeItem::setText(const QString& text) {
    if (text == _text) {
        return;
    }
    // Read before the matrix is replaced, so that validChanged fires only when validity flips.
    // Text and matrix are both updated before the first signal, so handlers see a matching pair.
    const bool wasValid = valid();
    _text = text;
    _matrix = text.isEmpty() ? std::nullopt : QrMatrix::encode(text);
    emit textChanged();
    if (valid() != wasValid) emit validChanged();
    update();
}

void QrCodeItem::setCornerRadius(qreal radius) {
    if (qFuzzyCompare(radius, _cornerRadius)) {
        return;
    }
    _cornerRadius = radius;
    emit cornerRadiusChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    if (!_matrix) {
        return;
    }
    // The code takes the shorter side and is centred along the longer one: a 300 by 200 item gets
    // a 200 square at x 50, y 0.
    const qreal side = std::min(width(), height());
    if (side <= 0) {
        return;
    }
    paintQrCode(*painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), *_matrix, _cornerRadius);
}

}  // namespace trivalo::auth
