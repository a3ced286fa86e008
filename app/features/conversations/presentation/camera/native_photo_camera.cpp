/*
 * Opens one of the computer's cameras and takes JPEG stills with it. The static open turns the
 * system's devices into plain listings, lets chooseCamera pick an index, then builds a
 * QtPhotoCamera and waits for its start before handing it out. Frames then flow from the video
 * sink to the preview, while takePhoto goes through a temporary file that is read back and
 * removed. Failures travel as exceptions out of the awaited tasks.
 */
#include "features/conversations/presentation/camera/native_photo_camera.h"

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "features/conversations/presentation/camera/camera_frame_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstdlib>

namespace trivalo::conversations {

namespace {

// The "high" preset of camera services: 720p. A larger picture costs time on every preview
// frame and is not needed for a chat or profile photo.
constexpr QSize kPreferredResolution(1280, 720);

// Compares pixel counts, not shapes: 1280x720 is 921600 pixels, so 640x480 (614400 away) beats
// 1920x1080 (1152000 away). On a tie the earlier format stays, and a device that lists no formats
// yields a null format, which the constructor then leaves unset.
QCameraFormat nearestToPreferred(const QCameraDevice& device) {
    QCameraFormat best;
    qint64 bestDistance = -1;
    for (const QCameraFormat& format : device.videoFormats()) {
        const QSize size = format.resolution();
        const qint64 distance = std::llabs(qint64(size.width()) * size.height()
                                           - qint64(kPreferredResolution.width()) * kPreferredResolution.height());
        if (bestDistance < 0 || distance < bestDistance) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

CameraFacing facingOf(const QCameraDevice& device) {
    switch (device.position()) {
    case QCameraDevice::FrontFace: return CameraFacing::front;
    case QCameraDevice::BackFace: return CameraFacing::back;
    default: return CameraFacing::other;
    }
}

class QtPhotoCamera final : public ChatPhotoCamera {
public:
    QtPhotoCamera(const QCameraDevice& device, bool hasAlternative)
        : _camera(std::make_unique<QCamera>(device)), _hasAlternative(hasAlternative) {
        const QCameraFormat format = nearestToPreferred(device);
        if (!format.isNull()) _camera->setCameraFormat(format);
        _capture.setFileFormat(QImageCapture::JPEG);
        _capture.setQuality(QImageCapture::HighQuality);
        // No microphone joins the session: the page takes still photos only.
        _session.setCamera(_camera.get());
        _session.setImageCapture(&_capture);
        _session.setVideoSink(&_sink);
        QObject::connect(&_sink, &QVideoSink::videoFrameChanged, &_preview,
                         [this](const QVideoFrame& frame) { _preview.setImage(frame.toImage()); });
    }

    ~QtPhotoCamera() override { dispose(); }

    QCoro::Task<void> initialise() {
        // Both signals are connected before start(), so one emitted during that call is not lost.
        // The copies of the completer held by the lambdas share one outcome, and the first signal
        // settles it. The connections hang on context, a local of this coroutine, and so end with
        // it.
        async::Completer<void> running;
        QObject context;
        QObject::connect(_camera.get(), &QCamera::activeChanged, &context, [running](bool active) mutable {
            if (active && !running.isCompleted()) running.complete();
        });
        QObject::connect(_camera.get(), &QCamera::errorOccurred, &context,
                         [running](QCamera::Error, const QString& description) mutable {
                             if (!running.isCompleted()) {
                                 running.completeError(std::make_exception_ptr(
                                     ChatCameraFailure(QStringLiteral("CameraError"), description)));
                             }
                         });
        _camera->start();
        if (_camera->error() != QCamera::NoError) {
            throw ChatCameraFailure(QStringLiteral("CameraError"), _camera->errorString());
        }
        if (_camera->isActive()) co_return;
        auto started = running.future();
        co_await started;
    }

    CameraFrameSource* preview() override { return &_preview; }

    QCoro::Task<ChatCameraPhoto> takePhoto() override {
        const QString path = QDir::temp().filePath(
            QStringLiteral("trivalo-camera-%1.jpg").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        // The failure is held back rather than left to escape, so that the removal below still
        // runs; file is local to the try block and thus closed by then, which matters where an
        // open file cannot be deleted.
        std::exception_ptr failure;
        std::optional<ChatCameraPhoto> photo;
        try {
            auto saving = saveTo(path);
            co_await saving;
            if (QFileInfo(path).size() > ChatCameraPhoto::maxBytes) {
                throw formatting::FormatException(QStringLiteral("A foto é muito grande."));
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw ChatCameraFailure(QStringLiteral("CaptureError"), file.errorString());
            }
            photo.emplace(file.readAll());
        } catch (...) {
            failure = std::current_exception();
        }
        // The picture never stays on disk, whatever happened above.
        QFile::remove(path);
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*photo);
    }

    QCoro::Task<void> close() override {
        dispose();
        co_return;
    }

    bool hasAlternative() const override { return _hasAlternative; }

private:
    QCoro::Task<void> saveTo(QString path) {
        async::Completer<void> saved;
        // The shot's number is known only once captureToFile returns, after the handlers are
        // connected, so they read it through a shared pointer. If it returns 7, a late imageSaved
        // for 6 is ignored and the one for 7 completes the wait.
        auto id = std::make_shared<int>(-1);
        QObject context;
        QObject::connect(&_capture, &QImageCapture::imageSaved, &context, [saved, id](int shot, const QString&) mutable {
            if (shot == *id && !saved.isCompleted()) saved.complete();
        });
        QObject::connect(&_capture, &QImageCapture::errorOccurred, &context,
                         [saved, id](int shot, QImageCapture::Error, const QString& description) mutable {
                             if ((shot == *id || shot == -1) && !saved.isCompleted()) {
                                 saved.completeError(std::make_exception_ptr(
                                     ChatCameraFailure(QStringLiteral("CaptureError"), description)));
                             }
                         });
        *id = _capture.captureToFile(path);
        // If errorOccurred already fired inside captureToFile, the completer holds its description
        // and the await below throws that instead.
        if (*id < 0 && !saved.isCompleted()) {
            throw ChatCameraFailure(QStringLiteral("CaptureError"), _capture.errorString());
        }
        auto waiting = saved.future();
        co_await waiting;
    }

    // Runs a second time when the destructor follows close(), hence the early return. The session
    // lets go of the camera before it is destroyed, so it is not left pointing to a dead one.
    void dispose() {
        if (!_camera) return;
        _camera->stop();
        _session.setCamera(nullptr);
        _camera.reset();
    }

    std::unique_ptr<QCamera> _camera;
    QImageCapture _capture;
    QVideoSink _sink;
    QMediaCaptureSession _session;
    CameraFrameSource _preview;
    bool _hasAlternative = false;
};

}  // namespace

// With A facing front, B back and C other, main is 1 and the alternative 0, so the result is {0,
// true} when preferOther holds and {1, true} otherwise. Without a back camera main stays 0.
CameraChoice chooseCamera(const std::vector<CameraListing>& cameras, bool preferOther) {
    if (cameras.empty()) {
        throw ChatCameraFailure(QStringLiteral("NoCamera"), QStringLiteral("Nenhuma câmera disponível."));
    }
    int main = 0;
    for (int i = 0; i < int(cameras.size()); ++i) {
        if (cameras[i].facing == CameraFacing::back) {
            main = i;
            break;
        }
    }
    int alternative = -1;
    for (int i = 0; i < int(cameras.size()); ++i) {
        // Comparing names skips the main camera itself and also a device sharing its description:
        // two entries both called X leave alternative at -1, so no switch is offered.
        if (cameras[i].name == cameras[main].name) continue;
        if (alternative < 0) alternative = i;
        if (cameras[i].facing == CameraFacing::front) {
            alternative = i;
            break;
        }
    }
    return {preferOther && alternative >= 0 ? alternative : main, alternative >= 0};
}

QCoro::Task<std::unique_ptr<ChatPhotoCamera>> NativePhotoCamera::open(bool preferOther) {
    auto opening = open(preferOther, QMediaDevices::videoInputs());
    std::unique_ptr<ChatPhotoCamera> camera = co_await opening;
    co_return camera;
}

QCoro::Task<std::unique_ptr<ChatPhotoCamera>> NativePhotoCamera::open(bool preferOther, QList<QCameraDevice> cameras) {
    std::vector<CameraListing> listing;
    // Built in the order of cameras, so the index chosen in listing also fits cameras; an empty
    // list makes chooseCamera throw before anything is indexed.
    for (const QCameraDevice& device : cameras) listing.push_back({device.description(), facingOf(device)});
    const CameraChoice choice = chooseCamera(listing, preferOther);
    // A camera that fails to start is closed here (its destructor) and the failure passed on.
    auto camera = std::make_unique<QtPhotoCamera>(cameras[choice.index], choice.hasAlternative);
    auto starting = camera->initialise();
    co_await starting;
    co_return std::unique_ptr<ChatPhotoCamera>(std::move(camera));
}

}  // namespace trivalo::conversations
