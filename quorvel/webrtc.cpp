/*
 * Keeps the process-wide link to the engine: the bound messenger, a generation number and whether
 * "initialize" was answered. A request made with invokeMethod first makes sure that the general
 * events are listened to and the engine is initialized, and then goes out on the method channel.
 * Rebinding, or the end of the event stream, raises the generation, so code that remembers an
 * older number can tell that its engine is gone. The event channel and the log listener are single
 * objects created on first use.
 */
#include "quorvel/webrtc.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/method_channel.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcQuorvel, "trivalo.quorvel")

namespace trivalo::quorvel {

namespace {

struct EngineBinding {
    platform::BinaryMessenger* messenger = nullptr;
    // Rises with every rebinding, so an "initialize" answered by a former engine counts for nothing.
    uint64_t generation = 0;
    bool initialized = false;
};

// Returns a reference to the pointer itself, so that bindClock can assign through it.
async::Clock*& boundClock() {
    static async::Clock* clock = nullptr;
    return clock;
}

EngineBinding& binding() {
    static EngineBinding state;
    return state;
}

}  // namespace

void WebRTC::bindMessenger(platform::BinaryMessenger* messenger) {
    EngineBinding& state = binding();
    // Binding the same messenger again keeps the generation and the initialized mark, so nothing
    // already set up is repeated.
    if (state.messenger == messenger) {
        return;
    }
    // The general events of the former engine stop while its messenger is still alive.
    QuorvelEventChannel::instance().forgetEngine();
    state.messenger = messenger;
    ++state.generation;
    state.initialized = false;
}

// The messenger stays bound, since a new engine may come up behind it; the next request then
// initializes that one.
void WebRTC::forgetEngine() {
    EngineBinding& state = binding();
    ++state.generation;
    state.initialized = false;
}

namespace {

void tellEngineProcess(const QString& method) {
    platform::BinaryMessenger* messenger = WebRTC::messenger();
    if (!messenger) return;
    const platform::MethodChannel channel(helperChannelName, *messenger);
    // Method and channel are parameters, not captures: a coroutine copies its parameters into its
    // frame, while captures would die with the temporary lambda at the first wait.
    [](platform::MethodChannel channel, QString method) -> QCoro::Task<void> {
        try {
            const EncodableValue nothing;
            co_await channel.invokeMethod(method, nothing);
        } catch (const platform::MissingPluginException&) {
            // A host with the engine inside its own process has nothing to start.
        } catch (...) {
            qCWarning(lcQuorvel) << "The engine's process did not take" << method << ":"
                                 << exceptionText(std::current_exception());
        }
    }(channel, method);
}

QCoro::Task<void> nothingLeft() { co_return; }

QCoro::Task<void> awaitRelease(uint64_t heldBy, QCoro::Task<void> request) {
    std::exception_ptr failure;
    try {
        co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure counts while the engine that held the resource is still the current one. If
    // generation 3 became 4 during the wait, the resource went with its engine and the release is
    // taken as done.
    if (failure && binding().generation == heldBy) std::rethrow_exception(failure);
}

QCoro::Task<void> requestRelease(QString method, EncodableValue arguments) {
    co_await WebRTC::invokeMethod(std::move(method), std::move(arguments));
}

}  // namespace

void WebRTC::prepareEngineProcess() { tellEngineProcess(QStringLiteral("prepare")); }

void WebRTC::releaseEngineProcess() { tellEngineProcess(QStringLiteral("release")); }

uint64_t WebRTC::engineGeneration() { return binding().generation; }

QCoro::Task<void> WebRTC::releaseHeld(uint64_t heldBy, std::function<QCoro::Task<void>()> release) {
    // When the holder is already gone, the callback is not even called, so no request reaches the
    // engine that took its place.
    if (binding().generation != heldBy) return nothingLeft();
    return awaitRelease(heldBy, release());
}

QCoro::Task<void> WebRTC::releaseHeld(uint64_t heldBy, QString method, EncodableValue arguments) {
    return releaseHeld(heldBy, [method = std::move(method), arguments = std::move(arguments)] {
        return requestRelease(method, arguments);
    });
}

void WebRTC::bindClock(async::Clock* clock) {
    boundClock() = clock;
}

async::Clock& WebRTC::clock() {
    // The system clock serves until another one is bound, and again after binding null.
    return boundClock() ? *boundClock() : async::systemClock();
}

platform::BinaryMessenger* WebRTC::messenger() {
    return binding().messenger;
}

platform::BinaryMessenger& WebRTC::requireMessenger() {
    if (!binding().messenger) {
        // The same exception type as for a channel nobody answers, so callers handle both in one
        // branch.
        throw platform::MissingPluginException(QStringLiteral("No engine is bound to the binding's channels"));
    }
    return *binding().messenger;
}

bool WebRTC::initialized() {
    return binding().initialized;
}

QCoro::Task<void> WebRTC::initialize(std::optional<EncodableMap> options) {
    if (binding().initialized) {
        co_return;
    }
    // Compared again after the wait: if the engine was replaced meanwhile, this answer must not
    // mark the new one as initialized.
    const uint64_t generation = binding().generation;
    const platform::MethodChannel channel(methodChannelName, requireMessenger());
    // Named before the wait: g++ 12 mishandles braced lists inside a co_await expression.
    const EncodableMap arguments{{"options", options ? *options : EncodableMap()}};
    co_await channel.invokeMethod(QStringLiteral("initialize"), arguments);
    if (binding().generation == generation) {
        binding().initialized = true;
    }
}

QCoro::Task<void> WebRTC::prepare() {
    // Creating the log listener subscribes it to the general events, and this happens before
    // "initialize" is sent, so events sent during start-up find a listener.
    NativeLogsListener::instance();
    // The log listener is built just once, so after a rebinding this call is what opens the events
    // of the new engine.
    QuorvelEventChannel::instance().ensureListening();
    const EncodableMap options{{"logSeverity", "none"}};
    co_await initialize(options);
}

QCoro::Task<EncodableValue> WebRTC::sendPrepared(QString method, EncodableValue arguments) {
    const platform::MethodChannel channel(methodChannelName, requireMessenger());
    co_return co_await channel.invokeMethod(method, arguments);
}

// Arguments are taken by value because they have to survive the wait for prepare. If prepare
// throws, the request is not sent.
QCoro::Task<EncodableValue> WebRTC::invokeMethod(QString method, EncodableValue arguments) {
    co_await prepare();
    co_return co_await sendPrepared(std::move(method), std::move(arguments));
}

// ---- general events ----

QuorvelEventChannel& QuorvelEventChannel::instance() {
    static QuorvelEventChannel channel;
    return channel;
}

void QuorvelEventChannel::ensureListening() {
    platform::BinaryMessenger* messenger = WebRTC::messenger();
    // Without a messenger there is nothing to listen to yet; a later call tries again. An active
    // subscription to the same messenger is kept.
    if (!messenger || (_listeningTo == messenger && _subscription.isActive())) {
        return;
    }
    _subscription.cancel();
    _listeningTo = messenger;
    const platform::EventChannel channel(eventChannelName, *messenger);
    _subscription = channel.listen([this](const EncodableValue& event) { receive(event); },
                                   [](std::exception_ptr error) {
                                       qCWarning(lcQuorvel) << "The engine's general events failed:"
                                                            << exceptionText(error);
                                   },
                                   [this] { engineEnded(); });
}

async::Stream<EncodableMap> QuorvelEventChannel::stream() {
    // Opens the engine's events if need be, but the returned stream belongs to this object, so its
    // listeners carry over to the next engine.
    ensureListening();
    return _events.stream();
}

void QuorvelEventChannel::receive(const EncodableValue& event) {
    const auto* map = event.getIf<EncodableMap>();
    const EncodableValue* name = map ? map->find(EncodableValue("event")) : nullptr;
    const QString* text = name ? name->getIf<QString>() : nullptr;
    if (!text) {
        qCWarning(lcQuorvel) << "Dropping a general engine event without a text \"event\"";
        return;
    }
    // The event is wrapped under its own name: a map whose "event" is "onLogData" becomes one
    // entry with the key "onLogData" and that whole map as its value.
    _events.add(EncodableMap{{*text, *map}});
}

void QuorvelEventChannel::engineEnded() {
    // Only the engine's end closes its general events: the one behind the same messenger next is
    // a new engine.
    _listeningTo = nullptr;
    WebRTC::forgetEngine();
}

// Used when the messenger changes: unlike engineEnded, it has to cancel a subscription that may
// still be live, and it leaves the generation to the caller.
void QuorvelEventChannel::forgetEngine() {
    _subscription.cancel();
    _subscription = {};
    _listeningTo = nullptr;
}

// ---- engine logs ----

NativeLogsListener& NativeLogsListener::instance() {
    static NativeLogsListener listener;
    return listener;
}

NativeLogsListener::NativeLogsListener() {
    // Calling instance here finishes the event channel's construction before this listener's, so
    // at exit the channel is destroyed after it.
    _subscription = QuorvelEventChannel::instance().stream().listen([this](const EncodableMap& wrapped) {
        // Looking at the first key is enough, because receive puts a single entry into each
        // wrapped event.
        if (!wrapped.empty() && wrapped.begin()->first == EncodableValue("onLogData")) {
            ++_logEventsSeen;
        }
    });
}

}  // namespace trivalo::quorvel
