#include "quorvel_engine/synthetic_camera.h"

#include "api/video/i420_buffer.h"
#include "rtc_base/time_utils.h"

#include <chrono>
#include <cstring>

namespace trivalo::quorvel_engine {

namespace {

constexpr auto kFrameInterval = std::chrono::microseconds(1'000'000 / SyntheticCamera::kFramesPerSecond);
constexpr int kSquare = 96;

// A diagonal luma ramp that scrolls, a colour that drifts, and a bright square crossing the picture.
void drawPattern(webrtc::I420Buffer& buffer, uint64_t frame) {
    const int width = buffer.width();
    const int height = buffer.height();
    const int shift = static_cast<int>(frame * 4 % 256);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = buffer.MutableDataY() + y * buffer.StrideY();
        for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(16 + ((x + y + shift) % 220));
    }
    const int squareX = static_cast<int>(frame * 6 % static_cast<uint64_t>(width - kSquare));
    const int squareY = (height - kSquare) / 2;
    for (int y = squareY; y < squareY + kSquare; ++y)
        std::memset(buffer.MutableDataY() + y * buffer.StrideY() + squareX, 235, kSquare);
    const auto u = static_cast<uint8_t>(128 + (frame % 64) - 32);
    const auto v = static_cast<uint8_t>(128 - (frame % 64) + 32);
    for (int y = 0; y < buffer.ChromaHeight(); ++y) {
        std::memset(buffer.MutableDataU() + y * buffer.StrideU(), u, buffer.ChromaWidth());
        std::memset(buffer.MutableDataV() + y * buffer.StrideV(), v, buffer.ChromaWidth());
    }
}

}  // namespace

SyntheticCamera::SyntheticCamera(rtc::scoped_refptr<LocalVideoSource> source) : _source(std::move(source)) {
    _thread = std::thread([this] { run(); });
}

SyntheticCamera::~SyntheticCamera() { stop(); }

void SyntheticCamera::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

void SyntheticCamera::run() {
    uint64_t frame = 0;
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        lock.unlock();
        // Drawn and delivered without the lock: delivery runs the sinks (encoders, renderers),
        // and stop must not wait behind them longer than one frame.
        auto buffer = webrtc::I420Buffer::Create(kWidth, kHeight);
        drawPattern(*buffer, frame++);
        _source->deliver(webrtc::VideoFrame::Builder()
                             .set_video_frame_buffer(buffer)
                             .set_timestamp_us(rtc::TimeMicros())
                             .set_rotation(webrtc::kVideoRotation_0)
                             .build());
        lock.lock();
        // A fixed cadence, as a camera has: late frames do not push the later ones back.
        next += kFrameInterval;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
        _wake.wait_until(lock, next, [this] { return _stopping; });
    }
}

}  // namespace trivalo::quorvel_engine
