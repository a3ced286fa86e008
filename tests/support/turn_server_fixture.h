#pragma once

#include "features/calls/data/call_turn_credentials.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace trivalo::testing {

// The TURN server could not be started, did not answer in time or died. The message carries the
// end of its log with the secret blanked out.
class TurnServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One set of TURN REST credentials: urls, the username "<expiry seconds>:<name>" and the
// credential base64(HMAC-SHA1(secret, username)). Never printed whole: see PrintTo.
struct TurnRestCredentials {
    QStringList urls;
    QString username;
    QString credential;
    std::chrono::system_clock::time_point expiresAt;
};

// GoogleTest prints values of failed expectations through this; the credential stays out.
void PrintTo(const TurnRestCredentials& credentials, std::ostream* out);

// A coturn process for one test, on `listeningIp` (an address of an interface that is up, not a
// loopback one: the engine gathers nothing over loopback; see network_namespace.h). It checks
// credentials against a random secret of its own (the TURN REST scheme), listens on a free UDP/TCP
// port and relays from a free range of UDP ports on the same address. The constructor returns once
// the server answers a STUN binding request; the destructor stops it. stop() and start() restart it
// on the same ports with the same secret, so credentials minted before a restart stay valid.
class TurnServerFixture {
public:
    struct Options {
        QHostAddress listeningIp;
        QString realm = QStringLiteral("trivalo.test");
        int relayPortCount = 40;
        // How long start() waits for the server's first answer before it gives up. A guard against
        // a hang, not a measure of speed.
        std::chrono::milliseconds startTimeout{15000};
        // The static auth secret, when a backend must mint credentials this server accepts; empty
        // makes a random one.
        QByteArray staticAuthSecret;
    };

    explicit TurnServerFixture(Options options);
    ~TurnServerFixture();
    TurnServerFixture(const TurnServerFixture&) = delete;
    TurnServerFixture& operator=(const TurnServerFixture&) = delete;

    // Starts the server when it is not running and waits until it answers; throws TurnServerError.
    void start();
    // Kills the server (SIGKILL, as a crash would) and waits for it to end. Nothing when stopped.
    void stop();
    // Stops the server if it runs and starts it again on the same listening port with the same
    // secret, relaying from a new range of ports that shares none with the previous one: no relay
    // address it hands out afterwards was handed out before. Tests of a restart during a call use
    // it: the engine aborts on a check in its TURN port when it closes a connection whose ICE was
    // restarted onto a relay address the other side had before (a restarted server with a range
    // as small as ours hands the same ports out again often; a real one rarely).
    void restartOnNewRelayPorts();
    bool running() const;
    // The server's process id while it runs, 0 otherwise.
    qint64 pid() const;

    const QHostAddress& listeningIp() const;
    int listeningPort() const;
    int minRelayPort() const;
    int maxRelayPort() const;
    const QString& realm() const;
    // "turn:<ip>:<port>?transport=udp"
    QString url() const;

    // Credentials valid for `lifetime` from now, for the user `name`.
    TurnRestCredentials mintRestCredentials(const QString& name,
                                            std::chrono::seconds lifetime = std::chrono::hours(1)) const;
    // The same, as the call layer receives them from the backend.
    calls::CallTurnCredentials mintCallCredentials(const QString& name,
                                                   std::chrono::seconds lifetime = std::chrono::hours(1)) const;

    // The end of the server's log, the secret blanked out, for failure messages.
    QString logTail() const;

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

// The TURN REST credential of `username` under `secret`: base64(HMAC-SHA1(secret, username)).
QString turnRestCredential(const QByteArray& secret, const QString& username);

}  // namespace trivalo::testing
