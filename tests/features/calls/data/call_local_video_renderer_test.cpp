/*
 * Exercises the local video preview at three levels: the renderer over an engine adapter, the
 * adapter by itself, and the presentation that turns renderer snapshots into phases. The renderer
 * and adapter tests start calls through watch, let them run by pumping the clock, then compare the
 * results with the engine methods that were asked for. Holding an engine method and answering it
 * later opens the window in which a second attach, a dispose or a closed track can interleave. The
 * presentation tests need no engine replies: they pass snapshots in directly or through a fake
 * source.
 */
#include "calls_binding_test_support.h"

#include "features/calls/data/call_local_video_presentation.h"
#include "features/calls/data/call_local_video_renderer.h"

#include <map>
#include <vector>

namespace trivalo::calls {
namespace {

using State = CallLocalVideoRendererState;
using Phase = CallLocalVideoPresentationPhase;

// These names script the replies, count the calls and spell the expected orders, so they must
// match what the adapter sends to the engine.
const char* const createMethod = "createVideoRenderer";
const char* const sourceMethod = "videoRendererSetSrcObject";
const char* const disposeMethod = "videoRendererDispose";

// Rebuilds the text a watched call reports for a renderer failure, so one comparison covers both
// kind and message. The kind is plain ASCII; the message goes through UTF-8 because of its
// accents, as in "CallLocalVideoRendererFailure(disposed): Preview de vídeo local encerrado."
QString failureText(const char* kind, const char* message) {
    return QStringLiteral("CallLocalVideoRendererFailure(%1): %2").arg(QString::fromLatin1(kind), QString::fromUtf8(message));
}
const QString disposedText = failureText("disposed", "Preview de vídeo local encerrado.");
const QString initializationText = failureText("initialization", "Falha ao preparar o preview de vídeo local.");
const QString attachmentText = failureText("attachment", "Falha ao apresentar o vídeo local.");
const QString unexpectedText = failureText("unexpectedTrack", "Track de vídeo local inesperada.");
const QString cleanupText = failureText("cleanup", "Falha ao liberar o preview de vídeo local.");

class CallLocalVideoRendererTest : public CallsBindingTest {
protected:
    void SetUp() override {
        // Texture 7 is the answer a test gets when it does not hold or script the creation itself.
        engine.setDefault(createMethod, Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    }

    void TearDown() override {
        // Dispose may be repeated, so this also suits tests that have disposed already. The pump
        // has to come before the base teardown, so that the cleanup still finds the engine it
        // talks to.
        renderer->dispose();
        clock.pump();
        CallsBindingTest::TearDown();
    }

    // The renderer methods the preview asked the engine for, in order.
    std::string asked() const {
        QStringList out;
        for (const QString& name : engine.methodNames()) {
            // The fragment leaves out the first letter because the match is case sensitive:
            // "createVideoRenderer" has a capital V, "videoRendererDispose" a small one, and both
            // contain "ideoRenderer".
            if (name.contains(QStringLiteral("ideoRenderer"))) out << name;
        }
        return out.join(QStringLiteral(", ")).toStdString();
    }
    // Joins names exactly as asked() does, so a whole call order is compared as one string and a
    // mismatch prints both orders in full.
    static std::string methods(std::initializer_list<const char*> names) {
        QStringList out;
        for (const char* name : names) out << QString::fromLatin1(name);
        return out.join(QStringLiteral(", ")).toStdString();
    }

    // Has to stay above the renderer: members are initialised in declaration order and the
    // renderer is built from this adapter.
    std::shared_ptr<QuorvelCallLocalVideoRendererAdapter> adapter = QuorvelCallLocalVideoRendererAdapter::create();
    std::shared_ptr<CallLocalVideoRenderer> renderer = CallLocalVideoRenderer::create(adapter);
};

TEST_F(CallLocalVideoRendererTest, PrepareAttachAndDisposeAskTheEngineOnceEach) {
    auto track = camera(QStringLiteral("cam1"));
    EXPECT_EQ(renderer->snapshot().state, State::idle);
    auto prepared = watch(renderer->prepare());
    // Requested before the clock moves, so it has to join the first prepare. The call order
    // checked further down holds a single create for the two.
    auto again = watch(renderer->prepare());
    EXPECT_EQ(renderer->state(), State::initializing);
    clock.pump();
    EXPECT_TRUE(prepared->done && again->done && !prepared->error && !again->error);
    EXPECT_EQ(renderer->state(), State::ready);
    // Ready means the texture exists but shows no track yet, so the snapshot keeps the renderer
    // back until an attach succeeds.
    EXPECT_EQ(renderer->snapshot().renderer, nullptr);

    auto attached = watch(renderer->attach(track));
    // The same track joins the attach already under way; a different one would fail the renderer.
    auto joined = watch(renderer->attach(track));
    clock.pump();
    EXPECT_TRUE(attached->done && joined->done && !attached->error && !joined->error);
    const auto snapshot = renderer->snapshot();
    EXPECT_EQ(snapshot.state, State::attached);
    EXPECT_EQ(snapshot.renderer, adapter->renderer());
    EXPECT_EQ(engine.lastArguments(sourceMethod),
              quorvel::EncodableValue(quorvel::EncodableMap{{"textureId", 7}, {"streamId", "stream-cam1"},
                                                            {"ownerTag", quorvel::localOwnerTag}, {"trackId", "cam1"}}));

    auto disposed = watch(renderer->dispose());
    auto disposedAgain = watch(renderer->dispose());
    // The state turns to disposed and the renderer leaves the snapshot before the clock is pumped,
    // so nobody is handed a renderer whose cleanup is still pending.
    EXPECT_EQ(renderer->state(), State::disposed);
    EXPECT_EQ(renderer->snapshot().renderer, nullptr);
    clock.pump();
    EXPECT_TRUE(disposed->done && disposedAgain->done && !disposed->error);
    // The bound source is cleared before the texture goes.
    EXPECT_EQ(asked(), methods({createMethod, sourceMethod, sourceMethod, disposeMethod}));
    // Clearing goes through the same engine method as binding, only without a track id, which is
    // why that method stands twice in the order above.
    EXPECT_EQ(engine.lastArguments(sourceMethod),
              quorvel::EncodableValue(quorvel::EncodableMap{{"textureId", 7}, {"streamId", ""}, {"ownerTag", ""}}));

    auto late = watch(renderer->prepare());
    auto lateAttach = watch(renderer->attach(track));
    clock.pump();
    EXPECT_TRUE(late->done && !late->error);  // the one prepare result stays what it was
    // An attach has no stored result to fall back on once the renderer is disposed, so it is
    // refused even for the track that was shown before.
    EXPECT_EQ(lateAttach->failure(), disposedText);
}

// The track is checked before a texture is requested, so an unusable one costs no engine call:
// both counts stay at 0.
TEST_F(CallLocalVideoRendererTest, AnAttachThatCannotShowTheTrackFailsBeforeTheEngineIsAsked) {
    struct Case {
        const char* name;
        QuorvelCallLocalVideoTrackPtr track;
    };
    auto closed = camera(QStringLiteral("cam1"));
    // Id, kind and enabled flag remain good here; being closed is the one thing wrong with this
    // track.
    closed->invalidate();
    const Case cases[] = {
        {"disabled", camera(QStringLiteral("cam1"), QStringLiteral("video"), false)},
        {"blank id", camera(QStringLiteral("  "))},
        {"audio", camera(QStringLiteral("cam1"), QStringLiteral("audio"))},
        {"closed", closed},
        {"none", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine is shared by the cases, so its record is emptied for the counts below to
        // belong to this case alone.
        engine.clearRequests();
        auto fresh = QuorvelCallLocalVideoRendererAdapter::create();
        auto subject = CallLocalVideoRenderer::create(fresh);
        auto attached = watch(subject->attach(c.track));
        clock.pump();
        EXPECT_EQ(attached->failure(), attachmentText);
        EXPECT_EQ(subject->state(), State::failed);
        // The recorded failure ends the renderer: prepare fails with it and nothing was drawn.
        auto prepared = watch(subject->prepare());
        auto disposed = watch(subject->dispose());
        clock.pump();
        EXPECT_EQ(prepared->failure(), attachmentText);
        EXPECT_TRUE(disposed->done && !disposed->error);
        // A failed renderer can still be disposed, and its adapter is disposed with it although it
        // never made a texture.
        EXPECT_EQ(subject->state(), State::disposed);
        EXPECT_EQ(engine.callCount(sourceMethod), 0u);
        EXPECT_EQ(engine.callCount(createMethod), 0u);
        EXPECT_TRUE(fresh->isDisposed());
    }
}

TEST_F(CallLocalVideoRendererTest, AnotherTrackWhileAttachingFailsWithTheFirstFailureAndCleansUp) {
    // Keeps the first attach waiting inside its engine call, so the second track arrives while the
    // first is still being bound.
    hold(sourceMethod);
    auto first = watch(renderer->attach(camera(QStringLiteral("cam1"))));
    clock.pump();
    // Stops the test here if the first attach has not reached the engine, because everything after
    // depends on that overlap.
    ASSERT_EQ(engine.heldCount(sourceMethod), 1u);
    auto other = watch(renderer->attach(camera(QStringLiteral("cam2"))));
    clock.pump();
    EXPECT_EQ(other->failure(), unexpectedText);
    EXPECT_EQ(renderer->state(), State::failed);
    // The cleanup waits for the running attachment before it touches the engine.
    EXPECT_EQ(engine.callCount(disposeMethod), 0u);
    EXPECT_FALSE(first->done);

    answer(sourceMethod);
    // The engine did bind the first track, but the renderer had failed by then, so the first
    // caller gets that recorded failure too. The bound source is then cleared and the texture
    // released.
    EXPECT_EQ(first->failure(), unexpectedText);
    EXPECT_EQ(renderer->state(), State::failed);
    EXPECT_EQ(renderer->snapshot().renderer, nullptr);
    EXPECT_EQ(asked(), methods({createMethod, sourceMethod, sourceMethod, disposeMethod}));

    // Later failures never replace the first one.
    auto third = watch(renderer->attach(camera(QStringLiteral("cam3"), QStringLiteral("video"), false)));
    auto prepared = watch(renderer->prepare());
    clock.pump();
    EXPECT_EQ(third->failure(), unexpectedText);
    // Prepare had succeeded before the renderer failed, and its stored result does not change.
    // When the failure comes first, prepare reports that failure instead.
    EXPECT_TRUE(prepared->done && !prepared->error);
    EXPECT_EQ(renderer->failure()->kind(), CallLocalVideoRendererFailureKind::unexpectedTrack);
}

TEST_F(CallLocalVideoRendererTest, DisposeDuringPrepareWaitsForTheEngineThenReleasesTheTexture) {
    hold(createMethod);
    auto prepared = watch(renderer->prepare());
    auto attached = watch(renderer->attach(camera()));
    auto disposed = watch(renderer->dispose());
    clock.pump();
    EXPECT_EQ(renderer->state(), State::disposed);
    EXPECT_FALSE(disposed->done);
    // There is no texture id to release until the create is answered. A dispose that did not wait
    // would leave behind the texture the engine is about to make.
    EXPECT_EQ(engine.callCount(disposeMethod), 0u);

    // Answers 9 rather than the default 7, which shows that the release uses the id from this
    // reply.
    answer(createMethod, Reply::success(quorvel::EncodableMap{{"textureId", 9}}));
    EXPECT_EQ(prepared->failure(), disposedText);
    EXPECT_EQ(attached->failure(), disposedText);
    EXPECT_TRUE(disposed->done && !disposed->error);
    // Never shown: nothing to detach; the texture the engine made is released.
    EXPECT_EQ(asked(), methods({createMethod, disposeMethod}));
    EXPECT_EQ(engine.lastArguments(disposeMethod), quorvel::EncodableValue(quorvel::EncodableMap{{"textureId", 9}}));
    // Being disposed is reported to the waiting callers but is not recorded as a failure of the
    // renderer.
    EXPECT_EQ(renderer->failure(), std::nullopt);
}

TEST_F(CallLocalVideoRendererTest, EngineRefusalsBecomeTheRenderersFailures) {
    // An empty failure text stands for a step that succeeds; the state check below relies on this
    // as well.
    struct Case {
        const char* name;
        const char* refused;
        QString attachFailure;
        QString disposeFailure;
        std::string asked;
    };
    // What has to be undone depends on how far the engine got. A refused texture leaves nothing to
    // release, a refused source leaves the texture, and a refused release comes after a source
    // that was bound and cleared.
    const Case cases[] = {
        {"texture", createMethod, initializationText, QString(), methods({createMethod})},
        // Nothing was drawn, so there is nothing to clear.
        {"source", sourceMethod, attachmentText, QString(), methods({createMethod, sourceMethod, disposeMethod})},
        {"release", disposeMethod, QString(), cleanupText, methods({createMethod, sourceMethod, sourceMethod, disposeMethod})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearRequests();
        // The refusal is used up by this case's own call, so the cases after it can run the same
        // method successfully.
        engine.script(QString::fromLatin1(c.refused), Reply::error(QStringLiteral("busy"), QStringLiteral("refused")));
        auto subject = CallLocalVideoRenderer::create(QuorvelCallLocalVideoRendererAdapter::create());
        auto attached = watch(subject->attach(camera()));
        clock.pump();
        EXPECT_EQ(attached->failure(), c.attachFailure);
        EXPECT_EQ(subject->state(), c.attachFailure.isEmpty() ? State::attached : State::failed);
        auto disposed = watch(subject->dispose());
        clock.pump();
        EXPECT_TRUE(disposed->done);
        EXPECT_EQ(disposed->failure(), c.disposeFailure);
        EXPECT_EQ(asked(), c.asked);
    }
}

TEST_F(CallLocalVideoRendererTest, ADetachRefusalFailsDisposeButTheTextureIsStillReleased) {
    auto attached = watch(renderer->attach(camera()));
    clock.pump();
    ASSERT_TRUE(attached->done && !attached->error);
    // Scripted after the attach has finished, so the refusal meets the call that clears the source
    // and not the one that binds it.
    engine.script(sourceMethod, Reply::error(QStringLiteral("busy"), QStringLiteral("refused")));
    auto disposed = watch(renderer->dispose());
    clock.pump();
    EXPECT_EQ(disposed->failure(), cleanupText);
    // The refused clearing does not cut the cleanup short: the texture release still follows, and
    // the failure is reported at the end.
    EXPECT_EQ(asked(), methods({createMethod, sourceMethod, sourceMethod, disposeMethod}));
    EXPECT_TRUE(adapter->isDisposed());
    EXPECT_FALSE(adapter->isInitialized());
}

TEST_F(CallLocalVideoRendererTest, ATrackClosedWhileTheTextureIsMadeIsNeverDrawn) {
    hold(createMethod);
    auto track = camera();
    auto attached = watch(renderer->attach(track));
    clock.pump();
    // The track was usable when attach was called, so the check made at that moment passed. It has
    // to be looked at again once the texture exists.
    track->invalidate();
    answer(createMethod, Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    EXPECT_EQ(attached->failure(), attachmentText);
    EXPECT_EQ(engine.callCount(sourceMethod), 0u);
    // A stale attachment only fails its own result; whoever owns the renderer decides its end.
    EXPECT_EQ(renderer->state(), State::ready);
    EXPECT_EQ(renderer->failure(), std::nullopt);
}

// ---- the adapter alone ----

TEST_F(CallLocalVideoRendererTest, TheAdapterRefusesWorkAfterDispose) {
    // Disposed before the other calls are made, so each of them meets an adapter that has already
    // ended. Attach and detach are coroutine tasks and need toFuture before watch can follow them.
    auto disposed = watch(adapter->dispose());
    auto initialized = watch(adapter->initialize());
    auto attached = watch(async::toFuture(adapter->attach(camera())));
    auto detached = watch(async::toFuture(adapter->detach()));
    clock.pump();
    EXPECT_TRUE(disposed->done && !disposed->error);
    EXPECT_EQ(initialized->failure(), "Local renderer is unavailable.");
    EXPECT_EQ(attached->failure(), "Local video source is unavailable.");
    // Detach is not refused like the other two: with nothing bound it succeeds without an engine
    // call.
    EXPECT_TRUE(detached->done && !detached->error);
    EXPECT_EQ(engine.callCount(createMethod), 0u);
    EXPECT_EQ(engine.callCount(sourceMethod), 0u);
}

TEST_F(CallLocalVideoRendererTest, TheAdapterDisposedWhileInitializingFailsTheInitialization) {
    hold(createMethod);
    auto initialized = watch(adapter->initialize());
    auto disposed = watch(adapter->dispose());
    clock.pump();
    EXPECT_FALSE(disposed->done);
    answer(createMethod, Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    // The engine's success arrives too late to count. The initialisation fails, the texture is
    // released once, and the dispose finishes after that.
    EXPECT_EQ(initialized->failure(), "Local renderer is unavailable.");
    EXPECT_TRUE(disposed->done && !disposed->error);
    EXPECT_EQ(engine.callCount(disposeMethod), 1u);
}

// ---- the presentation ----

class FakeSnapshotSource final : public detail::CallLocalVideoSnapshotSource {
public:
    // Keys start at 1 and are not reused, so removing an old key cannot take away a newer
    // listener.
    int64_t addListener(Listener listener) override {
        listeners[++next] = std::move(listener);
        return next;
    }
    void removeListener(int64_t key) override { listeners.erase(key); }
    CallLocalVideoRendererSnapshot publishedSnapshot() const override { return current; }

    void publish(CallLocalVideoRendererSnapshot snapshot) {
        // Stored before the listeners run, so one that reads publishedSnapshot() sees the same
        // value it was handed.
        current = std::move(snapshot);
        // Iterating over a copy lets a listener remove itself or another during delivery without
        // disturbing the loop. One removed in mid-round still gets that round.
        auto copy = listeners;
        for (auto& [key, listener] : copy) listener(current);
    }

    CallLocalVideoRendererSnapshot current;
    std::map<int64_t, Listener> listeners;
    int64_t next = 0;
};

TEST(CallLocalVideoPresentationTest, EachRendererStateHasItsPhase) {
    auto engineRenderer = std::make_shared<quorvel::RTCVideoRenderer>();
    struct Case {
        State state;
        bool withRenderer;
        Phase phase;
    };
    // Showing the preview takes both the attached state and a renderer: attached without one, or
    // ready with one, stays waiting.
    const Case cases[] = {
        {State::idle, false, Phase::waiting},           {State::initializing, false, Phase::waiting},
        {State::ready, false, Phase::waiting},          {State::attached, true, Phase::attached},
        {State::attached, false, Phase::waiting},       {State::failed, false, Phase::failed},
        {State::disposed, false, Phase::unavailable},   {State::cameraUnavailable, false, Phase::cameraUnavailable},
        {State::ready, true, Phase::waiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toName(c.state).toStdString() + (c.withRenderer ? " with a renderer" : ""));
        const auto state = presentLocalVideo(QStringLiteral("c1"), {c.state, c.withRenderer ? engineRenderer : nullptr});
        EXPECT_EQ(state.phase, c.phase);
        EXPECT_EQ(state.callId, QStringLiteral("c1"));
        // The renderer is passed on in the attached phase alone, so {ready, with a renderer}
        // yields a null one.
        EXPECT_EQ(state.renderer, c.phase == Phase::attached ? engineRenderer : nullptr);
        EXPECT_EQ(state.showsPreview(), c.phase == Phase::attached);
        EXPECT_EQ(state.showsCameraUnavailable(), c.phase == Phase::cameraUnavailable);
    }
}

TEST(CallLocalVideoPresentationTest, FollowsOnlyTheBoundLifecycle) {
    auto engineRenderer = std::make_shared<quorvel::RTCVideoRenderer>();
    auto first = std::make_shared<FakeSnapshotSource>();
    auto second = std::make_shared<FakeSnapshotSource>();
    CallLocalVideoPresentationController controller;
    int changes = 0;
    QObject::connect(&controller, &CallLocalVideoPresentationController::stateChanged, [&] { ++changes; });
    EXPECT_EQ(controller.state(), CallLocalVideoPresentationState{});

    // Set before the bind, which has to pick up what is already published instead of waiting for
    // the next change.
    first->current = {State::attached, engineRenderer};
    controller.bind(QStringLiteral(" c1 "), first);
    EXPECT_EQ(controller.state(), (CallLocalVideoPresentationState{QStringLiteral("c1"), Phase::attached, engineRenderer}));
    EXPECT_EQ(controller.rendererObject(), engineRenderer.get());
    EXPECT_EQ(controller.phaseName(), "attached");
    // The id was trimmed in the first bind, so "c1" names the same binding as " c1 ": no second
    // listener is added and no second change is signalled.
    controller.bind(QStringLiteral("c1"), first);
    EXPECT_EQ(first->listeners.size(), 1u);
    EXPECT_EQ(changes, 1);

    controller.bind(QStringLiteral("c2"), second);
    EXPECT_TRUE(first->listeners.empty());
    EXPECT_EQ(controller.state(), (CallLocalVideoPresentationState{QStringLiteral("c2"), Phase::waiting, nullptr}));
    // The replaced source goes on publishing, and its failure must not reach the state of the new
    // call.
    first->publish({State::failed, nullptr});
    EXPECT_EQ(controller.state().phase, Phase::waiting);
    second->publish({State::cameraUnavailable, nullptr});
    EXPECT_TRUE(controller.showsCameraUnavailable());

    // Unbinding a source that is no longer the bound one changes nothing, so a late unbind from
    // the previous call cannot blank the current one.
    controller.unbind(first);
    EXPECT_EQ(controller.state().callId, QStringLiteral("c2"));
    controller.unbind(second);
    EXPECT_EQ(controller.state(), CallLocalVideoPresentationState{});
    EXPECT_TRUE(second->listeners.empty());
    second->publish({State::failed, nullptr});
    EXPECT_EQ(controller.state(), CallLocalVideoPresentationState{});

    controller.bind(QStringLiteral("c3"), first);
    controller.dispose();
    controller.dispose();
    EXPECT_TRUE(first->listeners.empty());
    // Covers two separate refusals: "c4" is a good id on a disposed controller, the blank id goes
    // to a fresh one. Tried on the disposed controller, the blank id would be refused for the
    // wrong reason.
    for (const QString& callId : {QStringLiteral("c4"), QStringLiteral("  ")}) {
        CallLocalVideoPresentationController* target = callId.trimmed().isEmpty() ? new CallLocalVideoPresentationController : &controller;
        try {
            target->bind(callId, first);
            ADD_FAILURE() << "bound " << callId.toStdString();
        } catch (const async::StateError& error) {
            EXPECT_EQ(error.message(), "Local video presentation is unavailable.");
        }
        if (target != &controller) delete target;
    }
}

}  // namespace
}  // namespace trivalo::calls
