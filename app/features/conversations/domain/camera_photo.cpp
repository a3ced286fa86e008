/*
 * Accepts photo bytes only when their size and their leading bytes fit, so a photo that was
 * constructed begins as a JPEG or a PNG.
 */
#include "features/conversations/domain/camera_photo.h"

#include "base/json_reading.h"

namespace trivalo::conversations {

namespace {

bool startsWithJpegMarker(const QByteArray& bytes) {
    return bytes.size() >= 3 && bytes.startsWith(QByteArray::fromRawData("\xFF\xD8\xFF", 3));
}

bool startsWithPngSignature(const QByteArray& bytes) {
    return bytes.size() >= 8 && bytes.startsWith(QByteArray::fromRawData("\x89PNG\r\n\x1A\n", 8));
}

}  // namespace

ChatCameraPhoto::ChatCameraPhoto(QByteArray bytes) : _bytes(std::move(bytes)) {
    // Tests the member, because the parameter has already been moved from.
    if (_bytes.isEmpty() || _bytes.size() > maxBytes
        || (!startsWithJpegMarker(_bytes) && !startsWithPngSignature(_bytes))) {
        throw formatting::FormatException(QStringLiteral("Formato de foto indisponível."));
    }
}

// The constructor admits only two formats, so false means PNG.
bool ChatCameraPhoto::isJpeg() const noexcept { return startsWithJpegMarker(_bytes); }

}  // namespace trivalo::conversations
