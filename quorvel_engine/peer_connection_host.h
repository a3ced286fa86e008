#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "quorvel_engine/engine.h"
#include "quorvel_engine/host_context.h"

#include <QString>

#include <cstddef>
#include <map>
#include <memory>

namespace trivalo::quorvel_engine {

// The peer connection half of the channel handler: every connection, transceiver, sender,
// receiver, data channel and statistics request of "Quorvel.Method", and the events of each
// connection ("Quorvel/peerConnectionEvent" + id) and data channel ("Quorvel/dataChannelEvent" +
// connection id + channel id). Connections are created on and report to the thread that made this.
class PeerConnectionHost final : public RemoteMediaDirectory {
public:
    // Adds its methods to `context.methods` and becomes `context.remoteMedia`.
    // `engine` creates the connections over `context.core`.
    PeerConnectionHost(HostContext& context, Engine& engine);
    // Closes and releases every connection still held; requests still waiting for the engine
    // are answered with an error.
    ~PeerConnectionHost() override;
    PeerConnectionHost(const PeerConnectionHost&) = delete;
    PeerConnectionHost& operator=(const PeerConnectionHost&) = delete;

    // Connections created and not yet disposed.
    std::size_t connectionCount() const { return _connections.size(); }

    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> remoteTrack(const QString& peerConnectionId,
                                                                    const QString& trackId) const override;
    rtc::scoped_refptr<webrtc::MediaStreamInterface> remoteStream(const QString& peerConnectionId,
                                                                  const QString& streamId) const override;

    struct Connection;

private:
    Connection& connectionOf(const platform::EncodableMap& arguments) const;

    HostContext& _context;
    Engine& _engine;
    std::map<QString, std::unique_ptr<Connection>> _connections;
};

}  // namespace trivalo::quorvel_engine
