/*
 * Carries streams of events over a messenger that only knows messages and replies, for both the
 * listening and the producing side. A listener installs its message handler, sends "listen", and
 * then decodes each incoming message as an event, an error or, when empty, the end. The producer
 * answers "listen" and "cancel" and hands its callbacks a sink that writes to the same channel. On
 * both sides a shared state with an active flag decides whether anything still goes through, and a
 * stopped state is not started again: a new listen makes a new one. Broadcast streams sit on top
 * and share one such listener.
 */
#include "core/platform/event_channel.h"

#include "core/platform/standard_method_codec.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcEventChannel, "trivalo.platform.eventchannel")

namespace trivalo::platform {

namespace {

const QString listenMethod = QStringLiteral("listen");
const QString cancelMethod = QStringLiteral("cancel");

// Runs a user callback without letting its exception reach the messenger.
template <typename Callback, typename... Args>
void runGuarded(const QString& channel, const Callback& callback, Args&&... args) {
    // An empty callback is skipped, so without onError a failed "listen" or an error event is
    // dropped silently.
    if (!callback) {
        return;
    }
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception& error) {
        qCWarning(lcEventChannel) << "A callback of" << channel << "threw:" << error.what();
    } catch (...) {
        qCWarning(lcEventChannel) << "A callback of" << channel << "threw.";
    }
}

void ignoreReply(std::optional<QByteArray>) {}

}  // namespace

namespace detail {

// State of one listener, shared by its EventSubscription and by the message handler on the
// messenger. It is active from the start and goes inactive once, through cancelling, the end of
// the stream or a newer listener on the same channel; after that no callback runs and no "cancel"
// is sent.
struct EventListenState : std::enable_shared_from_this<EventListenState> {
    BinaryMessenger* messenger = nullptr;
    QString channel;
    EncodableValue arguments;
    EventCallback onEvent;
    EventErrorCallback onError;
    EventDoneCallback onDone;
    bool active = true;

    // The table holds raw pointers, so a state that dies while still registered, as when the
    // messenger drops the handler by itself, must take its entry out. Otherwise the next
    // takeHandler would write through a dangling pointer.
    ~EventListenState() {
        const auto found = owners().constFind({messenger, channel});
        if (found != owners().constEnd() && found.value() == this) {
            owners().erase(found);
        }
    }

    // The listener that owns each channel's handler on each messenger. Several listeners on one
    // channel would replace each other's handler; this keeps a stale one from removing the
    // handler of the listener that replaced it.
    using Key = std::pair<BinaryMessenger*, QString>;
    static QHash<Key, EventListenState*>& owners() {
        static QHash<Key, EventListenState*> table;
        return table;
    }

    void takeHandler() {
        // The producer serves one listener per channel and drops the old one when a new listen
        // arrives; the superseded listener goes quiet without a "cancel" that would stop the new
        // one.
        EventListenState*& owner = owners()[{messenger, channel}];
        if (owner && owner != this) {
            owner->active = false;
        }
        // Set before the handler is replaced: dropping the old handler may destroy the old
        // listener, whose destructor erases the entry if it still finds itself there.
        owner = this;
        // The handler owns the state, which therefore lives at least until the handler is removed
        // or replaced.
        std::shared_ptr<EventListenState> self = shared_from_this();
        messenger->setMessageHandler(channel, [self](const QByteArray& message, BinaryReply reply) {
            self->receive(message);
            reply(std::nullopt);
        });
    }

    void releaseHandler() {
        const Key key{messenger, channel};
        const auto found = owners().constFind(key);
        // A listener that was replaced finds another owner here and leaves that one's handler
        // alone.
        if (found != owners().constEnd() && found.value() == this) {
            owners().erase(found);
            messenger->setMessageHandler(channel, nullptr);
        }
    }

    void receive(const QByteArray& message) {
        if (!active) {
            return;
        }
        // The end of the stream. With active cleared first, a later cancel returns early and sends
        // nothing to a producer that has already finished.
        if (message.isEmpty()) {
            active = false;
            releaseHandler();
            runGuarded(channel, onDone);
            return;
        }
        std::exception_ptr failure;
        EncodableValue event;
        // Only the decoding is guarded here: an error envelope or a malformed message goes to
        // onError, while an exception thrown by onEvent is just logged by runGuarded.
        try {
            event = StandardMethodCodec::decodeEnvelope(message);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            runGuarded(channel, onError, failure);
        } else {
            runGuarded(channel, onEvent, event);
        }
    }

