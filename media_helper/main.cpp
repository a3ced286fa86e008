// trivalo-media: the media engine of one app process, in a process of its own. The app starts it
// with the name of a private socket and a token in the environment, and the engine's choices of
// devices on the command line; it serves the binding's channels over that socket until the app
// closes it or goes away. An assertion of the engine ends this process, never the app's.

#include "core/platform/video_texture_registry.h"
#include "quorvel/media_helper_link.h"
#include "quorvel_engine/quorvel_host.h"

#include <QGuiApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <optional>

#include <signal.h>
#include <sys/prctl.h>

namespace {

using namespace trivalo;

struct HelperArguments {
    quorvel_engine::QuorvelHostOptions media;
    int64_t firstTextureId = 1;
};

std::optional<HelperArguments> readArguments(const QStringList& arguments) {
    HelperArguments read;
    for (const QString& argument : arguments.mid(1)) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString key = argument.left(equals);
        const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
        if (key == QLatin1String("--audio") && (value == QLatin1String("system") || value == QLatin1String("synthetic"))) {
            read.media.audioDevice = value == QLatin1String("system") ? quorvel_engine::AudioDeviceChoice::system
                                                                      : quorvel_engine::AudioDeviceChoice::synthetic;
        } else if (key == QLatin1String("--camera") && value == QLatin1String("system")) {
            read.media.camera = quorvel_engine::CameraChoice::system;
        } else if (key == QLatin1String("--camera") && value == QLatin1String("synthetic")) {
            read.media.camera = quorvel_engine::CameraChoice::synthetic;
        } else if (key == QLatin1String("--camera") && value == QLatin1String("none")) {
            read.media.camera = quorvel_engine::CameraChoice::none;
        } else if (key == QLatin1String("--desktop") && (value == QLatin1String("system") || value == QLatin1String("synthetic"))) {
            read.media.desktop = value == QLatin1String("system") ? quorvel_engine::DesktopChoice::system
                                                                  : quorvel_engine::DesktopChoice::synthetic;
        } else if (key == QLatin1String("--first-texture-id")) {
            bool ok = false;
            read.firstTextureId = value.toLongLong(&ok);
            if (!ok || read.firstTextureId < 1) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    // An app that dies without closing the socket takes its helper with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const QByteArray socketName = qgetenv("TRIVALO_MEDIA_SOCKET");
    const QByteArray token = qgetenv("TRIVALO_MEDIA_TOKEN");
    // Nothing this process starts (a capture portal, say) inherits the token.
    qunsetenv("TRIVALO_MEDIA_SOCKET");
    qunsetenv("TRIVALO_MEDIA_TOKEN");
    // The engine's renderers draw into images and its camera reads frames: no window is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::optional<HelperArguments> arguments = readArguments(application.arguments());
    if (!arguments || socketName.isEmpty() || token.isEmpty()) {
        std::fputs("trivalo-media is started by the app; it takes --audio=, --camera=, --desktop= and "
                   "--first-texture-id=\n",
                   stderr);
        return 2;
    }
    platform::VideoTextureRegistry::instance().startIdsAt(arguments->firstTextureId);

    quorvel::MediaHelperLink link;
    if (!link.connectTo(QString::fromLocal8Bit(socketName), token, std::chrono::seconds(10))) return 3;
    QObject::connect(&link, &quorvel::MediaHelperLink::disconnected, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    quorvel_engine::QuorvelHost host(link, arguments->media);
    link.setCountersSource([&host] {
        const quorvel_engine::AudioDeviceCounters audio = host.audioDeviceCounters();
        return quorvel::HelperCounters{audio.capturedFrames, audio.playedFrames, audio.audiblePlayedFrames,
                                       static_cast<qint64>(host.openPeerConnectionCount()),
                                       static_cast<qint64>(host.textureCount())};
    });
    return application.exec();
}
