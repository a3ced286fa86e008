/*
 * Exercises CallRemoteVideoResourceLifecycle, which turns requests for a call's remote video into
 * a renderer bound to one source, and checks its answers when requests overlap, grow stale or
 * fail. The fixture plays the session: it hands over a context through a callback, so changing
 * that context in mid-flight is how a test outdates a request. A request carries an identity with
 * call, revision, handle token and generation, and its result is checked against the snapshots the
 * lifecycle publishes. Renderers are real ones over a scripted engine, and their adapters are
 * collected to count them. The last test compares sources without any lifecycle.
 */
#include "calls_binding_test_support.h"

#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/presentation/call_remote_video_presentation.h"

#include <functional>
#include <vector>

namespace trivalo::calls {
namespace {

using Disposition = CallRemoteVideoResourceDisposition;
using Attachment = CallRemoteVideoAttachmentState;
using Publication = CallRemoteVideoPublicationState;
using Origin = CallRemoteVideoOperationOrigin;
using Result = CallRemoteVideoResourceResult;

// A transceiver's binding as the exact source sees it: a reference that appears when the test
// says so.
class FakeVideoMediaBinding final : public CallPeerVideoMediaBinding {
public:
    CallPeerVideoMediaBindingOrigin origin() const override { return CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver; }
    async::Future<void> setDesiredDirection(CallPeerVideoMediaDirection) override { return async::Future<void>::ready(); }
    async::Future<std::optional<CallPeerVideoMediaDirection>> readCurrentDirection() override {
        return async::Future<std::optional<CallPeerVideoMediaDirection>>::ready(CallPeerVideoMediaDirection::sendRecv);
    }
    // Stays pending until confirmRemoteTrack() is called, which is what keeps a lifecycle waiting
    // for its source; until then the reference read directly is null.
    async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> remoteMediaAvailable() override {
        return available.future();
    }
    std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteMediaReference() const override {
        return owner ? owner->reference() : nullptr;
    }
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> localVideoSenderMutation() const override { return nullptr; }
    void invalidate() override {
        // Before a track is confirmed there is no owner, so invalidating does nothing and a wait
        // on available goes on.
        if (owner) owner->invalidate();
    }

    void confirmRemoteTrack(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                            const quorvel::MediaStreamTrackPtr& track) {
        // The owner is in place before the future completes, so code resumed by it finds
        // remoteMediaReference() already set. In the reverse order the next line would read an
        // empty optional.
        owner.emplace([] { return true; }, receiver, track);
        available.complete(owner->reference());
    }

    std::optional<QuorvelCallRemoteVideoReferenceOwner> owner;
    async::Completer<std::shared_ptr<CallPeerRemoteVideoMediaReference>> available;
};

// A failure of the lifecycle lists its failed steps in brackets, as in "(clear,rendererDisposal)",
// so one comparison covers both type and steps. An unfinished future has no error either, hence
// the check of done comes first.
QString outcomeOf(const std::shared_ptr<Watched<void>>& watched) {
    if (!watched->done) return QStringLiteral("pending");
    return watched->error ? watched->failure() : QStringLiteral("ok");
}

// The case tables receive the fixture as a reference to this class, and through such a reference a
// test body could not reach protected members. That is why the members are public and clock and
// engine are exposed again.
class CallRemoteVideoResourceLifecycleTest : public CallsBindingTest {
public:
    using CallsBindingTest::clock;
    using CallsBindingTest::engine;

    void SetUp() override {
        engine.setDefault(QStringLiteral("createVideoRenderer"), Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
        makeLifecycle();
    }

    // A fresh lifecycle over a fresh handle and remote stream, for a table of cases.
    void restart() {
        // The old lifecycle is disposed and pumped first, so its last engine calls land before
        // clearRequests() and the next case counts from zero.
        lifecycle->dispose();
        clock.pump();
        adapters.clear();
        engine.clearRequests();
        // An earlier case may have invalidated the token or ended the media, so both are made new.
        // The binding is kept.
        token = std::make_shared<CallPeerHandleLifetimeToken>();
        media = remoteMedia(QStringLiteral("remote-1"), QStringLiteral("rv1"));
        bootstrapOwned = true;
        offered = true;
        makeLifecycle();
    }

    void makeLifecycle() {
        // The fixture's fields are copied into the context here. The lifecycle's callback reads
        // the context member at each call, so a test that changes context is noticed at once,
        // while a change to token or media has no effect on the session until it is copied in.
        context.lifetimeToken = token;
        context.peerGeneration = 0;
        context.remoteVideoMedia = media;
        context.videoMediaBinding = binding;
        lifecycle = CallRemoteVideoResourceLifecycle::create(
            QStringLiteral("call-1"), 3, [this]() -> std::optional<CallRemoteVideoResourceContext> {
                if (!offered) return std::nullopt;
                return context;
            },
            [this] {
                // Each renderer the lifecycle builds leaves its adapter here, so adapters.size()
                // counts renderers and adapters[0] leads to the engine object expected in
                // snapshots.
                adapters.push_back(QuorvelCallRemoteVideoRendererAdapter::create());
                return CallRemoteVideoRenderer::create(adapters.back());
            },
            [this] { return bootstrapOwned; });
        // Until this call the lifecycle treats requests as stale, as the test of an inactive one
        // shows.
        lifecycle->activate();
    }

    void TearDown() override {
        lifecycle->dispose();
        clock.pump();
        CallsBindingTest::TearDown();
    }

    static std::shared_ptr<QuorvelCallRemoteVideoMedia> remoteMedia(const QString& identity, const QString& trackId) {
        return QuorvelCallRemoteVideoMedia::create(
            identity, std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("remote-stream"), QStringLiteral("pc1")),
            engineTrack(trackId));
    }

