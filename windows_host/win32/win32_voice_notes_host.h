#pragma once

#include "host_message.h"
#include "media_foundation_levels_decoder.h"
#include "voice/note_session.h"

#include <windows.h>

#include <cstdint>
#include <memory>

namespace trivalo::host {

class NativeWindow;

// What the voice-notes channel needs of Windows: a recording session over wave-in, Media
// Foundation and the simple player whose notes go to the local application data folder; the
// foreground test; the registered waveform-ready message and a way to post it from the levels
// worker; and the levels decoder. Built on the main window's thread once the window exists.
// Its members are those of the voice-notes bridge's platform interface; the bridge itself serves
// on the engine's messenger, so nothing builds one in this engine-less build.
class Win32VoiceNotesHost {
public:
    // `window` runs the session's pump timer; `handle` is its native window.
    Win32VoiceNotesHost(NativeWindow& window, HWND handle);

    // May throw: "recording_failed" when the notes folder cannot be found.
    std::unique_ptr<voice::NoteSession> makeSession(voice::SessionEvents& events);
    // The main window is in front and not minimised.
    bool isForeground();
    // 0 when the message could not be registered.
    std::uint32_t waveformReadyMessage() const;
    // Any thread. Posts an Other message with its two values to the main window.
    bool postToWindow(const HostMessage& message);
    // The levels worker's, one read at a time.
    voice::LevelsDecoder& levelsDecoder() { return _decoder; }

private:
    NativeWindow& _window;
    const HWND _handle;
    win32::MediaFoundationLevelsDecoder _decoder;
};

}  // namespace trivalo::host
