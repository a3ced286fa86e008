/*
 * Drives the voice session, its note encoder and its notes folder with fake devices and a fake
 * clock, while the files on disk are real. The session fixture keeps raw pointers to the fakes its
 * current session owns, so a test can make one fail or read its counters, and tick moves time on
 * by sending pump messages. Several tests are tables whose rows each begin with a fresh session
 * and then compare state, events, open devices and remaining files. The last tests use the encoder
 * and the folder functions without a session.
 */
#include "voice/audio_format.h"
#include "voice/note_encoder.h"
#include "voice/notes_folder.h"
#include "voice/session.h"

#include "host_fakes.h"
#include "voice_fakes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace trivalo::host::voice {
namespace {

namespace fs = std::filesystem;
using fakes::Chunk;
using fakes::Event;

constexpr const char* kOk = "";

// Turns the outcome of a call into a code that tables can compare. Only Error is caught; another
// exception type escapes and fails the test.
const char* codeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.code();
    }
    return kOk;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The error_code overload makes a folder that cannot be opened, such as one not yet created,
    // count as empty instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

// Previewing has no SessionState of its own: a session that plays its note is still Finished, and
// isPreviewing tells the two apart.
enum class From { Empty, Recording, Finished, Previewing };

class VoiceSessionTest : public ::testing::Test {
public:
    VoiceSessionTest() { session = makeSession(); }

    // Builds a session on new fakes and points microphone, encoding and players at them before
    // ownership moves into the Platform. The pointers hold only as long as that session, so a test
    // must set up its failures after this call, not before it. The window, folder, events and
    // clock are the fixture's and carry over from one session to the next.
    std::unique_ptr<Session> makeSession() {
        auto microphoneOwned = std::make_unique<fakes::FakeMicrophone>();
        auto encodingOwned = std::make_unique<fakes::FakeEncoding>();
        auto playersOwned = std::make_unique<fakes::FakePlayers>();
        microphone = microphoneOwned.get();
        encoding = encodingOwned.get();
        players = playersOwned.get();
        return std::make_unique<Session>(
            window, folder,
            Session::Platform{std::move(microphoneOwned), std::move(encodingOwned), std::move(playersOwned)}, events,
            voiceClock);
    }

    // Lives through `count` turns of the window's 20 ms pump.
    void tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // Time moves before the message goes out, so the pump already sees the new time: after
            // n ticks the session has lived n * 20 ms. The message must be reported as handled
            // even when nothing is being recorded, as one test ticks again after a recording has
            // stopped itself.
            clock.advance(std::chrono::milliseconds(kPumpIntervalMs));
            EXPECT_TRUE(session->handleWindowMessage(HostMessage::timer(kPumpTimerId)));
        }
    }

    // Five ticks are 100 ms on the fake clock. The duration in the result does not follow from
    // them, since it is read back from the fake encoding's media.
    Recording recordNote(const std::string& id) {
        session->start(id);
        tick(5);
        return session->stop(id);
    }

    std::set<std::string> notes() const { return namesIn(folder); }

    // A fresh session holding note "a" in the given state.
    void enter(From from) {
        // The assignment destroys the previous session once the new one exists. Events are cleared
        // after that, so nothing from the old session or an earlier row is left in the list.
        session = makeSession();
        events.events.clear();
        if (from == From::Empty) return;
        session->start("a");
        tick(5);
        if (from == From::Recording) return;
        session->stop("a");
        if (from == From::Previewing) session->play("a");
    }

    QTemporaryDir dir;
    fs::path folder = fs::path(dir.path().toStdString()) / "Trivalo" / "VoiceNotes";
    host::fakes::Log log;
    host::fakes::FakeNativeWindow window{log};
    async::FakeClock clock;
    fakes::VoiceClock voiceClock{clock};
    fakes::EventLog events;
    // Owned by the current session and dangling once it is reset; makeSession sets all three
    // again.
    fakes::FakeMicrophone* microphone = nullptr;
    fakes::FakeEncoding* encoding = nullptr;
    fakes::FakePlayers* players = nullptr;
    // Declared last so that it is destroyed first, while the window, clock and event log it was
    // built on are still there.
    std::unique_ptr<Session> session;
};

