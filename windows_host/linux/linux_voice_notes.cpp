/*
 * Creates recording sessions and carries the waveform worker's messages to the main window. The
 * same window is held twice: a guarded pointer for calls on the window's thread, and a plain
 * reference for posts from the worker.
 */
#include "linux_voice_notes.h"

#include "qt_preview_player.h"
#include "voice/clock.h"
#include "voice/note_session.h"

namespace trivalo::host {

LinuxVoiceNotesPlatform::LinuxVoiceNotesPlatform(QtNativeWindow& window, std::filesystem::path notesFolder,
                                                 RecordingDevices devices)
    : _window(&window), _postTarget(window), _folder(std::move(notesFolder)), _devices(std::move(devices)) {}

std::unique_ptr<voice::NoteSession> LinuxVoiceNotesPlatform::makeSession(voice::SessionEvents& events) {
    // Checked before either device is made, so a missing window or factory fails with one error
    // and leaves nothing half built.
    if (!_window || !_devices.microphone || !_devices.encoding) throw voice::Error("audio_unavailable");
    voice::Session::Platform parts{_devices.microphone(), _devices.encoding(), std::make_unique<QtPreviewPlayers>()};
    return std::make_unique<voice::RecordingNoteSession>(
        std::make_unique<voice::Session>(*_window, _folder, std::move(parts), events, voice::systemClock()));
}

// Visible, active and not minimised must all hold; a missing window counts as background.
bool LinuxVoiceNotesPlatform::isForeground() {
    const QQuickWindow* window = _window ? _window->quickWindow() : nullptr;
    return window != nullptr && window->isVisible() && window->isActive() &&
           !(window->windowStates() & Qt::WindowMinimized);
}

std::uint32_t LinuxVoiceNotesPlatform::waveformReadyMessage() const {
    // Zero stands for no usable window, so callers must check for it before posting.
    return _window && _window->isAlive() ? kWaveformReadyMessage : 0;
}

bool LinuxVoiceNotesPlatform::postToWindow(const HostMessage& message) {
    // Called from the waveform worker, where a QPointer may not be read. The native window
    // outlives the bridge, which joins its worker before it goes.
    _postTarget.postMessage(message);
    return true;
}

}  // namespace trivalo::host
