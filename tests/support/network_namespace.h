#pragma once

#include <QHostAddress>
#include <QString>

#include <gtest/gtest.h>

namespace trivalo::testing {

// A private network for tests that need real interfaces without touching the machine's: a network
// namespace of its own holding a veth pair, "trv0" (10.77.0.1/24) and "trv1" (10.77.0.2/24), both
// up, and `lo`. The engine ignores loopback-only interfaces, so with `lo` alone it gathers no
// candidate at all; over the pair it reaches a TURN server listening on 10.77.0.1.
//
// Entering is per thread: enter() moves the calling thread into the namespace, and only the threads
// and processes it starts afterwards are in it. Call it on the test's main thread before the engine,
// the TURN server or anything else that opens a socket is started. Entering needs the right to make
// namespaces (root); without it the network is unavailable and the reason says why.
class PrivateNetwork {
public:
    // Enters the namespace once per process; later calls answer the same network.
    static const PrivateNetwork& enter();

    bool available() const { return _available; }
    // Why the network could not be made ("unshare(CLONE_NEWNET): Operation not permitted", …).
    const QString& unavailableReason() const { return _reason; }

    // The address a server listens on, and the address of the pair's other end.
    QHostAddress serverAddress() const { return QHostAddress(QStringLiteral("10.77.0.1")); }
    QHostAddress peerAddress() const { return QHostAddress(QStringLiteral("10.77.0.2")); }

private:
    PrivateNetwork() = default;
    void make();

    bool _available = false;
    QString _reason;
};

// The word ctest looks for to report a test as skipped (network_namespace.cmake).
inline constexpr const char* privateNetworkSkipMarker = "private network unavailable";

}  // namespace trivalo::testing

// Enters the private network, or skips the current test with the reason (never a pass, never a
// failure: the machine does not allow namespaces).
#define TRIVALO_REQUIRE_PRIVATE_NETWORK()                                                          \
    do {                                                                                           \
        const auto& trivaloPrivateNetwork = ::trivalo::testing::PrivateNetwork::enter();           \
        if (!trivaloPrivateNetwork.available()) {                                                  \
            GTEST_SKIP() << ::trivalo::testing::privateNetworkSkipMarker << ": "                   \
                         << trivaloPrivateNetwork.unavailableReason().toStdString();               \
        }                                                                                          \
    } while (false)
