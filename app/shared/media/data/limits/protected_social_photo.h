#pragma once

#include "core/async/clock.h"
#include "shared/media/data/limits/streamed_response.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace trivalo::media {

// No chunk of a photo arrived within the silence limit.
class PhotoReceiptTimeout : public Exception {
public:
    PhotoReceiptTimeout();
};

// A photo the server hands out only to the signed-in user, taken from its streamed answer: small
// ones stay in memory, large ones go to a file in a private temporary folder ("trivalo-photo-…",
// readable by this user only) that the photo owns and deletes on dispose().
class ProtectedSocialPhoto {
public:
    // The caller's check that the request still belongs to its session; throws to stop the receipt.
    using Guard = std::function<void()>;

    // Photos up to this size are kept in memory.
    static constexpr qint64 memoryLimit = 4 * 1024 * 1024;
    static constexpr qint64 sizeLimit = 1024 * 1024 * 1024;
    static constexpr std::chrono::seconds silenceLimit{40};

    // Reads the whole body, calling `guard` before each chunk is kept and once more at the end.
    // Fails with FormatException "A foto excede 1 GiB." past 1 GiB, "O recebimento da foto ficou
    // incompleto." for an empty body or one that differs from the declared length,
    // PhotoReceiptTimeout after 40 s on `clock` without a chunk, the guard's or the transfer's own
    // failure, or a file error. After any failure nothing of the photo is left on disk and the
    // transfer is stopped.
    static QCoro::Task<std::unique_ptr<ProtectedSocialPhoto>> receive(std::shared_ptr<StreamedResponse> response,
                                                                      Guard guard, async::Clock& clock);

    ProtectedSocialPhoto(const ProtectedSocialPhoto&) = delete;
    ProtectedSocialPhoto& operator=(const ProtectedSocialPhoto&) = delete;
    // Deletes the folder when dispose() was not called.
    ~ProtectedSocialPhoto();

    // The picture, decoded from the bytes or read from the file (null when it is no image).
    QImage image() const;
    // Empty for a photo held in memory.
    QString filePath() const { return _filePath; }
    // Empty for a photo on disk.
    QByteArray bytes() const { return _bytes; }
    qint64 size() const { return _size; }

    // Deletes the temporary folder with the file, once; later calls do nothing.
    void dispose();

private:
    friend class PhotoReceipt;
    ProtectedSocialPhoto(QByteArray bytes, std::unique_ptr<QTemporaryDir> folder, QString filePath, qint64 size);

    QByteArray _bytes;
    std::unique_ptr<QTemporaryDir> _folder;
    QString _filePath;
    qint64 _size = 0;
};

}  // namespace trivalo::media
