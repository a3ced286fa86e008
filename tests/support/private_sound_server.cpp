#include "support/private_sound_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace trivalo::testing {

PrivateSoundServer::PrivateSoundServer() = default;

PrivateSoundServer::~PrivateSoundServer() {
    for (QProcess* process : {_speech.get(), _player.get(), _room.get()}) {
        if (process == nullptr) continue;
        process->kill();
        process->waitForFinished(5000);
    }
    stop();
}

void PrivateSoundServer::stop() {
    if (!_server) return;
    _server->terminate();
    if (!_server->waitForFinished(5000)) _server->kill();
    _server->waitForFinished(5000);
    _server.reset();
}

QString PrivateSoundServer::socketPath() const { return _folder.filePath(QStringLiteral("native")); }

bool PrivateSoundServer::start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !_folder.isValid()) return false;
    QFile script(_folder.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                "load-module module-null-sink sink_name=speaker\n"
                                "load-module module-null-sink sink_name=voice_in\n"
                                "load-module module-remap-source master=voice_in.monitor source_name=microphone\n"
                                "set-default-sink speaker\n"
                                "set-default-source microphone\n")
                     .arg(socketPath())
                     .toUtf8());
    script.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its own home and runtime folder: nothing of another server, nor of the user's, is touched.
    environment.insert(QStringLiteral("HOME"), _folder.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _folder.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _folder.path());
    // Nor the session bus: a server claims a well-known name there, and a second test's server on
    // the same bus would find it taken and quit.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    _server = std::make_unique<QProcess>();
    _server->setProcessEnvironment(environment);
    _server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _server->setStandardOutputFile(QProcess::nullDevice());
    _server->start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--disallow-exit"), QStringLiteral("--disable-shm=yes"),
                             QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
                             QStringLiteral("-F"), script.fileName()});
    if (!_server->waitForStarted(5000)) return false;
    QDeadlineTimer deadline(10'000);
    while (!QFileInfo::exists(socketPath())) {
        if (_server->state() != QProcess::Running || deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    qputenv("PULSE_SERVER", serverAddress().toUtf8());

    // A silent sink with nothing playing into it runs at its longest latency, and a source over
    // its monitor then stays mute for a second or two after a client starts recording, losing
    // that audio. A constant low-latency stream of silence keeps it prompt, as a real room's
    // microphone is.
    environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    _room = std::make_unique<QProcess>();
    _room->setProcessEnvironment(environment);
    _room->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _room->setStandardInputFile(QStringLiteral("/dev/zero"));
    _room->start(QStringLiteral("pacat"),
                 {QStringLiteral("--playback"), QStringLiteral("--device=voice_in"), QStringLiteral("--latency-msec=20"),
                  QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=1")});
    if (!_room->waitForStarted(5000)) return false;
    // The sink takes up the short latency only once the long block it was in has run out: the
    // microphone is ready when a recording client hears it.
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral("parec"), {QStringLiteral("--device=microphone"), QStringLiteral("--latency-msec=20"),
                                          QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                          QStringLiteral("--channels=1")});
    qint64 heard = 0;
    QDeadlineTimer ready(10'000);
    while (heard < 4096 && !ready.hasExpired() && probe.state() != QProcess::NotRunning) {
        if (probe.waitForReadyRead(100)) heard += probe.readAllStandardOutput().size();
    }
    probe.kill();
    probe.waitForFinished(5000);
    return heard >= 4096;
}

bool PrivateSoundServer::startSpeaking(const QString& text) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    _speech = std::make_unique<QProcess>();
    _player = std::make_unique<QProcess>();
    _speech->setStandardOutputProcess(_player.get());
    _speech->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _player->setProcessEnvironment(environment);
    _player->setProcessChannelMode(QProcess::ForwardedChannels);
    _speech->start(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), text});
    _player->start(QStringLiteral("paplay"), {QStringLiteral("--device=voice_in")});
    return _speech->waitForStarted(5000) && _player->waitForStarted(5000);
}

bool PrivateSoundServer::isSpeaking() const { return _player && _player->state() != QProcess::NotRunning; }

bool PrivateSoundServer::spokeAll() const {
    return _player && _player->state() == QProcess::NotRunning && _player->exitStatus() == QProcess::NormalExit &&
           _player->exitCode() == 0;
}

std::unique_ptr<PrivateSoundServer> PrivateSoundServer::startedOrNone() {
    auto server = std::make_unique<PrivateSoundServer>();
    if (!server->start()) return nullptr;
    return server;
}

}  // namespace trivalo::testing
