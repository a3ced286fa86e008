/*
 * Turns captured samples into a finished AAC note and verifies the file afterwards. The
 * constructor describes both ends of the sink writer and begins writing, write wraps each block in
 * a timed sample, and finish closes the file and hands its path to checkEncodedNote. _written
 * drives the timestamps and the cap, while _writer tells whether the recording is still open.
 */
#include "sink_writer_encoder.h"

#include "media_failure.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>

#include <algorithm>
#include <cstring>

using Microsoft::WRL::ComPtr;

namespace trivalo::host::win32 {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kMaxBytes = 10'485'760;
constexpr uint64_t kMaxDurationMs = 300'000;
// 8000 bytes are 64 kbit each second, so a note at the sample cap holds about 2.4 MB of audio, far
// below kMaxBytes.
constexpr UINT32 kAacBytesPerSecond = 8000;
// AAC-LC at level 2: the level that covers mono 44.1 kHz.
constexpr UINT32 kAacProfileLevel = 0x29;

// 100-ns units from the first sample, so consecutive samples never drift by rounding.
LONGLONG sampleTime(uint64_t samples) { return static_cast<LONGLONG>(samples * 10'000'000ULL / kRate); }

// Builds the part both ends share: the AAC output and the PCM input must agree on mono at kRate,
// since nothing here asks for resampling or mixing.
ComPtr<IMFMediaType> audioType(const GUID& subtype) {
    ComPtr<IMFMediaType> type;
    check(MFCreateMediaType(&type), "recording_failed");
    check(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio), "recording_failed");
    check(type->SetGUID(MF_MT_SUBTYPE, subtype), "recording_failed");
    check(type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 1), "recording_failed");
    check(type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, kRate), "recording_failed");
    check(type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16), "recording_failed");
    return type;
}

}  // namespace

SinkWriterEncoder::SinkWriterEncoder(std::wstring path) : _path(std::move(path)) {
    ComPtr<IMFMediaType> output = audioType(MFAudioFormat_AAC);
    check(output->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kAacBytesPerSecond), "recording_failed");
    check(output->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 0), "recording_failed");
    check(output->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, kAacProfileLevel), "recording_failed");

    ComPtr<IMFAttributes> attributes;
    check(MFCreateAttributes(&attributes, 2), "recording_failed");
    check(attributes->SetGUID(MF_TRANSCODE_CONTAINERTYPE, MFTranscodeContainerType_MPEG4), "recording_failed");
    // The pump hands samples as they come; the writer must not hold the window's thread.
    check(attributes->SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING, TRUE), "recording_failed");

    check(MFCreateSinkWriterFromURL(_path.c_str(), nullptr, attributes.Get(), &_writer), "recording_failed");
    // AddStream yields the index that SetInputMediaType and WriteSample need, and the input type
    // must be set before BeginWriting.
    check(_writer->AddStream(output.Get(), &_stream), "recording_failed");

    ComPtr<IMFMediaType> input = audioType(MFAudioFormat_PCM);
    // One 16-bit channel takes 2 bytes per frame, hence 88,200 bytes per second below.
    check(input->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 2), "recording_failed");
    check(input->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kRate * 2), "recording_failed");
    check(input->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE), "recording_failed");
    check(_writer->SetInputMediaType(_stream, input.Get(), nullptr), "recording_failed");
    check(_writer->BeginWriting(), "recording_failed");
}

// Released without finalising: an abandoned note's file is deleted by its owner.
SinkWriterEncoder::~SinkWriterEncoder() = default;

