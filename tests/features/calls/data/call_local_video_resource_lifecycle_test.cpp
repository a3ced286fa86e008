/*
 * Exercises the lifecycle that owns one call's camera capture and its preview: acquiring, reusing
 * and releasing them, peer generation advances, dispose, camera switching and what is published to
 * listeners. Fake adapters sit below the capture and renderer classes and write to one shared log,
 * so a test can check the order across camera and preview. A test makes a request, pumps the fake
 * clock and reads the result; scripted steps hold or fail an adapter call to let another request
 * come in between. The lifecycle serves requests only after activate, and a last group swaps the
 * fake adapters for the engine factories.
 */
#include "features/calls/data/call_local_video_resource_lifecycle.h"

#include "calls_audio_test_support.h"
#include "features/calls/data/call_local_video_camera_controller.h"
#include "features/calls/data/call_local_video_presentation.h"
#include "quorvel/media_stream.h"
#include "quorvel/webrtc.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::settle;
using Identity = CallLocalVideoResourceIdentity;
using Origin = CallLocalVideoResourceOperationOrigin;
using Result = CallLocalVideoResourceResult;
using Disposition = CallLocalVideoResourceDisposition;
using GenerationDisposition = CallLocalVideoPeerGenerationDisposition;
using AdapterKind = CallLocalVideoCaptureAdapterFailureKind;
using Phase = CallLocalVideoPresentationPhase;

// The lifecycles built here belong to this call and revision; a request that carries "call-2" or
// revision 4 is foreign to them.
const QString callId = QStringLiteral("call-1");
constexpr std::int64_t revision = 3;

// What the camera and the preview were asked to do, in order.
struct Log {
    QStringList entries;
    void add(const QString& entry) { entries << entry; }
    // Empties the log while reading it, so each check covers what happened since the previous one.
    // One joined string compares order and number of calls together.
    std::string take() {
        const auto text = entries.join(QStringLiteral(", ")).toStdString();
        entries.clear();
        return text;
    }
};

class FakeNativeCapture final : public CallLocalVideoNativeCapture {
public:
    FakeNativeCapture(std::shared_ptr<Log> log, QuorvelCallLocalVideoTrackPtr track, bool failStop)
        : _log(std::move(log)), _track(std::move(track)), _failStop(failStop) {}

    // Reports the shape of a camera-only stream: one video track and no audio.
    std::size_t audioTrackCount() const override { return 0; }
    std::size_t videoTrackCount() const override { return 1; }
    QuorvelCallLocalVideoTrackPtr track() const override { return _track; }
    QCoro::Task<void> stopTracks() override {
        _log->add(QStringLiteral("stop ") + _track->id());
        // Thrown after the log entry and before the track is closed, so a failed stop is still
        // visible in the log and leaves its track open.
        if (_failStop) throw std::runtime_error("stop failed");
        _track->invalidate();
        co_return;
    }
    // Leaves no log entry, so "stop cam-1" is the one trace of a capture being closed.
    QCoro::Task<void> disposeStream() override { co_return; }

private:
    std::shared_ptr<Log> _log;
    QuorvelCallLocalVideoTrackPtr _track;
    bool _failStop;
};

// Each create takes the next scripted step (a plain camera when none is left).
class FakeCaptureAdapter final : public CallLocalVideoCaptureAdapter {
public:
    // The default step is a camera that starts at once. The hold is served before the refusal is
    // checked, so a step with both refuses once it is answered.
    struct Step {
        std::optional<AdapterKind> refusal = std::nullopt;
        bool held = false;
        bool failStop = false;
    };

    explicit FakeCaptureAdapter(std::shared_ptr<Log> log) : _log(std::move(log)) {}

    QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> create() override {
        // Refused creates count too, so the id tells which attempt made a track: after one refusal
        // the next camera is "cam-2".
        const int number = ++_created;
        _log->add(QStringLiteral("create"));
        Step step;
        if (!script.empty()) {
            step = script.front();
            script.pop_front();
        }
        if (step.held) {
            held.emplace();
            // Copied to a local because answerHeld empties the member while this coroutine is
            // still suspended on the future.
            const auto release = held->future();
            co_await release;
        }
        if (step.refusal) throw CallLocalVideoCaptureAdapterFailure(*step.refusal);
        const QString id = QStringLiteral("cam-%1").arg(number);
        auto track = std::make_shared<QuorvelCallLocalVideoTrack>(
            std::make_shared<quorvel::MediaStreamTrackNative>(id, id, QStringLiteral("video"), true,
                                                              quorvel::localOwnerTag, quorvel::EncodableMap{}),
            std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("stream-") + id, quorvel::localOwnerTag),
            switchable ? CallLocalVideoCameraSwitch(&switchToBack) : CallLocalVideoCameraSwitch{});
        co_return std::make_shared<FakeNativeCapture>(_log, std::move(track), step.failStop);
    }

    void answerHeld() {
        // With nothing held this does nothing, so teardown can call it without checking.
        if (!held) return;
        auto completer = *held;
        // Emptied before completing, since completing may resume code that starts another held
        // create; resetting afterwards would throw that new one away.
        held.reset();
        completer.complete();
    }

    std::deque<Step> script;
    std::optional<async::Completer<void>> held;
    // Read when a track is built, so it has to be set before the create that should carry a camera
    // switch.
    bool switchable = false;

private:
    // The camera control test sees the facing go from front to back after this false.
    static QCoro::Task<bool> switchToBack(quorvel::MediaStreamTrackPtr) { co_return false; }

    std::shared_ptr<Log> _log;
    int _created = 0;
};

class FakeRendererAdapter final : public CallLocalVideoRendererAdapter {
public:
    // A failing initialise wins over a held one, because it is checked first. For dispose it is
    // the other way round: a held dispose completes without error even when failDispose is set.
    struct Script {
        bool failInitialize = false;
        bool holdInitialize = false;
        bool failAttach = false;
        bool failDispose = false;
        bool holdDispose = false;
    };

