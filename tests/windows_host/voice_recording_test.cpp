/*
 * Records through the real QtMicrophone and GStreamerEncoding while a private sound server speaks
 * a phrase for them to hear. The window is a fake, so pumpUntil stands in for the program's loop:
 * it runs Qt's events and hands the session its pump timer messages. Events collects what the
 * session reports, and a finished note is decoded again to show that it holds sound. The sound
 * server is shared by the suite and stopped by the second test, so the order of the tests matters.
 */
#include "gstreamer_encoding.h"
#include "qt_microphone.h"
#include "voice/session.h"

#include "host_fakes.h"
#include "support/private_sound_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace trivalo::host {
namespace {

namespace fs = std::filesystem;

struct Event {
    std::string call;
    std::optional<std::string> reason;
};

// Keeps copies, because the string views handed to send need not outlive the call. A missing
// reason stays nullopt, so it can be told apart from one that was given.
class Events final : public voice::SessionEvents {
public:
    std::vector<Event> sent;
    void send(std::string_view call, const std::string&, std::optional<std::string_view> reason) override {
        sent.push_back({std::string(call), reason ? std::optional<std::string>(*reason) : std::nullopt});
    }
};

// The loudest sample of a note, decoded as the app's player would.
int peakOf(const fs::path& path) {
    const std::string description = "filesrc location=\"" + path.string() +
                                    "\" ! decodebin ! audioconvert ! audio/x-raw,format=S16LE,channels=1 ! "
                                    "appsink name=out sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    // A pipeline that cannot be built gives -1, which fails the caller's loudness check just as
    // silence would.
    if (pipeline == nullptr) return -1;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int peak = 0;
    // A null sample ends the loop, at the end of the stream or after ten seconds without one, so a
    // note that stalls the decoder cannot hang the test.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* samples = reinterpret_cast<const int16_t*>(map.data);
            // Widening to int comes before abs, so -32768 becomes 32768, a value int16_t cannot
            // hold.
            for (std::size_t i = 0; i < map.size / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // GStreamer wants an element back in the NULL state before its last reference goes. The sink
    // needs an unref of its own, as gst_bin_get_by_name returns a new reference.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return peak;
}

// Qt connects to the sound server once per process, so the tests share one; the test that ends
// it comes last.
class VoiceRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sound = new testing::PrivateSoundServer;
        if (!sound->start()) {
            delete sound;
            // A null server is the sign for SetUp to skip each test instead of failing it.
            sound = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }

    void SetUp() override {
        if (sound == nullptr) GTEST_SKIP() << "no private sound server can start here";
        // No player is supplied, since these tests never preview a note.
        session = std::make_unique<voice::Session>(
            window, folder,
            voice::Session::Platform{std::make_unique<QtMicrophone>(), std::make_unique<GStreamerEncoding>(), nullptr},
            events, voice::systemClock());
    }

    // Runs the loop with the window's pump every 20 ms, as the program does, until `done`.
    bool pumpUntil(const std::function<bool()>& done, int boundMs = 60'000) {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 lastTick = 0;
        while (!done()) {
            if (elapsed.elapsed() > boundMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The message is sent only while the session has its timer set. Spacing counts from
            // the last tick actually sent, so a slow turn delays the next tick and is not followed
            // by a burst.
            if (elapsed.elapsed() - lastTick >= voice::kPumpIntervalMs && window.timers.contains(voice::kPumpTimerId)) {
                lastTick = elapsed.elapsed();
                session->handleWindowMessage(HostMessage::timer(voice::kPumpTimerId));
            }
            QThread::msleep(2);
        }
        return true;
    }

    static inline testing::PrivateSoundServer* sound = nullptr;
    QTemporaryDir dir;
    // Built from dir, so it has to be declared after it. The session stands last because it is
    // built on the members above and must be destroyed before them.
    fs::path folder = fs::path(dir.path().toStdString()) / "VoiceNotes";
    fakes::Log log;
    fakes::FakeNativeWindow window{log};
    Events events;
    std::unique_ptr<voice::Session> session;
};

TEST_F(VoiceRecordingTest, WhatTheMicrophoneHearsBecomesOneAacStreamOfTheTakesLength) {
    session->start("take");
    // From here on the microphone hears; starting the encoder came before.
    QElapsedTimer take;
    take.start();
    ASSERT_TRUE(sound->startSpeaking(QStringLiteral("go forward ten meters")));
    ASSERT_TRUE(pumpUntil([&] { return !sound->isSpeaking(); }));
    ASSERT_TRUE(sound->spokeAll());
    const qint64 spokenBy = take.elapsed();
    // The tail of the speech is still in the server's and Qt's buffers.
    ASSERT_TRUE(pumpUntil([&] { return take.elapsed() > spokenBy + 500; }));
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(events.sent.empty()) << events.sent.front().call << " " << events.sent.front().reason.value_or("");
    ASSERT_EQ(session->state(), voice::SessionState::Recording);

    // Read before stop, so the time the encoder needs to finish the file does not widen the bounds
    // below.
    const qint64 taken = take.elapsed();
    const voice::Recording note = session->stop("take");
    EXPECT_GE(note.durationMs, 1'000u) << "the speech alone lasts longer";
    EXPECT_LE(note.durationMs, taken + 100) << "no more than the take lasted";
    EXPECT_GE(note.durationMs, taken - 300) << "capture starts at once and loses nothing";
    EXPECT_EQ(note.size, fs::file_size(note.path));
    EXPECT_EQ(note.path.parent_path(), folder);
    EXPECT_EQ(fs::status(note.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the user's voice is theirs alone, also once the encoder rewrote the file";
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_GT(peakOf(note.path), 2'000) << "the speech is in the note, not silence";

    session->discard("take");
    EXPECT_FALSE(fs::exists(note.path));
}

TEST_F(VoiceRecordingTest, ASoundSystemThatGoesAwayInterruptsTheTakeAndItsFileIsDeleted) {
    QElapsedTimer take;
    take.start();
    session->start("take");
    ASSERT_TRUE(pumpUntil([&] { return take.elapsed() > 500; }));
    ASSERT_EQ(session->state(), voice::SessionState::Recording);

    sound->stop();
    ASSERT_TRUE(pumpUntil([&] { return !events.sent.empty(); }, 10'000));
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].call, "interrupted");
    EXPECT_EQ(events.sent[0].reason, "audio_unavailable");
    EXPECT_EQ(session->state(), voice::SessionState::Empty);
    // is_empty throws for a missing path, so this also shows that the folder itself outlives the
    // deleted take.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace trivalo::host
