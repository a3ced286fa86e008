/*
 * Adapts the app's Socket.IO client to the RealtimeSocket interface. Commands go straight down to
 * the client, while the client's signals are narrowed on the way up: reasons become wire text,
 * errors become JSON, and argument lists shrink to their first entry. Outgoing payloads are
 * wrapped the other way, as a one-entry argument list.
 */
#include "features/conversations/data/realtime_socket_io_socket.h"

#include "core/network/socket_io_client.h"

#include <QUrl>

namespace trivalo::conversations {

namespace {

using formatting::Json;
using network::SocketIoClient;

// Gives ["a", "b"] as "a". An empty list, or a value that is no list, gives a JSON null, so
// callers need no check of their own.
Json firstArgument(const Json& args) {
    return args.is_array() && !args.empty() ? args.front() : Json();
}

class SocketIoRealtimeSocket final : public RealtimeSocket {
public:
    SocketIoRealtimeSocket(const QString& url, const Json& options, async::Clock& clock)
        : _client(QUrl(url), network::SocketIoOptions{}, clock) {
        // The auth payload is the one option read here, and it is set before any connect can send
        // a handshake.
        if (auto auth = options.find("auth"); auth != options.end()) {
            _client.setAuth(*auth);
        }
        QObject::connect(&_client, &SocketIoClient::connected, this, &RealtimeSocket::connected);
        QObject::connect(&_client, &SocketIoClient::disconnected, this,
                         [this](network::SocketIoDisconnectReason reason, const QString&) {
                             emit disconnected(network::toWire(reason));
                         });
        QObject::connect(&_client, &SocketIoClient::connectError, this,
                         [this](const network::SocketIoConnectError& error) { emit connectFailed(error.toJson()); });
        QObject::connect(&_client, &SocketIoClient::eventReceived, this,
                         [this](const QString& event, const Json& args, const network::SocketIoAck&) {
                             emit eventReceived(event, firstArgument(args));
                         });
    }

    bool isConnected() const override { return _client.isConnected(); }
    void setAuth(Json auth) override { _client.setAuth(std::move(auth)); }
    void connect() override { _client.connect(); }
    void dropTransport() override { _client.closeEngine(); }
    void dispose() override { _client.close(); }

    // The payload is wrapped so that it stays one argument even when it is itself a list: [1, 2]
    // goes out as [[1, 2]].
    void emitEvent(const QString& event, const Json& payload) override {
        _client.emitEvent(event, Json::array({payload}));
    }

    void emitWithAck(const QString& event, const Json& payload, std::chrono::milliseconds timeout,
                     AckCallback callback) override {
        std::optional<std::chrono::milliseconds> limit;
        // A zero or negative time-out leaves the limit empty, which asks the client for no
        // time-out at all.
        if (timeout.count() > 0) {
            limit = timeout;
        }
        _client.emitWithAck(
            event, Json::array({payload}),
            [callback = std::move(callback)](network::SocketIoAckError error, const Json& args) {
                // Any client error becomes none. An acknowledgement without arguments is still an
                // answer and arrives as a JSON null inside the optional, so the two stay distinct.
                if (error != network::SocketIoAckError::none) {
                    callback(std::nullopt);
                } else {
                    callback(firstArgument(args));
                }
            },
            limit);
    }

private:
    SocketIoClient _client;
};

}  // namespace

std::unique_ptr<RealtimeSocket> createRealtimeSocket(const QString& url, const Json& options,
                                                     async::Clock& clock) {
    return std::make_unique<SocketIoRealtimeSocket>(url, options, clock);
}

}  // namespace trivalo::conversations
