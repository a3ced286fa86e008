/*
 * Turns a cached voice note into 48 peak values from 0 to 255. The request is checked first; then
 * the reader is opened, switched from AAC to 16-bit PCM and drained sample by sample into one
 * array of peaks, which is scaled at the end. Times are in Media Foundation's 100-nanosecond
 * units, 10,000 to the millisecond. The object that holds COM and Media Foundation open is
 * declared before the reader and so destroyed after it on every return path; in the other order
 * the reader would be released after the shutdown.
 */
#include "source_reader_levels.h"

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <objbase.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>

using Microsoft::WRL::ComPtr;

namespace trivalo::host::win32 {
namespace {

constexpr int kBins = 48;
constexpr int32_t kMaxDurationMs = 300'000;
constexpr uint64_t kMaxBytes = 10'485'760;
// A little over the longest note, so a note at the limit is read whole.
constexpr LONGLONG kMaxDecoded = 3'010'000'000;
constexpr auto kBudget = std::chrono::seconds(12);
constexpr DWORD kFirstAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

// Only a local file named as the attachment cache names it: a drive path (no share or device
// path), 64 lower-case hexadecimal digits and ".attachment".
bool isCachedNotePath(const std::wstring& text) {
    const std::filesystem::path path(text);
    // C:\x has the two-unit root name "C:", while a share's root name is longer. is_absolute also
    // refuses C:x, which depends on the drive's current folder.
    if (!path.is_absolute() || path.root_name().native().size() != 2) return false;
    const std::wstring name = path.filename().native();
    constexpr std::wstring_view suffix = L".attachment";
    // 64 digits and the 11-unit suffix make exactly 75 units, so begin() + 64 below stays inside
    // the name.
    if (name.size() != 64 + suffix.size() || !name.ends_with(suffix)) return false;
    return std::all_of(name.begin(), name.begin() + 64,
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

bool isPlainFile(const std::wstring& path) {
    // The attributes are those of the entry itself, so a symbolic link is refused rather than
    // followed.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Both undone when the read ends, whichever way it ends.
class MediaThread {
public:
    MediaThread() {
        // S_FALSE, for a thread already in this kind of apartment, counts as success and needs its
        // own CoUninitialize. A thread in a single-threaded apartment fails here, and ready()
        // stays false.
        _com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        _mf = _com && SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL));
    }
    ~MediaThread() {
        if (_mf) MFShutdown();
        if (_com) CoUninitialize();
    }
    bool ready() const { return _mf; }

private:
    bool _com = false;
    bool _mf = false;
};

struct DecodedFormat {
    UINT32 rate = 0;
    UINT32 channels = 0;
};

bool readDecodedFormat(IMFSourceReader& reader, DecodedFormat& format) {
    ComPtr<IMFMediaType> current;
    if (FAILED(reader.GetCurrentMediaType(kFirstAudio, &current))) return false;
    GUID subtype{};
    UINT32 rate = 0, channels = 0, bits = 0;
    if (FAILED(current->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        FAILED(current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
        FAILED(current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
        FAILED(current->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits))) {
        return false;
    }
    // accumulate relies on these bounds: a non-zero rate and channel count keep its divisions
    // defined, and 16 bits match its int16_t view of the data.
    if (subtype != MFAudioFormat_PCM || rate < 8000 || rate > 96000 || channels < 1 || channels > 2 || bits != 16) {
        return false;
    }
    format = {rate, channels};
    return true;
}

ComPtr<IMFSourceReader> openReader(const std::wstring& path) {
    ComPtr<IMFByteStream> stream;
    if (FAILED(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, path.c_str(),
                            &stream))) {
        return nullptr;
    }
    QWORD length = 0;
    if (FAILED(stream->GetLength(&length)) || length == 0 || length > kMaxBytes) return nullptr;
    // The cache's name says nothing of the content: tell the source what it reads.
    ComPtr<IMFAttributes> streamAttributes;
    if (SUCCEEDED(stream.As(&streamAttributes))) {
        streamAttributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, L"audio/mp4");
        streamAttributes->SetString(MF_BYTESTREAM_ORIGIN_NAME, L"nota.m4a");
    }
    ComPtr<IMFSourceReader> reader;
    if (FAILED(MFCreateSourceReaderFromByteStream(stream.Get(), nullptr, &reader))) return nullptr;
    return reader;
}

bool requestPcm(IMFSourceReader& reader, DecodedFormat& format) {
    ComPtr<IMFMediaType> native;
    GUID subtype{};
    // The native type is tested before a decoder is requested, so other audio is refused even
    // where Windows could decode it.
    if (FAILED(reader.GetNativeMediaType(kFirstAudio, 0, &native)) || FAILED(native->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        subtype != MFAudioFormat_AAC) {
        return false;
    }
    ComPtr<IMFMediaType> pcm;
    // The request leaves rate and channel count open; readDecodedFormat then asks which ones the
    // reader settled on.
    if (FAILED(MFCreateMediaType(&pcm)) || FAILED(pcm->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) ||
        FAILED(pcm->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM)) || FAILED(pcm->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)) ||
        FAILED(reader.SetCurrentMediaType(kFirstAudio, nullptr, pcm.Get()))) {
        return false;
    }
    return readDecodedFormat(reader, format);
}

// Folds one decoded sample into the bins; false for a buffer that is not whole frames or audio
// that runs past the cap.
bool accumulate(IMFSample& sample, const DecodedFormat& format, LONGLONG duration, LONGLONG& decoded,
                std::array<int32_t, kBins>& peaks) {
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample.ConvertToContiguousBuffer(&buffer))) return false;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) return false;
    const DWORD frameBytes = 2 * format.channels;
    const uint64_t frames = length / frameBytes;
    // Rounded up to whole units: 1024 frames at 44,100 Hz last 232,199.5 units and count as
    // 232,200, so any sample with a frame makes decoded non-zero.
    const LONGLONG chunk = static_cast<LONGLONG>((frames * 10'000'000ULL + format.rate - 1) / format.rate);
    LONGLONG time = 0;
    if (FAILED(sample.GetSampleTime(&time)) || time < 0) time = 0;
    // Bounding the time as well as the total keeps t * kBins small: t stays within 6.02e9, and 48
    // times that is far inside 64 bits.
    const bool whole = length % frameBytes == 0 && decoded + chunk <= kMaxDecoded && time <= kMaxDecoded;
    if (whole) {
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        for (uint64_t i = 0; i < frames; ++i) {
            const LONGLONG t = time + static_cast<LONGLONG>(i * 10'000'000ULL / format.rate);
            // In a note of 10 s, a frame at 2.5 s gives 25,000,000 * 48 / 100,000,000 = bin 12.
            // Audio beyond the stated duration goes into the last bin.
            const int bin = static_cast<int>(std::min<LONGLONG>(t * kBins / duration, kBins - 1));
            for (UINT32 c = 0; c < format.channels; ++c) {
                // Widening comes before abs, because 32,768, the magnitude of the lowest sample,
                // does not fit in int16_t.
                peaks[bin] = std::max(peaks[bin], std::abs(static_cast<int32_t>(samples[i * format.channels + c])));
            }
        }
        decoded += chunk;
    }
    buffer->Unlock();
    return whole;
}

}  // namespace

