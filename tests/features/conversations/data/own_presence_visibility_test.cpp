/*
 * Drives the publisher of the user's visibility wish with a fake clock and a send function that
 * records each payload. Authentication starts a publication, and its acknowledgement is then given
 * by hand: an exact echo with ok set confirms it and leads to a repeat after 30 s, while other
 * answers lead to quick retries. A disconnection or disposal makes acknowledgements still
 * outstanding count for nothing. The sequence number ties an answer to its publication and keeps
 * rising across connections.
 */
#include "features/conversations/data/own_presence_visibility.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace trivalo::conversations {
namespace {

using async::FakeClock;
using formatting::Json;
using std::chrono::milliseconds;

// One recorded send. Keeping its callback lets a test choose when to answer and with what, even
// after a later connection or the end of the publisher.
struct Emit {
    Json payload;
    PresenceVisibilityPublisher::Acknowledge acknowledge;
};

class VisibilityPublisherTest : public ::testing::Test {
protected:
    PresenceVisibilityPublisher publisher{clock, [this](const Json& payload,
                                                        PresenceVisibilityPublisher::Acknowledge acknowledge) {
                                              // Throws before recording, so a refused send leaves
                                              // no trace in emits.
                                              if (socketDown) throw std::runtime_error("disconnected");
                                              emits.push_back({payload, std::move(acknowledge)});
                                          }};

    // A confirmation has to repeat the version, sequence and wish that were sent, so it is built
    // from the payload itself.
    static Json confirmation(const Json& payload) {
        Json ack = payload;
        ack["ok"] = true;
        return ack;
    }
    void confirmLast() { emits.back().acknowledge(confirmation(emits.back().payload)); }

