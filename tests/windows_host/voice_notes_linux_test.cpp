#include "gst_levels_decoder.h"
#include "linux_voice_notes.h"
#include "qt_native_window.h"
#include "qt_preview_player.h"
#include "voice_notes_bridge.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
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
    ASSERT_TRUE(ensureGstreamer());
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
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(done), GST_MESSAGE_EOS);
    gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// Hands the window's messages to the bridge, as the main window's chain does.
class BridgeSink final : public HostMessageSink {
public:
    VoiceNotesBridge* bridge = nullptr;
    bool dispatchMessage(const HostMessage& message) override {
        return bridge != nullptr && bridge->handleWindowMessage(message);
    }
};

class VoiceNotesLinuxTest : public ::testing::Test {
protected:
    VoiceNotesLinuxTest() {
        EXPECT_TRUE(window.create("voice notes", {0, 0, 320, 240}, sink));
        bridge = std::make_unique<VoiceNotesBridge>(
            link.hostSide(), std::make_unique<LinuxVoiceNotesPlatform>(window, fs::path(dir.path().toStdString()) / "notes",
                                                                       RecordingDevices{}));
        sink.bridge = bridge.get();
    }
    ~VoiceNotesLinuxTest() override {
        sink.bridge = nullptr;
        bridge.reset();
        window.destroy();
    }

    fs::path cached(char digit) const { return fs::path(dir.path().toStdString()) / (std::string(64, digit) + ".attachment"); }

    EncodableValue readWaveform(const fs::path& path, int durationMs) {
        const platform::MethodChannel channel(VoiceNotesBridge::channelName, link.appSide());
        return testing::waitForTask(channel.invokeMethod(
            QStringLiteral("readWaveform"),
            EncodableMap{{"path", QString::fromStdString(path.string())}, {"durationMs", durationMs}}));
    }

    QTemporaryDir dir;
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
    fs::copy_file(cached('1'), fs::path(dir.path().toStdString()) / "note.m4a");
    for (const Case& c : cases) {
        const EncodableValue answer = readWaveform(c.path, c.durationMs);
        if (c.high < 0) {
            EXPECT_TRUE(answer.isNull()) << c.what;
            continue;
        }
        ASSERT_TRUE(answer.is<QByteArray>()) << c.what;
        const QByteArray levels = answer.get<QByteArray>();
        ASSERT_EQ(levels.size(), 48) << c.what;
        // The encoder's start-up delay leaves the first bin quieter; the rest is the tone.
        for (int k = 1; k < 48; ++k) {
            const int level = static_cast<std::uint8_t>(levels[k]);
            EXPECT_GE(level, c.low) << c.what << " bin " << k;
            EXPECT_LE(level, c.high) << c.what << " bin " << k;
        }
    }
}

