/*
 * Drives the camera control against a fake lifecycle whose switches stay open until the test
 * answers them. Binding copies availability, facing and preview renderer into the published state,
 * and a registered listener keeps that state in step with the preview. A switch shows as in
 * progress until its future completes, and then the lifecycle's facing has to agree with the
 * answer. Because the test decides when an answer arrives, it can rebind, dispose or change the
 * preview in between.
 */
#include "features/calls/data/call_local_video_camera_controller.h"

#include "calls_audio_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::settle;
using Facing = CallLocalVideoCameraFacing;
using State = CallLocalVideoCameraState;

// The call's local video resources as far as the control reads them; each switch is held until
// the test answers it.
class FakeLifecycle final : public detail::CallLocalVideoCameraLifecycle {
public:
    bool isCameraSwitchAvailable() const override { return available; }
    std::optional<Facing> cameraFacing() const override { return facing; }
    // Each call adds a completer, so the size of switches counts the requests that got this far
    // and back() belongs to the latest one.
    async::Future<Facing> switchCamera() override {
        switches.emplace_back();
        return switches.back().future();
    }
    detail::CallLocalVideoRendererSnapshot previewSnapshot() const override { return snapshot; }
    std::int64_t addListener(std::function<void()> listener) override {
        listeners.emplace(++lastId, std::move(listener));
        return lastId;
    }
    void removeListener(std::int64_t id) override { listeners.erase(id); }

    // The snapshot is stored before the listeners run, since they read it back through
    // previewSnapshot. The loop walks a copy because a listener may remove itself, which would
    // invalidate the iterator of the live map.
    void publishPreview(bool attached, quorvel::RTCVideoRenderer* renderer) {
        snapshot = {attached, renderer};
        const auto copy = listeners;
        for (const auto& [id, listener] : copy) listener();
    }

    bool available = true;
    std::optional<Facing> facing = Facing::front;
    detail::CallLocalVideoRendererSnapshot snapshot;
    std::map<std::int64_t, std::function<void()>> listeners;
    std::vector<async::Completer<Facing>> switches;
    std::int64_t lastId = 0;
};

class LocalVideoCameraControllerTest : public ::testing::Test {
protected:
    // Switches left open are failed so that no waiter outlives the test; those already answered
    // are skipped, and the pump lets the waiters finish.
    void TearDown() override {
        for (auto& pending : lifecycle->switches) {
            if (!pending.isCompleted()) pending.completeError(std::make_exception_ptr(Exception(QStringLiteral("gone"))));
        }
        clock.pump();
    }

    // Suits futures that can end without further help from the test; a switch still waiting for
    // its completer has to be kept with settle and answered first.
    template <class T>
    QString settled(async::Future<T> future) {
        auto outcome = settle(std::move(future));
        clock.pump();
        return outcome->text();
    }

    // Builds the expected state for "call-1", the id the tests bind.
    State state(std::optional<Facing> facing, quorvel::RTCVideoRenderer* renderer, bool switching,
                bool available = true) {
        return State{QStringLiteral("call-1"), available, facing, renderer, switching};
    }

public:
    // These members are public because the overtake lambdas below reach them through a reference
    // to this base fixture, which protected access would not allow from a derived test class.
    async::FakeClock clock;
    std::shared_ptr<FakeLifecycle> lifecycle = std::make_shared<FakeLifecycle>();
    std::unique_ptr<CallLocalVideoCameraController> controller = std::make_unique<CallLocalVideoCameraController>();
    quorvel::RTCVideoRenderer preview;
    quorvel::RTCVideoRenderer otherPreview;
};

const QString disposedText = "CallLocalVideoCameraControlFailure(disposed): Controle de camera encerrado.";
const QString unavailableText =
    "CallLocalVideoCameraControlFailure(unavailable): Troca de camera indisponivel para esta chamada.";
const QString operationText = "CallLocalVideoCameraControlFailure(operation): Nao foi possivel trocar a camera local.";

TEST_F(LocalVideoCameraControllerTest, BindingShowsTheLifecycleAndFollowsItsPreview) {
    // Set before the bind, which has to show the renderer without waiting for a listener call.
    lifecycle->snapshot = {true, &preview};
    controller->bind(QStringLiteral("call-1"), lifecycle);
    EXPECT_EQ(controller->state(), state(Facing::front, &preview, false));
    EXPECT_EQ(lifecycle->listeners.size(), 1u);
    controller->bind(QStringLiteral("call-1"), lifecycle);  // the same pair: nothing
    EXPECT_EQ(lifecycle->listeners.size(), 1u);

    // A detached preview hides its renderer: the pointer is still passed in, yet the state shows
    // null.
    lifecycle->publishPreview(false, &preview);
    EXPECT_EQ(controller->state(), state(Facing::front, nullptr, false));
    // Changing the flag notifies nobody; the next preview publication picks it up. The facing then
    // disappears from the state although the lifecycle still says front.
    lifecycle->available = false;
    lifecycle->publishPreview(true, &otherPreview);
    EXPECT_EQ(controller->state(), state(std::nullopt, &otherPreview, false, false));
    EXPECT_EQ(settled(controller->switchCamera(QStringLiteral("call-1"))), unavailableText);

    auto other = std::make_shared<FakeLifecycle>();
    controller->unbind(other);  // not the bound one
    EXPECT_EQ(controller->state().callId, "call-1");
    // Unbinding the current lifecycle removes its listener and returns to the default state.
    controller->unbind(lifecycle);
    EXPECT_EQ(controller->state(), State{});
    EXPECT_TRUE(lifecycle->listeners.empty());

    EXPECT_THROW(controller->bind(QStringLiteral("  "), lifecycle), CallLocalVideoCameraControlFailure);
    controller->dispose();
    try {
        controller->bind(QStringLiteral("call-1"), lifecycle);
        ADD_FAILURE() << "a disposed control was bound";
    } catch (const CallLocalVideoCameraControlFailure& failure) {
        EXPECT_EQ(failure.toString(), disposedText);
    }
    EXPECT_EQ(settled(controller->switchCamera(QStringLiteral("call-1"))), disposedText);
}

