#pragma once

#include "pcm_sink.h"

#include <windows.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

namespace trivalo::host::win32 {

// The checked result of a finished note.
struct EncodedNote {
    uint32_t durationMs = 0;
    uint64_t size = 0;
};

// Encodes 44.1 kHz mono 16-bit PCM into 64 kbit/s AAC-LC in an MPEG-4 file through a Media
// Foundation sink writer. Media Foundation must be started by the caller.
class SinkWriterEncoder final : public PcmSink {
public:
    // The cap on samples: 299.5 s, so the finished note stays under the 300 s the app accepts.
    static constexpr uint64_t kSampleLimit = 13'207'950;

    // Creates the file and begins writing. Throws "recording_failed".
    explicit SinkWriterEncoder(std::wstring path);
    ~SinkWriterEncoder();

    SinkWriterEncoder(const SinkWriterEncoder&) = delete;
    SinkWriterEncoder& operator=(const SinkWriterEncoder&) = delete;

    // Samples beyond the cap are dropped. Throws "no_recording" after finish, "recording_failed".
    void write(const int16_t* samples, std::size_t count) override;
    bool limitReached() const { return _written >= kSampleLimit; }
    // Finalises the file and checks what landed on disk: "too_short" (nothing written, an empty
    // or unreadable file, no AAC stream, a video stream, no duration), "size_limit" (over
    // 10 MiB), "duration_limit" (over 300 s), "recording_failed".
    EncodedNote finish();

private:
    std::wstring _path;
    Microsoft::WRL::ComPtr<IMFSinkWriter> _writer;
    DWORD _stream = 0;
    uint64_t _written = 0;
};

// The note's length and size as read back from its file; throws as finish() does.
EncodedNote checkEncodedNote(const std::wstring& path);

}  // namespace trivalo::host::win32
