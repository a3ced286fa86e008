/*
 * Feeds scripted decoder output to the levels reader and compares the 48 levels it returns, or the
 * empty result it gives on refusal. A test fills a ScriptedDecoder with steps; the stream it opens
 * replays one step per read and counts the reads back into the decoder. Sample times are in 100 ns
 * ticks, durations in milliseconds. Expected levels are worked by hand or come from a slow
 * frame-by-frame rule, and a hand-moved clock makes the deadline exact. The reader must accept the
 * path before it decodes, so CacheFile supplies one that passes.
 */
#include "voice/levels.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace trivalo::host::voice {
namespace {

namespace fs = std::filesystem;

// The accepted shape is 64 lower-case hexadecimal digits plus this suffix, 75 characters in all.
// The path test departs from it one detail at a time.
const std::string kCacheName = std::string(64, 'a') + ".attachment";

// One scripted read of the fake decoder.
struct Step {
    // The sample time has no default, so a step must say whether its read brings a sample. The
    // remaining arguments default to a good read in an unchanged format.
    Step(std::vector<std::int16_t> samples, std::optional<std::int64_t> time, bool endOfStream = false,
         bool fails = false, std::optional<PcmFormat> newFormat = std::nullopt, std::size_t trimBytes = 0)
        : samples(std::move(samples)), time(time), endOfStream(endOfStream), fails(fails), newFormat(newFormat),
          trimBytes(trimBytes) {}

