#pragma once

#include "host_message.h"
#include "voice/levels.h"
#include "voice/note_session.h"
#include "window_message_hook.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace trivalo::platform {
class BinaryMessenger;
class MethodResult;
struct MethodCall;
}  // namespace trivalo::platform

namespace trivalo::host {

// What the voice-notes bridge needs of the machine it runs on.
class VoiceNotesPlatform {
public:
    virtual ~VoiceNotesPlatform() = default;
    // A session over the microphone whose notes go to the voice-notes folder. May throw.
    virtual std::unique_ptr<voice::NoteSession> makeSession(voice::SessionEvents& events) = 0;
    // True only while the main window is the foreground window and not minimised: a take or a
    // preview never starts behind the user's back.
    virtual bool isForeground() = 0;
    // The id of the message that tells the window's thread a waveform is ready; 0 when the
    // window or the message is missing, and no waveform is read.
    virtual std::uint32_t waveformReadyMessage() const = 0;
    // Hands a message to the main window's thread, from any thread; it then arrives through the
    // window's chain like any other.
    virtual bool postToWindow(const HostMessage& message) = 0;
    // Used on the waveform worker only, one read at a time.
    virtual voice::LevelsDecoder& levelsDecoder() = 0;
};

// Serves "trivalo/voice_notes": records, previews and discards the app's voice notes through
// one session, and reads the 48 levels of a cached voice note on a worker thread. Calls back the
// app with "interrupted", "limitReached" and "playbackEnded".
class VoiceNotesBridge final : public WindowMessageHook, private voice::SessionEvents {
public:
    static inline const QString channelName = QStringLiteral("trivalo/voice_notes");

    VoiceNotesBridge(platform::BinaryMessenger& messenger, std::unique_ptr<VoiceNotesPlatform> platform);
    ~VoiceNotesBridge() override;
    VoiceNotesBridge(const VoiceNotesBridge&) = delete;
    VoiceNotesBridge& operator=(const VoiceNotesBridge&) = delete;

    bool handleWindowMessage(const HostMessage& message) override;

    // True when `id` can name a note: 1 to 128 bytes of UTF-8, not only blanks, tabs and line ends.
    static bool isValidNoteId(std::string_view id);

private:
    void handle(platform::MethodCall call, std::unique_ptr<platform::MethodResult> result);
    void handleNoteCall(const QString& method, const std::string& id, platform::MethodResult& result);
    void readWaveform(const platform::MethodCall& call, std::unique_ptr<platform::MethodResult>& result);
    void send(std::string_view call, const std::string& id, std::optional<std::string_view> reason) override;

    platform::BinaryMessenger& _messenger;
    std::unique_ptr<VoiceNotesPlatform> _platform;
    std::unique_ptr<voice::NoteSession> _session;

    std::thread _worker;
    // Set only when the bridge goes away: a read in flight then stops before its next decode.
    std::atomic<bool> _cancel{false};
    // Written by the worker, read here only after joining it.
    std::vector<std::uint8_t> _levels;
    std::unique_ptr<platform::MethodResult> _pendingWaveform;
};

}  // namespace trivalo::host
