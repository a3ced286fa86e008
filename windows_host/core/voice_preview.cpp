/*
 * Keeps at most one player alive and ends it through stop() on every path, whether a new file, an
 * interruption, an event or destruction.
 */
#include "voice_preview.h"

#include <atomic>
#include <utility>

namespace trivalo::host::voice {

std::uint64_t nextPreviewToken() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

Preview::Preview(PlayerFactory& players, Ended ended) : _players(players), _ended(std::move(ended)) {}

Preview::~Preview() { stop(); }

void Preview::play(const std::filesystem::path& file) {
    stop();
    const std::uint64_t token = nextPreviewToken();
    _token = token;
    try {
        _player = _players.create(file, token, *this);
    } catch (...) {
        // No player was stored, so this only sets the token back to 0 before the caller sees the
        // exception.
        stop();
        throw;
    }
}

void Preview::stop() {
    _token = 0;
    // Released before the member changes, so a player that reports on its way out finds no
    // current preview.
    std::unique_ptr<Player> player = std::move(_player);
    player.reset();
}

bool Preview::interrupt() {
    if (!_player) return false;
    stop();
    if (_ended) _ended(std::nullopt);
    return true;
}

void Preview::playerEvent(std::uint64_t token, bool failed) {
    if (!_player || token == 0 || token != _token) return;
    // Stopped before the callback runs, so isPlaying() is already false there and a new preview
    // started from it is not torn down afterwards.
    stop();
    if (_ended) _ended(failed ? std::optional<std::string>("playback_failed") : std::nullopt);
}

}  // namespace trivalo::host::voice
