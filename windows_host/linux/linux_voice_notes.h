#pragma once

#include "gst_levels_decoder.h"
#include "qt_native_window.h"
#include "voice_notes_bridge.h"
#include "voice/session.h"

#include <QPointer>

#include <filesystem>
#include <functional>

namespace trivalo::host {

// The message that carries a finished waveform read to the window's thread.
inline constexpr std::uint32_t kWaveformReadyMessage = fourCharacterId("CVWR");

// What a recording session is made of on this machine: the microphone and the AAC encoding,
// built for each session.
struct RecordingDevices {
    std::function<std::unique_ptr<voice::Microphone>()> microphone;
    std::function<std::unique_ptr<voice::Encoding>()> encoding;
};

// The voice-notes bridge's view of this machine: the Qt main window, Qt Multimedia for the
// preview and GStreamer for the levels.
class LinuxVoiceNotesPlatform final : public VoiceNotesPlatform {
public:
    LinuxVoiceNotesPlatform(QtNativeWindow& window, std::filesystem::path notesFolder, RecordingDevices devices);

    std::unique_ptr<voice::NoteSession> makeSession(voice::SessionEvents& events) override;
    bool isForeground() override;
    std::uint32_t waveformReadyMessage() const override;
    bool postToWindow(const HostMessage& message) override;
    voice::LevelsDecoder& levelsDecoder() override { return _decoder; }

private:
    QPointer<QtNativeWindow> _window;
    QtNativeWindow& _postTarget;
    std::filesystem::path _folder;
    RecordingDevices _devices;
    GstLevelsDecoder _decoder;
};

}  // namespace trivalo::host
