#pragma once

#include "quorvel/media_stream.h"
#include "quorvel/rtc_types.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::quorvel {

class RTCRtpSenderNative : public std::enable_shared_from_this<RTCRtpSenderNative> {
public:
    RTCRtpSenderNative(QString peerConnectionId, QString senderId, MediaStreamTrackPtr track);

    // A sender map {"senderId", "track" (a map, empty when the sender has none), "rtpParameters",
    // "ownsTrack"}. The track is the local one the app attached.
    static std::shared_ptr<RTCRtpSenderNative> fromMap(const EncodableMap& map, const QString& peerConnectionId);

    const QString& peerConnectionId() const { return _peerConnectionId; }
    const QString& senderId() const { return _senderId; }
    const MediaStreamTrackPtr& track() const { return _track; }

    // Sends another track, or none; the sender holds it once the engine has answered.
    QCoro::Task<void> replaceTrack(MediaStreamTrackPtr track);

private:
    static QCoro::Task<void> replaceTrackOf(std::shared_ptr<RTCRtpSenderNative> self, MediaStreamTrackPtr track);

    QString _peerConnectionId;
    QString _senderId;
    MediaStreamTrackPtr _track;
};

class RTCRtpReceiverNative {
public:
    RTCRtpReceiverNative(QString receiverId, MediaStreamTrackPtr track);

    // A receiver map {"receiverId", "track", "rtpParameters"}; the track is remote media of
    // the connection.
    static std::shared_ptr<RTCRtpReceiverNative> fromMap(const EncodableMap& map, const QString& peerConnectionId);

    const QString& receiverId() const { return _receiverId; }
    const MediaStreamTrackPtr& track() const { return _track; }

private:
    QString _receiverId;
    MediaStreamTrackPtr _track;
};

class RTCRtpTransceiverNative {
public:
    RTCRtpTransceiverNative(QString peerConnectionId, QString transceiverId, QString mid,
                            std::shared_ptr<RTCRtpSenderNative> sender, std::shared_ptr<RTCRtpReceiverNative> receiver);

    // A transceiver map {"transceiverId" (optional), "direction", "mid" (optional), "sender",
    // "receiver"}. The direction must be one of the five; it is checked, not kept.
    static std::shared_ptr<RTCRtpTransceiverNative> fromMap(const EncodableMap& map, const QString& peerConnectionId);

    const QString& peerConnectionId() const { return _peerConnectionId; }
    const QString& transceiverId() const { return _transceiverId; }
    const QString& mid() const { return _mid; }
    bool stopped() const { return _stopped; }
    const std::shared_ptr<RTCRtpSenderNative>& sender() const { return _sender; }
    const std::shared_ptr<RTCRtpReceiverNative>& receiver() const { return _receiver; }

    QCoro::Task<void> setDirection(TransceiverDirection direction);
    // None when the engine gives none, or a string outside the five directions.
    QCoro::Task<std::optional<TransceiverDirection>> getCurrentDirection();

private:
    QString _peerConnectionId;
    QString _transceiverId;
    QString _mid;
    bool _stopped = false;
    std::shared_ptr<RTCRtpSenderNative> _sender;
    std::shared_ptr<RTCRtpReceiverNative> _receiver;
};

struct RTCRtpTransceiverInit {
    TransceiverDirection direction = TransceiverDirection::SendRecv;
    std::optional<std::vector<MediaStreamPtr>> streams;
};

// Checks an RTP parameters map entry by entry; nothing of it is kept.
void validateRtpParameters(const EncodableMap& map);

}  // namespace trivalo::quorvel
