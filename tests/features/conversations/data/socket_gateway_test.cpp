/*
 * Checks a gateway that has no server behind it: sends complete without an acknowledgement, and
 * its streams carry no events and end at dispose. Callbacks run when the fake clock is pumped, so
 * the test pumps before it looks at results.
 */
#include "features/conversations/data/socket_gateway.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

// The local-mode gateway: a send is answered with no acknowledgement, and its streams only end.
TEST(SocketGatewayTest, SendsAreAnsweredWithNothingAndStreamsOnlyEndAtDispose) {
    async::FakeClock clock;
    SocketGateway gateway;

    // The outer optional tells whether the callback ran, the inner one whether it brought an
    // acknowledgement.
    std::optional<std::optional<formatting::Json>> answer;
    gateway.send({{"conversationId", "c"}, {"clientId", "k"}, {"content", "oi"}})
        .then([&](const std::optional<formatting::Json>& ack) { answer = ack; }, [](std::exception_ptr) {});
    bool typingDone = false;
    gateway.sendTyping(QStringLiteral("c")).then([&] { typingDone = true; }, [](std::exception_ptr) {});

    int events = 0;
    int ended = 0;
    auto messages = gateway.messages().listen([&](const formatting::Json&) { ++events; }, nullptr, [&] { ++ended; });
    auto connected = gateway.connected().listen([&](const std::monostate&) { ++events; }, nullptr, [&] { ++ended; });
    clock.pump();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(typingDone);
    EXPECT_EQ(ended, 0);

    gateway.dispose();
    // Disposing twice must be harmless: two listeners give two endings, not four.
    gateway.dispose();
    clock.pump();
    EXPECT_EQ(events, 0);
    EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace trivalo::conversations
