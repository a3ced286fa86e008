/*
 * Compares reading a voice note's levels with a plain GStreamer decode of the same file, to show
 * what the level reading costs beyond decoding. Both benchmarks get the note from notePath(),
 * which encodes it at the first call and also initialises GStreamer, so it has to come before any
 * other pipeline work.
 */
#include "gst_levels_decoder.h"
#include "voice/levels.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <gst/gst.h>

#include <stdexcept>
#include <string>

namespace trivalo::host {
namespace {

constexpr int kRepetitions = 5;
// Must match the length of the note generated below.
constexpr int kNoteMs = 300'000;

// Runs a pipeline description to its end.
void runPipeline(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) throw std::runtime_error(error != nullptr ? error->message : "no pipeline");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks without a time limit until the stream ends or an element reports an error.
    GstMessage* done = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    gst_message_unref(done);
    gst_object_unref(bus);
    // A pipeline has to be back in the null state before its last reference goes. The cleanup
    // precedes the throw below, so a failed run releases it too.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ended) throw std::runtime_error("the pipeline failed: " + description);
}

// A 300 s note of noise, 64 kbit/s mono AAC in MPEG-4 as the host records it, under a cache name.
const std::filesystem::path& notePath() {
    static QTemporaryDir folder;
    // If the initialiser throws, the static stays unset and the next call tries again.
    static const std::filesystem::path path = [] {
        if (!ensureGstreamer()) throw std::runtime_error("no GStreamer");
        const std::filesystem::path note =
            std::filesystem::path(folder.path().toStdString()) / (std::string(64, 'a') + ".attachment");
        // 3,000 buffers of 4,410 samples are 13,230,000 samples, which at 44,100 a second make 300
        // s.
        runPipeline("audiotestsrc wave=pink-noise volume=0.3 num-buffers=3000 samplesperbuffer=4410 ! "
                    "audio/x-raw,rate=44100,channels=1 ! voaacenc bitrate=64000 ! mp4mux ! filesink location=\"" +
                    note.string() + "\"");
        return note;
    }();
    return path;
}

void BM_Levels(benchmark::State& state) {
    const std::filesystem::path& note = notePath();
    GstLevelsDecoder decoder;
    // Stays false, so the read is never asked to stop early.
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        const std::vector<std::uint8_t> levels = voice::readVoiceNoteLevels(note, kNoteMs, cancel, decoder);
        // A result of another length marks the run as failed instead of reporting a misleadingly
        // short time.
        if (levels.size() != 48) state.SkipWithError("no levels");
        benchmark::DoNotOptimize(levels.data());
    }
}

// The same decode to the same PCM, into a sink that drops it.
void BM_RawDecode(benchmark::State& state) {
    const std::filesystem::path& note = notePath();
    for (auto _ : state) {
        // Building and tearing down the pipeline is part of each iteration. With sync=false the
        // sink doesn't wait for the clock, which would stretch the decode to the note's 300 s.
        runPipeline("filesrc location=\"" + note.string() +
                    "\" ! qtdemux ! avdec_aac ! audioconvert ! audio/x-raw,format=S16LE,layout=interleaved ! "
                    "fakesink sync=false");
    }
}

BENCHMARK(BM_Levels)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawDecode)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace trivalo::host
