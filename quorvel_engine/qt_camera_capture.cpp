/*
 * Frames travel from the camera through the capture session to the video sink, whose signal
 * converts each usable one to I420 and hands it to the local video source on the delivering
 * thread. The constructor only wires this chain; nothing is captured until start is called. The
 * size and rate getters describe the camera's configured format, not measured frames.
 */
#include "quorvel_engine/qt_camera_capture.h"

#include "api/video/i420_buffer.h"
#include "libyuv/convert_from_argb.h"
#include "rtc_base/time_utils.h"

#include <QCameraFormat>
#include <QImage>
#include <QVideoFrame>

namespace trivalo::quorvel_engine {

namespace {

// The camera's chosen format: 640×480 or the nearest above it, as the synthetic camera sends.
QCameraFormat preferredFormat(const QCameraDevice& device) {
    // Compares by area and keeps the first of equals. Given 320×240, 1280×720 and 640×480, the
    // first is skipped and 307200 pixels beat 921600. The result is null when no format is large
    // enough.
    QCameraFormat best;
    for (const QCameraFormat& format : device.videoFormats()) {
        const QSize size = format.resolution();
        if (size.width() < 640 || size.height() < 480) continue;
        if (best.isNull() || size.width() * size.height() < best.resolution().width() * best.resolution().height())
            best = format;
    }
    return best;
}

void deliverFrame(LocalVideoSource& source, const QVideoFrame& frame) {
    QImage image = frame.toImage();
    // Drops frames that gave no image or are too small for I420, which stores colour at half the
    // width and height.
    if (image.isNull() || image.width() < 2 || image.height() < 2) return;
    // Both formats use the 32-bit layout that libyuv calls ARGB on little-endian machines, so they
    // need no extra copy.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    auto buffer = webrtc::I420Buffer::Create(image.width(), image.height());
    libyuv::ARGBToI420(image.constBits(), static_cast<int>(image.bytesPerLine()), buffer->MutableDataY(),
                       buffer->StrideY(), buffer->MutableDataU(), buffer->StrideU(), buffer->MutableDataV(),
                       buffer->StrideV(), image.width(), image.height());
    source.deliver(webrtc::VideoFrame::Builder()
                       .set_video_frame_buffer(buffer)
                       .set_timestamp_us(rtc::TimeMicros())
                       .set_rotation(webrtc::kVideoRotation_0)
                       .build());
}

}  // namespace

QtCameraCapture::QtCameraCapture(const QCameraDevice& device, rtc::scoped_refptr<LocalVideoSource> source)
    : _camera(device) {
    // Without a suitable format the camera keeps its own default.
    if (const QCameraFormat format = preferredFormat(device); !format.isNull()) _camera.setCameraFormat(format);
    _session.setCamera(&_camera);
    _session.setVideoSink(&_sink);
    // Direct: converted on the thread that delivers the frame, which is never left waiting for the UI.
    QObject::connect(
        &_sink, &QVideoSink::videoFrameChanged, &_sink,
        [source = std::move(source)](const QVideoFrame& frame) { deliverFrame(*source, frame); },
        Qt::DirectConnection);
}

QtCameraCapture::~QtCameraCapture() {
    // Disconnected before the stop, so frames arriving during shutdown start no new delivery.
    QObject::disconnect(&_sink, nullptr, nullptr, nullptr);
    _camera.stop();
}

std::optional<QString> QtCameraCapture::start() {
    _camera.start();
    // Reports an error already set when the start call returns; an empty result means there was
    // none.
    if (_camera.error() != QCamera::NoError) return _camera.errorString();
    return std::nullopt;
}

int QtCameraCapture::width() const {
    const QSize size = _camera.cameraFormat().resolution();
    // A null format has an invalid size, so 640 stands in, paired with 480 in height.
    return size.isValid() ? size.width() : 640;
}

int QtCameraCapture::height() const {
    const QSize size = _camera.cameraFormat().resolution();
    return size.isValid() ? size.height() : 480;
}

double QtCameraCapture::frameRate() const {
    const float rate = _camera.cameraFormat().maxFrameRate();
    // A null format reports a rate of 0, which becomes 30.
    return rate > 0 ? rate : 30.0;
}

}  // namespace trivalo::quorvel_engine
