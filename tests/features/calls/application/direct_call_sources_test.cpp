/*
 * Checks the three adapters through which a call peer session looks at a DirectCallController: one
 * for its runtime state, one for its lifecycle and connection, one for its media bootstrap. The
 * tests start a controller from a ControllerRig, wrap it in a source, feed events through the rig
 * or through streams of their own, and pump the fake clock before they read counters or snapshots.
 * The sources have two faces that must agree: a callback that says something changed, and a
 * snapshot read on demand. Disposal, deletion and cancellation are covered as closely as ordinary
 * changes.
 */
#include "features/calls/application/direct_call_sources.h"

#include "call_source_fakes.h"
#include "features/conversations/data/realtime_fake_socket.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::calls {
namespace {

using namespace testing;
using Feeds = DirectCallControllerLifecycleSource::Feeds;

// What the controller publishes for a payload that is not a call event at all.
constexpr auto malformed = [] { return Json{{"unexpected", true}}; };

template <class T>
std::shared_ptr<std::optional<T>> run(QCoro::Task<T> task) {
    // The callbacks can run long after this function has returned, so they share ownership of the
    // slot with the caller.
    auto result = std::make_shared<std::optional<T>>();
    // A task that throws leaves the slot empty, just like one still pending, so a test that
    // asserts has_value() catches both. If T is itself an optional, the outer one says the task
    // finished and the inner one is its answer.
    async::toFuture(std::move(task)).then([result](const T& value) { *result = value; }, [](std::exception_ptr) {});
    return result;
}

// A stream whose listen itself fails, as a source that cannot be followed would.
class RefusingSource final : public async::StreamSource<RealtimeSignal> {
public:
    // The throw comes out of listen itself, not through the handlers, so a caller registering
    // several streams is interrupted partway.
    async::StreamSubscription listen(async::StreamHandlers<RealtimeSignal>) override {
        throw std::runtime_error("cannot follow");
    }
};

// ---- runtime source ------------------------------------------------------------------------------

TEST(DirectCallControllerRuntimeSource, CallsBackOnEveryChangeAndOnceMoreAtDisposal) {
    ControllerRig rig;
    rig.repository->active = acceptedCall(4);
    DirectCallController& controller = rig.start();
    DirectCallControllerRuntimeSource source(controller);

    // Taken before anything is listened to: the snapshot reads the controller directly and doesn't
    // depend on a subscription.
    const CallPeerSessionRuntimeSnapshot live = source.currentSnapshot();
    EXPECT_TRUE(live.sourceAvailable);
    EXPECT_EQ(live.authoritative, controller.hasAuthoritativeSnapshot());
    EXPECT_EQ(live.call, controller.state().call);
    EXPECT_EQ(live.retiredCallId, controller.retiredCallId());

    int calls = 0;
    int changes = 0;
    const std::unique_ptr<CallPeerSessionRuntimeSubscription> subscription = source.listen([&calls] { ++calls; });
    // A second counter sits directly on the controller's signal, so the source is compared with
    // the real number of changes and not with a fixed figure.
    QObject::connect(&controller, &state::ControllerBase::stateChanged, [&changes] { ++changes; });
    EXPECT_EQ(calls, 0) << "the current state is not announced";

    rig.invited.add(malformed());
    rig.clock.pump();
    ASSERT_GT(changes, 0) << "a malformed invitation is the controller's error";
    EXPECT_EQ(calls, changes);

    // Only the change counter restarts. The expected total is then the calls so far, plus the
    // changes made by the disposal, plus one for the disposal itself.
    const int before = calls;
    changes = 0;
    controller.dispose();
    // The second dispose must add nothing, otherwise the sum below would be one too high.
    controller.dispose();
    rig.clock.pump();
    EXPECT_EQ(calls, before + changes + 1) << "each change of the disposal, then the disposal itself once";
    // After disposal the snapshot equals a default-constructed one, so no call or retired id
    // lingers in it.
    EXPECT_EQ(source.currentSnapshot(), CallPeerSessionRuntimeSnapshot{});

    const async::Future<void> cancelled = subscription->cancel();
    EXPECT_TRUE(cancelled.isCompleted());
    // Cancelling twice is allowed, and the future is already completed both times, so an owner
    // never has to wait for it.
    EXPECT_TRUE(subscription->cancel().isCompleted());
}

TEST(DirectCallControllerRuntimeSource, ACancelledListenerHearsNothingMore) {
    ControllerRig rig;
    DirectCallController& controller = rig.start();
    DirectCallControllerRuntimeSource source(controller);
    int calls = 0;
    std::unique_ptr<CallPeerSessionRuntimeSubscription> subscription = source.listen([&calls] { ++calls; });
    // Cancelled before either kind of event, so the zero below covers both the state change and
    // the disposal callback.
    EXPECT_TRUE(subscription->cancel().isCompleted());

    rig.invited.add(malformed());
    rig.clock.pump();
    controller.dispose();
    rig.clock.pump();
    EXPECT_EQ(calls, 0);

    // A controller that is gone altogether reads as disposed.
    rig.controller.reset();
    // The source outlives the controller here, so it has to notice the deletion instead of reading
    // through a stale reference.
    EXPECT_EQ(source.currentSnapshot(), CallPeerSessionRuntimeSnapshot{});
    EXPECT_TRUE(subscription->cancel().isCompleted());
}

// ---- lifecycle source ----------------------------------------------------------------------------

struct TestFeeds {
    // Each followed stream is a separate controller, which lets a test end or fail one of them
    // while the others go on.
    async::StreamController<RealtimeSignal> states;
    async::StreamController<Json> invited;
    async::StreamController<Json> updated;
    async::StreamController<RealtimeSignal> connected;
    async::StreamController<RealtimeSignal> disconnected;

