#include "qt_png_probe.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace trivalo::host {

std::optional<notices::PngImageInfo> probePngWithQt(std::span<const std::uint8_t> png) {
    QByteArray bytes(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    // The format is fixed: bytes that only claim to be PNG must not reach another decoder.
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return std::nullopt;
    notices::PngImageInfo info;
    info.frameCount = reader.imageCount();
    const QImage image = reader.read();
    if (image.isNull()) return info;
    info.width = image.width();
    info.height = image.height();
    info.pixelsReadable = !image.convertToFormat(QImage::Format_ARGB32).isNull();
    return info;
}

}  // namespace trivalo::host
