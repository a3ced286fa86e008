#pragma once

#include "core/platform/connectivity.h"

namespace trivalo::platform {

// Connectivity the test sets by hand. Starts on wifi; setTransports emits only on a real change
// (an empty list means offline and is stored as {none}).
class FakeConnectivity final : public Connectivity {
    Q_OBJECT
public:
    using Connectivity::Connectivity;

    QList<ConnectivityTransport> transports() const override { return _transports; }
    void setTransports(QList<ConnectivityTransport> transports);
    void goOffline() { setTransports({ConnectivityTransport::none}); }

private:
    QList<ConnectivityTransport> _transports{ConnectivityTransport::wifi};
};

}  // namespace trivalo::platform