TEST_F(LocalVideoCameraControllerTest, ASwitchPublishesItsProgressAndItsOutcome) {
    lifecycle->snapshot = {true, &preview};
    controller->bind(QStringLiteral("call-1"), lifecycle);
    // Refused before the lifecycle is asked: the first case below still expects exactly one
    // switch.
    EXPECT_EQ(settled(controller->switchCamera(QStringLiteral("call-2"))), unavailableText);

    struct Case {
        const char* name;
        std::optional<Facing> answer;  // none: the switch fails
        std::optional<Facing> lifecycleFacing;
        QString result;
        State after;
    };
    // The cases share one controller, so each starts from the facing the previous one left. In the
    // second, the answer is front while the lifecycle says back, so the switch fails and the state
    // keeps back.
    const std::vector<Case> cases = {
        {"to the back", Facing::back, Facing::back, "ok", state(Facing::back, &preview, false)},
        {"facing not confirmed", Facing::front, Facing::back, operationText, state(Facing::back, &preview, false)},
        {"the switch fails", std::nullopt, Facing::back, operationText, state(Facing::back, &preview, false)},
        {"to the front", Facing::front, Facing::front, "ok", state(Facing::front, &preview, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = controller->state();
        auto first = settle(controller->switchCamera(QStringLiteral("call-1")));
        // Asked while the first switch is open, so it joins it: two requests share one lifecycle
        // call and one result.
        auto joined = settle(controller->switchCamera(QStringLiteral("call-1")));
        // The progress shows before the clock is pumped, with the facing still the old one.
        EXPECT_EQ(controller->state(), state(before.facing, &preview, true));
        ASSERT_FALSE(lifecycle->switches.empty());
        // The position in the table gives the expected number of calls; the third case, at index
        // 2, expects 3.
        EXPECT_EQ(lifecycle->switches.size(), static_cast<std::size_t>(&c - cases.data() + 1));
        // Has to be set before the pump, because the outcome is judged against the facing the
        // lifecycle reports by then.
        lifecycle->facing = c.lifecycleFacing;
        if (c.answer) {
            lifecycle->switches.back().complete(*c.answer);
        } else {
            lifecycle->switches.back().completeError(std::make_exception_ptr(Exception(QStringLiteral("engine"))));
        }
        clock.pump();
        EXPECT_EQ(first->text(), c.result);
        EXPECT_EQ(joined->text(), c.result);
        EXPECT_EQ(controller->state(), c.after);
    }
}

TEST_F(LocalVideoCameraControllerTest, ASwitchOvertakenByTheScreenOrTheBindingPublishesNothing) {
    struct Case {
        const char* name;
        std::function<void(LocalVideoCameraControllerTest&)> overtake;
        QString result;
        bool switchingShown;  // a disposed control publishes nothing more at all
    };
    // With a new renderer the switch itself still succeeds, but its outcome is not published.
    // Unbinding and disposal turn the result into their own failure.
    const std::vector<Case> cases = {
        {"the preview renderer changes",
         [](LocalVideoCameraControllerTest& t) { t.lifecycle->publishPreview(true, &t.otherPreview); }, "ok", false},
        {"unbound", [](LocalVideoCameraControllerTest& t) { t.controller->unbind(t.lifecycle); }, unavailableText,
         false},
        {"disposed", [](LocalVideoCameraControllerTest& t) { t.controller->dispose(); }, disposedText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new pair, since a disposed controller refuses to be bound again.
        lifecycle = std::make_shared<FakeLifecycle>();
        lifecycle->snapshot = {true, &preview};
        controller = std::make_unique<CallLocalVideoCameraController>();
        controller->bind(QStringLiteral("call-1"), lifecycle);
        auto switched = settle(controller->switchCamera(QStringLiteral("call-1")));
        c.overtake(*this);
        // Taken after the interruption and before the answer, so the last comparison isolates what
        // the late answer changes.
        const auto overtaken = controller->state();
        EXPECT_EQ(overtaken.switching, c.switchingShown);
        // Back differs from the facing bound at the start, so a late publication would show up in
        // the final state.
        lifecycle->facing = Facing::back;
        lifecycle->switches.back().complete(Facing::back);
        clock.pump();
        EXPECT_EQ(switched->text(), c.result);
        EXPECT_EQ(controller->state(), overtaken);
    }
}

}  // namespace
}  // namespace trivalo::calls
