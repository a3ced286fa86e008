/*
 * Drives the voice note player over a scripted transport and checks two things after a sequence of
 * actions: what the player says about itself, and which calls reached the transport in which
 * order. The table of sequences writes its actions as short text steps, lets the queued work run
 * after a step, and compares two strings. Other tests hold back a cache lookup, a prepare, a
 * waveform read or a download, act meanwhile, and release the held answer late to see whether it
 * still counts. The last test puts the bubbles' side on top of the real player and works by
 * attachment id.
 */
#include "features/conversations/presentation/chat/voice/transport_inline_voice_note_controller.h"

#include "inline_voice_controller_test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations::testing {
namespace {

// A controller and three notes, driven by one-line steps.
struct VoiceScene {
    // Declared before the notes, because members are initialised in this order and the three notes
    // below are built by calling it.
    InlineVoiceFixture f;
    // A and B are received notes of 4 s and 6 s in the cache; S is an own note still queued.
    PlayableVoiceNote a = f.cached(QStringLiteral("att-a"), 2'000, 4'000);
    PlayableVoiceNote b = f.cached(QStringLiteral("att-b"), 3'000, 6'000);
    PlayableVoiceNote s = f.staged(QStringLiteral("batch-s"));

    const PlayableVoiceNote& named(const QString& name) const {
        return name == "A" ? a : name == "B" ? b : s;
    }

    // One step of a sequence: "toggle A", "seek B 1500", "rate A", "pos 1200", "end", "fail",
    // "interrupt", "deny A", "revalidate"; a trailing " now" leaves the queue unrun.
    void run(const QString& line) {
        QStringList words = line.split(' ');
        // Without the trailing word the step ends with the queue run to rest; with it the next
        // step meets the operation half done. In "toggle A now", "toggle A" the second toggle
        // arrives during the preparation, and the log still holds a single prepare.
        const bool now = words.last() == "now";
        if (now) words.removeLast();
        const QString& op = words[0];
        if (op == "toggle") f.player->toggle(named(words[1]));
        if (op == "seek") f.player->seek(named(words[1]), words[2].toLongLong());
        if (op == "rate") f.player->cycleRate(named(words[1]));
        if (op == "pos") f.live().sendPosition(words[1].toLongLong());
        if (op == "end") f.live().sendEnd();
        if (op == "fail") f.live().sendFailure();
        if (op == "interrupt") f.player->interrupt();
        // Changes the set of denied ids without telling the player. It finds out at its next
        // check, such as a position event, a toggle or revalidate.
        if (op == "deny") f.denied.insert(named(words[1]).attachment.id);
        if (op == "revalidate") f.player->revalidate();
        // Set before the toggle that pauses: it is the position the transport reports on pausing,
        // which may lie past the last event. With pos 3000 and then pausedAt 3100 the player ends
        // at 3100.
        if (op == "pausedAt") f.transport->pausedAt = words[1].toLongLong();
        // Names the transport call that fails from now on, until another step replaces it; a word
        // that is no call, such as none, ends the failing.
        if (op == "failing") f.transport->failing = words[1];
        if (!now) f.settle();
    }

    // Puts the selected note, its flags and the position into one string, such as "A stopped
    // failed @1000", so a single comparison also catches a flag that is set unexpectedly. The
    // words busy and failed appear only when set.
    QString state() const {
        const auto& p = *f.player;
        QString sel = "-";
        if (p.current()) {
            for (const QString name : {"A", "B", "S"}) {
                if (p.current()->attachment.id == named(name).attachment.id) sel = name;
            }
        }
        QString text = sel + (p.playing() ? " playing" : " stopped");
        if (p.busy()) text += " busy";
        if (p.failed()) text += " failed";
        return text + " @" + QString::number(p.positionMs());
    }