    FakeRendererAdapter(std::shared_ptr<Log> log, Script script) : _log(std::move(log)), _script(script) {}

    async::Future<void> initialize() override {
        _log->add(QStringLiteral("initialize"));
        if (_script.failInitialize) return failed();
        if (_script.holdInitialize) {
            held.emplace();
            return held->future();
        }
        return async::Future<void>::ready();
    }
    QCoro::Task<void> attach(QuorvelCallLocalVideoTrackPtr track) override {
        _log->add(QStringLiteral("attach ") + track->id());
        if (_script.failAttach) throw std::runtime_error("attach failed");
        co_return;
    }
    QCoro::Task<void> detach() override {
        _log->add(QStringLiteral("detach"));
        co_return;
    }
    async::Future<void> dispose() override {
        _log->add(QStringLiteral("dispose renderer"));
        if (_script.holdDispose) {
            held.emplace();
            return held->future();
        }
        return _script.failDispose ? failed() : async::Future<void>::ready();
    }
    // The same object for the adapter's whole life, so tests can tell by pointer which preview is
    // being published.
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer() const override { return _renderer; }

    void answerHeld() {
        if (!held) return;
        auto completer = *held;
        held.reset();
        completer.complete();
    }

    // One slot serves both initialise and dispose; answerHeld completes whichever was held last.
    std::optional<async::Completer<void>> held;

private:
    // Gives back a future that has already failed instead of throwing, so the refusal reaches the
    // caller through the result it waits on.
    static async::Future<void> failed() {
        return async::Future<void>::failed(std::make_exception_ptr(std::runtime_error("engine refused")));
    }

    std::shared_ptr<Log> _log;
    Script _script;
    std::shared_ptr<quorvel::RTCVideoRenderer> _renderer = std::make_shared<quorvel::RTCVideoRenderer>();
};

// "acquired", "stale invalidIdentity": the disposition and the failure's kind.
std::string describe(const Result& result) {
    QString text = toName(result.disposition);
    if (result.failure) text += QStringLiteral(" ") + toName(result.failure->kind());
    return text.toStdString();
}

// Capture first, then preview: "failed/absent" is a camera that did not start and a preview that
// was not made.
std::string states(const CallLocalVideoResourceSnapshot& snapshot) {
    return (toName(snapshot.captureState) + QStringLiteral("/") + toName(snapshot.previewState)).toStdString();
}

class CallLocalVideoResourceLifecycleTest : public ::testing::Test {
protected:
    CallLocalVideoResourceLifecycleTest() {
        // Both factories read the fixture's flags and scripts when they are called, not here, so a
        // test can still change them after construction. The lifecycle stays inactive until the
        // test activates it.
        lifecycle = CallLocalVideoResourceLifecycle::create(
            callId, revision,
            [this]() -> std::shared_ptr<CallLocalVideoCapture> {
                // Counted before the throw, so the number covers attempts and not only captures
                // that were built.
                ++captureBuilds;
                if (captureFactoryThrows) throw std::runtime_error("no camera object");
                if (preparedCapture) return preparedCapture;
                return std::make_shared<CallLocalVideoCapture>(captureAdapter);
            },
            [this]() -> std::shared_ptr<CallLocalVideoRenderer> {
                if (rendererFactoryThrows) throw std::runtime_error("no renderer object");
                FakeRendererAdapter::Script script;
                // Each new renderer takes the next script; once none is left, a renderer works
                // without delay or failure.
                if (!rendererScripts.empty()) {
                    script = rendererScripts.front();
                    rendererScripts.pop_front();
                }
                // Kept in build order, so at(0) is the first preview. Holding the adapters here
                // also lets a test answer or compare one after the lifecycle has let go of it.
                renderers.push_back(std::make_shared<FakeRendererAdapter>(log, script));
                return CallLocalVideoRenderer::create(renderers.back());
            });
        // Turns each published snapshot into a word such as "attached+renderer" or "disposed",
        // which shows at once whether a renderer came along with the state.
        lifecycle->addListener([this](const CallLocalVideoRendererSnapshot& snapshot) {
            published << toName(snapshot.state) + (snapshot.renderer ? QStringLiteral("+renderer") : QString());
        });
    }

    void TearDown() override {
        // Held adapter calls are answered first because dispose waits for an ensure in flight;
        // with one still held, the final pump could not finish the cleanup.
        captureAdapter->answerHeld();
        for (const auto& renderer : renderers) renderer->answerHeld();
        clock.pump();
        lifecycle->dispose();
        clock.pump();
    }

    // A bootstrap request carries no operation number, while an ordinary operation needs one; the
    // lifecycle refuses the opposite combinations.
    static Identity bootstrap(std::int64_t generation = 0) {
        return Identity(callId, revision, generation, Origin::initialVideoBootstrap);
    }
    static Identity operation(std::int64_t number, std::int64_t generation = 0) {
        return Identity(callId, revision, generation, Origin::ordinaryDynamicMediaOperation, number);
    }

    // Expects the future to finish without an error within one pump, since refusals come back
    // inside the Result. A request that is meant to hang has to go through settle directly. On a
    // missing value the default Result lets the test go on to its own checks.
    Result settled(async::Future<Result> future) {
        auto outcome = settle(std::move(future));
        clock.pump();
        EXPECT_TRUE(outcome->done && !outcome->error);
        return outcome->value.value_or(Result{});
    }
    Result ensure(const Identity& identity) { return settled(lifecycle->ensureLocalVideoResources(identity)); }
    Result release(const Identity& identity) { return settled(lifecycle->releaseLocalVideoResources(identity)); }

    std::string takePublished() {
        const auto text = published.join(QStringLiteral(", ")).toStdString();
        published.clear();
        return text;
    }

