#pragma once

#include "core/platform/binary_messenger.h"
#include "core/platform/video_texture_registry.h"
#include "quorvel/media_helper_wire.h"

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QLocalSocket;

namespace trivalo::quorvel {

class SharedFrameWriter;

// What the helper's engine has moved so far, as the app's tests and benchmarks read it.
struct HelperCounters {
    qint64 capturedFrames = 0;
    qint64 playedFrames = 0;
    qint64 audiblePlayedFrames = 0;
    qint64 openPeerConnections = 0;
    qint64 textures = 0;
};

// The media helper's end of its socket to the app: the messenger the engine serves the binding's
// channels on. Every handler it is given is announced to the app, which forwards that channel's
// messages here; what the engine sends goes to the app's handlers. The textures the engine
// registers in this process are mirrored to the app, their frames through shared memory.
class MediaHelperLink final : public QObject,
                              public platform::BinaryMessenger,
                              private platform::VideoTextureRegistry::Observer {
    Q_OBJECT

public:
    MediaHelperLink();
    ~MediaHelperLink() override;

    // Connects to the app's socket and presents `token`; false when that fails within `bound`.
    bool connectTo(const QString& serverName, const QByteArray& token, std::chrono::milliseconds bound);
    void setCountersSource(std::function<HelperCounters()> source) { _counters = std::move(source); }

    void send(const QString& channel, const QByteArray& message, platform::BinaryReply reply) override;
    void setMessageHandler(const QString& channel, platform::BinaryMessageHandler handler) override;

Q_SIGNALS:
    // The app went away or spoke nonsense: the helper has no one left to serve.
    void disconnected();

private:
    void textureRegistered(int64_t textureId, const std::shared_ptr<platform::VideoTextureFrames>& frames) override;
    void textureUnregistered(int64_t textureId) override;
    void write(const HelperFrame& frame);
    void readFrames();
    void handle(const HelperFrame& frame);
    void publishFrame(int64_t textureId);

    struct Texture;
    QLocalSocket* _socket = nullptr;
    HelperFrameReader _reader;
    QHash<QString, platform::BinaryMessageHandler> _handlers;
    std::map<quint64, platform::BinaryReply> _pending;
    quint64 _nextId = 1;
    std::function<HelperCounters()> _counters;
    std::map<int64_t, std::unique_ptr<Texture>> _textures;
};

}  // namespace trivalo::quorvel
