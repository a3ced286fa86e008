#include "core/network/socket_io_packet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trivalo::network {
namespace {

using Json = nlohmann::ordered_json;

struct DecodeCase {
    const char* text;
    SocketIoPacketType type;
    const char* nsp;
    std::optional<int64_t> id;
    const char* data;  // JSON text, or nullptr for no payload
};

TEST(SocketIoPacketTest, DecodesEveryPacketTypeWeAccept) {
    const DecodeCase cases[] = {
        {"0", SocketIoPacketType::connect, "/", std::nullopt, nullptr},
        {R"(0{"sid":"abc"})", SocketIoPacketType::connect, "/", std::nullopt, R"({"sid":"abc"})"},
        {R"(0/admin,{"sid":"x"})", SocketIoPacketType::connect, "/admin", std::nullopt, R"({"sid":"x"})"},
        {"1", SocketIoPacketType::disconnect, "/", std::nullopt, nullptr},
        {"1/admin,", SocketIoPacketType::disconnect, "/admin", std::nullopt, nullptr},
        {R"(2["typing",{"a":1}])", SocketIoPacketType::event, "/", std::nullopt, R"(["typing",{"a":1}])"},
        {R"(212["ev"])", SocketIoPacketType::event, "/", 12, R"(["ev"])"},
        {R"(2/chat,7["ev",1,2.0])", SocketIoPacketType::event, "/chat", 7, R"(["ev",1,2.0])"},
        {R"(30[])", SocketIoPacketType::ack, "/", 0, "[]"},
        {R"(39223372036854775807[{"ok":true}])", SocketIoPacketType::ack, "/", INT64_MAX, R"([{"ok":true}])"},
        {R"(4{"message":"unauthorized","data":{"code":"unauthorized"}})", SocketIoPacketType::connectError, "/",
         std::nullopt, R"({"message":"unauthorized","data":{"code":"unauthorized"}})"},
        {R"(4"Invalid namespace")", SocketIoPacketType::connectError, "/", std::nullopt, R"("Invalid namespace")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SocketIoPacket packet = decodeSocketIoPacket(c.text);
        EXPECT_EQ(packet.type, c.type);
        EXPECT_EQ(packet.nsp, QString::fromLatin1(c.nsp));
        EXPECT_EQ(packet.id, c.id);
        EXPECT_EQ(packet.data, c.data ? Json::parse(c.data) : Json());
        // 3 and 3.0 must survive a round trip: strict readers tell them apart.
        EXPECT_EQ(encodeSocketIoPacket(packet), std::string(c.text));
    }
}

std::string nestedLists(int levels) { return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']'); }

TEST(SocketIoPacketTest, RefusesMalformedAndBinaryPackets) {
    const std::string cases[] = {
        "",                                  // nothing
        "7",                                 // unknown type
        "x[]",                               // not a digit
        R"(2{"a":1})",                       // event payload not a list
        "2[]",                               // event without a name
        "2[1]",                              // event name not a text
        R"(2["ev"]trailing)",                // garbage after the JSON
        R"(2["ev")",                         // truncated JSON
        "3[]",                               // ack without id
        R"(31{"a":1})",                      // ack payload not a list
        R"(39223372036854775808[])",         // id past int64
        R"(0["x"])",                         // connect payload not an object
        R"(1{"a":1})",                       // disconnect with payload
        R"(4{"data":{}})",                   // connect error without message
        R"(4{"message":5})",                 // connect error message not a text
        R"(51-["ev",{"_placeholder":true,"num":0}])",  // binary event
        R"(61-0[{"_placeholder":true,"num":0}])",      // binary ack
        R"(05{"sid":"x"})",                  // id on a connect packet
        R"(2["ev",)" + nestedLists(256) + "]",      // nested deeper than any reader accepts
        R"(2["ev",)" + nestedLists(50000) + "]",
        R"(4{"message":"m","data":)" + nestedLists(50000) + "}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_THROW(decodeSocketIoPacket(text), SocketIoProtocolException);
    }
}

TEST(SocketIoPacketTest, EnginePacketsAndTheOpenHandshake) {
    EXPECT_EQ(decodeEnginePacket("2").type, EnginePacketType::ping);
    EXPECT_EQ(decodeEnginePacket("40").data, "0");
    EXPECT_EQ(encodeEnginePacket(EnginePacketType::pong), "3");
    EXPECT_EQ(encodeEnginePacket(EnginePacketType::message, R"(2["a"])"), R"(42["a"])");
    EXPECT_THROW(decodeEnginePacket(""), SocketIoProtocolException);
    EXPECT_THROW(decodeEnginePacket("9"), SocketIoProtocolException);

    const EngineOpenInfo info =
        parseEngineOpen(R"({"sid":"s1","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
    EXPECT_EQ(info.sid, QStringLiteral("s1"));
    EXPECT_EQ(info.pingIntervalMs, 25000);
    EXPECT_EQ(info.pingTimeoutMs, 20000);
    EXPECT_EQ(info.maxPayload, 1000000);

    const char* refused[] = {
        "[]",
        R"({"pingInterval":1,"pingTimeout":1})",                 // no sid
        R"({"sid":"","pingInterval":1,"pingTimeout":1})",        // empty sid
        R"({"sid":"s","pingTimeout":1})",                        // no interval
        R"({"sid":"s","pingInterval":1.5,"pingTimeout":1})",     // fraction
        R"({"sid":"s","pingInterval":"1","pingTimeout":1})",     // text
        R"({"sid":"s","pingInterval":1,"pingTimeout":0})",       // zero
        "{",
    };
    for (const char* data : refused) {
        SCOPED_TRACE(data);
        EXPECT_THROW(parseEngineOpen(data), SocketIoProtocolException);
    }
}

}  // namespace
}  // namespace trivalo::network