    // Declared first and therefore destroyed last, after the members below that may still have
    // work tied to it.
    async::FakeClock clock;
    // Must stand above the capture adapter, whose initialiser copies this pointer.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<FakeCaptureAdapter> captureAdapter = std::make_shared<FakeCaptureAdapter>(log);
    std::deque<FakeRendererAdapter::Script> rendererScripts;
    std::vector<std::shared_ptr<FakeRendererAdapter>> renderers;
    int captureBuilds = 0;
    bool captureFactoryThrows = false;
    bool rendererFactoryThrows = false;
    // Handed out by the capture factory instead of a new capture.
    std::shared_ptr<CallLocalVideoCapture> preparedCapture;
    QStringList published;
    CallLocalVideoResourceLifecyclePtr lifecycle;
};

TEST_F(CallLocalVideoResourceLifecycleTest, AnEnsureAcquiresOnceThenReusesAndAReleaseKeepsTheCaptureForTheNextEnsure) {
    lifecycle->activate();
    const auto acquired = ensure(lifecycle->initialVideoBootstrapIdentity());
    EXPECT_EQ(describe(acquired), "acquired");
    EXPECT_TRUE(acquired.isReady());
    ASSERT_TRUE(acquired.snapshot.track);
    EXPECT_EQ(acquired.snapshot.track->id(), "cam-1");
    // The presentation handed out is the lifecycle itself and not the renderer behind it, so a
    // follower stays connected when a later ensure builds a new renderer.
    EXPECT_EQ(acquired.snapshot.presentation, lifecycle);
    EXPECT_EQ(states(acquired.snapshot), "ready/bound");
    // Grows with each accepted ensure here: 1 now, and 3 after the two reuses below.
    EXPECT_EQ(acquired.snapshot.epoch, 1);
    EXPECT_EQ(acquired.snapshot.identity, bootstrap());
    EXPECT_EQ(log->take(), "create, initialize, attach cam-1");
    EXPECT_EQ(takePublished(), "attached+renderer");
    EXPECT_EQ(lifecycle->publishedPreview().renderer, renderers.at(0)->renderer());

    // Ready resources answer at once, for the same or another current request, without the camera.
    for (const auto& identity : {bootstrap(), operation(4)}) {
        const auto reused = ensure(identity);
        EXPECT_EQ(describe(reused), "reused");
        EXPECT_TRUE(reused.isReady());
        ASSERT_TRUE(reused.token);
        // A reuse gets a token of its own, unlike a joined request, which shares the token of the
        // flight it joins.
        EXPECT_NE(reused.token, acquired.token);
        EXPECT_EQ(reused.snapshot.identity, identity);
    }
    EXPECT_EQ(lifecycle->snapshot().epoch, 3);
    EXPECT_EQ(log->take(), "");

    const auto released = release(operation(5));
    EXPECT_EQ(describe(released), "released");
    EXPECT_FALSE(released.token);
    EXPECT_EQ(states(released.snapshot), "absent/absent");
    EXPECT_FALSE(released.snapshot.track);
    EXPECT_FALSE(released.snapshot.presentation);
    EXPECT_EQ(released.snapshot.identity, operation(5));
    // The camera is stopped before the preview is detached and disposed.
    EXPECT_EQ(log->take(), "stop cam-1, detach, dispose renderer");
    EXPECT_EQ(takePublished(), "disposed");
    // A release with nothing to give back is still accepted: it touches no adapter, yet operation
    // 6 becomes the current identity.
    EXPECT_EQ(describe(release(operation(6))), "noOp");
    EXPECT_EQ(lifecycle->snapshot().identity, operation(6));

    // The same capture object creates again; the preview is a new renderer.
    const auto again = ensure(operation(7));
    EXPECT_EQ(describe(again), "acquired");
    EXPECT_EQ(again.snapshot.track->id(), "cam-2");
    // The capture factory ran once for both ensures, although the camera itself was started twice,
    // as "cam-2" shows.
    EXPECT_EQ(captureBuilds, 1);
    EXPECT_EQ(renderers.size(), 2u);
    EXPECT_EQ(log->take(), "create, initialize, attach cam-2");
    EXPECT_EQ(takePublished(), "attached+renderer");
}

TEST_F(CallLocalVideoResourceLifecycleTest, OnlyAnEqualRequestJoinsAFlightAndTheOtherFlightKindIsBusy) {
    lifecycle->activate();
    // Keeps the first ensure in flight. The renderer script next to it is for later, when the same
    // preview's dispose has to hang.
    captureAdapter->script.push_back({.held = true});
    rendererScripts.push_back({.holdDispose = true});
    auto first = settle(lifecycle->ensureLocalVideoResources(operation(1)));
    auto joined = settle(lifecycle->ensureLocalVideoResources(operation(1)));
    clock.pump();
    // Requests that differ are answered at once while the first still hangs, so the helper that
    // expects a finished result works here.
    EXPECT_EQ(describe(ensure(operation(2))), "busy");
    EXPECT_EQ(describe(ensure(bootstrap())), "busy");
    // The identity equals that of the running ensure, but a release is another kind of flight and
    // cannot join it.
    EXPECT_EQ(describe(release(operation(1))), "busy");
    captureAdapter->answerHeld();
    clock.pump();
    ASSERT_TRUE(first->done && joined->done);
    EXPECT_EQ(describe(*first->value), "acquired");
    // Both callers share one acquisition and therefore one token, and the log below shows a single
    // create.
    EXPECT_EQ(first->value->token, joined->value->token);
    EXPECT_EQ(log->take(), "create, initialize, attach cam-1");

    // While a release disposes the preview, an ensure is busy and only an equal release joins.
    auto releasing = settle(lifecycle->releaseLocalVideoResources(operation(3)));
    auto releasingToo = settle(lifecycle->releaseLocalVideoResources(operation(3)));
    auto ensuring = settle(lifecycle->ensureLocalVideoResources(operation(3)));
    auto otherRelease = settle(lifecycle->releaseLocalVideoResources(operation(4)));
    clock.pump();
    // The release reports back only after the preview's dispose has been answered, not as soon as
    // the camera has stopped.
    EXPECT_FALSE(releasing->done);
    renderers.at(0)->answerHeld();
    clock.pump();
    ASSERT_TRUE(releasing->done && releasingToo->done && ensuring->done && otherRelease->done);
    EXPECT_EQ(describe(*releasing->value), "released");
    EXPECT_EQ(describe(*releasingToo->value), "released");
    EXPECT_EQ(describe(*ensuring->value), "busy");
    EXPECT_EQ(describe(*otherRelease->value), "busy");
    EXPECT_EQ(log->take(), "stop cam-1, detach, dispose renderer");
}

