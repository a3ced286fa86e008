#pragma once

#include "voice/levels.h"

namespace trivalo::host {

// Decodes a cached voice note with GStreamer: the file's MPEG-4 container, its first audio
// stream (which must be AAC) through an AAC decoder, to interleaved 16-bit PCM at the stream's
// own rate and channels, pulled synchronously from an app sink.
class GstLevelsDecoder final : public voice::LevelsDecoder {
public:
    std::unique_ptr<voice::DecodedStream> open(const std::filesystem::path& file) override;
};

// Starts GStreamer once per process; false when it cannot start.
bool ensureGstreamer();

}  // namespace trivalo::host