    void startListening() {
        // The handler must be in place before "listen" goes out, as the producer may send events
        // before it replies.
        takeHandler();
        // The reply callback holds no ownership, and a reply that comes after cancelling is
        // ignored.
        std::weak_ptr<EventListenState> weak = weak_from_this();
        const QString name = channel;
        messenger->send(channel, StandardMethodCodec::encodeMethodCall({listenMethod, arguments}),
                        [weak, name](std::optional<QByteArray> reply) {
                            std::shared_ptr<EventListenState> state = weak.lock();
                            if (!state || !state->active) {
                                return;
                            }
                            // No reply data means that nobody serves the channel. Neither this nor
                            // an error reply ends the listener: it keeps its handler until it is
                            // cancelled or replaced.
                            if (!reply) {
                                runGuarded(name, state->onError,
                                           std::make_exception_ptr(MissingPluginException(
                                               QStringLiteral("No stream handler found on channel %1").arg(name))));
                                return;
                            }
                            try {
                                StandardMethodCodec::decodeEnvelope(*reply);
                            } catch (...) {
                                runGuarded(name, state->onError, std::current_exception());
                            }
                        });
    }

    void cancel() {
        if (!active) {
            return;
        }
        active = false;
        releaseHandler();
        // The producer gets the same arguments as with "listen", and its reply is ignored because
        // the callbacks have already stopped.
        messenger->send(channel, StandardMethodCodec::encodeMethodCall({cancelMethod, arguments}), ignoreReply);
    }
};

// Shared by the copies of a sink and by the StreamProducer that made it, so clearing active in one
// place silences them all.
struct EventSinkState {
    BinaryMessenger* messenger = nullptr;
    QString channel;
    bool active = true;

    void send(const QByteArray& message) {
        if (!active) {
            return;
        }
        messenger->send(channel, message, ignoreReply);
    }
};

}  // namespace detail

// ---- listening side ----

EventSubscription::EventSubscription(std::shared_ptr<detail::EventListenState> state) : _state(std::move(state)) {}

EventSubscription::~EventSubscription() {
    cancel();
}

EventSubscription::EventSubscription(EventSubscription&& other) noexcept : _state(std::exchange(other._state, {})) {}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
    // The old listener is cancelled before the new state is taken over, as dropping its pointer
    // alone would leave its handler installed. Assigning to itself must not cancel, hence the
    // check.
    if (this != &other) {
        cancel();
        _state = std::exchange(other._state, {});
    }
    return *this;
}

void EventSubscription::cancel() {
    if (_state) {
        // The state is kept, and its active flag turns a second cancel into a no-op.
        _state->cancel();
    }
}

bool EventSubscription::isActive() const {
    return _state && _state->active;
}

EventChannel::EventChannel(QString name, BinaryMessenger& messenger) : _name(std::move(name)), _messenger(&messenger) {}

EventSubscription EventChannel::listen(EventCallback onEvent, EventErrorCallback onError, EventDoneCallback onDone,
                                       const EncodableValue& arguments) const {
    // Must be owned by a shared_ptr before startListening, which takes shared and weak pointers to
    // itself.
    auto state = std::make_shared<detail::EventListenState>();
    state->messenger = _messenger;
    state->channel = _name;
    state->arguments = arguments;
    state->onEvent = std::move(onEvent);
    state->onError = std::move(onError);
    state->onDone = std::move(onDone);
    state->startListening();
    return EventSubscription(state);
}

