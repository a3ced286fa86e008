#pragma once

#include "clock.h"
#include "error.h"
#include "media.h"
#include "note_encoder.h"

#include "host_message.h"
#include "native_window.h"
#include "window_message_hook.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trivalo::host::voice {

inline constexpr uint32_t kPumpTimerId = kVoicePumpTimerId;
inline constexpr int kPumpIntervalMs = 20;
// A device that delivers nothing for longer than this is gone.
inline constexpr int64_t kCaptureStallMs = 2'000;

// Host-to-app calls of the session, with the note id and a reason where there is one.
class SessionEvents {
public:
    virtual void send(std::string_view call, const std::string& id, std::optional<std::string_view> reason) = 0;

protected:
    ~SessionEvents() = default;
};

// What the session is doing; it holds at most one note.
enum class SessionState {
    Empty,      // no note
    Recording,  // id, file, encoder, pump timer, open device
    Finished,   // id, file, checked recording; a preview may run
};

// Records one voice note at a time from the microphone into an AAC file, keeps the finished
// note until the app discards it, previews it, and tells the app when a recording was
// interrupted ("interrupted", with the reason), reached its limit ("limitReached") or a preview
// ended ("playbackEnded"). Runs on the window's thread only: channel calls, the pump timer and
// window messages.
//
// Any failure after a start took the id abandons the note: its file is deleted and the session
// is empty again. Destroying the session abandons its note too.
class Session final : public WindowMessageHook {
public:
    struct Platform {
        std::unique_ptr<Microphone> microphone;
        std::unique_ptr<Encoding> encoding;
        std::unique_ptr<PlayerFactory> players;
    };

    // `folder` is where notes are written; `window` runs the pump timer.
    Session(NativeWindow& window, std::filesystem::path folder, Platform platform, SessionEvents& events,
            const Clock& clock);
    ~Session() override;

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // "busy", "audio_unavailable", "permission_denied", "recording_failed".
    void start(const std::string& id);
    // Ends the recording and answers the checked note; a finished note is answered again.
    // "no_recording", "too_short", "size_limit", "duration_limit", "recording_failed",
    // "permission_denied", "audio_unavailable".
    Recording stop(const std::string& id);
    // Abandons the note when the id is the note's; else nothing.
    void discard(const std::string& id);

    // Previews the finished note, replacing a preview that runs: "no_recording",
    // "playback_failed".
    void play(const std::string& id);
    // Stops the preview when the id is the note's. Sends no event.
    void stopPlayback(const std::string& id);

    // Consumes the pump timer. The app leaving the user's sight abandons a recording
    // ("interrupted", "background") or ends a preview ("playbackEnded"), and is not consumed.
    bool handleWindowMessage(const HostMessage& message) override;

    SessionState state() const;
    const std::string& noteId() const { return _id; }
    bool isPreviewing() const { return _player != nullptr; }

private:
    template <typename Step>
    void guarded(Step&& step);
    void pumpTick();
    void interrupt(std::string_view reason);
    Recording finishRecording();
    void abandon();
    void endPreview();
    void playerEnded(uint64_t token, bool failed);

    NativeWindow& _window;
    std::filesystem::path _folder;
    Platform _platform;
    SessionEvents& _events;
    const Clock& _clock;

    bool _mediaStarted = false;
    std::string _id;
    std::filesystem::path _file;
    std::unique_ptr<VoiceNoteEncoder> _encoder;
    std::optional<Recording> _finished;
    bool _timerRunning = false;
    int64_t _startMs = 0;
    int64_t _lastDataMs = 0;

    std::unique_ptr<PreviewPlayer> _player;
    uint64_t _previewToken = 0;
};

}  // namespace trivalo::host::voice
