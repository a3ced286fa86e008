#pragma once

#include "error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::host::voice {

// Where captured samples go.
class PcmSink {
public:
    virtual void write(const int16_t* samples, std::size_t count) = 0;

protected:
    ~PcmSink() = default;
};

// What one pump of the microphone saw.
struct Captured {
    // Samples handed to the sink.
    std::size_t samples = 0;
    // The device had no room left since the last pump: audio was lost, the note would have a gap.
    bool overrun = false;
};

// The default capture device, 44.1 kHz mono 16-bit, polled by the window's pump so that no
// device callback runs on another thread. Failures are `Error`s.
class Microphone {
public:
    virtual ~Microphone() = default;
    // Opens the device and starts capture: "busy" when open already, "permission_denied" when
    // the system refuses the application the device, "audio_unavailable" otherwise.
    virtual void start() = 0;
    // Moves what was captured since the last pump to `sink`.
    virtual Captured pump(PcmSink& sink) = 0;
    // Stops the device, moves what it still holds to `sink`, closes. "no_recording" when closed.
    virtual void stop(PcmSink& sink) = 0;
    // Stops and releases the device; safe when closed.
    virtual void close() = 0;
};

// The platform's AAC encoder writing one MPEG-4 file. Times are media times (100-ns units).
class AacWriter {
public:
    virtual ~AacWriter() = default;
    virtual void write(const int16_t* samples, std::size_t count, int64_t time, int64_t duration) = 0;
    // Completes the file. Destroying the writer without finishing abandons it.
    virtual void finish() = 0;
};

// What a finished file holds, as the platform reads it back.
struct NoteMedia {
    int audioStreams = 0;
    int videoStreams = 0;
    // The first audio stream is AAC.
    bool aac = false;
    // 100-ns units; none when the container does not tell.
    std::optional<uint64_t> duration;
};

// The platform's media services for recording.
class Encoding {
public:
    virtual ~Encoding() = default;
    // Starts the media framework for a session, before its first recording; stopping it again is
    // left to the destructor. Failure: "audio_unavailable".
    virtual void startUp() = 0;
    // Creates `path` and begins writing it: 64 kbit/s AAC-LC, mono, 44.1 kHz, raw payload.
    // Failure: "recording_failed".
    virtual std::unique_ptr<AacWriter> createWriter(const std::filesystem::path& path) = 0;
    // Reads the streams and duration of a finished file. Any failure: "too_short".
    virtual NoteMedia measure(const std::filesystem::path& path) = 0;
};

// A running preview of a finished note; destroying it stops playback. It never touches the file.
class PreviewPlayer {
public:
    virtual ~PreviewPlayer() = default;
};

// Creates preview players. `ended` is called at most once, on the window's thread, never from
// inside `create` and never after the player was destroyed, when playback reached its end
// (false) or failed (true). The call may destroy the player.
class PlayerFactory {
public:
    virtual ~PlayerFactory() = default;
    // Starts playing at once. Failure: "playback_failed".
    virtual std::unique_ptr<PreviewPlayer> create(const std::filesystem::path& path,
                                                  std::function<void(bool failed)> ended) = 0;
};

}  // namespace trivalo::host::voice