    Feeds feeds() const {
        // The order must match the fields of Feeds. Three of these streams carry RealtimeSignal
        // and two carry Json, so a swap within either group would still compile.
        return {states.stream(), invited.stream(), updated.stream(), connected.stream(), disconnected.stream()};
    }
};

// The running count tells the story: 0 after the call events, 3 after three signals, 4 when the
// first call stream ends, still 4 through the second end and a late failure, then 5 and 6 for the
// failure and the end of the controller's state stream.
TEST(DirectCallControllerLifecycleSource, EndsAndFailuresOfTheFollowedStreamsStickAndAreAnnouncedOnce) {
    ControllerRig rig;
    DirectCallController& controller = rig.start();
    const auto realtime = idleRealtime(rig.clock);
    TestFeeds streams;
    DirectCallControllerLifecycleSource source(controller, realtime, streams.feeds());

    const CallPeerSessionLifecycleSnapshot first = source.currentSnapshot();
    EXPECT_TRUE(first.sourceAvailable);
    EXPECT_FALSE(first.realtimeConnected);
    EXPECT_FALSE(first.protocolInconsistent);
    EXPECT_EQ(first.sessionGeneration, 7);
    EXPECT_EQ(first.authoritative, controller.hasAuthoritativeSnapshot());

    int calls = 0;
    const auto subscription = source.listen([&calls] { ++calls; });
    streams.invited.add(Json::object());
    streams.updated.add(Json::object());
    rig.clock.pump();
    EXPECT_EQ(calls, 0) << "the call events themselves are the controller's";

    // A connect, a drop and a controller state each call back once, which makes three.
    streams.connected.add({});
    streams.disconnected.add({});
    streams.states.add({});
    rig.clock.pump();
    EXPECT_EQ(calls, 3);

    // "call:updated" ends: unavailable from then on, announced once even when "call:invited" ends too.
    streams.updated.close();
    // The end of a stream is seen through its handler, so the clock is pumped before the flag and
    // the count are read.
    rig.clock.pump();
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(source.realtimeStreamClosed());
    EXPECT_FALSE(source.currentSnapshot().sourceAvailable);
    // The source is already unavailable by now, so this second end changes nothing a listener
    // could see.
    streams.invited.close();
    rig.clock.pump();
    EXPECT_EQ(calls, 4);
    // An end and a failure are kept apart: ending a call stream removes availability but doesn't
    // make the protocol inconsistent.
    EXPECT_FALSE(source.currentSnapshot().protocolInconsistent);

    // A failure after the end is recorded but not announced again.
    streams.connected.addError(std::make_exception_ptr(std::runtime_error("lost")));
    rig.clock.pump();
    EXPECT_TRUE(source.realtimeStreamFailed());
    EXPECT_EQ(calls, 4);

    // The controller's state stream failing makes the picture inconsistent.
    streams.states.addError(std::make_exception_ptr(std::runtime_error("broken")));
    rig.clock.pump();
    EXPECT_TRUE(source.controllerStreamFailed());
    EXPECT_TRUE(source.currentSnapshot().protocolInconsistent);
    EXPECT_EQ(calls, 5);
    // The state stream keeps its own failed and closed marks. Its earlier failure doesn't swallow
    // this end, so the count goes from 5 to 6.
    streams.states.close();
    rig.clock.pump();
    EXPECT_TRUE(source.controllerStreamClosed());
    EXPECT_EQ(calls, 6);
}

TEST(DirectCallControllerLifecycleSource, AControllerStateStreamErrorAloneReportsInconsistency) {
    ControllerRig rig;
    DirectCallController& controller = rig.start();
    TestFeeds streams;
    DirectCallControllerLifecycleSource source(controller, idleRealtime(rig.clock), streams.feeds());
    int calls = 0;
    const auto subscription = source.listen([&calls] { ++calls; });
    // No other stream has ended or failed in this test, so the inconsistency can come from this
    // error alone.
    streams.states.addError(std::make_exception_ptr(std::runtime_error("broken")));
    rig.clock.pump();
    EXPECT_EQ(calls, 1);
    const CallPeerSessionLifecycleSnapshot snapshot = source.currentSnapshot();
    EXPECT_TRUE(snapshot.protocolInconsistent);
    EXPECT_TRUE(snapshot.sourceAvailable) << "a failure is not an end";
}

TEST(DirectCallControllerLifecycleSource, FollowsTheControllerAndTheConnectionItIsGiven) {
    ControllerRig rig;
    DirectCallController& controller = rig.start();
    const auto realtime = idleRealtime(rig.clock);
    // Without explicit feeds the source takes its streams from the controller and the connection
    // themselves, so this test covers that wiring.
    DirectCallControllerLifecycleSource source(controller, realtime);
    int calls = 0;
    const auto subscription = source.listen([&calls] { ++calls; });

    // The controller's invalid-response error makes the picture inconsistent.
    rig.invited.add(malformed());
    rig.clock.pump();
    // How many states one bad invitation produces is up to the controller, so any positive count
    // will do.
    EXPECT_GT(calls, 0);
    // This has to be an assertion that stops the test, because the next line dereferences the
    // error.
    ASSERT_TRUE(controller.state().error);
    EXPECT_EQ(controller.state().error->kind(), DirectCallErrorKind::invalidResponse);
    EXPECT_TRUE(source.currentSnapshot().protocolInconsistent);

    // The connection's end closes its call streams: unavailable, announced once.
    calls = 0;
    realtime->dispose();
    rig.clock.pump();
    // Several streams end together here, yet the listener hears one call because the end is
    // latched the first time.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(source.realtimeStreamClosed());
    EXPECT_FALSE(source.currentSnapshot().sourceAvailable);

    // The controller's disposal: its lifecycle listener and the end of its state stream.
    calls = 0;
    controller.dispose();
    rig.clock.pump();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(source.controllerStreamClosed());
    // The session generation survives the disposal while every other field returns to its default.
    EXPECT_EQ(source.currentSnapshot(), CallPeerSessionLifecycleSnapshot{.sessionGeneration = 7});
}

// Over a live connection: its socket's state is read at each snapshot, and every connect and drop
// calls back.
TEST(DirectCallControllerLifecycleSource, ReadsTheConnectionAndHearsItsConnectsAndDrops) {
    ControllerRig rig;
    DirectCallController& controller = rig.start();
    std::vector<std::shared_ptr<conversations::testing::SocketRecord>> sockets;
    conversations::RemoteRealtimeDataSource::Dependencies d;
    d.socketUrl = QStringLiteral("ws://realtime.test/");
    // The connection gets a plain pointer to the clock. The rig is declared first and so destroyed
    // last, which keeps the pointer valid.
    d.clock = &rig.clock;
    d.socketFactory = [&sockets](const QString&, const Json&) {
        // The record is shared between this list and the fake socket, so the test can open and
        // drop a socket that the connection owns.
        sockets.push_back(std::make_shared<conversations::testing::SocketRecord>());
        return std::make_unique<conversations::testing::FakeSocket>(sockets.back());
    };
    const auto realtime = std::make_shared<conversations::RemoteRealtimeDataSource>(std::move(d));
    DirectCallControllerLifecycleSource source(controller, realtime);
    int calls = 0;
    const auto subscription = source.listen([&calls] { ++calls; });

    realtime->connect(QStringLiteral("tok"));
    // Stops the test if no socket was made, since sockets[0] is indexed below.
    ASSERT_EQ(sockets.size(), 1u);
    // Having a socket isn't being connected: the flag turns true only once the socket opens.
    EXPECT_FALSE(source.currentSnapshot().realtimeConnected);
    sockets[0]->open();
    rig.clock.flushMicrotasks();
    EXPECT_TRUE(source.currentSnapshot().realtimeConnected);
    EXPECT_EQ(calls, 1);
    sockets[0]->drop();
    rig.clock.flushMicrotasks();
    EXPECT_FALSE(source.currentSnapshot().realtimeConnected);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(source.currentSnapshot().sourceAvailable) << "a drop is not an end";
    realtime->dispose();
    rig.clock.pump();
}

TEST(DirectCallControllerLifecycleSource, CancelLetsGoOfAllSixRegistrations) {
    ControllerRig rig;
    DirectCallController& controller = rig.start();
    TestFeeds streams;
    DirectCallControllerLifecycleSource source(controller, idleRealtime(rig.clock), streams.feeds());
    int calls = 0;
    const auto subscription = source.listen([&calls] { ++calls; });
    // Five feeds and the controller's own disposal listener make up the six. The events that
    // follow touch every one except the invited stream.
    const async::Future<void> cancelled = subscription->cancel();
    EXPECT_TRUE(cancelled.isCompleted());
    EXPECT_TRUE(subscription->cancel().isCompleted());

    streams.states.add({});
    streams.connected.add({});
    streams.disconnected.add({});
    streams.updated.close();
    controller.dispose();
    rig.clock.pump();
    EXPECT_EQ(calls, 0);
    // The end wasn't even recorded, which shows the stream handler is gone and not merely muted.
    EXPECT_FALSE(source.realtimeStreamClosed());
}

TEST(DirectCallControllerLifecycleSource, AFailedRegistrationUndoesTheOnesBeforeIt) {
    ControllerRig rig;
    DirectCallController& controller = rig.start();
    TestFeeds streams;
    Feeds feeds = streams.feeds();
    // One refusing stream is put among working ones, so listen fails with other registrations
    // possibly already made.
    feeds.disconnected = async::Stream<RealtimeSignal>(std::make_shared<RefusingSource>());
    DirectCallControllerLifecycleSource source(controller, idleRealtime(rig.clock), feeds);
    int calls = 0;
    EXPECT_THROW(source.listen([&calls] { ++calls; }), std::runtime_error);

    // The exception left the caller without a subscription to cancel, so any registration still
    // alive would be counted here.
    streams.states.add({});
    streams.connected.add({});
    streams.updated.close();
    controller.dispose();
    rig.clock.pump();
    EXPECT_EQ(calls, 0);
}

// The container deletes a controller right after disposing it: a source asked to listen to it then
// reports it as it reports a disposed one, without throwing.
TEST(DirectCallControllerSources, AControllerAlreadyDeletedIsListenedToLikeADisposedOne) {
    ControllerRig rig;
    DirectCallController& controller = rig.start();
    DirectCallControllerRuntimeSource runtime(controller);
    DirectCallControllerLifecycleSource lifecycle(controller, idleRealtime(rig.clock));
    // The sources exist before the deletion but start listening after it, the order this test is
    // about.
    rig.controller.reset();

    int runtimeCalls = 0;
    std::unique_ptr<CallPeerSessionRuntimeSubscription> runtimeSubscription;
    EXPECT_NO_THROW(runtimeSubscription = runtime.listen([&runtimeCalls] { ++runtimeCalls; }));
    // The subscription must be a real object even with no controller behind it, because it is
    // cancelled through this pointer at the end.
    ASSERT_TRUE(runtimeSubscription);
    EXPECT_EQ(runtime.currentSnapshot(), CallPeerSessionRuntimeSnapshot{});

    int lifecycleCalls = 0;
    std::unique_ptr<CallPeerSessionLifecycleSubscription> lifecycleSubscription;
    EXPECT_NO_THROW(lifecycleSubscription = lifecycle.listen([&lifecycleCalls] { ++lifecycleCalls; }));
    ASSERT_TRUE(lifecycleSubscription);
    // The lifecycle listener learns of the ended state stream only when the clock runs, not from
    // within listen.
    rig.clock.pump();
    EXPECT_TRUE(lifecycle.controllerStreamClosed()) << "its state stream has ended, as a disposed one's does";
    EXPECT_EQ(lifecycleCalls, 1);
    EXPECT_EQ(lifecycle.currentSnapshot(), CallPeerSessionLifecycleSnapshot{.sessionGeneration = 7});

    EXPECT_TRUE(runtimeSubscription->cancel().isCompleted());
    EXPECT_TRUE(lifecycleSubscription->cancel().isCompleted());
    // The runtime source has no stream whose end it could report, so its listener hears nothing
    // and the empty snapshot alone tells the story.
    EXPECT_EQ(runtimeCalls, 0);
}

// ---- media bootstrap source ----------------------------------------------------------------------

TEST(DirectCallControllerMediaBootstrapSource, AnswersOnlyForTheBoundRevisionOfTheCall) {
    ControllerRig rig;
    rig.repository->active = acceptedCall(4);
    rig.media->state = audioMedia();
    DirectCallController& controller = rig.start(/*withMedia=*/true);
    ASSERT_TRUE(controller.state().call);
    ASSERT_EQ(controller.state().call->revision, 4);
    ASSERT_TRUE(controller.state().media) << "the accepted call's media state was read";

    // The source is bound to the record at revision 4, the revision the controller holds at this
    // point.
    DirectCallControllerMediaBootstrapSource bound(controller, acceptedCall(4));
    EXPECT_EQ(bound.currentBootstrap(), CallPeerMediaBootstrap{DirectCallKind::voice});
    // Bound to a record that differs in kind: not this picture.
    EXPECT_EQ(DirectCallControllerMediaBootstrapSource(controller, acceptedCall(4, DirectCallKind::video)).currentBootstrap(),
              std::nullopt);

    const auto refreshed = run(bound.refreshAfterLease([] { return true; }));
    rig.clock.pump();
    // The outer optional shows that the task finished; the double dereference below reaches the
    // bootstrap inside.
    ASSERT_TRUE(refreshed->has_value());
    EXPECT_EQ(**refreshed, CallPeerMediaBootstrap{DirectCallKind::voice});

    rig.updated.add(callEvent(acceptedCallJson(5)));
    rig.clock.pump();
    ASSERT_EQ(controller.state().call->revision, 5);
    // It is still the same source and the same controller, but 5 is not the bound 4, so the old
    // binding gets no answer.
    EXPECT_EQ(bound.currentBootstrap(), std::nullopt);

    controller.dispose();
    // Bound to the current revision on purpose: a mismatch can't explain the empty answer, only
    // the disposal can.
    EXPECT_EQ(DirectCallControllerMediaBootstrapSource(controller, acceptedCall(5)).currentBootstrap(), std::nullopt);
    const auto afterDisposal = run(bound.refreshAfterLease([] { return true; }));
    rig.clock.pump();
    // A refresh after disposal must finish normally with an empty answer. Had it thrown, run would
    // have left the slot empty and this would stop the test.
    ASSERT_TRUE(afterDisposal->has_value());
    EXPECT_EQ(**afterDisposal, std::nullopt);
}

}  // namespace
}  // namespace trivalo::calls
