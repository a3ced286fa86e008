#pragma once

#include "core/async/stream.h"
#include "core/platform/binary_messenger.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/encodable_value.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::platform {

namespace detail {
struct EventListenState;
struct EventSinkState;
}  // namespace detail

using EventCallback = std::function<void(const EncodableValue& event)>;
// Receives a PlatformException (an error event, or a failed "listen"), a MissingPluginException
// (nobody produces this stream) or a CodecException (an event that could not be decoded).
using EventErrorCallback = std::function<void(std::exception_ptr error)>;
using EventDoneCallback = std::function<void()>;

// One listener of an event channel. Cancelling (or destroying the subscription) stops the
// callbacks at once and tells the producing side with "cancel"; after the stream ended there is
// nothing left to cancel and nothing is sent.
class [[nodiscard]] EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::shared_ptr<detail::EventListenState> state);
    ~EventSubscription();
    EventSubscription(EventSubscription&& other) noexcept;
    EventSubscription& operator=(EventSubscription&& other) noexcept;
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    void cancel();
    bool isActive() const;

private:
    std::shared_ptr<detail::EventListenState> _state;
};

// The producing side's handle on the current listener. Copies share it. Once the listener
// cancels, listens anew, or the stream ends, every call does nothing.
class EventSink {
public:
    explicit EventSink(std::shared_ptr<detail::EventSinkState> state);

    void success(const EncodableValue& event);
    void error(const QString& code, const std::optional<QString>& message = std::nullopt,
               const EncodableValue& details = {});
    void endOfStream();
    bool isActive() const;

private:
    std::shared_ptr<detail::EventSinkState> _state;
};

// The producing side's callbacks. A PlatformException thrown by either becomes the error reply
// to "listen" / "cancel" with its code; any other exception an error reply with code "error".
struct StreamHandler {
    std::function<void(const EncodableValue& arguments, EventSink sink)> onListen;
    std::function<void(const EncodableValue& arguments)> onCancel;
};

// A named stream of events over a BinaryMessenger. The listening side calls method "listen"
// (and later "cancel") on the channel; the producing side then sends success envelopes
// (events), error envelopes (error events) and an empty message (end of stream) on the same
// channel name. The messenger must outlive the channel, its subscriptions and its sinks.
class EventChannel {
public:
    EventChannel(QString name, BinaryMessenger& messenger);

    const QString& name() const { return _name; }

    // Listening side: starts one listener. The channel carries one listener at a time: a second
    // listen on the same channel supersedes the first, which stops receiving without being told
    // (use receiveBroadcastStream to share one stream among several listeners).
    EventSubscription listen(EventCallback onEvent, EventErrorCallback onError = {}, EventDoneCallback onDone = {},
                             const EncodableValue& arguments = {}) const;

    // Listening side, as a broadcast stream: the first listener sends "listen", the last one to
    // cancel sends "cancel"; a listener that joins later receives the events from then on.
    async::Stream<EncodableValue> receiveBroadcastStream(const EncodableValue& arguments = {}) const;

    // Producing side. A second "listen" while a listener is active cancels the first one
    // (onCancel) before starting again. An empty handler removes the channel's handler.
    void setStreamHandler(StreamHandler handler) const;

private:
    QString _name;
    BinaryMessenger* _messenger;
};

}  // namespace trivalo::platform
