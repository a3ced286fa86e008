#include "features/dictation/application/system_voice_dictation.h"
#include "features/dictation/data/pocketsphinx_recognizer.h"
#include "features/dictation/data/qt_microphone_input.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace trivalo::dictation {
namespace {

// A private sound server whose default source hears what is played into the "voice_in" sink (a
// remapped monitor: Qt lists no monitor source as an input).
class PrivateSoundServer {
public:
    bool start() {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) return false;
        const QString socket = _folder.filePath(QStringLiteral("native"));
        const QString script = _folder.filePath(QStringLiteral("server.pa"));
        QFile config(script);
        if (!config.open(QIODevice::WriteOnly)) return false;
        config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                    "load-module module-null-sink sink_name=speaker\n"
                                    "load-module module-null-sink sink_name=voice_in\n"
                                    "load-module module-remap-source master=voice_in.monitor source_name=microphone\n"
                                    "set-default-sink speaker\n"
                                    "set-default-source microphone\n")
                         .arg(socket)
                         .toUtf8());
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), _folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _folder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _folder.path());
        _server.setProcessEnvironment(environment);
        _server.start(QStringLiteral("pulseaudio"), {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                                      "--disable-shm=yes", "-F", script});
        if (!_server.waitForStarted()) return false;
        if (!testing::waitUntil([&socket] { return QFile::exists(socket); }, std::chrono::seconds(10))) return false;
        _address = QStringLiteral("unix:") + socket;
        // Before Qt Multimedia first looks for devices, so that it connects to this server.
        qputenv("PULSE_SERVER", _address.toUtf8());
        return true;
    }

    ~PrivateSoundServer() {
        _server.terminate();
        if (!_server.waitForFinished(5000)) _server.kill();
    }

    // Plays 16 kHz mono samples into what the microphone hears. The loop keeps running meanwhile:
    // a microphone that is not read loses what it hears.
    bool say(const QString& rawFile) {
        QProcess play;
        play.setProcessEnvironment(environment());
        play.start(QStringLiteral("paplay"),
                   {"--device=voice_in", "--raw", "--rate=16000", "--channels=1", "--format=s16le", rawFile});
        return testing::waitUntil([&play] { return play.state() == QProcess::NotRunning; }, std::chrono::seconds(60)) &&
               play.exitCode() == 0;
    }

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), _address);
        return environment;
    }

    QTemporaryDir _folder;
    QProcess _server;
    QString _address;
};

// The microphone, telling the test once it delivers: the sound server opens the stream a moment
// before the first samples arrive, and words said in between are not heard.
class WatchedMicrophone final : public SpeechAudioInput, private SpeechAudioSink {
public:
    explicit WatchedMicrophone(bool* hearing) : _hearing(hearing) {}
    bool available() const override { return _microphone.available(); }
    bool start(SpeechAudioSink& sink) override {
        _sink = &sink;
        return _microphone.start(*this);
    }
    void stop() override { _microphone.stop(); }

private:
    void onSamples(const QByteArray& samples) override {
        *_hearing = true;
        _sink->onSamples(samples);
    }
    void onInputFailed() override { _sink->onInputFailed(); }

    QtMicrophoneInput _microphone;
    bool* _hearing;
    SpeechAudioSink* _sink = nullptr;
};

TEST(MicrophoneDictationTest, SpeechAtTheMicrophoneIsDictated) {
    PrivateSoundServer sound;
    if (!sound.start()) GTEST_SKIP() << "no private sound server on this machine";
    bool hearing = false;
    PocketsphinxRecognizer recognizer(std::make_unique<WatchedMicrophone>(&hearing));
    SystemVoiceDictation dictation(recognizer, async::systemClock());
    const auto words = async::toFuture(dictation.transcribe(QStringLiteral("en-US")));
    ASSERT_TRUE(testing::waitUntil([&hearing] { return hearing; }, std::chrono::seconds(60)))
        << "the recogniser never heard the microphone";
    ASSERT_TRUE(sound.say(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw")));
    // The pause after the words ends listening by itself.
    ASSERT_TRUE(testing::waitUntil([&words] { return words.isCompleted(); }, std::chrono::seconds(60)));
    std::optional<QString> heard;
    QString failure;
    words.then([&heard](const std::optional<QString>& text) { heard = text; },
               [&failure](std::exception_ptr error) {
                   try {
                       std::rethrow_exception(error);
                   } catch (const std::exception& e) {
                       failure = QString::fromUtf8(e.what());
                   }
               });
    testing::pumpTurns();
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(heard, QStringLiteral("go forward ten meters"));
}

}  // namespace
}  // namespace trivalo::dictation