void SinkWriterEncoder::write(const int16_t* samples, std::size_t count) {
    if (!_writer) throw MediaFailure("no_recording", E_FAIL);
    // The inner min keeps the unsigned subtraction from wrapping. With 13,207,900 samples written,
    // a block of 441 keeps its first 50; after that, blocks return without writing anything.
    const uint64_t kept = std::min<uint64_t>(count, kSampleLimit - std::min(_written, kSampleLimit));
    if (kept == 0) return;
    const DWORD bytes = static_cast<DWORD>(kept * sizeof(int16_t));

    ComPtr<IMFMediaBuffer> buffer;
    check(MFCreateMemoryBuffer(bytes, &buffer), "recording_failed");
    BYTE* data = nullptr;
    check(buffer->Lock(&data, nullptr, nullptr), "recording_failed");
    // The samples are copied, so the caller may reuse its block as soon as write returns.
    std::memcpy(data, samples, bytes);
    buffer->Unlock();
    // A new buffer has a current length of 0, and the sample would count as empty without this.
    check(buffer->SetCurrentLength(bytes), "recording_failed");

    ComPtr<IMFSample> sample;
    check(MFCreateSample(&sample), "recording_failed");
    check(sample->AddBuffer(buffer.Get()), "recording_failed");
    const LONGLONG start = sampleTime(_written);
    check(sample->SetSampleTime(start), "recording_failed");
    // The duration is the difference of two rounded positions, so each sample ends exactly where
    // the next starts. Single-sample blocks would start at 0, 226 and 453 and last 226, then 227
    // units.
    check(sample->SetSampleDuration(sampleTime(_written + kept) - start), "recording_failed");
    check(_writer->WriteSample(_stream, sample.Get()), "recording_failed");
    // Counted only after WriteSample succeeded, so a block that failed moves neither the clock nor
    // the cap.
    _written += kept;
}

EncodedNote SinkWriterEncoder::finish() {
    if (!_writer) throw MediaFailure("no_recording", E_FAIL);
    if (_written == 0) throw MediaFailure("too_short", E_FAIL);
    const HRESULT finalized = _writer->Finalize();
    // Released before the result is checked: the file is let go before it is read back, and even
    // after a failed Finalize any further write or finish throws "no_recording".
    _writer.Reset();
    check(finalized, "recording_failed");
    return checkEncodedNote(_path);
}

// Looks at the size first, which needs no decoder, and opens the file through Media Foundation
// only when that passes. Media Foundation must still be running.
EncodedNote checkEncodedNote(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA file{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &file)) {
        throw MediaFailure("too_short", HRESULT_FROM_WIN32(GetLastError()));
    }
    const uint64_t size = (static_cast<uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
    if (size == 0) throw MediaFailure("too_short", E_FAIL);
    if (size > kMaxBytes) throw MediaFailure("size_limit", E_FAIL);

    ComPtr<IMFSourceReader> reader;
    check(MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader), "too_short");
    ComPtr<IMFMediaType> native;
    check(reader->GetNativeMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), 0, &native), "too_short");
    GUID subtype{};
    check(native->GetGUID(MF_MT_SUBTYPE, &subtype), "too_short");
    if (subtype != MFAudioFormat_AAC) throw MediaFailure("too_short", E_FAIL);
    ComPtr<IMFMediaType> video;
    // Failure is the expected outcome here: success means the file has a video stream.
    if (SUCCEEDED(reader->GetNativeMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), 0, &video))) {
        throw MediaFailure("too_short", E_FAIL);
    }
    PROPVARIANT duration;
    PropVariantInit(&duration);
    const HRESULT read = reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE),
                                                          MF_PD_DURATION, &duration);
    const bool unsigned64 = SUCCEEDED(read) && duration.vt == VT_UI8;
    // The value is copied out before PropVariantClear resets the variant.
    const uint64_t hundredNs = unsigned64 ? duration.uhVal.QuadPart : 0;
    PropVariantClear(&duration);
    // The read can succeed with another type; E_FAIL then stands in, so the exception never
    // carries a success code.
    if (!unsigned64) throw MediaFailure("too_short", FAILED(read) ? read : E_FAIL);
    // Rounds down: 9,999 units, just under a millisecond, become 0 and are refused, while exactly
    // 300,000 ms still passes.
    const uint64_t durationMs = hundredNs / 10'000;
    if (durationMs == 0) throw MediaFailure("too_short", E_FAIL);
    if (durationMs > kMaxDurationMs) throw MediaFailure("duration_limit", E_FAIL);
    return {static_cast<uint32_t>(durationMs), size};
}

}  // namespace trivalo::host::win32
