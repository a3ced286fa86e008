/*
 * Runs the panel of one call page against a real screen runtime whose transport, signal
 * connection, capture sources and peer factory are scripted. show() creates and presents a
 * controller and answers its first read with a chosen server state; after that the test reads the
 * panel's facts or starts an operation and answers the event it sent. Operations are coroutines
 * that move only when the fake clock is pumped or an answer arrives, so a test can look at them
 * while they are still waiting. The panel stays the same while controllers are swapped beneath it.
 */
#include "features/calls/presentation/screen_share/call_screen_runtime_panel.h"

#include "../application/call_screen_control_script.h"
#include "../data/fake_call_screen_signal_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using Status = CallScreenShareStatus;
using Kind = CallScreenSourceKind;

using testing::kCall;
using testing::kMe;
using testing::kPeer;
// Has to differ from kCall, or the page's panel would take the other call's controller for its
// own.
const QString kOtherCall = QStringLiteral("76543210fedcba9876543210");

// Users, revision and generation are the same for every id, so two contexts differ by their call
// alone.
CallScreenContext contextOf(const QString& callId) {
    return CallScreenContext(callId, kMe, kPeer, testing::kCallRevision, testing::kPeerGeneration);
}

// The defaults describe this user sharing a window without audio, and a case names only what
// differs. {.mine = false, .audio = true} is the peer's window with system audio.
struct ShareOf {
    bool mine = true;
    Kind kind = Kind::window;
    bool audio = false;
};

