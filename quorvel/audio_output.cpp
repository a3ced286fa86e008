/*
 * Reads and changes the engine's choice of Windows audio output through WebRTC method calls, and
 * tells listeners when a state they read earlier may be stale. Selecting returns no state: a
 * caller learns the result from getState(), whose reply must pass readState() before it becomes a
 * value. Change events reach a single process-wide relay, which strips them to empty signals, so a
 * listener has to query again after each one. States come from named factories, which keep a
 * device id tied to the explicit kind.
 */
#include "quorvel/audio_output.h"

#include "core/platform/channel_exceptions.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"

#include <QHashFunctions>

namespace trivalo::quorvel {

namespace {

// The key that marks a change event in the general event map, where it is matched exactly.
const QString kStateChangedEvent = QStringLiteral("onWindowsAudioOutputStateChanged");

// Marked noreturn so that readState() can use its pointers right after a failed check and can end
// on this call without a return value.
[[noreturn]] void failQuery() {
    throw platform::PlatformException(QStringLiteral("AUDIO_OUTPUT_QUERY_FAILED"),
                                      QStringLiteral("Unable to query the confirmed audio output."));
}

// Hands the id back unchanged, so the check can sit inside an initializer: no state and no request
// is built from an empty id.
QString requireDeviceId(QString deviceId) {
    if (deviceId.isEmpty()) {
        throw QuorvelArgumentError(QStringLiteral("deviceId"), QStringLiteral("deviceId must not be empty."));
    }
    return deviceId;
}

// The general events reduced to the invalidations, for as many listeners as there are controllers.
// It lives for the process, like the event channel it listens to.
class InvalidationRelay {
public:
    // Built on the first call, and later calls share that one object, so there is one subscription
    // to the general events however many listeners exist.
    static InvalidationRelay& instance() {
        static InvalidationRelay relay;
        return relay;
    }

    // Asks for the general events on each call, before handing out the stream; otherwise a
    // listener could wait on a channel nobody had started.
    async::Stream<WindowsAudioOutputInvalidation> stream() {
        QuorvelEventChannel::instance().ensureListening();
        return _invalidations.stream();
    }

private:
    InvalidationRelay() {
        _subscription = QuorvelEventChannel::instance().stream().listen([this](const EncodableMap& wrapped) {
            // Only the key counts. An event {"onWindowsAudioOutputStateChanged": null} still gives
            // one signal, while an event without that key gives none.
            if (wrapped.contains(EncodableValue(kStateChangedEvent))) _invalidations.add({});
        });
    }

