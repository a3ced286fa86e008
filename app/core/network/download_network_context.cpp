/*
 * Turns the platform's connectivity reports into snapshots of transport, roaming and time, and
 * publishes those that differ. A report passes from the adapter's signal list through normalize,
 * then through a roaming lookup if it is mobile data, and reaches the controller's state. Watching
 * sessions and the controller each keep a counter that every newer event raises, so a slow
 * asynchronous answer can be recognised as outdated and dropped. Failures along the way become an
 * unknown snapshot instead of reaching the listener as errors. The controller subscribes before it
 * reads the current state, so that no change falls between the two.
 */
#include "core/network/download_network_context.h"

#include "core/platform/connectivity.h"

#include <QCoreApplication>

#include <utility>

namespace trivalo::network {
namespace {

ConnectivityTransportSignal signalFor(platform::ConnectivityTransport transport) {
    using platform::ConnectivityTransport;
    switch (transport) {
    case ConnectivityTransport::none: return ConnectivityTransportSignal::none;
    case ConnectivityTransport::wifi: return ConnectivityTransportSignal::wifi;
    case ConnectivityTransport::ethernet: return ConnectivityTransportSignal::ethernet;
    case ConnectivityTransport::mobile: return ConnectivityTransportSignal::mobile;
    case ConnectivityTransport::vpn: return ConnectivityTransportSignal::vpn;
    case ConnectivityTransport::other: return ConnectivityTransportSignal::other;
    }
    // A value outside the enumerators counts as some link, not as none, so normalize gives unknown
    // for it rather than offline.
    return ConnectivityTransportSignal::other;
}

ConnectivitySignals signalsFor(const QList<platform::ConnectivityTransport>& transports) {
    ConnectivitySignals result;
    result.reserve(transports.size());
    for (auto transport : transports) result.append(signalFor(transport));
    return result;
}

bool roamingAllowed(DownloadNetworkTransport transport, RoamingStatus roaming) {
    switch (transport) {
    case DownloadNetworkTransport::wifi: return roaming == RoamingStatus::notRoaming;
    case DownloadNetworkTransport::mobile: return true;
    case DownloadNetworkTransport::offline:
    case DownloadNetworkTransport::unknown: return roaming == RoamingStatus::unknown;
    }
    // A transport outside the enumerators matches no roaming status, so the constructor throws for
    // it.
    return false;
}

// Only mobile data asks the roaming source; a failing source means "cannot say".
QCoro::Task<DownloadNetworkContext> withAuthoritativeRoaming(std::shared_ptr<RoamingStatusSource> roaming,
                                                             DownloadNetworkContext snapshot) {
    if (snapshot.transport() != DownloadNetworkTransport::mobile) co_return snapshot;
    RoamingStatus status = RoamingStatus::unknown;
    try {
        // Without a source the status stays unknown, which is a valid pair for mobile data.
        if (roaming) status = co_await roaming->current();
    } catch (...) {
        status = RoamingStatus::unknown;
    }
    // Keeps the time of the connectivity reading, not the time at which the roaming answer came.
    co_return DownloadNetworkContext(DownloadNetworkTransport::mobile, status, snapshot.observedAt());
}

// The shared pointers are taken by value, so the coroutine keeps the adapter and the roaming
// source alive while it is suspended, even if the object that started it is gone. The clock is a
// plain pointer and must outlive the task.
QCoro::Task<DownloadNetworkContext> readCurrent(std::shared_ptr<ConnectivityTransportAdapter> adapter,
                                                std::shared_ptr<RoamingStatusSource> roaming, async::Clock* clock) {
    std::optional<DownloadNetworkContext> result;
    try {
        const ConnectivitySignals signalList = co_await adapter->current();
        result = co_await withAuthoritativeRoaming(roaming, ConnectivityDownloadNetworkContextSource::normalize(
                                                                signalList, clock->now()));
    } catch (...) {
        result.reset();
    }
    // Stamped with the time the failure was noticed, since no usable reading exists to take a time
    // from.
    if (!result) co_return DownloadNetworkContext::unknown(clock->now());
    co_return *result;
}

}  // namespace

QString name(DownloadNetworkTransport value) {
    switch (value) {
    case DownloadNetworkTransport::wifi: return QStringLiteral("wifi");
    case DownloadNetworkTransport::mobile: return QStringLiteral("mobile");
    case DownloadNetworkTransport::offline: return QStringLiteral("offline");
    case DownloadNetworkTransport::unknown: return QStringLiteral("unknown");
    }
    return {};
}

QString name(RoamingStatus value) {
    switch (value) {
    case RoamingStatus::unknown: return QStringLiteral("unknown");
    case RoamingStatus::roaming: return QStringLiteral("roaming");
    case RoamingStatus::notRoaming: return QStringLiteral("notRoaming");
    }
    return {};
}

QString name(ConnectivityTransportSignal value) {
    switch (value) {
    case ConnectivityTransportSignal::wifi: return QStringLiteral("wifi");
    case ConnectivityTransportSignal::mobile: return QStringLiteral("mobile");
    case ConnectivityTransportSignal::ethernet: return QStringLiteral("ethernet");
    case ConnectivityTransportSignal::vpn: return QStringLiteral("vpn");
    case ConnectivityTransportSignal::bluetooth: return QStringLiteral("bluetooth");
    case ConnectivityTransportSignal::satellite: return QStringLiteral("satellite");
    case ConnectivityTransportSignal::other: return QStringLiteral("other");
    case ConnectivityTransportSignal::none: return QStringLiteral("none");
    }
    return {};
}

QString toString(DownloadNetworkTransport value) { return QStringLiteral("DownloadNetworkTransport.") + name(value); }
QString toString(RoamingStatus value) { return QStringLiteral("RoamingStatus.") + name(value); }
QString toString(ConnectivityTransportSignal value) {
    return QStringLiteral("ConnectivityTransportSignal.") + name(value);
}

// --- DownloadNetworkContext ---

DownloadNetworkContext::DownloadNetworkContext(DownloadNetworkTransport transport, RoamingStatus roamingStatus,
                                               const QDateTime& observedAt)
    : _transport(transport), _roamingStatus(roamingStatus), _observedAt(observedAt.toUTC()) {
    // Throwing here means no context with an impossible pair can exist. For example, wifi with
    // roaming fails with the message "is incompatible with DownloadNetworkTransport.wifi", while
    // mobile accepts all three statuses.
    if (!roamingAllowed(transport, roamingStatus)) {
        throw NetworkContextArgumentError(QStringLiteral("roamingStatus"),
                                          QStringLiteral("is incompatible with ") + toString(transport));
    }
}

DownloadNetworkContext DownloadNetworkContext::unknown(const QDateTime& observedAt) {
    return DownloadNetworkContext(DownloadNetworkTransport::unknown, RoamingStatus::unknown, observedAt);
}

// --- The platform adapter ---

platform::Connectivity& processConnectivity() {
    // Owned by the application object so it goes before Qt does; made again if a later
    // application (tests) asks after the first one ended.
    static QPointer<platform::Connectivity> connectivity;
    // QPointer becomes null by itself when the application object deletes its child, so this test
    // covers both the first use and a service that has died.
    if (!connectivity) connectivity = new platform::NetworkInformationConnectivity(QCoreApplication::instance());
    return *connectivity;
}

PlusConnectivityTransportAdapter::PlusConnectivityTransportAdapter()
    : PlusConnectivityTransportAdapter(processConnectivity()) {}

PlusConnectivityTransportAdapter::PlusConnectivityTransportAdapter(platform::Connectivity& connectivity)
    : _connectivity(&connectivity) {
    // The adapter is no QObject and the lambda is connected without a context object, so Qt will
    // not drop this connection when the adapter goes. The handle is kept for the destructor to do
    // it.
    _connection = QObject::connect(&connectivity, &platform::Connectivity::transportsChanged,
                                   [this](const QList<platform::ConnectivityTransport>& transports) {
                                       if (!_changes.isClosed()) _changes.add(signalsFor(transports));
                                   });
    // Closing ends the watch streams when the service dies. Qt clears QPointers before it emits
    // destroyed, so current() already sees a null service by then.
    _destroyedConnection = QObject::connect(&connectivity, &QObject::destroyed, [this] { _changes.close(); });
}

PlusConnectivityTransportAdapter::~PlusConnectivityTransportAdapter() {
    // Both connections capture this, so they are cut before the members they use are destroyed.
    QObject::disconnect(_connection);
    QObject::disconnect(_destroyedConnection);
    _changes.close();
}

QCoro::Task<ConnectivitySignals> PlusConnectivityTransportAdapter::current() {
    // A lone none is what normalize reads as offline, so a dead service looks like a missing
    // network, not like an error.
    if (!_connectivity) co_return ConnectivitySignals{ConnectivityTransportSignal::none};
    co_return signalsFor(_connectivity->transports());
}

async::Stream<ConnectivitySignals> PlusConnectivityTransportAdapter::watch() {
    // Carries changes only: nothing in this class puts the present state on the stream, so a
    // listener that needs it also calls current().
    return _changes.stream();
}

QCoro::Task<RoamingStatus> UnknownRoamingStatusSource::current() {
    co_return RoamingStatus::unknown;
}

// --- The snapshot source ---

// One listener's view of the adapter. It keeps itself alive through the adapter subscription's
// callbacks until it is cancelled or the adapter's stream ends.
class ConnectivityDownloadNetworkContextSource::WatchSource final
    : public async::StreamSource<DownloadNetworkContext> {
public:
    WatchSource(std::shared_ptr<ConnectivityTransportAdapter> adapter, std::shared_ptr<RoamingStatusSource> roaming,
                async::Clock* clock)
        : _adapter(std::move(adapter)), _roaming(std::move(roaming)), _clock(clock) {}

    async::StreamSubscription listen(async::StreamHandlers<DownloadNetworkContext> handlers) override {
        auto session = std::make_shared<Session>(_roaming, _clock, std::move(handlers));
        // The session receives its own shared pointer because the callbacks it registers must own
        // it, and a plain this would not keep it alive.
        session->start(session, *_adapter);
        return async::StreamSubscription(session);
    }

private:
    class Session final : public async::SubscriptionCore {
    public:
        Session(std::shared_ptr<RoamingStatusSource> roaming, async::Clock* clock,
                async::StreamHandlers<DownloadNetworkContext> handlers)
            : _roaming(std::move(roaming)), _clock(clock), _handlers(std::move(handlers)) {}

        void start(const std::shared_ptr<Session>& self, ConnectivityTransportAdapter& adapter) {
            _upstream = adapter.watch().listen(
                [self](const ConnectivitySignals& signalList) { self->onSignals(self, signalList); },
                [self](std::exception_ptr) { self->onUpstreamError(); },
                [self]() { self->onUpstreamDone(); });
        }

        void cancel() override {
            if (_finished) return;
            // Set before anything else, so callbacks or a second cancel that arrive during the
            // steps below return at once. Clearing the handlers also releases whatever the
            // listener captured in them.
            _finished = true;
            ++_sequence;
            _handlers = {};
            _upstream.cancel();
        }
        bool isActive() const override { return !_finished; }

    private:
        void onSignals(const std::shared_ptr<Session>& self, const ConnectivitySignals& signalList) {
            if (_finished) return;
            // Raised for each list, not just for mobile ones. If mobile data arrives as 1 and
            // waits for roaming, then Wi-Fi arrives as 2 and is emitted at once, the lookup finds
            // 2 instead of 1 and its snapshot is dropped.
            const std::uint64_t sequence = ++_sequence;
            DownloadNetworkContext snapshot = normalize(signalList, _clock->now());
            if (snapshot.transport() != DownloadNetworkTransport::mobile) {
                emitSnapshot(snapshot);
                return;
            }
            // Started and left to finish on its own; it holds the session until then.
            emitAfterRoaming(self, snapshot, sequence);
        }

        // Static, with parameters by value, so that the coroutine frame owns all it needs across
        // the wait.
        static QCoro::Task<void> emitAfterRoaming(std::shared_ptr<Session> self, DownloadNetworkContext snapshot,
                                                  std::uint64_t sequence) {
            const DownloadNetworkContext resolved = co_await withAuthoritativeRoaming(self->_roaming, snapshot);
            // A newer change, a cancel or the end overtook the roaming lookup.
            if (self->_finished || self->_sequence != sequence) co_return;
            self->emitSnapshot(resolved);
        }

        void onUpstreamError() {
            if (_finished) return;
            // Outdates a pending roaming lookup, whose mobile snapshot would otherwise replace the
            // unknown emitted here. The session stays active, so later signal lists are still
            // handled.
            ++_sequence;
            emitSnapshot(DownloadNetworkContext::unknown(_clock->now()));
        }

        void onUpstreamDone() {
            if (_finished) return;
            // Marked finished before the listener is called, so a cancel from inside its callbacks
            // finds nothing left to do.
            _finished = true;
            ++_sequence;
            // Moved into a local, so the functions stay valid while they run and the session no
            // longer holds them.
            auto handlers = std::exchange(_handlers, {});
            if (handlers.onData) handlers.onData(DownloadNetworkContext::unknown(_clock->now()));
            if (handlers.onDone) handlers.onDone();
        }

        void emitSnapshot(const DownloadNetworkContext& snapshot) {
            if (_handlers.onData) {
                auto onData = _handlers.onData;  // the listener may cancel from inside
                onData(snapshot);
            }
        }

        std::shared_ptr<RoamingStatusSource> _roaming;
        async::Clock* _clock;
        async::StreamHandlers<DownloadNetworkContext> _handlers;
        async::StreamSubscription _upstream;
        std::uint64_t _sequence = 0;
        bool _finished = false;
    };

    std::shared_ptr<ConnectivityTransportAdapter> _adapter;
    std::shared_ptr<RoamingStatusSource> _roaming;
    async::Clock* _clock;
};

ConnectivityDownloadNetworkContextSource::ConnectivityDownloadNetworkContextSource(
    std::shared_ptr<ConnectivityTransportAdapter> adapter, std::shared_ptr<RoamingStatusSource> roaming,
    async::Clock* clock)
    : _adapter(adapter ? std::move(adapter) : std::make_shared<PlusConnectivityTransportAdapter>()),
      _roaming(roaming ? std::move(roaming) : std::make_shared<UnknownRoamingStatusSource>()),
      _clock(clock ? clock : &async::systemClock()) {}

DownloadNetworkContext ConnectivityDownloadNetworkContextSource::normalize(const ConnectivitySignals& signalList,
                                                                           const QDateTime& observedAt) {
    // The order of the tests decides mixed lists: vpn with wifi gives wifi, vpn with mobile gives
    // mobile, and ethernet alone gives unknown. An empty list passes the loop untouched and ends
    // as offline.
    if (signalList.contains(ConnectivityTransportSignal::wifi)) {
        return {DownloadNetworkTransport::wifi, RoamingStatus::notRoaming, observedAt};
    }
    if (signalList.contains(ConnectivityTransportSignal::mobile)) {
        // Unknown is provisional here; withAuthoritativeRoaming replaces it when the roaming
        // source has an answer.
        return {DownloadNetworkTransport::mobile, RoamingStatus::unknown, observedAt};
    }
    for (auto signal : signalList) {
        if (signal != ConnectivityTransportSignal::none) return DownloadNetworkContext::unknown(observedAt);
    }
    return {DownloadNetworkTransport::offline, RoamingStatus::unknown, observedAt};
}

QCoro::Task<DownloadNetworkContext> ConnectivityDownloadNetworkContextSource::current() {
    return readCurrent(_adapter, _roaming, _clock);
}

async::Stream<DownloadNetworkContext> ConnectivityDownloadNetworkContextSource::watch() {
    return async::Stream<DownloadNetworkContext>(std::make_shared<WatchSource>(_adapter, _roaming, _clock));
}

// --- The controller ---

DownloadNetworkContextController::DownloadNetworkContextController(std::shared_ptr<DownloadNetworkContextSource> source,
                                                                   async::Clock* clock)
    : Controller(DownloadNetworkContext::unknown((clock ? *clock : async::systemClock()).now())),
      _source(std::move(source)),
      _clock(clock ? *clock : async::systemClock()) {}

DownloadNetworkContextController::~DownloadNetworkContextController() {
    dispose();
}

void DownloadNetworkContextController::start() {
    if (_started || _disposed) return;
    _started = true;
    // Taken before listening, so that even a change delivered during the listen call makes the
    // initial read outdated.
    const std::uint64_t generation = _generation;
    // The subscription dies with the controller, so the callbacks never outlive `this`.
    _subscription = _source->watch().listen(
        [this](const DownloadNetworkContext& snapshot) {
            // Raised even if the snapshot turns out to be unchanged, because it is still newer
            // than a read in progress.
            ++_generation;
            publishIfChanged(snapshot);
        },
        [this](std::exception_ptr) {
            ++_generation;
            publishIfChanged(DownloadNetworkContext::unknown(_clock.now()));
        },
        [this]() {
            ++_generation;
            publishIfChanged(DownloadNetworkContext::unknown(_clock.now()));
        });
    // The read may finish after the controller is destroyed, so it gets a QPointer to test and its
    // own share of the source.
    readInitial(QPointer(this), _source, generation);
}

QCoro::Task<void> DownloadNetworkContextController::readInitial(QPointer<DownloadNetworkContextController> self,
                                                                std::shared_ptr<DownloadNetworkContextSource> source,
                                                                std::uint64_t generation) {
    async::Clock* clock = &self->_clock;
    std::optional<DownloadNetworkContext> snapshot;
    try {
        snapshot = co_await source->current();
    } catch (...) {
        snapshot.reset();
    }
    // A change that arrived during the read is newer than what the read saw.
    if (!self || self->_disposed || self->_generation != generation) co_return;
    // A failed read gives unknown, which matches the starting state, so publishIfChanged then
    // publishes nothing.
    self->publishIfChanged(snapshot ? *snapshot : DownloadNetworkContext::unknown(clock->now()));
}

void DownloadNetworkContextController::publishIfChanged(const DownloadNetworkContext& next) {
    // Compares transport and roaming but not time, so the state keeps the time at which its
    // network was first seen: Wi-Fi at 10:00 and again at 10:05 leaves 10:00.
    if (_disposed || next.sameNetworkAs(state())) return;
    setState(next);
}

void DownloadNetworkContextController::dispose() {
    if (_disposed) return;
    // Set before the cancel, so a callback that still arrives publishes nothing. The destructor
    // calls this again after an explicit dispose, which the test above makes harmless, and start()
    // does nothing from here on.
    _disposed = true;
    _subscription.cancel();
}

}  // namespace trivalo::network
