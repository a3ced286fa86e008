/*
 * Runs a voice-note transport through refusals, timed position reports, a broken file, and real
 * playback with pause, seek and speed. The refusal and beat tests drive it on a FakeClock through
 * the await helpers, which pump the clock until the transport's task completes. The others use the
 * system clock, because they wait for real decoding and sound. Tests that need sound share one
 * private server for the suite and skip when it could not start.
 */
#include "features/conversations/presentation/chat/voice/local_voice_note_transport.h"

#include "core/async/completer.h"
#include "core/async/real_clock.h"
#include "support/fake_clock.h"
#include "support/private_sound_server.h"
#include "support/sound_output_listener.h"
#include "support/task_waiting.h"
#include "support/voice_note_file.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace trivalo::conversations {
namespace {

// Turns a refusal into its message so that a table can compare it. An empty result means that no
// VoiceNoteTransportError was thrown; an exception of another type passes through and fails the
// test.
QString failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const VoiceNoteTransportError& e) {
        return e.message();
    }
    return {};
}

// Waits for a task of a transport on FakeClock: its microtasks run only when the clock pumps them.
template <class T>
T await(async::FakeClock& clock, QCoro::Task<T> task) {
    async::Future<T> future = async::toFuture(std::move(task));
    // The wait is bounded by real time while the clock is only pumped, not advanced, so waiting
    // for a task fires no 200 ms beat by itself.
    testing::waitUntil([&] {
        clock.pump();
        return future.isCompleted();
    }, std::chrono::seconds(20));
    clock.pump();
    std::optional<T> value;
    std::exception_ptr error;
    // The callbacks attached here run on the clock too, so value and error are filled in only by
    // the pump that follows.
    future.then([&](const T& v) { value = v; }, [&](std::exception_ptr e) { error = e; });
    clock.pump();
    // Rethrowing keeps the exception's own type, which failureOf relies on to catch a
    // VoiceNoteTransportError.
    if (error) std::rethrow_exception(error);
    return *value;
}

inline void await(async::FakeClock& clock, QCoro::Task<void> task) {
    async::Future<void> future = async::toFuture(std::move(task));
    testing::waitUntil([&] {
        clock.pump();
        return future.isCompleted();
    }, std::chrono::seconds(20));
    std::exception_ptr error;
    future.then([] {}, [&](std::exception_ptr e) { error = e; });
    clock.pump();
    if (error) std::rethrow_exception(error);
}

class LocalVoiceNoteTransportTest : public ::testing::Test {
protected:
    // Qt Multimedia connects to the sound server once per process: one server for the suite.
    static void SetUpTestSuite() {
        sound = new testing::PrivateSoundServer;
        // A server that does not start leaves the pointer null instead of failing the suite; the
        // tests that need sound check for that and skip.
        if (!sound->start()) {
            delete sound;
            sound = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }

    QString note(const QString& name, double seconds) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testing::writeVoiceNoteFile(path.toStdString(), seconds));
        return path;
    }

    // Plays `file` at `rate` to its end; the wall time it took, and every reported position.
    std::chrono::milliseconds playToEnd(const QString& file, double rate, std::vector<std::int64_t>* positions = nullptr) {
        // A new transport for each run, since a second prepare on the same one is refused.
        LocalVoiceNoteTransport t(async::systemClock());
        bool ended = false;
        QObject::connect(&t, &InlineVoiceNoteTransport::ended, [&] { ended = true; });
        if (positions) QObject::connect(&t, &InlineVoiceNoteTransport::position, [&](std::int64_t p) { positions->push_back(p); });
        testing::waitForTask(t.prepare(file));
        if (rate != 1.0) testing::waitForTask(t.setRate(rate));
        // The clock starts after prepare and setRate, so loading the file does not count towards
        // the playing time that the two speeds are compared by.
        QElapsedTimer wall;
        wall.start();
        testing::waitForTask(t.resume());
        EXPECT_TRUE(testing::waitUntil([&] { return ended; }, std::chrono::seconds(20)));
        // Read before close, so that the time closing takes stays out of the result.
        const auto took = std::chrono::milliseconds(wall.elapsed());
        testing::waitForTask(t.close());
        return took;
    }

    static inline testing::PrivateSoundServer* sound = nullptr;
    // GoogleTest builds a new fixture for each test, so each has its own directory, and
    // QTemporaryDir removes it with its files at the end.
    QTemporaryDir dir;
};

