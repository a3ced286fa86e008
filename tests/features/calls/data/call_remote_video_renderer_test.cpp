/*
 * Drives a CallRemoteVideoRenderer through a real adapter against a scripted engine and checks its
 * states, its failure texts and the engine calls it makes. An operation returns a future; a test
 * watches it, pumps the clock so that queued work and replies arrive, and then reads the outcome
 * as text. Holding an engine method keeps its reply back until answer(), which lets a test put a
 * clear, a dispose or an ended track between request and reply. Adapter and renderer are made in
 * pairs, so a test that replaces one replaces the other too.
 */
#include "calls_binding_test_support.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_remote_video_renderer.h"

namespace trivalo::calls {
namespace {

using State = CallRemoteVideoRendererState;

// The done flag is tested first, because a future without an error may simply be unfinished.
// Folding the three cases into one string makes a wrong result readable in the test output.
QString outcome(const std::shared_ptr<Watched<void>>& watched) {
    if (!watched->done) return QStringLiteral("pending");
    return watched->error ? watched->failure() : QStringLiteral("ok");
}

// These texts hold the failure code in brackets and the message after it, and the tests compare
// them whole, so changing either in the renderer breaks the tests here.
const QString disposedText = QStringLiteral("CallRemoteVideoRendererFailure(disposed): Apresentação de vídeo remoto encerrada.");
const QString attachmentText = QStringLiteral("CallRemoteVideoRendererFailure(attachment): Falha ao apresentar o vídeo remoto.");
const QString unexpectedText =
    QStringLiteral("CallRemoteVideoRendererFailure(unexpectedMedia): Fonte de vídeo remoto inesperada.");
const QString endedText = QStringLiteral("CallRemoteVideoRendererFailure(remoteEnded): O vídeo remoto terminou.");
const QString initializationText =
    QStringLiteral("CallRemoteVideoRendererFailure(initialization): Falha ao preparar a apresentação de vídeo remoto.");

class CallRemoteVideoRendererTest : public CallsBindingTest {
protected:
    void SetUp() override {
        // Texture id 7 answers each creation that a test neither holds nor scripts otherwise, and
        // the same number is expected back when the texture is released.
        engine.setDefault(QStringLiteral("createVideoRenderer"), Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    }

    void TearDown() override {
        // The pump lets this release run before the base class tears down. A test that has
        // disposed the renderer already loses nothing, because a repeated dispose joins the first.
        watch(renderer->dispose());
        clock.pump();
        CallsBindingTest::TearDown();
    }

    static std::shared_ptr<QuorvelCallRemoteVideoMedia> media(const QString& identity,
                                                              const QString& trackId = QStringLiteral("rv1")) {
        return QuorvelCallRemoteVideoMedia::create(
            identity, std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("remote-stream"), QStringLiteral("pc1")),
            engineTrack(trackId));
    }

    QString run(const async::Future<void>& future) {
        auto watched = watch(future);
        clock.pump();
        return outcome(watched);
    }

    // Declared before the renderer because members are initialised in this order and the renderer
    // is created from it.
    std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> adapter = QuorvelCallRemoteVideoRendererAdapter::create();
    std::shared_ptr<CallRemoteVideoRenderer> renderer = CallRemoteVideoRenderer::create(adapter);
};

TEST_F(CallRemoteVideoRendererTest, AStreamIsDrawnOnceAndTheSameMediaJoinsIt) {
    EXPECT_EQ(renderer->snapshot(), (CallRemoteVideoRendererSnapshot{State::idle, nullptr}));
    auto first = watch(renderer->attach(media(QStringLiteral("m1"))));
    EXPECT_EQ(renderer->state(), State::initializing);
    // This is a second media object whose identity has spaces around it, yet it joins the running
    // attach: " m1 " counts as "m1". Without that match it would be refused as unexpected media.
    auto joined = watch(renderer->attach(media(QStringLiteral(" m1 "))));
    clock.pump();
    EXPECT_EQ(outcome(first), "ok");
    EXPECT_EQ(outcome(joined), "ok");
    EXPECT_EQ(renderer->snapshot(), (CallRemoteVideoRendererSnapshot{State::attached, adapter->renderer()}));
    EXPECT_EQ(calls("createVideoRenderer"), 1u);
    EXPECT_EQ(calls("videoRendererSetSrcObject"), 1u);
    const auto sent = engine.lastArguments(QStringLiteral("videoRendererSetSrcObject"));
    const auto* arguments = sent.getIf<quorvel::EncodableMap>();
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments->find(quorvel::EncodableValue("streamId")), quorvel::EncodableValue("remote-stream"));
    EXPECT_EQ(*arguments->find(quorvel::EncodableValue("trackId")), quorvel::EncodableValue("rv1"));

