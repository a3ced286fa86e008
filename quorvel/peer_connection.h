#pragma once

#include "core/platform/event_channel.h"
#include "quorvel/data_channel.h"
#include "quorvel/media_stream.h"
#include "quorvel/rtc_types.h"
#include "quorvel/rtp_objects.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::quorvel {

struct RTCTrackEvent {
    std::shared_ptr<RTCRtpReceiverNative> receiver;
    std::vector<MediaStreamPtr> streams;
    MediaStreamTrackPtr track;
    std::shared_ptr<RTCRtpTransceiverNative> transceiver;  // null when the engine sent none
};

struct AddTransceiverOptions {
    MediaStreamTrackPtr track;
    std::optional<RTCRtpMediaType> kind;
    std::optional<RTCRtpTransceiverInit> init;
};

// One engine peer connection. Its events ("Quorvel/peerConnectionEvent" + id) are handled in
// arrival order inside the channel callback; each callback is read at the moment of its event, so
// an event before a callback is set is lost for it (the last states are still recorded).
//
// The owner creates it, sets the callbacks before the first request that can raise events, and
// ends with dispose; close and dispose are independent requests.
class RTCPeerConnectionNative : public std::enable_shared_from_this<RTCPeerConnectionNative> {
public:
    // Builds the connection for an engine id and listens to its events.
    static std::shared_ptr<RTCPeerConnectionNative> open(QString peerConnectionId);
    ~RTCPeerConnectionNative();

    std::function<void(RTCPeerConnectionState)> onConnectionState;
    std::function<void(RTCIceGatheringState)> onIceGatheringState;
    std::function<void(const RTCIceCandidate&)> onIceCandidate;
    std::function<void(const MediaStreamPtr&, const MediaStreamTrackPtr&)> onRemoveTrack;
    std::function<void(const RTCDataChannelPtr&)> onDataChannel;
    std::function<void(const RTCTrackEvent&)> onTrack;
    // The engine stopped serving the connection's events (it is gone): nothing will come again.
    std::function<void()> onEventsEnded;

    const QString& peerConnectionId() const { return _peerConnectionId; }
    const std::vector<MediaStreamPtr>& remoteStreams() const { return _remoteStreams; }
    const RTCDataChannelPtr& dataChannel() const { return _dataChannel; }
    std::optional<RTCIceGatheringState> iceGatheringState() const { return _iceGatheringState; }
    std::optional<RTCPeerConnectionState> connectionState() const { return _connectionState; }

    static EncodableMap defaultAnswerConstraints();

    QCoro::Task<RTCSessionDescription> createOffer(EncodableMap constraints);
    // Without constraints the default answer constraints are sent; an empty map is sent as it is.
    QCoro::Task<RTCSessionDescription> createAnswer(std::optional<EncodableMap> constraints = std::nullopt);
    QCoro::Task<void> setLocalDescription(RTCSessionDescription description);
    QCoro::Task<void> setRemoteDescription(RTCSessionDescription description);
    QCoro::Task<void> addCandidate(RTCIceCandidate candidate);
    QCoro::Task<std::shared_ptr<RTCRtpSenderNative>> addTrack(MediaStreamTrackPtr track, MediaStreamPtr stream);
    QCoro::Task<std::shared_ptr<RTCRtpTransceiverNative>> addTransceiver(AddTransceiverOptions options);
    // In the engine's order; one malformed transceiver fails the whole list.
    QCoro::Task<std::vector<std::shared_ptr<RTCRtpTransceiverNative>>> getTransceivers();
    QCoro::Task<void> restartIce();
    // The new channel also becomes the connection's data channel.
    QCoro::Task<RTCDataChannelPtr> createDataChannel(QString label, RTCDataChannelInit init);
    // Empty when the engine gives no reply.
    QCoro::Task<std::vector<StatsReport>> getStats();
    QCoro::Task<void> close();
    // Stops listening to the connection's events, then asks the engine to release it.
    QCoro::Task<void> dispose();

    // One event of the connection; throws QuorvelFormatException for a malformed one, which leaves
    // the connection as it was.
    void handleEvent(const EncodableValue& event);

private:
    explicit RTCPeerConnectionNative(QString peerConnectionId);

    EncodableMap withId(EncodableMap arguments) const;
    MediaStreamPtr findRemoteStream(const QString& streamId) const;
    void addRemoteTrack(const EncodableMap& event);
    void removeRemoteTrack(const QString& trackId);

    static QCoro::Task<RTCDataChannelPtr> createDataChannelOf(std::shared_ptr<RTCPeerConnectionNative> self,
                                                              QString label, RTCDataChannelInit init);

    QString _peerConnectionId;
    // The engine that made the connection.
    uint64_t _engine = 0;
    platform::EventSubscription _subscription;
    std::vector<MediaStreamPtr> _remoteStreams;
    RTCDataChannelPtr _dataChannel;
    std::optional<RTCIceGatheringState> _iceGatheringState;
    std::optional<RTCPeerConnectionState> _connectionState;
};

using RTCPeerConnectionPtr = std::shared_ptr<RTCPeerConnectionNative>;

class RTCFactoryNative {
public:
    static RTCFactoryNative& instance();

    static EncodableMap defaultConstraints();

    // Sends "createPeerConnection" with the configuration as given and the constraints, or the
    // default ones when the map is empty; the connection listens to its events from the start.
    QCoro::Task<RTCPeerConnectionPtr> createPeerConnection(EncodableMap configuration, EncodableMap constraints = {});

private:
    RTCFactoryNative() = default;
};

QCoro::Task<RTCPeerConnectionPtr> createPeerConnection(EncodableMap configuration, EncodableMap constraints = {});

}  // namespace trivalo::quorvel
