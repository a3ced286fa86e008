#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/local_video_source.h"

#include "api/scoped_refptr.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace trivalo::quorvel_engine {

// A camera for machines without one (tests, the integration run): from construction until `stop`
// its own thread draws a moving test pattern into 640×480 I420 frames, 30 per second, and hands
// them to the source. The pattern changes every frame, so an encoder never sees a still picture
// and a viewer can tell that frames keep arriving.
class SyntheticCamera {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kFramesPerSecond = 30;

    explicit SyntheticCamera(rtc::scoped_refptr<LocalVideoSource> source);
    ~SyntheticCamera();
    SyntheticCamera(const SyntheticCamera&) = delete;
    SyntheticCamera& operator=(const SyntheticCamera&) = delete;

    // Joins the thread: no frame is delivered once it returns. Later calls do nothing.
    void stop();

    const rtc::scoped_refptr<LocalVideoSource>& source() const { return _source; }

private:
    void run();

    rtc::scoped_refptr<LocalVideoSource> _source;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace trivalo::quorvel_engine
