/*
 * Encodes voice notes to AAC in an MP4 container through a Media Foundation sink writer, and reads
 * a note's streams and duration back through a source reader. A writer is fully configured and
 * started by its constructor, takes timed PCM blocks through write and is completed by a single
 * finish. Failed calls that go through check become voice::Error with a code for the stage.
 * startUp must come before writing or measuring, and the destructor balances it with MFShutdown.
 */
#include "media_foundation_encoding.h"

#include "hresult_check.h"
#include "voice/audio_format.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <cstring>
#include <limits>

using Microsoft::WRL::ComPtr;

namespace trivalo::host::win32 {
namespace {

// 8000 bytes per second is 64 kbit/s, so a one-minute note holds about 480,000 bytes of audio.
constexpr UINT32 kAacBytesPerSecond = 8000;
// AAC-LC at level 2: the level that covers mono 44.1 kHz.
constexpr UINT32 kAacProfileLevel = 0x29;
// Cast because the reader's methods take the stream index as a DWORD, and this constant is a
// special selector rather than a real index.
constexpr DWORD kFirstAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

// Base for both the AAC output and the PCM input, so the channel count and sample rate agree on
// the two sides of the encoder.
ComPtr<IMFMediaType> audioType(const GUID& subtype) {
    ComPtr<IMFMediaType> type;
    check(MFCreateMediaType(&type), "recording_failed");
    check(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio), "recording_failed");
    check(type->SetGUID(MF_MT_SUBTYPE, subtype), "recording_failed");
    check(type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 1), "recording_failed");
    check(type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, voice::kSampleRate), "recording_failed");
    check(type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16), "recording_failed");
    return type;
}

class SinkWriterAacWriter final : public voice::AacWriter {
public:
    explicit SinkWriterAacWriter(const std::filesystem::path& path) {
        ComPtr<IMFMediaType> output = audioType(MFAudioFormat_AAC);
        check(output->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kAacBytesPerSecond), "recording_failed");
        // Payload type 0 is raw AAC without ADTS headers, the form an MP4 track holds.
        check(output->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 0), "recording_failed");
        check(output->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, kAacProfileLevel), "recording_failed");

        ComPtr<IMFAttributes> attributes;
        check(MFCreateAttributes(&attributes, 2), "recording_failed");
        check(attributes->SetGUID(MF_TRANSCODE_CONTAINERTYPE, MFTranscodeContainerType_MPEG4), "recording_failed");
        // The pump hands samples over as they come; the writer must never hold the window's thread.
        check(attributes->SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING, TRUE), "recording_failed");

        check(MFCreateSinkWriterFromURL(path.c_str(), nullptr, attributes.Get(), &_writer), "recording_failed");
        // AddStream fills in the stream index that SetInputMediaType and every WriteSample need.
        check(_writer->AddStream(output.Get(), &_stream), "recording_failed");

        ComPtr<IMFMediaType> input = audioType(MFAudioFormat_PCM);
        check(input->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, voice::kBytesPerSample), "recording_failed");
        // At 44.1 kHz with 2-byte samples this comes to 88,200 bytes per second.
        check(input->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, voice::kSampleRate * voice::kBytesPerSample),
              "recording_failed");
        check(input->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE), "recording_failed");
        // The input is PCM and the stream AAC, so the sink writer looks for an encoder here; the
        // call fails when none can convert between the two types.
        check(_writer->SetInputMediaType(_stream, input.Get(), nullptr), "recording_failed");
        check(_writer->BeginWriting(), "recording_failed");
    }

    // Media Foundation counts time and duration in units of 100 ns, so 4410 samples at 44.1 kHz
    // last 1,000,000 units.
    void write(const int16_t* samples, std::size_t count, int64_t time, int64_t duration) override {
        if (!_writer) throw voice::Error("no_recording");
        // Checked before the multiplication, because the byte count must fit a 32-bit DWORD: with
        // 2-byte samples the limit is 2,147,483,647 samples.
        if (count > std::numeric_limits<DWORD>::max() / voice::kBytesPerSample) throw voice::Error("recording_failed");
        const DWORD bytes = static_cast<DWORD>(count * voice::kBytesPerSample);
        ComPtr<IMFMediaBuffer> buffer;
        check(MFCreateMemoryBuffer(bytes, &buffer), "recording_failed");
        BYTE* data = nullptr;
        check(buffer->Lock(&data, nullptr, nullptr), "recording_failed");
        std::memcpy(data, samples, bytes);
        buffer->Unlock();
        // A new buffer reports a current length of zero whatever was copied into it, so without
        // this the sample would carry no audio.
        check(buffer->SetCurrentLength(bytes), "recording_failed");

        ComPtr<IMFSample> sample;
        check(MFCreateSample(&sample), "recording_failed");
        check(sample->AddBuffer(buffer.Get()), "recording_failed");
        check(sample->SetSampleTime(time), "recording_failed");
        check(sample->SetSampleDuration(duration), "recording_failed");
        check(_writer->WriteSample(_stream, sample.Get()), "recording_failed");
    }

    void finish() override {
        if (!_writer) throw voice::Error("no_recording");
        // Moved out before finalising, so the writer is given up even when Finalize fails; a later
        // write or second finish throws no_recording.
        const ComPtr<IMFSinkWriter> writer = std::move(_writer);
        check(writer->Finalize(), "recording_failed");
    }

