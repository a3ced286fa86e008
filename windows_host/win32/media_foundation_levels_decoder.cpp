#include "media_foundation_levels_decoder.h"

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <objbase.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace trivalo::host::win32 {
namespace {

constexpr DWORD kFirstAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

// COM and Media Foundation for the calling thread, as long as the stream lives.
class MediaThread {
public:
    MediaThread() {
        _com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        _media = _com && SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL));
    }
    ~MediaThread() {
        if (_media) MFShutdown();
        if (_com) CoUninitialize();
    }
    MediaThread(const MediaThread&) = delete;
    MediaThread& operator=(const MediaThread&) = delete;

    bool ready() const { return _media; }

private:
    bool _com = false;
    bool _media = false;
};

voice::PcmFormat currentFormat(IMFSourceReader& reader) {
    voice::PcmFormat format;
    ComPtr<IMFMediaType> current;
    GUID subtype{};
    UINT32 rate = 0, channels = 0, bits = 0;
    if (FAILED(reader.GetCurrentMediaType(kFirstAudio, &current)) || FAILED(current->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        FAILED(current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
        FAILED(current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
        FAILED(current->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits))) {
        return format;
    }
    format.pcm = subtype == MFAudioFormat_PCM;
    format.sampleRate = static_cast<int>(rate);
    format.channels = static_cast<int>(channels);
    format.bitsPerSample = static_cast<int>(bits);
    return format;
}

class SourceReaderStream final : public voice::DecodedStream {
public:
    SourceReaderStream(std::unique_ptr<MediaThread> media, ComPtr<IMFSourceReader> reader)
        : _media(std::move(media)), _reader(std::move(reader)) {}
    // The reader goes before Media Foundation and COM are ended.
    ~SourceReaderStream() override {
        unlock();
        _reader.Reset();
    }

    voice::PcmFormat format() const override { return currentFormat(*_reader.Get()); }

    std::optional<voice::DecodedRead> read() override {
        unlock();
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        if (FAILED(_reader->ReadSample(kFirstAudio, 0, nullptr, &flags, &time, &sample)) ||
            (flags & MF_SOURCE_READERF_ERROR) != 0) {
            return std::nullopt;
        }
        voice::DecodedRead decoded;
        decoded.formatChanged = (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0;
        decoded.endOfStream = (flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0;
        if (sample) {
            BYTE* data = nullptr;
            DWORD length = 0;
            if (FAILED(sample->ConvertToContiguousBuffer(&_locked)) || FAILED(_locked->Lock(&data, nullptr, &length))) {
                _locked.Reset();
                return std::nullopt;
            }
            LONGLONG sampleTime = 0;
            if (FAILED(sample->GetSampleTime(&sampleTime))) sampleTime = time;
            decoded.sampleTime = sampleTime;
            decoded.bytes = {data, length};
        }
        return decoded;
    }

private:
    // The bytes of the last read stay valid until the next one.
    void unlock() {
        if (_locked) _locked->Unlock();
        _locked.Reset();
    }

    std::unique_ptr<MediaThread> _media;
    ComPtr<IMFSourceReader> _reader;
    ComPtr<IMFMediaBuffer> _locked;
};

}  // namespace

std::unique_ptr<voice::DecodedStream> MediaFoundationLevelsDecoder::open(const std::filesystem::path& file) {
    // The portable check sees through junctions and symbolic links here: a reparse point could
    // lead the read out of the cache, so it is refused before anything opens it.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return nullptr;
    }
    // Declared first, so that on every early return the objects below are released before it.
    auto media = std::make_unique<MediaThread>();
    if (!media->ready()) return nullptr;
    ComPtr<IMFByteStream> stream;
    if (FAILED(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, file.c_str(),
                            &stream))) {
        return nullptr;
    }
    QWORD length = 0;
    if (FAILED(stream->GetLength(&length)) || length == 0 ||
        length > static_cast<QWORD>(voice::kMaxLevelsFileBytes)) {
        return nullptr;
    }
    // The cache's file name says nothing of its content: tell the source what it reads.
    ComPtr<IMFAttributes> streamAttributes;
    if (SUCCEEDED(stream.As(&streamAttributes))) {
        streamAttributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, L"audio/mp4");
        streamAttributes->SetString(MF_BYTESTREAM_ORIGIN_NAME, L"nota.m4a");
    }
    ComPtr<IMFSourceReader> reader;
    if (FAILED(MFCreateSourceReaderFromByteStream(stream.Get(), nullptr, &reader))) return nullptr;

    ComPtr<IMFMediaType> native;
    GUID subtype{};
    if (FAILED(reader->GetNativeMediaType(kFirstAudio, 0, &native)) || FAILED(native->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        subtype != MFAudioFormat_AAC) {
        return nullptr;
    }
    // Rate and channels are the decoder's; only the sample format is asked for.
    ComPtr<IMFMediaType> pcm;
    if (FAILED(MFCreateMediaType(&pcm)) || FAILED(pcm->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) ||
        FAILED(pcm->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM)) ||
        FAILED(pcm->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)) ||
        FAILED(reader->SetCurrentMediaType(kFirstAudio, nullptr, pcm.Get()))) {
        return nullptr;
    }
    return std::make_unique<SourceReaderStream>(std::move(media), std::move(reader));
}

}  // namespace trivalo::host::win32
