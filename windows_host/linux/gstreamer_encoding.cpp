/*
 * Encodes mono 16-bit PCM into an MP4 file and reads a file's streams and length back. A
 * GStreamerAacWriter serves one note: its constructor starts the pipeline, write queues samples,
 * and finish ends the stream and waits until the file is complete. Encoding runs on GStreamer's
 * threads, so an error there reaches the caller through the bus, at a later write or in finish.
 * startUp has to succeed first, because the rest uses GStreamer without starting it.
 */
#include "gstreamer_encoding.h"

#include "voice/audio_format.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <string>

namespace trivalo::host {
namespace {

// How long the muxer may take to write out a note's index; a 300 s note needs a fraction of it.
constexpr GstClockTime kFinishTimeout = 20 * GST_SECOND;
constexpr GstClockTime kMeasureTimeout = 10 * GST_SECOND;
constexpr int kBitrate = 64'000;

// Owns one GObject reference.
template <typename T>
struct Ref {
    T* object = nullptr;
    explicit Ref(T* taken = nullptr) : object(taken) {}
    ~Ref() {
        if (object != nullptr) g_object_unref(object);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

[[noreturn]] void failRecording() { throw voice::Error("recording_failed"); }

class GStreamerAacWriter final : public voice::AacWriter {
public:
    explicit GStreamerAacWriter(const std::filesystem::path& path)
        : _pipeline(gst_pipeline_new("voice-note")), _bus(gst_element_get_bus(_pipeline.get())) {
        GstElement* source = gst_element_factory_make("appsrc", "source");
        GstElement* encoder = gst_element_factory_make("voaacenc", nullptr);
        GstElement* muxer = gst_element_factory_make("mp4mux", nullptr);
        GstElement* file = gst_element_factory_make("filesink", nullptr);
        if (!_pipeline || source == nullptr || encoder == nullptr || muxer == nullptr || file == nullptr) {
            for (GstElement* element : {source, encoder, muxer, file}) {
                // New elements carry a floating reference; sinking it first makes it an ordinary
                // one that can be dropped.
                if (element != nullptr) gst_object_unref(gst_object_ref_sink(element));
            }
            failRecording();
        }
        gst_bin_add_many(GST_BIN(_pipeline.get()), source, encoder, muxer, file, nullptr);
        if (!gst_element_link_many(source, encoder, muxer, file, nullptr)) failRecording();
        _source = GST_APP_SRC(source);

        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                            "interleaved", "rate", G_TYPE_INT, int(voice::kSampleRate), "channels",
                                            G_TYPE_INT, 1, nullptr);
        // The note is written as fast as the pump hands samples over: no clock, nothing dropped,
        // and a queue without limit, so a write never blocks the window's thread; the encoder
        // runs many times faster than speech, and finishing waits for it to drain.
        g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "max-bytes", guint64(0),
                     "block", FALSE, nullptr);
        gst_caps_unref(caps);
        g_object_set(encoder, "bitrate", kBitrate, nullptr);
        g_object_set(file, "location", path.c_str(), "sync", FALSE, nullptr);

        if (gst_element_set_state(_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // The destructor does not run when a constructor throws, so the pipeline is stopped
            // here before _pipeline releases it.
            gst_element_set_state(_pipeline.get(), GST_STATE_NULL);
            failRecording();
        }
    }

    // A note dropped before finish gets no end of stream, so mp4mux has not written its index and
    // the file left behind is not playable.
    ~GStreamerAacWriter() override { gst_element_set_state(_pipeline.get(), GST_STATE_NULL); }

    // Times come in units of 100 ns and GStreamer counts in ns: a time of 200,000 becomes
    // 20,000,000 ns, which is 20 ms. The samples are copied, so the caller may reuse them at once.
    void write(const int16_t* samples, std::size_t count, int64_t time, int64_t duration) override {
        if (hasFailed()) failRecording();
        GstBuffer* buffer = gst_buffer_new_memdup(samples, count * voice::kBytesPerSample);
        GST_BUFFER_PTS(buffer) = GstClockTime(time) * 100;
        GST_BUFFER_DURATION(buffer) = GstClockTime(duration) * 100;
        // The push takes the buffer over even when it is refused, so it is not released here.
        if (gst_app_src_push_buffer(_source, buffer) != GST_FLOW_OK) failRecording();
    }

    void finish() override {
        if (gst_app_src_end_of_stream(_source) != GST_FLOW_OK) failRecording();
        // End of stream travels behind the queued samples, and its message comes once it has
        // reached the file sink, after the index. A null message means the 20 s ran out.
        GstMessage* message = gst_bus_timed_pop_filtered(
            _bus.get(), kFinishTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool finished = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message != nullptr) gst_message_unref(message);
        // Stopping closes the file, so it is complete on return; it comes before the throw so that
        // a failed note is stopped too.
        gst_element_set_state(_pipeline.get(), GST_STATE_NULL);
        if (!finished) failRecording();
    }

private:
    bool hasFailed() {
        GstMessage* error = gst_bus_pop_filtered(_bus.get(), GST_MESSAGE_ERROR);
        if (error == nullptr) return false;
        gst_message_unref(error);
        return true;
    }

    Ref<GstElement> _pipeline;
    Ref<GstBus> _bus;
    GstAppSrc* _source = nullptr;  // held by the pipeline
};

// Null, empty and ANY caps have no structure to read and count as not AAC.
bool isAac(GstCaps* caps) {
    if (caps == nullptr || gst_caps_get_size(caps) == 0) return false;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    int version = 0;
    return gst_structure_has_name(structure, "audio/mpeg") && gst_structure_get_int(structure, "mpegversion", &version) &&
           version == 4;
}

}  // namespace

void GStreamerEncoding::startUp() {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        if (error != nullptr) g_error_free(error);
        throw voice::Error("audio_unavailable");
    }
}

std::unique_ptr<voice::AacWriter> GStreamerEncoding::createWriter(const std::filesystem::path& path) {
    return std::make_unique<GStreamerAacWriter>(path);
}

// Blocks for up to 10 s while the file is examined. Each failure throws too_short, also when the
// file cannot be read or takes too long.
voice::NoteMedia GStreamerEncoding::measure(const std::filesystem::path& path) {
    GError* error = nullptr;
    Ref<GstDiscoverer> discoverer(gst_discoverer_new(kMeasureTimeout, &error));
    if (!discoverer) {
        if (error != nullptr) g_error_free(error);
        throw voice::Error("too_short");
    }
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    if (uri == nullptr) throw voice::Error("too_short");
    Ref<GstDiscovererInfo> info(gst_discoverer_discover_uri(discoverer.get(), uri, &error));
    g_free(uri);
    // The discoverer can return info and set an error together, so the error is freed either way
    // and the result decides.
    if (error != nullptr) g_error_free(error);
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK) throw voice::Error("too_short");

    voice::NoteMedia media;
    GList* audio = gst_discoverer_info_get_audio_streams(info.get());
    GList* video = gst_discoverer_info_get_video_streams(info.get());
    media.audioStreams = static_cast<int>(g_list_length(audio));
    media.videoStreams = static_cast<int>(g_list_length(video));
    // Only the first audio stream is tested for AAC; the counts tell the caller whether there are
    // more.
    if (audio != nullptr) {
        GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audio->data));
        media.aac = isAac(caps);
        if (caps != nullptr) gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(audio);
    gst_discoverer_stream_info_list_free(video);
    const GstClockTime duration = gst_discoverer_info_get_duration(info.get());
    // From ns to units of 100 ns, so 3 s becomes 30,000,000; an unknown length leaves the field as
    // NoteMedia sets it.
    if (GST_CLOCK_TIME_IS_VALID(duration)) media.duration = duration / 100;
    return media;
}

}  // namespace trivalo::host
