#pragma once

#include "voice/media.h"

#include <filesystem>
#include <memory>

namespace trivalo::host {

// Voice notes through GStreamer: appsrc → voaacenc (64 kbit/s AAC-LC) → mp4mux → filesink, and
// the discoverer to read a finished file back.
class GStreamerEncoding final : public voice::Encoding {
public:
    void startUp() override;
    std::unique_ptr<voice::AacWriter> createWriter(const std::filesystem::path& path) override;
    voice::NoteMedia measure(const std::filesystem::path& path) override;
};

}  // namespace trivalo::host
