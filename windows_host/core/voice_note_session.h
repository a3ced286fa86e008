#pragma once

#include "host_message.h"
#include "voice_error.h"

#include <optional>
#include <string>
#include <string_view>

namespace trivalo::host::voice {

// Where a session tells the app what happened to a note without being asked: "interrupted",
// "limitReached" and "playbackEnded", with the note's id and a reason when there is one.
class EventSink {
public:
    virtual void hostCall(std::string_view call, const std::string& id, const std::optional<std::string>& reason) = 0;

protected:
    ~EventSink() = default;
};

// What the voice-notes channel asks of the recording session that owns the one note. Every
// operation runs on the main window's thread and fails with `Error`.
class NoteSession {
public:
    virtual ~NoteSession() = default;
    virtual void start(const std::string& id) = 0;
    virtual Recording stop(const std::string& id) = 0;
    virtual void play(const std::string& id) = 0;
    // Both do nothing for an id that is not the note's.
    virtual void stopPlayback(const std::string& id) = 0;
    virtual void discard(const std::string& id) = 0;
    // Sees every main-window message; true consumes it.
    virtual bool handleWindowMessage(const HostMessage& message) = 0;
};

}  // namespace trivalo::host::voice