    std::vector<std::int16_t> samples;  // interleaved
    std::optional<std::int64_t> time;   // none: the read brings no sample
    bool endOfStream;
    bool fails;
    std::optional<PcmFormat> newFormat;
    std::size_t trimBytes;  // cut from the end, to make a torn frame
};

// One frame lasts 1,250 ticks, a whole number, so the hand-worked cases have no rounding in their
// frame times.
constexpr PcmFormat kMono8k{true, 8'000, 1, 16};

class ScriptedStream final : public DecodedStream {
public:
    // The counter is the decoder's own, taken by reference, so a test can still read it once the
    // stream is destroyed.
    ScriptedStream(PcmFormat format, std::vector<Step> steps, std::function<void(int)> onRead, int& reads)
        : _format(format), _steps(std::move(steps)), _onRead(std::move(onRead)), _reads(reads) {}

    PcmFormat format() const override { return _format; }
    std::optional<DecodedRead> read() override {
        // Counted before the step is looked at, so failing reads and reads past the script count
        // too. The hook then runs inside the read: what it changes is seen by the reader only
        // after this read returns.
        const int index = _reads++;
        if (_onRead) _onRead(index);
        // A script that runs out ends the stream without a sample, so a reader that asks again
        // gets an end and not an index out of range.
        if (index >= static_cast<int>(_steps.size())) return DecodedRead{false, true, std::nullopt, {}};
        const Step& step = _steps[index];
        if (step.fails) return std::nullopt;
        DecodedRead read;
        read.endOfStream = step.endOfStream;
        if (step.newFormat) {
            // The format is replaced before the samples are handed over: the bytes of this same
            // read are already in the new format.
            _format = *step.newFormat;
            read.formatChanged = true;
        }
        if (step.time) {
            _bytes.resize(step.samples.size() * 2);
            if (!step.samples.empty()) std::memcpy(_bytes.data(), step.samples.data(), _bytes.size());
            // Cutting happens after the copy. For 8,000 stereo samples the 16,000 bytes less 2
            // leave 15,998, which is not a multiple of the 4-byte frame. A step must not trim more
            // than it holds, or the unsigned size wraps.
            _bytes.resize(_bytes.size() - step.trimBytes);
            read.sampleTime = step.time;
            // The read carries a view into the member buffer, valid until the next read refills
            // it; a local buffer would be gone on return.
            read.bytes = _bytes;
        }
        return read;
    }

private:
    PcmFormat _format;
    std::vector<Step> _steps;
    std::function<void(int)> _onRead;
    int& _reads;
    std::vector<std::uint8_t> _bytes;
};

class ScriptedDecoder final : public LevelsDecoder {
public:
    // Format, steps and hook are copied into the stream at open, so they must be set before the
    // reader is called.
    PcmFormat format = kMono8k;
    std::vector<Step> steps;
    std::function<void(int)> onRead;
    bool opens = true;
    int reads = 0;
    int opened = 0;

    std::unique_ptr<DecodedStream> open(const fs::path&) override {
        // Counted even when opening is refused, so zero means the reader gave up before it reached
        // the decoder.
        ++opened;
        if (!opens) return nullptr;
        return std::make_unique<ScriptedStream>(format, steps, onRead, reads);
    }
};

class ManualClock final : public MonotonicClock {
public:
    std::chrono::steady_clock::time_point at{};
    std::chrono::steady_clock::time_point now() const override { return at; }
};

// A cache file that passes the file checks; the decoder never reads its bytes.
struct CacheFile {
    // The path is built from the directory, so the directory must stay declared first; the file is
    // written once both exist. The folder is removed along with this object.
    CacheFile() { std::ofstream(path) << "aac"; }
    QTemporaryDir dir;
    fs::path path = fs::path(dir.path().toStdString()) / kCacheName;
};

std::vector<std::uint8_t> levelsOf(ScriptedDecoder& decoder, std::int32_t durationMs = 48,
                                   const MonotonicClock& clock = steadyClock()) {
    // One file serves all calls, since the scripted decoder ignores its content. With the default
    // 48 ms a bin is exactly 1 ms wide.
    static CacheFile file;
    std::atomic<bool> cancel{false};
    return readVoiceNoteLevels(file.path, durationMs, cancel, decoder, clock);
}

// The literal rule, one frame at a time: what the grouped loop must agree with.
std::vector<std::uint8_t> referenceLevels(const std::vector<std::pair<std::int64_t, std::vector<std::int16_t>>>& chunks,
                                          int rate, int channels, std::int64_t durationMs) {
    std::array<std::int64_t, 48> peaks{};
    // The duration in ticks, the unit of the sample times: 48 ms is 480,000.
    const std::int64_t d = durationMs * 10'000;
    for (const auto& [time, samples] : chunks) {
        for (std::size_t i = 0; i < samples.size() / channels; ++i) {
            const std::int64_t t = time + static_cast<std::int64_t>(i) * 10'000'000 / rate;
            // Frame 100 at 8 kHz starts at tick 125,000, and 125,000 * 48 / 480,000 gives bin 12.
            // Audio at or past the duration is held in bin 47. Times must not be negative here, as
            // nothing clamps them from below.
            const auto bin = std::min<std::int64_t>(t * 48 / d, 47);
            for (int c = 0; c < channels; ++c) {
                // Widened before abs, so -32768 yields 32768, one more than 16 bits can hold. The
                // channels share a bin and the loudest one wins.
                peaks[bin] = std::max<std::int64_t>(peaks[bin], std::abs(std::int64_t{samples[i * channels + c]}));
            }
        }
    }
    std::vector<std::uint8_t> levels;
    // Adding half the divisor rounds to the nearest level: 64 gives 32,704 / 32,768 = 0, while 65
    // gives 32,959 / 32,768 = 1. The largest peak, 32,768, gives 255, so the cast cannot overflow.
    for (const std::int64_t peak : peaks) levels.push_back(static_cast<std::uint8_t>((peak * 255 + 16'384) / 32'768));
    return levels;
}

std::vector<std::uint8_t> oneLevelAt(int bin, std::uint8_t level) {
    std::vector<std::uint8_t> levels(48, 0);
    levels[bin] = level;
    return levels;
}

// 48 ms at 8 kHz: each bin is 1 ms, eight frames.
std::vector<std::int16_t> spikeAt(int frame, std::int16_t value, int frames = 384, int channels = 1, int channel = 0) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames * channels), 0);
    // Samples are interleaved by channel: frame 300 on channel 1 of 2 is index 601.
    samples[static_cast<std::size_t>(frame * channels + channel)] = value;
    return samples;
}

