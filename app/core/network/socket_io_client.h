#pragma once

#include "base/exception.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;

namespace trivalo::async {
class Clock;
class Timer;
}  // namespace trivalo::async

namespace trivalo::network {

// Misuse of the client: an emit while not connected, a reserved event name.
class SocketIoException : public trivalo::Exception {
public:
    using trivalo::Exception::Exception;
};

// Why a namespace connection ended; wire() gives the usual Socket.IO reason text.
enum class SocketIoDisconnectReason {
    serverDisconnect,  // "io server disconnect": the server closed our namespace
    clientDisconnect,  // "io client disconnect": disconnect() or close()
    forcedClose,       // "forced close": closeEngine() while connected
    pingTimeout,       // "ping timeout": no ping within pingInterval + pingTimeout
    transportClose,    // "transport close": the WebSocket closed
    transportError,    // "transport error": the WebSocket failed
    parseError,        // "parse error": a malformed or refused packet
};
QString toWire(SocketIoDisconnectReason reason);

// A refused or failed namespace connection. For a server refusal `message` and `data` are
// what the server sent (`data` is null when it sent none); for a transport failure before
// the namespace answered, `message` names it ("websocket error", "transport close",
// "ping timeout", "parse error") and `data` is null or {"description": the detail}.
struct SocketIoConnectError {
    QString message;
    nlohmann::ordered_json data;
    bool fromServer = false;

    // {"message": ..., "data": ...}, the shape the server's refusal has on the wire.
    nlohmann::ordered_json toJson() const;
};

// How an acknowledgement ended. Only emits with a time-out ever see an error.
enum class SocketIoAckError {
    none,
    timedOut,      // no answer within the emit's time-out
    disconnected,  // the connection ended before the answer
};

// Answers a server event that asked for an acknowledgement. Copies share one answer: the first
// send() goes out, later ones are ignored, as is a send() after the connection it came on ended.
class SocketIoAck {
public:
    SocketIoAck() = default;
    bool requested() const { return static_cast<bool>(_state); }
    // `args` is the acknowledgement's argument list (a JSON array).
    void send(const nlohmann::ordered_json& args = nlohmann::ordered_json::array()) const;

private:
    friend class SocketIoClient;
    struct State;
    std::shared_ptr<State> _state;
};

struct SocketIoOptions {
    // The Engine.IO endpoint on the server.
    QString path = QStringLiteral("/socket.io/");
};

// A Socket.IO 5 client over Engine.IO 4, WebSocket transport only, for exactly one namespace
// (the URL's path, "/" when empty) on its own engine connection. It never reconnects by itself:
// each connect() opens a fresh engine and asks the auth provider for the payload anew, so the
// owner decides when and with what credentials to try again.
//
// Everything happens on the owning thread's event loop. What the owner observes comes as the
// signals below, emitted synchronously. A receiver may disconnect, close or even destroy the
// client; once close() or disconnect() has run, or the engine has closed, no later packet is
// delivered, and a destroyed client emits nothing more. Receivers must not throw: an exception
// may not leave a Qt slot.
class SocketIoClient : public QObject {
    Q_OBJECT
public:
    using AuthProvider = std::function<nlohmann::ordered_json()>;
    // `error` first; `args` is the acknowledgement's argument list (an empty array on error).
    using AckCallback = std::function<void(SocketIoAckError error, const nlohmann::ordered_json& args)>;

    enum class State {
        disconnected,  // no engine
        opening,       // WebSocket and Engine.IO handshake under way
        connecting,    // namespace connect sent, waiting for the server's answer
        connected,
    };

    // `url` is ws://, wss://, http:// or https:// (the latter two are mapped to ws/wss); its
    // query is sent along with the handshake. `clock` must outlive the client.
    SocketIoClient(QUrl url, SocketIoOptions options, async::Clock& clock, QObject* parent = nullptr);
    ~SocketIoClient() override;  // silent: emits nothing

    SocketIoClient(const SocketIoClient&) = delete;
    SocketIoClient& operator=(const SocketIoClient&) = delete;

