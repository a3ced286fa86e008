/*
 * Drives the Linux voice-note bridge through the same channel calls the app makes. Calls enter on
 * the app side of an in-process link and are answered by a VoiceNotesBridge on the host side,
 * while the Qt window passes its own messages to that bridge through a sink. The fixture begins
 * with an empty RecordingDevices, which is enough to read waveforms; tests that record call
 * rebuild first, which installs fake or real devices and logs the calls coming back to the app.
 * Tests that need audible output share one private sound server and skip themselves when it did
 * not start.
 */
#include "gst_levels_decoder.h"
#include "gstreamer_encoding.h"
#include "linux_voice_notes.h"
#include "qt_microphone.h"
#include "qt_native_window.h"
#include "qt_preview_player.h"
#include "voice_fakes.h"
#include "voice_notes_bridge.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "core/platform/standard_method_codec.h"
#include "support/private_sound_server.h"
#include "support/sound_output_listener.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <algorithm>
#include <fstream>

namespace trivalo::host {
namespace {

namespace fs = std::filesystem;
using platform::EncodableMap;
using platform::EncodableValue;

// Writes `seconds` of a 440 Hz tone (or silence) as AAC in MPEG-4, as a recorded note is.
void writeNote(const fs::path& path, double seconds, double volume, int channels) {
    // A failed ASSERT returns from this helper alone, so the calling test carries on and then
    // fails on the note it did not get.
    ASSERT_TRUE(ensureGstreamer());
    // One buffer of 4410 samples at 44100 Hz lasts a tenth of a second, so 1.5 seconds becomes 15
    // buffers; anything finer than a tenth is cut off.
    const int buffers = static_cast<int>(seconds * 10);
    const std::string description =
        "audiotestsrc wave=" + std::string(volume > 0 ? "sine" : "silence") + " freq=440 volume=" +
        std::to_string(volume) + " num-buffers=" + std::to_string(buffers) +
        " samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=" + std::to_string(channels) +
        " ! voaacenc bitrate=64000 ! mp4mux ! filesink location=\"" + path.string() + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_NE(pipeline, nullptr) << (error ? error->message : "");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // The muxer completes the MP4 only at end of stream, so the file cannot be read before this
    // message. Listening for errors too ends the wait at once on a broken pipeline; a null result
    // means 30 seconds passed with neither.
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(done), GST_MESSAGE_EOS);
    gst_message_unref(done);
    gst_object_unref(bus);
    // GStreamer requires an element to be back in the NULL state before its last reference is
    // dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// Hands the window's messages to the bridge, as the main window's chain does.
class BridgeSink final : public HostMessageSink {
public:
    // Null whenever no bridge exists: while the window is being created, while rebuild swaps
    // bridges, and during teardown. Messages arriving then are reported as not handled.
    VoiceNotesBridge* bridge = nullptr;
    bool dispatchMessage(const HostMessage& message) override {
        return bridge != nullptr && bridge->handleWindowMessage(message);
    }
};

class VoiceNotesLinuxTest : public ::testing::Test {
protected:
    // Qt Multimedia connects to the sound server once per process, so the tests share one. None
    // when it cannot start here.
    static void SetUpTestSuite() {
        sound = new testing::PrivateSoundServer;
        if (!sound->start()) {
            delete sound;
            // The null pointer is what the sound tests look at to decide whether to skip.
            sound = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }

    // The window is created first because the platform object is built over it. EXPECT is used
    // because ASSERT contains a return, which a constructor does not allow.
    VoiceNotesLinuxTest() {
        EXPECT_TRUE(window.create("voice notes", {0, 0, 320, 240}, sink));
        bridge = std::make_unique<VoiceNotesBridge>(
            link.hostSide(), std::make_unique<LinuxVoiceNotesPlatform>(window, fs::path(dir.path().toStdString()) / "notes",
                                                                       RecordingDevices{}));
        sink.bridge = bridge.get();
    }
    // The sink lets go of the bridge first, so a message sent during teardown cannot reach a
    // destroyed object. The bridge then goes before the window that its platform was given.
    ~VoiceNotesLinuxTest() override {
        sink.bridge = nullptr;
        bridge.reset();
        window.destroy();
    }

    // Builds a name of the form the bridge accepts for a waveform: cached('1') is 64 ones followed
    // by ".attachment".
    fs::path cached(char digit) const { return fs::path(dir.path().toStdString()) / (std::string(64, digit) + ".attachment"); }

    // The bridge again, over a session whose devices are `devices`; the app's side hears its calls.
    void rebuild(RecordingDevices devices) {
        // The old bridge is destroyed before the new one is built, so two never share the host
        // side of the link. Assigning over it directly would construct the second while the first
        // was still alive.
        sink.bridge = nullptr;
        bridge.reset();
        bridge = std::make_unique<VoiceNotesBridge>(
            link.hostSide(), std::make_unique<LinuxVoiceNotesPlatform>(window, notes, std::move(devices)));
        sink.bridge = bridge.get();
        link.appSide().setMessageHandler(VoiceNotesBridge::channelName,
                                         [this](const QByteArray& message, platform::BinaryReply reply) {
                                             const platform::MethodCall call =
                                                 platform::StandardMethodCodec::decodeMethodCall(message);
                                             // Each call becomes one line: the method name, plus
                                             // the reason if there is one, as in "interrupted
                                             // background" or plain "playbackEnded".
                                             std::string line = call.method.toStdString();
                                             const EncodableValue reason =
                                                 call.arguments.get<EncodableMap>().value("reason");
                                             if (reason.is<QString>()) line += " " + reason.get<QString>().toStdString();
                                             appCalls.push_back(line);
                                             reply(std::nullopt);
                                         });
    }

    // Blocks until the host has answered. An error from the host leaves here as a
    // PlatformException, which the minimising test catches.
    EncodableValue call(const char* method, const char* id) {
        const platform::MethodChannel channel(VoiceNotesBridge::channelName, link.appSide());
        return testing::waitForTask(channel.invokeMethod(QString::fromLatin1(method), EncodableMap{{"id", id}}));
    }

    std::size_t noteCount() const {
        // The folder may not exist before the first take, and iterating over a missing one would
        // throw.
        if (!fs::exists(notes)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(notes), fs::directory_iterator()));
    }

