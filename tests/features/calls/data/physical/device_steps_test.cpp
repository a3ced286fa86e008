#include "features/calls/data/physical/call_media_physical_application_device_steps.h"

#include "../calls_binding_test_support.h"
#include "core/async/stream.h"

#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using Steps = CallMediaPhysicalApplicationDeviceSteps;
using Operation = CallMediaPhysicalApplicationOperation;
using OperationPtr = CallMediaPhysicalApplicationOperationPtr;
using Phase = CallMediaPhysicalApplicationPhase;
using Disposition = CallMediaPhysicalApplicationDisposition;
using Result = CallMediaPhysicalApplicationResult;
using LocalResult = CallLocalVideoResourceResult;
using LocalDisposition = CallLocalVideoResourceDisposition;
using RemoteResult = CallRemoteVideoResourceResult;
using RemoteDisposition = CallRemoteVideoResourceDisposition;
using RemoteSnapshot = CallRemoteVideoResourceSnapshot;
using GenerationDisposition = CallLocalVideoPeerGenerationDisposition;
using SenderPhase = CallPeerLocalVideoSenderMutationPhase;
using Direction = CallPeerVideoMediaDirection;
using Owner = detail::ExactVideoSenderMutationOwner;

const QString callId = QStringLiteral("64b7f0c2a1d3e4f5a6b7c8d9");
constexpr std::int64_t callRevision = 3;
constexpr std::int64_t mediaRevision = 4;

// Everything the stand-ins were asked, in order.
struct Log {
    QStringList entries;
    void add(const QString& entry) { entries << entry; }
    QString take() {
        const auto text = entries.join(QStringLiteral(", "));
        entries.clear();
        return text;
    }
};

class FakeLocalVideo final : public CallMediaPhysicalLocalVideo {
public:
    FakeLocalVideo(std::shared_ptr<Log> log, QuorvelCallLocalVideoTrackPtr camera)
        : _log(std::move(log)), _camera(std::move(camera)) {}

    GenerationDisposition synchronizePeerGeneration(const QString&, std::int64_t, std::int64_t) override {
        return synchronization;
    }
    async::Future<LocalResult> ensureLocalVideoResources(const CallLocalVideoResourceIdentity& identity) override {
        _log->add(QStringLiteral("local ensure g%1 m%2")
                      .arg(identity.peerGeneration())
                      .arg(identity.operationId().value_or(-1)));
        LocalResult result{ensured, live(identity), std::make_shared<const CallLocalVideoResourceAcquisitionToken>(),
                           std::nullopt};
        if (reportedGeneration) result.snapshot.identity = identity.withPeerGeneration(*reportedGeneration);
        if (holdEnsure) {
            held.emplace();
            heldResult = result;
            return held->future();
        }
        current = result.snapshot;
        return async::Future<LocalResult>::ready(result);
    }
    async::Future<LocalResult> releaseLocalVideoResources(const CallLocalVideoResourceIdentity&) override {
        _log->add(QStringLiteral("local release"));
        if (released == LocalDisposition::released || released == LocalDisposition::noOp) current = {};
        return async::Future<LocalResult>::ready(LocalResult{released, current, nullptr, std::nullopt});
    }
    CallLocalVideoResourceSnapshot snapshot() const override { return current; }

    // As if an earlier ensure had brought the camera up.
    void bringUp() {
        current = live(CallLocalVideoResourceIdentity(callId, callRevision, 2,
                                                      CallLocalVideoResourceOperationOrigin::ordinaryDynamicMediaOperation,
                                                      mediaRevision));
    }

    void answerHeld() {
        auto completer = *held;
        held.reset();
        current = heldResult.snapshot;
        completer.complete(heldResult);
    }

    GenerationDisposition synchronization = GenerationDisposition::unchanged;
    LocalDisposition ensured = LocalDisposition::acquired;
    LocalDisposition released = LocalDisposition::released;
    // The generation the ready snapshot claims, when not the identity's.
    std::optional<std::int64_t> reportedGeneration;
    bool holdEnsure = false;
    std::optional<async::Completer<LocalResult>> held;
    LocalResult heldResult;
    CallLocalVideoResourceSnapshot current;

private:
    CallLocalVideoResourceSnapshot live(const CallLocalVideoResourceIdentity& identity) const {
        CallLocalVideoResourceSnapshot snapshot;
        snapshot.identity = identity;
        snapshot.captureState = CallLocalVideoResourceCaptureState::ready;
        snapshot.previewState = CallLocalVideoResourcePreviewState::bound;
        snapshot.track = _camera;
        snapshot.presentation = _previewOwner;
        return snapshot;
    }

    std::shared_ptr<Log> _log;
    QuorvelCallLocalVideoTrackPtr _camera;
    // Only its presence is read.
    std::shared_ptr<CallLocalVideoResourceLifecycle> _previewOwner =
        CallLocalVideoResourceLifecycle::create(callId, callRevision, nullptr, nullptr);
};

class FakeRemoteVideo final : public CallMediaPhysicalRemoteVideo {
public:
    explicit FakeRemoteVideo(std::shared_ptr<Log> log) : _log(std::move(log)) {}

