#include "features/conversations/data/realtime_socket_io_socket.h"

#include "core/network/socket_io_client.h"

#include <QUrl>

namespace trivalo::conversations {

namespace {

using formatting::Json;
using network::SocketIoClient;

Json firstArgument(const Json& args) {
    return args.is_array() && !args.empty() ? args.front() : Json();
}

class SocketIoRealtimeSocket final : public RealtimeSocket {
public:
    SocketIoRealtimeSocket(const QString& url, const Json& options, async::Clock& clock)
        : _client(QUrl(url), network::SocketIoOptions{}, clock) {
        if (auto auth = options.find("auth"); auth != options.end()) {
            _client.setAuth(*auth);
        }
    }

    bool isConnected() const override { return _client.connected(); }
    void setAuth(Json auth) override { _client.setAuth(std::move(auth)); }
    void connect() override { _client.connect(); }
    void dropTransport() override { _client.closeEngine(); }
    void dispose() override { _client.close(); }

    Remover on(const QString& event, Handler handler) override {
        network::SocketIoListenerId id = 0;
        if (event == QLatin1String("connect")) {
            id = _client.onConnect([handler] { handler(Json()); });
        } else if (event == QLatin1String("disconnect")) {
            id = _client.onDisconnect([handler](network::SocketIoDisconnectReason reason, const QString&) {
                handler(formatting::textJson(network::toWire(reason)));
            });
        } else if (event == QLatin1String("connect_error")) {
            id = _client.onConnectError(
                [handler](const network::SocketIoConnectError& error) { handler(error.toJson()); });
        } else if (event == QLatin1String("reconnect") || event == QLatin1String("reconnect_attempt")) {
            // The client never reconnects by itself: these never fire.
            return [] {};
        } else {
            id = _client.on(event, [handler](const Json& args, const network::SocketIoAck&) {
                handler(firstArgument(args));
            });
        }
        return [client = &_client, alive = std::weak_ptr<bool>(_alive), id] {
            if (!alive.expired()) {
                client->off(id);
            }
        };
    }

    void off(const QString& event) override { _client.offEvent(event); }

    void emitEvent(const QString& event, const Json& payload) override {
        _client.emitEvent(event, Json::array({payload}));
    }

    void emitWithAck(const QString& event, const Json& payload, std::chrono::milliseconds timeout,
                     AckCallback callback) override {
        std::optional<std::chrono::milliseconds> limit;
        if (timeout.count() > 0) {
            limit = timeout;
        }
        _client.emitWithAck(
            event, Json::array({payload}),
            [callback = std::move(callback)](network::SocketIoAckError error, const Json& args) {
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
    // Lets a remover that outlives the socket do nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<RealtimeSocket> createRealtimeSocket(const QString& url, const Json& options,
                                                     async::Clock& clock) {
    return std::make_unique<SocketIoRealtimeSocket>(url, options, clock);
}

}  // namespace trivalo::conversations