TEST_F(VoiceSessionTest, EachCallInEachStateAnswersAndMovesAsTheStateTableSays) {
    using Call = std::function<void(Session&)>;
    // These helpers capture the id by value, because the calls are stored in the table and run
    // long after the helper has returned.
    const auto start = [](std::string id) { return Call([id](Session& s) { s.start(id); }); };
    const auto stop = [](std::string id) { return Call([id](Session& s) { s.stop(id); }); };
    const auto play = [](std::string id) { return Call([id](Session& s) { s.play(id); }); };
    const auto stopPlayback = [](std::string id) { return Call([id](Session& s) { s.stopPlayback(id); }); };
    const auto discard = [](std::string id) { return Call([id](Session& s) { s.discard(id); }); };
    // A row names the starting state, one call, the code it must answer and what must hold
    // afterwards. The note is "a" throughout, so rows that use "b" show what a foreign id does:
    // stop and play refuse it, while discard and stopPlayback accept it and change nothing. A
    // second start is "busy" even for the same id.
    const struct Case {
        const char* what;
        From from;
        Call call;
        const char* code;
        SessionState after;
        bool previewing;
        std::size_t files;
    } cases[] = {
        {"start when empty", From::Empty, start("a"), kOk, SessionState::Recording, false, 1},
        {"stop when empty", From::Empty, stop("a"), "no_recording", SessionState::Empty, false, 0},
        {"play when empty", From::Empty, play("a"), "no_recording", SessionState::Empty, false, 0},
        {"discard when empty", From::Empty, discard("a"), kOk, SessionState::Empty, false, 0},
        {"start again while recording", From::Recording, start("a"), "busy", SessionState::Recording, false, 1},
        {"another start while recording", From::Recording, start("b"), "busy", SessionState::Recording, false, 1},
        {"stop of another id", From::Recording, stop("b"), "no_recording", SessionState::Recording, false, 1},
        {"stop", From::Recording, stop("a"), kOk, SessionState::Finished, false, 1},
        {"play before the note is finished", From::Recording, play("a"), "no_recording", SessionState::Recording, false, 1},
        {"discard of another id", From::Recording, discard("b"), kOk, SessionState::Recording, false, 1},
        {"discard while recording", From::Recording, discard("a"), kOk, SessionState::Empty, false, 0},
        {"start with a finished note", From::Finished, start("a"), "busy", SessionState::Finished, false, 1},
        {"another start with a finished note", From::Finished, start("b"), "busy", SessionState::Finished, false, 1},
        {"stop of another id when finished", From::Finished, stop("b"), "no_recording", SessionState::Finished, false, 1},
        {"play of another id", From::Finished, play("b"), "no_recording", SessionState::Finished, false, 1},
        {"play", From::Finished, play("a"), kOk, SessionState::Finished, true, 1},
        {"discard of a finished note", From::Finished, discard("a"), kOk, SessionState::Empty, false, 0},
        {"stopPlayback of another id", From::Previewing, stopPlayback("b"), kOk, SessionState::Finished, true, 1},
        {"stopPlayback", From::Previewing, stopPlayback("a"), kOk, SessionState::Finished, false, 1},
        {"play again restarts", From::Previewing, play("a"), kOk, SessionState::Finished, true, 1},
        {"discard while previewing", From::Previewing, discard("a"), kOk, SessionState::Empty, false, 0},
        {"start while previewing", From::Previewing, start("b"), "busy", SessionState::Finished, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.from);

        EXPECT_STREQ(codeOf([&] { c.call(*session); }), c.code);
        EXPECT_EQ(session->state(), c.after);
        EXPECT_EQ(session->isPreviewing(), c.previewing);
        // A replaced or stopped player must really be destroyed: "play again restarts" would show
        // 2 here if the first one lived on.
        EXPECT_EQ(players->alive, c.previewing ? 1 : 0);
        EXPECT_EQ(notes().size(), c.files);
        // The microphone and the pump timer belong to the Recording state alone, so a call that
        // leaves the state must release both, and a refused call must not touch them.
        EXPECT_EQ(microphone->open, c.after == SessionState::Recording);
        EXPECT_EQ(window.timers.contains(kPumpTimerId), c.after == SessionState::Recording);
        EXPECT_TRUE(events.events.empty()) << "no call of the app answers with an event";
        // Empties the disk between rows, so that the file count speaks for one row only.
        fs::remove_all(folder);
    }
}

