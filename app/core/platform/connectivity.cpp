/*
 * Maps what QNetworkInformation reports to a list of transports and keeps the latest one. The
 * constructor makes sure a backend is loaded, connects three change signals to refresh() and calls
 * it once for the starting value. refresh() rereads all inputs whichever of them changed, passes
 * them through transportsFor() and emits only if the list differs.
 */
#include "core/platform/connectivity.h"

namespace trivalo::platform {

QString toWire(ConnectivityTransport transport) {
    switch (transport) {
    case ConnectivityTransport::none:
        return QStringLiteral("none");
    case ConnectivityTransport::wifi:
        return QStringLiteral("wifi");
    case ConnectivityTransport::ethernet:
        return QStringLiteral("ethernet");
    case ConnectivityTransport::mobile:
        return QStringLiteral("mobile");
    case ConnectivityTransport::vpn:
        return QStringLiteral("vpn");
    case ConnectivityTransport::other:
        return QStringLiteral("other");
    }
    return QString();
}

QList<ConnectivityTransport> transportsFor(QNetworkInformation::Reachability reachability,
                                           QNetworkInformation::TransportMedium medium,
                                           std::optional<bool> metered) {
    // Only Disconnected counts as offline. Unknown, Local and Site reachability go on to be judged
    // by medium, so a link without proven internet access still counts as online.
    if (reachability == QNetworkInformation::Reachability::Disconnected) {
        return {ConnectivityTransport::none};
    }
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        // Comparing the optional with true leaves an unknown metering as ethernet; only a definite
        // yes turns the cable into other.
        return {metered == true ? ConnectivityTransport::other : ConnectivityTransport::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectivityTransport::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectivityTransport::mobile};
    default:
        // The reverse of the wired case: here an unknown metering gives other, and only a definite
        // no gives ethernet.
        return {metered == false ? ConnectivityTransport::ethernet : ConnectivityTransport::other};
    }
}

NetworkInformationConnectivity::NetworkInformationConnectivity(QObject* parent) : Connectivity(parent) {
    using Feature = QNetworkInformation::Feature;
    // The backend is shared by the whole process, so one already loaded is reused. Otherwise one
    // that reports reachability is preferred to the platform's default.
    _backendLoaded = QNetworkInformation::instance() != nullptr ||
                     QNetworkInformation::loadBackendByFeatures(Feature::Reachability) ||
                     QNetworkInformation::loadDefaultBackend();
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!_backendLoaded || !information) {
        _backendLoaded = false;
        return;
    }
    connect(information, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationConnectivity::refresh);
    connect(information, &QNetworkInformation::transportMediumChanged, this,
            &NetworkInformationConnectivity::refresh);
    connect(information, &QNetworkInformation::isMeteredChanged, this, &NetworkInformationConnectivity::refresh);
    // A signal emitted here comes before anyone can connect to this object, so users must read
    // transports() for the starting value.
    refresh();
}

void NetworkInformationConnectivity::refresh() {
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (!information) {
        return;
    }
    // Without this support check a plain false would read as "not metered" and turn an unnamed
    // medium into ethernet.
    const std::optional<bool> metered = information->supports(QNetworkInformation::Feature::Metered)
                                            ? std::optional<bool>(information->isMetered())
                                            : std::nullopt;
    QList<ConnectivityTransport> next =
        transportsFor(information->reachability(), information->transportMedium(), metered);
    if (next == _transports) {
        return;
    }
    _transports = std::move(next);
    emit transportsChanged(_transports);
}

}  // namespace trivalo::platform
