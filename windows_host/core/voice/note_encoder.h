#pragma once

#include "audio_format.h"
#include "error.h"
#include "media.h"

#include <filesystem>
#include <memory>

namespace trivalo::host::voice {

// One note being encoded: caps it at kSampleLimit samples, stamps each chunk with its media
// time, and checks what landed on disk when it is finished.
class VoiceNoteEncoder final : public PcmSink {
public:
    // Creates the file through `encoding`. Failure: "recording_failed".
    VoiceNoteEncoder(Encoding& encoding, std::filesystem::path path);

    // Samples beyond the cap are dropped. "no_recording" once finished.
    void write(const int16_t* samples, std::size_t count) override;
    bool limitReached() const { return _written >= kSampleLimit; }
    uint64_t samplesWritten() const { return _written; }

    // Completes the file and checks it: "no_recording" when finished already, "too_short" (no
    // sample written, an empty or unreadable file, not exactly one AAC audio stream, a video
    // stream, no duration or less than 1 ms), "size_limit", "duration_limit", "recording_failed".
    Recording finish();

private:
    Encoding& _encoding;
    std::filesystem::path _path;
    std::unique_ptr<AacWriter> _writer;
    uint64_t _written = 0;
};

// Checks a finished note's file as `VoiceNoteEncoder::finish` does.
Recording checkNoteFile(Encoding& encoding, const std::filesystem::path& path);

}  // namespace trivalo::host::voice