TEST_F(VoiceSessionTest, AStopAnswersTheKeptResultAgainWithoutTouchingTheFile) {
    const Recording first = recordNote("a");
    EXPECT_EQ(first.durationMs, 1'234u);
    EXPECT_EQ(first.size, 4'000u);
    EXPECT_TRUE(isNoteFileName(first.path.filename().string()));
    EXPECT_EQ(first.path.parent_path(), folder);
    // One pump is 20 ms at 44,100 samples a second, which makes 882 samples. Five of them and the
    // 100 fetched at the stop give 4,510.
    EXPECT_EQ(encoding->log.samples, 5 * 882u + 100) << "five pumps and what the device held at stop";

    EXPECT_EQ(session->stop("a"), first);
    // The repeated stop must be answered from memory: finishing a second time would raise this
    // count to 2.
    EXPECT_EQ(encoding->log.finishes, 1);
    EXPECT_TRUE(fs::exists(first.path));
}

TEST_F(VoiceSessionTest, AFailedStartAfterTheIdWasTakenLeavesNoFileAndNoNote) {
    const struct Case {
        const char* what;
        // Takes the fixture and not a fake, because the failure may lie in the encoding, the
        // microphone, the window or the folder. It runs after makeSession, when the pointers lead
        // to the new session's fakes.
        std::function<void(VoiceSessionTest&)> breakIt;
        const char* code;
    } cases[] = {
        {"the encoder cannot create its file",
         [](VoiceSessionTest& t) { t.encoding->createFails = Error("recording_failed", -2147024891); }, "recording_failed"},
        {"the system refuses the microphone",
         [](VoiceSessionTest& t) { t.microphone->startFails = Error("permission_denied"); }, "permission_denied"},
        {"there is no capture device",
         [](VoiceSessionTest& t) { t.microphone->startFails = Error("audio_unavailable"); }, "audio_unavailable"},
        {"the pump timer cannot be set", [](VoiceSessionTest& t) { t.window.timersFail = true; }, "recording_failed"},
        {"the notes folder is a file", [](VoiceSessionTest& t) {
             fs::create_directories(t.folder.parent_path());
             std::ofstream(t.folder) << "x";
         }, "recording_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        session = makeSession();
        // The window is shared by the rows, unlike the other fakes, so a timer failure set by one
        // row has to be undone for the next.
        window.timersFail = false;
        c.breakIt(*this);

        EXPECT_STREQ(codeOf([&] { session->start("a"); }), c.code);
        EXPECT_EQ(session->state(), SessionState::Empty);
        // In the last row the folder's path is a plain file, which has no entries to list.
        if (fs::is_directory(folder)) EXPECT_TRUE(notes().empty());
        EXPECT_FALSE(microphone->open);
        EXPECT_FALSE(window.timers.contains(kPumpTimerId));
        // The failed start must also have given the id back; otherwise this stop would find a
        // note.
        EXPECT_STREQ(codeOf([&] { session->stop("a"); }), "no_recording");
    }
}

TEST_F(VoiceSessionTest, AMediaFrameworkThatWillNotStartRefusesTheStartAndIsTriedAgainNextTime) {
    encoding->startUpFails = Error("recording_failed", -1);
    // The code changes on the way: the encoding's start-up fails with "recording_failed", but the
    // caller is told "audio_unavailable".
    EXPECT_STREQ(codeOf([&] { session->start("a"); }), "audio_unavailable");
    EXPECT_EQ(session->state(), SessionState::Empty);
    EXPECT_FALSE(fs::exists(folder)) << "nothing is written before the id is taken";

    encoding->startUpFails.reset();
    session->start("a");
    session->discard("a");
    session->start("b");
    // One start-up is the failed attempt and the other the retry. The start of "b" adds none,
    // although "a" was discarded in between.
    EXPECT_EQ(encoding->startUps, 2) << "once started, the framework stays up for the session";
}

TEST_F(VoiceSessionTest, TheFinishedFileIsCheckedAndARejectedNoteIsDeleted) {
    // Media durations count units of 100 ns and are cut down to whole milliseconds before they are
    // judged. So 9,999 becomes 0 ms and is too short, 10,000 becomes 1 ms, 3,000,009,999 is still
    // exactly 300,000 ms and passes, and 3,000,010,000 is 300,001 ms and does not. The size limit
    // is inclusive too: 10 * 1,024 * 1,024 = 10,485,760 bytes pass and one more is refused.
    const struct Case {
        const char* what;
        std::function<void(VoiceSessionTest&)> setUp;
        const char* code;
        uint32_t durationMs;
    } cases[] = {
        {"nothing was captured", [](VoiceSessionTest& t) { t.microphone->perPump = 0, t.microphone->atStop = 0; },
         "too_short", 0},
        {"an empty file", [](VoiceSessionTest& t) { t.encoding->fileBytes = 0; }, "too_short", 0},
        {"10 MiB", [](VoiceSessionTest& t) { t.encoding->fileBytes = 10'485'760; }, kOk, 1'234},
        {"a byte over 10 MiB", [](VoiceSessionTest& t) { t.encoding->fileBytes = 10'485'761; }, "size_limit", 0},
        {"an unreadable file", [](VoiceSessionTest& t) { t.encoding->measureThrows = true; }, "too_short", 0},
        {"two audio streams", [](VoiceSessionTest& t) { t.encoding->media.audioStreams = 2; }, "too_short", 0},
        {"no audio stream", [](VoiceSessionTest& t) { t.encoding->media.audioStreams = 0; }, "too_short", 0},
        {"audio that is not AAC", [](VoiceSessionTest& t) { t.encoding->media.aac = false; }, "too_short", 0},
        {"a video stream", [](VoiceSessionTest& t) { t.encoding->media.videoStreams = 1; }, "too_short", 0},
        {"no duration", [](VoiceSessionTest& t) { t.encoding->media.duration.reset(); }, "too_short", 0},
        {"under a millisecond", [](VoiceSessionTest& t) { t.encoding->media.duration = 9'999; }, "too_short", 0},
        {"one millisecond", [](VoiceSessionTest& t) { t.encoding->media.duration = 10'000; }, kOk, 1},
        {"300 s", [](VoiceSessionTest& t) { t.encoding->media.duration = 3'000'009'999; }, kOk, 300'000},
        {"over 300 s", [](VoiceSessionTest& t) { t.encoding->media.duration = 3'000'010'000; }, "duration_limit", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session = makeSession();
        c.setUp(*this);
        session->start("a");
        // Three pumps are 60 ms, too short for the stall check to step in, so the row without
        // samples reaches stop and is judged there.
        tick(3);

        // Stays empty when stop throws, so it is read only in the rows that expect success.
        std::optional<Recording> result;
        EXPECT_STREQ(codeOf([&] { result = session->stop("a"); }), c.code);
        if (*c.code == 0) {
            EXPECT_EQ(result->durationMs, c.durationMs);
            EXPECT_EQ(session->state(), SessionState::Finished);
            EXPECT_EQ(notes().size(), 1u);
        } else {
            EXPECT_EQ(session->state(), SessionState::Empty);
            EXPECT_TRUE(notes().empty());
            // A rejected note is gone for good: a second stop finds nothing and does not repeat
            // the first error.
            EXPECT_STREQ(codeOf([&] { session->stop("a"); }), "no_recording");
        }
        EXPECT_FALSE(microphone->open);
        EXPECT_TRUE(events.events.empty());
        // Ends the note of an accepted row. After a rejected one the session is already empty,
        // where discard is allowed and does nothing.
        session->discard("a");
    }
}

TEST_F(VoiceSessionTest, ARecordingLeftRunningStopsItselfAtTheFirstLimitItReaches) {
    // The cap of 13,207,950 samples is the same 299.5 s as the time limit, at 44,100 samples a
    // second. The first row reaches it by volume after 14 ticks, only 280 ms on the clock. The
    // second delivers 10 samples a pump, enough not to count as stalled, so the clock stops it
    // with 149,750 samples plus the 100 held at the stop.
    const struct Case {
        const char* what;
        std::size_t perPump;
        int ticksWithin;
        uint64_t samples;
    } cases[] = {
        // 13 pumps hold 13,000,000 samples; the 14th reaches the cap and is cut to it.
        {"13,207,950 samples", 1'000'000, 13, kSampleLimit},
        // A device that delivers too little is stopped by the clock: 14,975 pumps are 299.5 s.
        {"299,500 ms", 10, 14'974, 14'975 * 10 + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session = makeSession();
        events.events.clear();
        microphone->perPump = c.perPump;
        session->start("a");
        tick(c.ticksWithin);
        // Checked one tick before the limit, so the table pins the exact pump at which the
        // recording stops and not just that it stops at some point.
        ASSERT_EQ(session->state(), SessionState::Recording);
        ASSERT_TRUE(events.events.empty());

        tick();
        EXPECT_EQ(events.events, (std::vector<Event>{{"limitReached", "a", std::nullopt}}));
        EXPECT_EQ(session->state(), SessionState::Finished);
        EXPECT_EQ(encoding->log.samples, c.samples) << "past the cap, what the device held at the stop is dropped";
        EXPECT_FALSE(window.timers.contains(kPumpTimerId));
        EXPECT_FALSE(microphone->open);

        // A pump message that arrives after the limit must not report it again; the event count
        // below would show that.
        tick();
        const Recording kept = session->stop("a");
        // The app may still send its own stop, not knowing that the limit came first, and has to
        // get the finished note and no error.
        EXPECT_EQ(kept.durationMs, 1'234u);
        EXPECT_EQ(encoding->log.finishes, 1) << "the stop after the limit answers what the limit kept";
        EXPECT_EQ(events.events.size(), 1u);
        session->discard("a");
    }
}

// Each row records normally for ticksWithData pumps, is then broken, and must survive exactly
// ticksStillRecording more. For silence that is 100 pumps, or 2,000 ms; the next one, at 2,020 ms,
// interrupts. An overrun or a refused device is not waited out and ends the note at the first pump
// that meets it.
TEST_F(VoiceSessionTest, ACaptureThatStallsOrOverrunsOrFailsInterruptsTheNoteAndDeletesItsFile) {
    const struct Case {
        const char* what;
        int ticksWithData;
        std::function<void(fakes::FakeMicrophone&)> breakIt;
        int ticksStillRecording;
        const char* reason;
    } cases[] = {
        // 2,000 ms without data are tolerated; the pump after that is not.
        {"silent from the start", 0, [](fakes::FakeMicrophone& m) { m.perPump = 0; }, 100, "audio_unavailable"},
        {"silent after a while", 10, [](fakes::FakeMicrophone& m) { m.perPump = 0; }, 100, "audio_unavailable"},
        {"overrun", 10, [](fakes::FakeMicrophone& m) { m.overrun = true; }, 0, "audio_unavailable"},
        {"device refused", 10, [](fakes::FakeMicrophone& m) { m.pumpFails = Error("permission_denied"); }, 0,
         "permission_denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session = makeSession();
        events.events.clear();
        session->start("a");
        tick(c.ticksWithData);
        c.breakIt(*microphone);
        tick(c.ticksStillRecording);
        ASSERT_EQ(session->state(), SessionState::Recording);

        tick();
        EXPECT_EQ(events.events, (std::vector<Event>{{"interrupted", "a", std::string(c.reason)}}));
        EXPECT_EQ(session->state(), SessionState::Empty);
        EXPECT_TRUE(notes().empty());
        EXPECT_FALSE(microphone->open);
        EXPECT_FALSE(window.timers.contains(kPumpTimerId));
        // An interrupted note is abandoned, never finished, and only once. Both counts start at
        // zero in each row because the encoding is new.
        EXPECT_EQ(encoding->log.finishes, 0);
        EXPECT_EQ(encoding->log.abandoned, 1);
    }
}

TEST_F(VoiceSessionTest, LeavingTheUsersSightAbandonsARecordingButOnlyEndsAPreview) {
    // Three different kinds carry the same meaning, so the session has to go by the background
    // mark and not by the kind of message.
    const HostMessage leaving[] = {
        HostMessage::toBackground(HostMessageKind::Resize),    // minimised
        HostMessage::toBackground(HostMessageKind::Activate),  // lost activation
        HostMessage::toBackground(HostMessageKind::Other),     // session ending, suspending
    };
    const struct Case {
        const char* what;
        From from;
        std::vector<Event> events;
        SessionState after;
    } cases[] = {
        {"recording", From::Recording, {{"interrupted", "a", "background"}}, SessionState::Empty},
        {"previewing", From::Previewing, {{"playbackEnded", "a", std::nullopt}}, SessionState::Finished},
        {"finished", From::Finished, {}, SessionState::Finished},
        {"empty", From::Empty, {}, SessionState::Empty},
    };
    for (const HostMessage& message : leaving) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + host::fakes::kindName(message.kind));
            fs::remove_all(folder);
            enter(c.from);

            // The same kind without the background mark comes first and must change nothing; a
            // window that is merely resized, for instance, keeps its recording.
            EXPECT_FALSE(session->handleWindowMessage(HostMessage::of(message.kind))) << "an ordinary message";
            EXPECT_TRUE(events.events.empty());
            // The result stays false even when the session has acted on the message, unlike the
            // pump timer's message, which it claims for itself.
            EXPECT_FALSE(session->handleWindowMessage(message)) << "the window goes on handling it";
            EXPECT_EQ(events.events, c.events);
            EXPECT_EQ(session->state(), c.after);
            // Only an interrupted recording loses its file. A preview that ends leaves the note
            // Finished, ready to be played again.
            EXPECT_EQ(notes().size(), c.after == SessionState::Empty ? 0u : 1u);
            EXPECT_EQ(players->alive, 0);
        }
    }
}

// The fake players keep the end callback of every preview in the order of the plays, so ended[0]
// to ended[3] can be called late, twice or after a stop. The argument says whether playback
// failed: true adds the reason "playback_failed", false gives none.
TEST_F(VoiceSessionTest, OnlyTheCurrentPreviewsEndIsReportedAndOnlyOnce) {
    recordNote("a");
    session->play("a");
    session->play("a");
    ASSERT_EQ(players->ended.size(), 2u);
    EXPECT_EQ(players->alive, 1) << "the second play replaced the first preview";

    players->ended[0](false);
    EXPECT_TRUE(events.events.empty()) << "a late end of the replaced preview";
    players->ended[1](true);
    // The first call already ended this preview, so the second is ignored, although it belongs to
    // the latest play.
    players->ended[1](false);
    EXPECT_EQ(events.events, (std::vector<Event>{{"playbackEnded", "a", "playback_failed"}}));
    EXPECT_FALSE(session->isPreviewing());

    session->play("a");
    players->ended[2](false);
    EXPECT_EQ(events.events.back(), (Event{"playbackEnded", "a", std::nullopt}));

    session->play("a");
    session->stopPlayback("a");
    players->ended[3](false);
    // The two events are the failed end of ended[1] and the normal end of ended[2].
    EXPECT_EQ(events.events.size(), 2u) << "a stopped preview ends without an event";

    // A player that cannot be created is answered by an error from play itself, not by an event,
    // and the note is kept.
    players->createFails = true;
    EXPECT_STREQ(codeOf([&] { session->play("a"); }), "playback_failed");
    EXPECT_FALSE(session->isPreviewing());
    EXPECT_EQ(session->state(), SessionState::Finished);
}

TEST_F(VoiceSessionTest, DestroyingTheSessionDeletesItsNote) {
    session->start("a");
    tick(3);
    // Taken before the reset, because the encoding goes away with the session and its pointer may
    // not be used afterwards.
    const auto log = encoding->sharedLog;
    session.reset();
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(log->abandoned, 1);
}

TEST(VoiceSampleClockTest, ChunksAreStampedFromTheSampleCountSoRoundingNeverAccumulates) {
    // A stamp is sample * 10,000,000 / 44,100, cut down to whole units of 100 ns. Sample 3 gives
    // 680.27 and so 680, where adding up three rounded steps of 226 would give 678. At the cap it
    // comes to 2,995,000,000, or 299.5 s.
    const struct {
        uint64_t sample;
        int64_t time;
    } times[] = {{0, 0}, {1, 226}, {2, 453}, {3, 680}, {44'100, 10'000'000}, {kSampleLimit, 2'995'000'000}};
    for (const auto& t : times) EXPECT_EQ(sampleTime(t.sample), t.time) << t.sample;

    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "note.m4a";
    // An empty file stands at the path first, as newNotePath would leave it.
    std::ofstream(path).flush();
    fakes::FakeEncoding encoding;
    VoiceNoteEncoder encoder(encoding, path);
    const std::vector<int16_t> samples(44'100);
    // The counts add up to 44,100 samples, exactly one second. Each length is the next chunk's
    // stamp minus its own, hence 226, 227 and 227, so the chunks meet without a gap and the last
    // one ends at 10,000,000.
    for (std::size_t count : {1, 1, 1, 44'097}) encoder.write(samples.data(), count);
    EXPECT_EQ(encoding.log.chunks, (std::vector<Chunk>{{1, 0, 226}, {1, 226, 227}, {1, 453, 227},
                                                       {44'097, 680, 10'000'000 - 680}}));

    // Up to the cap and no further.
    const std::vector<int16_t> many(kSampleLimit);
    // With the 44,100 samples written before, this reaches 13,207,949, one short of the cap.
    encoder.write(many.data(), kSampleLimit - 44'101);
    EXPECT_FALSE(encoder.limitReached());
    // Only the first of these five samples still fits. The next write adds nothing and no empty
    // chunk, so the last chunk stays the one of a single sample.
    encoder.write(samples.data(), 5);
    encoder.write(samples.data(), 5);
    EXPECT_EQ(encoding.log.chunks.back(), (Chunk{1, 2'994'999'773, 227}));
    EXPECT_EQ(encoding.log.samples, kSampleLimit);
    EXPECT_TRUE(encoder.limitReached());

    encoding.fileBytes = 100;
    encoder.finish();
    // A finished encoder refuses both further samples and a second finish, with the same code.
    EXPECT_STREQ(codeOf([&] { encoder.write(samples.data(), 1); }), "no_recording");
    EXPECT_STREQ(codeOf([&] { encoder.finish(); }), "no_recording");
}

// Ages are set against the fake clock's wall time, so the one-day border can be tested to the
// second, whatever the machine's own clock says.
class VoiceNotesFolderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fs::path folder = fs::path(dir.path().toStdString()) / "VoiceNotes";
    async::FakeClock clock;
    fakes::VoiceClock voiceClock{clock};
};

TEST_F(VoiceNotesFolderTest, TheSweepDeletesOnlyNoteNamedPlainFilesOlderThanADay) {
    using std::chrono::hours;
    using std::chrono::seconds;
    enum Kind { File, Directory, Link };
    const std::string note = "voice-{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}.m4a";
    // Overwrites a single character of the valid name. Indexes 7 to 14 are the first group of
    // digits after "voice-{", 15 is a dash and 16 begins the second group.
    const auto named = [&](std::size_t at, char c) { std::string n = note; n[at] = c; return n; };
    // The border is strict: a file of exactly 24 hours stays and one second more deletes it.
    // Digits may be in either case, but the extension must be in lower case. The rows with a bad
    // name are 48 hours old, so the name alone can be what keeps them.
    const struct Case {
        std::string name;
        Kind kind;
        std::chrono::seconds age;
        bool deleted;
    } cases[] = {
        {note, File, hours(25), true},
        {"voice-{0a1b2c3d-4e5f-6789-abcd-ef0123456789}.m4a", File, hours(25), true},
        {named(7, '0'), File, hours(24) + seconds(1), true},
        {named(8, '1'), File, hours(24), false},
        {named(9, '2'), File, hours(1), false},
        {named(10, '3'), Directory, hours(48), false},
        {named(11, '4'), Link, hours(48), false},
        {named(15, 'A'), File, hours(48), false},    // a digit where a dash belongs
        {named(16, '-'), File, hours(48), false},    // a dash where a digit belongs
        {named(17, 'G'), File, hours(48), false},
        {"voice-{0A1B2C3D-4E5F-6789-ABCD-EF012345678}.m4a", File, hours(48), false},
        {"voice-{0A1B2C3D-4E5F-6789-ABCD-EF01234567890}.m4a", File, hours(48), false},
        {"voice-(0A1B2C3D-4E5F-6789-ABCD-EF0123456789).m4a", File, hours(48), false},
        {"voice-{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}.M4A", File, hours(48), false},
        {"voice-{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}.m4a.part", File, hours(48), false},
        {"notes.txt", File, hours(48), false},
    };
    fs::create_directories(folder);
    const fs::path target = fs::path(dir.path().toStdString()) / "elsewhere.m4a";
    std::ofstream(target) << "not ours";
    const auto setAge = [&](const fs::path& path, std::chrono::seconds age) {
        // File times have a clock of their own in C++, so the wall time is converted before it is
        // stored.
        fs::last_write_time(path, std::chrono::file_clock::from_sys(voiceClock.wallNow() - age));
    };
    // The link's target is old as well, so a sweep that followed links would take it for an
    // expired note.
    setAge(target, hours(48));
    for (const Case& c : cases) {
        const fs::path path = folder / c.name;
        if (c.kind == File) std::ofstream(path) << "x";
        if (c.kind == Directory) fs::create_directory(path);
        if (c.kind == Link) fs::create_symlink(target, path);
        // Links are left out because last_write_time follows them and would change the target's
        // time instead of the link's.
        if (c.kind != Link) setAge(path, c.age);
    }

    sweepNotes(folder, voiceClock);

    for (const Case& c : cases) {
        // symlink_status looks at the entry itself, so a link counts as present whatever has
        // become of its target.
        const bool exists = fs::symlink_status(folder / c.name).type() != fs::file_type::not_found;
        EXPECT_EQ(exists, !c.deleted) << c.name;
    }
    EXPECT_TRUE(fs::exists(target));
    // Sweeping a folder that does not exist must do nothing; an exception here would fail the
    // test.
    sweepNotes(folder / "missing", voiceClock);
}

TEST_F(VoiceNotesFolderTest, NotesAreWrittenIntoAPrivateRealFolderUnderFreshNames) {
    // The call does more than make up a name: it creates the folder and an empty file that only
    // the owner can read and write, as the checks below show.
    const fs::path first = newNotePath(folder);
    const fs::path second = newNotePath(folder);
    EXPECT_NE(first, second);
    for (const fs::path& path : {first, second}) {
        const std::string name = path.filename().string();
        EXPECT_TRUE(isNoteFileName(name)) << name;
        // Skips the 6 characters of "voice-" and takes 38: two braces, 32 digits and 4 dashes.
        const std::string guid = name.substr(6, 38);
        EXPECT_TRUE(std::none_of(guid.begin(), guid.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            << "registry form is upper case: " << name;
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::file_size(path), 0u);
    }
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    // A folder an earlier version left open to everyone is closed again.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                fs::perms::group_exec | fs::perms::others_exec);
    // Called only for its effect on the folder, whose permissions have to be tightened even though
    // it already exists.
    newNotePath(folder);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    // A link in the folder's place could send the user's voice anywhere.
    const fs::path linked = fs::path(dir.path().toStdString()) / "Linked";
    fs::create_directory_symlink(folder, linked);
    // Counted in the real folder behind the link, where a note would turn up if the link had been
    // followed before it was refused.
    const std::size_t before = namesIn(folder).size();
    EXPECT_STREQ(codeOf([&] { newNotePath(linked); }), "recording_failed");
    EXPECT_EQ(namesIn(folder).size(), before);
}

}  // namespace
}  // namespace trivalo::host::voice
