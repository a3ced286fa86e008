#pragma once

#include "core/async/stream.h"
#include "core/platform/event_channel.h"
#include "quorvel/rtc_types.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::quorvel {

// One data channel of a peer connection. Its events ("Quorvel/dataChannelEvent" + connection id +
// "quorvelId") are handled in arrival order inside the channel callback, and its state and message
// streams deliver synchronously there too.
class RTCDataChannelNative : public std::enable_shared_from_this<RTCDataChannelNative> {
public:
    // Builds the channel and listens to its events.
    static std::shared_ptr<RTCDataChannelNative> open(QString peerConnectionId, QString label,
                                                      std::optional<int64_t> id, QString quorvelId,
                                                      std::optional<RTCDataChannelState> state);
    ~RTCDataChannelNative();

    std::function<void(RTCDataChannelState)> onDataChannelState;
    std::function<void(const RTCDataChannelMessage&)> onMessage;

    const QString& peerConnectionId() const { return _peerConnectionId; }
    const QString& label() const { return _label; }
    // The SCTP stream id as the engine last reported it.
    std::optional<int64_t> id() const { return _id; }
    const QString& quorvelId() const { return _quorvelId; }
    std::optional<RTCDataChannelState> state() const { return _state; }

    async::Stream<RTCDataChannelState> stateChangeStream() const { return _stateChanges.stream(); }
    async::Stream<RTCDataChannelMessage> messageStream() const { return _messages.stream(); }

    // Ends both streams and the event subscription, then asks the engine to close the channel.
    QCoro::Task<void> close();

    // One event of the channel; throws QuorvelFormatException for a malformed one, which changes
    // nothing.
    void handleEvent(const EncodableValue& event);

private:
    RTCDataChannelNative(QString peerConnectionId, QString label, std::optional<int64_t> id, QString quorvelId,
                         std::optional<RTCDataChannelState> state);

    QString _peerConnectionId;
    // The engine that made the channel.
    uint64_t _engine = 0;
    QString _label;
    std::optional<int64_t> _id;
    QString _quorvelId;
    std::optional<RTCDataChannelState> _state;
    platform::EventSubscription _subscription;
    async::StreamController<RTCDataChannelState> _stateChanges{
        async::StreamController<RTCDataChannelState>::Delivery::Synchronous};
    async::StreamController<RTCDataChannelMessage> _messages{
        async::StreamController<RTCDataChannelMessage>::Delivery::Synchronous};
};

using RTCDataChannelPtr = std::shared_ptr<RTCDataChannelNative>;

}  // namespace trivalo::quorvel
