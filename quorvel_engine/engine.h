#pragma once

// The host's WebRTC engine. This header and peer_connection.h include no engine header, so code
// that uses them compiles without the engine's definitions (see README.md).

#include "base/exception.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace trivalo::quorvel_engine {

// A failure of the engine: the engine's own error text where it gave one.
class EngineException : public Exception {
public:
    using Exception::Exception;
};

struct IceServer {
    QStringList urls;
    QString username;
    QString credential;
};

enum class IceTransportPolicy { all, relay };

struct PeerConnectionConfiguration {
    QList<IceServer> iceServers;
    // Calls never reveal a local address: relay unless a caller asks otherwise.
    IceTransportPolicy iceTransportPolicy = IceTransportPolicy::relay;
};

// What the engine's audio device has moved so far, in 10 ms frames.
struct AudioDeviceCounters {
    int64_t capturedFrames = 0;
    int64_t playedFrames = 0;
    // Played frames with any sample other than zero: the remote side's audio reached the sink.
    int64_t audiblePlayedFrames = 0;
};

class PeerConnection;
struct EngineCore;

// The engine of the process: its three threads (network, worker, signaling), the audio device and
// the peer connection factory. Create it on the UI thread; connections report back to the thread
// they were created on. Connections share the threads with it, so either may be destroyed first.
class Engine {
public:
    // Throws EngineException when the engine cannot start (a thread or the factory).
    Engine();
    // An engine over threads and a factory someone else also holds.
    explicit Engine(std::shared_ptr<EngineCore> core);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // A new connection; its callbacks are queued to the calling thread. Throws EngineException
    // with the engine's reason for a configuration it refuses.
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerConnectionConfiguration& configuration);

    AudioDeviceCounters audioDeviceCounters() const;

private:
    std::shared_ptr<EngineCore> _core;
};

}  // namespace trivalo::quorvel_engine
