/*
 * Encodes the samples of one voice note through a platform writer and checks the resulting file.
 * The writer lives from construction until finish, and its presence is what tells an open note
 * from a finished one. checkNoteFile judges the file on disk, not the sample count, so the
 * returned Recording carries measured values.
 */
#include "note_encoder.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace trivalo::host::voice {

VoiceNoteEncoder::VoiceNoteEncoder(Encoding& encoding, std::filesystem::path path)
    : _encoding(encoding), _path(std::move(path)), _writer(encoding.createWriter(_path)) {
    if (!_writer) throw Error("recording_failed");
}

void VoiceNoteEncoder::write(const int16_t* samples, std::size_t count) {
    if (!_writer) throw Error("no_recording");
    // The subtraction cannot wrap: _written grows by at most what is left, so it never passes
    // kSampleLimit.
    const uint64_t kept = std::min<uint64_t>(count, kSampleLimit - _written);
    if (kept == 0) return;
    const int64_t time = sampleTime(_written);
    // The duration is the difference of two absolute times, so each chunk ends where the next
    // begins and rounding does not add up.
    _writer->write(samples, static_cast<std::size_t>(kept), time, sampleTime(_written + kept) - time);
    _written += kept;
}

Recording VoiceNoteEncoder::finish() {
    if (!_writer) throw Error("no_recording");
    if (_written == 0) throw Error("too_short");
    // Moving the writer out first marks the note as finished even when the calls below throw.
    const std::unique_ptr<AacWriter> writer = std::move(_writer);
    writer->finish();
    return checkNoteFile(_encoding, _path);
}

Recording checkNoteFile(Encoding& encoding, const std::filesystem::path& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0) throw Error("too_short");
    if (size > kMaxNoteBytes) throw Error("size_limit");

    NoteMedia media;
    try {
        media = encoding.measure(path);
    } catch (...) {
        throw Error("too_short");
    }
    if (media.audioStreams != 1 || !media.aac || media.videoStreams != 0 || !media.duration) {
        throw Error("too_short");
    }
    const uint64_t durationMs = *media.duration / (kMediaTicksPerSecond / 1000);
    if (durationMs == 0) throw Error("too_short");
    if (durationMs > kMaxNoteMs) throw Error("duration_limit");
    return {path, static_cast<uint32_t>(durationMs), size};
}

}  // namespace trivalo::host::voice
