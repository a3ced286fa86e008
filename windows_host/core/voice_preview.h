#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trivalo::host::voice {

// Where a player reports the end or failure of its playback. The layer delivers it on the
// main window's thread (a player that calls back elsewhere posts to the window first), with the
// token the player was created for.
class PlayerEventTarget {
public:
    virtual void playerEvent(std::uint64_t token, bool failed) = 0;

protected:
    ~PlayerEventTarget() = default;
};

// A playing file. Destroying it shuts the playback down; no event follows.
class Player {
public:
    virtual ~Player() = default;
};

class PlayerFactory {
public:
    virtual ~PlayerFactory() = default;
    // Starts playing `file` at once. Throws `Error("playback_failed", result)` when no player
    // can be made.
    virtual std::unique_ptr<Player> create(const std::filesystem::path& file, std::uint64_t token,
                                           PlayerEventTarget& events) = 0;
};

// The next preview token of the process: shared by every session, so an event can never be
// taken for another preview's. The first is 1.
std::uint64_t nextPreviewToken();

// The preview of a finished note: at most one player, and the token of the preview it plays.
// An event whose token is not the current one belongs to a preview that was stopped or replaced
// and is dropped, so a late end never ends the preview that followed it.
class Preview final : public PlayerEventTarget {
public:
    // `ended` tells the app a preview ended on its own: with "playback_failed" when it failed.
    using Ended = std::function<void(std::optional<std::string> reason)>;

    Preview(PlayerFactory& players, Ended ended);
    ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    // Replaces a running preview without an event.
    void play(const std::filesystem::path& file);
    // Without an event.
    void stop();
    // The window went to the background: a running preview stops and the app is told, without
    // a reason. True when one was running.
    bool interrupt();

    bool isPlaying() const { return _player != nullptr; }
    std::uint64_t token() const { return _token; }

    void playerEvent(std::uint64_t token, bool failed) override;

private:
    PlayerFactory& _players;
    Ended _ended;
    std::unique_ptr<Player> _player;
    std::uint64_t _token = 0;
};

}  // namespace trivalo::host::voice
