/*
 * Turns Engine.IO and Socket.IO text frames into typed packets and back. The two framings nest:
 * decodeEnginePacket strips one type digit, and what is left is either the handshake for
 * parseEngineOpen or a Socket.IO packet for decodeSocketIoPacket. So 42["hi"] is an Engine.IO
 * message holding 2["hi"], an event. Bad input found by these checks ends in refuse(), which
 * throws SocketIoProtocolException, so a decoder returns a whole packet or nothing. The encoders
 * check nothing and rely on the caller for a valid packet.
 */
#include "core/network/socket_io_packet.h"

#include "base/json_reading.h"

#include <limits>

namespace trivalo::network {

namespace {

using Json = nlohmann::ordered_json;

// Never returns, which is why callers may use a value straight after the check that guards it.
[[noreturn]] void refuse(const QString& reason) {
    throw SocketIoProtocolException(reason);
}

Json parseJson(const std::string& text, const char* what) {
    std::optional<Json> parsed = formatting::parseJson(text);
    if (!parsed) {
        refuse(QStringLiteral("Malformed JSON in %1.").arg(QLatin1String(what)));
    }
    // The dereferenced optional is an lvalue, so without the move the whole JSON tree would be
    // copied.
    return std::move(*parsed);
}

// JSON integers only: 3.0 or "3" are not durations.
int64_t positiveInteger(const Json& object, const char* key, bool required) {
    const auto found = object.find(key);
    if (found == object.end()) {
        if (required) {
            refuse(QStringLiteral("Open packet without %1.").arg(QLatin1String(key)));
        }
        // A present 0 is refused below, so a 0 from here can only mean that the key was absent.
        return 0;
    }
    // The type test comes first because get() on a non-number throws the JSON library's own
    // exception. Unsigned values count as integers too; one beyond int64_t turns negative in the
    // conversion (18446744073709551615 becomes -1) and is refused as well.
    if (!found->is_number_integer() || found->get<int64_t>() <= 0) {
        refuse(QStringLiteral("Open packet with a bad %1.").arg(QLatin1String(key)));
    }
    return found->get<int64_t>();
}

}  // namespace

EnginePacket decodeEnginePacket(const std::string& frame) {
    if (frame.empty()) {
        refuse(QStringLiteral("Empty Engine.IO packet."));
    }
    const char type = frame.front();
    // The enumerators are numbered like the wire digits, so this range check is what makes the
    // cast below yield a named type.
    if (type < '0' || type > '6') {
        refuse(QStringLiteral("Unknown Engine.IO packet type."));
    }
    return EnginePacket{static_cast<EnginePacketType>(type - '0'), frame.substr(1)};
}

std::string encodeEnginePacket(EnginePacketType type, const std::string& data) {
    std::string frame(1, static_cast<char>('0' + static_cast<int>(type)));
    frame += data;
    return frame;
}

EngineOpenInfo parseEngineOpen(const std::string& data) {
    const Json open = parseJson(data, "open packet");
    if (!open.is_object()) {
        refuse(QStringLiteral("Open packet is not an object."));
    }
    const auto sid = open.find("sid");
    // get_ref() throws the library's type error on anything but a string, so is_string() has to be
    // tested before it.
    if (sid == open.end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) {
        refuse(QStringLiteral("Open packet without sid."));
    }
    EngineOpenInfo info;
    info.sid = QString::fromStdString(sid->get<std::string>());
    info.pingIntervalMs = positiveInteger(open, "pingInterval", true);
    info.pingTimeoutMs = positiveInteger(open, "pingTimeout", true);
    info.maxPayload = positiveInteger(open, "maxPayload", false);
    return info;
}

SocketIoPacket decodeSocketIoPacket(const std::string& text) {
    if (text.empty()) {
        refuse(QStringLiteral("Empty Socket.IO packet."));
    }
    const char typeChar = text.front();
    if (typeChar < '0' || typeChar > '6') {
        refuse(QStringLiteral("Unknown Socket.IO packet type."));
    }
    SocketIoPacket packet;
    packet.type = static_cast<SocketIoPacketType>(typeChar - '0');
    // Refused before the rest is read, as the parsing below has no step for an attachment count.
    if (packet.type == SocketIoPacketType::binaryEvent || packet.type == SocketIoPacketType::binaryAck) {
        refuse(QStringLiteral("Binary Socket.IO packets are not supported."));
    }

    // From here `at` marks the first unread character. In 2/chat,7["hi"] the namespace is /chat,
    // the id 7 and the payload starts at index 8.
    std::size_t at = 1;
    if (at < text.size() && text[at] == '/') {
        const std::size_t comma = text.find(',', at);
        // Without a comma the namespace runs to the end, so 1/chat has neither id nor payload.
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        packet.nsp = QString::fromStdString(text.substr(at, end - at));
        at = comma == std::string::npos ? end : comma + 1;
    }

    // Digits before the payload are always taken as the id, so a bare number can never be a
    // payload.
    std::size_t digitsEnd = at;
    while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') {
        ++digitsEnd;
    }
    if (digitsEnd > at) {
        int64_t id = 0;
        for (std::size_t i = at; i < digitsEnd; ++i) {
            const int digit = text[i] - '0';
            // Tested before multiplying, since signed overflow is undefined. With
            // 922337203685477580 read so far, a final 7 gives exactly the maximum and passes,
            // while an 8 is refused.
            if (id > (std::numeric_limits<int64_t>::max() - digit) / 10) {
                refuse(QStringLiteral("Socket.IO packet id out of range."));
            }
            id = id * 10 + digit;
        }
        packet.id = id;
        at = digitsEnd;
    }

