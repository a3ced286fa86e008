#pragma once

#include <QString>

#include <vector>

namespace trivalo::quorvel_engine {

struct PlayoutOutput {
    QString id;
    QString label;

    friend bool operator==(const PlayoutOutput&, const PlayoutOutput&) = default;
};

// The part of an audio device that chooses where the call's sound is played. The choice is the
// device's own, so what it answers is what it really plays to. Called on the UI thread; the device
// applies a change on its own thread before the call returns.
class PlayoutOutputSelection {
public:
    virtual ~PlayoutOutputSelection() = default;

    // The outputs it can play to now, in order.
    virtual std::vector<PlayoutOutput> playoutOutputs() const = 0;
    // Plays to `id` from now on (a running playout moves at once), or follows the system's
    // default output for an empty id. False, and nothing changes, for an output it does not offer.
    virtual bool selectPlayoutOutput(const QString& id) = 0;
    // The chosen output; empty while following the default.
    virtual QString selectedPlayoutOutput() const = 0;
};

}  // namespace trivalo::quorvel_engine
