/*
 * Carries calls between the engine in this process and the app as frames over a local socket.
 * Outgoing messages park their callback under an id until the matching reply frame comes; incoming
 * ones go to the handler of their channel, whose callback writes a reply frame. Texture pictures
 * go through shared memory, and the socket carries just the numbers that locate them. connectTo()
 * has to succeed first, because frames written without a connection are dropped, handler and
 * texture announcements included.
 */
#include "quorvel/media_helper_link.h"

#include "quorvel/shared_video_frames.h"

#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcHelperLink, "trivalo.quorvel.helperlink")

namespace trivalo::quorvel {

struct MediaHelperLink::Texture {
    // Shared ownership keeps the sender of frameAvailable alive while the texture is mirrored.
    std::shared_ptr<platform::VideoTextureFrames> frames;
    SharedFrameWriter writer;
    QMetaObject::Connection connection;
};

MediaHelperLink::MediaHelperLink() { platform::VideoTextureRegistry::instance().setObserver(this); }

MediaHelperLink::~MediaHelperLink() {
    platform::VideoTextureRegistry::instance().setObserver(nullptr);
    // The map is destroyed before the QObject base would drop these connections, so a late
    // frameAvailable would otherwise search a dead map.
    for (auto& [id, texture] : _textures) QObject::disconnect(texture->connection);
}

bool MediaHelperLink::connectTo(const QString& serverName, const QByteArray& token, std::chrono::milliseconds bound) {
    _socket = new QLocalSocket(this);
    _socket->connectToServer(serverName);
    // Blocks the calling thread for at most `bound`. The signals are connected after it, so a
    // failed attempt is reported by the return value and not by disconnected().
    if (!_socket->waitForConnected(static_cast<int>(bound.count()))) {
        qCWarning(lcHelperLink) << "The app's socket did not answer:" << _socket->errorString();
        return false;
    }
    connect(_socket, &QLocalSocket::readyRead, this, &MediaHelperLink::readFrames);
    connect(_socket, &QLocalSocket::disconnected, this, &MediaHelperLink::disconnected);
    write(HelperFrame::message(HelperFrameKind::hello, 0, {}, token));
    return true;
}

void MediaHelperLink::write(const HelperFrame& frame) {
    if (_socket && _socket->state() == QLocalSocket::ConnectedState) _socket->write(encodeHelperFrame(frame));
}

void MediaHelperLink::send(const QString& channel, const QByteArray& message, platform::BinaryReply reply) {
    const quint64 id = _nextId++;
    // Stored before the frame is written, so the answer finds it. Without a callback nothing is
    // stored, and a reply to that id is ignored.
    if (reply) _pending.emplace(id, std::move(reply));
    write(HelperFrame::message(HelperFrameKind::send, id, channel, message));
}

void MediaHelperLink::setMessageHandler(const QString& channel, platform::BinaryMessageHandler handler) {
    // Read before the move below, after which the handler no longer tells whether it was set.
    const bool set = static_cast<bool>(handler);
    if (set) {
        _handlers.insert(channel, std::move(handler));
    } else {
        _handlers.remove(channel);
    }
    write(HelperFrame::message(HelperFrameKind::handler, 0, channel, {}, set));
}

void MediaHelperLink::readFrames() {
    _reader.append(_socket->readAll());
    while (const std::optional<HelperFrame> frame = _reader.next()) {
        // Handling a frame runs foreign code that may delete this link; the guard then ends the
        // loop before a member is touched.
        const QPointer<MediaHelperLink> alive(this);
        handle(*frame);
        if (!alive) return;
    }
    // next() returns none both for an unfinished frame and for a broken stream, so the two are
    // told apart here.
    if (_reader.broken()) {
        qCWarning(lcHelperLink) << "The app sent a frame that is none; closing.";
        _socket->abort();
    }
}

void MediaHelperLink::handle(const HelperFrame& frame) {
    switch (frame.kind) {
    case HelperFrameKind::send: {
        const auto found = _handlers.constFind(frame.channel);
        const quint64 id = frame.id;
        // A handler may keep the callback and answer later, when the link may be gone; the answer
        // is then discarded.
        const QPointer<MediaHelperLink> self(this);
        auto reply = [self, id](std::optional<QByteArray> answer) {
            if (self) self->write(replyFrame(id, answer));
        };
        // No handler gives a reply with `flag` false, which the sender can tell from a handler's
        // empty answer, where `flag` is true.
        if (found == _handlers.constEnd()) {
            reply(std::nullopt);
            return;
        }
        // A copy, so that a handler replacing itself keeps running.
        const platform::BinaryMessageHandler handler = found.value();
        try {
            handler(frame.payload, std::move(reply));
        } catch (const std::exception& error) {
            qCWarning(lcHelperLink) << "Handler of" << frame.channel << "threw:" << error.what();
        }
        return;
    }
    case HelperFrameKind::reply:
        answerPending(_pending, frame);
        return;
    case HelperFrameKind::ping:
        write(HelperFrame::numbered(HelperFrameKind::pong, frame.id));
        return;
    case HelperFrameKind::countersRequest: {
        // Without a source the app still gets an answer, with all counters zero.
        const HelperCounters counters = _counters ? _counters() : HelperCounters{};
        write(HelperFrame::numbered(HelperFrameKind::counters, frame.id,
                                    {counters.capturedFrames, counters.playedFrames, counters.audiblePlayedFrames,
                                     counters.openPeerConnections, counters.textures}));
        return;
    }
    case HelperFrameKind::fileMapped: {
        const auto found = _textures.find(frame.number(0));
        if (found != _textures.end()) found->second->writer.mapped(static_cast<uint64_t>(frame.number(1)));
        return;
    }
    default:
        return;
    }
}

void MediaHelperLink::textureRegistered(int64_t textureId, const std::shared_ptr<platform::VideoTextureFrames>& frames) {
    auto texture = std::make_unique<Texture>();
    texture->frames = frames;
    // Captures the id rather than the Texture, so publishFrame() looks it up again and ignores one
    // already removed.
    texture->connection = QObject::connect(frames.get(), &platform::VideoTextureFrames::frameAvailable, this,
                                           [this, textureId] { publishFrame(textureId); });
    _textures.emplace(textureId, std::move(texture));
    // Before the reply that names the id, so that the app knows the texture when the id reaches it.
    write(HelperFrame::numbered(HelperFrameKind::textureAdded, 0, {textureId}));
}

void MediaHelperLink::textureUnregistered(int64_t textureId) {
    const auto found = _textures.find(textureId);
    if (found == _textures.end()) return;
    QObject::disconnect(found->second->connection);
    _textures.erase(found);
    write(HelperFrame::numbered(HelperFrameKind::textureRemoved, 0, {textureId}));
}

void MediaHelperLink::publishFrame(int64_t textureId) {
    const auto found = _textures.find(textureId);
    if (found == _textures.end()) return;
    Texture& texture = *found->second;
    const QImage picture = texture.frames->latestFrame();
    if (picture.isNull()) {
        write(HelperFrame::numbered(HelperFrameKind::textureCleared, 0, {textureId}));
        return;
    }
    // The pixels stay in shared memory. When the writer returns none, this picture is skipped and
    // the app is told nothing.
    const std::optional<SharedFrameWriter::Written> written = texture.writer.write(picture);
    if (!written) return;
    const auto generation = static_cast<qint64>(written->fileGeneration);
    // A new file is announced before the first frame in it, so the app knows the generation when a
    // frame names it. For texture 7 with descriptor 12 and generation 1, {7, 12, 1} goes out
    // first, then {7, 1, slot, sequence}.
    if (written->newFileDescriptor) {
        write(HelperFrame::numbered(HelperFrameKind::textureFile, 0, {textureId, *written->newFileDescriptor, generation}));
    }
    write(HelperFrame::numbered(HelperFrameKind::textureFrame, 0,
                                {textureId, generation, written->slot, static_cast<qint64>(written->sequence)}));
}

}  // namespace trivalo::quorvel