    async::Future<RemoteResult> ensureRemoteVideoResources(CallRemoteVideoResourceIdentity identity,
                                                           CallRemoteVideoSource) override {
        _log->add(QStringLiteral("remote ensure"));
        ensuredIdentities.push_back(identity);
        RemoteResult result{RemoteDisposition::acquired, active(identity.lifetimeToken), nullptr};
        if (!ensureReady) result.snapshot.publicationState = CallRemoteVideoPublicationState::failed;
        if (holdEnsure) {
            held.emplace();
            heldResult = result;
            return held->future();
        }
        show(result.snapshot);
        return async::Future<RemoteResult>::ready(result);
    }
    async::Future<RemoteResult> releaseRemoteVideoResources(CallRemoteVideoResourceIdentity identity) override {
        _log->add(QStringLiteral("remote release"));
        releasedIdentities.push_back(identity);
        if (releaseThrows) throw std::runtime_error("release refused");
        if (releaseFails) return async::Future<RemoteResult>::failed(std::make_exception_ptr(std::runtime_error("x")));
        show(RemoteSnapshot{});
        return async::Future<RemoteResult>::ready(RemoteResult{released, current, nullptr});
    }
    bool isResultCurrent(const RemoteResult&) const override { return resultCurrent; }
    RemoteSnapshot resourceSnapshot() const override { return current; }
    std::function<void()> listen(CallRemoteVideoResourceListener listener) override {
        auto key = std::make_shared<int>(0);
        _listeners.emplace_back(key, std::move(listener));
        return [this, key] { std::erase_if(_listeners, [&](const auto& entry) { return entry.first == key; }); };
    }

    void show(RemoteSnapshot snapshot) {
        current = std::move(snapshot);
        const auto listeners = _listeners;
        for (const auto& entry : listeners) entry.second(current);
    }
    std::size_t listenerCount() const { return _listeners.size(); }

    static RemoteSnapshot active(std::shared_ptr<CallPeerHandleLifetimeToken> sourceHandle) {
        RemoteSnapshot snapshot;
        snapshot.objectState = CallRemoteVideoObjectState::ready;
        snapshot.attachmentState = CallRemoteVideoAttachmentState::bound;
        snapshot.publicationState = CallRemoteVideoPublicationState::active;
        snapshot.lifetimeToken = std::move(sourceHandle);
        snapshot.attachmentToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>();
        snapshot.rendererToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>();
        return snapshot;
    }

    RemoteDisposition released = RemoteDisposition::released;
    bool releaseThrows = false;
    bool releaseFails = false;
    bool ensureReady = true;
    bool resultCurrent = true;
    bool holdEnsure = false;
    std::optional<async::Completer<RemoteResult>> held;
    RemoteResult heldResult;
    RemoteSnapshot current;
    std::vector<CallRemoteVideoResourceIdentity> ensuredIdentities;
    std::vector<CallRemoteVideoResourceIdentity> releasedIdentities;

private:
    std::shared_ptr<Log> _log;
    std::vector<std::pair<std::shared_ptr<int>, CallRemoteVideoResourceListener>> _listeners;
};

// Stores phases the way the coordinator does and answers its currency checks from flags.
class FakeHost final : public Steps::Host {
public:
    bool isTerminal() const override { return terminal; }
    bool isCurrentOperation(const OperationPtr& operation) const override { return operation == current; }
    void requireForward(const OperationPtr& operation) override {
        ++forwardChecks;
        if (operation->aborted || operation->cleanupIncomplete) throw ApplicationStopped(!operation->stale);
        if (!forward || terminal) throw ApplicationStopped(false);
    }
    bool isLogicallyCurrent(const OperationPtr& operation) override {
        return logical && !terminal && !operation->aborted;
    }
    void setPhase(Phase value) override {
        if (!terminal) phase = value;
        phases << toName(value);
    }
    void storePhase(Phase value) override {
        phase = value;
        phases << QStringLiteral("=") + toName(value);
    }
    void retireEvidence() override { ++retirements; }

    QString takePhases() {
        const auto text = phases.join(QStringLiteral(", "));
        phases.clear();
        return text;
    }

    OperationPtr current;
    bool terminal = false;
    bool forward = true;
    bool logical = true;
    Phase phase = Phase::idle;
    QStringList phases;
    int retirements = 0;
    int forwardChecks = 0;
};

class FakeResolver final : public CallPeerEnginePhysicalApplicationRemoteSourceResolver {
public:
    FakeResolver() : CallPeerEnginePhysicalApplicationRemoteSourceResolver(nullptr) {}
    std::shared_ptr<RemoteObservation> arm(std::shared_ptr<CallPeerLocalVideoSenderMutationCapability>) const override {
        ++armed;
        if (stale) throw ApplicationStopped(false);
        return observation;
    }
    std::shared_ptr<RemoteObservation> observation = RemoteObservation::pending();
    bool stale = false;
    mutable int armed = 0;
};

CallRemoteVideoSource someSource() { return CallRemoteVideoSource::legacyStream(nullptr); }

