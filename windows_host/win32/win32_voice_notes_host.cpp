/*
 * Connects the voice-notes channel to Windows: it builds recording sessions from the Windows
 * microphone, encoder and players, and carries messages to the main window. With a null handle the
 * host reports not in front, gives message id 0 and refuses to post.
 */
#include "win32_voice_notes_host.h"

#include "media_foundation_encoding.h"
#include "media_player_factory.h"
#include "voice/clock.h"
#include "voice/session.h"
#include "voice_notes_folder.h"
#include "wave_in_microphone.h"

namespace trivalo::host {
namespace {

// Registered before the entry point runs, so its value is fixed for the whole process before any
// worker could post it.
const UINT kWaveformReadyMessage = RegisterWindowMessageW(L"Trivalo.VoiceWaveform.Ready.v1");

}  // namespace

Win32VoiceNotesHost::Win32VoiceNotesHost(NativeWindow& window, HWND handle) : _window(window), _handle(handle) {}

std::unique_ptr<voice::NoteSession> Win32VoiceNotesHost::makeSession(voice::SessionEvents& events) {
    voice::Session::Platform platform;
    platform.microphone = std::make_unique<win32::WaveInMicrophone>();
    platform.encoding = std::make_unique<win32::MediaFoundationEncoding>();
    platform.players = std::make_unique<win32::MediaPlayerFactory>();
    auto session = std::make_unique<voice::Session>(_window, win32::voiceNotesFolder(), std::move(platform), events,
                                                    voice::systemClock());
    // The wrapper takes ownership of the session, so the caller holds a single object.
    return std::make_unique<voice::RecordingNoteSession>(std::move(session));
}

bool Win32VoiceNotesHost::isForeground() {
    // GetForegroundWindow can return null, so without the first test a null handle could count as
    // in front.
    return _handle != nullptr && GetForegroundWindow() == _handle && !IsIconic(_handle);
}

std::uint32_t Win32VoiceNotesHost::waveformReadyMessage() const {
    return _handle != nullptr ? kWaveformReadyMessage : 0;
}

bool Win32VoiceNotesHost::postToWindow(const HostMessage& message) {
    // PostMessageW with a null window would post to the calling thread's own queue, hence the
    // handle test.
    if (_handle == nullptr || message.kind != HostMessageKind::Other) return false;
    return PostMessageW(_handle, message.platformId, static_cast<WPARAM>(message.wParam),
                        static_cast<LPARAM>(message.lParam)) != FALSE;
}

}  // namespace trivalo::host