    // Cleared, the renderer stays prepared and takes another source.
    EXPECT_EQ(run(renderer->clearSource()), "ok");
    EXPECT_EQ(renderer->snapshot(), (CallRemoteVideoRendererSnapshot{State::ready, nullptr}));
    EXPECT_TRUE(adapter->renderer()->source().isEmpty());
    EXPECT_EQ(run(renderer->attach(media(QStringLiteral("m2"), QStringLiteral("rv2")))), "ok");
    EXPECT_EQ(renderer->state(), State::attached);
    EXPECT_EQ(calls("createVideoRenderer"), 1u) << "one preparation serves every source";
}

TEST_F(CallRemoteVideoRendererTest, ARecordedFailureIsTheAnswerOfEveryLaterCall) {
    struct Case {
        const char* name;
        std::function<async::Future<void>()> fault;
        QString failure;
    };
    const Case cases[] = {
        {"a second, different media",
         [this] {
             // The first media must be fully attached before the second arrives; run() pumps, so
             // m2 meets a source already recorded.
             run(renderer->attach(media(QStringLiteral("m1"))));
             return renderer->attach(media(QStringLiteral("m2")));
         },
         unexpectedText},
        {"a blank media identity", [this] { return renderer->attach(media(QStringLiteral("  "))); },
         attachmentText},
        {"the engine refuses the texture",
         [this] {
             engine.script(QStringLiteral("createVideoRenderer"), Reply::error(QStringLiteral("busy")));
             return renderer->prepare();
         },
         initializationText},
        {"the engine refuses the stream",
         [this] {
             // The texture is still created by the default reply, so the failure comes from the
             // binding step and carries the attachment code, not the initialization one.
             engine.script(QStringLiteral("videoRendererSetSrcObject"), Reply::error(QStringLiteral("gone")));
             return renderer->attach(media(QStringLiteral("m1")));
         },
         attachmentText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case, since a failure stays with its renderer. This local adapter
        // hides the member of the same name.
        auto adapter = QuorvelCallRemoteVideoRendererAdapter::create();
        renderer = CallRemoteVideoRenderer::create(adapter);
        engine.clearRequests();
        EXPECT_EQ(run(c.fault()), c.failure);
        EXPECT_EQ(renderer->snapshot(), (CallRemoteVideoRendererSnapshot{State::failed, nullptr}));
        EXPECT_TRUE(adapter->isClosing()) << "a failed renderer gives its engine renderer back";
        EXPECT_EQ(run(renderer->prepare()), c.failure);
        // In the first case m1 is the very media that was attached, and it still gets the old
        // failure: a failed renderer does not start again.
        EXPECT_EQ(run(renderer->attach(media(QStringLiteral("m1")))), c.failure);
        EXPECT_EQ(run(renderer->clearSource()), c.failure);
        EXPECT_EQ(run(renderer->dispose()), "ok");
        EXPECT_EQ(renderer->state(), State::disposed);
        EXPECT_EQ(run(renderer->prepare()), c.failure) << "the recorded failure outlives the disposal";
    }
}

TEST_F(CallRemoteVideoRendererTest, MediaThatEndsWhileTheRendererIsPreparedFailsIt) {
    hold("createVideoRenderer");
    auto remote = media(QStringLiteral("m1"));
    auto attaching = watch(renderer->attach(remote));
    clock.pump();
    remote->track()->onEnded();
    answer("createVideoRenderer", Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    EXPECT_EQ(outcome(attaching), endedText);
    EXPECT_EQ(renderer->state(), State::failed);
    // The end of the track is noticed before binding, so no source is sent, while the texture that
    // arrived late is given back once.
    EXPECT_EQ(calls("videoRendererSetSrcObject"), 0u);
    EXPECT_EQ(calls("videoRendererDispose"), 1u);

    // The adapter never draws media that already ended.
    auto fresh = QuorvelCallRemoteVideoRendererAdapter::create();
    // The adapter is asked directly here, so its own plain message appears without a failure code.
    EXPECT_EQ(run(fresh->attach(remote)), "Remote video source has ended.");
    EXPECT_EQ(run(fresh->dispose()), "ok");
    EXPECT_EQ(run(fresh->initialize()), "Remote renderer is unavailable.");
}

TEST_F(CallRemoteVideoRendererTest, ClearingWaitsForTheRunningAttachThenDetaches) {
    EXPECT_EQ(run(renderer->prepare()), "ok");
    hold("videoRendererSetSrcObject");
    auto attaching = watch(renderer->attach(media(QStringLiteral("m1"))));
    clock.pump();
    auto clearing = watch(renderer->clearSource());
    auto joined = watch(renderer->clearSource());
    // This refusal is not recorded as the renderer's failure: the same renderer attaches m2 at the
    // end of the test.
    EXPECT_EQ(run(renderer->attach(media(QStringLiteral("m1")))), attachmentText) << "no source while one is cleared";
    EXPECT_EQ(outcome(clearing), "pending");
    EXPECT_EQ(renderer->state(), State::ready);

    // The engine accepts the stream after the clear was asked for, so a binding exists that the
    // clear still has to undo. The attach reports remoteEnded although its media never ended.
    answer("videoRendererSetSrcObject", Reply::success());
    clock.pump();
    EXPECT_EQ(outcome(attaching), endedText) << "the step was overtaken by the clear";
    EXPECT_EQ(outcome(clearing), "ok");
    EXPECT_EQ(outcome(joined), "ok");
    EXPECT_EQ(renderer->snapshot(), (CallRemoteVideoRendererSnapshot{State::ready, nullptr}));
    EXPECT_TRUE(adapter->renderer()->source().isEmpty()) << "what the overtaken step bound is detached";
    EXPECT_EQ(run(renderer->attach(media(QStringLiteral("m2")))), "ok") << "the renderer was not failed";
}

TEST_F(CallRemoteVideoRendererTest, DisposeIsOneFlightAndRefusesEverythingAfter) {
    EXPECT_EQ(run(renderer->attach(media(QStringLiteral("m1")))), "ok");
    const auto first = renderer->dispose();
    // Read before the clock is pumped: the state changes and the renderer pointer is dropped
    // inside the call to dispose().
    EXPECT_EQ(renderer->snapshot(), (CallRemoteVideoRendererSnapshot{State::disposed, nullptr}));
    EXPECT_EQ(run(renderer->dispose()), "ok");
    EXPECT_TRUE(first.isCompleted());
    EXPECT_EQ(calls("videoRendererDispose"), 1u);
    for (const auto& later : {renderer->prepare(), renderer->attach(media(QStringLiteral("m1"))), renderer->clearSource()}) {
        EXPECT_EQ(run(later), disposedText);
    }
}

TEST_F(CallRemoteVideoRendererTest, AFailedReleaseIsACleanupFailure) {
    EXPECT_EQ(run(renderer->prepare()), "ok");
    engine.script(QStringLiteral("videoRendererDispose"), Reply::error(QStringLiteral("stuck")));
    EXPECT_EQ(run(renderer->dispose()),
              "CallRemoteVideoRendererFailure(cleanup): Falha ao liberar a apresentação de vídeo remoto.");
    // TearDown disposes whatever pair the test holds, so a fresh one takes the place of the pair
    // whose release was refused.
    adapter = QuorvelCallRemoteVideoRendererAdapter::create();
    renderer = CallRemoteVideoRenderer::create(adapter);
}

class CallRemoteVideoRendererExactTrackTest : public CallRemoteVideoRendererTest {
protected:
    // Stands before owner so that it already has its value when the owner's predicate, which reads
    // it through this, can first be called.
    bool active = true;
    QuorvelCallRemoteVideoReferenceOwner owner{[this] { return active; }, receiver(), engineTrack(QStringLiteral("rt1"))};
};

TEST_F(CallRemoteVideoRendererExactTrackTest, OneLeaseIsDrawnAndAnotherIsRefusedWithoutFailingTheRenderer) {
    auto lease = owner.exactReference()->acquireRenderLease();
    auto attaching = watch(renderer->attachReference(lease));
    auto joined = watch(renderer->attachReference(lease));
    clock.pump();
    EXPECT_EQ(outcome(attaching), "ok");
    EXPECT_EQ(outcome(joined), "ok");
    EXPECT_EQ(renderer->snapshot(), (CallRemoteVideoRendererSnapshot{State::attached, adapter->renderer()}));
    EXPECT_EQ(adapter->renderer()->source().key, "track:remote:pc1:rt1");

    QuorvelCallRemoteVideoReferenceOwner other([] { return true; }, receiver(QStringLiteral("r2")),
                                               engineTrack(QStringLiteral("rt2")));
    // The other lease has to be tried first: the refused stream below leaves the renderer failed,
    // and a failed renderer answers later attaches with its recorded failure.
    EXPECT_EQ(run(renderer->attachReference(other.exactReference()->acquireRenderLease())), unexpectedText);
    EXPECT_EQ(run(renderer->attach(media(QStringLiteral("m1")))), unexpectedText) << "a stream is another source too";
    // ...but that one records its failure, as any second stream does.
    EXPECT_EQ(renderer->state(), State::failed);
}

TEST_F(CallRemoteVideoRendererExactTrackTest, AnInvalidLeaseFailsTheAttachButNotTheRenderer) {
    struct Case {
        const char* name;
        // True clears active before attachReference() is called. False lets the call start and
        // clears active before the pump, so the lease becomes invalid while the texture is being
        // made.
        bool invalidateBeforeAttach;
    };
    for (const Case c : {Case{"invalid from the start", true}, Case{"invalidated during preparation", false}}) {
        SCOPED_TRACE(c.name);
        engine.clearRequests();
        adapter = QuorvelCallRemoteVideoRendererAdapter::create();
        renderer = CallRemoteVideoRenderer::create(adapter);
        auto lease = owner.exactReference()->acquireRenderLease();
        if (c.invalidateBeforeAttach) active = false;
        auto attaching = watch(renderer->attachReference(lease));
        active = false;
        clock.pump();
        EXPECT_EQ(outcome(attaching), attachmentText);
        EXPECT_NE(renderer->state(), State::failed);
        EXPECT_EQ(calls("videoRendererSetSrcTrack"), 0u);
        EXPECT_EQ(run(adapter->attachReference(lease)), "Exact remote video source is unavailable.");

        // The same owner serves both rounds, so it has to be valid again, and the old lease given
        // back, before the next lease is taken from it.
        active = true;
        lease->release();
        EXPECT_EQ(run(renderer->clearSource()), "ok");
        auto next = owner.exactReference()->acquireRenderLease();
        EXPECT_EQ(run(renderer->attachReference(next)), "ok");
        next->release();
        EXPECT_EQ(run(renderer->dispose()), "ok");
    }
}

}  // namespace
}  // namespace trivalo::calls

namespace trivalo::calls {
namespace {

TEST_F(CallRemoteVideoRendererTest, DisposeWaitsForARunningPreparationBeforeReleasing) {
    hold("createVideoRenderer");
    auto preparing = watch(renderer->prepare());
    clock.pump();
    auto disposing = watch(renderer->dispose());
    clock.pump();
    EXPECT_EQ(outcome(disposing), "pending");
    EXPECT_EQ(calls("videoRendererDispose"), 0u) << "no release before the texture is known";
    answer("createVideoRenderer", Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    EXPECT_EQ(outcome(preparing), disposedText);
    EXPECT_EQ(outcome(disposing), "ok");
    // The id is the 7 from the reply that came after dispose() was called, which is why the
    // release could not be sent any earlier.
    EXPECT_EQ(engine.lastArguments(QStringLiteral("videoRendererDispose")),
              quorvel::EncodableValue(quorvel::EncodableMap{{"textureId", 7}}));
    EXPECT_EQ(renderer->state(), State::disposed);
}

TEST_F(CallRemoteVideoRendererTest, ARefusedClearIsACleanupFailureThatKeepsTheSource) {
    EXPECT_EQ(run(renderer->attach(media(QStringLiteral("m1")))), "ok");
    // The scripted refusal is used up by one call, so the second clear below gets the default
    // reply.
    engine.script(QStringLiteral("videoRendererSetSrcObject"), Reply::error(QStringLiteral("stuck")));
    EXPECT_EQ(run(renderer->clearSource()),
              "CallRemoteVideoRendererFailure(cleanup): Falha ao liberar a apresentação de vídeo remoto.");
    EXPECT_NE(renderer->state(), State::failed) << "a refused clear is not the renderer's end";
    // Attaching m1 again joins the source still recorded; a different media would be refused as
    // unexpected here.
    EXPECT_EQ(run(renderer->attach(media(QStringLiteral("m1")))), "ok") << "the source is still the recorded one";
    EXPECT_EQ(run(renderer->clearSource()), "ok") << "and the next clear is a new flight";
}

TEST_F(CallRemoteVideoRendererTest, TheMediaReportsItsEndOnceEvenWhenThePreviousCallbackThrows) {
    auto track = engineTrack(QStringLiteral("rv1"));
    // Set before create(), which chains its own handling to the callback already on the track. The
    // exception still reaches the caller both times, and the end is reported nevertheless.
    track->onEnded = [] { throw std::runtime_error("previous"); };
    auto remote = QuorvelCallRemoteVideoMedia::create(QStringLiteral("m1"), nullptr, track);
    int ends = 0;
    bool closed = false;
    auto subscription = remote->ended().listen([&](const std::monostate&) { ++ends; }, {}, [&] { closed = true; });
    // Three reports follow, two through the callback and one through notifyEnded(), and the
    // listener must count one.
    EXPECT_THROW(track->onEnded(), std::runtime_error);
    EXPECT_THROW(track->onEnded(), std::runtime_error);
    remote->notifyEnded();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(remote->hasEnded());
    remote->releaseObservation();
    EXPECT_TRUE(closed);

    auto released = media(QStringLiteral("m2"));
    released->releaseObservation();
    released->notifyEnded();
    EXPECT_FALSE(released->hasEnded()) << "an end after release is nobody's news";
}

}  // namespace
}  // namespace trivalo::calls
