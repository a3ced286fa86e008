#pragma once

#include "features/conversations/data/realtime_socket.h"

#include <QString>

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trivalo::conversations::testing {

using formatting::Json;

// What one fake socket saw and holds. It outlives the socket object, so a test can replay a
// handler of a socket the source has already retired (a late packet of a misbehaving client).
struct SocketRecord {
    QString url;
    Json options;
    std::vector<Json> auths;
    int connectCalls = 0;
    int dropCalls = 0;
    bool disposed = false;
    bool connected = false;
    bool throwOnEmit = false;
    std::vector<std::pair<QString, Json>> emitted;
    std::vector<RealtimeSocket::AckCallback> acks;
    struct Entry {
        QString event;
        RealtimeSocket::Handler handler;
        bool removed = false;
    };
    std::vector<Entry> handlers;

    // Delivers as a well-behaved client would: only to handlers still registered.
    void fire(const QString& event, const Json& payload = Json()) {
        for (std::size_t i = 0; i < handlers.size(); ++i) {
            if (handlers[i].event == event && !handlers[i].removed && !disposed) {
                auto handler = handlers[i].handler;
                handler(payload);
            }
        }
    }
    // Delivers to every handler ever registered, removed or not.
    void fireLate(const QString& event, const Json& payload = Json()) {
        for (std::size_t i = 0; i < handlers.size(); ++i) {
            if (handlers[i].event == event) {
                auto handler = handlers[i].handler;
                handler(payload);
            }
        }
    }
    void open() {
        connected = true;
        fire(QStringLiteral("connect"));
    }
    void drop() {
        connected = false;
        fire(QStringLiteral("disconnect"), Json("transport close"));
    }
};

class FakeSocket final : public RealtimeSocket {
public:
    explicit FakeSocket(std::shared_ptr<SocketRecord> record) : _record(std::move(record)) {}

    bool isConnected() const override { return _record->connected; }
    void setAuth(Json auth) override { _record->auths.push_back(std::move(auth)); }
    void connect() override { ++_record->connectCalls; }
    void dropTransport() override {
        ++_record->dropCalls;
        _record->connected = false;
    }
    void dispose() override {
        _record->disposed = true;
        _record->connected = false;
    }
    Remover on(const QString& event, Handler handler) override {
        _record->handlers.push_back({event, std::move(handler)});
        const std::size_t index = _record->handlers.size() - 1;
        return [record = _record, index] { record->handlers[index].removed = true; };
    }
    void off(const QString& event) override {
        for (auto& entry : _record->handlers) {
            if (entry.event == event) {
                entry.removed = true;
            }
        }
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

}  // namespace trivalo::conversations::testing
