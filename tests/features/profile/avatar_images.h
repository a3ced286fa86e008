#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace trivalo::profile::testing {

// A small real image in the given format ("png", "jpeg" or "webp").
inline QByteArray imageBytes(const char* format, int side = 8) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1 x 1 GIF (Qt writes no GIFs, so it is spelled out).
inline QByteArray gifBytes() {
    static const unsigned char bytes[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
        0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A WebP container whose RIFF size says `declared` bytes follow the 8-byte header.
inline QByteArray webpBytes(quint32 declared, int actualPayload) {
    QByteArray bytes("RIFF");
    for (int i = 0; i < 4; ++i) bytes.append(char((declared >> (8 * i)) & 0xFF));
    bytes.append("WEBPVP8 ");
    bytes.append(QByteArray(actualPayload - 4, '\x01'));
    return bytes;
}

}  // namespace trivalo::profile::testing
