/*
 * Runs a GStreamer pipeline that demuxes and decodes one file, and hands the PCM out buffer by
 * buffer with times in units of 100 ns. The demuxer creates its pads only while it runs, so its
 * link to the decoder is made in a callback on the streaming thread, which reports back through
 * DemuxState. GstDecodedStream::open pulls one sample ahead to learn the format; the first read
 * hands out that sample and later reads pull from the sink.
 */
#include "gst_levels_decoder.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <utility>

namespace trivalo::host {
namespace {

// Each read waits at most this long for the decoder, so cancellation and the deadline are
// looked at between waits.
constexpr GstClockTime kPullWait = 100 * GST_MSECOND;
// Opening includes the container's first parse; a file that takes longer is not worth a waveform.
constexpr GstClockTime kOpenWait = 5 * GST_SECOND;

// Linked from the demuxer's streaming thread; read from the worker after the pipeline stops.
struct DemuxState {
    GstElement* decoder = nullptr;
    std::atomic<bool> audioSeen{false};
    // Also set when the first audio pad is AAC but will not link, so it stands for a stream that
    // cannot be decoded here.
    std::atomic<bool> notAac{false};
};

// MP3 shares the name audio/mpeg but carries mpegversion 1, so the name alone is not enough.
bool isAac(GstCaps* caps) {
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    int version = 0;
    return gst_structure_has_name(structure, "audio/mpeg") && gst_structure_get_int(structure, "mpegversion", &version) &&
           version == 4;
}

void onDemuxPad(GstElement*, GstPad* pad, gpointer data) {
    auto* state = static_cast<DemuxState*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // The pad may not have settled its caps yet; the query then gives what it could carry. Either
    // call returns a reference, released at the end.
    if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    const bool audio = g_str_has_prefix(gst_structure_get_name(structure), "audio/");
    // Only the first audio stream counts; the others stay unlinked and are skipped.
    if (audio && !state->audioSeen.exchange(true)) {
        if (isAac(caps)) {
            GstPad* sink = gst_element_get_static_pad(state->decoder, "sink");
            if (gst_pad_link(pad, sink) != GST_PAD_LINK_OK) state->notAac = true;
            gst_object_unref(sink);
        } else {
            state->notAac = true;
        }
    }
    gst_caps_unref(caps);
}

// Null caps, or caps that are not raw audio, give a default format. Other sample formats report
// their own width, so F32LE gives 32.
voice::PcmFormat formatOf(GstCaps* caps) {
    GstAudioInfo info;
    if (caps == nullptr || !gst_audio_info_from_caps(&info, caps)) return {};
    const bool s16 = GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16LE &&
                     GST_AUDIO_INFO_LAYOUT(&info) == GST_AUDIO_LAYOUT_INTERLEAVED;
    return {s16, GST_AUDIO_INFO_RATE(&info), GST_AUDIO_INFO_CHANNELS(&info), s16 ? 16 : GST_AUDIO_INFO_WIDTH(&info)};
}

class GstDecodedStream final : public voice::DecodedStream {
public:
    // The mapped buffer goes before the sample that owns it. The change to NULL stops the
    // streaming threads, so no callback can touch _demux once the members are destroyed, and
    // GStreamer requires it before the last unref.
    ~GstDecodedStream() override {
        if (_first != nullptr) gst_sample_unref(_first);
        release();
        if (_caps != nullptr) gst_caps_unref(_caps);
        if (_pipeline != nullptr) {
            gst_element_set_state(_pipeline, GST_STATE_NULL);
            gst_object_unref(_pipeline);
        }
    }