    if (at < text.size()) {
        packet.data = parseJson(text.substr(at), "Socket.IO packet");
    }

    switch (packet.type) {
    case SocketIoPacketType::connect:
        if (!packet.data.is_null() && !packet.data.is_object()) {
            refuse(QStringLiteral("Connect packet payload is not an object."));
        }
        break;
    case SocketIoPacketType::disconnect:
        if (!packet.data.is_null()) {
            refuse(QStringLiteral("Disconnect packet with a payload."));
        }
        break;
    case SocketIoPacketType::event:
        // The order matters: front() on an empty array is undefined. A missing payload is null and
        // fails the array test.
        if (!packet.data.is_array() || packet.data.empty() || !packet.data.front().is_string()) {
            refuse(QStringLiteral("Event packet without a name."));
        }
        break;
    case SocketIoPacketType::ack:
        if (!packet.id) {
            refuse(QStringLiteral("Ack packet without an id."));
        }
        if (!packet.data.is_array()) {
            refuse(QStringLiteral("Ack packet payload is not an array."));
        }
        break;
    case SocketIoPacketType::connectError: {
        // contains() also protects the packet: operator[] on a non-const object would insert a
        // null "message" when the key is missing.
        const bool objectWithMessage = packet.data.is_object() && packet.data.contains("message") &&
                                       packet.data["message"].is_string();
        if (!objectWithMessage && !packet.data.is_string()) {
            refuse(QStringLiteral("Connect error packet without a message."));
        }
        break;
    }
    // Already refused above; listed so that the switch names each type without a default.
    case SocketIoPacketType::binaryEvent:
    case SocketIoPacketType::binaryAck:
        break;
    }
    // Catches what the switch lets through, such as 07, a connect with id 7 and no payload.
    if (packet.id && packet.type != SocketIoPacketType::event && packet.type != SocketIoPacketType::ack) {
        refuse(QStringLiteral("Socket.IO packet id on a packet that takes none."));
    }
    return packet;
}

std::string encodeSocketIoPacket(const SocketIoPacket& packet) {
    std::string text(1, static_cast<char>('0' + static_cast<int>(packet.type)));
    // The root namespace is left out because the decoder assumes "/" when none is given.
    if (!packet.nsp.isEmpty() && packet.nsp != QStringLiteral("/")) {
        text += packet.nsp.toStdString();
        text += ',';
    }
    // Tests for presence, not value, so id 0 is written.
    if (packet.id) {
        text += std::to_string(*packet.id);
    }
    // Only null means no payload; an empty array or object is still written.
    if (!packet.data.is_null()) {
        text += packet.data.dump();
    }
    return text;
}

}  // namespace trivalo::network