namespace {

// Shares one platform listener among every listener of a broadcast stream. An active listener
// keeps the source alive, so the platform stream lives as long as someone listens even when
// every copy of the Stream is gone.
class BroadcastSource final : public async::detail::StreamSource<EncodableValue>,
                              public std::enable_shared_from_this<BroadcastSource> {
public:
    BroadcastSource(EventChannel channel, EncodableValue arguments)
        : _channel(std::move(channel)), _arguments(std::move(arguments)) {}

    async::StreamSubscription listen(async::StreamHandlers<EncodableValue> handlers) override {
        auto listener = std::make_shared<Listener>(std::move(handlers), shared_from_this());
        // Added before the platform listen starts, so that events arriving during that call reach
        // this listener too.
        _listeners.push_back(listener);
        // True for the first listener, and again after the last one cancelled or the stream ended;
        // then "listen" is sent anew. Others just join the list.
        if (!_platform.isActive()) {
            // A strong pointer would form a cycle through _platform and its callbacks, and the
            // source would outlive its listeners.
            std::weak_ptr<BroadcastSource> weak = weak_from_this();
            _platform = _channel.listen(
                [weak](const EncodableValue& event) {
                    // The locked pointer also keeps the source alive for the whole round, even if
                    // the last listener cancels during it.
                    if (auto self = weak.lock()) {
                        self->forEachListener([&event](Listener& target) {
                            if (target.handlers.onData) {
                                target.handlers.onData(event);
                            }
                        });
                    }
                },
                [weak](std::exception_ptr error) {
                    if (auto self = weak.lock()) {
                        self->forEachListener([&error](Listener& target) {
                            if (target.handlers.onError) {
                                target.handlers.onError(error);
                            } else {
                                // A listener without onError does not swallow the error; it is
                                // reported as unhandled.
                                async::detail::reportUnhandledStreamError(error);
                            }
                        });
                    }
                },
                [weak]() {
                    if (auto self = weak.lock()) {
                        // The list is emptied before any onDone runs. A listener added by an
                        // onDone thus lands in a new list, is not ended with the old ones, and
                        // starts a new platform listen, since _platform is already inactive.
                        auto ended = std::exchange(self->_listeners, {});
                        for (const auto& target : ended) {
                            if (target->active) {
                                target->active = false;
                                target->source.reset();
                                if (target->handlers.onDone) {
                                    target->handlers.onDone();
                                }
                            }
                        }
                    }
                },
                _arguments);
        }
        return async::StreamSubscription(listener);
    }

private:
    struct Listener final : async::detail::SubscriptionCore {
        Listener(async::StreamHandlers<EncodableValue> handlers, std::shared_ptr<BroadcastSource> source)
            : handlers(std::move(handlers)), source(std::move(source)) {}

        void cancel() override {
            if (!active) {
                return;
            }
            active = false;
            // Clearing source breaks the cycle between listener and source, and the local pointer
            // keeps the source alive until removeListener returns.
            if (std::shared_ptr<BroadcastSource> owner = std::exchange(source, {})) {
                owner->removeListener(this);
            }
        }
        bool isActive() const override { return active; }

        async::StreamHandlers<EncodableValue> handlers;
        // Together with the source's list this forms a deliberate cycle that lasts while the
        // listener is active; cancelling or the end of the stream breaks it.
        std::shared_ptr<BroadcastSource> source;
        bool active = true;
    };

    template <typename Deliver>
    void forEachListener(Deliver deliver) {
        // A copy: a listener may cancel itself or others while it runs.
        const auto targets = _listeners;
        for (const auto& target : targets) {
            // If A's callback cancels B, B is still in the copy and is skipped here. A listener
            // added during the round is not in the copy and starts with the next event.
            if (target->active) {
                deliver(*target);
            }
        }
    }

    void removeListener(Listener* listener) {
        std::erase_if(_listeners, [listener](const auto& item) { return item.get() == listener; });
        // The last listener to leave stops the platform stream, which sends "cancel" unless the
        // stream has already ended.
        if (_listeners.empty()) {
            _platform.cancel();
        }
    }

    EventChannel _channel;
    EncodableValue _arguments;
    std::vector<std::shared_ptr<Listener>> _listeners;
    EventSubscription _platform;
};

}  // namespace

// Each call makes a source of its own. Two streams from one channel would therefore replace each
// other's platform listener; to share, listen several times on the same Stream.
async::Stream<EncodableValue> EventChannel::receiveBroadcastStream(const EncodableValue& arguments) const {
    return async::Stream<EncodableValue>(std::make_shared<BroadcastSource>(*this, arguments));
}

