#pragma once

#include <cstdint>

namespace trivalo::host::voice {

// Every note is captured and encoded as 16-bit signed mono PCM at 44.1 kHz.
inline constexpr uint32_t kSampleRate = 44'100;
inline constexpr uint32_t kBytesPerSample = 2;

// 299.5 s of samples: the encoder drops the rest, so a finished note stays under the 300 s the
// app accepts even after the container's own rounding.
inline constexpr uint64_t kSampleLimit = 13'207'950;
// The same limit on the wall clock, for a device that delivers fewer samples than it should.
inline constexpr int64_t kRecordingLimitMs = 299'500;

// What a finished file may be.
inline constexpr uint64_t kMaxNoteBytes = 10'485'760;
inline constexpr uint32_t kMaxNoteMs = 300'000;

// Media times count 100-ns units.
inline constexpr int64_t kMediaTicksPerSecond = 10'000'000;

// The media time of sample `n`. Each chunk's time and duration come from the count of samples
// before and after it, so rounding never accumulates over a long note.
constexpr int64_t sampleTime(uint64_t n) {
    return static_cast<int64_t>(n * static_cast<uint64_t>(kMediaTicksPerSecond) / kSampleRate);
}

}  // namespace trivalo::host::voice
