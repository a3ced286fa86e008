/*
 * Runs a TURN server through TurnServerFixture inside a private network and checks its
 * credentials, its process and its ports from outside. Each test first passes
 * TRIVALO_REQUIRE_PRIVATE_NETWORK; those that need a server then build one from serverOptions()
 * and can probe it without calling start(). Pids and relay ports are copied before a stop or
 * restart, because the fixture replaces them. answersBinding() shows that the server really speaks
 * STUN, whatever running() reports.
 */
#include "support/network_namespace.h"
#include "support/turn_server_fixture.h"

#include <QDateTime>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace trivalo::testing {
namespace {

// Whether anything answers a STUN binding request on the server's port within `waitMs`.
bool answersBinding(const TurnServerFixture& server, int waitMs) {
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        return false;
    }
    // A STUN header is 20 bytes: type 0001 (binding request), length 0000, the magic cookie
    // 2112a442, then a 12-byte transaction ID. The length is zero because no attributes follow.
    const QByteArray request = QByteArray::fromHex("000100002112a442") + QByteArray(12, '\x07');
    socket.writeDatagram(request, server.listeningIp(), static_cast<quint16>(server.listeningPort()));
    if (!socket.waitForReadyRead(waitMs)) {
        return false;
    }
    QByteArray answer(static_cast<qsizetype>(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(answer.data(), answer.size());
    // 0101 is a binding success response. A STUN error response has another type and so yields
    // false, like silence.
    return answer.startsWith(QByteArray::fromHex("0101"));
}

TurnServerFixture::Options serverOptions() {
    TurnServerFixture::Options options;
    options.listeningIp = PrivateNetwork::enter().serverAddress();
    return options;
}

// The 20-byte SHA-1 digest becomes 28 Base64 characters ending in one '=', so hex output or
// stripped padding would fail here.
TEST(TurnServerFixture, CredentialIsTheBase64OfTheHmacSha1OfTheUsername) {
    TRIVALO_REQUIRE_PRIVATE_NETWORK();
    // RFC 2202-style vector, checked with `openssl dgst -sha1 -hmac key -binary | base64`.
    EXPECT_EQ(turnRestCredential("key", QStringLiteral("The quick brown fox jumps over the lazy dog")),
              QStringLiteral("3nybhbi3iqa8ino29wqQcBydtNk="));
}

TEST(TurnServerFixture, MintsUsernamesThatCarryTheirExpiryAndCallCredentialsThatAgree) {
    TRIVALO_REQUIRE_PRIVATE_NETWORK();
    TurnServerFixture server(serverOptions());
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // The clock is read on both sides of the call, which bounds the expiry without freezing time.
    // Ten minutes is 600 seconds: with before = 1000 and after = 1001, the expiry must be 1600 or
    // 1601.
    const TurnRestCredentials rest = server.mintRestCredentials(QStringLiteral("alice"), std::chrono::minutes(10));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    ASSERT_EQ(rest.urls, QStringList{server.url()});
    EXPECT_EQ(server.url(), QStringLiteral("turn:10.77.0.1:%1?transport=udp").arg(server.listeningPort()));
    const QStringList parts = rest.username.split(u':');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1], QStringLiteral("alice"));
    const qint64 expiry = parts[0].toLongLong();
    EXPECT_GE(expiry, before + 600);
    EXPECT_LE(expiry, after + 600);
    // The same username under a different secret gives a different credential, so the secret
    // really takes part.
    EXPECT_NE(rest.credential, turnRestCredential("another secret", rest.username));

    const calls::CallTurnCredentials call = server.mintCallCredentials(QStringLiteral("bob"));
    const QStringList callParts = call.username().split(u':');
    ASSERT_EQ(callParts.size(), 2);
    EXPECT_EQ(callParts[1], QStringLiteral("bob"));
    // The username holds whole seconds while the expiration is compared in milliseconds, so 1600
    // must match 1600000 exactly.
    EXPECT_EQ(call.expiration().millisecondsSinceEpoch(), callParts[0].toLongLong() * 1000);
    EXPECT_EQ(call.urls(), QStringList{server.url()});

    // Failure messages print the urls, never the credential.
    std::ostringstream printed;
    PrintTo(rest, &printed);
    EXPECT_EQ(printed.str().find(rest.credential.toStdString()), std::string::npos);
    EXPECT_NE(printed.str().find("<redacted>"), std::string::npos);

    // Two servers never share a secret.
    TurnServerFixture other(serverOptions());
    EXPECT_NE(other.mintRestCredentials(QStringLiteral("alice"), std::chrono::minutes(10)).credential,
              server.mintRestCredentials(QStringLiteral("alice"), std::chrono::minutes(10)).credential);
}

TEST(TurnServerFixture, StopsByPidAndRestartsOnTheSamePorts) {
    TRIVALO_REQUIRE_PRIVATE_NETWORK();
    TurnServerFixture server(serverOptions());
    ASSERT_TRUE(server.running());
    EXPECT_TRUE(answersBinding(server, 2000)) << server.logTail().toStdString();
    EXPECT_LT(server.minRelayPort(), server.maxRelayPort());
    // Saved now because pid() is 0 after stop(). Signal 0 only asks whether the pid exists, and an
    // unreaped child still does, so the kill() check below needs the child to have been waited
    // for.
    const qint64 firstPid = server.pid();
    const int port = server.listeningPort();
    const int minRelay = server.minRelayPort();

    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(server.pid(), 0);
    // The process is gone (reaped), not merely signalled.
    EXPECT_NE(::kill(static_cast<pid_t>(firstPid), 0), 0);
    EXPECT_FALSE(answersBinding(server, 300));

    server.start();
    EXPECT_TRUE(server.running());
    EXPECT_NE(server.pid(), firstPid);
    EXPECT_EQ(server.listeningPort(), port);
    EXPECT_EQ(server.minRelayPort(), minRelay);
    EXPECT_TRUE(answersBinding(server, 2000)) << server.logTail().toStdString();
}

TEST(TurnServerFixture, RestartsOnTheSamePortWithRelayPortsItNeverUsedBefore) {
    TRIVALO_REQUIRE_PRIVATE_NETWORK();
    TurnServerFixture server(serverOptions());
    const int port = server.listeningPort();
    const int firstMin = server.minRelayPort();
    const int firstMax = server.maxRelayPort();
    const TurnRestCredentials before = server.mintRestCredentials(QStringLiteral("alice"));

    server.restartOnNewRelayPorts();
    EXPECT_EQ(server.listeningPort(), port);
    EXPECT_EQ(server.maxRelayPort() - server.minRelayPort(), firstMax - firstMin);
    // Both ends count as part of a range. With an old range of 100-109, a new one of 110-119
    // passes, while 105-114 meets neither condition.
    EXPECT_TRUE(server.maxRelayPort() < firstMin || server.minRelayPort() > firstMax)
        << server.minRelayPort() << "-" << server.maxRelayPort() << " overlaps " << firstMin << "-" << firstMax;
    EXPECT_TRUE(answersBinding(server, 2000)) << server.logTail().toStdString();
    // Credentials minted before still name the server (the relay call tests show it still accepts them).
    EXPECT_EQ(server.mintRestCredentials(QStringLiteral("alice")).urls, before.urls);
}

}  // namespace
}  // namespace trivalo::testing