    // A file that yields no levels comes back as a null value, not as an exception.
    EncodableValue readWaveform(const fs::path& path, int durationMs) {
        const platform::MethodChannel channel(VoiceNotesBridge::channelName, link.appSide());
        return testing::waitForTask(channel.invokeMethod(
            QStringLiteral("readWaveform"),
            EncodableMap{{"path", QString::fromStdString(path.string())}, {"durationMs", durationMs}}));
    }

    static inline testing::PrivateSoundServer* sound = nullptr;
    QTemporaryDir dir;
    // Must stay below dir, since members are initialised in declaration order and this one reads
    // the path of dir.
    fs::path notes = fs::path(dir.path().toStdString()) / "notes";
    // Stays empty until rebuild has installed the handler that fills it.
    std::vector<std::string> appCalls;
    BridgeSink sink;
    QtNativeWindow window;
    platform::LocalChannelLink link;
    std::unique_ptr<VoiceNotesBridge> bridge;
};

TEST_F(VoiceNotesLinuxTest, TheBridgeReadsTheLevelsOfRealNotes) {
    writeNote(cached('1'), 2.0, 0.5, 1);
    writeNote(cached('2'), 2.0, 0.0, 1);
    writeNote(cached('3'), 1.0, 0.5, 2);
    std::ofstream(cached('4')) << "not a voice note at all";

    // Levels are bytes from 0 to 255, so a tone at volume 0.5 should sit near 128; the range 110
    // to 145 leaves room on both sides.
    const struct Case {
        const char* what;
        fs::path path;
        int durationMs;
        int low;
        int high;  // every level within [low, high]; -1: no levels
    } cases[] = {
        {"a tone at half scale", cached('1'), 2'000, 110, 145},
        {"silence", cached('2'), 2'000, 0, 1},
        {"stereo", cached('3'), 1'000, 110, 145},
        {"a file that is no note", cached('4'), 1'000, -1, -1},
        {"the same tone under a name the cache never gives", fs::path(dir.path().toStdString()) / "note.m4a", 2'000, -1, -1},
    };
    // The bytes and the folder match those of the first case, which does give levels, so a null
    // answer here can only come from the name.
    fs::copy_file(cached('1'), fs::path(dir.path().toStdString()) / "note.m4a");
    for (const Case& c : cases) {
        const EncodableValue answer = readWaveform(c.path, c.durationMs);
        if (c.high < 0) {
            EXPECT_TRUE(answer.isNull()) << c.what;
            continue;
        }
        ASSERT_TRUE(answer.is<QByteArray>()) << c.what;
        const QByteArray levels = answer.get<QByteArray>();
        // The number of bins does not depend on the length: a 2-second note gets 48 of about 42
        // ms, a 1-second note 48 of about 21 ms.
        ASSERT_EQ(levels.size(), 48) << c.what;
        // The encoder's start-up delay leaves the first bin quieter; the rest is the tone.
        for (int k = 1; k < 48; ++k) {
            // Where char is signed, a level of 140 would read as -116 without this cast.
            const int level = static_cast<std::uint8_t>(levels[k]);
            EXPECT_GE(level, c.low) << c.what << " bin " << k;
            EXPECT_LE(level, c.high) << c.what << " bin " << k;
        }
    }
}

// The Qt window's own messages drive the session: its timer pumps the take, and minimising it in
// the middle of one deletes the take and tells the app (the devices are fakes here).
TEST_F(VoiceNotesLinuxTest, MinimisingTheWindowAbandonsATake) {
    rebuild({[] { return std::make_unique<voice::fakes::FakeMicrophone>(); },
             [] { return std::make_unique<voice::fakes::FakeEncoding>(); }});
    // The window has not been shown yet, so the start has to be refused.
    try {
        call("start", "take-1");
        ADD_FAILURE() << "a take starts only in the foreground";
    } catch (const platform::PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("audio_unavailable"));
    }
    window.show();
    // Activation arrives from the window system some time after show, and a start before it would
    // be refused like the one above.
    ASSERT_TRUE(testing::waitUntil([&] { return window.quickWindow()->isActive(); }, std::chrono::seconds(5)));
    ASSERT_EQ(call("start", "take-1"), EncodableValue());
    // The condition never holds, so this simply lets 200 ms pass while the window's timer runs.
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(noteCount(), 1u);
    window.quickWindow()->showMinimized();
    ASSERT_TRUE(testing::waitUntil([&] { return !appCalls.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(appCalls, std::vector<std::string>{"interrupted background"});
    // There is no second wait here: the file must already be gone once the app has been told.
    EXPECT_EQ(noteCount(), 0u) << "the partial take is deleted";
}

using OutputListener = testing::SoundOutputListener;

TEST_F(VoiceNotesLinuxTest, APreviewIsHeardAtTheOutputAndEndsOnce) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    const fs::path note = fs::path(dir.path().toStdString()) / "voice-preview.m4a";
    writeNote(note, 1.5, 0.5, 1);

    // Listening begins before the player exists, so the start of the note is not missed.
    OutputListener output(*sound);
    QtPreviewPlayers players;
    int ends = 0;
    std::optional<bool> failed;
    // The callback writes to ends and failed by reference; both are declared before the player, so
    // they outlive it.
    std::unique_ptr<voice::PreviewPlayer> player = players.create(note, [&](bool f) {
        ++ends;
        failed = f;
    });
    EXPECT_EQ(ends, 0) << "never from inside create";
    ASSERT_TRUE(testing::waitUntil([&] { return ends > 0; }, std::chrono::seconds(20)));
    EXPECT_GT(output.samplesHeardAbove(4'000), 1'000) << "the tone reached the output";
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(failed, false);

    // A player that fails reports it once, and one that is destroyed first reports nothing.
    ends = 0;
    // The flag still holds false from the first preview, so a true value below can only come from
    // this player.
    player = players.create(fs::path(dir.path().toStdString()) / "missing.m4a", [&](bool f) {
        ++ends;
        failed = f;
    });
    ASSERT_TRUE(testing::waitUntil([&] { return ends > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(failed, true);
    ends = 0;
    player = players.create(note, [&](bool) { ++ends; });
    player.reset();
    // Longer than the 1.5-second note, so a player that had survived the reset would have reached
    // its end by now.
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(2'500));
    EXPECT_EQ(ends, 0);
}


// A take through the channel on this machine's devices: the private sound server's microphone
// hears espeak-ng, the note is one AAC stream whose levels the bridge reads back, and the preview
// is heard at the output.
TEST_F(VoiceNotesLinuxTest, ARealTakeIsRecordedPreviewedAndMeasured) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    rebuild({[] { return std::make_unique<QtMicrophone>(); }, [] { return std::make_unique<GStreamerEncoding>(); }});
    window.show();
    ASSERT_TRUE(testing::waitUntil([&] { return window.quickWindow()->isActive(); }, std::chrono::seconds(5)));

    ASSERT_EQ(call("start", "take-1"), EncodableValue());
    ASSERT_TRUE(sound->startSpeaking(QStringLiteral("one two three four five")));
    // Stopping only after the speech is over puts all five words in the take.
    ASSERT_TRUE(testing::waitUntil([&] { return !sound->isSpeaking(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(sound->spokeAll());
    const EncodableValue stopped = call("stop", "take-1");
    ASSERT_TRUE(stopped.is<EncodableMap>());
    const fs::path note = stopped.get<EncodableMap>().value("path").get<QString>().toStdString();
    const std::int64_t durationMs = stopped.get<EncodableMap>().value("durationMs").get<std::int64_t>();
    EXPECT_GT(durationMs, 1'000);
    ASSERT_TRUE(fs::exists(note));

    // Read back as the app reads a note from its cache.
    fs::copy_file(note, cached('7'));
    // Reads the copy because the bridge gives levels only for names of the cache's form.
    const EncodableValue levels = readWaveform(cached('7'), static_cast<int>(durationMs));
    ASSERT_TRUE(levels.is<QByteArray>());
    const QByteArray bytes = levels.get<QByteArray>();
    ASSERT_EQ(bytes.size(), 48);
    // The peak over all bins is used because pauses between words may leave single bins near zero.
    int loudest = 0;
    for (const char level : bytes) loudest = std::max(loudest, int(static_cast<std::uint8_t>(level)));
    EXPECT_GT(loudest, 20) << "speech is louder than silence";

    OutputListener output(*sound);
    ASSERT_EQ(call("play", "take-1"), EncodableValue());
    ASSERT_TRUE(testing::waitUntil([&] { return !appCalls.empty(); }, std::chrono::seconds(30)));
    // An exact match also shows that no interruption was reported while the take was recorded.
    EXPECT_EQ(appCalls, std::vector<std::string>{"playbackEnded"});
    EXPECT_GT(output.samplesHeardAbove(300), 1'000) << "the speech reached the output";

    // Stopping kept the file, as checked above; discarding is what removes it.
    ASSERT_EQ(call("discard", "take-1"), EncodableValue());
    EXPECT_FALSE(fs::exists(note));
}

}  // namespace
}  // namespace trivalo::host
