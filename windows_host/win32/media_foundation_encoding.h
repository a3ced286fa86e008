#pragma once

#include "voice/media.h"

namespace trivalo::host::win32 {

// Voice-note encoding through Media Foundation: a sink writer makes 64 kbit/s AAC-LC in an
// MPEG-4 file, and a source reader measures the finished file. Media Foundation is started at
// the session's first recording and shut down with this object.
class MediaFoundationEncoding final : public voice::Encoding {
public:
    MediaFoundationEncoding() = default;
    ~MediaFoundationEncoding() override;

    MediaFoundationEncoding(const MediaFoundationEncoding&) = delete;
    MediaFoundationEncoding& operator=(const MediaFoundationEncoding&) = delete;

    void startUp() override;
    std::unique_ptr<voice::AacWriter> createWriter(const std::filesystem::path& path) override;
    voice::NoteMedia measure(const std::filesystem::path& path) override;

private:
    bool _started = false;
};

}  // namespace trivalo::host::win32
