/*
 * Draws icons and marks into images in memory and measures the result, so tests can compare
 * drawings by hash, by opacity at a point, or by the place and amount of ink. The render helpers
 * start from a transparent image, which is why the measuring helpers can treat alpha as ink.
 */
#pragma once

#include "core/icons/trivalo_compose_mark.h"
#include "core/icons/trivalo_icon_painter.h"

#include <QCryptographicHash>
#include <QImage>
#include <QPainter>

namespace trivalo::icons::testing {

inline QImage blankImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill the measurements would pick up
    // leftovers.
    image.fill(Qt::transparent);
    return image;
}

inline QImage renderIcon(TrivaloIconKind kind, bool selected, int side, QColor color = Qt::black) {
    QImage image = blankImage({side, side});
    QPainter painter(&image);
    TrivaloIconPainter(kind, color, selected).paint(painter, QSizeF(side, side));
    return image;
}

inline QImage renderMark(const VavivoVizeVedurer& mark, QSize size) {
    QImage image = blankImage(size);
    QPainter painter(&image);
    mark.paint(painter, QSizeF(size));
    return image;
}

// A short fingerprint of the pixels, to pin each drawing down.
inline std::string pixelHash(const QImage& image) {
    // One fixed format gives 4 bytes per pixel whatever the input. Hashing goes row by row over
    // width * 4 bytes, which leaves out any padding at the end of a row.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4));
    // 16 hex digits keep the first 8 bytes of the digest.
    return hash.result().toHex().left(16).toStdString();
}

// Coordinates are cut to whole pixels, so (3.9, 3.2) reads pixel (3, 3). The point must lie inside
// the image.
inline int alphaAt(const QImage& image, QPointF point) {
    return qAlpha(image.pixel(int(point.x()), int(point.y())));
}

// The centre of the ink (alpha-weighted) and its total, in pixels of full alpha.
struct InkMass {
    QPointF centre;
    qreal area = 0;
};

inline InkMass inkMass(const QImage& image) {
    qreal sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const qreal a = qAlpha(image.pixel(x, y)) / 255.0;
            sum += a;
            // The half moves the weight to the middle of the pixel: one opaque pixel at (2, 3)
            // gives the centre (2.5, 3.5) and an area of 1.
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
        }
    // A blank image has no centre; returning here avoids dividing by zero.
    if (sum == 0) return {};
    return {QPointF(sx / sum, sy / sum), sum};
}

// The smallest rectangle holding every pixel with any ink.
inline QRect inkBounds(const QImage& image) {
    // Starts as a null rectangle, which adds nothing to a union. A blank image therefore returns
    // it unchanged.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

}  // namespace trivalo::icons::testing
