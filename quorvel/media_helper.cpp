/*
 * Runs the media helper as a child process and relays platform channel messages between it and the
 * app over a local socket. A message for the helper is queued while none is ready, starts one if
 * needed, and goes out once the helper has presented its token; the reply finds its caller by id.
 * What the helper sends, from messages and handler registrations to textures, is applied on the
 * app's side by handle(). A stop and a lost helper both end in loseHelper(), which answers
 * whatever is still open with nothing. Callbacks compare _generation to see whether their helper
 * is still the current one.
 */
#include "quorvel/media_helper.h"

#include "core/platform/method_channel.h"
#include "core/platform/video_texture_registry.h"
#include "quorvel/shared_video_frames.h"
#include "quorvel/webrtc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMediaHelper, "trivalo.quorvel.helper")

namespace trivalo::quorvel {

namespace {

// Each random byte gives two hexadecimal digits: 32 bytes make a 64-character token, 8 bytes a
// 16-character socket name.
QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toHex();
}

// Only the helper this object started may speak on its socket: the same user, and that process.
bool isOwnChild(QLocalSocket& socket, qint64 childPid) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    // processId() gives 0 while there is no process, so a child id of 0 must not match.
    return credentials.uid == getuid() && childPid > 0 && credentials.pid == static_cast<pid_t>(childPid);
}

}  // namespace

// One texture of the helper: frames is what the app's registry holds, reader the mapped file its
// pictures come from, and fileGeneration the number a frame must carry to be read from that file.
struct MediaHelper::Texture {
    std::shared_ptr<platform::VideoTextureFrames> frames;
    std::shared_ptr<SharedFrameReader> reader;
    qint64 fileGeneration = 0;
};

MediaHelper::MediaHelper(platform::BinaryMessenger& hostSide, MediaHelperOptions options, async::Clock& clock)
    : _hostSide(hostSide), _options(std::move(options)), _clock(clock) {
    // The channels the binding opens before the helper's first word: what comes on them waits for it.
    for (const QString& channel : {methodChannelName, eventChannelName}) {
        _hostSide.setMessageHandler(channel, [this, channel](const QByteArray& message, platform::BinaryReply reply) {
            forward(channel, message, std::move(reply));
        });
    }
    platform::MethodChannel(helperChannelName, _hostSide)
        .setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            // Answered before the helper is up. While preparing is held, the wish is only
            // remembered in _prepared until allowPreparing().
            if (call.method == QLatin1String("prepare")) {
                _prepared = true;
                if (_preparingAllowed) start();
            } else if (call.method == QLatin1String("release")) {
                _prepared = false;
                stop();
            } else {
                result->notImplemented();
                return;
            }
            result->success();
        });
}

// The handlers go first, since they capture this and the ends sent by loseHelper() may set off new
// calls, which would otherwise reach forward() and start another helper.
MediaHelper::~MediaHelper() {
    platform::MethodChannel(helperChannelName, _hostSide).setMethodCallHandler({});
    _hostSide.setMessageHandler(methodChannelName, {});
    _hostSide.setMessageHandler(eventChannelName, {});
    loseHelper(nullptr);
}

qint64 MediaHelper::processId() const { return _process ? _process->processId() : 0; }

void MediaHelper::start() {
    if (_state != State::idle) return;
    _restartTimer.reset();
    ++_generation;
    // Set before anything can fail: loseHelper() does nothing while idle, so a failure below would
    // otherwise leave the queued messages unanswered.
    _state = State::starting;
    _greeted = false;
    _unansweredPings = 0;
    _reader = HelperFrameReader();

    // A folder only this user can enter, so that no one else even sees the socket's name.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    _folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/trivalo-media-XXXXXX"));
    if (!_folder->isValid() ||
        !QFile::setPermissions(_folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        loseHelper("no private folder for its socket");
        return;
    }
    _token = randomHex(32);
    const QString name = _folder->filePath(QString::fromLatin1(randomHex(8)));
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    _server->setMaxPendingConnections(1);
    connect(_server, &QLocalServer::newConnection, this, &MediaHelper::acceptConnection);
    if (!_server->listen(name)) {
        loseHelper("its socket could not listen");
        return;
    }

    _process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Not on the command line, which every user of the machine can read.
    environment.insert(QStringLiteral("TRIVALO_MEDIA_SOCKET"), name);
    environment.insert(QStringLiteral("TRIVALO_MEDIA_TOKEN"), QString::fromLatin1(_token));
    _process->setProcessEnvironment(environment);
    _process->setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments = _options.arguments;
    // Ids the app's process has seen before are never handed out again.
    arguments << QStringLiteral("--first-texture-id=%1").arg(platform::VideoTextureRegistry::instance().nextId());
    connect(_process, &QProcess::finished, this, [this] { loseHelper("ended"); });
    // QProcess sends no finished() for a program that could not be started, so that case needs its
    // own handler; a crash arrives through finished().
    connect(_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loseHelper("did not start");
    });
    const uint64_t generation = _generation;
    _startTimer = _clock.createTimer(_options.startBound, [this, generation] {
        if (_generation == generation && _state == State::starting) loseHelper("did not connect in time");
    });
    _process->start(_options.program, arguments);
}

