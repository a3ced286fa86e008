#pragma once

#include "quorvel_engine/engine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace webrtc {
class PeerConnectionInterface;
}

namespace trivalo::quorvel_engine {

class PeerConnectionMediaSink;
class UiQueue;

enum class MediaKind { audio, video };
enum class TransceiverDirection { sendRecv, sendOnly, recvOnly, inactive };

struct SessionDescription {
    QString type;  // "offer", "answer", "pranswer", "rollback"
    QString sdp;
};

struct IceCandidate {
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = -1;
};

struct EngineCore;

// One engine peer connection. Every callback and signal runs on the thread that created it,
// queued after the engine reported it and in the engine's order: events and the answers to
// requests share one queue. States are the wire strings ("have-local-offer", "gathering", …).
// After `close` (or the destructor) the engine reports nothing more; what it reported before
// still arrives while the object lives.
class PeerConnection : public QObject {
    Q_OBJECT

public:
    ~PeerConnection() override;

    // The engine's id of this connection, unique in the process.
    QString id() const;

    // Adds a transceiver without a track. Throws EngineException with the engine's reason.
    void addTransceiver(MediaKind kind, TransceiverDirection direction);
    // Sends the engine's audio device's capture on a new local audio track in the stream
    // `streamId`. Throws EngineException with the engine's reason.
    void addAudioTrack(const QString& streamId);

    // `done` gets the description, or nothing and the engine's error text.
    using DescriptionDone = std::function<void(std::optional<SessionDescription>, QString error)>;
    void createOffer(DescriptionDone done);
    void createAnswer(DescriptionDone done);
    // `done` gets the empty text on success, else the engine's error text.
    using Done = std::function<void(QString error)>;
    void setLocalDescription(const SessionDescription& description, Done done);
    void setRemoteDescription(const SessionDescription& description, Done done);
    void addIceCandidate(const IceCandidate& candidate, Done done);

    // Closes the connection (idempotent). Synchronous: when it returns the engine has stopped it
    // and sends no further event for it.
    void close();
    bool isClosed() const;

    // For this library's channel handler (peer_connection_media.h): the engine's connection, the
    // queue its reports reach this thread through, and who hears of remote tracks and data channels
    // (nobody by default: remote data channels are then refused). The sink is read when each report
    // arrives on this thread.
    webrtc::PeerConnectionInterface* engineConnection() const;
    const UiQueue& queue() const;
    void setMediaSink(PeerConnectionMediaSink* sink);
    PeerConnectionMediaSink* mediaSink() const;

Q_SIGNALS:
    void signalingStateChanged(const QString& state);
    void iceGatheringStateChanged(const QString& state);
    void iceConnectionStateChanged(const QString& state);
    void connectionStateChanged(const QString& state);
    void iceCandidateFound(const trivalo::quorvel_engine::IceCandidate& candidate);
    void renegotiationNeeded();

private:
    friend class Engine;
    struct Private;
    PeerConnection(std::shared_ptr<EngineCore> core, const PeerConnectionConfiguration& configuration);
    void createDescription(bool offer, DescriptionDone done);

    std::unique_ptr<Private> _d;
};

}  // namespace trivalo::quorvel_engine
