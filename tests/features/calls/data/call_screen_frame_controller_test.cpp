/*
 * Checks how the frame controller swaps renderers as streams are bound, replaced and unbound, and
 * when it hands out a view. Its factory takes one Plan from the front of `plans` for each renderer
 * made, and the renderers write their steps to one shared `log` as r1, r2 and so on. A held step
 * waits until release, which lets a test place a newer bind in the middle of an older one. Bind
 * work settles when the fake clock is pumped, so tests pump before they look at its result.
 */
#include "features/calls/data/call_screen_frame_controller.h"

#include "quorvel/quorvel_test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace trivalo::calls {
namespace {

using Log = std::vector<std::string>;

// How the next renderer made behaves: which steps wait for the test, which fail, and whether the
// first frame comes while its track is being bound.
struct Plan {
    // Both sets hold the first word of a step: "init", "bind" or "close". A step named in both
    // waits first and fails once released.
    std::set<std::string> holding;
    std::set<std::string> failing;
    bool frameWhileBinding = false;
};

class FakeRenderer final : public CallScreenRenderer {
public:
    FakeRenderer(std::string name, Plan plan, Log& log) : name(std::move(name)), _plan(std::move(plan)), _log(log) {}

    QCoro::Task<void> initialize() override { co_await step("init"); }
    QCoro::Task<void> bind(quorvel::MediaStreamTrackPtr track) override {
        // The frame comes before the step is logged or held, so the controller hears it while the
        // bind is still unfinished.
        if (_plan.frameWhileBinding) drawFrame();
        co_await step("bind " + track->id().toStdString());
    }
    QCoro::Task<void> close() override { co_await step("close"); }
    // The view exists from construction on, so a null handle from the controller means that the
    // controller held it back.
    quorvel::RTCVideoRenderer* viewHandle() const override { return _view.get(); }
    void setOnFirstFrame(std::function<void()> onFirstFrame) override { _onFirstFrame = std::move(onFirstFrame); }

    void drawFrame() {
        if (_onFirstFrame) _onFirstFrame();
    }
    // Lets the held step go on.
    void release() {
        // On an empty queue this reports a failure and leaves release only; the calling test goes
        // on.
        ASSERT_FALSE(_held.empty());
        auto held = _held.front();
        // Removed before completing, so the queue is already right if the resumed code holds
        // another step.
        _held.pop_front();
        held.complete();
    }

    const std::string name;

private:
    QCoro::Task<void> step(std::string op) {
        _log.push_back(name + " " + op);
        // Cuts off the track id: "bind v-s1" gives "bind". "init" has no space, so find returns
        // npos and substr keeps the whole word.
        const std::string kind = op.substr(0, op.find(' '));
        if (_plan.holding.contains(kind)) {
            async::Completer<void> held;
            _held.push_back(held);
            co_await held.future();
        }
        if (_plan.failing.contains(kind)) throw Exception(QStringLiteral("engine refused"));
    }

    Plan _plan;
    Log& _log;
    std::deque<async::Completer<void>> _held;
    std::function<void()> _onFirstFrame;
    std::unique_ptr<quorvel::RTCVideoRenderer> _view = std::make_unique<quorvel::RTCVideoRenderer>();
};

quorvel::MediaStreamPtr streamOf(const QString& id, std::vector<std::pair<QString, QString>> tracks) {
    auto stream = std::make_shared<quorvel::MediaStreamNative>(id, QStringLiteral("local"));
    for (const auto& [trackId, kind] : tracks) {
        stream->addTrack(std::make_shared<quorvel::MediaStreamTrackNative>(trackId, trackId, kind, true,
                                                                           QStringLiteral("local"), quorvel::EncodableMap{}));
    }
    return stream;
}

// The track id comes from the stream id, so screen("s1") shows up in the log as "v-s1".
quorvel::MediaStreamPtr screen(const QString& id) { return streamOf(id, {{"v-" + id, "video"}}); }

class FrameControllerTest : public quorvel::QuorvelTest {
protected:
    FrameControllerTest()
        : controller([this] {
              // With no plan left, a renderer neither waits nor fails. A stream that is refused
              // before a renderer is made uses up no plan.
              Plan plan = plans.empty() ? Plan{} : plans.front();
              if (!plans.empty()) plans.pop_front();
              // The name follows the size of `renderers`, so a test that clears the vector starts
              // again at r1.
              renderers.push_back(std::make_shared<FakeRenderer>("r" + std::to_string(renderers.size() + 1), plan, log));
              return renderers.back();
          }) {
        QObject::connect(&controller, &CallScreenFrameController::changed, [this] { ++changes; });
    }

