/*
 * Takes one note from recording to a finished file and its preview, driven by channel calls and
 * window messages. start claims the id and sets up file, encoder, microphone and timer; each timer
 * tick then pumps samples into the encoder. An explicit stop and the recording limit both end in
 * finishRecording, whose result play depends on. Failed recordings go through abandon, which
 * releases everything and clears the id, whereas a failed preview leaves the finished note in
 * place.
 */
#include "session.h"

#include "notes_folder.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace trivalo::host::voice {
namespace {

// One counter for every preview of the process, so an event can never be taken for a later
// preview's, whichever session it came from.
uint64_t nextPreviewToken() {
    static std::atomic<uint64_t> counter{0};
    // The first token is 1, which leaves 0 free to mean that no preview runs.
    return ++counter;
}

}  // namespace

Session::Session(NativeWindow& window, std::filesystem::path folder, Platform platform, SessionEvents& events,
                 const Clock& clock)
    : _window(window), _folder(std::move(folder)), _platform(std::move(platform)), _events(events), _clock(clock) {}

Session::~Session() { abandon(); }

SessionState Session::state() const {
    if (_id.empty()) return SessionState::Empty;
    return _finished ? SessionState::Finished : SessionState::Recording;
}

// Runs one step of a note's life; whatever fails in it abandons the note, and a failure that is
// not a voice error reaches the caller as "recording_failed".
template <typename Step>
void Session::guarded(Step&& step) {
    try {
        step();
    } catch (const Error&) {
        abandon();
        throw;
    } catch (...) {
        abandon();
        throw Error("recording_failed");
    }
}

void Session::start(const std::string& id) {
    if (!_id.empty()) throw Error("busy");
    // Start-up succeeds once per session. A failure leaves the flag unset and the id empty, so the
    // next start tries again.
    if (!_mediaStarted) {
        try {
            _platform.encoding->startUp();
        } catch (const Error& error) {
            throw Error("audio_unavailable", error.result());
        } catch (...) {
            throw Error("audio_unavailable");
        }
        _mediaStarted = true;
    }
    _id = id;
    guarded([&] {
        // The path is stored before anything else can fail, so abandon knows which file to delete.
        // The sweep that follows spares the new file because it was only just written.
        _file = newNotePath(_folder);
        sweepNotes(_folder, _clock);
        _encoder = std::make_unique<VoiceNoteEncoder>(*_platform.encoding, _file);
        _platform.microphone->start();
        // Taken after the microphone has started, so a slow device start counts towards neither
        // the stall time nor the recording limit.
        _startMs = _lastDataMs = _clock.steadyMs();
        if (!_window.setTimer(kPumpTimerId, kPumpIntervalMs)) throw Error("recording_failed");
        _timerRunning = true;
    });
}

Recording Session::stop(const std::string& id) {
    if (_id.empty() || id != _id || (!_encoder && !_finished)) throw Error("no_recording");
    // A recording that reached its limit was already finished by pumpTick, so a stop arriving
    // afterwards gets the stored result.
    if (!_finished) guarded([&] { _finished = finishRecording(); });
    return *_finished;
}

void Session::discard(const std::string& id) {
    if (!_id.empty() && id == _id) abandon();
}

// The order matters: the timer ends first so that no further tick is due, and the microphone is
// stopped while the encoder can still take samples, since a write after finish throws
// "no_recording".
Recording Session::finishRecording() {
    _window.killTimer(kPumpTimerId);
    _timerRunning = false;
    _platform.microphone->stop(*_encoder);
    Recording recording = _encoder->finish();
    _encoder.reset();
    return recording;
}

void Session::pumpTick() {
    // A tick that arrives after the recording has ended finds no encoder and does nothing.
    if (!_encoder) return;
    try {
        const Captured captured = _platform.microphone->pump(*_encoder);
        const int64_t now = _clock.steadyMs();
        if (captured.overrun) throw Error("audio_unavailable");
        if (captured.samples > 0) _lastDataMs = now;
        // With the last samples at 10,000 ms, a tick at 12,000 still passes and one at 12,020
        // fails.
        if (now - _lastDataMs > kCaptureStallMs) throw Error("audio_unavailable");
        // Elapsed time is a second limit beside the sample count, so a device that delivers
        // samples too slowly cannot keep a recording open past it.
        if (_encoder->limitReached() || now - _startMs >= kRecordingLimitMs) {
            _finished = finishRecording();
            _events.send("limitReached", _id, std::nullopt);
        }
    } catch (const Error& error) {
        interrupt(error.code());
    } catch (...) {
        interrupt("recording_failed");
    }
}

void Session::interrupt(std::string_view reason) {
    // abandon clears _id, so the event needs a copy. It is sent last, when the session is already
    // empty and a new start would not be "busy".
    const std::string id = _id;
    abandon();
    _events.send("interrupted", id, reason);
}

// Can run in any state, including on an empty session. Player and encoder are released before the
// file is removed, because Windows can refuse to delete a file that is still open.
void Session::abandon() {
    if (_timerRunning) _window.killTimer(kPumpTimerId);
    _timerRunning = false;
    endPreview();
    // Also runs from the destructor, where nothing may escape.
    try {
        _platform.microphone->close();
    } catch (...) {
    }
    _encoder.reset();
    _finished.reset();
    if (!_file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(_file, ignored);
        _file.clear();
    }
    _id.clear();
}

bool Session::handleWindowMessage(const HostMessage& message) {
    if (message.kind == HostMessageKind::Timer && message.timerId == kPumpTimerId) {
        pumpTick();
        return true;
    }
    // Going to the background costs a running recording its note, but a finished note is kept and
    // loses just its preview.
    if (message.background && !_id.empty()) {
        if (_encoder) {
            interrupt("background");
        } else if (_player) {
            endPreview();
            _events.send("playbackEnded", _id, std::nullopt);
        }
    }
    return false;
}

void Session::play(const std::string& id) {
    if (_id.empty() || id != _id || !_finished) throw Error("no_recording");
    endPreview();
    if (!_platform.players) throw Error("playback_failed");
    // The callback keeps its own copy of the token. If preview 1 is replaced by preview 2, a late
    // event still carries 1, does not match _previewToken and is ignored.
    const uint64_t token = nextPreviewToken();
    _previewToken = token;
    try {
        _player = _platform.players->create(_finished->path, [this, token](bool failed) { playerEnded(token, failed); });
    } catch (const Error& error) {
        endPreview();
        // The code is replaced by the one play promises, while the system result of the original
        // error is kept.
        throw Error("playback_failed", error.result());
    } catch (...) {
        endPreview();
        throw Error("playback_failed");
    }
    if (!_player) {
        endPreview();
        throw Error("playback_failed");
    }
}

void Session::stopPlayback(const std::string& id) {
    if (!_id.empty() && id == _id) endPreview();
}

void Session::endPreview() {
    _previewToken = 0;
    _player.reset();
}

void Session::playerEnded(uint64_t token, bool failed) {
    // A late event of a preview that was stopped or replaced.
    if (!_player || token != _previewToken) return;
    endPreview();
    _events.send("playbackEnded", _id, failed ? std::optional<std::string_view>("playback_failed") : std::nullopt);
}

}  // namespace trivalo::host::voice
