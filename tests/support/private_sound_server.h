#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace trivalo::testing {

// A sound server of the test's own, as a desktop has one: a silent speaker as the default
// output, and a microphone that hears what `speak` says. Qt lists no monitor source as an
// input, so the microphone is a remapped source over a second silent sink's monitor. Starting it
// points this process's sound clients at it (PULSE_SERVER), so it must start before Qt
// Multimedia first looks for devices.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    // False when no server could be started here (no pulseaudio, or it would not come up).
    bool start();
    // A started server, or none when it could not start here (a suite's SetUpTestSuite).
    static std::unique_ptr<PrivateSoundServer> startedOrNone();
    // Starts playing espeak-ng's speech of `text` into the microphone and returns at once, so the
    // caller's loop goes on (a recording must be pumped while it hears). False when it could not
    // be started.
    bool startSpeaking(const QString& text);
    // Until the speech has been played through; then whether all of it was.
    bool isSpeaking() const;
    bool spokeAll() const;

    // Ends the server, as a sound system that goes away under its clients.
    void stop();

    QString serverAddress() const { return QStringLiteral("unix:") + socketPath(); }

private:
    QString socketPath() const;

    QTemporaryDir _folder;
    std::unique_ptr<QProcess> _server;
    std::unique_ptr<QProcess> _room;
    std::unique_ptr<QProcess> _speech;
    std::unique_ptr<QProcess> _player;
};

}  // namespace trivalo::testing
