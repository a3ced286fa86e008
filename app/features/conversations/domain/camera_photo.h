#pragma once

#include <QByteArray>
#include <QString>

namespace trivalo::conversations {

// The bytes of a photo taken with the camera: a JPEG or PNG of 1 byte to 12 MiB.
class ChatCameraPhoto {
public:
    static constexpr qsizetype maxBytes = 12 * 1024 * 1024;

    // Throws formatting::FormatException("Formato de foto indisponível.") for anything else.
    explicit ChatCameraPhoto(QByteArray bytes);

    const QByteArray& bytes() const noexcept { return _bytes; }
    bool isJpeg() const noexcept;
    QString extension() const { return isJpeg() ? QStringLiteral("jpg") : QStringLiteral("png"); }
    QString mimeType() const { return isJpeg() ? QStringLiteral("image/jpeg") : QStringLiteral("image/png"); }

private:
    QByteArray _bytes;
};

}  // namespace trivalo::conversations