TEST_F(CallLocalVideoResourceLifecycleTest, RequestsThatCannotBeServedAreAnsweredBeforeTouchingTheCamera) {
    // Valid identities, so the refusal comes from the missing activate alone.
    EXPECT_EQ(describe(ensure(bootstrap())), "failure inactive");
    EXPECT_EQ(describe(release(bootstrap())), "failure inactive");
    lifecycle->activate();
    struct Case {
        const char* what;
        Identity identity;
    };
    // Each row spoils one thing in an otherwise acceptable identity, so each proves a check of its
    // own. Generation 1 is refused because the lifecycle still stands at 0 and a request cannot
    // move it; synchronizePeerGeneration does that.
    const Case cases[] = {
        {"another call", Identity(QStringLiteral("call-2"), revision, 0, Origin::initialVideoBootstrap)},
        {"a blank call", Identity(QStringLiteral(" "), revision, 0, Origin::initialVideoBootstrap)},
        {"another revision", Identity(callId, revision + 1, 0, Origin::initialVideoBootstrap)},
        {"a later generation", bootstrap(1)},
        {"a negative generation", bootstrap(-1)},
        {"a bootstrap with an operation", Identity(callId, revision, 0, Origin::initialVideoBootstrap, 1)},
        {"an operation without its number", Identity(callId, revision, 0, Origin::ordinaryDynamicMediaOperation)},
        {"a negative operation number", operation(-1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(ensure(c.identity)), "stale invalidIdentity") << c.what;
        EXPECT_EQ(describe(release(c.identity)), "stale invalidIdentity") << c.what;
    }
    // Refused requests leave no trace: no capture is built, no identity is recorded and the epoch
    // stays at 0.
    EXPECT_EQ(captureBuilds, 0);
    EXPECT_FALSE(lifecycle->snapshot().identity);
    EXPECT_EQ(lifecycle->snapshot().epoch, 0);

    auto disposed = settle(lifecycle->dispose());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(describe(ensure(bootstrap())), "disposed");
    // Dispose is final, so activating afterwards does not bring the lifecycle back.
    lifecycle->activate();
    EXPECT_FALSE(lifecycle->isActive());
    EXPECT_EQ(lifecycle->synchronizePeerGeneration(callId, revision, 1), GenerationDisposition::disposed);
}

TEST_F(CallLocalVideoResourceLifecycleTest, APeerGenerationAdvanceStalesARunningEnsureWhichReleasesOnlyWhatItBuilt) {
    EXPECT_EQ(lifecycle->synchronizePeerGeneration(callId, revision, 1), GenerationDisposition::invalidSession);
    lifecycle->activate();

    // Overtaken while the camera starts: the new stream is stopped, no preview is made.
    captureAdapter->script.push_back({.held = true});
    auto overtaken = settle(lifecycle->ensureLocalVideoResources(bootstrap()));
    clock.pump();
    // Accepted in the middle of the ensure, which has to notice it once the camera answers and
    // undo its own work.
    EXPECT_EQ(lifecycle->synchronizePeerGeneration(callId, revision, 1), GenerationDisposition::advanced);
    captureAdapter->answerHeld();
    clock.pump();
    ASSERT_TRUE(overtaken->done);
    // Stale without a failure kind: the request was valid when it was made and was overtaken. One
    // that already carries an old generation gets "stale invalidIdentity", as further down.
    EXPECT_EQ(describe(*overtaken->value), "stale");
    EXPECT_EQ(log->take(), "create, stop cam-1");
    // The overtaken capture was stopped properly, so it counts as absent and not as failed.
    EXPECT_EQ(states(lifecycle->snapshot()), "absent/absent");
    EXPECT_TRUE(renderers.empty());

    // Overtaken while the preview initialises: the stream is stopped and the renderer disposed.
    rendererScripts.push_back({.holdInitialize = true});
    // Asks with generation 1, the current one since the advance above; the second advance then
    // overtakes it too.
    auto overtakenLater = settle(lifecycle->ensureLocalVideoResources(bootstrap(1)));
    clock.pump();
    EXPECT_EQ(lifecycle->synchronizePeerGeneration(callId, revision, 2), GenerationDisposition::advanced);
    renderers.at(0)->answerHeld();
    clock.pump();
    ASSERT_TRUE(overtakenLater->done);
    EXPECT_EQ(describe(*overtakenLater->value), "stale");
    // No detach here, because the renderer was disposed before a track had been attached to it.
    EXPECT_EQ(log->take(), "create, initialize, stop cam-2, dispose renderer");
    // The preview was never shown, so listeners hear neither of its coming nor of its going.
    EXPECT_EQ(takePublished(), "");
    EXPECT_EQ(describe(ensure(bootstrap(1))), "stale invalidIdentity");

    struct Case {
        QString call;
        std::int64_t revision;
        std::int64_t generation;
        GenerationDisposition expected;
    };
    // The lifecycle stands at generation 2 here. Call and revision are judged first: generation 3
    // would be an advance, but for another call or revision it is an invalid session.
    const Case cases[] = {
        {callId, revision, 2, GenerationDisposition::unchanged},
        {callId, revision, 1, GenerationDisposition::stale},
        {callId, revision, -1, GenerationDisposition::stale},
        {QStringLiteral("call-2"), revision, 3, GenerationDisposition::invalidSession},
        {callId, revision + 1, 3, GenerationDisposition::invalidSession},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lifecycle->synchronizePeerGeneration(c.call, c.revision, c.generation), c.expected)
            << c.call.toStdString() << " " << c.revision << " " << c.generation;
    }

    // Ready resources survive an advance; the accepted identity follows the new generation.
    EXPECT_EQ(describe(ensure(operation(9, 2))), "acquired");
    EXPECT_EQ(lifecycle->synchronizePeerGeneration(callId, revision, 3), GenerationDisposition::advanced);
    // Re-keyed from operation(9, 2) to operation(9, 3): the generation moves on, origin and number
    // stay.
    EXPECT_EQ(lifecycle->snapshot().identity, operation(9, 3));
    const auto reused = ensure(lifecycle->initialVideoBootstrapIdentity());
    EXPECT_EQ(describe(reused), "reused");
    EXPECT_TRUE(reused.isReady());
    EXPECT_EQ(reused.snapshot.identity, bootstrap(3));
}

