/*
 * Keeps the app's side of one data channel in step with the engine. Opening subscribes to the
 * channel's own events, and each event updates the stored state, then calls the callback, then
 * feeds the matching stream. Closing shuts this local side first and then sends the engine its
 * close request, tied to the engine generation noted when the object was built.
 */
#include "quorvel/data_channel.h"

#include "quorvel/webrtc.h"
#include "quorvel/wire_reading.h"

namespace trivalo::quorvel {

namespace {

// Both ids are taken by value, so the coroutine owns them while it waits, even if the channel
// object is gone by then.
QCoro::Task<void> closeOnEngine(QString peerConnectionId, QString quorvelId) {
    // Named before the wait: g++ 12 mishandles braced lists inside a co_await expression.
    const EncodableMap arguments{{"peerConnectionId", peerConnectionId}, {"dataChannelId", quorvelId}};
    co_await WebRTC::invokeMethod(QStringLiteral("dataChannelClose"), arguments);
}

}  // namespace

// The engine generation is noted now, not at close(), so that the release names the engine under
// which this object was made.
RTCDataChannelNative::RTCDataChannelNative(QString peerConnectionId, QString label, std::optional<int64_t> id,
                                           QString quorvelId, std::optional<RTCDataChannelState> state)
    : _peerConnectionId(std::move(peerConnectionId)), _label(std::move(label)), _id(id),
      _quorvelId(std::move(quorvelId)), _state(state), _engine(WebRTC::engineGeneration()) {}

RTCDataChannelNative::~RTCDataChannelNative() = default;

std::shared_ptr<RTCDataChannelNative> RTCDataChannelNative::open(QString peerConnectionId, QString label,
                                                                 std::optional<int64_t> id, QString quorvelId,
                                                                 std::optional<RTCDataChannelState> state) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<RTCDataChannelNative> channel(
        new RTCDataChannelNative(std::move(peerConnectionId), std::move(label), id, std::move(quorvelId), state));
    // The name is built from the members because the parameters have been moved from by now.
    const platform::EventChannel events(dataChannelEventChannelPrefix + channel->_peerConnectionId + channel->_quorvelId,
                                        WebRTC::requireMessenger());
    // A strong pointer in the handler would form a ring: the channel owns the subscription, which
    // would own the channel. The lock also keeps the channel alive while one event is handled.
    std::weak_ptr<RTCDataChannelNative> weak = channel;
    channel->_subscription = events.listen(
        [weak](const EncodableValue& event) {
            if (std::shared_ptr<RTCDataChannelNative> self = weak.lock()) {
                self->handleEvent(event);
            }
        },
        [](std::exception_ptr error) { std::rethrow_exception(error); });
    return channel;
}

// Each branch reads its fields before it changes a member, so a read that throws leaves id and
// state as they were. An event with an unknown name is ignored.
void RTCDataChannelNative::handleEvent(const EncodableValue& event) {
    const EncodableMap& map = wire::asMap(event, QStringLiteral("a data channel event"));
    const QString name = wire::requireText(map, "event");
    if (name == QLatin1String("dataChannelStateChanged")) {
        const std::optional<int64_t> id = wire::optionalInt(map, "id");
        const RTCDataChannelState state = dataChannelStateFromWire(wire::requireText(map, "state"));
        _id = id;
        _state = state;
        // The callback is copied first, because it may replace or clear itself while it runs. It
        // may also call close(), which is why the stream is checked afterwards.
        if (auto callback = onDataChannelState) callback(state);
        if (!_stateChanges.isClosed()) _stateChanges.add(state);
    } else if (name == QLatin1String("dataChannelReceiveMessage")) {
        const std::optional<int64_t> id = wire::optionalInt(map, "id");
        // Only the exact type "binary" selects bytes; a message with another type, or none, must
        // carry text at "data".
        const bool binary = wire::optionalText(map, "type") == QStringLiteral("binary");
        RTCDataChannelMessage message;
        if (binary) {
            // Kept in a local because the bytes pointer below looks into it.
            const EncodableValue data = map.value(EncodableValue("data"));
            const auto* bytes = data.getIf<QByteArray>();
            if (!bytes) wire::fail(QStringLiteral("Expected bytes at \"data\""));
            message = RTCDataChannelMessage::binary(*bytes);
        } else {
            message = RTCDataChannelMessage::text(wire::requireText(map, "data"));
        }
        _id = id;
        if (auto callback = onMessage) callback(message);
        if (!_messages.isClosed()) _messages.add(message);
    } else if (name == QLatin1String("dataChannelBufferedAmountChange")) {
        // The amount is only checked for its presence and type; nothing is stored and nobody is
        // told.
        wire::requireInt(map, "bufferedAmount");
    }
}

// Not a coroutine itself: the streams and the subscription are ended before the call returns,
// whatever becomes of the task.
QCoro::Task<void> RTCDataChannelNative::close() {
    _stateChanges.close();
    _messages.close();
    _subscription.cancel();
    // The lambda copies the ids instead of capturing this, so the request does not depend on the
    // channel object staying alive.
    return WebRTC::releaseHeld(_engine, [peerConnectionId = _peerConnectionId, quorvelId = _quorvelId] {
        return closeOnEngine(peerConnectionId, quorvelId);
    });
}

}  // namespace trivalo::quorvel
