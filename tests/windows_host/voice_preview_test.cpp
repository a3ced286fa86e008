/*
 * Tests the rules of Preview with fake players, so no sound or window is involved. The players,
 * their factory and the end callback all write to one log, and comparing it checks the order of
 * events as well as their number. The tests play the part of the player by calling playerEvent
 * with a token, which is how Preview tells the current player from one it has already replaced.
 */
#include "voice_error.h"
#include "voice_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trivalo::host::voice {
namespace {

using Log = std::vector<std::string>;

// Its only visible act is the log line on destruction, which marks the moment Preview lets the
// player go.
class FakePlayer final : public Player {
public:
    FakePlayer(Log& log, std::uint64_t token) : _log(log), _token(token) {}
    ~FakePlayer() override { _log.push_back("player " + std::to_string(_token) + " shut down"); }

private:
    Log& _log;
    std::uint64_t _token;
};

class FakePlayers final : public PlayerFactory {
public:
    explicit FakePlayers(Log& log) : _log(log) {}
    bool fails = false;
    // Keeps the tokens handed out, so a test can still name a player after the preview's own token
    // is back to 0.
    std::vector<std::uint64_t> tokens;

    std::unique_ptr<Player> create(const std::filesystem::path& file, std::uint64_t token, PlayerEventTarget&) override {
        // Throws before anything is recorded, so a failed create leaves neither a token nor a
        // "play" line.
        if (fails) throw Error("playback_failed", static_cast<std::int32_t>(0x8007000Eu));
        tokens.push_back(token);
        _log.push_back("play " + file.string());
        return std::make_unique<FakePlayer>(_log, token);
    }

private:
    Log& _log;
};

// Member order matters: the log comes first because the others refer to it, and it is destroyed
// last, after the preview has shut down its player. The callback captures this, so a world must
// stay where it was built.
struct PreviewWorld {
    Log log;
    FakePlayers players{log};
    Preview preview{players, [this](std::optional<std::string> reason) {
                        log.push_back("ended" + (reason ? " " + *reason : std::string()));
                    }};
};

TEST(VoicePreviewTest, OnlyTheCurrentPreviewsEndIsReportedOnce) {
    PreviewWorld w;
    w.preview.play("/notes/a.m4a");
    const std::uint64_t first = w.preview.token();
    w.preview.play("/notes/a.m4a");
    const std::uint64_t second = w.preview.token();
    EXPECT_GT(second, first) << "each preview has its own token";
    EXPECT_EQ(w.log, (Log{"play /notes/a.m4a", "player " + std::to_string(first) + " shut down", "play /notes/a.m4a"}))
        << "a second play replaces the first without an event";

    w.log.clear();
    w.preview.playerEvent(first, false);
    EXPECT_TRUE(w.log.empty()) << "the end of the replaced preview is ignored";
    // The first event ends the preview and resets its token to 0, so the repeat no longer matches
    // anything.
    w.preview.playerEvent(second, false);
    w.preview.playerEvent(second, false);
    EXPECT_EQ(w.log, (Log{"player " + std::to_string(second) + " shut down", "ended"})) << "exactly one end";
    EXPECT_FALSE(w.preview.isPlaying());
    EXPECT_EQ(w.preview.token(), 0u);
}

TEST(VoicePreviewTest, HowAPreviewEnds) {
    const struct Case {
        const char* what;
        void (*end)(Preview&);
        Log expected;  // after the player's shutdown line
    } cases[] = {
        {"the player fails", [](Preview& p) { p.playerEvent(p.token(), true); }, {"ended playback_failed"}},
        {"the player reaches the end", [](Preview& p) { p.playerEvent(p.token(), false); }, {"ended"}},
        {"the app stops it", [](Preview& p) { p.stop(); }, {}},
        {"the window goes to the background", [](Preview& p) { EXPECT_TRUE(p.interrupt()); }, {"ended"}},
    };
    for (const Case& c : cases) {
        PreviewWorld w;
        w.preview.play("/notes/a.m4a");
        // Read before the preview ends, because the late event below needs the token the player
        // had.
        const std::uint64_t token = w.preview.token();
        w.log.clear();
        c.end(w.preview);
        // The shutdown line comes first in each case: the player is already gone when the end is
        // reported.
        Log expected{"player " + std::to_string(token) + " shut down"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(w.log, expected) << c.what;
        EXPECT_FALSE(w.preview.isPlaying()) << c.what;
        w.log.clear();
        w.preview.playerEvent(token, false);
        EXPECT_FALSE(w.preview.interrupt()) << "nothing left to interrupt: " << c.what;
        EXPECT_TRUE(w.log.empty()) << "a late event after the end changes nothing: " << c.what;
    }
}

TEST(VoicePreviewTest, APlayerThatCannotBeMadeLeavesNoPreview) {
    PreviewWorld w;
    w.preview.play("/notes/a.m4a");
    w.players.fails = true;
    try {
        w.preview.play("/notes/a.m4a");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.code(), "playback_failed");
    }
    EXPECT_FALSE(w.preview.isPlaying());
    EXPECT_EQ(w.preview.token(), 0u);
    // The old player's shutdown being the last line shows that no "ended" followed; the failure
    // reaches the caller only as the exception.
    EXPECT_EQ(w.log.back(), "player " + std::to_string(w.players.tokens.front()) + " shut down");
}

}  // namespace
}  // namespace trivalo::host::voice