// "stopped failure", "stopped stale", "done", "pending", or the error text.
template<class T>
QString outcomeOf(const std::shared_ptr<Watched<T>>& watched) {
    if (!watched->done) return QStringLiteral("pending");
    if (!watched->error) return QStringLiteral("done");
    try {
        std::rethrow_exception(watched->error);
    } catch (const ApplicationStopped& stopped) {
        return stopped.failure() ? QStringLiteral("stopped failure") : QStringLiteral("stopped stale");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

class DeviceStepsTest : public CallsBindingTest {
public:
    using CallsBindingTest::clock;
    using CallsBindingTest::engine;

    // Also run again by the table tests, for a fresh set of stand-ins per case.
    void SetUp() override {
        pauses = 0;
        pauseThrows = false;
        log->take();
        engine.clearRequests();
        host = std::make_shared<FakeHost>();
        local = std::make_shared<FakeLocalVideo>(log, cam);
        remote = std::make_shared<FakeRemoteVideo>(log);
        resolver = std::make_shared<FakeResolver>();
        Steps::Dependencies d;
        d.callId = callId;
        d.callRevision = callRevision;
        d.localVideo = local;
        d.remoteVideo = remote;
        d.pauseRemoteVideoAutoAttachment = [this] {
            ++pauses;
            if (pauseThrows) throw std::runtime_error("pause failed");
        };
        d.remoteSourceResolver = resolver;
        d.readPeerGeneration = [this] { return peerGeneration; };
        d.readHandleToken = [this] { return handleToken; };
        d.clock = &clock;
        steps = Steps::create(std::move(d), host);
    }

    void TearDown() override {
        if (local->held) local->answerHeld();
        for (const auto& owner : owners) owner->dispose();
        CallsBindingTest::TearDown();
    }

    // A sender owner on `token`: attached to `track`, or detached (known, or unknown when not
    // `confirmed`).
    CallPeerLocalVideoSenderMutationCapabilityPtr makeSender(QuorvelCallLocalVideoTrackPtr track = nullptr,
                                                             bool confirmed = true) {
        Owner::Options options;
        options.initiallyDetachedConfirmed = confirmed;
        options.readInitialDirection = [this] { return direction.future(); };
        auto owner = Owner::create(sender(), std::move(track), [] { return true; },
                                   CallPeerLocalVideoSenderMutationOrigin::initialVideoSender, std::move(options));
        owner->bindLifetime(token);
        owners.push_back(owner);
        return owner->capability();
    }

    // The running, mutating operation of the host, with a sender.
    OperationPtr makeOperation(CallPeerLocalVideoSenderMutationCapabilityPtr capability,
                               DirectCallMediaMode target = DirectCallMediaMode::video) {
        auto operation = std::make_shared<Operation>(1);
        CallMediaPhysicalApplicationIdentity identity;
        identity.callId = callId;
        identity.callRevision = callRevision;
        identity.mediaRevision = mediaRevision;
        identity.applicationSequence = 1;
        identity.targetMode = target;
        identity.handleToken = token;
        operation->identity = identity;
        operation->capability = std::move(capability);
        operation->mutating = true;
        host->current = operation;
        return operation;
    }

    std::shared_ptr<Watched<void>> apply(const OperationPtr& operation) {
        auto watched = watch(async::toFuture(steps->applyVideo(operation)));
        clock.pump();
        return watched;
    }

    Result compensated(const OperationPtr& operation) {
        auto watched = watch(steps->compensate(operation));
        clock.pump();
        EXPECT_TRUE(watched->done && !watched->error);
        return watched->value.value_or(Result(Disposition::notEligible));
    }

    QString senderState(const CallPeerLocalVideoSenderMutationCapabilityPtr& capability) const {
        const auto snapshot = capability->snapshot();
        return toName(snapshot.phase) + QStringLiteral(" ") + toName(snapshot.trackState) +
               (snapshot.localTrack ? QStringLiteral(" ") + snapshot.localTrack->id() : QString());
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    QuorvelCallLocalVideoTrackPtr cam = camera();
    std::shared_ptr<CallPeerHandleLifetimeToken> token = std::make_shared<CallPeerHandleLifetimeToken>();
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken = token;
    std::int64_t peerGeneration = 2;
    async::Completer<std::optional<Direction>> direction;
    int pauses = 0;
    bool pauseThrows = false;
    std::shared_ptr<FakeHost> host;
    std::shared_ptr<FakeLocalVideo> local;
    std::shared_ptr<FakeRemoteVideo> remote;
    std::shared_ptr<FakeResolver> resolver;
    std::shared_ptr<Steps> steps;
    std::vector<std::shared_ptr<Owner>> owners;
};

// ---- Remote observation -------------------------------------------------------------------------

class ThrowingSubscription final : public async::detail::SubscriptionCore {
public:
    void cancel() override {
        ++cancels;
        throw std::runtime_error("cancel failed");
    }
    bool isActive() const override { return true; }
    int cancels = 0;
};

TEST(RemoteObservationCancelTest, CancelSettlesWithNoneAndCancelsTheSubscriptionOnceIgnoringItsError) {
    async::FakeClock clock;
    auto core = std::make_shared<ThrowingSubscription>();
    auto observation = RemoteObservation::pending();
    EXPECT_FALSE(observation->knownSource());
    observation->install(async::StreamSubscription(core));

    auto first = watch(observation->cancel());
    auto second = watch(observation->cancel());
    observation->resolve(someSource());
    auto result = watch(observation->result());
    clock.pump();
    EXPECT_EQ(core->cancels, 1);
    EXPECT_TRUE(first->done && !first->error);
    EXPECT_TRUE(second->done && !second->error);
    ASSERT_TRUE(result->value);
    EXPECT_FALSE(result->value->has_value()) << "cancelling settles with no source";

    auto late = std::make_shared<ThrowingSubscription>();
    observation->install(async::StreamSubscription(late));
    EXPECT_EQ(late->cancels, 1) << "a subscription installed after the cancellation is cancelled at once";
    observation.reset();
    EXPECT_EQ(core->cancels, 1) << "dropping it does not cancel again";
}

TEST(RemoteObservationCancelTest, AnImmediateObservationKnowsItsSourceAndCancelsAtOnce) {
    async::FakeClock clock;
    auto observation = RemoteObservation::immediate(someSource());
    ASSERT_TRUE(observation->knownSource());
    EXPECT_EQ(observation->knownSource()->kind(), CallRemoteVideoSourceKind::legacyStream);
    auto cancelled = watch(observation->cancel());
    auto result = watch(observation->result());
    clock.pump();
    EXPECT_TRUE(cancelled->done);
    ASSERT_TRUE(result->value);
    EXPECT_TRUE(result->value->has_value()) << "the first settlement stays";
}

// ---- Detachment ---------------------------------------------------------------------------------

TEST_F(DeviceStepsTest, DetachmentMutatesAtMostOnceAndRecoversAtMostOnce) {
    struct Case {
        const char* name;
        bool attached;
        bool confirmed;
        int failures;  // how many native replacements fail in a row
        std::size_t replacements;
        bool recovery;
        const char* after;
    };
    const Case cases[] = {
        {"attached, detaches", true, true, 0, 1, false, "detached detached"},
        {"attached, the detach fails, one recovery", true, true, 1, 2, true, "detached detached"},
        {"attached, the recovery fails too, no retry", true, true, 2, 2, true, "failedOrUnknown unknown"},
        {"already detached, nothing to do", false, true, 0, 0, false, "detached detached"},
        {"unknown at the start, only the recovery", false, false, 0, 1, true, "detached detached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearRequests();
        const auto capability = makeSender(c.attached ? cam : nullptr, c.confirmed);
        const auto operation = makeOperation(capability);
        for (int i = 0; i < c.failures; ++i) engine.script(QStringLiteral("rtpSenderReplaceTrack"), Reply::error("E"));
        auto detached = watch(steps->detach(operation));
        clock.pump();
        EXPECT_TRUE(detached->done && !detached->error);
        EXPECT_EQ(calls("rtpSenderReplaceTrack"), c.replacements);
        EXPECT_EQ(operation->recoveryAttempted, c.recovery);
        EXPECT_EQ(senderState(capability), c.after);
        EXPECT_EQ(operation->nativeMutationAttempted, c.replacements > 0);
        EXPECT_EQ(operation->nativeMutationSucceeded, c.replacements > static_cast<std::size_t>(c.failures));
        EXPECT_EQ(host->takePhases(), "detachingLocalSender");
        EXPECT_EQ(steps->detach(operation).isCompleted(), true) << "a second request joins the first";
        clock.pump();
        EXPECT_EQ(calls("rtpSenderReplaceTrack"), c.replacements);
    }
}

TEST_F(DeviceStepsTest, DetachmentLeavesASenderOfAnotherHandleAlone) {
    const auto capability = makeSender(cam);
    const auto operation = makeOperation(capability);
    operation->identity->handleToken = std::make_shared<CallPeerHandleLifetimeToken>();
    auto detached = watch(steps->detach(operation));
    clock.pump();
    EXPECT_TRUE(detached->done);
    EXPECT_EQ(calls("rtpSenderReplaceTrack"), 0u);
    EXPECT_EQ(host->takePhases(), "");
}

// ---- Remote release -----------------------------------------------------------------------------

TEST_F(DeviceStepsTest, ARemoteReleaseCountsOnlyReleasedOrNothingToDoAsClean) {
    struct Case {
        const char* name;
        std::function<void(FakeRemoteVideo&)> script;
        bool incomplete;
    };
    const std::vector<Case> cases = {
        {"released", [](FakeRemoteVideo&) {}, false},
        {"nothing held", [](FakeRemoteVideo& r) { r.released = RemoteDisposition::noOp; }, false},
        {"busy", [](FakeRemoteVideo& r) { r.released = RemoteDisposition::busy; }, true},
        {"stale", [](FakeRemoteVideo& r) { r.released = RemoteDisposition::stale; }, true},
        {"cleanup incomplete", [](FakeRemoteVideo& r) { r.released = RemoteDisposition::cleanupIncomplete; }, true},
        {"failure", [](FakeRemoteVideo& r) { r.released = RemoteDisposition::failure; }, true},
        {"the call fails", [](FakeRemoteVideo& r) { r.releaseFails = true; }, true},
        {"starting it throws", [](FakeRemoteVideo& r) { r.releaseThrows = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *remote = FakeRemoteVideo(log);
        c.script(*remote);
        const auto operation = makeOperation(makeSender());
        auto released = watch(steps->releaseResources(operation));
        clock.pump();
        EXPECT_TRUE(released->done && !released->error);
        EXPECT_EQ(operation->cleanupIncomplete, c.incomplete);
        ASSERT_EQ(remote->releasedIdentities.size(), 1u);
        const auto& identity = remote->releasedIdentities[0];
        EXPECT_EQ(identity.lifetimeToken, token);
        EXPECT_EQ(identity.mediaRevision, mediaRevision);
        EXPECT_EQ(identity.peerGeneration, peerGeneration);
        EXPECT_EQ(identity.origin, CallRemoteVideoOperationOrigin::ordinaryMedia);
        EXPECT_FALSE(identity.isLogicallyCurrent) << "a release is wanted whatever became of the operation";
    }
}

TEST_F(DeviceStepsTest, ReleasingTakesTheSenderOffThenReleasesRemoteBeforeLocal) {
    const auto capability = makeSender(cam);
    const auto operation = makeOperation(capability, DirectCallMediaMode::audio);
    local->bringUp();
    hold("rtpSenderReplaceTrack");
    auto released = watch(steps->releaseResources(operation));
    clock.pump();
    EXPECT_EQ(log->take(), "remote release") << "the local release waits for the detachment";
    EXPECT_EQ(host->takePhases(), "releasingRemoteVideo, detachingLocalSender");
    answer("rtpSenderReplaceTrack");
    EXPECT_TRUE(released->done);
    EXPECT_EQ(log->take(), "local release");
    EXPECT_EQ(host->takePhases(), "releasingLocalVideo");
    EXPECT_EQ(senderState(capability), "detached detached");
    EXPECT_FALSE(operation->cleanupIncomplete);
}

TEST_F(DeviceStepsTest, ARemoteReleaseOfAnEndedHandleWaitsForTheRemoteVideoToGo) {
    using Token = std::shared_ptr<CallPeerHandleLifetimeToken>;
    struct Case {
        const char* name;
        // What the remote resources show next, given the operation's handle.
        std::function<RemoteSnapshot(const Token&)> next;
        bool ends;
        bool incomplete;
    };
    const std::vector<Case> cases = {
        {"off", [](const Token&) { return RemoteSnapshot{}; }, true, false},
        {"cleanup incomplete",
         [](const Token& own) {
             auto snapshot = FakeRemoteVideo::active(own);
             snapshot.cleanupIncomplete = true;
             return snapshot;
         },
         true, true},
        {"terminal",
         [](const Token& own) {
             auto snapshot = FakeRemoteVideo::active(own);
             snapshot.terminal = true;
             return snapshot;
         },
         true, true},
        {"the source of another handle",
         [](const Token&) { return FakeRemoteVideo::active(std::make_shared<CallPeerHandleLifetimeToken>()); }, true,
         true},
        {"still this handle's source", [](const Token& own) { return FakeRemoteVideo::active(own); }, false, false},
        {"shown without an attachment",
         [](const Token&) {
             auto snapshot = FakeRemoteVideo::active(std::make_shared<CallPeerHandleLifetimeToken>());
             snapshot.attachmentToken = nullptr;
             return snapshot;
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        token = std::make_shared<CallPeerHandleLifetimeToken>();
        handleToken = token;
        remote->show(FakeRemoteVideo::active(token));
        const auto operation = makeOperation(makeSender());
        token->invalidate();
        log->take();
        auto released = watch(steps->releaseResources(operation));
        clock.pump();
        EXPECT_FALSE(released->done) << "the remote video of this handle is still shown";
        remote->show(c.next(token));
        clock.pump();
        EXPECT_EQ(released->done, c.ends);
        EXPECT_EQ(operation->cleanupIncomplete, c.incomplete);
        EXPECT_EQ(log->take(), "local release") << "the remote lifecycle is not asked";
        EXPECT_EQ(remote->listenerCount(), c.ends ? 0u : 1u);
        if (!c.ends) {
            remote->show(RemoteSnapshot{});
            clock.pump();
            EXPECT_TRUE(released->done);
            EXPECT_FALSE(operation->cleanupIncomplete);
        }
    }
}

TEST_F(DeviceStepsTest, AReplacedHandleIsGoneTooAndTheWaitEndsWhenTheRemoteIsAlreadyOff) {
    handleToken = std::make_shared<CallPeerHandleLifetimeToken>();  // the engine moved on
    const auto operation = makeOperation(makeSender());
    auto released = watch(steps->releaseResources(operation));
    clock.pump();
    EXPECT_TRUE(released->done);
    EXPECT_FALSE(operation->cleanupIncomplete);
    EXPECT_TRUE(remote->releasedIdentities.empty());
    EXPECT_EQ(remote->listenerCount(), 0u);
}

TEST_F(DeviceStepsTest, WhileTerminalAnEndedHandlesReleaseCountsDoneAtOnce) {
    struct Case {
        const char* name;
        bool terminalBefore;  // else the coordinator turns terminal during the wait
        bool remoteOff;
        bool incomplete;
    };
    const Case cases[] = {
        {"terminal already, remote still shown", true, false, true},
        {"terminal already, remote off", true, true, false},
        {"turns terminal while waiting", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        remote->show(c.remoteOff ? RemoteSnapshot{} : FakeRemoteVideo::active(token));
        const auto operation = makeOperation(makeSender());
        handleToken = nullptr;
        if (c.terminalBefore) {
            host->terminal = true;
            steps->beginTerminal();
        }
        auto released = watch(steps->releaseResources(operation));
        clock.pump();
        if (!c.terminalBefore) {
            EXPECT_FALSE(released->done);
            host->terminal = true;
            steps->beginTerminal();
            clock.pump();
        }
        EXPECT_TRUE(released->done) << "teardown disposes the remote video only after this";
        EXPECT_EQ(operation->cleanupIncomplete, c.incomplete);
        EXPECT_EQ(remote->listenerCount(), 0u);
    }
}

// ---- Abort and compensation ---------------------------------------------------------------------

TEST_F(DeviceStepsTest, AbortAndCompensationShareOneDetachmentAndOneRemoteRelease) {
    struct Case {
        bool stale;
        Disposition result;
        const char* phases;
    };
    const Case cases[] = {
        {true, Disposition::staleCompensatedToAudio,
         "compensatingToAudio, =compensatingToAudio, compensatingToAudio, =staleCompensatedToAudio"},
        {false, Disposition::failureCompensatedToAudio,
         "compensatingToAudio, =compensatingToAudio, compensatingToAudio, =failedCompensatedToAudio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stale ? "stale" : "failure");
        SetUp();
        engine.clearRequests();
        const auto capability = makeSender(cam);
        const auto operation = makeOperation(capability);
        operation->observation = RemoteObservation::pending();
        auto observed = watch(operation->observation->result());
        remote->show(FakeRemoteVideo::active(token));

        steps->abort(operation, c.stale);
        steps->abort(operation, false);
        EXPECT_TRUE(operation->aborted);
        EXPECT_TRUE(operation->abortSignal.isCompleted());
        EXPECT_EQ(operation->stale, c.stale) << "later aborts add nothing but staleness";
        EXPECT_EQ(host->retirements, 1);
        EXPECT_EQ(pauses, 1);
        EXPECT_EQ(log->take(), "remote release") << "the abort starts the remote release itself";

        const auto result = compensated(operation);
        EXPECT_EQ(result.disposition(), c.result);
        EXPECT_EQ(calls("rtpSenderReplaceTrack"), 1u);
        EXPECT_EQ(remote->releasedIdentities.size(), 1u);
        EXPECT_EQ(log->take(), "local release");
        EXPECT_EQ(host->takePhases(), c.phases);
        EXPECT_EQ(senderState(capability), "detached detached");
        ASSERT_TRUE(observed->value);
        EXPECT_FALSE(observed->value->has_value()) << "the observation was cancelled";
        EXPECT_EQ(steps->compensate(operation).isCompleted(), true) << "single flight";
    }
}

TEST_F(DeviceStepsTest, AnAbortIsIgnoredForAnOperationThatIsNotRunning) {
    struct Case {
        const char* name;
        std::function<void(FakeHost&, Operation&)> change;
    };
    const std::vector<Case> cases = {
        {"finished", [](FakeHost&, Operation& o) { o.finished = true; }},
        {"not the current one", [](FakeHost& h, Operation&) { h.current = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto operation = makeOperation(makeSender(cam));
        c.change(*host, *operation);
        steps->abort(operation, true);
        clock.pump();
        EXPECT_FALSE(operation->aborted);
        EXPECT_FALSE(operation->stale);
        EXPECT_EQ(log->take(), "");
        EXPECT_EQ(calls("rtpSenderReplaceTrack"), 0u);
    }
}

TEST_F(DeviceStepsTest, CompensationWithoutPhysicalChangesTouchesNothing) {
    struct Case {
        bool terminal;
        Disposition result;
    };
    for (const Case c : {Case{false, Disposition::notEligible}, Case{true, Disposition::disposed}}) {
        SCOPED_TRACE(c.terminal);
        const auto operation = makeOperation(makeSender(cam));
        operation->mutating = false;
        host->terminal = c.terminal;
        EXPECT_EQ(compensated(operation).disposition(), c.result);
        EXPECT_EQ(host->phase, Phase::compensatingToAudio) << "stored even while terminal";
        EXPECT_EQ(log->take(), "");
        EXPECT_EQ(pauses, 0);
    }
}

TEST_F(DeviceStepsTest, CompensationEndsCleanupIncompleteWhenTheVoiceShapeCannotBeConfirmed) {
    struct Case {
        const char* name;
        std::function<void(DeviceStepsTest&)> script;
    };
    const std::vector<Case> cases = {
        {"the pause fails", [](DeviceStepsTest& t) { t.pauseThrows = true; }},
        {"the remote release is refused", [](DeviceStepsTest& t) { t.remote->released = RemoteDisposition::busy; }},
        {"the local release is refused", [](DeviceStepsTest& t) { t.local->released = LocalDisposition::busy; }},
        {"the local release is stale",
         [](DeviceStepsTest& t) { t.local->synchronization = GenerationDisposition::stale; }},
        {"the sender stays uncertain",
         [](DeviceStepsTest& t) {
             for (int i = 0; i < 2; ++i) t.engine.script(QStringLiteral("rtpSenderReplaceTrack"), Reply::error("E"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.script(*this);
        local->bringUp();
        const auto operation = makeOperation(makeSender(cam));
        steps->abort(operation, true);
        EXPECT_EQ(compensated(operation).disposition(), Disposition::cleanupIncomplete);
        EXPECT_EQ(host->phase, Phase::cleanupIncomplete);
    }
}

// ---- Bringing video up --------------------------------------------------------------------------

TEST_F(DeviceStepsTest, VideoComesUpInTheOrderOfItsPhases) {
    struct Case {
        const char* name;
        bool sendOnly;
        bool receiveOnly;
        bool immediate;
        const char* phases;
        const char* calls;
    };
    const Case cases[] = {
        {"source known at once", false, false, true,
         "armingRemoteVideo, acquiringLocalVideo, attachingLocalSender, awaitingRemoteVideo",
         "remote ensure, local ensure g2 m4"},
        {"source arrives later", false, false, false,
         "armingRemoteVideo, acquiringLocalVideo, attachingLocalSender, awaitingRemoteVideo",
         "local ensure g2 m4, remote ensure"},
        {"without a camera", false, true, false, "armingRemoteVideo, awaitingRemoteVideo", "remote ensure"},
        {"send-only", true, false, false, "acquiringLocalVideo, attachingLocalSender", "local ensure g2 m4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.immediate) resolver->observation = RemoteObservation::immediate(someSource());
        const auto capability = makeSender();
        const auto operation = makeOperation(capability);
        operation->sendOnly = c.sendOnly;
        operation->receiveOnly = c.receiveOnly;
        auto applied = apply(operation);
        if (!c.immediate && !c.sendOnly) {
            EXPECT_EQ(outcomeOf(applied), "pending");
            resolver->observation->resolve(someSource());
            clock.pump();
        }
        EXPECT_EQ(outcomeOf(applied), "done");
        EXPECT_EQ(host->takePhases(), c.phases);
        EXPECT_EQ(log->take(), c.calls);
        EXPECT_EQ(pauses, 1);
        EXPECT_EQ(resolver->armed, c.sendOnly ? 0 : 1);
        EXPECT_EQ(senderState(capability), c.receiveOnly ? "detached detached" : "attached attached cam");
        EXPECT_EQ(operation->nativeMutationAttempted, !c.receiveOnly);
        EXPECT_EQ(operation->nativeMutationSucceeded, !c.receiveOnly);
        EXPECT_EQ(operation->acceptedRemoteResult.has_value(), !c.sendOnly);
        EXPECT_FALSE(operation->aborted);
        if (!c.sendOnly) {
            ASSERT_EQ(remote->ensuredIdentities.size(), 1u);
            const auto& identity = remote->ensuredIdentities[0];
            ASSERT_TRUE(identity.isLogicallyCurrent);
            EXPECT_EQ(identity.isLogicallyCurrent(), std::optional<bool>(true));
            host->logical = false;
            EXPECT_EQ(identity.isLogicallyCurrent(), std::optional<bool>(false))
                << "the remote ensure stays wanted only while the operation is logically current";
        }
    }
}

TEST_F(DeviceStepsTest, TheLocalAttachmentAcceptsOnlyAReadyCameraOfThePresentGenerationOnTheSender) {
    struct Case {
        const char* name;
        std::function<void(DeviceStepsTest&)> script;
        const char* outcome;
        bool aborted;
        std::size_t replacements;
        const char* sender;
    };
    const std::vector<Case> cases = {
        {"ready, this generation", [](DeviceStepsTest&) {}, "done", false, 1, "attached attached cam"},
        {"ready, an older generation", [](DeviceStepsTest& t) { t.local->reportedGeneration = 1; },
         "stopped failure", false, 0, "detached detached"},
        {"not ready", [](DeviceStepsTest& t) { t.local->ensured = LocalDisposition::failure; }, "stopped failure",
         true, 0, "detached detached"},
        {"the generation cannot be synchronised",
         [](DeviceStepsTest& t) { t.local->synchronization = GenerationDisposition::invalidSession; },
         "stopped stale", true, 0, "detached detached"},
        {"the sender change fails",
         [](DeviceStepsTest& t) { t.engine.script(QStringLiteral("rtpSenderReplaceTrack"), Reply::error("E")); },
         "stopped failure", false, 1, "failedOrUnknown unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.script(*this);
        const auto capability = makeSender();
        const auto operation = makeOperation(capability);
        operation->sendOnly = true;
        auto applied = apply(operation);
        EXPECT_EQ(outcomeOf(applied), c.outcome);
        EXPECT_EQ(operation->aborted, c.aborted) << "a refused step aborts the operation by itself";
        EXPECT_EQ(calls("rtpSenderReplaceTrack"), c.replacements);
        EXPECT_EQ(senderState(capability), c.sender);
    }
}

TEST_F(DeviceStepsTest, TheNativeMutationFlagsAreNeverCleared) {
    const auto capability = makeSender();
    const auto operation = makeOperation(capability);
    operation->sendOnly = true;
    EXPECT_EQ(outcomeOf(apply(operation)), "done");
    for (int i = 0; i < 2; ++i) engine.script(QStringLiteral("rtpSenderReplaceTrack"), Reply::error("E"));
    steps->abort(operation, false);
    EXPECT_EQ(compensated(operation).disposition(), Disposition::cleanupIncomplete);
    EXPECT_EQ(calls("rtpSenderReplaceTrack"), 3u);
    EXPECT_TRUE(operation->nativeMutationAttempted);
    EXPECT_TRUE(operation->nativeMutationSucceeded) << "the attachment did succeed natively";
}

TEST_F(DeviceStepsTest, AnObservationResolvedWithNoSourceFailsTheRunAndItCompensates) {
    const auto capability = makeSender();
    const auto operation = makeOperation(capability);
    auto applied = apply(operation);
    EXPECT_EQ(outcomeOf(applied), "pending");
    resolver->observation->resolve(std::nullopt);
    clock.pump();
    EXPECT_EQ(outcomeOf(applied), "stopped failure");
    EXPECT_TRUE(remote->ensuredIdentities.empty());

    steps->abort(operation, false);
    EXPECT_EQ(compensated(operation).disposition(), Disposition::failureCompensatedToAudio);
    EXPECT_EQ(senderState(capability), "detached detached");
    EXPECT_TRUE(physicalLocalOff(local->snapshot()));
}

TEST_F(DeviceStepsTest, TheWaitForTheRemoteSourceEndsAfterFifteenSecondsAsAFailure) {
    const auto capability = makeSender();
    const auto operation = makeOperation(capability);
    auto applied = apply(operation);
    clock.advance(Steps::remoteVideoSourceWaitLimit - std::chrono::milliseconds(1));
    EXPECT_EQ(outcomeOf(applied), "pending");
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(outcomeOf(applied), "stopped failure");

    steps->abort(operation, false);
    EXPECT_EQ(compensated(operation).disposition(), Disposition::failureCompensatedToAudio);
    EXPECT_EQ(log->take(), "local ensure g2 m4, remote release, local release");
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(DeviceStepsTest, AnAbortReleasesTheWaitForTheRemoteSourceWithItsReason) {
    for (const bool stale : {true, false}) {
        SCOPED_TRACE(stale);
        SetUp();
        const auto operation = makeOperation(makeSender());
        auto applied = apply(operation);
        EXPECT_EQ(outcomeOf(applied), "pending");
        steps->abort(operation, stale);
        clock.pump();
        EXPECT_EQ(outcomeOf(applied), stale ? "stopped stale" : "stopped failure");
        EXPECT_EQ(clock.pendingTimerCount(), 0u) << "the bound goes with the wait";
    }
}

TEST_F(DeviceStepsTest, ARemoteResultThatIsNotCurrentFailsTheRun) {
    struct Case {
        const char* name;
        bool ready;
        bool current;
        const char* outcome;
    };
    const Case cases[] = {
        {"ready and current", true, true, "done"},
        {"not ready", false, true, "stopped failure"},
        {"no longer current", true, false, "stopped failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        remote->ensureReady = c.ready;
        remote->resultCurrent = c.current;
        resolver->observation = RemoteObservation::immediate(someSource());
        const auto operation = makeOperation(makeSender());
        operation->receiveOnly = true;
        EXPECT_EQ(outcomeOf(apply(operation)), c.outcome);
        EXPECT_EQ(operation->acceptedRemoteResult.has_value(), c.ready && c.current);
    }
}

TEST_F(DeviceStepsTest, AStaleHandleWhenArmingStopsTheRunAsStale) {
    resolver->stale = true;
    const auto operation = makeOperation(makeSender());
    EXPECT_EQ(outcomeOf(apply(operation)), "stopped stale");
    EXPECT_EQ(log->take(), "");
}

TEST_F(DeviceStepsTest, AnAbortDuringTheAttachmentAwaitsTheMutationThenTakesTheTrackOffAgain) {
    struct Case {
        bool stale;
        const char* outcome;
        Disposition result;
    };
    const Case cases[] = {
        {true, "stopped stale", Disposition::staleCompensatedToAudio},
        {false, "stopped failure", Disposition::failureCompensatedToAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stale);
        SetUp();
        engine.clearRequests();
        resolver->observation = RemoteObservation::immediate(someSource());
        const auto capability = makeSender();
        const auto operation = makeOperation(capability);
        hold("rtpSenderReplaceTrack");
        auto applied = apply(operation);
        EXPECT_EQ(calls("rtpSenderReplaceTrack"), 1u);
        log->take();

        steps->abort(operation, c.stale);
        auto compensation = watch(steps->compensate(operation));
        clock.pump();
        EXPECT_EQ(calls("rtpSenderReplaceTrack"), 1u) << "no second change over one in flight";
        EXPECT_EQ(log->take(), "remote release");
        EXPECT_FALSE(compensation->done);

        answer("rtpSenderReplaceTrack");
        EXPECT_EQ(outcomeOf(applied), c.outcome);
        ASSERT_TRUE(compensation->done);
        EXPECT_EQ(compensation->value->disposition(), c.result);
        EXPECT_EQ(calls("rtpSenderReplaceTrack"), 2u) << "attached, then taken off again";
        EXPECT_EQ(senderState(capability), "detached detached");
        EXPECT_EQ(log->take(), "local release");
        EXPECT_TRUE(physicalLocalOff(local->snapshot()));
        EXPECT_TRUE(physicalRemoteOff(remote->resourceSnapshot()));
    }
}

TEST_F(DeviceStepsTest, ACompensationWaitsForALocalEnsureStillInFlight) {
    local->holdEnsure = true;
    const auto operation = makeOperation(makeSender());
    operation->sendOnly = true;
    auto applied = apply(operation);
    steps->abort(operation, true);
    auto compensation = watch(steps->compensate(operation));
    clock.pump();
    EXPECT_FALSE(compensation->done);
    EXPECT_EQ(log->take(), "local ensure g2 m4, remote release");
    local->answerHeld();
    clock.pump();
    EXPECT_EQ(log->take(), "local release") << "what the ensure brought up is released after it";
    ASSERT_TRUE(compensation->done);
    EXPECT_EQ(compensation->value->disposition(), Disposition::staleCompensatedToAudio);
    EXPECT_EQ(outcomeOf(applied), "stopped stale");
}

// ---- Direction read -----------------------------------------------------------------------------

TEST_F(DeviceStepsTest, TheDirectionReadIsSendOnlyOnlyForASendOnlyAnswer) {
    struct Case {
        std::optional<Direction> read;
        bool sendOnly;
    };
    const Case cases[] = {
        {Direction::sendOnly, true},
        {Direction::sendRecv, false},
        {Direction::recvOnly, false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read ? toName(*c.read).toStdString() : "none");
        direction = {};
        const auto operation = makeOperation(makeSender(cam));
        auto read = watch(async::toFuture(steps->negotiatedSendOnly(operation)));
        clock.pump();
        EXPECT_FALSE(read->done);
        direction.complete(c.read);
        clock.pump();
        ASSERT_TRUE(read->value);
        EXPECT_EQ(*read->value, c.sendOnly);
    }
}

TEST_F(DeviceStepsTest, AnAbortEndsAPendingDirectionReadWithItsReason) {
    for (const bool stale : {true, false}) {
        SCOPED_TRACE(stale);
        direction = {};
        const auto operation = makeOperation(makeSender(cam));
        operation->mutating = false;
        auto read = watch(async::toFuture(steps->negotiatedSendOnly(operation)));
        clock.pump();
        steps->abort(operation, stale);
        clock.pump();
        EXPECT_EQ(outcomeOf(read), stale ? "stopped stale" : "stopped failure");
    }
}

}  // namespace
}  // namespace trivalo::calls
