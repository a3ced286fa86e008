#include "core/async/completer.h"
#include "core/network/http_api_client.h"
#include "core/network/socket_io_packet.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/reader_fuzzing.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Damaged and deeply nested texts through the two readers that parse what the server sends: the
// REST transport (then a record reader, as a data source would) and the Socket.IO packet decoder.
// Only their own failures may come out, and whatever they accept writes back to the same value.
namespace trivalo::network {
namespace {

using conversations::fuzzing::runTextFuzz;
using formatting::Json;
using testing::FakeHttpClient;

const std::string kMessage =
    R"({"id":"65f000000000000000000001","clientId":"c-1","conversationId":"conv","senderId":"u-1","content":"Oi",)"
    R"("createdAt":"2024-05-01T10:00:00.123Z","deliveredTo":["u-2"],"readBy":[],"reactions":[{"emoji":"x",)"
    R"("userIds":["u-2"]}],"attachments":[],"poll":{"question":"q","options":[{"id":"a","label":"A","votes":1},)"
    R"({"id":"b","label":"B","votes":0}],"totalVotes":1,"revision":2,"myOptionId":null}})";

// The outcome of a request once it settled: its data or its failure.
struct Outcome {
    bool done = false;
    std::optional<Json> data;
    std::exception_ptr error;
};

std::shared_ptr<Outcome> observe(const async::Future<ApiResponse<Json>>& future) {
    auto outcome = std::make_shared<Outcome>();
    future.then(
        [outcome](const ApiResponse<Json>& response) {
            outcome->done = true;
            outcome->data = response.data;
        },
        [outcome](std::exception_ptr error) {
            outcome->done = true;
            outcome->error = error;
        });
    return outcome;
}

// What the REST transport hands a data source must write and read back as the same value; the
// record reader may refuse it only with its own two failures.
void expectUsableBody(const Json& data) {
    EXPECT_EQ(Json::parse(data.dump()), data);
    const Json copy = data;
    conversations::fuzzing::expectOnlyReaderFailures("ChatMessage", copy, [&] {
        if (copy.is_array()) {
            for (const Json& item : copy) conversations::ChatMessage::fromJson(item);
        } else {
            conversations::ChatMessage::fromJson(copy);
        }
    });
}

TEST(TransportFuzz, RestRepliesOnlyFailAsTheTransportAndReadersDo) {
    async::FakeClock clock;
    auto http = std::make_shared<FakeHttpClient>();
    HttpApiClient client(http, QUrl(QStringLiteral("https://api.example.test/")), clock);
    const int statuses[] = {200, 201, 400, 404, 429, 500};
    std::size_t fed = 0;
    const auto feed = [&](const std::string& body) {
        const int status = statuses[fed++ % std::size(statuses)];
        http->responder = [body, status](const HttpRequest&) {
            return FakeHttpClient::reply(status, QByteArray::fromStdString(body));
        };
        // A plain read and a session-bound one take different ways through the transport.
        const auto plain = observe(async::toFuture(client.get(QStringLiteral("/messages"))));
        const auto bound = observe(client.getWithDrain(QStringLiteral("/messages"), [] { return true; },
                                                       [](const Json& data) { return data; })
                                       .response);
        clock.pump();
        for (const auto& outcome : {plain, bound}) {
            ASSERT_TRUE(outcome->done);
            try {
                if (outcome->error) std::rethrow_exception(outcome->error);
                expectUsableBody(*outcome->data);
            } catch (const ApiException& error) {
                EXPECT_EQ(error.kind(), ApiErrorKind::server) << body.substr(0, 80);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "the transport threw " << error.what() << " for " << body.substr(0, 80);
            }
        }
    };
    runTextFuzz({.seeds = {kMessage, "[" + kMessage + "," + kMessage + "]",
                           R"({"error":{"code":"not_found","message":"Nope","details":{"id":[1,{"a":null}]}}})",
                           R"({"messages":[],"nextCursor":null})", "plain text", ""},
                 .textTokens = {"null", "[", "]", "{", "}", "\"", "\\", ",", ":", "[[[[", "{\"a\":", "\"\\u0000\"",
                                "\"\\ud800\"", "1e999", "-", "\xff"},
                 .deepPrefix = R"({"error":{"message":"deep","details":)",
                 .deepSuffix = "}}",
                 .randomSeed = 20240502},
                feed);
}

TEST(TransportFuzz, SocketIoPacketsOnlyFailAsTheDecoderDoes) {
    const auto feed = [](const std::string& text) {
        std::optional<SocketIoPacket> packet;
        try {
            packet = decodeSocketIoPacket(text);
        } catch (const SocketIoProtocolException&) {
            return;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the decoder threw " << error.what() << " for " << text.substr(0, 80);
            return;
        }
        // What the client does with an event: its arguments are copied out for the receivers.
        if (packet->type == SocketIoPacketType::event) {
            const Json args(packet->data.begin() + 1, packet->data.end());
            EXPECT_EQ(args.size() + 1, packet->data.size());
        }
        const SocketIoPacket again = decodeSocketIoPacket(encodeSocketIoPacket(*packet));
        EXPECT_EQ(again.data, packet->data) << text.substr(0, 80);
        EXPECT_EQ(again.id, packet->id) << text.substr(0, 80);
    };
    runTextFuzz({.seeds = {R"(2["message:new",{"id":"m1","content":"Oi","reactions":[{"emoji":"x"}]}])",
                           R"(2/chat,7["typing",{"a":[1,2.0,"3"]}])", R"(31[{"ok":true,"data":[]}])",
                           R"(0{"sid":"abc"})", R"(4{"message":"unauthorized","data":{"code":"unauthorized"}})", "1"},
                 .textTokens = {"null", "[", "]", "{", "}", "\"", "\\", ",", ":", "[[[[", "{\"a\":", "/", "9",
                                "\"\\ud800\"", "\xff"},
                 .deepPrefix = R"(2["message:new",)",
                 .deepSuffix = "]",
                 .randomSeed = 20240503},
                feed);
}

}  // namespace
}  // namespace trivalo::network