TEST_F(CallLocalVideoResourceLifecycleTest, EachFailureToStartTheCameraOrThePreviewHasItsKindAndLeavesNothingRunning) {
    struct Case {
        const char* what;
        FakeCaptureAdapter::Step capture;
        bool captureFactoryThrows;
        bool rendererFactoryThrows;
        FakeRendererAdapter::Script renderer;
        std::string expected;
        std::string states;
        std::string log;
    };
    // A camera that fails to start ends the ensure before a renderer is built. A preview that
    // fails also costs the camera that was just started, so "stop cam-1" follows. Detach shows up
    // only where the attach had been tried.
    const Case cases[] = {
        {"permission refused", {.refusal = AdapterKind::permissionDenied}, false, false, {},
         "failure capturePermissionDenied", "failed/absent", "create"},
        {"no camera", {.refusal = AdapterKind::unavailable}, false, false, {}, "failure captureUnavailable",
         "failed/absent", "create"},
        {"engine failure", {.refusal = AdapterKind::nativeFailure}, false, false, {}, "failure capture",
         "failed/absent", "create"},
        {"no capture object", {}, true, false, {}, "failure capture", "failed/absent", ""},
        {"no renderer object", {}, false, true, {}, "failure previewCreation", "absent/failed", "create, stop cam-1"},
        {"renderer refuses to start", {}, false, false, {.failInitialize = true}, "failure previewInitialization",
         "absent/failed", "create, initialize, stop cam-1, dispose renderer"},
        {"renderer refuses the track", {}, false, false, {.failAttach = true}, "failure previewBinding",
         "absent/failed", "create, initialize, attach cam-1, stop cam-1, detach, dispose renderer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the lifecycle of the fixture or of the previous case before it is replaced. The
        // log is emptied after this, since the closing writes entries of its own.
        TearDown();
        *log = {};
        renderers.clear();
        published.clear();
        // A new adapter starts numbering again, so the camera is "cam-1" in every case.
        captureAdapter = std::make_shared<FakeCaptureAdapter>(log);
        captureAdapter->script.push_back(c.capture);
        captureFactoryThrows = c.captureFactoryThrows;
        rendererFactoryThrows = c.rendererFactoryThrows;
        rendererScripts = {c.renderer};
        // Built anew because a disposed lifecycle serves no further request. The fixture's
        // listener is not attached to it, so what it publishes is read through publishedPreview()
        // below.
        lifecycle = CallLocalVideoResourceLifecycle::create(
            callId, revision,
            [this]() -> std::shared_ptr<CallLocalVideoCapture> {
                if (captureFactoryThrows) throw std::runtime_error("no camera object");
                return std::make_shared<CallLocalVideoCapture>(captureAdapter);
            },
            [this]() -> std::shared_ptr<CallLocalVideoRenderer> {
                if (rendererFactoryThrows) throw std::runtime_error("no renderer object");
                renderers.push_back(std::make_shared<FakeRendererAdapter>(log, rendererScripts.front()));
                return CallLocalVideoRenderer::create(renderers.back());
            });
        lifecycle->activate();

        const auto failed = ensure(bootstrap());
        EXPECT_EQ(describe(failed), c.expected);
        EXPECT_FALSE(failed.isReady());
        EXPECT_FALSE(failed.token);
        EXPECT_EQ(states(failed.snapshot), c.states);
        // The failed start was undone completely, so later requests would not be refused for an
        // unfinished cleanup.
        EXPECT_FALSE(failed.snapshot.cleanupIncomplete);
        EXPECT_EQ(log->take(), c.log);
        // A failed ensure is told to its caller through the result; the published preview stays
        // idle.
        EXPECT_EQ(lifecycle->publishedPreview().state, CallLocalVideoRendererState::idle);
    }
}

TEST_F(CallLocalVideoResourceLifecycleTest, ACurrentEnsureGivenAnUnusableCameraTrackFailsInsteadOfAnsweringStale) {
    // Started by the test itself and then handed to the lifecycle with its track already closed,
    // so the lifecycle meets a capture that it did not start.
    preparedCapture = std::make_shared<CallLocalVideoCapture>(captureAdapter);
    auto handle = settle(preparedCapture->create());
    clock.pump();
    ASSERT_TRUE(handle->done && handle->value);
    (*handle->value)->track()->invalidate();
    // Drops the "create" left by the preparation, so the empty log below speaks for the ensure
    // alone.
    log->take();

    lifecycle->activate();
    const auto refused = ensure(bootstrap());
    // No newer generation or dispose has overtaken the request, so an unusable track counts as a
    // capture failure and not as stale.
    EXPECT_EQ(describe(refused), "failure capture");
    EXPECT_EQ(states(refused.snapshot), "failed/absent");
    EXPECT_FALSE(refused.snapshot.track);
    // The capture was somebody else's before this request: it is not closed on its behalf.
    EXPECT_EQ(log->take(), "");
    EXPECT_TRUE(renderers.empty());
}

TEST_F(CallLocalVideoResourceLifecycleTest, AFailedCameraStopRefusesEveryLaterRequestAndFailsTheDispose) {
    lifecycle->activate();
    // Acquiring works as usual with this step; the failure shows when the camera has to be
    // stopped.
    captureAdapter->script.push_back({.failStop = true});
    ASSERT_EQ(describe(ensure(bootstrap())), "acquired");
    const auto released = release(bootstrap());
    // The release that meets the failed stop reports the disposition alone. Requests after it also
    // carry the cleanup failure, because they are refused without being tried.
    EXPECT_EQ(describe(released), "cleanupIncomplete");
    EXPECT_TRUE(released.snapshot.cleanupIncomplete);
    EXPECT_EQ(released.snapshot.captureState, CallLocalVideoResourceCaptureState::failed);
    log->take();

    EXPECT_EQ(describe(ensure(bootstrap())), "cleanupIncomplete cleanup");
    EXPECT_EQ(describe(release(operation(1))), "cleanupIncomplete cleanup");
    // The refused requests reach neither adapter: the camera is not started again on top of one
    // that did not stop.
    EXPECT_EQ(log->take(), "");

    auto disposed = settle(lifecycle->dispose());
    auto disposedAgain = settle(lifecycle->dispose());
    clock.pump();
    EXPECT_EQ(disposed->text(), "CallLocalVideoResourceFailure(cleanup)");
    // The repeated dispose gives the first one's outcome, failure included, rather than a fresh
    // success.
    EXPECT_EQ(disposedAgain->text(), "CallLocalVideoResourceFailure(cleanup)");
    const auto last = lifecycle->snapshot();
    // Terminal and incomplete hold together: the lifecycle is over and both states read disposed,
    // while the flag still tells that the camera stop failed.
    EXPECT_TRUE(last.terminal && last.cleanupIncomplete);
    EXPECT_EQ(states(last), "disposed/disposed");
}

TEST_F(CallLocalVideoResourceLifecycleTest, DisposeReleasesEverythingOnceAndWaitsForTheEnsureInFlight) {
    lifecycle->activate();
    ASSERT_EQ(describe(ensure(bootstrap())), "acquired");
    takePublished();
    log->take();
    auto disposed = settle(lifecycle->dispose());
    auto disposedAgain = settle(lifecycle->dispose());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(disposedAgain->text(), "ok");
    EXPECT_EQ(log->take(), "stop cam-1, detach, dispose renderer");
    // Unpublished, then the proxy's own end; nobody hears anything afterwards.
    EXPECT_EQ(takePublished(), "disposed, disposed");
    const auto last = lifecycle->snapshot();
    EXPECT_TRUE(last.terminal);
    EXPECT_FALSE(last.track || last.presentation);
    EXPECT_EQ(describe(ensure(bootstrap())), "disposed");
    EXPECT_EQ(describe(release(bootstrap())), "disposed");
    // Registered after the end, so it must stay silent even when the camera is marked unavailable
    // next.
    lifecycle->addListener([this](const CallLocalVideoRendererSnapshot&) { published << QStringLiteral("late"); });
    lifecycle->markCameraUnavailable();
    EXPECT_EQ(takePublished(), "");
}

TEST_F(CallLocalVideoResourceLifecycleTest, ADisposeDuringTheCameraStartAnswersDisposedAfterTheStreamIsReleased) {
    lifecycle->activate();
    captureAdapter->script.push_back({.held = true});
    auto ensuring = settle(lifecycle->ensureLocalVideoResources(bootstrap()));
    clock.pump();
    auto disposed = settle(lifecycle->dispose());
    clock.pump();
    // The stream does not exist yet and so cannot be stopped. Dispose has to wait for the camera's
    // answer, or the stream that follows would keep running.
    EXPECT_FALSE(disposed->done);
    captureAdapter->answerHeld();
    clock.pump();
    ASSERT_TRUE(ensuring->done && disposed->done);
    // Dispose outranks being overtaken: the waiting request hears "disposed" and not "stale".
    EXPECT_EQ(describe(*ensuring->value), "disposed");
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(log->take(), "create, stop cam-1");
    EXPECT_TRUE(renderers.empty());
}

TEST_F(CallLocalVideoResourceLifecycleTest, ADisposeDuringThePreviewStartWaitsForItAndReleasesBothOnce) {
    lifecycle->activate();
    rendererScripts.push_back({.holdInitialize = true});
    auto ensuring = settle(lifecycle->ensureLocalVideoResources(bootstrap()));
    clock.pump();
    auto disposed = settle(lifecycle->dispose());
    clock.pump();
    EXPECT_FALSE(disposed->done);
    renderers.at(0)->answerHeld();
    clock.pump();
    ASSERT_TRUE(ensuring->done && disposed->done);
    EXPECT_EQ(describe(*ensuring->value), "disposed");
    EXPECT_EQ(disposed->text(), "ok");
    // The ensure in flight and the dispose both have reason to clean up, yet each resource is
    // given back once.
    EXPECT_EQ(log->take(), "create, initialize, stop cam-1, dispose renderer");
    // One entry only, since this preview had not been published. A preview that was shown gives
    // two: its withdrawal and the end of the lifecycle.
    EXPECT_EQ(takePublished(), "disposed");
    EXPECT_EQ(states(lifecycle->snapshot()), "disposed/disposed");
}

TEST_F(CallLocalVideoResourceLifecycleTest, TheCameraIsMarkedUnavailableOnlyBeforeAnyCaptureExists) {
    // Ignored while the lifecycle is inactive, so nothing is published.
    lifecycle->markCameraUnavailable();
    EXPECT_EQ(takePublished(), "");
    lifecycle->activate();
    lifecycle->markCameraUnavailable();
    EXPECT_EQ(takePublished(), "cameraUnavailable");
    EXPECT_EQ(lifecycle->publishedPreview().state, CallLocalVideoRendererState::cameraUnavailable);

    captureAdapter->script.push_back({.refusal = AdapterKind::unavailable});
    EXPECT_EQ(describe(ensure(bootstrap())), "failure captureUnavailable");
    // A capture object now exists (it only failed to start): nothing more is published.
    lifecycle->markCameraUnavailable();
    EXPECT_EQ(takePublished(), "");
    // A camera that failed to start does not block the next request; the default step lets this
    // one succeed.
    EXPECT_EQ(describe(ensure(bootstrap())), "acquired");
    takePublished();
    lifecycle->markCameraUnavailable();
    EXPECT_EQ(takePublished(), "");
    EXPECT_EQ(lifecycle->publishedPreview().state, CallLocalVideoRendererState::attached);
}

TEST_F(CallLocalVideoResourceLifecycleTest, ThePreviewPresentationFollowsWhatTheLifecyclePublishes) {
    CallLocalVideoPresentationController presentation;
    // The lifecycle is itself a snapshot source, so the controller can be bound before activation
    // and before any renderer exists.
    presentation.bind(callId, lifecycle);
    EXPECT_EQ(presentation.state().phase, Phase::waiting);
    lifecycle->activate();
    lifecycle->markCameraUnavailable();
    EXPECT_EQ(presentation.state().phase, Phase::cameraUnavailable);

    // The preview is shown before whoever asked resumes with the result.
    QStringList order;
    // Reads the phase at the moment the result arrives. Publishing after the result would leave
    // the phase at cameraUnavailable in this entry.
    lifecycle->ensureLocalVideoResources(bootstrap()).then([&](const Result& result) {
        order << QStringLiteral("requester: ") + toName(presentation.state().phase) + QStringLiteral(" ") +
                     toName(result.disposition);
    });
    clock.pump();
    EXPECT_EQ(order.join(QStringLiteral(", ")), "requester: attached acquired");
    EXPECT_EQ(presentation.state().phase, Phase::attached);
    EXPECT_EQ(presentation.state().renderer, renderers.at(0)->renderer());
    EXPECT_TRUE(presentation.showsPreview());

    ASSERT_EQ(describe(release(bootstrap())), "released");
    // The release publishes the preview as disposed, and the presentation shows that state as
    // unavailable.
    EXPECT_EQ(presentation.state().phase, Phase::unavailable);
    EXPECT_FALSE(presentation.state().renderer);

    presentation.unbind(lifecycle);
    ASSERT_EQ(describe(ensure(bootstrap())), "acquired");
    // The new preview is published as attached, but the unbound controller no longer follows it.
    EXPECT_EQ(presentation.state().phase, Phase::unavailable);
    presentation.dispose();
}

TEST_F(CallLocalVideoResourceLifecycleTest, TheCameraControlSwitchesOnlyWhileTheCaptureIsReady) {
    // Set before the first ensure, because the switch is built into the track when the camera is
    // created.
    captureAdapter->switchable = true;
    CallLocalVideoCameraController control;
    control.bind(callId, lifecycle);
    EXPECT_FALSE(control.state().available);
    // Nothing has been acquired yet, so the switch fails with a kind of its own instead of
    // reaching a track.
    auto refused = settle(lifecycle->switchCamera());
    clock.pump();
    EXPECT_EQ(refused->text(),
              "CallLocalVideoCameraSwitchFailure(unavailable): Troca de camera indisponivel para estes recursos locais.");

    lifecycle->activate();
    ASSERT_EQ(describe(ensure(bootstrap())), "acquired");
    EXPECT_TRUE(control.state().available);
    EXPECT_EQ(control.state().facing, CallLocalVideoCameraFacing::front);
    // The control exposes the renderer being shown, the same object the lifecycle publishes.
    EXPECT_EQ(control.state().viewRenderer.data(), renderers.at(0)->renderer().get());

    auto switched = settle(control.switchCamera(callId));
    clock.pump();
    EXPECT_EQ(switched->text(), "ok");
    // The control and the lifecycle agree on the new facing after a switch that was requested
    // through the control.
    EXPECT_EQ(control.state().facing, CallLocalVideoCameraFacing::back);
    EXPECT_EQ(lifecycle->cameraFacing(), CallLocalVideoCameraFacing::back);

    ASSERT_EQ(describe(release(bootstrap())), "released");
    // Availability, facing and renderer belong to the released capture and preview, so none of
    // them outlives the release, neither in the lifecycle nor in the control bound to it.
    EXPECT_FALSE(lifecycle->isCameraSwitchAvailable());
    EXPECT_FALSE(lifecycle->cameraFacing());
    EXPECT_FALSE(control.state().available);
    EXPECT_FALSE(control.state().viewRenderer);
    control.unbind(lifecycle);
    control.dispose();
}

// The factories the runtime composition passes, over the engine: one camera stream and one new
// engine renderer per ensure, all of it given back on release.
TEST(CallLocalVideoResourceEngineTest, TheEngineFactoriesShowTheCameraAndGiveEverythingBackOnRelease) {
    using Reply = quorvel::FakeQuorvelEngine::Reply;
    async::FakeClock clock;
    quorvel::FakeQuorvelEngine engine;
    quorvel::WebRTC::bindClock(&clock);
    // Two replies queued in order: the first ensure gets "cam-a", the one after the release gets
    // "cam-b".
    for (const char* id : {"cam-a", "cam-b"}) {
        engine.script(QStringLiteral("getUserMedia"),
                      Reply::success(quorvel::EncodableMap{
                          {"streamId", QStringLiteral("stream-") + QString::fromLatin1(id)},
                          {"audioTracks", quorvel::EncodableList{}},
                          {"videoTracks", quorvel::EncodableList{quorvel::EncodableMap{
                                              {"id", id}, {"label", "Camera"}, {"kind", "video"}, {"enabled", true}}}}}));
    }
    // Each texture gets the same id, so the two renderers are told apart by pointer and not by id.
    std::int64_t texture = 40;
    engine.setDefault(QStringLiteral("createVideoRenderer"),
                      Reply::success(quorvel::EncodableMap{{"textureId", texture}}));
    auto lifecycle = CallLocalVideoResourceLifecycle::create(callId, revision, quorvelCallLocalVideoCaptureFactory(),
                                                             quorvelCallLocalVideoRendererFactory());
    lifecycle->activate();
    // Does the work of the fixture's helper without its expectations: a future that fails or hangs
    // turns up as a default Result in the checks that follow.
    auto run = [&](async::Future<Result> future) {
        auto outcome = settle(std::move(future));
        clock.pump();
        return outcome->value.value_or(Result{});
    };
    // Lists the methods the engine was asked for, printed if the track count at the end does not
    // fit.
    auto engineCalls = [&] {
        QStringList names;
        for (const auto& request : engine.methodCalls()) names << request.method;
        return names.join(QStringLiteral(", ")).toStdString();
    };

    const auto first = run(lifecycle->ensureLocalVideoResources(lifecycle->initialVideoBootstrapIdentity()));
    EXPECT_EQ(describe(first), "acquired");
    EXPECT_TRUE(first.isReady());
    ASSERT_TRUE(first.snapshot.track);
    EXPECT_EQ(first.snapshot.track->id(), "cam-a");
    // Keeps the first renderer alive through the release, so the later comparison cannot be fooled
    // by a new object placed at a freed address.
    const auto shown = lifecycle->publishedPreview();
    EXPECT_EQ(shown.state, CallLocalVideoRendererState::attached);
    ASSERT_TRUE(shown.renderer);
    EXPECT_EQ(engine.lastArguments(QStringLiteral("videoRendererSetSrcObject")),
              quorvel::EncodableValue(quorvel::EncodableMap{
                  {"textureId", texture}, {"streamId", "stream-cam-a"}, {"ownerTag", "local"}, {"trackId", "cam-a"}}));

    EXPECT_EQ(describe(run(lifecycle->releaseLocalVideoResources(lifecycle->initialVideoBootstrapIdentity()))),
              "released");
    EXPECT_EQ(describe(run(lifecycle->ensureLocalVideoResources(lifecycle->initialVideoBootstrapIdentity()))),
              "acquired");
    EXPECT_NE(lifecycle->publishedPreview().renderer, shown.renderer);
    EXPECT_EQ(engine.callCount(QStringLiteral("getUserMedia")), 2u);
    EXPECT_EQ(engine.callCount(QStringLiteral("createVideoRenderer")), 2u);
    // One so far, for the released preview; the second is still on show and follows with the
    // dispose below.
    EXPECT_EQ(engine.callCount(QStringLiteral("videoRendererDispose")), 1u);

    auto disposed = settle(lifecycle->dispose());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(engine.callCount(QStringLiteral("videoRendererDispose")), 2u);
    // One for each camera that was opened, "cam-a" on the release and "cam-b" on the dispose.
    EXPECT_EQ(engine.callCount(QStringLiteral("trackDispose")), 2u) << engineCalls();
    // The clock is a local of this test, so the binding is taken back before it goes out of scope.
    quorvel::WebRTC::bindClock(nullptr);
}

TEST(CallLocalVideoResourceValuesTest, IdentitiesCompareByEveryFieldAndKeepTheirOperationWhenReKeyed) {
    const Identity operation(callId, revision, 2, Origin::ordinaryDynamicMediaOperation, 7);
    const Identity moved = operation.withPeerGeneration(5);
    EXPECT_EQ(moved, Identity(callId, revision, 5, Origin::ordinaryDynamicMediaOperation, 7));
    // Equal identities must hash alike, or a hashed container would miss a re-keyed one.
    EXPECT_EQ(qHash(moved), qHash(Identity(callId, revision, 5, Origin::ordinaryDynamicMediaOperation, 7)));
    // Each entry differs from the operation in one field, so an equality that forgot a field fails
    // on its entry. A missing number counts as different from 7, just as 8 does.
    const Identity different[] = {
        Identity(QStringLiteral("call-2"), revision, 2, Origin::ordinaryDynamicMediaOperation, 7),
        Identity(callId, revision + 1, 2, Origin::ordinaryDynamicMediaOperation, 7),
        Identity(callId, revision, 3, Origin::ordinaryDynamicMediaOperation, 7),
        Identity(callId, revision, 2, Origin::ordinaryDynamicMediaOperation, 8),
        Identity(callId, revision, 2, Origin::ordinaryDynamicMediaOperation),
        Identity(callId, revision, 2, Origin::initialVideoBootstrap, 7),
    };
    for (const auto& other : different) EXPECT_NE(other, operation);

    const CallLocalVideoResourceFailure failure(CallLocalVideoResourceFailureKind::invalidIdentity);
    // what() names the kind, while message() carries the text to read.
    EXPECT_STREQ(failure.what(), "CallLocalVideoResourceFailure(invalidIdentity)");
    EXPECT_EQ(failure.message(), "Identidade local stale ou invalida.");

    // A ready disposition alone proves nothing: the token and live video must come with it.
    Result result;
    // The disposition and the token are filled in but the snapshot has no track or presentation,
    // so the result must not count as ready.
    result.disposition = Disposition::acquired;
    result.token = std::make_shared<const CallLocalVideoResourceAcquisitionToken>();
    EXPECT_FALSE(result.isReady());
}

}  // namespace
}  // namespace trivalo::calls