private:
    // Released unfinalised when the note is abandoned; its owner deletes the file.
    ComPtr<IMFSinkWriter> _writer;
    DWORD _stream = 0;
};

// Asks for stream 0, 1, 2 and so on until the reader reports an invalid stream number, which is
// the normal end of the count. Only the first native type of each stream is examined.
int countStreams(IMFSourceReader& reader, const GUID& major) {
    int count = 0;
    for (DWORD index = 0;; ++index) {
        ComPtr<IMFMediaType> type;
        const HRESULT found = reader.GetNativeMediaType(index, 0, &type);
        if (found == MF_E_INVALIDSTREAMNUMBER) return count;
        check(found, "too_short");
        GUID kind{};
        check(type->GetGUID(MF_MT_MAJOR_TYPE, &kind), "too_short");
        if (kind == major) ++count;
    }
}

}  // namespace

MediaFoundationEncoding::~MediaFoundationEncoding() {
    if (_started) MFShutdown();
}

void MediaFoundationEncoding::startUp() {
    // Repeated calls must not start Media Foundation again, as the destructor shuts it down only
    // once. The flag is set after a successful start, so a failed one is not balanced by a
    // shutdown and can be tried again.
    if (_started) return;
    check(MFStartup(MF_VERSION, MFSTARTUP_FULL), "audio_unavailable");
    _started = true;
}

std::unique_ptr<voice::AacWriter> MediaFoundationEncoding::createWriter(const std::filesystem::path& path) {
    return std::make_unique<SinkWriterAacWriter>(path);
}

voice::NoteMedia MediaFoundationEncoding::measure(const std::filesystem::path& path) {
    ComPtr<IMFSourceReader> reader;
    // A file the reader cannot open is reported with the same code as one whose streams cannot be
    // read.
    check(MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader), "too_short");
    voice::NoteMedia media;
    media.audioStreams = countStreams(*reader.Get(), MFMediaType_Audio);
    media.videoStreams = countStreams(*reader.Get(), MFMediaType_Video);

    ComPtr<IMFMediaType> audio;
    GUID subtype{};
    // A file with no audio stream makes the first call fail, which gives false here instead of an
    // exception.
    media.aac = SUCCEEDED(reader->GetNativeMediaType(kFirstAudio, 0, &audio)) &&
                SUCCEEDED(audio->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFAudioFormat_AAC;

    PROPVARIANT duration;
    PropVariantInit(&duration);
    // The length is optional: when the attribute is missing or of another type, media.duration
    // keeps its initial value. It too is in 100 ns units, so 30,000,000 means three seconds.
    if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                   &duration)) &&
        duration.vt == VT_UI8) {
        media.duration = duration.uhVal.QuadPart;
    }
    PropVariantClear(&duration);
    return media;
}

}  // namespace trivalo::host::win32
