#pragma once

#include "error.h"
#include "session.h"

#include "host_message.h"

#include <memory>
#include <string>

namespace trivalo::host::voice {

// What the voice-notes channel asks of the session that owns the one note. Every operation
// runs on the main window's thread and fails with `Error`. An interface so the channel's
// dispatch is tested against a fake; the running host uses `RecordingNoteSession`.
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

// The recording session behind the channel.
class RecordingNoteSession final : public NoteSession {
public:
    explicit RecordingNoteSession(std::unique_ptr<Session> session) : _session(std::move(session)) {}

    void start(const std::string& id) override { _session->start(id); }
    Recording stop(const std::string& id) override { return _session->stop(id); }
    void play(const std::string& id) override { _session->play(id); }
    void stopPlayback(const std::string& id) override { _session->stopPlayback(id); }
    void discard(const std::string& id) override { _session->discard(id); }
    bool handleWindowMessage(const HostMessage& message) override { return _session->handleWindowMessage(message); }

private:
    std::unique_ptr<Session> _session;
};

}  // namespace trivalo::host::voice
