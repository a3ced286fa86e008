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
                                           QNetworkInformation::TransportMedium medium) {
    if (reachability == QNetworkInformation::Reachability::Disconnected) {
        return {ConnectivityTransport::none};
    }
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectivityTransport::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectivityTransport::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectivityTransport::mobile};
    default:
        return {ConnectivityTransport::other};
    }
}

NetworkInformationConnectivity::NetworkInformationConnectivity(QObject* parent) : Connectivity(parent) {
    using Feature = QNetworkInformation::Feature;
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
    refresh();
}

void NetworkInformationConnectivity::refresh() {
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (!information) {
        return;
    }
    QList<ConnectivityTransport> next = transportsFor(information->reachability(), information->transportMedium());
    if (next == _transports) {
        return;
    }
    _transports = std::move(next);
    emit transportsChanged(_transports);
}

}  // namespace trivalo::platform