void MediaHelper::stop() {
    // After a loss the state is idle and loseHelper() returns at once, so a pending restart has to
    // be cancelled here.
    _restartTimer.reset();
    loseHelper(nullptr);
}

// Keeps a later prepare or loss from starting a helper; one that runs stays up, and forward()
// still starts one for a message.
void MediaHelper::holdPreparing() { _preparingAllowed = false; }

void MediaHelper::allowPreparing() {
    if (_preparingAllowed) return;
    _preparingAllowed = true;
    if (_prepared) start();
}

void MediaHelper::acceptConnection() {
    // _server is read again on each turn, because readFrames() below may lose the helper and clear
    // it.
    while (QLocalSocket* socket = _server ? _server->nextPendingConnection() : nullptr) {
        if (_socket || !_process || !isOwnChild(*socket, _process->processId())) {
            qCWarning(lcMediaHelper) << "Refused a connection that is not from the helper.";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _socket = socket;
        // One peer: nobody else may connect from now on.
        _server->close();
        connect(_socket, &QLocalSocket::readyRead, this, &MediaHelper::readFrames);
        connect(_socket, &QLocalSocket::disconnected, this, [this] { loseHelper("closed its socket"); });
        if (_socket->bytesAvailable() > 0) readFrames();
    }
}

void MediaHelper::write(const HelperFrame& frame) {
    // Without a connected socket the frame is dropped; a reply still pending for it is answered by
    // loseHelper().
    if (_socket && _socket->state() == QLocalSocket::ConnectedState) _socket->write(encodeHelperFrame(frame));
}

void MediaHelper::readFrames() {
    if (!_socket) return;
    _reader.append(_socket->readAll());
    // Handling a frame can destroy this object or replace the helper, and with it _reader, so both
    // are checked before the next frame is taken.
    const uint64_t generation = _generation;
    while (const std::optional<HelperFrame> frame = _reader.next()) {
        const QPointer<MediaHelper> alive(this);
        handle(*frame);
        if (!alive || _generation != generation) return;
    }
    if (_reader.broken()) loseHelper("sent a frame that is none");
}

void MediaHelper::handle(const HelperFrame& frame) {
    if (!_greeted) {
        if (frame.kind != HelperFrameKind::hello || frame.payload != _token) {
            loseHelper("did not present its token");
            return;
        }
        _greeted = true;
        _state = State::ready;
        _startTimer.reset();
        _pingTimer = _clock.createPeriodicTimer(_options.pingPeriod, [this] { ping(); });
        // The state must be ready by now, or forward() would put each message back in the queue.
        // The messages go out in the order they came.
        std::deque<Queued> queued = std::exchange(_queued, {});
        for (Queued& message : queued) forward(message.channel, message.message, std::move(message.reply));
        Q_EMIT ready();
        return;
    }
    switch (frame.kind) {
    case HelperFrameKind::send: {
        const quint64 id = frame.id;
        const uint64_t generation = _generation;
        const QPointer<MediaHelper> self(this);
        // The answer may come after this object or this helper is gone. The id was chosen by the
        // helper that asked, so a later helper could take it for another request.
        _hostSide.send(frame.channel, frame.payload, [self, id, generation](std::optional<QByteArray> answer) {
            if (!self || self->_generation != generation) return;
            self->write(replyFrame(id, answer));
        });
        return;
    }
    case HelperFrameKind::reply:
        answerPending(_pending, frame);
        return;
    case HelperFrameKind::handler: {
        // The app's own handlers on these three channels must stay; the helper may not replace or
        // remove them.
        if (frame.channel == methodChannelName || frame.channel == eventChannelName || frame.channel == helperChannelName) {
            return;
        }
        if (frame.flag) {
            _mirrored.insert(frame.channel);
            const QString channel = frame.channel;
            _hostSide.setMessageHandler(channel, [this, channel](const QByteArray& message, platform::BinaryReply reply) {
                forward(channel, message, std::move(reply));
            });
        } else if (_mirrored.remove(frame.channel)) {
            _hostSide.setMessageHandler(frame.channel, {});
        }
        return;
    }
    case HelperFrameKind::pong:
        _unansweredPings = 0;
        return;
    case HelperFrameKind::counters: {
        const auto found = _countersPending.find(frame.id);
        if (found == _countersPending.end()) return;
        const auto done = std::move(found->second);
        // Removed before the call, so that done can ask for new counters or lose the helper
        // without being called again.
        _countersPending.erase(found);
        done(HelperCounters{frame.number(0), frame.number(1), frame.number(2), frame.number(3), frame.number(4)});
        return;
    }
    case HelperFrameKind::textureAdded:
    case HelperFrameKind::textureRemoved:
    case HelperFrameKind::textureFile:
    case HelperFrameKind::textureFrame:
    case HelperFrameKind::textureCleared:
        handleTexture(frame);
        return;
    default:
        return;
    }
}

void MediaHelper::handleTexture(const HelperFrame& frame) {
    const int64_t id = frame.number(0);
    auto& registry = platform::VideoTextureRegistry::instance();
    if (frame.kind == HelperFrameKind::textureAdded) {
        auto texture = std::make_unique<Texture>();
        texture->frames = std::make_shared<platform::VideoTextureFrames>();
        // The id is the helper's choice, so it can clash with one in use; the new texture is then
        // not kept and the one registered first stays.
        if (!registry.registerTextureAs(id, texture->frames)) {
            qCWarning(lcMediaHelper) << "The helper named a texture id that is taken:" << id;
            return;
        }
        _textures.emplace(id, std::move(texture));
        return;
    }
    const auto found = _textures.find(id);
    if (found == _textures.end()) return;
    Texture& texture = *found->second;
    switch (frame.kind) {
    case HelperFrameKind::textureRemoved:
        texture.frames->present(QImage());
        registry.unregisterTexture(id);
        _textures.erase(found);
        return;
    case HelperFrameKind::textureFile: {
        // The helper's own descriptor, opened through the process's file table: the helper is our
        // child and runs as this user.
        const QByteArray path = QStringLiteral("/proc/%1/fd/%2").arg(processId()).arg(frame.number(1)).toLatin1();
        // For helper process 4321 and its descriptor 17 the path is /proc/4321/fd/17. O_CLOEXEC
        // keeps our descriptor from being inherited by a program started later.
        const int descriptor = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0) {
            qCWarning(lcMediaHelper) << "Could not open the frames of texture" << id;
            return;
        }
        texture.reader = SharedFrameReader::map(descriptor);
        ::close(descriptor);
        // With generation 5 mapped, a frame still carrying 4 is skipped, since its numbers refer
        // to the former file.
        texture.fileGeneration = frame.number(2);
        write(HelperFrame::numbered(HelperFrameKind::fileMapped, 0, {id, texture.fileGeneration}));
        return;
    }
    case HelperFrameKind::textureFrame: {
        if (!texture.reader || frame.number(1) != texture.fileGeneration) return;
        QImage picture = texture.reader->picture(static_cast<int>(frame.number(2)), static_cast<uint64_t>(frame.number(3)));
        if (!picture.isNull()) texture.frames->present(std::move(picture));
        return;
    }
    case HelperFrameKind::textureCleared:
        texture.frames->present(QImage());
        return;
    default:
        return;
    }
}

