/*
 * Checks what HostEventStream does with events around the arrival and departure of a listener,
 * with the host side of an in-process link sending and the app side listening. Both tests send
 * before anyone listens, then subscribe through an EventChannel of the same name and compare what
 * arrived, in order. Messages cross the link in later turns, so pumpTurns() stands between an
 * action and the check of its effect.
 */
#include "quorvel_engine/host_event_stream.h"

#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace trivalo::quorvel_engine {
namespace {

using platform::EncodableValue;

QStringList texts(const std::vector<EncodableValue>& events) {
    QStringList list;
    for (const auto& event : events) list << event.get<QString>();
    return list;
}

// The app learns a channel's name from a reply or an event and listens a turn later, while the
// engine may already be reporting on it.
TEST(HostEventStreamTest, KeepsWhatCameBeforeTheFirstListenerAndDropsWhatComesAfterItLeft) {
    platform::LocalChannelLink link;
    auto stream = std::make_unique<HostEventStream>(link.hostSide(), QStringLiteral("Quorvel/x"));
    stream->send(QStringLiteral("early-1"));
    stream->send(QStringLiteral("early-2"));

    std::vector<EncodableValue> received;
    platform::EventChannel channel(QStringLiteral("Quorvel/x"), link.appSide());
    auto subscription = channel.listen([&](const EncodableValue& event) { received.push_back(event); });
    testing::pumpTurns();
    stream->send(QStringLiteral("live"));
    testing::pumpTurns();
    EXPECT_EQ(texts(received), (QStringList{"early-1", "early-2", "live"}));

    // The turns let the cancel reach the host before "after" is sent; otherwise the host could
    // still count a listener.
    subscription.cancel();
    testing::pumpTurns();
    stream->send(QStringLiteral("after"));
    testing::pumpTurns();
    // Buffering belongs to the time before the first listener, so this second one gets no backlog
    // and the list stays at three.
    auto again = channel.listen([&](const EncodableValue& event) { received.push_back(event); });
    testing::pumpTurns();
    EXPECT_EQ(texts(received), (QStringList{"early-1", "early-2", "live"}));

    // Gone, it no longer answers on its name.
    stream.reset();
    bool failed = false;
    auto late = channel.listen([](const EncodableValue&) {}, [&](std::exception_ptr) { failed = true; });
    testing::pumpTurns();
    EXPECT_TRUE(failed);
}

TEST(HostEventStreamTest, KeepsABoundedNumberOfEventsForAListenerThatNeverComes) {
    platform::LocalChannelLink link;
    HostEventStream stream(link.hostSide(), QStringLiteral("Quorvel/y"));
    // Ten more than fit: with a limit of N, the values 0 to N + 9 are sent and 0 to N - 1 must
    // arrive, so a full buffer keeps the oldest events and drops the newest.
    for (std::size_t i = 0; i < HostEventStream::kMaxPending + 10; ++i) stream.send(static_cast<int64_t>(i));
    std::vector<EncodableValue> received;
    platform::EventChannel channel(QStringLiteral("Quorvel/y"), link.appSide());
    auto subscription = channel.listen([&](const EncodableValue& event) { received.push_back(event); });
    testing::pumpTurns();
    ASSERT_EQ(received.size(), HostEventStream::kMaxPending);
    EXPECT_EQ(received.front(), EncodableValue(int64_t{0}));
    EXPECT_EQ(received.back(), EncodableValue(static_cast<int64_t>(HostEventStream::kMaxPending - 1)));
}

}  // namespace
}  // namespace trivalo::quorvel_engine
