#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/stream.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

namespace trivalo::platform {
class Connectivity;
}

namespace trivalo::network {

// Which kind of network carries traffic now, as far as automatic downloads and calls care.
enum class DownloadNetworkTransport { wifi, mobile, offline, unknown };
enum class RoamingStatus { unknown, roaming, notRoaming };
// One raw transport reported by the platform's connectivity service.
enum class ConnectivityTransportSignal { wifi, mobile, ethernet, vpn, bluetooth, satellite, other, none };

QString name(DownloadNetworkTransport value);
QString name(RoamingStatus value);
QString name(ConnectivityTransportSignal value);
// "DownloadNetworkTransport.wifi" and likewise.
QString toString(DownloadNetworkTransport value);
QString toString(RoamingStatus value);
QString toString(ConnectivityTransportSignal value);

// A rejected constructor argument: which one, and why.
class NetworkContextArgumentError : public Exception {
public:
    NetworkContextArgumentError(QString argumentName, QString message)
        : Exception(std::move(message)), _argumentName(std::move(argumentName)) {}
    const QString& argumentName() const { return _argumentName; }

private:
    QString _argumentName;
};

// One snapshot of the network. Only mobile data can roam: Wi-Fi is never roaming, and offline or
// unclassified networks cannot say; the constructor refuses any other pair.
class DownloadNetworkContext {
public:
    // Throws NetworkContextArgumentError ("roamingStatus", "is incompatible with
    // DownloadNetworkTransport.<transport>") for a pair that cannot occur. observedAt is kept in UTC.
    DownloadNetworkContext(DownloadNetworkTransport transport, RoamingStatus roamingStatus, const QDateTime& observedAt);

    static DownloadNetworkContext unknown(const QDateTime& observedAt);

    DownloadNetworkTransport transport() const { return _transport; }
    RoamingStatus roamingStatus() const { return _roamingStatus; }
    const QDateTime& observedAt() const { return _observedAt; }

    // Same network, whenever it was seen.
    bool sameNetworkAs(const DownloadNetworkContext& other) const {
        return _transport == other._transport && _roamingStatus == other._roamingStatus;
    }
    bool operator==(const DownloadNetworkContext& other) const {
        return sameNetworkAs(other) && _observedAt == other._observedAt;
    }

private:
    DownloadNetworkTransport _transport;
    RoamingStatus _roamingStatus;
    QDateTime _observedAt;
};

using ConnectivitySignals = QList<ConnectivityTransportSignal>;

// The platform's connectivity, as lists of raw signals.
class ConnectivityTransportAdapter {
public:
    virtual ~ConnectivityTransportAdapter() = default;
    virtual QCoro::Task<ConnectivitySignals> current() = 0;
    // One list per change the platform reports.
    virtual async::Stream<ConnectivitySignals> watch() = 0;
};

// The process's connectivity service, created at first use. Every adapter over the platform
// shares it, so the system is asked once however many parts of the app watch the network.
platform::Connectivity& processConnectivity();

// Over a platform Connectivity: each transport it reports becomes the signal of the same name.
class PlusConnectivityTransportAdapter final : public ConnectivityTransportAdapter {
public:
    // Over processConnectivity().
    PlusConnectivityTransportAdapter();
    // `connectivity` must outlive the adapter's use (an adapter whose service died answers
    // {none} and its watch stream ends).
    explicit PlusConnectivityTransportAdapter(platform::Connectivity& connectivity);
    ~PlusConnectivityTransportAdapter() override;

    QCoro::Task<ConnectivitySignals> current() override;
    async::Stream<ConnectivitySignals> watch() override;

private:
    QPointer<platform::Connectivity> _connectivity;
    async::StreamController<ConnectivitySignals> _changes;
    QMetaObject::Connection _connection;
    QMetaObject::Connection _destroyedConnection;
};

class RoamingStatusSource {
public:
    virtual ~RoamingStatusSource() = default;
    virtual QCoro::Task<RoamingStatus> current() = 0;
};

// No roaming information is available on this platform.
class UnknownRoamingStatusSource final : public RoamingStatusSource {
public:
    QCoro::Task<RoamingStatus> current() override;
};

class DownloadNetworkContextSource {
public:
    virtual ~DownloadNetworkContextSource() = default;
    virtual QCoro::Task<DownloadNetworkContext> current() = 0;
    virtual async::Stream<DownloadNetworkContext> watch() = 0;
};

// Snapshots from the connectivity adapter, with the roaming source asked only for mobile data.
class ConnectivityDownloadNetworkContextSource final : public DownloadNetworkContextSource {
public:
    // Defaults: an adapter over the process's connectivity, no roaming information, the system clock.
    ConnectivityDownloadNetworkContextSource(std::shared_ptr<ConnectivityTransportAdapter> adapter = {},
                                             std::shared_ptr<RoamingStatusSource> roaming = {},
                                             async::Clock* clock = nullptr);

    // Wi-Fi wins over mobile, mobile over anything else; only an empty or all-"none" list is
    // offline. A cable, a VPN and the like cannot be classified: the automatic rules speak of
    // Wi-Fi and mobile data only, so such a link downloads nothing without a tap.
    static DownloadNetworkContext normalize(const ConnectivitySignals& signalList, const QDateTime& observedAt);

    // Never fails: any failure gives `unknown` now.
    QCoro::Task<DownloadNetworkContext> current() override;

    // Each listener gets its own subscription to the adapter. A mobile snapshot waits for the
    // roaming answer and is dropped if a newer change arrived meanwhile. An adapter error gives
    // `unknown`; the adapter's end gives `unknown` and ends the stream.
    async::Stream<DownloadNetworkContext> watch() override;

    const std::shared_ptr<ConnectivityTransportAdapter>& adapter() const { return _adapter; }

private:
    class WatchSource;

    std::shared_ptr<ConnectivityTransportAdapter> _adapter;
    std::shared_ptr<RoamingStatusSource> _roaming;
    async::Clock* _clock;
};

// Publishes the current snapshot and its changes. Starts as `unknown` at construction time; a
// snapshot that differs only in time is not published.
class DownloadNetworkContextController final : public state::Controller<DownloadNetworkContext> {
    Q_OBJECT
public:
    explicit DownloadNetworkContextController(std::shared_ptr<DownloadNetworkContextSource> source,
                                              async::Clock* clock = nullptr);
    ~DownloadNetworkContextController() override;

    // Once per controller: follows the source's changes, then reads its current snapshot, which
    // is kept only if no change arrived during the read.
    void start();
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    static QCoro::Task<void> readInitial(QPointer<DownloadNetworkContextController> self,
                                         std::shared_ptr<DownloadNetworkContextSource> source,
                                         std::uint64_t generation);
    void publishIfChanged(const DownloadNetworkContext& next);

    std::shared_ptr<DownloadNetworkContextSource> _source;
    async::Clock& _clock;
    bool _started = false;
    bool _disposed = false;
    std::uint64_t _generation = 0;
    async::ScopedSubscription _subscription;
};

// The process's snapshot source: the platform adapter without roaming information.
inline const state::Provider<std::shared_ptr<DownloadNetworkContextSource>> downloadNetworkContextSourceProvider{
    [](state::Ref&) -> std::shared_ptr<DownloadNetworkContextSource> {
        return std::make_shared<ConnectivityDownloadNetworkContextSource>(
            std::make_shared<PlusConnectivityTransportAdapter>(), std::make_shared<UnknownRoamingStatusSource>());
    },
    {.name = QStringLiteral("downloadNetworkContextSource")}};

}  // namespace trivalo::network