    bool open(const std::filesystem::path& file) {
        _pipeline = gst_pipeline_new(nullptr);
        GstElement* source = gst_element_factory_make("filesrc", nullptr);
        GstElement* demux = gst_element_factory_make("qtdemux", nullptr);
        GstElement* decoder = gst_element_factory_make("avdec_aac", nullptr);
        if (decoder == nullptr) decoder = gst_element_factory_make("faad", nullptr);
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (_pipeline == nullptr || source == nullptr || demux == nullptr || decoder == nullptr || convert == nullptr ||
            sink == nullptr) {
            for (GstElement* element : {source, demux, decoder, convert, sink}) {
                if (element != nullptr) gst_object_unref(element);
            }
            return false;
        }
        gst_bin_add_many(GST_BIN(_pipeline), source, demux, decoder, convert, sink, nullptr);
        g_object_set(source, "location", file.c_str(), nullptr);
        GstCaps* pcm = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
        // Decoding runs ahead of the reads by a bounded queue; the clock is not followed.
        g_object_set(sink, "caps", pcm, "sync", FALSE, "max-buffers", 64u, nullptr);
        gst_caps_unref(pcm);
        _sink = GST_APP_SINK(sink);
        if (!gst_element_link(source, demux) || !gst_element_link_many(decoder, convert, sink, nullptr)) return false;
        _demux.decoder = decoder;
        // Connected before the pipeline starts so no pad is missed. The callback keeps the address
        // of _demux, so this object must not move while the pipeline lives.
        g_signal_connect(demux, "pad-added", G_CALLBACK(onDemuxPad), &_demux);

        if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
        GstState state = GST_STATE_NULL;
        // Running out of time is not a failure here: the call returns ASYNC and the pull below
        // waits up to 5 s more, so open can take about 10 s.
        if (gst_element_get_state(_pipeline, &state, nullptr, kOpenWait) == GST_STATE_CHANGE_FAILURE) return false;
        if (_demux.notAac || failed()) return false;
        // The format is known once the first decoded buffer reached the sink.
        _first = gst_app_sink_try_pull_sample(_sink, kOpenWait);
        // A file that ends without a sample still opens, with the default format, and the first
        // read reports the end; a timeout or an error refuses it.
        if (_first == nullptr) return gst_app_sink_is_eos(_sink) && !_demux.notAac && !failed();
        _format = formatOf(gst_sample_get_caps(_first));
        _caps = gst_caps_ref(gst_sample_get_caps(_first));
        return true;
    }

    voice::PcmFormat format() const override { return _format; }

    // nullopt means failure; a read with neither bytes nor endOfStream means nothing came within
    // 100 ms, so ask again. Each call first gives up the buffer behind the previous read, so its
    // bytes must be used before then.
    std::optional<voice::DecodedRead> read() override {
        release();
        GstSample* sample = _first != nullptr ? std::exchange(_first, nullptr) : gst_app_sink_try_pull_sample(_sink, kPullWait);
        voice::DecodedRead read;
        if (sample == nullptr) {
            // Looked at only when no sample came, so audio decoded before an error is still
            // delivered.
            if (_demux.notAac || failed()) return std::nullopt;
            read.endOfStream = gst_app_sink_is_eos(_sink);
            return read;
        }
        _sample = sample;
        GstCaps* caps = gst_sample_get_caps(sample);
        if (caps != nullptr && (_caps == nullptr || !gst_caps_is_equal(caps, _caps))) {
            if (_caps != nullptr) gst_caps_unref(_caps);
            _caps = gst_caps_ref(caps);
            const voice::PcmFormat format = formatOf(caps);
            read.formatChanged = format != _format;
            _format = format;
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer == nullptr || !gst_buffer_map(buffer, &_map, GST_MAP_READ)) return std::nullopt;
        _mapped = buffer;
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        // A buffer without a time follows the one before it.
        const std::int64_t time = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<std::int64_t>(pts / 100) : _next;
        if (_format.sampleRate > 0 && _format.channels > 0) {
            const auto frames = static_cast<std::int64_t>(_map.size) / (2 * _format.channels);
            // For 4096 bytes of stereo at 48000 Hz: 4096 / (2 * 2) = 1024 frames, and 1024 *
            // 10,000,000 / 48000 = 213,333 units, about 21.3 ms.
            _next = time + frames * 10'000'000 / _format.sampleRate;
        }
        read.sampleTime = time;
        read.bytes = {_map.data, _map.size};
        read.endOfStream = false;
        return read;
    }

private:
    // Takes the first error off the bus and drops the messages before it, so the same error is not
    // reported twice.
    bool failed() const {
        GstBus* bus = gst_element_get_bus(_pipeline);
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (message == nullptr) return false;
        gst_message_unref(message);
        return true;
    }

    void release() {
        if (_mapped != nullptr) gst_buffer_unmap(_mapped, &_map);
        _mapped = nullptr;
        if (_sample != nullptr) gst_sample_unref(_sample);
        _sample = nullptr;
    }

    GstElement* _pipeline = nullptr;
    GstAppSink* _sink = nullptr;
    DemuxState _demux;
    GstSample* _first = nullptr;
    GstSample* _sample = nullptr;
    GstBuffer* _mapped = nullptr;
    GstMapInfo _map{};
    GstCaps* _caps = nullptr;
    voice::PcmFormat _format;
    std::int64_t _next = 0;
};

}  // namespace

// The result is kept, so a failed start is not tried again; callers that arrive during the first
// start wait for it.
bool ensureGstreamer() {
    static const bool started = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error != nullptr) g_error_free(error);
        return ok;
    }();
    return started;
}

std::unique_ptr<voice::DecodedStream> GstLevelsDecoder::open(const std::filesystem::path& file) {
    if (!ensureGstreamer()) return nullptr;
    auto stream = std::make_unique<GstDecodedStream>();
    if (!stream->open(file)) return nullptr;
    return stream;
}

}  // namespace trivalo::host
