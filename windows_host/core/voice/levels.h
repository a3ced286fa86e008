#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trivalo::host::voice {

inline constexpr int kLevelCount = 48;
inline constexpr std::int32_t kMaxLevelsDurationMs = 300'000;
inline constexpr std::int64_t kMaxLevelsFileBytes = 10'485'760;
// A decode may run past the stated duration a little, never past this (100-ns units, 301 s).
inline constexpr std::int64_t kMaxDecodedTime = 3'010'000'000;
inline constexpr std::chrono::seconds kLevelsDeadline{12};

// The decoded stream's layout as the decoder reports it; only 16-bit PCM of 8–96 kHz in one or
// two channels is read.
struct PcmFormat {
    bool pcm = false;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;

    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// One read of the decoder. A read may bring no sample (the decoder had nothing yet) and still
// change the format or end the stream.
struct DecodedRead {
    bool formatChanged = false;
    bool endOfStream = false;
    // Present when a sample came: its start (100-ns units; negative counts as 0) and its
    // interleaved little-endian 16-bit frames, valid until the next read.
    std::optional<std::int64_t> sampleTime;
    std::span<const std::uint8_t> bytes;
};

// An opened voice note, decoded to PCM. Reads are synchronous and run on the levels worker.
class DecodedStream {
public:
    virtual ~DecodedStream() = default;
    virtual PcmFormat format() const = 0;
    // None when the decoder failed.
    virtual std::optional<DecodedRead> read() = 0;
};

// Opens a cached voice note for decoding: the file must hold an AAC audio stream; the output
// asked for is 16-bit PCM at the stream's own rate and channels. None when any of that fails.
class LevelsDecoder {
public:
    virtual ~LevelsDecoder() = default;
    virtual std::unique_ptr<DecodedStream> open(const std::filesystem::path& file) = 0;
};

// The time the levels deadline is measured on.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

MonotonicClock& steadyClock();

// True for an absolute path to a file of the app's attachment cache: 64 lower-case hexadecimal
// digits and ".attachment". On Windows the root must also be a drive, so UNC and device paths
// are refused.
bool isCachedAttachmentPath(const std::filesystem::path& path);

// The 48 loudness levels (0..255) of a cached voice note, or empty when none can be produced:
// a bad request, a missing, linked or oversized file, a file that is not AAC, a decoder
// failure, a malformed buffer, more than 301 s of audio, no audio at all, the 12 s deadline, or
// `cancel` (read before every decoder read). Never throws for bad input.
std::vector<std::uint8_t> readVoiceNoteLevels(const std::filesystem::path& path, std::int32_t durationMs,
                                              const std::atomic<bool>& cancel, LevelsDecoder& decoder,
                                              const MonotonicClock& clock = steadyClock());

}  // namespace trivalo::host::voice
