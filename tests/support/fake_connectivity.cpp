/*
 * Turns an empty list into {none} before comparing, so going offline twice, in either form, emits
 * transportsChanged just once.
 */
#include "support/fake_connectivity.h"

namespace trivalo::platform {

void FakeConnectivity::setTransports(QList<ConnectivityTransport> transports) {
    if (transports.isEmpty()) {
        transports = {ConnectivityTransport::none};
    }
    if (transports == _transports) {
        return;
    }
    _transports = std::move(transports);
    emit transportsChanged(_transports);
}

}  // namespace trivalo::platform