std::vector<uint8_t> readVoiceNoteLevels(const std::wstring& path, int32_t durationMs,
                                         const std::atomic<bool>& cancel) {
    // The tests on the text and the number run before the disk is touched. A duration of at least
    // 1 ms also keeps the divisor in accumulate from being zero.
    if (!isCachedNotePath(path) || durationMs < 1 || durationMs > kMaxDurationMs || !isPlainFile(path)) return {};
    MediaThread media;
    if (!media.ready()) return {};
    ComPtr<IMFSourceReader> reader = openReader(path);
    DecodedFormat format;
    if (!reader || !requestPcm(*reader.Get(), format)) return {};

    const auto deadline = std::chrono::steady_clock::now() + kBudget;
    std::array<int32_t, kBins> peaks{};
    const LONGLONG duration = static_cast<LONGLONG>(durationMs) * 10'000;
    LONGLONG decoded = 0;
    for (;;) {
        if (cancel.load() || std::chrono::steady_clock::now() > deadline) return {};
        DWORD flags = 0;
        ComPtr<IMFSample> sample;
        if (FAILED(reader->ReadSample(kFirstAudio, 0, nullptr, &flags, nullptr, &sample)) ||
            (flags & MF_SOURCE_READERF_ERROR) != 0) {
            return {};
        }
        // A decoder may change its output midway; the frame size and rate must follow before the
        // sample is folded, or it would be split wrongly.
        if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0 && !readDecodedFormat(*reader.Get(), format)) {
            return {};
        }
        // ReadSample can succeed without a sample, at the end of the stream for instance, so null
        // is skipped and not treated as a failure.
        if (sample && !accumulate(*sample.Get(), format, duration, decoded, peaks)) return {};
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0) break;
    }
    // No decoded frame means no levels, whereas a silent note still yields 48 zeros.
    if (decoded == 0) return {};
    std::vector<uint8_t> levels(kBins);
    // Adding half the divisor rounds to nearest: a peak of 32,768 gives 255, 16,384 gives 128, and
    // 64 gives 0.
    for (int k = 0; k < kBins; ++k) levels[k] = static_cast<uint8_t>((peaks[k] * 255 + 16'384) / 32'768);
    return levels;
}

}  // namespace trivalo::host::win32