void MediaHelper::forward(const QString& channel, const QByteArray& message, platform::BinaryReply reply) {
    if (_state != State::ready) {
        // Waits for the helper: the caller's own time limit bounds the wait.
        _queued.push_back({channel, message, std::move(reply)});
        // Does nothing while a helper is already starting. If the start fails at once,
        // loseHelper() answers this message along with the rest of the queue.
        start();
        return;
    }
    const quint64 id = _nextId++;
    _pending.emplace(id, std::move(reply));
    write(HelperFrame::message(HelperFrameKind::send, id, channel, message));
}

void MediaHelper::requestCounters(std::function<void(std::optional<HelperCounters>)> done) {
    if (_state != State::ready) {
        done(std::nullopt);
        return;
    }
    const quint64 id = _nextId++;
    _countersPending.emplace(id, std::move(done));
    write(HelperFrame::numbered(HelperFrameKind::countersRequest, id));
}

void MediaHelper::ping() {
    // A pong resets the count, whichever ping it answers. With missedPings at 3, three ticks
    // without a pong still send a ping and the fourth gives the helper up.
    if (++_unansweredPings > _options.missedPings) {
        loseHelper("stopped answering");
        return;
    }
    write(HelperFrame::numbered(HelperFrameKind::ping, _nextId++));
}