    // Called before every namespace connect; its value (an object, or null for none) is the
    // auth payload. Without a provider no payload is sent.
    void setAuthProvider(AuthProvider provider);
    void setAuth(nlohmann::ordered_json auth);  // a provider that always answers `auth`

    // Opens a new engine and connects the namespace. Does nothing unless disconnected.
    void connect();
    // Leaves the namespace and closes the engine. Receivers hear "io client disconnect" when
    // the namespace was connected; a pending attempt ends without any event.
    void disconnect();
    // Drops the engine connection as if the network had failed ("forced close" when connected;
    // a pending attempt ends without any event). connect() may follow.
    void closeEngine();
    // disconnect() without a word: emits nothing and drops pending acknowledgements unanswered.
    // The client can still connect() again.
    void close();

    State state() const { return _state; }
    bool isConnected() const { return _state == State::connected; }
    bool active() const { return _state != State::disconnected; }
    // The namespace session id the server gave; empty unless connected.
    QString id() const { return _namespaceSid; }
    QUrl url() const { return _url; }
    QString nsp() const { return _nsp; }

    // `args` is the argument list (a JSON array). Throw SocketIoException when not connected
    // or the name is reserved ("connect", "connect_error", "disconnect", "disconnecting",
    // "newListener", "removeListener").
    void emitEvent(const QString& event, const nlohmann::ordered_json& args = nlohmann::ordered_json::array());
    // The callback is called at most once. With a time-out it gets timedOut when the time
    // passes and disconnected when the connection ends first; without one, an answer that never
    // comes (the connection ended) means it is never called.
    void emitWithAck(const QString& event,
                     const nlohmann::ordered_json& args,
                     AckCallback callback,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt);

signals:
    // The namespace accepted us.
    void connected();
    // The namespace connection ended; `description` is the transport's or parser's detail.
    void disconnected(trivalo::network::SocketIoDisconnectReason reason, const QString& description);
    // A connection attempt failed before the namespace accepted us.
    void connectError(const trivalo::network::SocketIoConnectError& error);
    // A server event; `args` is its argument list (a JSON array, possibly empty). `ack` answers it
    // when the server asked for an acknowledgement.
    void eventReceived(const QString& event, const nlohmann::ordered_json& args,
                       const trivalo::network::SocketIoAck& ack);

private:
    struct PendingAck {
        AckCallback callback;
        std::unique_ptr<async::Timer> timer;
    };
    void onSocketConnected();
    void onSocketText(const QString& frame);
    void onSocketBinary(const QByteArray& frame);
    void onSocketError();
    void onSocketClosed();

    void handleEnginePacket(const std::string& frame);
    void handleSocketPacket(const std::string& text);
    void sendNamespaceConnect();
    void sendEngine(const std::string& frame);
    void armPingWatch();
    // Ends the engine: tells the receivers according to the state it ended in, then cleans up.
    void engineClosed(SocketIoDisconnectReason reason, const QString& description);
    void cleanup();
    void failPendingAcks();
    void fireEvent(const QString& event, const nlohmann::ordered_json& args, std::optional<int64_t> ackId);
    void sendAck(uint64_t cleanupGeneration, int64_t id, const nlohmann::ordered_json& args);

    QUrl _url;
    QUrl _engineUrl;
    QString _nsp;
    SocketIoOptions _options;
    async::Clock& _clock;
    AuthProvider _authProvider;

    State _state = State::disconnected;
    QWebSocket* _socket = nullptr;
    QString _namespaceSid;
    int64_t _pingIntervalMs = 0;
    int64_t _pingTimeoutMs = 0;
    std::unique_ptr<async::Timer> _pingWatch;
    // Raised by every clean-up: packets, acks and timers of an ended engine check it and stop.
    uint64_t _cleanupGeneration = 0;

    int64_t _nextAckId = 0;
    std::map<int64_t, PendingAck> _pendingAcks;
};

}  // namespace trivalo::network
