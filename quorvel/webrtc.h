#pragma once

#include "core/async/clock.h"
#include "core/async/stream.h"
#include "core/platform/binary_messenger.h"
#include "core/platform/encodable_value.h"
#include "core/platform/event_channel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::quorvel {

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;

// The engine's channel names.
inline const QString methodChannelName = QStringLiteral("Quorvel.Method");
inline const QString eventChannelName = QStringLiteral("Quorvel.Event");
inline const QString peerConnectionEventChannelPrefix = QStringLiteral("Quorvel/peerConnectionEvent");
inline const QString dataChannelEventChannelPrefix = QStringLiteral("Quorvel/dataChannelEvent");
// The host's media helper process: "prepare" starts it ahead of the first request, "release" ends it.
inline const QString helperChannelName = QStringLiteral("Quorvel.Helper");

// The one way to the engine: every request of the binding goes through invokeMethod, so the engine
// always receives "initialize" before anything else it is asked.
//
// The engine is reached over the messenger the app was started with; bindMessenger names it (the
// root at start-up, a fake engine in tests). Binding another messenger is a new engine: it must be
// initialised again, and the general events are listened to there.
class WebRTC {
public:
    static void bindMessenger(platform::BinaryMessenger* messenger);
    static platform::BinaryMessenger* messenger();
    // Throws MissingPluginException when no engine is bound.
    static platform::BinaryMessenger& requireMessenger();

    // The clock the binding's time limits run on (the system clock unless one is bound; tests bind
    // their fake clock). Null restores the system clock.
    static void bindClock(async::Clock* clock);
    static async::Clock& clock();

    // True once an "initialize" of the bound engine has been answered.
    static bool initialized();

    // Sends "initialize" with {"options": options, or an empty map}, unless the engine already
    // answered one. A failure leaves the flag unset, so the next request tries again.
    static QCoro::Task<void> initialize(std::optional<EncodableMap> options = std::nullopt);

    // Makes sure the general events are listened to and the engine is initialised (with the log
    // severity "none"), then sends the request and returns the engine's reply (null when none).
    static QCoro::Task<EncodableValue> invokeMethod(QString method, EncodableValue arguments = {});

    // The two halves of invokeMethod, for operations that turn only the request's own failure into
    // their text: a failed "initialize" must reach the caller unchanged.
    static QCoro::Task<void> prepare();
    static QCoro::Task<EncodableValue> sendPrepared(QString method, EncodableValue arguments);

    // Asks the host to start the engine's process now, so that the first call does not wait for
    // it, or to end it. Hosts without one ignore it; failures are only logged.
    static void prepareEngineProcess();
    static void releaseEngineProcess();

    // Which engine answers now: it changes with every rebinding and every engine that goes away.
    // Objects remember the engine that made them.
    static uint64_t engineGeneration();
    // Runs `release`, a request that lets go of something engine `heldBy` holds, unless that engine
    // is gone; a failure also counts as done when that engine went meanwhile. Everything an engine
    // held went with it, so a call's cleanup after a lost engine has nothing left to fail on.
    static QCoro::Task<void> releaseHeld(uint64_t heldBy, std::function<QCoro::Task<void>()> release);
    // The same for a plain request through invokeMethod.
    static QCoro::Task<void> releaseHeld(uint64_t heldBy, QString method, EncodableValue arguments);

private:
    friend class QuorvelEventChannel;
    // The engine behind the messenger went away with everything it held: the next request
    // initialises the one that replaces it.
    static void forgetEngine();
};

// Engine-wide events ("Quorvel.Event"). Each event map is published as the one-entry map
// {its "event" name: the whole map}, after the channel callback has returned and in arrival order.
class QuorvelEventChannel {
public:
    static QuorvelEventChannel& instance();

    // Listens to the bound engine's general events when not yet doing so.
    void ensureListening();
    async::Stream<EncodableMap> stream();

private:
    friend class WebRTC;
    QuorvelEventChannel() = default;
    void receive(const EncodableValue& event);
    void forgetEngine();
    void engineEnded();

    async::StreamController<EncodableMap> _events{async::StreamController<EncodableMap>::Delivery::Asynchronous};
    platform::EventSubscription _subscription;
    platform::BinaryMessenger* _listeningTo = nullptr;
};

// Listens for the engine's log lines; they are not shown, the engine is told to send none.
class NativeLogsListener {
public:
    static NativeLogsListener& instance();

    const QString& severity() const { return _severity; }
    int64_t logEventsSeen() const { return _logEventsSeen; }

private:
    NativeLogsListener();

    QString _severity = QStringLiteral("none");
    int64_t _logEventsSeen = 0;
    async::ScopedSubscription _subscription;
};

}  // namespace trivalo::quorvel
