#include "quorvel_engine/video_renderer_host.h"

#include "api/video/i420_buffer.h"
#include "libyuv/convert_argb.h"

#include <QImage>

namespace trivalo::quorvel_engine {

VideoRendererHost::VideoRendererHost(platform::BinaryMessenger& messenger)
    : _frames(std::make_shared<platform::VideoTextureFrames>()),
      _textureId(platform::VideoTextureRegistry::instance().registerTexture(_frames)),
      _events(textureEventChannelPrefix + QString::number(_textureId), messenger),
      _ui(this) {
    _events.setStreamHandler({
        .onListen = [this](const platform::EncodableValue&, platform::EventSink sink) { _sink = std::move(sink); },
        .onCancel = [this](const platform::EncodableValue&) { _sink.reset(); },
    });
}

VideoRendererHost::~VideoRendererHost() {
    _ui.shut();
    setSource(nullptr);
    // Ended before the handler goes: removing it ends the sink without telling the listener.
    if (_sink) _sink->endOfStream();
    _events.setStreamHandler({});
    platform::VideoTextureRegistry::instance().unregisterTexture(_textureId);
}

void VideoRendererHost::setSource(rtc::scoped_refptr<webrtc::VideoTrackInterface> track) {
    const bool sameTrack = track == _source;
    // RemoveSink returns once the source's broadcaster will not call us again, so no frame of the
    // old track is presented after the reset below.
    if (_source && !sameTrack) _source->RemoveSink(this);
    {
        // Even the same track counts as a new source: the app starts its picture afresh and waits
        // for the size and the first frame again.
        std::lock_guard lock(_shapeMutex);
        ++_generation;
        _shape = {};
    }
    if (sameTrack) return;
    _frames->present(QImage());
    _source = std::move(track);
    if (_source) _source->AddOrUpdateSink(this, rtc::VideoSinkWants());
}

void VideoRendererHost::OnFrame(const webrtc::VideoFrame& frame) {
    rtc::scoped_refptr<webrtc::I420BufferInterface> buffer = frame.video_frame_buffer()->ToI420();
    if (!buffer) return;
    const int width = buffer->width();
    const int height = buffer->height();
    const int rotation = static_cast<int>(frame.rotation());
    // The texture holds the picture upright; the size reported is the frame's own, with the
    // rotation beside it, which is how the view derives its aspect ratio.
    if (rotation != webrtc::kVideoRotation_0) buffer = webrtc::I420Buffer::Rotate(*buffer, frame.rotation());
    QImage image(buffer->width(), buffer->height(), QImage::Format_ARGB32);
    if (image.isNull()) return;
    libyuv::I420ToARGB(buffer->DataY(), buffer->StrideY(), buffer->DataU(), buffer->StrideU(), buffer->DataV(),
                       buffer->StrideV(), image.bits(), static_cast<int>(image.bytesPerLine()), buffer->width(),
                       buffer->height());

    uint64_t generation = 0;
    bool sizeChanged = false;
    bool rotationChanged = false;
    bool firstFrame = false;
    {
        std::lock_guard lock(_shapeMutex);
        generation = _generation;
        sizeChanged = _shape.width != width || _shape.height != height;
        rotationChanged = _shape.rotation != rotation;
        firstFrame = !_shape.firstFrameRendered;
        _shape = {width, height, rotation, true};
    }
    _frames->present(std::move(image));
    if (sizeChanged) {
        sendEvent(generation, {{"event", "didTextureChangeVideoSize"},
                               {"id", _textureId},
                               {"width", width},
                               {"height", height}});
    }
    if (rotationChanged) sendEvent(generation, {{"event", "didTextureChangeRotation"}, {"id", _textureId}, {"rotation", rotation}});
    if (firstFrame) sendEvent(generation, {{"event", "didFirstFrameRendered"}, {"id", _textureId}});
}

void VideoRendererHost::sendEvent(uint64_t generation, platform::EncodableMap event) {
    _ui.post([this, generation, event = std::move(event)] {
        // An event of a source that was replaced meanwhile would describe the wrong picture.
        {
            std::lock_guard lock(_shapeMutex);
            if (generation != _generation) return;
        }
        if (_sink) _sink->success(event);
    });
}

}  // namespace trivalo::quorvel_engine