    // Cache files are named from the hashed id, so their names are swapped for A and B to keep the
    // expected logs readable. The edits are made on a copy, and the transport's own log stays as
    // written.
    QString log() const {
        QStringList lines = f.transport->log;
        for (QString& line : lines) {
            line.replace(f.cacheName(a.attachment.id), "A").replace(f.cacheName(b.attachment.id), "B");
            line.replace("batch-s.m4a", "S");
        }
        return lines.join(", ");
    }
};

// Inherits a scene, so tests can use f, a, b and run directly. The table tests build a separate
// scene or fixture per row instead, since selection, rates and failures would carry over from one
// row to the next.
class InlineVoiceNoteControllerTest : public ::testing::Test, public VoiceScene {};

// Operation sequences from a fresh controller: the state the bubbles read and what reached the
// transport, in order. A paused note holds no transport, so every resume opens the file again.
TEST_F(InlineVoiceNoteControllerTest, SequencesLeaveTheStateAndTransportCallsExpected) {
    // The order within a log matters. On resume the file is prepared, then sought and given its
    // rate, and only then resumed, so playback starts at the right place and speed. At position 0
    // and rate 1 those two calls are left out: a note that ended and is toggled again logs just
    // prepare and resume.
    const struct {
        const char* name;
        QStringList steps;
        QString state;
        // An interrupt or a switch to another note logs close alone, while a toggle that pauses
        // logs pause first, as the pause supplies the position kept for the resume.
        QString log;
    } cases[] = {
        {"play", {"toggle A"}, "A playing @0", "prepare A, resume"},
        {"positions move while playing", {"toggle A", "pos 1200", "pos 1400"}, "A playing @1400", "prepare A, resume"},
        {"a position past the end is clamped", {"toggle A", "pos 9000"}, "A playing @4000", "prepare A, resume"},
        {"pause keeps the position reached after the pause",
         {"toggle A", "pos 3000", "pausedAt 3100", "toggle A"}, "A stopped @3100", "prepare A, resume, pause, close"},
        {"play, pause, play reopens and seeks",
         {"toggle A", "pausedAt 3000", "toggle A", "toggle A"}, "A playing @3000",
         "prepare A, resume, pause, close, prepare A, seek 3000, resume"},
        {"a rate chosen while paused applies on resume",
         {"toggle A", "pausedAt 1000", "toggle A", "rate A", "toggle A"}, "A playing @1000",
         "prepare A, resume, pause, close, prepare A, seek 1000, rate 1.5, resume"},
        {"a rate while playing reaches the transport", {"toggle A", "rate A", "rate A"}, "A playing @0",
         "prepare A, resume, rate 1.5, rate 2"},
        {"an ended note stays selected at its end", {"toggle A", "pos 3900", "end"}, "A stopped @4000",
         "prepare A, resume, close"},
        {"an ended note restarts at 0", {"toggle A", "end", "toggle A"}, "A playing @0",
         "prepare A, resume, close, prepare A, resume"},
        {"toggle while preparing does nothing", {"toggle A now", "toggle A"}, "A playing @0", "prepare A, resume"},
        {"toggle while pausing does nothing", {"toggle A", "toggle A now", "toggle A"}, "A stopped @0",
         "prepare A, resume, pause, close"},
        {"seek while playing", {"toggle A", "seek A 2500"}, "A playing @2500", "prepare A, resume, seek 2500"},
        {"seek below zero gives 0", {"toggle A", "seek A -40"}, "A playing @0", "prepare A, resume, seek 0"},
        {"seek past the end gives the duration", {"toggle A", "seek A 99000"}, "A playing @4000",
         "prepare A, resume, seek 4000"},
        {"seek while paused moves only the position", {"toggle A", "toggle A", "seek A 1700", "toggle A"},
         "A playing @1700", "prepare A, resume, pause, close, prepare A, seek 1700, resume"},
        {"seek on another note selects it paused and closes the old one", {"toggle A", "seek B 7000"},
         "B stopped @6000", "prepare A, resume, close"},
        {"another note switches over", {"toggle A", "toggle B"}, "B playing @0",
         "prepare A, resume, close, prepare B, resume"},
        {"a failure event keeps the position", {"toggle A", "pos 1000", "fail"}, "A stopped failed @1000",
         "prepare A, resume, close"},
        {"a failing prepare", {"failing prepare", "toggle A"}, "A stopped failed @0", "prepare A, close"},
        {"a failing seek ends the note with a failure", {"toggle A", "failing seek", "seek A 100"},
         "A stopped failed @0", "prepare A, resume, seek 100, close"},
        {"a failing pause still closes", {"toggle A", "failing pause", "toggle A"}, "A stopped failed @0",
         "prepare A, resume, pause, close"},
        {"the next preparation clears the failure", {"failing prepare", "toggle A", "failing none", "toggle A"},
         "A playing @0", "prepare A, close, prepare A, resume"},
        {"a note no longer allowed stops at the next position", {"toggle A", "deny A", "pos 800"}, "- stopped @0",
         "prepare A, resume, close"},
        {"revalidate stops a note no longer allowed", {"toggle A", "deny A", "revalidate"}, "- stopped @0",
         "prepare A, resume, close"},
        {"toggling a note not allowed interrupts", {"toggle A", "deny B", "toggle B"}, "- stopped @0",
         "prepare A, resume, close"},
        {"interrupt", {"toggle A", "pos 900", "interrupt"}, "- stopped @0", "prepare A, resume, close"},
        {"a staged note plays from its staged file", {"toggle S"}, "S playing @0", "prepare S, resume"},
    };
    for (const auto& c : cases) {
        VoiceScene t;
        for (const QString& step : c.steps) t.run(step);
        EXPECT_EQ(t.state(), c.state) << c.name;
        EXPECT_EQ(t.log(), c.log) << c.name;
    }
}

// A note without a usable file ends as failed yet stays selected, so its bubble can show the
// failure.
TEST_F(InlineVoiceNoteControllerTest, NoPlayableFileFailsWithoutATransport) {
    const struct {
        const char* name;
        std::function<PlayableVoiceNote(InlineVoiceFixture&)> note;
    } cases[] = {
        {"not in the cache", [](InlineVoiceFixture&) { return PlayableVoiceNote{voiceAttachment("att-x"), std::nullopt}; }},
        {"cache file of another length",
         [](InlineVoiceFixture& g) { return g.cached("att-x", 2'000, 4'000, std::nullopt, 1'999); }},
        {"cache file not named by the hashed id", [](InlineVoiceFixture& g) { return g.cached("att-x", 2'000, 4'000, "att-x"); }},
        {"staged file gone", [](InlineVoiceFixture& g) {
             PlayableVoiceNote n = g.staged("batch-x");
             QFile::remove(g.dir.filePath("batch-x.m4a"));
             return n;
         }},
    };
    for (const auto& c : cases) {
        InlineVoiceFixture g;
        const PlayableVoiceNote note = c.note(g);
        g.player->toggle(note);
        g.settle();
        EXPECT_TRUE(g.player->failed()) << c.name;
        EXPECT_FALSE(g.player->playing()) << c.name;
        EXPECT_FALSE(g.player->busy()) << c.name;
        ASSERT_TRUE(g.player->current()) << c.name;
        EXPECT_EQ(g.player->current()->attachment.id, note.attachment.id) << c.name;
        // Zero means the file was turned down before a transport was made, not opened and closed
        // again.
        EXPECT_EQ(g.transport->made, 0) << c.name;
    }
}

// A newer action ends the older one's waits at once: the first note's late cache answer is
// dropped and no transport is ever made for it.
TEST_F(InlineVoiceNoteControllerTest, ANewerActionSupersedesAPreparationStillLookingForItsFile) {
    f.holdLookups = true;
    f.player->toggle(a);
    f.settle();
    ASSERT_EQ(f.heldLookups.size(), 1u);
    EXPECT_TRUE(f.player->preparing(a));
    // B's lookup answers at once while A's stays held, which makes A's answer the later one.
    f.holdLookups = false;
    f.player->toggle(b);
    f.settle();
    EXPECT_EQ(state(), "B playing @0");
    // The late answer names a real cache entry, so playing A would be possible; only the newer
    // toggle keeps it from happening.
    f.heldLookups.front().complete(f.cache.value(a.attachment.id));
    f.settle();
    EXPECT_EQ(state(), "B playing @0");
    EXPECT_EQ(log(), "prepare B, resume");
    EXPECT_FALSE(f.player->preparing(a));
}

TEST_F(InlineVoiceNoteControllerTest, RatesCycleAndAreForgottenOnInterrupt) {
    // Nothing is playing here, so the rates are kept per note without a transport. From the
    // default 1.0 the steps give 1.5, 2.0, 1.0 and again 1.5.
    QList<double> seen;
    for (int i = 0; i < 4; ++i) {
        run("rate A");
        seen << f.player->rateFor(a);
    }
    EXPECT_EQ(seen, (QList<double>{1.5, 2.0, 1.0, 1.5}));
    run("interrupt");
    EXPECT_EQ(f.player->rateFor(a), 1.0);
}

// 48 remembered rates, the one stored first forgotten; an update keeps its entry's place.
TEST_F(InlineVoiceNoteControllerTest, RateMemoryEvictsTheOldestInserted) {
    // A note that was forgotten reads as the default 1.0, which is how the test tells evicted
    // entries from kept ones. The notes need no file, since a rate can be chosen without playing.
    std::vector<PlayableVoiceNote> notes;
    for (int i = 0; i < 50; ++i) notes.push_back(PlayableVoiceNote{voiceAttachment(QString("n%1").arg(i)), std::nullopt});
    for (int i = 0; i < 48; ++i) f.player->cycleRate(notes[i]);
    f.settle();
    f.player->cycleRate(notes[0]);  // updated, keeps the first place
    // The 49th entry pushes out notes[0], whose rate had just gone from 1.5 to 2.0. An order by
    // last use would have dropped notes[1] here.
    f.player->cycleRate(notes[48]);
    f.settle();
    EXPECT_EQ(f.player->rateFor(notes[0]), 1.0) << "the first inserted goes, even though it was updated last";
    EXPECT_EQ(f.player->rateFor(notes[1]), 1.5);
    EXPECT_EQ(f.player->rateFor(notes[48]), 1.5);
    f.player->cycleRate(notes[49]);
    f.settle();
    EXPECT_EQ(f.player->rateFor(notes[1]), 1.0);
    EXPECT_EQ(f.player->rateFor(notes[2]), 1.5);
}

TEST_F(InlineVoiceNoteControllerTest, AWaveformComesOnlyFromExactly48Bytes) {
    const struct {
        int bytes;
        bool kept;
    } cases[] = {{47, false}, {48, true}, {49, false}, {0, false}};
    for (const auto& c : cases) {
        InlineVoiceFixture g;
        const PlayableVoiceNote n = g.cached("att-w");
        QByteArray levels(c.bytes, char(0));
        // Marks the first byte, so that both ends of the scale are seen: 255 / 255 gives 1.0 and 0
        // / 255 gives 0.0. An empty array has no byte to set.
        if (c.bytes > 0) levels[0] = char(255);
        g.levels.insert(g.cacheName("att-w"), levels);
        g.player->prepareWaveform(n, g.cache.value("att-w"));
        g.settle();
        const QList<double> wave = g.player->waveformFor(n);
        EXPECT_EQ(wave.size(), c.kept ? 48 : 0) << c.bytes;
        if (c.kept) {
            EXPECT_EQ(wave.front(), 1.0);
            EXPECT_EQ(wave.back(), 0.0);
        }
    }
}

TEST_F(InlineVoiceNoteControllerTest, WaveformMemoryAndWaitingReadsAreBounded) {
    // 65 notes read one after another: the first is forgotten.
    std::vector<PlayableVoiceNote> notes;
    for (int i = 0; i < 65; ++i) {
        notes.push_back(f.cached(QString("w%1").arg(i), 100));
        f.levels.insert(f.cacheName(notes.back().attachment.id), QByteArray(48, char(10)));
        f.player->prepareWaveform(notes.back(), f.cache.value(notes.back().attachment.id));
        // Settled after each request, so the levels are stored in index order and note 0 is the
        // oldest when the 65th arrives. That leaves 64 remembered.
        f.settle();
    }
    EXPECT_TRUE(f.player->waveformFor(notes[0]).isEmpty());
    EXPECT_EQ(f.player->waveformFor(notes[1]).size(), 48);
    EXPECT_EQ(f.player->waveformFor(notes[64]).size(), 48);

    // A read that hangs holds its place: 48 wait at most, the 49th is refused.
    InlineVoiceFixture g;
    // No read finishes and the queue is not run inside the loop below, so the requests pile up
    // until the limit is met.
    g.holdWaveforms = true;
    std::vector<PlayableVoiceNote> waiting;
    for (int i = 0; i < 49; ++i) {
        waiting.push_back(g.cached(QString("r%1").arg(i), 100));
        g.levels.insert(g.cacheName(waiting.back().attachment.id), QByteArray(48, char(10)));
        g.player->prepareWaveform(waiting.back(), g.cache.value(waiting.back().attachment.id));
    }
    g.player->prepareWaveform(waiting[0], g.cache.value(waiting[0].attachment.id));  // already waiting
    g.settle();
    // Ends one held read at a time and settles after it, so a read that starts only when the one
    // before has finished is there for the next round.
    for (int i = 0; i < 48; ++i) {
        ASSERT_FALSE(g.heldWaveforms.empty());
        g.heldWaveforms.front().complete();
        g.heldWaveforms.pop_front();
        g.settle();
    }
    EXPECT_EQ(g.waveformReads.size(), 48) << "one read per waiting note, the 49th never queued";
    EXPECT_EQ(g.player->waveformFor(waiting[47]).size(), 48);
    EXPECT_TRUE(g.player->waveformFor(waiting[48]).isEmpty());
}

TEST_F(InlineVoiceNoteControllerTest, AWaveformBegunBeforeAnInterruptIsDropped) {
    f.holdWaveforms = true;
    f.levels.insert(f.cacheName(a.attachment.id), QByteArray(48, char(20)));
    f.player->prepareWaveform(a, f.cache.value(a.attachment.id));
    f.settle();
    run("interrupt");
    // The levels are complete, so an empty waveform below can only come from the interrupt.
    f.heldWaveforms.front().complete();
    f.settle();
    EXPECT_TRUE(f.player->waveformFor(a).isEmpty());
    // A later request may try again.
    f.holdWaveforms = false;
    f.player->prepareWaveform(a, f.cache.value(a.attachment.id));
    f.settle();
    EXPECT_EQ(f.player->waveformFor(a).size(), 48);
}

TEST_F(InlineVoiceNoteControllerTest, PlayingReadsTheWaveformOfTheFileItOpened) {
    // No prepareWaveform is called in this test; starting playback asks for the levels itself.
    // Each byte is divided by 255, and 51 / 255 is 0.2.
    f.levels.insert("batch-s.m4a", QByteArray(48, char(51)));
    run("toggle S");
    ASSERT_EQ(f.player->waveformFor(s).size(), 48);
    EXPECT_DOUBLE_EQ(f.player->waveformFor(s)[3], 0.2);
    EXPECT_EQ(f.waveformReads, QStringList{"batch-s.m4a"});
}

// A failed download leaves no selection and no failure flag, as if the note had not been toggled.
// A good answer is weighed against what happened meanwhile: a later toggle of B or a lost
// permission makes it void.
TEST_F(InlineVoiceNoteControllerTest, WaitingForADownloadPlaysOnlyWhenItArrivedAndStillMatters) {
    const struct {
        const char* name;
        bool answer;
        std::function<void(VoiceScene&)> meanwhile;
        QString state;
    } cases[] = {
        {"download arrived", true, [](VoiceScene&) {}, "A playing @0"},
        {"download failed", false, [](VoiceScene&) {}, "- stopped @0"},
        {"another note was played meanwhile", true, [](VoiceScene& t) { t.run("toggle B"); },
         "B playing @0"},
        {"the note lost its permission", true, [](VoiceScene& t) { t.run("deny A"); }, "- stopped @0"},
    };
    for (const auto& c : cases) {
        VoiceScene t;
        async::Completer<bool> download;
        // A static coroutine takes the future by value, so it lives in the coroutine frame.
        // Captures of a lambda that is itself a coroutine belong to the lambda object and would be
        // gone if that object ended before the wait.
        struct Ready {
            static QCoro::Task<bool> wait(async::Future<bool> f) { co_return co_await f; }
        };
        t.f.player->toggleWhenReady(t.a, [future = download.future()] { return Ready::wait(future); });
        t.f.settle();
        EXPECT_TRUE(t.f.player->waitingFor(t.a)) << c.name;
        // This wait would be over at once with true. If it replaced the first one, the row with
        // the failed download would play A.
        t.f.player->toggleWhenReady(t.a, [] { return Ready::wait(async::Future<bool>::ready(true)); });  // already waiting
        c.meanwhile(t);
        download.complete(c.answer);
        t.f.settle();
        EXPECT_EQ(t.state(), c.state) << c.name;
        EXPECT_FALSE(t.f.player->waitingFor(t.a)) << c.name;
        EXPECT_EQ(t.f.transport->made, c.state.startsWith("-") ? 0 : 1) << c.name;
    }
}

// The server copy of an own queued note arrives while the staged file plays: the same transport
// keeps playing, the selection and the memories move to the server's attachment.
TEST_F(InlineVoiceNoteControllerTest, ConfirmingAStagedNoteKeepsItsFilePlaying) {
    f.levels.insert("batch-s.m4a", QByteArray(48, char(51)));
    run("toggle S");
    run("rate S");
    run("pos 700");
    Attachment server = voiceAttachment("att-server", s.attachment.size, *s.attachment.duration);
    f.player->confirmStagedNote(s, server);
    f.settle();
    const PlayableVoiceNote confirmed{server, std::nullopt};
    ASSERT_TRUE(f.player->current());
    EXPECT_EQ(f.player->current()->attachment.id, "att-server");
    EXPECT_TRUE(f.player->playing());
    EXPECT_EQ(f.player->positionMs(), 700);
    EXPECT_EQ(f.player->rateFor(confirmed), 1.5);
    EXPECT_EQ(f.player->waveformFor(confirmed).size(), 48);
    // The rate was moved, not copied: the old id reads the default again.
    EXPECT_EQ(f.player->rateFor(s), 1.0);
    EXPECT_EQ(log(), "prepare S, resume, rate 1.5");
    f.live().sendPosition(900);
    EXPECT_EQ(f.player->positionMs(), 900) << "the staged file's positions count for the confirmed note";
}

TEST_F(InlineVoiceNoteControllerTest, AStagedNoteConfirmedWhilePreparingIsPreparedAgainFromTheCache) {
    // Holds the first prepare open, so the confirmation meets a note that is not playing yet. Such
    // a note starts over with the server's file, unlike one already playing, which keeps its
    // staged file.
    f.transport->holdPrepare = true;
    run("toggle S");
    ASSERT_TRUE(f.player->preparing(s));
    Attachment server = voiceAttachment("att-server", s.attachment.size, *s.attachment.duration);
    const PlayableVoiceNote confirmed = f.cached("att-server", s.attachment.size, *s.attachment.duration);
    f.transport->holdPrepare = false;
    f.player->confirmStagedNote(s, server);
    f.settle();
    // The first prepare ends after its transport was closed and the new note is playing. Its late
    // end may not touch the selection or the state.
    f.transport->heldPrepares.front().complete();
    f.settle();
    EXPECT_EQ(f.player->current()->attachment.id, "att-server");
    EXPECT_TRUE(f.player->playing());
    EXPECT_EQ(log().replace(f.cacheName("att-server"), "server"), "prepare S, close, prepare server, resume");
}

TEST_F(InlineVoiceNoteControllerTest, AConfirmationThatDoesNotMatchChangesNothing) {
    const struct {
        const char* name;
        std::function<void(Attachment&)> change;
    } cases[] = {
        {"another size", [](Attachment& x) { ++x.size; }},
        {"another duration", [](Attachment& x) { x.duration = *x.duration + 1; }},
        {"another file name", [](Attachment& x) { x.fileName = "outra.m4a"; }},
        {"not a voice note", [](Attachment& x) { x.voiceNote = false; }},
        {"not attached yet", [](Attachment& x) { x.status = AttachmentStatus::pending; }},
    };
    for (const auto& c : cases) {
        VoiceScene t;
        t.run("toggle S");
        // A rate other than the default makes it visible whether the memories moved to the
        // server's id.
        t.run("rate S");
        Attachment server = voiceAttachment("att-server", t.s.attachment.size, *t.s.attachment.duration);
        c.change(server);
        t.f.player->confirmStagedNote(t.s, server);
        t.f.settle();
        EXPECT_EQ(t.state(), "S playing @0") << c.name;
        EXPECT_EQ(t.f.player->rateFor(t.s), 1.5) << c.name;
    }
}

TEST_F(InlineVoiceNoteControllerTest, DisposeActsOnceAndRefusesEverythingAfter) {
    run("toggle A");
    run("rate A");
    f.player->dispose();
    f.player->dispose();
    f.settle();
    // Taken after the queue has run, so the notifications of dispose itself are counted in and a
    // further one stands out.
    const int before = f.changes;
    run("toggle A");
    run("seek A 100");
    EXPECT_FALSE(f.player->current());
    EXPECT_FALSE(f.player->playing());
    EXPECT_EQ(f.changes, before);
    EXPECT_EQ(log(), "prepare A, resume, rate 1.5, close");
    EXPECT_EQ(f.transport->made, 1);
}

}  // namespace
}  // namespace trivalo::conversations::testing

namespace trivalo::conversations::testing {
namespace {

// The bubbles' side, by attachment id, over the real player: a note not downloaded yet plays once
// its download arrived; seeks, rates and levels reach the player and move the notes' revision.
TEST(ChatVoicePlaybackBubbles, ABubbleDrivesThePlayerByAttachmentId) {
    VoiceHarness h;
    QTemporaryDir dir;
    const Attachment received = voiceAttachment(QStringLiteral("att-1"), 2'000, 4'000);
    // The player accepts a cache file only under the name made from the hashed id and with exactly
    // the attachment's length, so both are met here.
    const QString file = dir.filePath(attachment_cache::completeName(received.id));
    InlineVoiceFixture::write(file, received.size);
    h.messages = {VoiceMsg{QStringLiteral("m1"), voicePeer, {received}}.make()};
    // Shared with the transport that the player will own, so the log can still be read from here.
    auto script = std::make_shared<FakeVoiceTransport::Script>();
    QStringList downloads;
    async::Completer<void> arrived;

    ChatVoicePlayback::Sources s = h.sources();
    struct Steps {
        static QCoro::Task<std::optional<CachedAttachment>> cached(Attachment a, QString file) {
            co_return CachedAttachment{a, file};
        }
        static QCoro::Task<bool> download(VoiceHarness* h, QStringList* downloads, async::Future<void> arrived,
                                          Attachment a) {
            downloads->append(a.id);
            co_await arrived;
            h->downloaded.insert(a.id);
            co_return true;
        }
        static QCoro::Task<std::optional<QByteArray>> levels() { co_return QByteArray(48, char(255)); }
    };
    // Gives the file without looking at whether it was downloaded, so the empty waveform below
    // does not come from a missing cache entry.
    s.loadCached = [file](Attachment a) { return Steps::cached(std::move(a), file); };
    s.download = [&h, &downloads, &arrived](Attachment a) {
        return Steps::download(&h, &downloads, arrived.future(), std::move(a));
    };
    s.makePlayer = [script](InlineVoiceNoteHooks hooks) -> std::unique_ptr<InlineVoiceNoteController> {
        TransportInlineVoiceNoteController::Deps deps;
        deps.createTransport = [script] { return std::make_unique<FakeVoiceTransport>(script); };
        deps.readWaveform = [](QString, std::int64_t) { return Steps::levels(); };
        return std::make_unique<TransportInlineVoiceNoteController>(std::move(hooks), std::move(deps));
    };
    ChatVoicePlayback playback(h.pageIdentity, std::move(s));
    // Attached before the first request, so its count can be compared with notesRevision at the
    // end: each signal has to go with one step of the revision.
    QSignalSpy notes(&playback, &ChatVoicePlayback::notesChanged);

    playback.prepareWaveform(received.id);
    h.clock.pump();
    EXPECT_EQ(playback.waveformFor(received.id).size(), 0) << "a note not downloaded has no levels yet";

    playback.toggle(received.id);
    h.clock.pump();
    EXPECT_TRUE(playback.waitingFor(received.id));
    EXPECT_FALSE(playback.playing());
    EXPECT_EQ(downloads, QStringList{received.id});
    arrived.complete();
    h.clock.pump();
    EXPECT_FALSE(playback.waitingFor(received.id));
    EXPECT_TRUE(playback.playing());
    EXPECT_EQ(playback.currentAttachmentId(), received.id);
    EXPECT_EQ(playback.waveformFor(received.id).size(), 48);

    playback.seek(received.id, 1'500);
    playback.cycleRate(received.id);
    h.clock.pump();
    EXPECT_EQ(playback.positionMs(), 1'500);
    EXPECT_EQ(playback.rateFor(received.id), 1.5);
    EXPECT_GT(notes.count(), 0);
    EXPECT_EQ(playback.notesRevision(), notes.count());
    EXPECT_EQ(script->log.join(", "), "prepare " + QFileInfo(file).fileName() + ", resume, seek 1500, rate 1.5");

    // A second toggle pauses, and after the pump neither playing nor busy may be left set.
    playback.toggle(received.id);
    h.clock.pump();
    EXPECT_FALSE(playback.playing());
    EXPECT_FALSE(playback.busy());
    EXPECT_EQ(playback.rateFor(QStringLiteral("att-unknown")), 1.0);
    EXPECT_TRUE(playback.waveformFor(QStringLiteral("att-unknown")).isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations::testing
