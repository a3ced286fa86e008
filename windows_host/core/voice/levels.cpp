/*
 * Reduces a cached voice note to 48 peak levels for display. The request, the path and the file
 * are checked before the decoder opens anything; then each read passes its frames to Peaks, which
 * sorts them by media time into equal slices of the stated duration. Any failure, cancellation or
 * exceeded limit discards the partial peaks and returns an empty vector. Silent audio is a valid
 * result of 48 zeros.
 */
#include "voice/levels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace trivalo::host::voice {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;  // 100-ns units
constexpr std::size_t kHexDigits = 64;
constexpr std::string_view kCacheSuffix = ".attachment";

class SteadyClock final : public MonotonicClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

// Passing this also guarantees a non-zero rate to divide by and frames of 2 or 4 bytes, which the
// reading code relies on.
bool acceptable(const PcmFormat& format) {
    return format.pcm && format.bitsPerSample == 16 && format.sampleRate >= 8'000 && format.sampleRate <= 96'000 &&
           (format.channels == 1 || format.channels == 2);
}

// Rounds up only for a non-negative a and a positive b: ceilDiv(10, 4) is 13 / 4 = 3.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The peaks of one read, kept across samples. Frames are grouped into runs that share a bin, so
// the per-frame work is a min/max the compiler can vectorise rather than two divisions.
class Peaks {
public:
    explicit Peaks(std::int64_t duration) : _duration(duration) {}

    // With a duration of 480,000,000 ticks a bin spans 10,000,000. At 8,000 Hz from time 0, the
    // first threshold is 10,000,000, so frames 0 to 7,999 go to bin 0 and the next run starts at
    // frame 8,000.
    void add(std::int64_t sampleTime, const std::uint8_t* bytes, std::int64_t frames, int channels, int rate) {
        std::int64_t frame = 0;
        while (frame < frames) {
            const std::int64_t t = sampleTime + frame * kTicksPerSecond / rate;
            // Audio past the stated duration is counted in the last bin instead of indexing beyond
            // the array.
            const int bin = static_cast<int>(std::min<std::int64_t>(t * kLevelCount / _duration, kLevelCount - 1));
            std::int64_t end = frames;
            if (bin < kLevelCount - 1) {
                // The first frame whose time reaches the next bin: t_i >= threshold holds exactly
                // when i * 10^7 >= (threshold - sampleTime) * rate.
                const std::int64_t threshold = ceilDiv((bin + 1) * _duration, kLevelCount);
                // The lower bound of frame + 1 makes every pass advance, so the loop ends.
                end = std::clamp(ceilDiv((threshold - sampleTime) * rate, kTicksPerSecond), frame + 1, frames);
            }
            _peaks[bin] = std::max(_peaks[bin], peakOf(bytes + frame * channels * 2, (end - frame) * channels));
            frame = end;
        }
    }

    std::vector<std::uint8_t> levels() const {
        std::vector<std::uint8_t> levels(kLevelCount);
        // Adding half the divisor rounds to nearest: a peak of 16,384 gives 128, and the largest,
        // 32,768, gives 255 and still fits the byte.
        for (int k = 0; k < kLevelCount; ++k) levels[k] = static_cast<std::uint8_t>((_peaks[k] * 255 + 16'384) / 32'768);
        return levels;
    }

private:
    // The largest magnitude among `count` samples; -32768 counts as 32768.
    static std::int32_t peakOf(const std::uint8_t* bytes, std::int64_t count) {
        std::int16_t low = 0;
        std::int16_t high = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            std::int16_t sample;
            // Copied because the byte buffer need not be aligned for 16-bit access.
            std::memcpy(&sample, bytes + i * 2, sizeof sample);
            low = std::min(low, sample);
            high = std::max(high, sample);
        }
        // Widened before negating, since 32,768 does not fit in 16 bits.
        return std::max<std::int32_t>(high, -static_cast<std::int32_t>(low));
    }

    std::int64_t _duration;
    std::array<std::int32_t, kLevelCount> _peaks{};
};

bool isPlainFileOfAllowedSize(const std::filesystem::path& path) {
    std::error_code error;
    // A link (the reparse point of other systems) is refused, not followed.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size >= 1 && size <= static_cast<std::uintmax_t>(kMaxLevelsFileBytes);
}

}  // namespace

MonotonicClock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

bool isCachedAttachmentPath(const std::filesystem::path& path) {
    if (!path.is_absolute()) return false;
#ifdef _WIN32
    // A drive such as "C:" is two characters long; a server or device root is longer.
    if (path.root_name().native().size() != 2) return false;
#endif
    const std::filesystem::path fileName = path.filename();
    const auto& name = fileName.native();
    if (name.size() != kHexDigits + kCacheSuffix.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::filesystem::path::value_type c = name[i];
        if (i < kHexDigits) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        } else if (c != static_cast<std::filesystem::path::value_type>(kCacheSuffix[i - kHexDigits])) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> readVoiceNoteLevels(const std::filesystem::path& path, std::int32_t durationMs,
                                              const std::atomic<bool>& cancel, LevelsDecoder& decoder,
                                              const MonotonicClock& clock) {
    // A zero duration would otherwise become a divisor in Peaks.
    if (durationMs < 1 || durationMs > kMaxLevelsDurationMs) return {};
    if (!isCachedAttachmentPath(path) || !isPlainFileOfAllowedSize(path)) return {};

    const std::unique_ptr<DecodedStream> stream = decoder.open(path);
    if (!stream) return {};
    PcmFormat format = stream->format();
    if (!acceptable(format)) return {};

    const auto deadline = clock.now() + kLevelsDeadline;
    Peaks peaks(std::int64_t{durationMs} * 10'000);
    std::int64_t decoded = 0;
    for (;;) {
        // Checked between reads only, so a read in progress is not interrupted.
        if (cancel.load() || clock.now() > deadline) return {};
        const std::optional<DecodedRead> read = stream->read();
        if (!read) return {};
        // Handled before the sample, so frames in the same read are measured with the new layout.
        if (read->formatChanged) {
            format = stream->format();
            if (!acceptable(format)) return {};
        }
        if (read->sampleTime) {
            const std::int64_t frameBytes = 2 * format.channels;
            const auto length = static_cast<std::int64_t>(read->bytes.size());
            if (length % frameBytes != 0) return {};
            const std::int64_t frames = length / frameBytes;
            // Rounded up so that any non-empty read counts: 1,024 frames at 44,100 Hz become
            // 232,200 ticks. The sum bounds the decoded audio even if sample times repeat.
            const std::int64_t chunk = ceilDiv(frames * kTicksPerSecond, format.sampleRate);
            // A negative time would give a negative bin index.
            const std::int64_t sampleTime = std::max<std::int64_t>(*read->sampleTime, 0);
            if (decoded + chunk > kMaxDecodedTime || sampleTime > kMaxDecodedTime) return {};
            peaks.add(sampleTime, read->bytes.data(), frames, format.channels, format.sampleRate);
            decoded += chunk;
        }
        // Tested last, because the final read may bring a sample together with the end.
        if (read->endOfStream) {
            if (decoded == 0) return {};
            return peaks.levels();
        }
    }
}

}  // namespace trivalo::host::voice