TEST_F(LocalVoiceNoteTransportTest, RefusesWhatItCannotDo) {
    async::FakeClock clock;
    const QString file = note("refused.m4a", 0.5);
    const struct {
        const char* name;
        // The steps that bring the transport into the state under test. They run outside
        // failureOf, so a failure here ends the test instead of passing for the expected refusal;
        // an empty function means a transport fresh from its constructor.
        std::function<void(LocalVoiceNoteTransport&)> before;
        std::function<void(LocalVoiceNoteTransport&)> op;
        QString failure;
    } cases[] = {
        {"a relative path", {}, [&](auto& t) { await(clock, t.prepare("note.m4a")); }, "Fonte local de voz indisponível."},
        {"a second prepare", [&](auto& t) { await(clock, t.prepare(file)); },
         [&](auto& t) { await(clock, t.prepare(file)); }, "Fonte local de voz indisponível."},
        {"prepare after close", [&](auto& t) { await(clock, t.close()); },
         [&](auto& t) { await(clock, t.prepare(file)); }, "Fonte local de voz indisponível."},
        {"seek before prepare", {}, [&](auto& t) { await(clock, t.seek(100)); }, "Player indisponível."},
        {"resume before prepare", {}, [&](auto& t) { await(clock, t.resume()); }, "Player indisponível."},
        {"rate after close", [&](auto& t) {
             await(clock, t.prepare(file));
             await(clock, t.close());
         }, [&](auto& t) { await(clock, t.setRate(1.5)); }, "Player indisponível."},
        {"pause after close", [&](auto& t) { await(clock, t.close()); },
         [&](auto& t) { await(clock, t.pauseAt()); }, "Player indisponível."},
        {"close twice", [&](auto& t) { await(clock, t.close()); }, [&](auto& t) { await(clock, t.close()); }, ""},
    };
    for (const auto& c : cases) {
        LocalVoiceNoteTransport t(clock);
        if (c.before) c.before(t);
        EXPECT_EQ(failureOf([&] { c.op(t); }), c.failure) << c.name;
    }
}