    // The general channel already delivers after its callback; a second hop would only reorder.
    async::StreamController<WindowsAudioOutputInvalidation> _invalidations{
        async::StreamController<WindowsAudioOutputInvalidation>::Delivery::Synchronous};
    // Declared after the controller on purpose of order: members are destroyed in reverse, so the
    // subscription goes before the controller its callback writes to.
    async::ScopedSubscription _subscription;
};

// The role is taken by value because a coroutine outlives the caller's expression; a reference
// could dangle once the call waits.
QCoro::Task<void> selectRole(QString role) {
    const EncodableMap arguments{{"role", role}};
    co_await WebRTC::invokeMethod(QStringLiteral("selectWindowsAudioOutputDefault"), arguments);
}

}  // namespace

QString toWire(WindowsAudioOutputStateKind kind) {
    switch (kind) {
        case WindowsAudioOutputStateKind::defaultDevice: return QStringLiteral("default");
        case WindowsAudioOutputStateKind::communicationsDefault: return QStringLiteral("communicationsDefault");
        case WindowsAudioOutputStateKind::explicitDevice: return QStringLiteral("explicit");
        case WindowsAudioOutputStateKind::unknown: return QStringLiteral("unknown");
        case WindowsAudioOutputStateKind::failure: return QStringLiteral("failure");
    }
    // Reached only by a number cast to the enum that names no kind. The switch has no default, so
    // a compiler can warn when a new kind lacks a case.
    return QStringLiteral("unknown");
}

WindowsAudioOutputState WindowsAudioOutputState::defaultDevice() {
    return {WindowsAudioOutputStateKind::defaultDevice, std::nullopt};
}

WindowsAudioOutputState WindowsAudioOutputState::communicationsDefault() {
    return {WindowsAudioOutputStateKind::communicationsDefault, std::nullopt};
}

WindowsAudioOutputState WindowsAudioOutputState::explicitDevice(QString deviceId) {
    return {WindowsAudioOutputStateKind::explicitDevice, requireDeviceId(std::move(deviceId))};
}

WindowsAudioOutputState WindowsAudioOutputState::unknown() {
    return {WindowsAudioOutputStateKind::unknown, std::nullopt};
}

WindowsAudioOutputState WindowsAudioOutputState::failure() {
    return {WindowsAudioOutputStateKind::failure, std::nullopt};
}

QString WindowsAudioOutputState::toString() const {
    if (_deviceId) return QStringLiteral("WindowsAudioOutputState(%1, %2)").arg(toWire(_kind), *_deviceId);
    return QStringLiteral("WindowsAudioOutputState(%1)").arg(toWire(_kind));
}

// Agrees with operator==, which compares kind and id: equal states give equal hashes. A missing id
// is hashed as empty text, which no explicit state can hold.
std::size_t qHash(const WindowsAudioOutputState& state, std::size_t seed) {
    return qHashMulti(seed, static_cast<int>(state.kind()), state.deviceId().value_or(QString()));
}

WindowsAudioOutputState WindowsAudioOutput::readState(const EncodableValue& reply) {
    const auto* map = reply.getIf<EncodableMap>();
    if (map == nullptr) failQuery();
    // Unknown keys are refused before any value is read: {"status": "default", "extra": 1} fails
    // although its status alone would do.
    for (const auto& [key, value] : *map) {
        const QString* name = key.getIf<QString>();
        if (name == nullptr || (*name != QLatin1String("status") && *name != QLatin1String("deviceId"))) failQuery();
    }
    const EncodableValue* statusValue = map->find(EncodableValue("status"));
    // A missing status and one that is not text both end as a null pointer, so one check covers
    // them.
    const QString* status = statusValue ? statusValue->getIf<QString>() : nullptr;
    if (status == nullptr) failQuery();
    // Presence is what counts: a "deviceId" holding null beside a role is still a malformed reply.
    const EncodableValue* deviceId = map->find(EncodableValue("deviceId"));
    if (*status == QLatin1String("explicit")) {
        const QString* id = deviceId ? deviceId->getIf<QString>() : nullptr;
        // Checked here so that an empty id is reported as a failed query, not as the argument
        // error that explicitDevice() would throw.
        if (id == nullptr || id->isEmpty()) failQuery();
        return WindowsAudioOutputState::explicitDevice(*id);
    }
    if (deviceId != nullptr) failQuery();
    // From here on the reply holds a status and nothing else. The comparison is exact and case
    // sensitive, and a text that matches none of the four falls through to failQuery().
    if (*status == QLatin1String("default")) return WindowsAudioOutputState::defaultDevice();
    if (*status == QLatin1String("communicationsDefault")) return WindowsAudioOutputState::communicationsDefault();
    if (*status == QLatin1String("unknown")) return WindowsAudioOutputState::unknown();
    if (*status == QLatin1String("failure")) return WindowsAudioOutputState::failure();
    failQuery();
}

QCoro::Task<WindowsAudioOutputState> WindowsAudioOutput::getState() {
    const EncodableValue reply = co_await WebRTC::invokeMethod(QStringLiteral("getWindowsAudioOutputState"));
    co_return readState(reply);
}

// The id check runs inside the coroutine, so its error is kept in the task and reaches the caller
// when the task is awaited.
QCoro::Task<void> WindowsAudioOutput::selectExplicit(QString deviceId) {
    const EncodableMap arguments{{"deviceId", requireDeviceId(std::move(deviceId))}};
    co_await WebRTC::invokeMethod(QStringLiteral("selectAudioOutput"), arguments);
}

QCoro::Task<void> WindowsAudioOutput::selectDefault() { return selectRole(QStringLiteral("default")); }

QCoro::Task<void> WindowsAudioOutput::selectCommunicationsDefault() {
    return selectRole(QStringLiteral("communicationsDefault"));
}

async::Stream<WindowsAudioOutputInvalidation> WindowsAudioOutput::stateInvalidations() {
    return InvalidationRelay::instance().stream();
}

}  // namespace trivalo::quorvel
