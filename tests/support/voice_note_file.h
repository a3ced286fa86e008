#pragma once

#include <gst/gst.h>

#include <string>

namespace trivalo::testing {

// Writes `seconds` of a 440 Hz tone (or silence at volume 0) as AAC in MPEG-4, as a recorded note
// is; false when GStreamer could not write it. Tests that use it link PkgConfig::TRIVALO_GSTREAMER.
inline bool writeVoiceNoteFile(const std::string& path, double seconds, double volume = 0.5, int channels = 1) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    const int buffers = static_cast<int>(seconds * 10);
    const std::string description =
        "audiotestsrc wave=" + std::string(volume > 0 ? "sine" : "silence") + " freq=440 volume=" +
        std::to_string(volume) + " num-buffers=" + std::to_string(buffers) +
        " samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=" + std::to_string(channels) +
        " ! voaacenc bitrate=64000 ! mp4mux ! filesink location=\"" + path + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    if (pipeline == nullptr) return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool written = done != nullptr && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done != nullptr) gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return written;
}

}  // namespace trivalo::testing