// Ends the current helper and returns to idle. A null why marks a wanted stop: nothing is logged,
// the process gets 1.5 seconds to end by itself before it is killed, and no restart follows.
// Waiting for the process can block the caller for up to 3.5 seconds.
void MediaHelper::loseHelper(const char* why) {
    if (_state == State::idle) return;
    if (why) qCWarning(lcMediaHelper) << "The media helper" << why << "- what it served ends.";
    const bool wasReady = _state == State::ready;
    // Changed before any signal or callback goes out, so that a nested call returns above and
    // callbacks of the old generation know they are late.
    _state = State::idle;
    ++_generation;
    _startTimer.reset();
    _pingTimer.reset();
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        // This may run inside one of the socket's own signals, so the socket must not be deleted
        // at once.
        _socket->deleteLater();
        _socket = nullptr;
    }
    if (_server) {
        _server->disconnect(this);
        _server->close();
        _server->deleteLater();
        _server = nullptr;
    }
    if (_process) {
        _process->disconnect(this);
        if (_process->state() != QProcess::NotRunning) {
            // A stop asks first: the helper closes its connections itself once its socket is gone.
            if (!why) _process->waitForFinished(1500);
            _process->kill();
            _process->waitForFinished(2000);
        }
        _process->deleteLater();
        _process = nullptr;
    }
    _folder.reset();

    // As a lost connection: no answer for what was asked, the end of every stream it served.
    std::map<quint64, platform::BinaryReply> pending = std::exchange(_pending, {});
    // Taken out before anyone is told: a callback below may already start the next helper, whose
    // entries must not be answered here.
    std::deque<Queued> queued = std::exchange(_queued, {});
    auto counters = std::exchange(_countersPending, {});
    const QSet<QString> mirrored = std::exchange(_mirrored, {});
    // The general events end first: the binding takes that for the end of the engine behind them,
    // so that what the other ends set off already knows the engine is gone.
    _hostSide.send(eventChannelName, QByteArray(), {});
    for (const QString& channel : mirrored) {
        // The handler goes first, so that calls set off by the end of the channel are not queued
        // for a helper that has not asked for it.
        _hostSide.setMessageHandler(channel, {});
        _hostSide.send(channel, QByteArray(), {});
    }
    auto& registry = platform::VideoTextureRegistry::instance();
    for (auto& [id, texture] : std::exchange(_textures, {})) {
        texture->frames->present(QImage());
        registry.unregisterTexture(id);
    }
    for (auto& [id, reply] : pending) {
        if (reply) reply(std::nullopt);
    }
    for (Queued& message : queued) {
        if (message.reply) message.reply(std::nullopt);
    }
    for (auto& [id, done] : counters) done(std::nullopt);
    // A signed-in app gets a new helper before its next call; one that never came up is not
    // started again until someone asks, and a helper that keeps failing comes back once a second.
    if (why && wasReady && _prepared && _preparingAllowed) {
        // A helper started sooner does not clash with this: start() returns when the state is no
        // longer idle.
        _restartTimer = _clock.createTimer(std::chrono::seconds(1), [this] { start(); });
    }
    Q_EMIT lost();
}

}  // namespace trivalo::quorvel