// A private sound server, one for the whole program (Qt Multimedia keeps its first server): the
// default output is a silent sink whose monitor a test listens at, and the default input hears
// what is played into a second sink (remapped, since Qt lists no monitor source as an input).
class SoundServer {
public:
    SoundServer() {
        const QString folder = _dir.path();
        _socket = folder + QStringLiteral("/native");
        QFile script(folder + QStringLiteral("/server.pa"));
        if (!script.open(QIODevice::WriteOnly)) return;
        script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                    "load-module module-null-sink sink_name=speaker\n"
                                    "load-module module-null-sink sink_name=voice_in\n"
                                    "load-module module-remap-source master=voice_in.monitor source_name=microphone\n"
                                    "set-default-sink speaker\n"
                                    "set-default-source microphone\n")
                         .arg(_socket)
                         .toUtf8());
        script.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        _server.setProcessEnvironment(env);
        _server.start(QStringLiteral("pulseaudio"),
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--disable-shm=yes", "-F",
                       script.fileName()});
        if (!_server.waitForStarted(5'000)) return;
        _ready = testing::waitUntil([&] { return QFile::exists(_socket) || _server.state() == QProcess::NotRunning; },
                                    std::chrono::seconds(10)) &&
                 QFile::exists(_socket);
        if (_ready) qputenv("PULSE_SERVER", address().toUtf8());
    }
    ~SoundServer() {
        stopListening();
        if (_server.state() != QProcess::NotRunning) {
            _server.kill();
            _server.waitForFinished(5'000);
        }
    }

    bool ready() const { return _ready; }
    QString address() const { return QStringLiteral("unix:") + _socket; }

    // Starts recording what reaches the default output.
    void listen() {
        stopListening();
        _heard = _dir.path() + QStringLiteral("/heard.raw");
        QFile::remove(_heard);
        _listener.setProcessEnvironment(clientEnvironment());
        _listener.start(QStringLiteral("parecord"), {"--device=speaker.monitor", "--raw", "--format=s16le",
                                                     "--channels=1", "--rate=8000", "--latency-msec=20", _heard});
        _listener.waitForStarted(5'000);
        // Listening before anything plays.
        testing::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    }

    // Stops listening; the samples heard louder than an eighth of full scale.
    int loudSamplesHeard() {
        testing::waitUntil([] { return false; }, std::chrono::milliseconds(500));
        stopListening();
        QFile recorded(_heard);
        if (!recorded.open(QIODevice::ReadOnly)) return 0;
        const QByteArray bytes = recorded.readAll();
        int loud = 0;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                          (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
            if (std::abs(sample) > 4'000) ++loud;
        }
        return loud;
    }

    // Says `text` into the default input; returns once it has been said.
    void speak(const QString& text) {
        QProcess speech;
        QProcess player;
        speech.setStandardOutputProcess(&player);
        player.setProcessEnvironment(clientEnvironment());
        speech.start(QStringLiteral("espeak-ng"), {"--stdout", text});
        player.start(QStringLiteral("paplay"), {"--device=voice_in"});
        testing::waitUntil([&] { return player.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
        speech.waitForFinished(5'000);
    }

private:
    QProcessEnvironment clientEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        return env;
    }
    void stopListening() {
        if (_listener.state() == QProcess::NotRunning) return;
        _listener.terminate();
        _listener.waitForFinished(5'000);
    }

    QTemporaryDir _dir;
    QString _socket;
    QString _heard;
    QProcess _server;
    QProcess _listener;
    bool _ready = false;
};

SoundServer& soundServer() {
    static SoundServer server;
    return server;
}

TEST_F(VoiceNotesLinuxTest, APreviewIsHeardAtTheOutputAndEndsOnce) {
    SoundServer& sound = soundServer();
    if (!sound.ready()) GTEST_SKIP() << "no private sound server";
    const fs::path note = fs::path(dir.path().toStdString()) / "voice-preview.m4a";
    writeNote(note, 1.5, 0.5, 1);

    sound.listen();
    QtPreviewPlayers players;
    int ends = 0;
    std::optional<bool> failed;
    std::unique_ptr<voice::PreviewPlayer> player = players.create(note, [&](bool f) {
        ++ends;
        failed = f;
    });
    EXPECT_EQ(ends, 0) << "never from inside create";
    ASSERT_TRUE(testing::waitUntil([&] { return ends > 0; }, std::chrono::seconds(20)));
    EXPECT_GT(sound.loudSamplesHeard(), 1'000) << "the tone reached the output";
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(failed, false);

    // A player that fails reports it once, and one that is destroyed first reports nothing.
    ends = 0;
    player = players.create(fs::path(dir.path().toStdString()) / "missing.m4a", [&](bool f) {
        ++ends;
        failed = f;
    });
    ASSERT_TRUE(testing::waitUntil([&] { return ends > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(failed, true);
    ends = 0;
    player = players.create(note, [&](bool) { ++ends; });
    player.reset();
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(2'500));
    EXPECT_EQ(ends, 0);
}

}  // namespace
}  // namespace trivalo::host
