#pragma once

#include <QList>
#include <QNetworkInformation>
#include <QObject>
#include <QString>

#include <optional>

namespace trivalo::platform {

enum class ConnectivityTransport { none, wifi, ethernet, mobile, vpn, other };

QString toWire(ConnectivityTransport transport);

// The network transports the device has now; {none} means offline. The list is never empty.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<ConnectivityTransport> transports() const = 0;
    bool isOnline() const { return !transports().contains(ConnectivityTransport::none); }

signals:
    // Emitted only when the list really changes.
    void transportsChanged(const QList<trivalo::platform::ConnectivityTransport>& transports);
};

// Over QNetworkInformation. Where no backend loads (no NetworkManager on the system bus, a
// headless machine) it reports {other} for good: unknown, assumed reachable, so the app still
// tries the network and learns from the request itself. Qt does not report VPNs, so vpn never
// appears. See transportsFor() for how a link's metering counts.
class NetworkInformationConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit NetworkInformationConnectivity(QObject* parent = nullptr);

    QList<ConnectivityTransport> transports() const override { return _transports; }
    bool hasBackend() const { return _backendLoaded; }

private:
    void refresh();

    QList<ConnectivityTransport> _transports{ConnectivityTransport::other};
    bool _backendLoaded = false;
};

// `metered`: whether the system says the link is metered, none when it cannot tell. What counts
// is whether traffic costs by the byte, which decides automatic downloads: a wired link is
// ethernet unless the system says it is metered (a tethered phone), and a link of another medium
// (a bridge, Bluetooth, one Qt cannot name) that the system says is not metered counts as
// ethernet too. Anything else Qt cannot name is "other".
QList<ConnectivityTransport> transportsFor(QNetworkInformation::Reachability reachability,
                                           QNetworkInformation::TransportMedium medium,
                                           std::optional<bool> metered = std::nullopt);

}  // namespace trivalo::platform
