#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/local_video_source.h"

#include "api/scoped_refptr.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QString>
#include <QVideoSink>

#include <optional>

namespace trivalo::quorvel_engine {

// The computer's camera through Qt Multimedia, feeding a local video source. Lives on the UI
// thread (its Qt objects do); the frames arrive on whatever thread Qt Multimedia delivers them, are
// turned into I420 there and handed to the source. Destroying it stops the camera; the source then
// stays silent.
class QtCameraCapture {
public:
    QtCameraCapture(const QCameraDevice& device, rtc::scoped_refptr<LocalVideoSource> source);
    ~QtCameraCapture();
    QtCameraCapture(const QtCameraCapture&) = delete;
    QtCameraCapture& operator=(const QtCameraCapture&) = delete;

    // Starts the camera; the reason when it would not (its own words, for the host's log only).
    std::optional<QString> start();

    int width() const;
    int height() const;
    double frameRate() const;

private:
    QCamera _camera;
    QVideoSink _sink;
    // Declared last: it refers to the camera and the sink, so it goes first.
    QMediaCaptureSession _session;
};

}  // namespace trivalo::quorvel_engine
