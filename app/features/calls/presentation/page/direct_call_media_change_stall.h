#pragma once

#include "core/async/clock.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

class DirectCallPicture;

// One media change that the page shows as being applied on both devices: the call and the media
// revision it was accepted at.
struct DirectCallApplyingMediaChange {
    QString callId;
    std::int64_t mediaRevision = 0;
    friend bool operator==(const DirectCallApplyingMediaChange&, const DirectCallApplyingMediaChange&) = default;
};

// The change the picture shows as being applied, with nothing else to offer in its place: no
// unconfirmed request and no pending transition (a pending request keeps its media revision once
// accepted, so time spent waiting for the answer must not count as time spent applying).
std::optional<DirectCallApplyingMediaChange> directCallApplyingMediaChange(const DirectCallPicture& picture);

// Tells when a media change has been stuck "being applied" long enough that the page should offer
// the sync action: without it a change whose devices never converge leaves only End.
//
// The time must be spent in the foreground, in one stretch: leaving the foreground drops the count
// (and a sync already offered), and a return starts a fresh one. A hidden or suspended app cannot
// tell how long its devices really ran, and its return to the foreground re-reads the call, which
// may settle the change by itself. A new change (another call or media revision) restarts it.
class DirectCallMediaChangeStall {
public:
    static constexpr std::chrono::milliseconds stallAfter{20'000};

    // `onStalled` runs when the count reaches stallAfter; the clock must outlive the object.
    DirectCallMediaChangeStall(async::Clock& clock, std::function<void()> onStalled);
    DirectCallMediaChangeStall(const DirectCallMediaChangeStall&) = delete;
    DirectCallMediaChangeStall& operator=(const DirectCallMediaChangeStall&) = delete;

    // What the page shows now: the change being applied (or none) and whether the app is in front.
    void observe(const std::optional<DirectCallApplyingMediaChange>& applying, bool foreground);
    bool stalled() const { return _stalled; }

private:
    void reset();

    async::Clock& _clock;
    std::function<void()> _onStalled;
    std::optional<DirectCallApplyingMediaChange> _change;
    std::unique_ptr<async::Timer> _timer;
    bool _stalled = false;
};

}  // namespace trivalo::calls