    // Call "call-1" and revision 3 match what makeLifecycle() passes. The media revision is left
    // empty, since a bootstrap that carries one is stale.
    CallRemoteVideoResourceIdentity bootstrap() const {
        return {QStringLiteral("call-1"), 3, token, 0, std::nullopt, Origin::initialVideoBootstrap, {}};
    }
    // An ordinary request names a media revision, which must not be negative. Its generation
    // defaults to 0, the value makeLifecycle() puts into the context.
    CallRemoteVideoResourceIdentity ordinary(std::int64_t mediaRevision, std::int64_t generation = 0) const {
        return {QStringLiteral("call-1"), 3, token, generation, mediaRevision, Origin::ordinaryMedia, {}};
    }
    CallRemoteVideoSource stream() const { return CallRemoteVideoSource::legacyStream(media); }
    // Names the binding and not a track, so it can be requested before the track exists.
    CallRemoteVideoSource exact() const { return CallRemoteVideoSource::exactTrack(binding); }

    std::shared_ptr<Watched<Result>> ensure(const CallRemoteVideoResourceIdentity& identity,
                                            const CallRemoteVideoSource& source) {
        return watch(lifecycle->ensureRemoteVideoResources(identity, source));
    }
    // Pumps so that replies which are not held arrive. A request still open fails the expectation
    // but yields a default Result, so the test goes on instead of reading an empty optional.
    Result settled(const std::shared_ptr<Watched<Result>>& watched) {
        clock.pump();
        EXPECT_TRUE(watched->done);
        return watched->value.value_or(Result{});
    }
    Disposition run(const CallRemoteVideoResourceIdentity& identity, const CallRemoteVideoSource& source) {
        return settled(ensure(identity, source)).disposition;
    }
    Disposition release(const CallRemoteVideoResourceIdentity& identity) {
        return settled(watch(lifecycle->releaseRemoteVideoResources(identity))).disposition;
    }
    std::vector<std::pair<Attachment, Publication>> recordStates() {
        // The listener shares ownership of the vector because it stays registered after this
        // method returns. Recording begins with the next change, so a test calls this once its
        // setup is done.
        auto seen = std::make_shared<std::vector<std::pair<Attachment, Publication>>>();
        lifecycle->listen([seen](const CallRemoteVideoResourceSnapshot& snapshot) {
            seen->emplace_back(snapshot.attachmentState, snapshot.publicationState);
        });
        seenStates = seen;
        return {};
    }

    std::shared_ptr<CallPeerHandleLifetimeToken> token = std::make_shared<CallPeerHandleLifetimeToken>();
    std::shared_ptr<QuorvelCallRemoteVideoMedia> media = remoteMedia(QStringLiteral("remote-1"), QStringLiteral("rv1"));
    std::shared_ptr<FakeVideoMediaBinding> binding = std::make_shared<FakeVideoMediaBinding>();
    CallRemoteVideoResourceContext context;
    bool offered = true;
    // Returned by the last callback given to create(). When it is false, an ended remote track
    // still releases the video but leaves the bootstrap signal pending instead of failing it.
    bool bootstrapOwned = true;
    std::vector<std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter>> adapters;
    std::shared_ptr<CallRemoteVideoResourceLifecycle> lifecycle;
    std::shared_ptr<std::vector<std::pair<Attachment, Publication>>> seenStates;
    std::shared_ptr<detail::RenderLease> heldLease;
};

TEST_F(CallRemoteVideoResourceLifecycleTest, TheBootstrapBindsTheRemoteStreamAndPublishesItsRenderer) {
    auto ready = watch(lifecycle->rendererReady());
    const auto identity = lifecycle->initialVideoBootstrapIdentity();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->lifetimeToken, token);
    EXPECT_EQ(identity->peerGeneration, 0);
    EXPECT_FALSE(identity->mediaRevision);

    const auto result = settled(ensure(*identity, stream()));
    EXPECT_EQ(result.disposition, Disposition::acquired);
    EXPECT_TRUE(result.isReady());
    EXPECT_TRUE(lifecycle->isResultCurrent(result));
    EXPECT_TRUE(lifecycle->isSnapshotCurrent(result.snapshot));
    EXPECT_EQ(outcomeOf(ready), "ok");
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(lifecycle->snapshot(),
              (CallRemoteVideoRendererSnapshot{CallRemoteVideoRendererState::attached, adapters[0]->renderer()}));
    EXPECT_EQ(result.snapshot.sourceKind, CallRemoteVideoSourceKind::legacyStream);
    EXPECT_EQ(calls("videoRendererSetSrcObject"), 1u);

