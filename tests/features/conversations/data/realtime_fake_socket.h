#pragma once

#include "features/conversations/data/realtime_socket.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trivalo::conversations::testing {

using formatting::Json;

class FakeSocket;

// What one fake socket saw and holds. It outlives the socket object, so a test can still answer
// an acknowledgement of a socket the source has already retired (a late packet).
struct SocketRecord {
    QString url;
    Json options;
    std::vector<Json> auths;
    int connectCalls = 0;
    int dropCalls = 0;
    bool disposed = false;
    bool destroyed = false;
    bool connected = false;
    bool throwOnEmit = false;
    // A socket that still talks while it is disposed, as a careless client would.
    bool chattyDispose = false;
    std::vector<std::pair<QString, Json>> emitted;
    std::vector<RealtimeSocket::AckCallback> acks;
    QPointer<FakeSocket> socket;

    // A server event, delivered while the socket exists and is not disposed.
    void fire(const QString& event, const Json& payload = Json());
    void open();
    void drop();
    void refuse(const Json& error);
};

class FakeSocket final : public RealtimeSocket {
public:
    explicit FakeSocket(std::shared_ptr<SocketRecord> record) : _record(std::move(record)) {
        _record->socket = this;
    }
    ~FakeSocket() override { _record->destroyed = true; }

    bool isConnected() const override { return _record->connected; }
    void setAuth(Json auth) override { _record->auths.push_back(std::move(auth)); }
    void connect() override { ++_record->connectCalls; }
    void dropTransport() override {
        ++_record->dropCalls;
        _record->connected = false;
    }
    void dispose() override {
        const bool chatty = _record->chattyDispose && !_record->disposed;
        _record->connected = false;
        if (chatty) {
            emit disconnected(QStringLiteral("io client disconnect"));
            emit eventReceived(QStringLiteral("message:new"), Json::object());
            emit connected();
        }
        _record->disposed = true;
    }
    void emitEvent(const QString& event, const Json& payload) override {
        if (_record->throwOnEmit) {
            throw std::runtime_error("refused");
        }
        _record->emitted.emplace_back(event, payload);
    }
    void emitWithAck(const QString& event, const Json& payload, std::chrono::milliseconds,
                     AckCallback callback) override {
        emitEvent(event, payload);
        _record->acks.push_back(std::move(callback));
    }

private:
    std::shared_ptr<SocketRecord> _record;
};

inline void SocketRecord::fire(const QString& event, const Json& payload) {
    if (socket && !disposed) {
        emit socket->eventReceived(event, payload);
    }
}

inline void SocketRecord::open() {
    connected = true;
    if (socket && !disposed) {
        emit socket->connected();
    }
}

inline void SocketRecord::drop() {
    connected = false;
    if (socket && !disposed) {
        emit socket->disconnected(QStringLiteral("transport close"));
    }
}

inline void SocketRecord::refuse(const Json& error) {
    if (socket && !disposed) {
        emit socket->connectFailed(error);
    }
}

}  // namespace trivalo::conversations::testing