    FakeClock clock;
    std::vector<Emit> emits;
    bool socketDown = false;
};

TEST_F(VisibilityPublisherTest, EachConnectionPublishesTheWishWithARisingSequence) {
    publisher.authenticated();
    ASSERT_EQ(emits.size(), 1u);
    // Comparing the dumped text also fixes the order of the keys and rules out extra ones. The
    // wish is false until setVisible changes it.
    EXPECT_EQ(emits[0].payload.dump(), R"({"protocolVersion":1,"sequence":1,"visible":false})");

    publisher.disconnected();
    publisher.setVisible(true);  // kept while down, sent on the next connection
    EXPECT_EQ(emits.size(), 1u);
    publisher.authenticated();
    ASSERT_EQ(emits.size(), 2u);
    // The sequence goes on from 1 to 2 instead of starting again with the connection, although the
    // first publication was never answered.
    EXPECT_EQ(emits[1].payload.dump(), R"({"protocolVersion":1,"sequence":2,"visible":true})");
}

TEST_F(VisibilityPublisherTest, AWishChangedDuringAPublicationFollowsWhenItCompletes) {
    publisher.authenticated();
    // Sequence 1 is still unanswered, and one publication runs at a time, so the new wish is held
    // back.
    publisher.setVisible(true);
    publisher.setVisible(true);  // the same wish again changes nothing
    EXPECT_EQ(emits.size(), 1u);

    confirmLast();  // confirms the old wish; the new one goes out at once anyway
    ASSERT_EQ(emits.size(), 2u);
    EXPECT_EQ(emits[1].payload["visible"], true);
    EXPECT_EQ(emits[1].payload["sequence"], 2);
}

TEST_F(VisibilityPublisherTest, AConfirmedWishIsRepeatedEveryThirtySeconds) {
    publisher.authenticated();
    confirmLast();
    // The two steps, 29999 ms and 1 ms, pin the repeat to exactly 30000 ms.
    clock.advance(milliseconds(29999));
    EXPECT_EQ(emits.size(), 1u);
    clock.advance(milliseconds(1));
    EXPECT_EQ(emits.size(), 2u);
}

TEST_F(VisibilityPublisherTest, UnconfirmedPublicationsRetryThreeTimesThenWaitThirtySeconds) {
    publisher.authenticated();
    // Each kind of unconfirmed answer in turn; the timings are those of three quick retries.
    const std::vector<std::function<void(Emit&)>> failures = {
        [](Emit& sent) {
            // Right in everything but the sequence, which is one too low, as an answer to an
            // earlier publication would be.
            Json stale = confirmation(sent.payload);
            stale["sequence"] = sent.payload["sequence"].get<int>() - 1;
            sent.acknowledge(stale);
        },
        [](Emit& sent) {
            Json refused = sent.payload;
            refused["ok"] = false;
            sent.acknowledge(refused);
        },
        [](Emit& sent) { sent.acknowledge(std::nullopt); },
    };
    const int waits[] = {500, 1000, 2000};
    // In the first round nothing new is sent at 499 ms and the second send comes at 500 ms. The
    // next rounds do the same around 1000 and 2000 ms, so four sends are recorded at the end.
    for (int i = 0; i < 3; ++i) {
        failures[i](emits.back());
        clock.advance(milliseconds(waits[i] - 1));
        ASSERT_EQ(emits.size(), static_cast<std::size_t>(i + 1));
        clock.advance(milliseconds(1));
        ASSERT_EQ(emits.size(), static_cast<std::size_t>(i + 2));
    }
    // The fourth try gets no answer at all: its 5 s limit, then the 30 s repeat.
    clock.advance(milliseconds(5000 + 29999));
    EXPECT_EQ(emits.size(), 4u);
    clock.advance(milliseconds(1));
    EXPECT_EQ(emits.size(), 5u);
}

TEST_F(VisibilityPublisherTest, ARefusedSendIsUnconfirmedAndRetried) {
    // The exception from the send counts as an unconfirmed publication at once: there is no 5 s
    // wait for an answer, and the first retry comes after 500 ms.
    socketDown = true;
    publisher.authenticated();
    EXPECT_TRUE(emits.empty());
    EXPECT_FALSE(publisher.isPublishing());
    socketDown = false;
    clock.advance(milliseconds(500));
    EXPECT_EQ(emits.size(), 1u);
}

TEST_F(VisibilityPublisherTest, AnAcknowledgementFromAnEarlierConnectionIsIgnored) {
    publisher.authenticated();
    // A copy, because the next send may reallocate emits.
    Emit first = emits[0];
    publisher.disconnected();
    publisher.authenticated();
    ASSERT_EQ(emits.size(), 2u);
    first.acknowledge(confirmation(first.payload));
    // The late answer is a perfect confirmation of sequence 1, but sequence 2 is the one in flight
    // and still waits for its own.
    EXPECT_TRUE(publisher.isPublishing());
    confirmLast();
    EXPECT_FALSE(publisher.isPublishing());
}

TEST_F(VisibilityPublisherTest, NothingHappensAfterDispose) {
    publisher.authenticated();
    Emit pending = emits[0];
    publisher.dispose();
    pending.acknowledge(confirmation(pending.payload));
    publisher.setVisible(true);
    publisher.authenticated();
    // Long enough for the 5 s limit, the quick retries and several 30 s repeats, had any timer
    // survived.
    clock.advance(milliseconds(120000));
    EXPECT_EQ(emits.size(), 1u);
    // After dispose, setVisible doesn't even change the stored wish.
    EXPECT_FALSE(publisher.isVisible());
}

// The acknowledgement may come after the publisher is gone: it touches nothing.
TEST(VisibilityPublisherLifetimeTest, AnAcknowledgementAfterThePublisherIsGoneTouchesNothing) {
    // The callbacks capture these locals by reference, so they are declared before the publisher
    // and outlive it.
    FakeClock clock;
    std::vector<Emit> emits;
    std::vector<QString> labels;
    auto publisher = std::make_unique<PresenceVisibilityPublisher>(
        clock,
        [&](const Json& payload, PresenceVisibilityPublisher::Acknowledge acknowledge) {
            emits.push_back({payload, std::move(acknowledge)});
        },
        [&](const QString& label) { labels.push_back(label); });
    publisher->authenticated();
    ASSERT_EQ(emits.size(), 1u);
    // Destroys the publisher while emits still holds its acknowledge callback.
    publisher.reset();

    Json confirmation = emits[0].payload;
    confirmation["ok"] = true;
    emits[0].acknowledge(confirmation);
    clock.advance(milliseconds(120000));
    EXPECT_EQ(emits.size(), 1u);
    EXPECT_TRUE(labels.empty());
}

TEST(VisibilityConfirmationTest, OnlyTheExactConfirmationCounts) {
    struct Case {
        const char* acknowledgement;
        bool confirmed;
    };
    // The key order is free, as the second case shows. Each later object differs from the
    // confirmation of sequence 7 in one respect: a wrong value, a wrong type or a missing ok.
    // Types need their own check because the JSON library compares 1 and 1.0 as equal.
    const Case cases[] = {
        {R"({"protocolVersion":1,"sequence":7,"visible":true,"ok":true})", true},
        {R"({"ok":true,"visible":true,"sequence":7,"protocolVersion":1})", true},
        {R"({"protocolVersion":1,"sequence":7,"visible":false,"ok":true})", false},
        {R"({"protocolVersion":1,"sequence":6,"visible":true,"ok":true})", false},
        {R"({"protocolVersion":2,"sequence":7,"visible":true,"ok":true})", false},
        {R"({"protocolVersion":1.0,"sequence":7,"visible":true,"ok":true})", false},
        {R"({"protocolVersion":1,"sequence":"7","visible":true,"ok":true})", false},
        {R"({"protocolVersion":1,"sequence":7,"visible":true,"ok":"true"})", false},
        {R"({"protocolVersion":1,"sequence":7,"visible":true})", false},
        {R"([1,7,true,true])", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresenceVisibilityPublisher::confirms(Json::parse(c.acknowledgement), 7, true), c.confirmed)
            << c.acknowledgement;
    }
    // A missing answer is no confirmation either.
    EXPECT_FALSE(PresenceVisibilityPublisher::confirms(std::nullopt, 7, true));
}

}  // namespace
}  // namespace trivalo::conversations