// On the clock's 200 ms beat the position goes out while the file plays, and nothing at all
// once the transport is closed, however long the clock runs on.
TEST_F(LocalVoiceNoteTransportTest, PositionsFollowTheClockAndStopAtClose) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    async::FakeClock clock;
    LocalVoiceNoteTransport t(clock);
    int positions = 0;
    int events = 0;
    QObject::connect(&t, &InlineVoiceNoteTransport::position, [&](std::int64_t) { ++positions; });
    QObject::connect(&t, &InlineVoiceNoteTransport::ended, [&] { ++events; });
    QObject::connect(&t, &InlineVoiceNoteTransport::failed, [&] { ++events; });
    await(clock, t.prepare(note("beat.m4a", 2.0)));
    // Five beats of 200 ms fit into 1,000 ms, hence 5 reports. There is no resume before this:
    // prepare alone is enough for the reports to run.
    clock.advance(std::chrono::milliseconds(1'000));
    EXPECT_EQ(positions, 5);
    await(clock, t.close());
    // Another five beats' worth of time; the count must stay at 5, and neither ended nor failed
    // may arrive.
    clock.advance(std::chrono::milliseconds(1'000));
    testing::pumpTurns();
    EXPECT_EQ(positions, 5);
    EXPECT_EQ(events, 0);
    // A timer left behind by close would still be counted here even if its beat reported nothing.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(LocalVoiceNoteTransportTest, AFileThatIsNoNoteFailsToPrepare) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    const QString broken = dir.filePath("broken.m4a");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and can be read, so the failure has to come from its content and not from a
    // wrong path.
    file.write(QByteArray(4'000, 'x'));
    file.close();
    LocalVoiceNoteTransport t(async::systemClock());
    EXPECT_THROW(testing::waitForTask(t.prepare(broken)), std::exception);
}

// A real note on the private sound server: it is heard at the output, ends once, pausing
// answers the position reached after the pause, and playing again from there goes on where it
// stopped; at 2× the same note takes half the wall time.
TEST_F(LocalVoiceNoteTransportTest, ARealNoteIsHeardPausedResumedAndPlayedFaster) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    const QString file = note("tone.m4a", 3.0);

    // Set up before the first playback so that the whole tone can be counted at the output.
    testing::SoundOutputListener output(*sound);
    std::vector<std::int64_t> positions;
    const std::chrono::milliseconds normal = playToEnd(file, 1.0, &positions);
    EXPECT_GT(output.samplesHeardAbove(4'000), 1'000) << "the tone reached the output";
    ASSERT_FALSE(positions.empty());
    // Equal neighbours pass, since two reports may carry the same position; only a step backwards
    // fails.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

    const std::chrono::milliseconds faster = playToEnd(file, 2.0);
    const double ratio = double(faster.count()) / double(normal.count());
    // The tolerance is 15 % of 0.5, so the ratio may lie between 0.425 and 0.575. If the note
    // takes 3,000 ms at normal speed, 1,275 to 1,725 ms are accepted at double speed.
    EXPECT_NEAR(ratio, 0.5, 0.5 * 0.15) << normal.count() << " ms at 1x, " << faster.count() << " ms at 2x";

    // Pause after about a second, then a fresh transport seeks there and goes on.
    std::optional<std::int64_t> paused;
    std::int64_t lastSeen = 0;
    {
        LocalVoiceNoteTransport t(async::systemClock());
        QObject::connect(&t, &InlineVoiceNoteTransport::position, [&](std::int64_t p) { lastSeen = p; });
        testing::waitForTask(t.prepare(file));
        testing::waitForTask(t.resume());
        ASSERT_TRUE(testing::waitUntil([&] { return lastSeen >= 1'000; }, std::chrono::seconds(10)));
        paused = testing::waitForTask(t.pauseAt());
        testing::waitForTask(t.close());
    }
    ASSERT_TRUE(paused);
    EXPECT_GE(*paused, lastSeen) << "the position after the pause, not an older report";
    LocalVoiceNoteTransport again(async::systemClock());
    std::optional<std::int64_t> firstAfterResume;
    QObject::connect(&again, &InlineVoiceNoteTransport::position, [&](std::int64_t p) {
        // Keeps the first position above zero and ignores later ones, so a zero reported before
        // playback moves is not taken for the point of resumption.
        if (!firstAfterResume && p > 0) firstAfterResume = p;
    });
    testing::waitForTask(again.prepare(file));
    // Seek needs a prepared player, and it comes before resume so that nothing is heard from the
    // start of the note.
    testing::waitForTask(again.seek(*paused));
    testing::waitForTask(again.resume());
    ASSERT_TRUE(testing::waitUntil([&] { return firstAfterResume.has_value(); }, std::chrono::seconds(10)));
    EXPECT_GE(*firstAfterResume, *paused);
    // The first report can come up to one interval after playback starts, so the interval is added
    // to the 300 ms. With 200 ms between reports, a pause at 1,050 allows a first position from
    // 1,050 to 1,550.
    EXPECT_LE(*firstAfterResume, *paused + 300 + std::int64_t(LocalVoiceNoteTransport::positionInterval.count()))
        << "playing again continues within 300 ms of the pause (plus one report interval)";
    testing::waitForTask(again.close());
}

}  // namespace
}  // namespace trivalo::conversations
