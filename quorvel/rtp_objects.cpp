/*
 * Builds sender, receiver and transceiver objects from engine maps, and sends the requests that
 * replace a sender's track or set and read a transceiver's direction. Parsing runs downwards: a
 * transceiver builds its sender and receiver, which in turn build their tracks and check their RTP
 * parameters. An object is constructed only after its map has been read, so a malformed part fails
 * the whole parse. Requests name their target by connection id and object id. The direction is not
 * cached here; reading it asks the engine.
 */
#include "quorvel/rtp_objects.h"

#include "quorvel/engine_request.h"
#include "quorvel/wire_reading.h"

namespace trivalo::quorvel {

namespace {

// The readers are called for their type checks and their results are dropped. Only "active" must
// be present. The scale goes through the number reader, not the integer one, because a factor such
// as 1.5 is legitimate.
void validateEncoding(const EncodableMap& encoding) {
    wire::requireBool(encoding, "active");
    wire::optionalText(encoding, "rid");
    wire::optionalInt(encoding, "maxBitrate");
    wire::optionalInt(encoding, "maxFramerate");
    wire::optionalInt(encoding, "minBitrate");
    wire::optionalInt(encoding, "numTemporalLayers");
    wire::optionalNumber(encoding, "scaleResolutionDownBy");
    wire::optionalInt(encoding, "ssrc");
    wire::optionalText(encoding, "scalabilityMode");
    wire::optionalText(encoding, "priority");
    wire::optionalText(encoding, "networkPriority");
}

void validateHeaderExtension(const EncodableMap& extension) {
    wire::optionalText(extension, "uri");
    wire::optionalInt(extension, "id");
    wire::optionalBool(extension, "encrypted");
}

void validateCodec(const EncodableMap& codec) {
    wire::optionalInt(codec, "payloadType");
    wire::optionalText(codec, "name");
    wire::optionalText(codec, "kind");
    wire::optionalInt(codec, "clockRate");
    wire::optionalInt(codec, "numChannels");
    wire::optionalMap(codec, "parameters");
}

// Stops at the first entry that fails, and an empty list passes. The text in what describes the
// entry to asMap, for an entry that is not a map.
template <typename Check>
void validateEach(const EncodableList& list, const char* what, Check check) {
    for (const EncodableValue& entry : list) {
        check(wire::asMap(entry, QString::fromUtf8(what)));
    }
}

}  // namespace

// The three lists and "rtcp" are required even when there is nothing to list. The least that
// satisfies these reads is three empty lists plus an "rtcp" map holding "reducedSize"; the
// remaining texts may be absent.
void validateRtpParameters(const EncodableMap& map) {
    validateEach(wire::requireList(map, "encodings"), "an encoding", validateEncoding);
    validateEach(wire::requireList(map, "headerExtensions"), "a header extension", validateHeaderExtension);
    validateEach(wire::requireList(map, "codecs"), "a codec", validateCodec);
    const EncodableMap& rtcp = wire::requireMap(map, "rtcp");
    wire::requireBool(rtcp, "reducedSize");
    wire::optionalText(rtcp, "cname");
    wire::optionalText(map, "transactionId");
    wire::optionalText(map, "degradationPreference");
}

// ---- sender ----

RTCRtpSenderNative::RTCRtpSenderNative(QString peerConnectionId, QString senderId, MediaStreamTrackPtr track)
    : _peerConnectionId(std::move(peerConnectionId)), _senderId(std::move(senderId)), _track(std::move(track)) {}

// The result must be owned by a shared_ptr, because replaceTrack calls shared_from_this.
std::shared_ptr<RTCRtpSenderNative> RTCRtpSenderNative::fromMap(const EncodableMap& map,
                                                                const QString& peerConnectionId) {
    const QString senderId = wire::requireText(map, "senderId");
    const EncodableMap& trackMap = wire::requireMap(map, "track");
    MediaStreamTrackPtr track;
    // An empty map is the engine's way to say "no track", so the pointer stays null. A missing
    // "track" key is different and fails in requireMap above.
    if (!trackMap.empty()) {
        track = MediaStreamTrackNative::fromMap(trackMap, peerConnectionId, NativeRendererTrackDomain::Local);
    }
    validateRtpParameters(wire::requireMap(map, "rtpParameters"));
    // Checked for presence and type only; the sender does not keep the flag.
    wire::requireBool(map, "ownsTrack");
    return std::make_shared<RTCRtpSenderNative>(peerConnectionId, senderId, std::move(track));
}

// A plain function, not a coroutine: it hands a shared_ptr to the static coroutine, whose frame
// then keeps the sender alive until the reply. A member coroutine would hold only a bare this.
QCoro::Task<void> RTCRtpSenderNative::replaceTrack(MediaStreamTrackPtr track) {
    return replaceTrackOf(shared_from_this(), std::move(track));
}

QCoro::Task<void> RTCRtpSenderNative::replaceTrackOf(std::shared_ptr<RTCRtpSenderNative> self,
                                                     MediaStreamTrackPtr track) {
    // The map is built before the first suspension. A null track is sent as an empty "trackId".
    const EncodableMap arguments{{"peerConnectionId", self->_peerConnectionId},
                                 {"rtpSenderId", self->_senderId},
                                 {"trackId", track ? track->id() : QString()}};
    co_await detail::requestWithFailureText(QStringLiteral("rtpSenderReplaceTrack"), arguments,
                                            QStringLiteral("Unable to RTCRtpSenderNative::replaceTrack: "));
    // Runs only after the request succeeds. If it throws, this line is skipped and the sender
    // still reports its previous track.
    self->_track = std::move(track);
}

// ---- receiver ----

RTCRtpReceiverNative::RTCRtpReceiverNative(QString receiverId, MediaStreamTrackPtr track)
    : _receiverId(std::move(receiverId)), _track(std::move(track)) {}

std::shared_ptr<RTCRtpReceiverNative> RTCRtpReceiverNative::fromMap(const EncodableMap& map,
                                                                    const QString& peerConnectionId) {
    const QString receiverId = wire::requireText(map, "receiverId");
    // Unlike the sender, there is no branch for an empty track map; it goes straight to the track
    // parser. The Remote domain marks the media as coming from the peer.
    MediaStreamTrackPtr track = MediaStreamTrackNative::fromMap(wire::requireMap(map, "track"), peerConnectionId,
                                                                NativeRendererTrackDomain::Remote);
    validateRtpParameters(wire::requireMap(map, "rtpParameters"));
    return std::make_shared<RTCRtpReceiverNative>(receiverId, std::move(track));
}

// ---- transceiver ----

RTCRtpTransceiverNative::RTCRtpTransceiverNative(QString peerConnectionId, QString transceiverId, QString mid,
                                                 std::shared_ptr<RTCRtpSenderNative> sender,
                                                 std::shared_ptr<RTCRtpReceiverNative> receiver)
    : _peerConnectionId(std::move(peerConnectionId)), _transceiverId(std::move(transceiverId)), _mid(std::move(mid)),
      _sender(std::move(sender)), _receiver(std::move(receiver)) {}

// A missing "transceiverId" or "mid" becomes an empty string, while "direction", "sender" and
// "receiver" are required.
std::shared_ptr<RTCRtpTransceiverNative> RTCRtpTransceiverNative::fromMap(const EncodableMap& map,
                                                                          const QString& peerConnectionId) {
    const QString transceiverId = wire::optionalText(map, "transceiverId").value_or(QString());
    const QString direction = wire::requireText(map, "direction");
    // Tested before the sender and receiver are built, so an unknown direction ends the parse
    // without creating any tracks.
    if (!transceiverDirectionFromWire(direction)) {
        wire::fail(QStringLiteral("Unknown transceiver direction \"%1\"").arg(direction));
    }
    const QString mid = wire::optionalText(map, "mid").value_or(QString());
    auto sender = RTCRtpSenderNative::fromMap(wire::requireMap(map, "sender"), peerConnectionId);
    auto receiver = RTCRtpReceiverNative::fromMap(wire::requireMap(map, "receiver"), peerConnectionId);
    return std::make_shared<RTCRtpTransceiverNative>(peerConnectionId, transceiverId, mid, std::move(sender),
                                                     std::move(receiver));
}

namespace {

// Takes the ids by value because the transceiver has no shared_from_this: the coroutine frame owns
// its copies, and the request can outlive the object that started it.
QCoro::Task<void> setDirectionOf(QString peerConnectionId, QString transceiverId, TransceiverDirection direction) {
    const EncodableMap arguments{
        {"peerConnectionId", peerConnectionId}, {"transceiverId", transceiverId}, {"direction", toWire(direction)}};
    co_await detail::requestWithFailureText(QStringLiteral("rtpTransceiverSetDirection"), arguments,
                                            QStringLiteral("Unable to RTCRtpTransceiver::setDirection: "));
}

// None has three sources: a null reply, a reply without a "result" text, and a text outside the
// vocabulary. For example, "recvonly" gives RecvOnly and "both" gives none. This is more lenient
// than fromMap, where an unknown direction is a failure.
QCoro::Task<std::optional<TransceiverDirection>> currentDirectionOf(QString peerConnectionId, QString transceiverId) {
    const EncodableMap arguments{{"peerConnectionId", peerConnectionId}, {"transceiverId", transceiverId}};
    const EncodableValue reply =
        co_await detail::requestWithFailureText(QStringLiteral("rtpTransceiverGetCurrentDirection"), arguments,
                                                QStringLiteral("Unable to RTCRtpTransceiver::getCurrentDirection: "));
    if (reply.isNull()) {
        co_return std::nullopt;
    }
    // A reply that is not null has to be a map; the direction is read from its "result" entry.
    const std::optional<QString> result = wire::optionalText(wire::replyMap(reply, "getCurrentDirection"), "result");
    if (!result) {
        co_return std::nullopt;
    }
    const std::optional<TransceiverDirection> direction = transceiverDirectionFromWire(*result);
    co_return direction;
}

}  // namespace

// Nothing is recorded on the transceiver, so a later getCurrentDirection reports what the engine
// answers, not the value passed here.
QCoro::Task<void> RTCRtpTransceiverNative::setDirection(TransceiverDirection direction) {
    return setDirectionOf(_peerConnectionId, _transceiverId, direction);
}

QCoro::Task<std::optional<TransceiverDirection>> RTCRtpTransceiverNative::getCurrentDirection() {
    return currentDirectionOf(_peerConnectionId, _transceiverId);
}

}  // namespace trivalo::quorvel
