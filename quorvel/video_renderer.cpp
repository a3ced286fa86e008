#include "quorvel/video_renderer.h"

namespace trivalo::quorvel {

double RTCVideoValue::aspectRatio() const {
    if (_width == 0.0 || _height == 0.0) {
        return 1.0;
    }
    return (_rotation == 90 || _rotation == 270) ? _height / _width : _width / _height;
}

QString RTCVideoValue::toString() const {
    return QStringLiteral("RTCVideoValue(width: %1, height: %2, rotation: %3)")
        .arg(_width)
        .arg(_height)
        .arg(_rotation);
}

RTCVideoRenderer::RTCVideoRenderer(QObject* parent) : QObject(parent) {}
RTCVideoRenderer::~RTCVideoRenderer() = default;

QCoro::Task<void> RTCVideoRenderer::initialize() { co_return; }
QCoro::Task<void> RTCVideoRenderer::bindVideoTrack(MediaStreamTrackPtr) { co_return; }
QCoro::Task<void> RTCVideoRenderer::setSrcObject(MediaStreamPtr, QString) { co_return; }
QCoro::Task<void> RTCVideoRenderer::clearSource() { co_return; }
QCoro::Task<void> RTCVideoRenderer::dispose() { co_return; }

}  // namespace trivalo::quorvel
