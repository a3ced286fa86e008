/*
 * Collects a streamed photo body into memory or a temporary file and hands it over as one owning
 * object. `receive` starts a `PhotoReceipt` and waits on its future; the body's end, its error, a
 * failed chunk and the silence timer all lead to `finish`, where the first one settles the
 * outcome. After a good end `photo` checks the length and moves the storage into the result, while
 * a failure in either step goes through `discard` before it is rethrown.
 */
#include "shared/media/data/limits/protected_social_photo.h"

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "shared/media/data/limits/media_limits_texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace trivalo::media {

PhotoReceiptTimeout::PhotoReceiptTimeout() : Exception(texts::photoSilent) {}

// One receipt in progress. The body's and the timer's callbacks hold it weakly; the receiving
// coroutine holds it until the photo is made or everything it wrote is gone.
class PhotoReceipt final : public std::enable_shared_from_this<PhotoReceipt> {
public:
    PhotoReceipt(std::shared_ptr<StreamedResponse> response, ProtectedSocialPhoto::Guard guard, async::Clock& clock)
        : response(std::move(response)), guard(std::move(guard)), _clock(clock) {}

    // Must run on an object a shared_ptr already owns, since weak_from_this gives an empty pointer
    // inside the constructor. The timer is armed before listening, so the wait for the first chunk
    // is limited too.
    void start() {
        std::weak_ptr<PhotoReceipt> weak = weak_from_this();
        armSilence();
        _subscription = response->body().listen(
            [weak](const QByteArray& chunk) {
                if (const auto self = weak.lock()) self->take(chunk);
            },
            [weak](std::exception_ptr error) {
                if (const auto self = weak.lock()) self->finish(error);
            },
            [weak] {
                if (const auto self = weak.lock()) self->finish(nullptr);
            });
    }

    async::Future<void> ended() const { return _ended.future(); }

    // Checks the finished body and makes the photo from it.
    std::unique_ptr<ProtectedSocialPhoto> photo() {
        guard();
        const std::optional<qint64> declared = response->contentLength();
        // Without a declared length any non-empty body is accepted, but a declared 5000 with 4096
        // received fails.
        if (_total == 0 || (declared && *declared != _total)) {
            throw formatting::FormatException(texts::photoIncomplete);
        }
        QString path;
        if (_file) {
            path = _file->fileName();
            // QFile buffers its writes, so a full disk may show only at the flush; the result is
            // kept across the close and then turned into a failure.
            const bool flushed = _file->flush();
            _file->close();
            if (!flushed) throw Exception(_file->errorString());
        }
        return std::unique_ptr<ProtectedSocialPhoto>(
            new ProtectedSocialPhoto(std::move(_memory), std::move(_folder), path, _total));
    }

    // Stops the transfer and deletes whatever reached the disk.
    void discard() {
        // Settles first, so no chunk is written while the file is closed and the folder removed;
        // this does nothing when the receipt has already ended.
        finish(nullptr);
        response->cancel();
        if (_file) _file->close();
        _file.reset();
        if (_folder) _folder->remove();
        _folder.reset();
        _memory.clear();
    }

    std::shared_ptr<StreamedResponse> response;
    ProtectedSocialPhoto::Guard guard;

private:
    void take(const QByteArray& chunk) {
        if (_settled) return;
        try {
            guard();
            // Counted before storing, so memory never holds more than 4 MiB: with 3 MiB kept, a 2
            // MiB chunk makes 5 MiB, the 3 MiB move to the file and the chunk follows them.
            // Exactly 1 GiB still passes.
            _total += chunk.size();
            if (_total > ProtectedSocialPhoto::sizeLimit) throw formatting::FormatException(texts::photoTooLarge);
            if (!_file && _total > ProtectedSocialPhoto::memoryLimit) moveToFile();
            if (_file) {
                write(chunk);
            } else {
                _memory.append(chunk);
            }
            armSilence();
        } catch (...) {
            // Guard, size and disk failures become the receipt's outcome here instead of escaping
            // into the stream's callback.
            finish(std::current_exception());
        }
    }

    void moveToFile() {
        _folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/trivalo-photo-XXXXXX"));
        if (!_folder->isValid()) throw Exception(_folder->errorString());
        _file = std::make_unique<QFile>(_folder->filePath(QStringLiteral("photo")));
        if (!_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw Exception(_file->errorString());
        write(_memory);
        _memory.clear();
    }

    void write(const QByteArray& bytes) {
        if (_file->write(bytes) != bytes.size()) throw Exception(_file->errorString());
    }

    void armSilence() {
        std::weak_ptr<PhotoReceipt> weak = weak_from_this();
        _silence = _clock.createTimer(ProtectedSocialPhoto::silenceLimit, [weak] {
            if (const auto self = weak.lock()) self->finish(std::make_exception_ptr(PhotoReceiptTimeout()));
        });
    }

    // The flag is set before the future completes, so a later end, error, timeout or `discard`
    // cannot complete it twice.
    void finish(std::exception_ptr error) {
        if (_settled) return;
        _settled = true;
        _silence.reset();
        _subscription.cancel();
        if (error) {
            _ended.completeError(error);
        } else {
            _ended.complete();
        }
    }

    async::Clock& _clock;
    async::Completer<void> _ended;
    bool _settled = false;
    qint64 _total = 0;
    QByteArray _memory;
    // Declared before the file, so on destruction the file closes before its folder is deleted.
    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<QFile> _file;
    std::unique_ptr<async::Timer> _silence;
    async::ScopedSubscription _subscription;
};

QCoro::Task<std::unique_ptr<ProtectedSocialPhoto>> ProtectedSocialPhoto::receive(std::shared_ptr<StreamedResponse> response,
                                                                                 Guard guard, async::Clock& clock) {
    const auto receipt = std::make_shared<PhotoReceipt>(std::move(response), std::move(guard), clock);
    receipt->start();
    std::exception_ptr failure;
    try {
        co_await receipt->ended();
        co_return receipt->photo();
    } catch (...) {
        failure = std::current_exception();
    }
    receipt->discard();
    std::rethrow_exception(failure);
}

ProtectedSocialPhoto::ProtectedSocialPhoto(QByteArray bytes, std::unique_ptr<QTemporaryDir> folder, QString filePath,
                                           qint64 size)
    : _bytes(std::move(bytes)), _folder(std::move(folder)), _filePath(std::move(filePath)), _size(size) {}

ProtectedSocialPhoto::~ProtectedSocialPhoto() { dispose(); }

QImage ProtectedSocialPhoto::image() const {
    if (!_filePath.isEmpty()) return QImage(_filePath);
    return QImage::fromData(_bytes);
}

// Moving the pointer out makes a second call find null. The path and size stay as they were, so
// `image` of a photo on disk gives a null image afterwards, while one in memory still decodes.
void ProtectedSocialPhoto::dispose() {
    const std::unique_ptr<QTemporaryDir> folder = std::move(_folder);
    if (folder) folder->remove();
}

}  // namespace trivalo::media
