/*
 * Times writing one 300-second note in two ways: through the host's encoder, and through a bare
 * GStreamer pipeline that serves as its yardstick. Both take the same samples from pcm(), feed
 * them in chunks of the same size and use the same scratch path. The samples are made before the
 * timed loops start, so their cost stays out of the results.
 */
#include "gstreamer_encoding.h"
#include "voice/audio_format.h"
#include "voice/note_encoder.h"

#include <benchmark/benchmark.h>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace trivalo::host;

// The longest note: 300 s, cut to the encoder's cap by the host's encoder as it records.
constexpr std::size_t kSamples = voice::kSampleRate * 300;
// What one capture buffer of 4,096 bytes holds.
constexpr std::size_t kChunk = 2048;

// Speech-like enough for the encoder to work at: a wandering tone with noise.
const std::vector<int16_t>& pcm() {
    // Built at the first call and shared by both benchmarks; the fixed seed gives them the same
    // noise from run to run.
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> out(kSamples);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 900.0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / voice::kSampleRate;
            const double tone = 9000.0 * std::sin(2 * M_PI * (220.0 + 80.0 * std::sin(t * 1.3)) * t);
            // Converting a double outside the range of int16_t is undefined, so the sum is clamped
            // before the cast.
            out[i] = static_cast<int16_t>(std::clamp(tone + noise(random), -32768.0, 32767.0));
        }
        return out;
    }();
    return samples;
}

// A folder of the run's own, removed when the program ends.
struct ScratchFolder {
    fs::path path = fs::temp_directory_path() / ("voice-bench-" + std::to_string(::getpid()));
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() {
        std::error_code ignored;
        // The overload with an error code doesn't throw on a failed removal; an exception leaving
        // a destructor would end the program.
        fs::remove_all(path, ignored);
    }
};

fs::path notePath() {
    static const ScratchFolder folder;
    return folder.path / "note.m4a";
}

void TheHostsEncoderWrites300Seconds(benchmark::State& state) {
    GStreamerEncoding encoding;
    encoding.startUp();
    const std::vector<int16_t>& samples = pcm();
    uint32_t durationMs = 0;
    for (auto _ : state) {
        voice::VoiceNoteEncoder encoder(encoding, notePath());
        for (std::size_t at = 0; at < samples.size(); at += kChunk) {
            // The last chunk may be short: at 44,100 samples a second the note has 13,230,000
            // samples, which is 6,459 full chunks and one of 1,968.
            encoder.write(samples.data() + at, std::min(kChunk, samples.size() - at));
        }
        durationMs = encoder.finish().durationMs;
    }
    state.counters["note_ms"] = durationMs;
}
// The wall clock is what counts here: the default CPU time covers the calling thread and would
// miss work done on pipeline threads.
BENCHMARK(TheHostsEncoderWrites300Seconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same chunks through the pipeline alone, stamped as the host stamps them, up to the same cap.
void RawPipelineWrites300Seconds(benchmark::State& state) {
    gst_init(nullptr, nullptr);
    const std::vector<int16_t>& samples = pcm();
    // Nothing in the bare pipeline cuts the note, so the cap is applied here.
    const std::size_t kept = std::min<std::size_t>(samples.size(), voice::kSampleLimit);
    for (auto _ : state) {
        const std::string description =
            "appsrc name=source format=time is-live=false max-bytes=0 "
            "caps=audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=1 ! voaacenc bitrate=64000 ! "
            "mp4mux ! filesink sync=false location=\"" + notePath().string() + "\"";
        GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        for (std::size_t at = 0; at < kept; at += kChunk) {
            const std::size_t count = std::min(kChunk, kept - at);
            GstBuffer* buffer = gst_buffer_new_memdup(samples.data() + at, count * 2);
            const int64_t time = voice::sampleTime(at);
            // GStreamer counts in nanoseconds, hence the factor of 100. The duration is the next
            // chunk's stamp minus this one's, so rounding leaves no gap or overlap between
            // buffers.
            GST_BUFFER_PTS(buffer) = GstClockTime(time) * 100;
            GST_BUFFER_DURATION(buffer) = GstClockTime(voice::sampleTime(at + count) - time) * 100;
            // The push takes over the buffer's reference, so there is no unref here.
            gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
        }
        gst_app_src_end_of_stream(GST_APP_SRC(source));
        GstBus* bus = gst_element_get_bus(pipeline);
        // The pushes just queue data. Waiting for the end of stream puts the encoding and the
        // muxer's closing work inside the measured time.
        GstMessage* done = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                      GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool finished = GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
        gst_message_unref(done);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        // The lookup by name returned a reference of its own, released apart from the pipeline's.
        gst_object_unref(source);
        gst_object_unref(pipeline);
        if (!finished) state.SkipWithError("the pipeline failed");
    }
}
BENCHMARK(RawPipelineWrites300Seconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