// The server's state for `callId` (the script's states are all of one call) in its wire form.
Json stateOf(const QString& callId, Status status, ShareOf of = {}) {
    CallScreenState state{contextOf(callId), status == Status::idle ? 0 : 1, status, std::nullopt};
    // An idle state carries no share at all; any other status gets one, with the two users swapped
    // when mine is false.
    if (status != Status::idle) {
        // Times count from the clock's fixed default start, not from its current time. The share's
        // last instant is 30,000 ms after that, so a state built once the clock has moved has less
        // time left.
        const std::int64_t start = async::FakeClock::defaultStart().toMSecsSinceEpoch();
        state.share = CallScreenShare{QString::fromLatin1(testing::kShare),
                                      of.mine ? kMe : kPeer,
                                      of.mine ? kPeer : kMe,
                                      of.kind,
                                      of.audio,
                                      Instant::fromMillisecondsSinceEpoch(start),
                                      Instant::fromMillisecondsSinceEpoch(start + 30'000)};
    }
    return state.toJson();
}

// Runs one panel operation to its end; the failure code it threw, "" when it succeeded.
template<class T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<std::optional<QString>> outcome) {
    // The outcome stays without a value while the task runs, which lets a test tell "still
    // waiting" from "succeeded". The shared pointer is a by-value parameter, so it lives in the
    // coroutine frame for as long as the task needs it.
    try {
        co_await std::move(task);
        *outcome = QString();
    } catch (const CallScreenFailure& failure) {
        *outcome = failure.code();
    } catch (...) {
        *outcome = QStringLiteral("other failure");
    }
}

// A real screen runtime over a scripted connection and catalogue, with the panel of one call page.
class CallScreenRuntimePanelTest : public ::testing::Test, public testing::ScreenControlScript {
protected:
    void SetUp() override {
        CallScreenCaptureEngine engine;
        // The requested types are ignored, so both sources are offered whatever is asked for,
        // always in this order.
        engine.listSources = [](std::vector<quorvel::SourceType>) -> QCoro::Task<std::vector<quorvel::DesktopSourcePtr>> {
            co_return std::vector<quorvel::DesktopSourcePtr>{
                std::make_shared<quorvel::DesktopCapturerSourceNative>(QStringLiteral("screen:0"), QStringLiteral("Monitor 1"),
                                                                       quorvel::SourceType::Screen, std::nullopt),
                std::make_shared<quorvel::DesktopCapturerSourceNative>(QStringLiteral("window:7"), QStringLiteral("Editor"),
                                                                       quorvel::SourceType::Window, std::nullopt)};
        };
        runtime = CallScreenRuntimeController::create({
            .realtimeTransport = transport,
            .signalTransport = signalConnection,
            // No share of these tests gets as far as a peer.
            .peerFactory = [](const CallScreenState&, std::function<bool()>, std::shared_ptr<CallScreenCaptureRequest>) {
                return async::Future<std::shared_ptr<QuorvelCallScreenPeer>>::failed(std::make_exception_ptr(
                    CallScreenFailure(QString::fromLatin1(callScreenCodes::endpointInvalidated))));
            },
            .clock = &clock,
            .catalog = CallScreenCaptureCatalog::create(std::move(engine)),
        });
        // Bound to kCall for the whole test, whichever controllers the runtime presents later.
        panel = std::make_unique<CallScreenRuntimePanel>(runtime, kCall);
        // The connection ends with the panel, its sender, and TearDown destroys that first, so the
        // counter isn't touched during the rest of the teardown.
        QObject::connect(panel.get(), &CallScreenPanelRuntime::changed, [this] { ++changes; });
    }

    // All controllers are invalidated before the waiting calls are ended, so whatever resumes then
    // meets controllers that are invalid but not yet disposed. The final pump runs what is left
    // while the fixture's members still exist.
    void TearDown() override {
        panel.reset();
        for (const auto& controllers : made) controllers->invalidate();
        endWaiting();
        for (const auto& controllers : made) controllers->dispose();
        runtime->dispose();
        clock.pump();
    }

    // A controller for `callId`, shown by the runtime and reconciled to `state`.
    CallScreenSharingController* show(const QString& callId, Json state) {
        // present() below gets a bare pointer, so this list is what keeps each controller alive
        // until TearDown, even after another one has replaced it.
        made.push_back(runtime->create(contextOf(callId), [] { return true; }));
        runtime->present(made.back().get());
        made.back()->refresh();
        answer("call:screen:get", testing::accepted(std::move(state)));
        return made.back()->sharing();
    }

    // Holds the whole history since SetUp, the reads made by show() included, so tests compare it
    // before and after or look at its last entry.
    QStringList sentEvents() const {
        QStringList events;
        for (const auto& sentEvent : transport->emits) events << sentEvent.event;
        return events;
    }

    // The code a started panel operation ends with, once the connection has heard it.
    template<class T>
    std::shared_ptr<std::optional<QString>> start(QCoro::Task<T> task) {
        auto outcome = std::make_shared<std::optional<QString>>();
        // A QCoro task starts at once and goes on after its Task object is dropped, so the outcome
        // can still be filled in long after this method has returned.
        settle(std::move(task), outcome);
        clock.pump();
        return outcome;
    }

    std::shared_ptr<testing::FakeCallScreenSignalConnection> signalConnection =
        std::make_shared<testing::FakeCallScreenSignalConnection>();
    std::shared_ptr<CallScreenRuntimeController> runtime;
    std::vector<std::shared_ptr<CallScreenBoundControllers>> made;
    std::unique_ptr<CallScreenRuntimePanel> panel;
    // Compared before and after a step, never with an exact number, so a step may signal more than
    // once.
    int changes = 0;
};

TEST_F(CallScreenRuntimePanelTest, TheShownControllerOfThePagesCallIsReadAsItIs) {
    struct Case {
        const char* name;
        Json state;
        std::function<void(const CallScreenPanelFacts&)> check;
        // How long the state is held before it is read.
        std::chrono::seconds held = 0s;
    };
    // All rows run against one panel, and each gets a new controller. The order counts, because
    // the last row moves the clock for good.
    const std::vector<Case> cases = {
        {"idle: a share can be offered", stateOf(kCall, Status::idle),
         [](const CallScreenPanelFacts& f) {
             EXPECT_EQ(f.status, CallScreenPanelStatus::Idle);
             EXPECT_TRUE(f.canRequest);
             EXPECT_TRUE(f.canInspectSources);
             EXPECT_FALSE(f.canStop || f.canRespond || f.target);
         }},
        {"the peer's invitation with system audio", stateOf(kCall, Status::pending, {.mine = false, .audio = true}),
         [](const CallScreenPanelFacts& f) {
             EXPECT_EQ(f.status, CallScreenPanelStatus::Pending);
             EXPECT_TRUE(f.target);
             EXPECT_TRUE(f.canRespond);
             EXPECT_TRUE(f.systemAudio);
             EXPECT_EQ(f.sourceKind, Kind::window);
             EXPECT_FALSE(f.canRequest || f.canStop);
         }},
        {"this device's invitation of a display", stateOf(kCall, Status::pending, {.kind = Kind::display}),
         [](const CallScreenPanelFacts& f) {
             EXPECT_FALSE(f.target);
             EXPECT_TRUE(f.canStop);
             EXPECT_FALSE(f.canRespond);
             EXPECT_EQ(f.sourceKind, Kind::display);
         }},
        {"a share that ended", stateOf(kCall, Status::stopped),
         [](const CallScreenPanelFacts& f) { EXPECT_EQ(f.status, CallScreenPanelStatus::Stopped); }},
        // Last: its expiry sends a background read that stays unanswered.
        {"an invitation past its deadline", stateOf(kCall, Status::pending, {.mine = false}),
         [](const CallScreenPanelFacts& f) {
             EXPECT_TRUE(f.inviteExpired);
             EXPECT_FALSE(f.canRespond);
         },
         31s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(kCall, c.state);
        // Zero for every row but the last. There, 31 s passes the 30 s deadline while the server's
        // state still says pending, so the expiry has to come from the clock and not from an
        // answer.
        clock.advance(c.held);
        const CallScreenPanelFacts facts = panel->facts();
        // These hold for every row, ended and expired shares included: no peer is ever made here,
        // so there is no frame, no renderer and no failure.
        EXPECT_TRUE(facts.presented());
        EXPECT_TRUE(facts.consentActive);
        EXPECT_FALSE(facts.frameVisible || facts.frameFailed || facts.expanded || facts.firstFrameOverdue);
        EXPECT_FALSE(facts.failureCode.has_value());
        c.check(facts);
        EXPECT_EQ(panel->renderer(), nullptr);
    }
}

// The runtime is the session's: while it shows another call's share the page sees nothing of it
// and can neither drive nor stop it.
TEST_F(CallScreenRuntimePanelTest, AnotherCallsControllerIsNeitherShownNorDriven) {
    show(kOtherCall, stateOf(kOtherCall, Status::pending, {.mine = false}));
    // Makes sure something is presented, so the empty facts below come from the call not matching
    // and not from an idle runtime.
    ASSERT_TRUE(runtime->presentedController());
    EXPECT_FALSE(panel->facts().presented());
    const QStringList before = sentEvents();
    // Wrapped in functions so that each operation starts inside its own trace and not while the
    // list is built.
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<std::optional<QString>>()>>> operations = {
        {"accept", [&] { return start(panel->accept()); }},
        {"decline", [&] { return start(panel->decline()); }},
        {"stop", [&] { return start(panel->stop()); }},
        {"refresh", [&] { return start(panel->refresh()); }},
        {"synchronize", [&] { return start(panel->synchronize()); }},
        {"request", [&] { return start(panel->request({QStringLiteral("window:7"), QStringLiteral("Editor"), Kind::window})); }},
        {"list", [&] { return start(panel->listSources()); }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        // An operation that was still waiting would have no value and fail this comparison, so
        // each must be refused without any answer from the server.
        EXPECT_EQ(*run(), QString::fromLatin1(callScreenCodes::controlUnavailable));
    }
    // The refusals are local: not one of the seven operations put an event on the connection.
    EXPECT_EQ(sentEvents(), before);
    // Gives no outcome to compare, so its lack of effect is read from the runtime.
    panel->showScreen();
    EXPECT_FALSE(runtime->expanded());

    // The same runtime read by that call's own page.
    CallScreenRuntimePanel other(runtime, kOtherCall);
    // Same runtime and same controller, so the call id alone decides what a panel sees. This panel
    // was made after the controller was presented and must read it without waiting for a change.
    EXPECT_TRUE(other.facts().presented());
    EXPECT_TRUE(other.facts().canRespond);
}

TEST_F(CallScreenRuntimePanelTest, EachShownControllerIsToldApartAndItsAnswersReachIt) {
    show(kCall, stateOf(kCall, Status::pending, {.mine = false}));
    const std::uint64_t first = panel->facts().controller;
    EXPECT_NE(first, 0u);
    // A second read must give the same number; it may change only with the controller.
    EXPECT_EQ(panel->facts().controller, first);
    EXPECT_GT(changes, 0);

    const auto accepted = start(panel->accept());
    EXPECT_EQ(sentEvents().back(), QStringLiteral("call:screen:accept"));
    // accept() waits for the server's reply and doesn't finish when its event is sent.
    EXPECT_FALSE(accepted->has_value());
    // A declined state in reply still lets the operation succeed, since the request itself was
    // accepted, and leaves no active share that would need a peer.
    answer("call:screen:accept", testing::accepted(stateOf(kCall, Status::declined, {.mine = false})));
    EXPECT_EQ(*accepted, QString());

    show(kCall, stateOf(kCall, Status::idle));
    EXPECT_NE(panel->facts().controller, first);
    EXPECT_NE(panel->facts().controller, 0u);

    const int before = changes;
    runtime->present(static_cast<CallScreenBoundControllers*>(nullptr));
    // Taking the controller away must be signalled too, or a page would go on showing the old
    // facts.
    EXPECT_GT(changes, before);
    EXPECT_FALSE(panel->facts().presented());
}

TEST_F(CallScreenRuntimePanelTest, TheShareActionListsAndRequestsThroughTheRuntime) {
    show(kCall, stateOf(kCall, Status::idle));
    auto listed = std::make_shared<std::vector<CallScreenCaptureSelection>>();
    // The lambda captures nothing on purpose: its arguments are kept in the coroutine frame, while
    // captures would sit in the lambda object. The panel is passed by reference and must outlive
    // the task.
    const auto list = [](CallScreenRuntimePanel& on, std::shared_ptr<std::vector<CallScreenCaptureSelection>> into)
        -> QCoro::Task<void> { *into = co_await on.listSources(); };
    list(*panel, listed);
    clock.pump();
    ASSERT_EQ(listed->size(), 2u);
    // A screen source becomes a display, and the comparison also covers the audio flag, which
    // stays at its default until withSystemAudio() sets it below.
    EXPECT_EQ(listed->at(0), (CallScreenCaptureSelection{QStringLiteral("screen:0"), QStringLiteral("Monitor 1"), Kind::display}));
    EXPECT_EQ(listed->at(1).kind, Kind::window);

    const auto requested = start(panel->request(listed->at(1).withSystemAudio(true)));
    ASSERT_EQ(sentEvents().back(), QStringLiteral("call:screen:request"));
    // Refers into the transport's own record, so it is read before answer() lets the runtime go
    // on.
    const Json& payload = transport->emits.back().payload;
    EXPECT_EQ(payload.at("sourceKind"), "window");
    EXPECT_EQ(payload.at("includeSystemAudio"), true);
    EXPECT_EQ(payload.at("callId"), kCall.toStdString());
    answer("call:screen:request", testing::accepted(stateOf(kCall, Status::pending, {.kind = Kind::window, .audio = true})));
    EXPECT_EQ(*requested, QString());
    // The pending share in the reply is this user's own, so it can be withdrawn before the peer
    // has answered.
    EXPECT_TRUE(panel->facts().canStop);
}

}  // namespace
}  // namespace trivalo::calls