TEST(VoiceLevelsTest, PeaksLandInTheirBinsAndRoundToLevels) {
    // The spike's frame picks the bin and its size the level. Frame 7 starts at tick 8,750 and
    // stays in bin 0, frame 8 at 10,000 opens bin 1. For audio past the end, 480,000 + 200 * 1,250
    // = 730,000 would be bin 73 and lands in 47; its peak of 1,000 gives 271,384 / 32,768 = 8.
    const struct Case {
        const char* what;
        PcmFormat format;
        std::vector<Step> steps;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"silence", kMono8k, {{std::vector<std::int16_t>(384, 0), 0, true}}, std::vector<std::uint8_t>(48, 0)},
        {"-32768 counts as 32768", kMono8k, {{spikeAt(100, -32768), 0, true}}, oneLevelAt(12, 255)},
        {"32767 rounds to 255", kMono8k, {{spikeAt(100, 32767), 0, true}}, oneLevelAt(12, 255)},
        {"peak 64 rounds down to 0", kMono8k, {{spikeAt(100, 64), 0, true}}, oneLevelAt(12, 0)},
        {"peak 65 rounds up to 1", kMono8k, {{spikeAt(100, -65), 0, true}}, oneLevelAt(12, 1)},
        {"last frame of a bin", kMono8k, {{spikeAt(7, 16384), 0, true}}, oneLevelAt(0, 128)},
        {"first frame of the next bin", kMono8k, {{spikeAt(8, 16384), 0, true}}, oneLevelAt(1, 128)},
        {"audio past the duration counts in the last bin", kMono8k,
         {{std::vector<std::int16_t>(384, 0), 0}, {spikeAt(200, 1000), 480'000, true}}, oneLevelAt(47, 8)},
        {"a negative sample time counts as 0", kMono8k, {{spikeAt(0, 9000), -5'000'000, true}}, oneLevelAt(0, 70)},
        {"the second channel of stereo", {true, 8'000, 2, 16}, {{spikeAt(300, -20000, 384, 2, 1), 0, true}},
         oneLevelAt(37, 156)},
        {"a read without a sample, then the end", kMono8k,
         {{spikeAt(16, 300), 0}, {{}, std::nullopt}, {{}, std::nullopt, true}}, oneLevelAt(2, 2)},
        {"the rate changes mid-stream", kMono8k,
         {{std::vector<std::int16_t>(8, 0), 0}, {spikeAt(4, 4000, 16), 10'000, true, false, PcmFormat{true, 16'000, 1, 16}}},
         oneLevelAt(1, 31)},
    };
    for (const Case& c : cases) {
        ScriptedDecoder decoder;
        decoder.format = c.format;
        decoder.steps = c.steps;
        EXPECT_EQ(levelsOf(decoder), c.expected) << c.what;
    }
}

// Rates whose frame times do not fall on bin edges, chunks that start off the grid and durations
// that do not divide by 48: the bins must match the rule applied frame by frame.
TEST(VoiceLevelsTest, GroupedBinsMatchTheFrameByFrameRule) {
    const struct Case {
        int rate;
        int channels;
        std::int32_t durationMs;
        int chunkFrames;
        std::int64_t firstTime;
    } cases[] = {
        {44'100, 1, 1'000, 1'024, 0},  {22'050, 2, 777, 941, 12'345}, {11'025, 1, 301, 333, 7},
        {48'000, 2, 2'001, 1'024, 0},  {96'000, 1, 13, 97, 3},        {8'000, 1, 1, 5, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::int64_t, std::vector<std::int16_t>>> chunks;
        std::vector<Step> steps;
        // A fixed seed per case makes the noise the same on every run, so a mismatch can be
        // reproduced. The unsigned arithmetic below wraps by definition.
        std::uint32_t seed = static_cast<std::uint32_t>(c.rate + c.durationMs);
        std::int64_t time = c.firstTime;
        // One chunk more than the duration needs, so that some audio runs past the end and the
        // last bin's clamp is compared too. In the 1 ms case that is 8 + 5 = 13 frames, sent as
        // three chunks.
        const std::int64_t frames = std::int64_t{c.durationMs} * c.rate / 1000 + c.chunkFrames;
        for (std::int64_t done = 0; done < frames; done += c.chunkFrames) {
            std::vector<std::int16_t> samples(static_cast<std::size_t>(c.chunkFrames * c.channels));
            for (std::int16_t& sample : samples) {
                seed = seed * 1'103'515'245u + 12'345u;
                sample = static_cast<std::int16_t>(seed >> 16);
            }
            chunks.emplace_back(time, samples);
            steps.push_back({samples, time, done + c.chunkFrames >= frames});
            // The division truncates: 1,024 frames at 44,100 Hz advance the time by 232,199 ticks
            // and drop the fraction. Both sides get the same rounded times, so they must agree
            // exactly.
            time += std::int64_t{c.chunkFrames} * 10'000'000 / c.rate;
        }
        ScriptedDecoder decoder;
        decoder.format = {true, c.rate, c.channels, 16};
        decoder.steps = steps;
        EXPECT_EQ(levelsOf(decoder, c.durationMs), referenceLevels(chunks, c.rate, c.channels, c.durationMs))
            << c.rate << " Hz, " << c.channels << " channels, " << c.durationMs << " ms";
    }
}

TEST(VoiceLevelsTest, StreamsThatGiveNoLevels) {
    // One second at 8 kHz, loud enough to give levels other than 0; an empty result therefore
    // comes from the refusal and not from silence.
    const std::vector<std::int16_t> second(8'000, 100);
    const auto longStream = [&](int seconds) {
        std::vector<Step> steps;
        for (int s = 0; s < seconds; ++s) steps.push_back({second, std::int64_t{s} * 10'000'000, s + 1 == seconds});
        return steps;
    };
    // Apart from the first case, the decoder opens; what refuses the stream is its format, a read
    // or its length. The start time 3,010,000,001 is a single tick past 301 s.
    const struct Case {
        const char* what;
        PcmFormat format;
        std::vector<Step> steps;
        bool opens = true;
    } cases[] = {
        {"the decoder cannot open the file", kMono8k, {{second, 0, true}}, false},
        {"not PCM", {false, 8'000, 1, 16}, {{second, 0, true}}},
        {"24-bit", {true, 8'000, 1, 24}, {{second, 0, true}}},
        {"three channels", {true, 8'000, 3, 16}, {{second, 0, true}}},
        {"below 8 kHz", {true, 7'999, 1, 16}, {{second, 0, true}}},
        {"above 96 kHz", {true, 96'001, 1, 16}, {{second, 0, true}}},
        {"a format change to 24-bit", kMono8k, {{second, 0}, {second, 10'000'000, true, false, PcmFormat{true, 8'000, 1, 24}}}},
        {"a failing read", kMono8k, {{second, 0}, {{}, std::nullopt, false, true}}},
        {"a torn frame", {true, 8'000, 2, 16}, {{second, 0, true, false, std::nullopt, 2}}},
        {"the end before any audio", kMono8k, {{{}, std::nullopt, true}}},
        {"more than 301 s decoded", kMono8k, longStream(302)},
        {"a sample that starts past 301 s", kMono8k, {{second, 3'010'000'001, true}}},
    };
    for (const Case& c : cases) {
        ScriptedDecoder decoder;
        decoder.format = c.format;
        decoder.steps = c.steps;
        decoder.opens = c.opens;
        // 300,000 ms is the longest duration the reader takes, so the duration itself is not what
        // refuses these streams.
        EXPECT_TRUE(levelsOf(decoder, 300'000).empty()) << c.what;
    }
    // The other side of the limit: 301 one-second chunks pass where 302 do not.
    ScriptedDecoder exactlyCapped;
    exactlyCapped.steps = longStream(301);
    EXPECT_EQ(levelsOf(exactlyCapped, 300'000).size(), 48u) << "301 s of audio is still read";
}

TEST(VoiceLevelsTest, CancelAndDeadlineStopBeforeTheNextRead) {
    // No step ends the stream, and 40 are more than either limit lets through, so the script
    // cannot run out before the reader stops.
    const std::vector<Step> endless(40, Step{std::vector<std::int16_t>(80, 500), 0});

    ScriptedDecoder cancelled;
    cancelled.steps = endless;
    CacheFile file;
    std::atomic<bool> cancel{false};
    // The flag is raised during the third read. That read still completes, and the check ahead of
    // the fourth one stops the loop.
    cancelled.onRead = [&](int index) {
        if (index == 2) cancel = true;
    };
    EXPECT_TRUE(readVoiceNoteLevels(file.path, 48, cancel, cancelled).empty());
    EXPECT_EQ(cancelled.reads, 3) << "the flag is read before each read";

    ManualClock clock;
    // Time moves only inside a read: the thirteenth starts with 12 s elapsed and leaves 13 s,
    // which is past the limit.
    const auto secondPerRead = [&](int) { clock.at += std::chrono::seconds(1); };
    ScriptedDecoder late;
    late.steps = endless;
    late.onRead = secondPerRead;
    EXPECT_TRUE(levelsOf(late, 48, clock).empty());
    EXPECT_EQ(late.reads, 13) << "a read still starts exactly at 12 s, none after";

    ScriptedDecoder inTime;
    // Eleven reads end the stream after 11 s. The clock is not set back after the case above, so
    // this passes only if the limit counts from the start of the call.
    inTime.steps = std::vector<Step>(11, Step{std::vector<std::int16_t>(80, 500), 0});
    inTime.steps.back().endOfStream = true;
    inTime.onRead = secondPerRead;
    EXPECT_EQ(levelsOf(inTime, 48, clock).size(), 48u);
}

TEST(VoiceLevelsTest, OnlyCachedVoiceNoteFilesAreRead) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const auto write = [&](const std::string& name, std::uintmax_t size) {
        const fs::path path = root / name;
        // The temporary stream closes at the end of this statement, before the file is resized.
        std::ofstream(path) << "";
        fs::resize_file(path, size);
        return path;
    };
    const fs::path good = write(kCacheName, 10);
    // The folder and the link have well-formed names, so only the kind of entry can refuse them.
    fs::create_directory(root / (std::string(64, 'b') + ".attachment"));
    fs::create_symlink(good, root / (std::string(64, 'c') + ".attachment"));
    write(std::string(64, 'd') + ".attachment", 0);
    write(std::string(64, 'e') + ".attachment", 10'485'760);
    // 10 MiB is 10,485,760 bytes; this one is a byte larger than the file before it.
    write(std::string(64, 'f') + ".attachment", 10'485'761);
    // From here on the size is acceptable and the name is wrong in one respect: case, length,
    // digit or suffix.
    write(std::string(63, 'a') + "A.attachment", 10);
    write(std::string(63, 'a') + ".attachment", 10);
    write(std::string(65, 'a') + ".attachment", 10);
    write(std::string(63, 'a') + "g.attachment", 10);
    write(std::string(64, 'a') + ".attachmenx", 10);

    const struct Case {
        const char* what;
        fs::path path;
        std::int32_t durationMs;
        bool read;
    } cases[] = {
        {"a cached note", good, 48, true},
        {"300,000 ms", good, 300'000, true},
        {"1 ms", good, 1, true},
        {"0 ms", good, 0, false},
        {"300,001 ms", good, 300'001, false},
        {"negative", good, -1, false},
        {"a relative path", fs::path(kCacheName), 48, false},
        {"a folder", root / (std::string(64, 'b') + ".attachment"), 48, false},
        {"a link to a cached note", root / (std::string(64, 'c') + ".attachment"), 48, false},
        {"an empty file", root / (std::string(64, 'd') + ".attachment"), 48, false},
        {"exactly 10 MiB", root / (std::string(64, 'e') + ".attachment"), 48, true},
        {"one byte over 10 MiB", root / (std::string(64, 'f') + ".attachment"), 48, false},
        {"an upper-case digit", root / (std::string(63, 'a') + "A.attachment"), 48, false},
        {"74 characters", root / (std::string(63, 'a') + ".attachment"), 48, false},
        {"76 characters", root / (std::string(65, 'a') + ".attachment"), 48, false},
        {"not hexadecimal", root / (std::string(63, 'a') + "g.attachment"), 48, false},
        {"another suffix", root / (std::string(64, 'a') + ".attachmenx"), 48, false},
        {"missing", root / (std::string(64, '0') + ".attachment"), 48, false},
    };
    for (const Case& c : cases) {
        ScriptedDecoder decoder;
        // A peak of 7 rounds to level 0, so acceptance shows in the number of levels and not in
        // their values.
        decoder.steps = {{std::vector<std::int16_t>(8, 7), 0, true}};
        std::atomic<bool> cancel{false};
        const std::vector<std::uint8_t> levels = readVoiceNoteLevels(c.path, c.durationMs, cancel, decoder);
        EXPECT_EQ(levels.size(), c.read ? 48u : 0u) << c.what;
        // An empty result could also come from a failed decode; the open count shows that a
        // refused path never got that far.
        EXPECT_EQ(decoder.opened, c.read ? 1 : 0) << "refused before decoding: " << c.what;
    }
}

}  // namespace
}  // namespace trivalo::host::voice