    // A newer peer generation leaves the bootstrap's result behind.
    context.peerGeneration = 1;
    // No request is made in between: a result is judged against the live context at the moment of
    // asking, so an old one stops being current on its own.
    EXPECT_FALSE(lifecycle->isResultCurrent(result));
}

TEST_F(CallRemoteVideoResourceLifecycleTest, RequestsThatNoLongerMatchTheSessionAreStale) {
    struct Case {
        const char* name;
        // Spoils one thing in a request that would otherwise be accepted, either in the identity
        // it carries or in the session it is held against.
        std::function<void(CallRemoteVideoResourceLifecycleTest&, CallRemoteVideoResourceIdentity&)> change;
        Origin origin;
    };
    const std::vector<Case> cases = {
        {"another call", [](auto&, auto& id) { id.callId = QStringLiteral("call-2"); }, Origin::initialVideoBootstrap},
        {"another revision", [](auto&, auto& id) { id.revision = 4; }, Origin::initialVideoBootstrap},
        {"another handle", [](auto&, auto& id) { id.lifetimeToken = std::make_shared<CallPeerHandleLifetimeToken>(); },
         Origin::initialVideoBootstrap},
        {"handle ended", [](auto& t, auto&) { t.token->invalidate(); }, Origin::initialVideoBootstrap},
        {"bootstrap with a media revision", [](auto&, auto& id) { id.mediaRevision = 2; }, Origin::initialVideoBootstrap},
        {"no session context", [](auto& t, auto&) { t.offered = false; }, Origin::initialVideoBootstrap},
        {"the stream is no longer the session's",
         [](auto& t, auto&) { t.context.remoteVideoMedia = remoteMedia(QStringLiteral("remote-2"), QStringLiteral("rv2")); },
         Origin::initialVideoBootstrap},
        {"older generation", [](auto& t, auto&) { t.context.peerGeneration = 1; }, Origin::ordinaryMedia},
        {"no longer wanted", [](auto&, auto& id) { id.isLogicallyCurrent = [] { return std::optional<bool>(false); }; },
         Origin::ordinaryMedia},
        {"predicate throws",
         [](auto&, auto& id) {
             // A throwing predicate counts as a no, and the exception does not reach the caller.
             id.isLogicallyCurrent = []() -> std::optional<bool> { throw std::runtime_error("gone"); };
         },
         Origin::ordinaryMedia},
        {"negative media revision", [](auto&, auto& id) { id.mediaRevision = -1; }, Origin::ordinaryMedia},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets its own token and a restored context, as an earlier case may have
        // invalidated the token, withdrawn the context or swapped the media.
        token = std::make_shared<CallPeerHandleLifetimeToken>();
        context.lifetimeToken = token;
        context.peerGeneration = 0;
        context.remoteVideoMedia = media;
        offered = true;
        // In "older generation" the request carries 0, the change moves the context to 1, and the
        // two no longer match. The other ordinary cases keep 0 on both sides and fail for their
        // own reason.
        auto identity = c.origin == Origin::ordinaryMedia ? ordinary(5) : bootstrap();
        c.change(*this, identity);
        EXPECT_EQ(run(identity, stream()), Disposition::stale);
        EXPECT_EQ(adapters.size(), 0u);
    }
    // The same checks hold for the engine's current binding of an exact source.
    token = std::make_shared<CallPeerHandleLifetimeToken>();
    context.lifetimeToken = token;
    // exact() still names the fixture's binding while the context now holds another object, so the
    // request is stale.
    context.videoMediaBinding = std::make_shared<FakeVideoMediaBinding>();
    EXPECT_EQ(run(ordinary(5), exact()), Disposition::stale);
    // A predicate that has no opinion does not hold the request back.
    auto undecided = ordinary(5);
    undecided.isLogicallyCurrent = [] { return std::optional<bool>(); };
    EXPECT_EQ(run(undecided, stream()), Disposition::acquired);
}

TEST_F(CallRemoteVideoResourceLifecycleTest, NothingIsCurrentBeforeActivation) {
    // The context matches the bootstrap identity in call, revision, token and generation, so the
    // missing activate() is the reason left for the answers below.
    auto inactive = CallRemoteVideoResourceLifecycle::create(
        QStringLiteral("call-1"), 3, [this] { return std::optional(context); }, [] { return nullptr; }, [] { return true; });
    EXPECT_FALSE(inactive->initialVideoBootstrapIdentity());
    auto result = watch(inactive->ensureRemoteVideoResources(bootstrap(), stream()));
    auto prepared = watch(inactive->prepareInitialVideo());
    clock.pump();
    EXPECT_EQ(result->value->disposition, Disposition::stale);
    EXPECT_EQ(outcomeOf(prepared), "CallRemoteVideoResourceFailure(identity)");
    inactive->dispose();
}

TEST_F(CallRemoteVideoResourceLifecycleTest, RequestsForTheSameSourceShareOneFlightAndTheLatestAdopterStaysCurrent) {
    hold("createVideoRenderer");
    // Three requests meet in one held flight, two with equal identities and one with another. The
    // equal ones get the same token and both count as acquired; the different one adopts the
    // finished work and counts as reused.
    auto first = ensure(bootstrap(), stream());
    auto same = ensure(bootstrap(), stream());
    auto other = ensure(ordinary(2), stream());
    clock.pump();
    EXPECT_FALSE(first->done);
    answer("createVideoRenderer", Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    const auto a = settled(first);
    const auto b = settled(same);
    const auto c = settled(other);
    EXPECT_EQ(a.disposition, Disposition::acquired);
    EXPECT_EQ(b.disposition, Disposition::acquired);
    EXPECT_EQ(a.acquisitionToken, b.acquisitionToken) << "one operation, one result";
    EXPECT_EQ(c.disposition, Disposition::reused);
    // The first result came from the same flight, but the ordinary request adopted the source
    // after it, and the latest adopter is the current one.
    EXPECT_FALSE(lifecycle->isResultCurrent(a));
    EXPECT_TRUE(lifecycle->isResultCurrent(c));
    EXPECT_EQ(adapters.size(), 1u);
    EXPECT_EQ(calls("videoRendererSetSrcObject"), 1u);

    // The bound source is adopted again at once; results handed out earlier stop being current.
    const auto d = settled(ensure(ordinary(3), stream()));
    EXPECT_EQ(d.disposition, Disposition::reused);
    EXPECT_TRUE(lifecycle->isResultCurrent(d));
    EXPECT_FALSE(lifecycle->isResultCurrent(c));
    EXPECT_FALSE(lifecycle->isSnapshotCurrent(c.snapshot)) << "the adoption moved on";
    EXPECT_TRUE(lifecycle->isSnapshotCurrent(d.snapshot));
    EXPECT_EQ(calls("videoRendererSetSrcObject"), 1u);
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AnotherSourceIsRefusedWhileOneIsAttachedAndAnyRequestIsBusyDuringARelease) {
    ASSERT_EQ(run(bootstrap(), stream()), Disposition::acquired);
    // Kept to compare whole snapshots: the refusal must show in the disposition of the answer and
    // nowhere in the published state.
    const auto before = lifecycle->resourceSnapshot();
    EXPECT_EQ(run(ordinary(2), exact()), Disposition::failure);
    EXPECT_EQ(lifecycle->resourceSnapshot(), before) << "the attached source is untouched";

    hold("videoRendererSetSrcObject");
    // Detaching is itself a videoRendererSetSrcObject call, so holding that method after the
    // attach keeps the release open. Meanwhile the old source and a new one are both answered
    // busy.
    auto releasing = watch(lifecycle->releaseRemoteVideoResources(ordinary(2)));
    auto joined = watch(lifecycle->releaseRemoteVideoResources(ordinary(2)));
    EXPECT_EQ(run(ordinary(3), stream()), Disposition::busy);
    EXPECT_EQ(run(ordinary(3), exact()), Disposition::busy);
    answer("videoRendererSetSrcObject");
    clock.pump();
    EXPECT_EQ(releasing->value->disposition, Disposition::released);
    EXPECT_EQ(joined->value->snapshot, releasing->value->snapshot) << "one release";
    EXPECT_EQ(releasing->value->snapshot.attachmentState, Attachment::absent);
    EXPECT_EQ(releasing->value->snapshot.publicationState, Publication::inactive);
    // With nothing attached any more, a repeated release is a noOp and not a failure.
    EXPECT_EQ(release(ordinary(2)), Disposition::noOp);

    // Released, the other source may now be attached; the prepared renderer serves it.
    binding->confirmRemoteTrack(receiver(), engineTrack(QStringLiteral("rt1")));
    const auto exactResult = settled(ensure(ordinary(4), exact()));
    EXPECT_EQ(exactResult.disposition, Disposition::acquired);
    EXPECT_EQ(exactResult.snapshot.sourceKind, CallRemoteVideoSourceKind::exactTrack);
    EXPECT_EQ(calls("videoRendererSetSrcTrack"), 1u);
    EXPECT_EQ(adapters.size(), 1u);
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AnExactSourceWaitsForItsReferenceAndAReleaseEndsTheWait) {
    recordStates();
    // The binding has no reference yet, so the request passes the identity checks and then stops
    // at waitingForSource instead of failing.
    auto waiting = ensure(ordinary(2), exact());
    clock.pump();
    EXPECT_FALSE(waiting->done);
    EXPECT_EQ(lifecycle->resourceSnapshot().attachmentState, Attachment::waitingForSource);
    EXPECT_EQ(lifecycle->resourceSnapshot().publicationState, Publication::publishing);

    EXPECT_EQ(release(ordinary(2)), Disposition::released);
    // The release settles the waiting request as stale and without an acquisition token. No track
    // ever came, so the engine was never asked to draw one.
    EXPECT_EQ(waiting->value->disposition, Disposition::stale);
    EXPECT_FALSE(waiting->value->acquisitionToken);
    EXPECT_EQ(lifecycle->resourceSnapshot().attachmentState, Attachment::absent);
    EXPECT_EQ(lifecycle->resourceSnapshot().publicationState, Publication::inactive);
    EXPECT_EQ(calls("videoRendererSetSrcTrack"), 0u);

    // Waiting again, the confirmed track is drawn under its render lease.
    auto second = ensure(ordinary(3), exact());
    clock.pump();
    EXPECT_EQ(lifecycle->resourceSnapshot().attachmentState, Attachment::waitingForSource);
    binding->confirmRemoteTrack(receiver(), engineTrack(QStringLiteral("rt1")));
    const auto bound = settled(second);
    EXPECT_EQ(bound.disposition, Disposition::acquired);
    EXPECT_TRUE(lifecycle->isResultCurrent(bound));
    EXPECT_EQ(calls("videoRendererSetSrcTrack"), 1u);

    // Losing the reference releases by itself.
    binding->invalidate();
    clock.pump();
    EXPECT_FALSE(lifecycle->isResultCurrent(bound));
    EXPECT_EQ(lifecycle->resourceSnapshot().attachmentState, Attachment::absent);
    EXPECT_EQ(lifecycle->resourceSnapshot().publicationState, Publication::inactive);
    EXPECT_EQ(outcomeOf(watch(lifecycle->initialVideoBootstrapEnded())), "pending")
        << "an exact source is not the bootstrap's";
}

TEST_F(CallRemoteVideoResourceLifecycleTest, TheLifecycleReleasesByItselfWhenItsSourceGoesAway) {
    struct Case {
        const char* name;
        std::function<void(CallRemoteVideoResourceLifecycleTest&)> end;
        bool owned;
        const char* bootstrapEnded;
    };
    const std::vector<Case> cases = {
        {"remote track ended", [](auto& t) { t.media->notifyEnded(); }, true, "CallRemoteVideoResourceFailure(source)"},
        {"remote track ended during a media change", [](auto& t) { t.media->notifyEnded(); }, false, "pending"},
        {"peer handle closed", [](auto& t) { t.token->invalidate(); }, true, "CallRemoteVideoResourceFailure(source)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Set after restart(), which turns it back to true, and before the source ends, when the
        // lifecycle's answer depends on it.
        bootstrapOwned = c.owned;
        const auto result = settled(ensure(bootstrap(), stream()));
        ASSERT_EQ(result.disposition, Disposition::acquired);
        // Recording starts once the source is bound, so the first pair seen belongs to the
        // release: deactivating comes first, and absent with inactive comes last.
        recordStates();
        auto ended = watch(lifecycle->initialVideoBootstrapEnded());

        c.end(*this);
        clock.pump();
        EXPECT_FALSE(lifecycle->isResultCurrent(result));
        ASSERT_FALSE(seenStates->empty());
        EXPECT_EQ(seenStates->front().second, Publication::deactivating);
        EXPECT_EQ(seenStates->back(), std::make_pair(Attachment::absent, Publication::inactive));
        EXPECT_EQ(outcomeOf(ended), c.bootstrapEnded);
        // The lifecycle has already released by itself, so an explicit release finds nothing and
        // answers noOp. After the handle closed, the token in the request is invalid and the
        // answer is stale instead.
        EXPECT_EQ(release(ordinary(2)), offered && token->isValid() ? Disposition::noOp : Disposition::stale);
    }
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AFlightOvertakenByANewHandleReleasesTheRendererItBuilt) {
    hold("createVideoRenderer");
    auto pending = ensure(bootstrap(), stream());
    clock.pump();
    // The session moves to a new handle while the renderer is being made.
    context.lifetimeToken = std::make_shared<CallPeerHandleLifetimeToken>();
    // The texture arrives for a session that has moved on. The context is looked at again after
    // this step, the token differs, and the renderer is given up instead of being drawn on.
    answer("createVideoRenderer", Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    const auto result = settled(pending);
    EXPECT_EQ(result.disposition, Disposition::stale);
    EXPECT_EQ(calls("videoRendererSetSrcObject"), 0u) << "never drawn";
    EXPECT_EQ(calls("videoRendererDispose"), 1u) << "the renderer made for it went with it";
    const auto after = lifecycle->resourceSnapshot();
    EXPECT_EQ(after.attachmentState, Attachment::absent);
    EXPECT_EQ(after.publicationState, Publication::inactive);
    EXPECT_EQ(after.objectState, CallRemoteVideoObjectState::absent);
    EXPECT_FALSE(after.rendererToken);
    EXPECT_EQ(outcomeOf(watch(lifecycle->initialVideoBootstrapEnded())), "pending") << "a stale stop blames nobody";
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AFailedClearStaysIncompleteUntilDisposalReportsIt) {
    struct Case {
        const char* name;
        bool disposalFails;
        const char* disposed;
    };
    for (const auto& c : {Case{"clear failed", false, "CallRemoteVideoResourceFailure(clear)"},
                          Case{"clear and disposal failed", true, "CallRemoteVideoResourceFailure(clear,rendererDisposal)"}}) {
        SCOPED_TRACE(c.name);
        restart();
        ASSERT_EQ(run(bootstrap(), stream()), Disposition::acquired);
        // The stream is already bound, so the next videoRendererSetSrcObject is the detach, and
        // that is the call refused.
        engine.script(QStringLiteral("videoRendererSetSrcObject"), Reply::error(QStringLiteral("Failed"), QStringLiteral("busy")));
        if (c.disposalFails) {
            engine.script(QStringLiteral("videoRendererDispose"), Reply::error(QStringLiteral("Failed"), QStringLiteral("gone")));
        }
        EXPECT_EQ(release(ordinary(2)), Disposition::cleanupIncomplete);
        const auto snapshot = lifecycle->resourceSnapshot();
        EXPECT_TRUE(snapshot.cleanupIncomplete);
        EXPECT_EQ(snapshot.attachmentState, Attachment::cleanupIncomplete);
        EXPECT_EQ(snapshot.publicationState, Publication::failed);
        EXPECT_EQ(lifecycle->snapshot().state, CallRemoteVideoRendererState::failed);
        // An incomplete cleanup lasts: attaching and releasing both keep answering
        // cleanupIncomplete, although the engine refused a single call.
        EXPECT_EQ(run(ordinary(3), stream()), Disposition::cleanupIncomplete);
        EXPECT_EQ(release(ordinary(3)), Disposition::cleanupIncomplete);
        EXPECT_EQ(calls("videoRendererDispose"), 1u) << "an incomplete cleanup gives the renderer up";

        // Disposal reports what went wrong earlier. The brackets name clear alone, or clear and
        // rendererDisposal when the engine refused both calls.
        auto disposed = watch(lifecycle->dispose());
        clock.pump();
        EXPECT_EQ(outcomeOf(disposed), c.disposed);
    }
}

TEST_F(CallRemoteVideoResourceLifecycleTest, DisposalDuringAFlightAnswersItDisposedAndEndsBothSignals) {
    auto ready = watch(lifecycle->rendererReady());
    auto ended = watch(lifecycle->initialVideoBootstrapEnded());
    hold("createVideoRenderer");
    auto pending = ensure(bootstrap(), stream());
    clock.pump();
    auto first = watch(lifecycle->dispose());
    auto second = watch(lifecycle->dispose());
    clock.pump();
    // The ready signal fails at once, while the disposal has to wait for the held texture, since
    // that renderer is still to be released.
    EXPECT_EQ(outcomeOf(ready), "CallRemoteVideoResourceFailure(identity)") << "disposed before the renderer was ready";
    EXPECT_EQ(outcomeOf(first), "pending") << "waits for the flight";
    answer("createVideoRenderer", Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    clock.pump();
    // The interrupted request answers disposed and not stale, and requests made after the disposal
    // get the same answer.
    EXPECT_EQ(pending->value->disposition, Disposition::disposed);
    EXPECT_EQ(outcomeOf(first), "ok");
    EXPECT_EQ(outcomeOf(second), "ok");
    EXPECT_EQ(outcomeOf(ended), "ok");
    EXPECT_EQ(calls("videoRendererDispose"), 1u);
    const auto snapshot = lifecycle->resourceSnapshot();
    EXPECT_TRUE(snapshot.terminal);
    EXPECT_EQ(snapshot.objectState, CallRemoteVideoObjectState::disposed);
    EXPECT_EQ(snapshot.attachmentState, Attachment::disposed);
    EXPECT_EQ(snapshot.publicationState, Publication::disposed);

    int heard = 0;
    // listen() returns the function that cancels the registration, called here at once; both must
    // still work on a disposed lifecycle.
    lifecycle->listen([&](const CallRemoteVideoResourceSnapshot&) { ++heard; })();
    EXPECT_EQ(run(bootstrap(), stream()), Disposition::disposed);
    EXPECT_EQ(release(bootstrap()), Disposition::disposed);
    EXPECT_EQ(heard, 0);
}

TEST_F(CallRemoteVideoResourceLifecycleTest, ADisposalDuringTheEarlyPreparationEndsTheBootstrapNormally) {
    auto ended = watch(lifecycle->initialVideoBootstrapEnded());
    hold("createVideoRenderer");
    // This prepares a renderer without asking for a source. It is reported as a failed
    // initialization even though the engine does create the texture, because the disposal came
    // first.
    auto prepared = watch(lifecycle->prepareInitialVideo());
    clock.pump();
    auto disposed = watch(lifecycle->dispose());
    answer("createVideoRenderer", Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    EXPECT_EQ(outcomeOf(prepared), "CallRemoteVideoResourceFailure(initialization)");
    EXPECT_EQ(outcomeOf(disposed), "ok");
    EXPECT_EQ(outcomeOf(ended), "ok") << "the call ended; no remote source failed";
    EXPECT_EQ(calls("videoRendererDispose"), 1u);
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AFailedPreparationFailsTheRendererSignalAndTheBootstrap) {
    // One refusal reaches three futures in different words: the preparation and the ready signal
    // name initialization, the bootstrap signal names source.
    engine.script(QStringLiteral("createVideoRenderer"), Reply::error(QStringLiteral("Failed"), QStringLiteral("no renderer")));
    auto ready = watch(lifecycle->rendererReady());
    auto ended = watch(lifecycle->initialVideoBootstrapEnded());
    auto prepared = watch(lifecycle->prepareInitialVideo());
    clock.pump();
    EXPECT_EQ(outcomeOf(prepared), "CallRemoteVideoResourceFailure(initialization)");
    EXPECT_EQ(outcomeOf(ready), "CallRemoteVideoResourceFailure(initialization)");
    EXPECT_EQ(outcomeOf(ended), "CallRemoteVideoResourceFailure(source)");
    EXPECT_EQ(lifecycle->resourceSnapshot().objectState, CallRemoteVideoObjectState::failed);

    // A later request tries a fresh renderer.
    EXPECT_EQ(run(ordinary(2), stream()), Disposition::acquired);
    EXPECT_EQ(adapters.size(), 2u);
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AFailedFlightAnswersFailureAndTheNextRequestStartsOver) {
    struct Case {
        const char* name;
        // Arranges the failure and returns the source to ask for. It may replace the lifecycle, so
        // it has to run before any signal of the lifecycle is watched.
        std::function<CallRemoteVideoSource(CallRemoteVideoResourceLifecycleTest&)> arrange;
        const char* bootstrapEnded;
    };
    const std::vector<Case> cases = {
        {"the stream cannot be drawn",
         [](auto& t) {
             t.engine.script(QStringLiteral("videoRendererSetSrcObject"), Reply::error(QStringLiteral("Failed"), QStringLiteral("no")));
             return t.stream();
         },
         "CallRemoteVideoResourceFailure(source)"},
        {"the exact track is leased to someone else",
         [](auto& t) {
             // restart() keeps the old binding, so this case brings its own and rebuilds the
             // lifecycle on it after disposing the previous one.
             t.binding = std::make_shared<FakeVideoMediaBinding>();
             t.context.videoMediaBinding = t.binding;
             t.lifecycle->dispose();
             t.clock.pump();
             t.makeLifecycle();
             t.binding->confirmRemoteTrack(receiver(), engineTrack(QStringLiteral("rt1")));
             // The track is confirmed, so the lifecycle does not wait for it; with the lease
             // already taken it cannot get one, and the flight fails.
             t.heldLease = t.binding->owner->exactReference()->acquireRenderLease();
             return t.exact();
         },
         "pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const auto source = c.arrange(*this);
        auto ended = watch(lifecycle->initialVideoBootstrapEnded());
        const auto result = settled(ensure(ordinary(2), source));
        EXPECT_EQ(result.disposition, Disposition::failure);
        EXPECT_FALSE(result.acquisitionToken);
        EXPECT_EQ(result.snapshot.attachmentState, Attachment::failed);
        EXPECT_EQ(result.snapshot.publicationState, Publication::failed);
        EXPECT_EQ(lifecycle->snapshot().state, CallRemoteVideoRendererState::failed);
        EXPECT_EQ(outcomeOf(ended), c.bootstrapEnded);
        EXPECT_EQ(calls("videoRendererDispose"), 1u) << "a renderer made for the failed flight goes with it";

        // Only the lease case holds one. Once it is given back the same source can be bound, so
        // the retry succeeds unchanged.
        if (heldLease) heldLease->release();
        heldLease.reset();
        EXPECT_EQ(run(ordinary(3), source), Disposition::acquired) << "a fresh renderer";
        EXPECT_EQ(adapters.size(), 2u);
    }
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AReleaseDuringPreparationKeepsTheRendererForTheNextSource) {
    hold("createVideoRenderer");
    auto pending = ensure(bootstrap(), stream());
    clock.pump();
    // The release comes while the texture is still being made, so there is no source to detach.
    // The request ends stale but the renderer is kept, unlike after a change of handle.
    auto releasing = watch(lifecycle->releaseRemoteVideoResources(ordinary(2)));
    answer("createVideoRenderer", Reply::success(quorvel::EncodableMap{{"textureId", 7}}));
    EXPECT_EQ(pending->value->disposition, Disposition::stale);
    EXPECT_EQ(releasing->value->disposition, Disposition::released);
    EXPECT_EQ(calls("videoRendererDispose"), 0u);
    EXPECT_EQ(lifecycle->resourceSnapshot().objectState, CallRemoteVideoObjectState::ready);
    EXPECT_EQ(run(bootstrap(), stream()), Disposition::acquired);
    EXPECT_EQ(adapters.size(), 1u);
}

TEST_F(CallRemoteVideoResourceLifecycleTest, ARendererThatFailedUnderAReleasedFlightIsGivenUp) {
    struct Case {
        const char* name;
        std::function<void(CallRemoteVideoResourceLifecycleTest&)> overtake;
        // The reply given to the held stream call after the overtaking. In the first case it is a
        // success, yet the renderer has failed because its media ended; in the second the engine's
        // error fails it.
        Reply drawn;
        const char* bootstrapEnded;
    };
    const std::vector<Case> cases = {
        {"the remote track ends while it is being drawn", [](auto& t) { t.media->notifyEnded(); }, Reply::success(),
         "CallRemoteVideoResourceFailure(source)"},
        {"a release while the engine refuses the stream",
         [](auto& t) { t.lifecycle->releaseRemoteVideoResources(t.ordinary(2)); },
         Reply::error(QStringLiteral("Failed"), QStringLiteral("no")), "pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        auto ended = watch(lifecycle->initialVideoBootstrapEnded());
        hold("videoRendererSetSrcObject");
        auto pending = ensure(bootstrap(), stream());
        clock.pump();
        c.overtake(*this);
        // Lets the release begin before the reply comes, so the flight is already overtaken when
        // its drawing step finishes.
        clock.pump();
        answer("videoRendererSetSrcObject", c.drawn);
        clock.pump();
        ASSERT_TRUE(pending->done);
        EXPECT_EQ(pending->value->disposition, Disposition::stale);
        EXPECT_EQ(outcomeOf(ended), c.bootstrapEnded);
        EXPECT_EQ(calls("videoRendererDispose"), 1u) << "a failed renderer never serves again";
        const auto after = lifecycle->resourceSnapshot();
        EXPECT_EQ(after.objectState, CallRemoteVideoObjectState::absent);
        EXPECT_FALSE(after.rendererToken);
        EXPECT_EQ(after.attachmentState, Attachment::absent);
        EXPECT_EQ(after.publicationState, Publication::inactive);

        // The first case ended the old media, so another stream is needed. It goes into the
        // member, which stream() reads, and into the context, which the lifecycle checks the
        // request against.
        media = remoteMedia(QStringLiteral("remote-2"), QStringLiteral("rv2"));
        context.remoteVideoMedia = media;
        EXPECT_EQ(run(bootstrap(), stream()), Disposition::acquired) << "a fresh renderer draws the next stream";
        EXPECT_EQ(adapters.size(), 2u);
    }
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AGenerationThatMovesOnDuringBindingKeepsThePictureForTheNextRequest) {
    hold("videoRendererSetSrcObject");
    // The request carries generation 0, and the context moves to 1 while the stream is being
    // bound. That makes the result stale but, unlike a changed handle token, leaves the bound
    // source in place.
    auto pending = ensure(ordinary(2, 0), stream());
    clock.pump();
    context.peerGeneration = 1;
    answer("videoRendererSetSrcObject");
    clock.pump();
    const auto overtaken = pending->value.value_or(Result{});
    EXPECT_EQ(overtaken.disposition, Disposition::stale) << "its own generation is gone";
    EXPECT_FALSE(overtaken.acquisitionToken);
    EXPECT_EQ(lifecycle->snapshot().state, CallRemoteVideoRendererState::attached) << "still drawn";

    const auto next = settled(ensure(ordinary(3, 1), stream()));
    EXPECT_EQ(next.disposition, Disposition::reused);
    EXPECT_TRUE(lifecycle->isResultCurrent(next));
    EXPECT_EQ(calls("videoRendererSetSrcObject"), 1u) << "adopted, not drawn again";
}

TEST_F(CallRemoteVideoResourceLifecycleTest, AFailingListenerDoesNotStopTheOthers) {
    std::vector<Attachment> heard;
    // This listener throws at each notification; the acquisition must still succeed, and the
    // listener added after it must still hear of the bound state.
    lifecycle->listen([](const CallRemoteVideoResourceSnapshot&) { throw std::runtime_error("listener"); });
    auto cancel = lifecycle->listen([&](const CallRemoteVideoResourceSnapshot& s) { heard.push_back(s.attachmentState); });
    auto rendererHeard = std::make_shared<int>(0);
    // This kind of listener is handed over as a shared pointer, and removal takes the same
    // pointer, so the test keeps it. A listen() registration is ended by the function it returned.
    auto rendererListener = std::make_shared<const CallRemoteVideoSnapshotListener>(
        [rendererHeard](const CallRemoteVideoRendererSnapshot&) { ++*rendererHeard; });
    lifecycle->addListener(rendererListener);
    ASSERT_EQ(run(bootstrap(), stream()), Disposition::acquired);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), Attachment::bound);
    EXPECT_GT(*rendererHeard, 0);

    cancel();
    lifecycle->removeListener(rendererListener);
    // Both counts are taken after the listeners are removed. The release that follows changes the
    // state, so a listener left behind would raise one of them.
    const auto before = heard.size();
    const int rendererBefore = *rendererHeard;
    EXPECT_EQ(release(ordinary(2)), Disposition::released);
    EXPECT_EQ(heard.size(), before);
    EXPECT_EQ(*rendererHeard, rendererBefore);
}

TEST_F(CallRemoteVideoResourceLifecycleTest, ThePresentationFollowsTheLifecycle) {
    CallRemoteVideoPresentationController presentation;
    // A lifecycle without a picture shows as waiting. The phase turns to attached with the source,
    // returns to waiting when the media ends, and becomes unavailable once the lifecycle is
    // disposed.
    presentation.bind(QStringLiteral("call-1"), lifecycle);
    using Phase = CallRemoteVideoPresentationPhase;
    EXPECT_EQ(presentation.state().phaseValue(), Phase::waiting);
    ASSERT_EQ(run(bootstrap(), stream()), Disposition::acquired);
    EXPECT_EQ(presentation.state().phaseValue(), Phase::attached);
    EXPECT_EQ(presentation.state().renderer(), adapters[0]->renderer());
    EXPECT_TRUE(presentation.state().showsPictureFor(QStringLiteral("call-1")));

    media->notifyEnded();
    clock.pump();
    EXPECT_EQ(presentation.state().phaseValue(), Phase::waiting);
    EXPECT_EQ(presentation.state().renderer(), nullptr);

    lifecycle->dispose();
    clock.pump();
    EXPECT_EQ(presentation.state().phaseValue(), Phase::unavailable);
    presentation.unbind(lifecycle);
}

}  // namespace
}  // namespace trivalo::calls

namespace trivalo::calls {
namespace {

// Streams match by identity text, so two media objects named "m1" are the same source. Bindings
// match by object, so two fakes in the same state are not. A blank identity or a missing media
// matches nothing, not even another of its kind.
TEST(CallRemoteVideoSourceTest, SourcesAreTheSameByMediaIdentityOrByBindingObject) {
    const auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("remote-stream"), QStringLiteral("pc1"));
    // Builds a new media object at each call, so "equal identities" really compares two objects.
    const auto mediaNamed = [&](const QString& identity) { return QuorvelCallRemoteVideoMedia::create(identity, stream, nullptr); };
    const auto binding = std::make_shared<FakeVideoMediaBinding>();
    using Source = CallRemoteVideoSource;
    struct Case {
        const char* name;
        Source a;
        Source b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"equal identities", Source::legacyStream(mediaNamed("m1")), Source::legacyStream(mediaNamed("m1")), true},
        {"other identity", Source::legacyStream(mediaNamed("m1")), Source::legacyStream(mediaNamed("m2")), false},
        {"blank identities", Source::legacyStream(mediaNamed(" ")), Source::legacyStream(mediaNamed(" ")), false},
        {"same binding", Source::exactTrack(binding), Source::exactTrack(binding), true},
        {"another binding", Source::exactTrack(binding), Source::exactTrack(std::make_shared<FakeVideoMediaBinding>()), false},
        {"no media and no binding", Source::legacyStream(nullptr), Source::legacyStream(nullptr), false},
        {"other kinds", Source::legacyStream(mediaNamed("m1")), Source::exactTrack(binding), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.same(c.b), c.same);
        // Asked in the other direction too, because the answer must not depend on which source is
        // asked.
        EXPECT_EQ(c.b.same(c.a), c.same);
    }
}

}  // namespace
}  // namespace trivalo::calls