// ---- producing side ----

EventSink::EventSink(std::shared_ptr<detail::EventSinkState> state) : _state(std::move(state)) {}

void EventSink::success(const EncodableValue& event) {
    _state->send(StandardMethodCodec::encodeSuccessEnvelope(event));
}

void EventSink::error(const QString& code, const std::optional<QString>& message, const EncodableValue& details) {
    _state->send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void EventSink::endOfStream() {
    // The empty message has to go out while the sink is still active, or send would drop it.
    _state->send(QByteArray());
    _state->active = false;
}

bool EventSink::isActive() const {
    return _state->active;
}

namespace {

// Serves "listen" and "cancel" for one channel and keeps the state of the sink now in use. The
// messenger's handler owns it.
struct StreamProducer {
    BinaryMessenger* messenger = nullptr;
    QString channel;
    StreamHandler handler;
    std::shared_ptr<detail::EventSinkState> current;

    ~StreamProducer() {
        // When the handler is dropped, sinks still held elsewhere go quiet; onCancel is not
        // called.
        if (current) {
            current->active = false;
        }
    }

    bool listening() const { return current && current->active; }

    std::optional<QByteArray> onListen(const EncodableValue& arguments) {
        if (listening()) {
            // A new listen replaces the old listener: the producer stops the old stream first.
            current->active = false;
            current.reset();
            if (handler.onCancel) {
                handler.onCancel(EncodableValue());
            }
        }
        current = std::make_shared<detail::EventSinkState>();
        current->messenger = messenger;
        current->channel = channel;
        if (handler.onListen) {
            // Events sent from inside onListen go out before the reply to "listen"; the listening
            // side has its handler installed by then.
            handler.onListen(arguments, EventSink(current));
        }
        return StandardMethodCodec::encodeSuccessEnvelope({});
    }

    std::optional<QByteArray> onCancel(const EncodableValue& arguments) {
        // Also the case after endOfStream, which leaves current set but inactive.
        if (!listening()) {
            return StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("error"),
                                                            QStringLiteral("No active stream to cancel"));
        }
        current->active = false;
        current.reset();
        if (handler.onCancel) {
            handler.onCancel(arguments);
        }
        return StandardMethodCodec::encodeSuccessEnvelope({});
    }

    std::optional<QByteArray> handle(const QByteArray& message) {
        MethodCall call;
        try {
            call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const CodecException& error) {
            return StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("error"), error.message());
        }
        try {
            if (call.method == listenMethod) {
                return onListen(call.arguments);
            }
            if (call.method == cancelMethod) {
                return onCancel(call.arguments);
            }
            // An unknown method gets an empty reply, the same answer that the listening side takes
            // to mean nobody is there.
            return std::nullopt;
        } catch (...) {
            // If onListen threw, its sink may already have been copied, so it is closed and the
            // channel counts as not listening. If onCancel threw, current was reset before the
            // call and there is nothing to undo.
            if (call.method == listenMethod && current) {
                current->active = false;
                current.reset();
            }
            qCWarning(lcEventChannel) << "Stream handler of" << channel << "threw on" << call.method;
            return StandardMethodCodec::encodeErrorEnvelopeFor(std::current_exception(),
                                                              QStringLiteral("The stream handler failed."));
        }
    }
};

}  // namespace

void EventChannel::setStreamHandler(StreamHandler handler) const {
    // One callback is enough to install a handler; the one left empty is skipped when its turn
    // comes.
    if (!handler.onListen && !handler.onCancel) {
        _messenger->setMessageHandler(_name, nullptr);
        return;
    }
    auto producer = std::make_shared<StreamProducer>();
    producer->messenger = _messenger;
    producer->channel = _name;
    producer->handler = std::move(handler);
    // The lambda is the producer's only lasting owner, so replacing or removing the handler
    // destroys the producer and ends its current sink.
    _messenger->setMessageHandler(_name, [producer](const QByteArray& message, BinaryReply reply) {
        reply(producer->handle(message));
    });
}

}  // namespace trivalo::platform
