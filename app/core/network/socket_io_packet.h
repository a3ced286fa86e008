#pragma once

#include "base/exception.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace trivalo::network {

// A frame or packet that breaks the Engine.IO 4 / Socket.IO 5 framing, or one we refuse
// (binary attachments). The client turns it into a "parse error" drop; it never crashes.
class SocketIoProtocolException : public trivalo::Exception {
public:
    using trivalo::Exception::Exception;
};

enum class EnginePacketType { open = 0, close = 1, ping = 2, pong = 3, message = 4, upgrade = 5, noop = 6 };

struct EnginePacket {
    EnginePacketType type = EnginePacketType::noop;
    std::string data;  // UTF-8, everything after the type digit
};

// The server's handshake ("0{...}").
struct EngineOpenInfo {
    QString sid;
    int64_t pingIntervalMs = 0;
    int64_t pingTimeoutMs = 0;
    int64_t maxPayload = 0;  // 0 when the server did not say
};

enum class SocketIoPacketType {
    connect = 0,
    disconnect = 1,
    event = 2,
    ack = 3,
    connectError = 4,
    binaryEvent = 5,
    binaryAck = 6,
};

struct SocketIoPacket {
    SocketIoPacketType type = SocketIoPacketType::event;
    QString nsp = QStringLiteral("/");
    std::optional<int64_t> id;
    // null when the packet carries no payload.
    nlohmann::ordered_json data;
};

// Decoders throw SocketIoProtocolException with a short English reason.
EnginePacket decodeEnginePacket(const std::string& frame);
std::string encodeEnginePacket(EnginePacketType type, const std::string& data = {});
EngineOpenInfo parseEngineOpen(const std::string& data);

// Checks what each packet type may carry: connect an object (or nothing), disconnect nothing,
// event a non-empty array led by a text, ack an array with an id, connect error an object
// with a text "message" (or a bare text). Binary packets are refused.
SocketIoPacket decodeSocketIoPacket(const std::string& text);
std::string encodeSocketIoPacket(const SocketIoPacket& packet);

}  // namespace trivalo::network