    // Binds and lets every step settle.
    void bindNow(quorvel::MediaStreamPtr stream) {
        const async::Future<void> done = controller.bind(std::move(stream));
        clock.pump();
        EXPECT_TRUE(done.isCompleted());
        EXPECT_FALSE(done.hasError());  // failures are kept, never thrown
    }
    FakeRenderer& renderer(std::size_t index) { return *renderers.at(index); }

    Log log;
    std::deque<Plan> plans;
    std::vector<std::shared_ptr<FakeRenderer>> renderers;
    // Declared after the log, plans and renderers its factory uses, so it is destroyed before
    // them.
    CallScreenFrameController controller;
    int changes = 0;
};

TEST_F(FrameControllerTest, ShowsTheStreamOnceItsFirstFrameIsDrawnAndDisposesItWhenUnbound) {
    bindNow(screen("s1"));
    EXPECT_EQ(log, (Log{"r1 init", "r1 bind v-s1"}));
    EXPECT_FALSE(controller.firstFrameShown());
    EXPECT_EQ(controller.viewHandle(), nullptr);

    // Taken after the bind, because only the changes caused by frames are counted here.
    const int before = changes;
    renderer(0).drawFrame();
    renderer(0).drawFrame();
    EXPECT_TRUE(controller.firstFrameShown());
    EXPECT_EQ(controller.viewHandle(), renderer(0).viewHandle());
    EXPECT_EQ(changes, before + 1);  // later frames change nothing

    bindNow(controller.boundStream());  // the same stream again: nothing
    EXPECT_EQ(renderers.size(), 1u);

    bindNow(nullptr);
    EXPECT_EQ(log.back(), "r1 close");
    EXPECT_FALSE(controller.firstFrameShown());
    EXPECT_EQ(controller.viewHandle(), nullptr);
    renderer(0).drawFrame();  // a detached renderer is not heard
    EXPECT_FALSE(controller.firstFrameShown());
}

TEST_F(FrameControllerTest, AFrameDrawnWhileBindingIsShownOnceTheRendererIsCurrent) {
    // The frame arrives first and then the bind waits. The controller has to remember that frame,
    // as no second one is drawn in this test.
    plans.push_back({.holding = {"bind"}, .frameWhileBinding = true});
    controller.bind(screen("s1"));
    clock.pump();
    EXPECT_FALSE(controller.firstFrameShown());
    renderer(0).release();
    clock.pump();
    EXPECT_TRUE(controller.firstFrameShown());
    EXPECT_NE(controller.viewHandle(), nullptr);
}

TEST_F(FrameControllerTest, OnlyTheLatestBindInstallsARenderer) {
    for (const char* heldStep : {"init", "bind"}) {
        SCOPED_TRACE(heldStep);
        // The second round would otherwise begin with the renderer the first round left showing,
        // and its close would mix into the log.
        bindNow(nullptr);
        log.clear();
        renderers.clear();
        // Only the old stream's renderer is held; the new one gets the default plan and runs
        // through.
        plans = {Plan{.holding = {heldStep}}};
        controller.bind(screen("old"));
        clock.pump();
        const auto latest = screen("new");
        controller.bind(latest);
        clock.pump();
        ASSERT_EQ(renderers.size(), 1u);  // the newer step waits for the older one
        // A frame from the overtaken renderer, drawn while it is held, must not count for the new
        // stream.
        renderer(0).drawFrame();
        renderer(0).release();
        clock.pump();
        ASSERT_EQ(renderers.size(), 2u);
        EXPECT_EQ(log.front(), "r1 init");
        EXPECT_NE(std::find(log.begin(), log.end(), "r1 close"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "r2 bind v-new"), log.end());
        renderer(0).drawFrame();
        EXPECT_FALSE(controller.firstFrameShown());
        renderer(1).drawFrame();
        EXPECT_EQ(controller.viewHandle(), renderer(1).viewHandle());
        EXPECT_EQ(controller.boundStream(), latest);
    }
}

// Usable means exactly one video track, and with an id. This is checked before a renderer is made,
// which is why `renderers` stays empty through all three cases.
TEST_F(FrameControllerTest, AStreamWithoutOneUsableVideoTrackFailsUntilAGoodOneIsBound) {
    const struct {
        const char* name;
        quorvel::MediaStreamPtr stream;
    } cases[] = {
        {"audio only", streamOf("s", {{"a1", "audio"}})},
        {"two video tracks", streamOf("s", {{"v1", "video"}, {"v2", "video"}})},
        {"video track without id", streamOf("s", {{"", "video"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bindNow(c.stream);
        EXPECT_TRUE(controller.failed());
        EXPECT_TRUE(renderers.empty());
        bindNow(nullptr);
        EXPECT_TRUE(controller.failed());  // unbinding keeps the failure shown
    }
    bindNow(screen("good"));
    EXPECT_FALSE(controller.failed());
    renderer(0).drawFrame();
    EXPECT_NE(controller.viewHandle(), nullptr);
}

TEST_F(FrameControllerTest, AFailingRendererIsClosedAndOnlyTheLatestBindReportsIt) {
    for (const char* failingStep : {"init", "bind"}) {
        SCOPED_TRACE(failingStep);
        log.clear();
        plans = {Plan{.failing = {failingStep}}};
        bindNow(screen("s"));
        EXPECT_TRUE(controller.failed());
        // The vector is not cleared between rounds, so the renderer to look for is r1 in the first
        // and r2 in the second.
        EXPECT_EQ(log.back(), renderers.back()->name + " close");
        EXPECT_EQ(controller.viewHandle(), nullptr);
        bindNow(nullptr);
    }
    // An overtaken bind's failure is not shown.
    renderers.clear();
    // Init waits and then throws, so the failure arrives after the newer bind has taken over.
    plans = {Plan{.holding = {"init"}, .failing = {"init"}}};
    controller.bind(screen("old"));
    clock.pump();
    controller.bind(screen("new"));
    renderer(0).release();
    clock.pump();
    EXPECT_FALSE(controller.failed());
    renderer(1).drawFrame();
    EXPECT_TRUE(controller.firstFrameShown());
}

TEST_F(FrameControllerTest, ARendererThatCannotBeDisposedEndsAllShowing) {
    plans = {Plan{.failing = {"close"}}};
    bindNow(screen("s1"));
    renderer(0).drawFrame();
    // The old renderer must be closed before a new one is made. That close fails here, so s2 gets
    // no renderer and the count stays at 1.
    bindNow(screen("s2"));
    EXPECT_TRUE(controller.rendererCleanupFailed());
    EXPECT_TRUE(controller.failed());
    EXPECT_EQ(renderers.size(), 1u);
    bindNow(screen("s3"));
    EXPECT_EQ(renderers.size(), 1u);  // nothing is installed any more
    EXPECT_TRUE(controller.failed());
    EXPECT_EQ(controller.viewHandle(), nullptr);
}

TEST_F(FrameControllerTest, DisposeClosesTheLastRendererAndIgnoresLaterBinds) {
    bindNow(screen("s1"));
    renderer(0).drawFrame();
    controller.dispose();
    EXPECT_TRUE(controller.disposed());
    // The view is gone as soon as dispose returns, while the close is checked only after the pump.
    EXPECT_EQ(controller.viewHandle(), nullptr);
    clock.pump();
    EXPECT_EQ(log.back(), "r1 close");
    // bindNow also checks that a bind after dispose still completes without an error.
    bindNow(screen("s2"));
    EXPECT_EQ(renderers.size(), 1u);
}

}  // namespace
}  // namespace trivalo::calls
