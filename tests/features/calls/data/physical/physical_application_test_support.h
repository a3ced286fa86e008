/*
 * Runs one media change through the application coordinator and lets a test steer and watch it. A
 * test normally picks a sender with selectSender(), calls build(), then offer(), which publishes
 * an eligibility, starts the drive and pumps the clock. The coordinator reads much of its input
 * through callbacks onto fixture fields, so a test can change a field between two steps without
 * building again. The camera and the peer video fake write to one shared log, which shows their
 * order relative to each other, while gate answers and phases have lists of their own. The
 * evidence, the remote context and the senders share one handle token, taken in SetUp().
 */
#pragma once

// A call for the physical application to work on: the real admission gate over a settled caller's
// negotiation coordinator, the real local and remote video resource lifecycles over a fake camera,
// fake preview renderers and the fake engine binding, exact sender owners over that binding, and
// stand-ins for the eligibility source, the remote source resolver, the peer video coordinator and
// the camera probe.

#include "../call_negotiation_test_fixture.h"
#include "../negotiation/call_media_evidence_test_support.h"
#include "core/async/completer.h"
#include "features/calls/data/call_local_video_capture.h"
#include "features/calls/data/call_local_video_renderer.h"
#include "features/calls/data/call_local_video_resource_lifecycle.h"
#include "features/calls/data/call_media_physical_application_coordinator.h"
#include "features/calls/data/call_media_physical_mutation_admission.h"
#include "features/calls/data/call_peer_engine_remote_source_resolver.h"
#include "features/calls/data/call_peer_video_coordinator.h"
#include "features/calls/data/call_remote_video_resource_lifecycle.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "features/calls/data/quorvel_call_remote_video_renderer_adapter.h"
#include "quorvel/media_stream.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls::testing {

// Both ids go into all PhysicalTestEvidence, so two pieces of it can differ just in token, media
// revision, target, peer generation and call revision.
inline const QString physicalOfferEventId = QStringLiteral("123e4567-e89b-42d3-a456-00000000aa01");
inline const QString physicalAnswerEventId = QStringLiteral("123e4567-e89b-42d3-a456-00000000aa02");
// The evidence default, both resource lifecycles and the coordinator's dependencies use this same
// value. A test that wants evidence of another call revision passes one to the evidence
// constructor.
inline constexpr std::int64_t physicalCallRevision = 4;

// Completion evidence as the application reads it for a caller; which step results proved it
// does not matter here.
class PhysicalTestEvidence final : public CallMediaNegotiationCompletionEvidence {
public:
    // The default peer generation of 0 matches the one SetUp() writes into remoteContext. For
    // example, media revision 2 with the defaults gives the key {callId, 0, 2} at call revision 4.
    PhysicalTestEvidence(std::shared_ptr<CallPeerHandleLifetimeToken> token, std::int64_t mediaRevision,
                         DirectCallMediaMode target, std::int64_t peerGeneration = 0,
                         std::int64_t callRevision = physicalCallRevision)
        : CallMediaNegotiationCompletionEvidence({callId, peerGeneration, mediaRevision}, callRevision, target,
                                                 std::move(token), physicalOfferEventId, physicalAnswerEventId,
                                                 QStringLiteral("fingerprint")) {}
    CallMediaNegotiationEndpointRole role() const override { return CallMediaNegotiationEndpointRole::caller; }
};

// The peer session's eligibility: the current one and its listeners, told in order.
class FakeEligibilitySource final : public CallPeerSessionPhysicalApplyEligibilitySource {
public:
    CallMediaNegotiationPhysicalApplyEligibilityPtr currentPhysicalApplyEligibility() const override {
        // The hook runs before the value is returned, so a hook that calls set() changes the
        // answer of this very read.
        if (onRead) onRead();
        return current;
    }
    // Ids count up and are not reused, so a late second call of the returned function cannot
    // remove somebody else's listener. That function holds a plain pointer to this source and must
    // not be called after the source is gone.
    std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener listener) override {
        const int id = nextId++;
        listeners.emplace(id, std::move(listener));
        return [this, id] { listeners.erase(id); };
    }
    void set(CallMediaNegotiationPhysicalApplyEligibilityPtr next) {
        // The new value is stored before anyone is told, so a listener that reads the source back
        // sees the same eligibility it was handed.
        current = std::move(next);
        // Listeners may add or remove listeners while being told, which would break iteration over
        // the live map. With the copy, one removed during the round is still told in that round,
        // and one added has to wait for the next.
        const auto copy = listeners;
        for (const auto& [id, listener] : copy) listener(current);
    }

    CallMediaNegotiationPhysicalApplyEligibilityPtr current;
    // Runs on every read, as a listener of the real source could.
    std::function<void()> onRead;
    std::map<int, CallMediaPhysicalApplyEligibilityListener> listeners;
    int nextId = 0;
};

// ---- Local video: a fake camera and fake preview renderers ---------------------------------

class FakePhysicalCameraCapture final : public CallLocalVideoNativeCapture {
public:
    FakePhysicalCameraCapture(QStringList& log, QuorvelCallLocalVideoTrackPtr track) : _log(log), _track(std::move(track)) {}
    std::size_t audioTrackCount() const override { return 0; }
    std::size_t videoTrackCount() const override { return 1; }
    QuorvelCallLocalVideoTrackPtr track() const override { return _track; }
    // The log entry comes before the track is invalidated, so it precedes anything the
    // invalidation itself sets off.
    QCoro::Task<void> stopTracks() override {
        _log << QStringLiteral("stop camera");
        _track->invalidate();
        co_return;
    }
    // Writes nothing to the log, so closing a camera shows there as the single entry "stop
    // camera".
    QCoro::Task<void> disposeStream() override { co_return; }

private:
    QStringList& _log;
    QuorvelCallLocalVideoTrackPtr _track;
};

// Opens a camera at once, or refuses, or waits until the test lets it open.
class FakePhysicalCameraAdapter final : public CallLocalVideoCaptureAdapter {
public:
    explicit FakePhysicalCameraAdapter(QStringList& log) : _log(log) {}

    // The number is taken and the opening logged before any wait or refusal, so a refused opening
    // also counts and is also in the log. If the first is refused, the next track is "cam-2" in
    // the stream "stream-cam-2".
    QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> create() override {
        const int number = ++_created;
        _log << QStringLiteral("open camera");
        if (hold) {
            // There is one slot for a waiting opening, so a test should let one open before it
            // holds another.
            held.emplace();
            // The future is kept in the coroutine itself, because letOpen() empties the slot
            // before it completes the wait.
            const auto release = held->future();
            co_await release;
        }
        // Read after the wait, so a test can hold an opening first and decide later whether it
        // fails.
        if (refuse) throw CallLocalVideoCaptureAdapterFailure(CallLocalVideoCaptureAdapterFailureKind::unavailable);
        const QString id = QStringLiteral("cam-%1").arg(number);
        auto track = std::make_shared<QuorvelCallLocalVideoTrack>(
            std::make_shared<quorvel::MediaStreamTrackNative>(id, id, QStringLiteral("video"), true,
                                                              quorvel::localOwnerTag, quorvel::EncodableMap{}),
            std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("stream-") + id, quorvel::localOwnerTag));
        co_return std::make_shared<FakePhysicalCameraCapture>(_log, std::move(track));
    }

    // Does nothing when no opening waits, so TearDown() can call it in any state. It leaves `hold`
    // as it is, so a later create() waits again while that is still set.
    void letOpen() {
        if (!held) return;
        auto completer = *held;
        // The slot is emptied before completing. If the completion resumes create() at once and
        // that leads to another held opening, the new completer must not be wiped by a reset that
        // comes afterwards.
        held.reset();
        completer.complete();
    }

    bool hold = false;
    bool refuse = false;
    std::optional<async::Completer<void>> held;

private:
    QStringList& _log;
    int _created = 0;
};

// A preview whose steps all finish at once and which ignores the track it is given. One renderer
// object serves for the adapter's whole life, so its identity stays stable across attach and
// detach.
class FakePhysicalPreview final : public CallLocalVideoRendererAdapter {
public:
    async::Future<void> initialize() override { return async::Future<void>::ready(); }
    QCoro::Task<void> attach(QuorvelCallLocalVideoTrackPtr) override { co_return; }
    QCoro::Task<void> detach() override { co_return; }
    async::Future<void> dispose() override { return async::Future<void>::ready(); }
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer() const override { return _renderer; }

private:
    std::shared_ptr<quorvel::RTCVideoRenderer> _renderer = std::make_shared<quorvel::RTCVideoRenderer>();
};

// ---- Remote video --------------------------------------------------------------------------

// The video transceiver's binding as the exact remote source sees it.
class FakePhysicalVideoBinding final : public CallPeerVideoMediaBinding {
public:
    CallPeerVideoMediaBindingOrigin origin() const override { return CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver; }
    async::Future<void> setDesiredDirection(CallPeerVideoMediaDirection) override { return async::Future<void>::ready(); }
    // Answers sendRecv whatever direction was asked for before, since setDesiredDirection() stores
    // nothing.
    async::Future<std::optional<CallPeerVideoMediaDirection>> readCurrentDirection() override {
        return async::Future<std::optional<CallPeerVideoMediaDirection>>::ready(CallPeerVideoMediaDirection::sendRecv);
    }
    // Stays pending until the test calls confirmRemoteTrack(). Invalidating the binding does not
    // complete it.
    async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> remoteMediaAvailable() override {
        return available.future();
    }
    // Null until a track has been confirmed, the same moment at which the future above completes.
    std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteMediaReference() const override {
        return owner ? owner->reference() : nullptr;
    }
    // No sender is offered here: the application gets its sender from the fixture's selectedOwner.
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> localVideoSenderMutation() const override { return nullptr; }
    void invalidate() override {
        if (owner) owner->invalidate();
    }
    void confirmRemoteTrack(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                            const quorvel::MediaStreamTrackPtr& track) {
        // The owner is in place before the future completes, so a waiter that goes on to call
        // remoteMediaReference() finds the reference.
        owner.emplace([] { return true; }, receiver, track);
        available.complete(owner->reference());
    }

    std::optional<QuorvelCallRemoteVideoReferenceOwner> owner;
    async::Completer<std::shared_ptr<CallPeerRemoteVideoMediaReference>> available;
};

// Arms nothing itself: answers the source the test offers, at once or later.
class FakeRemoteSourceResolver final : public CallPeerEnginePhysicalApplicationRemoteSourceResolver {
public:
    FakeRemoteSourceResolver() : CallPeerEnginePhysicalApplicationRemoteSourceResolver(nullptr) {}

    // Ignores the sender it is given. With `immediate` set, `source` must hold a value before this
    // is called, as it is dereferenced without a check.
    std::shared_ptr<RemoteObservation> arm(std::shared_ptr<CallPeerLocalVideoSenderMutationCapability>) const override {
        ++arms;
        if (!immediate) {
            // Kept so that the test can complete the observation later. Arming again replaces it,
            // so a test that needs the earlier one must take its own copy first.
            pendingObservation = RemoteObservation::pending();
            return pendingObservation;
        }
        return RemoteObservation::immediate(*source);
    }

    std::optional<CallRemoteVideoSource> source;
    // Read at the moment of arming: changing it later does not affect an observation already
    // handed out.
    bool immediate = true;
    mutable int arms = 0;
    mutable std::shared_ptr<RemoteObservation> pendingObservation;
};

// ---- Peer video coordinator ------------------------------------------------------------------

class IdleLocalVideo final : public CallPeerVideoLocalResources {
public:
    // The future belongs to a completer that nothing here completes, so the initial local video
    // does not reach an outcome by itself.
    async::Future<Outcome> ensureInitialVideo() override { return async::Completer<Outcome>().future(); }
    async::Future<void> dispose() override { return async::Future<void>::ready(); }
};

class IdleRemoteVideo final : public CallPeerVideoRemoteResources {
public:
    std::optional<async::Future<bool>> ensureInitialVideo(const CallRemoteVideoSource&) override { return std::nullopt; }
    async::Future<void> prepareInitialVideo() override { return async::Future<void>::ready(); }
    async::Future<void> rendererReady() override { return async::Future<void>::ready(); }
    async::Future<void> initialVideoBootstrapEnded() override { return async::Completer<void>().future(); }
    async::Future<void> dispose() override { return async::Future<void>::ready(); }
};

// Records how the automatic attachment of remote video is paused and resumed.
class FakePeerVideoCoordinator final : public CallPeerVideoCoordinator {
public:
    // The base gets idle resources and no first dependency, which suffices because the three
    // overrides below work on the flag alone and do not call the base.
    explicit FakePeerVideoCoordinator(QStringList& log)
        : CallPeerVideoCoordinator(nullptr, std::make_shared<IdleLocalVideo>(), std::make_shared<IdleRemoteVideo>()),
          _log(log) {}
    // Only the changes are logged, as only they raise the attachment generation.
    void pauseRemoteVideoAutoAttachment() override {
        // Compared before the flag is written. Pausing twice and then resuming once therefore
        // gives two entries, "pause auto attachment" and "resume auto attachment".
        if (!paused) _log << QStringLiteral("pause auto attachment");
        paused = true;
    }
    void resumeRemoteVideoAutoAttachment() override {
        if (paused) _log << QStringLiteral("resume auto attachment");
        paused = false;
    }
    bool isRemoteVideoAutoAttachmentPaused() const override { return paused; }

    bool paused = false;

private:
    QStringList& _log;
};

// The real gate, with what it answered each time it was asked, in order.
class RecordingAdmissionSource final : public CallPeerSessionPhysicalMutationAdmissionSource {
public:
    explicit RecordingAdmissionSource(std::shared_ptr<CallMediaPhysicalMutationAdmissionGate> gate) : gate(std::move(gate)) {}
    CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) override {
        // The real gate decides and its result is passed on unchanged; recording has no influence
        // on it. The name is noted after the gate has returned, so a request made from inside
        // another one is listed first.
        auto result = gate->tryAcquirePhysicalMutation(eligibility);
        answers << toName(result.disposition);
        return result;
    }
    CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const override {
        // Reading the snapshot is not recorded, so the length of `answers` is the number of
        // attempts to acquire.
        return gate->physicalMutationAdmissionSnapshot();
    }

    std::shared_ptr<CallMediaPhysicalMutationAdmissionGate> gate;
    QStringList answers;
};

// ---- The fixture ---------------------------------------------------------------------------

inline CallRelayPeerConnectionConfiguration physicalVideoConfiguration() {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user-secret"),
                            QStringLiteral("c2VjcmV0LWNyZWRlbnRpYWw="), QStringLiteral("2030-01-01T00:00:00.000Z")),
        DirectCallKind::video);
}

// SetUp() prepares everything except the application, so build() must come before offer(), which
// uses the application without a null check. Whether a peer video coordinator exists and which
// call kind applies are fixed in build(); flags such as sessionEnded or noCamera are read anew
// whenever the application asks.
class PhysicalApplicationFixture : public NegotiationFixture {
public:
    using Owner = detail::ExactVideoSenderMutationOwner;
    using Origin = CallPeerLocalVideoSenderMutationOrigin;
    using Disposition = CallMediaPhysicalApplicationDisposition;
    using Phase = CallMediaPhysicalApplicationPhase;
    using Result = CallMediaPhysicalApplicationResult;

    void SetUp() override {
        // The connection is built for video, so that the callee's initial video graph exists; the
        // call kind the application works with is the test's.
        NegotiationFixture::TearDown();
        // Built from the bottom up, because each later object takes earlier ones in its
        // constructor. Changing one of them alone would leave the others attached to the old one.
        transport = std::make_shared<FakeCallSignalingTransport>();
        client = std::make_shared<CallSignalingRealtimeClient>(transport);
        ownership = std::make_shared<FakeOwnershipSource>();
        readiness = std::make_shared<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
        handle = std::make_shared<FakePeerConnectionHandle>();
        // The factory has the handle before the engine is created. The fixture keeps the same
        // pointer, so that selectSender() can set the selection on the handle that is in use.
        factory->handles.push_back(handle);
        engine = std::make_shared<CallPeerConnectionEngine>(factory, physicalVideoConfiguration());
        engine->create();
        coordinator = std::make_shared<CallPeerNegotiationCoordinator>(engine, CallPeerSignalingOutboundBridge(client),
                                                                       client, readiness, clock);
        pump();
        settledCaller();
        // Taken after the caller has settled, so it is the token of the live handle. Evidence and
        // senders use it by default, and tests of a replaced handle pass a different one.
        token = engine->currentHandleToken();
        ASSERT_TRUE(token);
        // The gate and the application watch the same eligibility source, so a call of set()
        // reaches both.
        gate = CallMediaPhysicalMutationAdmissionGate::create(coordinator, *eligibilities);
        admissions = std::make_shared<RecordingAdmissionSource>(gate);
        // Every renderer created over the fake engine gets the same texture id, so tests tell
        // renderers apart by their place in rendererAdapters.
        bindingEngine.setDefault(QStringLiteral("createVideoRenderer"), quorvel::FakeQuorvelEngine::Reply::success(
                                                                      quorvel::EncodableMap{{"textureId", 7}}));
        // The capture factory may run more than once, but all captures share the one camera
        // adapter. Track numbers therefore go on across reopenings, from "cam-1" to "cam-2".
        local = CallLocalVideoResourceLifecycle::create(
            callId, physicalCallRevision,
            [this] { return std::make_shared<CallLocalVideoCapture>(camera); },
            [] { return CallLocalVideoRenderer::create(std::make_shared<FakePhysicalPreview>()); });
        local->activate();
        // Filled in before the remote lifecycle exists. Its callback returns a copy of this field
        // on each call, so a test can change the context later and the next read sees it.
        remoteContext.lifetimeToken = token;
        remoteContext.peerGeneration = 0;
        remoteContext.remoteVideoMedia = remoteMedia;
        remoteContext.videoMediaBinding = remoteBinding;
        // The last callback must cope with there being no application yet, as this lifecycle is
        // created before build(). Until then it answers true, and afterwards it is true whenever
        // no application is in progress.
        remote = CallRemoteVideoResourceLifecycle::create(
            callId, physicalCallRevision,
            [this]() -> std::optional<CallRemoteVideoResourceContext> { return remoteContext; },
            [this] {
                // Kept in order of creation, so the test can reach the adapter behind any
                // renderer, with the newest at the back.
                rendererAdapters.push_back(QuorvelCallRemoteVideoRendererAdapter::create());
                return CallRemoteVideoRenderer::create(rendererAdapters.back());
            },
            [this] { return !application || !application->hasApplicationInProgress(); });
        remote->activate();
    }

    void TearDown() override {
        // An opening still held by the test is released first, so that no create() stays suspended
        // while the resources it belongs to are disposed.
        camera->letOpen();
        // The application ends before the things it works on. Disposing senders or lifecycles
        // first would take them away from a run that may still be under way.
        if (application) {
            observe(application->beginTerminal());
            pump();
            clock.pump();
        }
        for (const auto& owner : owners) owner->dispose();
        observe(remote->dispose());
        observe(local->dispose());
        clock.pump();
        // The gate goes after the senders and both lifecycles, and the clock is pumped in between
        // to let their disposal go on. The base fixture comes last, since the callbacks read its
        // engine and coordinator.
        observe(gate->dispose());
        clock.pump();
        NegotiationFixture::TearDown();
    }

    // The application over this call; `kind` is the kind the connection counts as built for.
    void build(DirectCallKind kind, bool withPeerVideo = false) {
        callKind = kind;
        // Without this the pointer stays null and the application runs with no peer video
        // coordinator, so both arrangements can be tested.
        if (withPeerVideo) peerVideo = std::make_shared<FakePeerVideoCoordinator>(log);
        CallMediaPhysicalApplicationCoordinator::Dependencies d;
        d.callId = callId;
        d.callRevision = physicalCallRevision;
        d.callKind = kind;
        d.eligibilitySource = eligibilities;
        // The recording wrapper goes in and not the bare gate; otherwise `answers` would stay
        // empty.
        d.admissionSource = admissions;
        d.localVideoResources = local;
        d.remoteVideoResources = remote;
        d.peerVideoCoordinator = peerVideo;
        d.remoteSourceResolver = resolver;
        // This and the next callback read the live engine side, not values saved in SetUp(), so a
        // replaced handle or a new peer generation is noticed during a run.
        d.readPeerGeneration = [this] { return coordinator->peerGeneration(); };
        d.readHandleToken = [this] { return engine->currentHandleToken(); };
        // A test can reset selectedOwner to make the sender "not ready" in the middle of a run,
        // without building the application again.
        d.readLocalVideoSender = [this] {
            return selectedOwner ? CallPeerLocalVideoSenderMutationSelection::ready(selectedOwner->capability())
                                 : CallPeerLocalVideoSenderMutationSelection::notReady();
        };
        d.isSessionEnded = [this] { return sessionEnded; };
        d.hasNoLocalCamera = [this] {
            // Counted before the hold, so a probe that is still waiting is included. A held probe
            // answers what the test completes heldProbe with, and noCamera plays no part in it.
            ++probes;
            if (holdProbe) {
                heldProbe.emplace();
                return heldProbe->future();
            }
            return async::Future<bool>::ready(noCamera);
        };
        d.listenAdmissionChanges = [this](std::function<void()> listener) {
            return coordinator->listenOrdinaryMediaNegotiationState(std::move(listener));
        };
        d.clock = &clock;
        application = CallMediaPhysicalApplicationCoordinator::create(std::move(d));
        application->listenPhysicalApplicationEvidence([this](const CallMediaPhysicalApplicationEvidencePtr&) {
            // The phase comes from the current snapshot and not from the evidence passed in.
            // Repeats in a row are dropped: phases A, A, B, A are kept as A, B, A.
            const auto phase = toName(application->currentSnapshot().phase);
            if (phases.isEmpty() || phases.back() != phase) phases << phase;
        });
    }

    // The exact sender the engine selects for media switching, bound to the live handle.
    std::shared_ptr<Owner> selectSender(Origin origin, std::shared_ptr<CallPeerHandleLifetimeToken> lifetime = nullptr) {
        Owner::Options options;
        // Reads the field when asked, so a test can still change `direction` after the sender was
        // selected. An empty value is passed on as empty.
        options.readInitialDirection = [this] {
            return async::Future<std::optional<CallPeerVideoMediaDirection>>::ready(direction);
        };
        // Sender ids follow the number of owners so far, giving "s1" and then "s2". The native
        // sender starts without a track, so cameraOnSender() is false until one has been put on
        // it.
        auto owner = Owner::create(std::make_shared<quorvel::RTCRtpSenderNative>(
                                       QStringLiteral("pc1"), QStringLiteral("s%1").arg(owners.size() + 1), nullptr),
                                   nullptr, [] { return true; }, origin, std::move(options));
        owner->bindLifetime(lifetime ? lifetime : token);
        // Senders that are no longer selected stay in this list, so TearDown() disposes them as
        // well.
        owners.push_back(owner);
        // The application reads selectedOwner while the handle has a selection of its own. Both
        // must name the same owner, so change them together.
        selectedOwner = owner;
        handle->selection = CallPeerLocalVideoSenderMutationSelection::ready(owner->capability());
        return owner;
    }

    // Makes a new object on each call, so offering the same evidence twice publishes two different
    // eligibility pointers.
    CallMediaNegotiationPhysicalApplyEligibilityPtr eligibilityOf(CallMediaNegotiationCompletionEvidencePtr evidence) {
        return std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(std::move(evidence), 11);
    }
    CallMediaNegotiationPhysicalApplyEligibilityPtr eligibility(DirectCallMediaMode target, std::int64_t mediaRevision) {
        return eligibilityOf(std::make_shared<const PhysicalTestEvidence>(token, mediaRevision, target));
    }
    // Publishes a new eligibility, joins the drive it schedules and lets the run go as far as it
    // can.
    std::shared_ptr<Outcome<Result>> offer(CallMediaNegotiationPhysicalApplyEligibilityPtr next) {
        // Published before drive(), so the run finds the new eligibility as the current one.
        eligibilities->set(std::move(next));
        // What listeners heard of the change itself is not part of the run.
        phases.clear();
        // The outcome may still be pending on return, for instance while a camera or a probe is
        // held. The test then releases it, calls settleAll() and looks at the same outcome again.
        auto outcome = observe(application->drive());
        settleAll();
        return outcome;
    }
    void settleAll() {
        // One pump may run work that schedules more, hence several rounds. The fixed number keeps
        // a run that waits for the test from looping forever.
        for (int i = 0; i < 4; ++i) clock.pump();
    }
    // "disposition" (+ " evidence" when it carries some), or "pending".
    static std::string describe(const std::shared_ptr<Outcome<Result>>& outcome) {
        // A run that is done but has no value also reads as "pending", so this text alone does not
        // show that the run is still going.
        if (!outcome->done || !outcome->value) return "pending";
        return describe(*outcome->value);
    }
    static std::string describe(const Result& result) {
        return (toName(result.disposition()) + (result.evidence() ? QStringLiteral(" evidence") : QString()))
            .toStdString();
    }
    // Takes what has gathered since the last call and empties the list, so each check covers its
    // own stretch of the run. The result is an empty string when nothing happened.
    std::string takePhases() {
        const auto text = phases.join(QStringLiteral(", ")).toStdString();
        phases.clear();
        return text;
    }
    // Camera and auto attachment entries come out in one string, so comparing it also checks their
    // order.
    std::string takeLog() {
        const auto text = log.join(QStringLiteral(", ")).toStdString();
        log.clear();
        return text;
    }

    // The shapes the devices are in now.
    bool audioClean() const {
        // Stays empty when no sender is selected, which is passed on as it is and not treated as a
        // failure here.
        std::optional<CallPeerLocalVideoSenderMutationSnapshot> sender;
        if (selectedOwner) sender = selectedOwner->capability()->snapshot();
        return physicalAudioClean(local->snapshot(), remote->resourceSnapshot(), sender);
    }
    bool cameraOnSender() const {
        // The camera track must exist before the two are compared; otherwise a sender without a
        // track and a closed camera would count as a match.
        return selectedOwner && local->snapshot().track &&
               selectedOwner->capability()->snapshot().localTrack == local->snapshot().track;
    }
    bool remoteShown() const { return physicalRemoteActive(remote->resourceSnapshot()); }
    // Counts from the start of the test and is not reset, so to check a single step compare the
    // values before and after it.
    std::size_t senderChanges() const { return bindingEngine.callCount(QStringLiteral("rtpSenderReplaceTrack")); }

    // Declared ahead of the renderers and senders, so it is destroyed after the fixture's own
    // pointers to them.
    quorvel::FakeQuorvelEngine bindingEngine;
    // Must stay declared above `camera`, whose initializer takes a reference to it and keeps it.
    QStringList log;
    QStringList phases;
    std::shared_ptr<CallPeerHandleLifetimeToken> token;
    std::shared_ptr<FakeEligibilitySource> eligibilities = std::make_shared<FakeEligibilitySource>();
    std::shared_ptr<CallMediaPhysicalMutationAdmissionGate> gate;
    std::shared_ptr<RecordingAdmissionSource> admissions;
    std::shared_ptr<FakePhysicalCameraAdapter> camera = std::make_shared<FakePhysicalCameraAdapter>(log);
    std::shared_ptr<CallLocalVideoResourceLifecycle> local;
    // Its stream and track carry the same "pc1" as the senders made by selectSender(), so both
    // sides belong to one connection.
    std::shared_ptr<QuorvelCallRemoteVideoMedia> remoteMedia = QuorvelCallRemoteVideoMedia::create(
        QStringLiteral("remote-1"), std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("remote-stream"), QStringLiteral("pc1")),
        std::make_shared<quorvel::MediaStreamTrackNative>(QStringLiteral("rv1"), QStringLiteral("rv1"), QStringLiteral("video"),
                                                          true, QStringLiteral("pc1"), quorvel::EncodableMap{}));
    std::shared_ptr<FakePhysicalVideoBinding> remoteBinding = std::make_shared<FakePhysicalVideoBinding>();
    CallRemoteVideoResourceContext remoteContext;
    std::vector<std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter>> rendererAdapters;
    std::shared_ptr<CallRemoteVideoResourceLifecycle> remote;
    std::shared_ptr<FakeRemoteSourceResolver> resolver = std::make_shared<FakeRemoteSourceResolver>();
    std::shared_ptr<FakePeerVideoCoordinator> peerVideo;
    std::vector<std::shared_ptr<Owner>> owners;
    std::shared_ptr<Owner> selectedOwner;
    std::optional<CallPeerVideoMediaDirection> direction = CallPeerVideoMediaDirection::sendRecv;
    DirectCallKind callKind = DirectCallKind::voice;
    bool sessionEnded = false;
    bool noCamera = false;
    bool holdProbe = false;
    std::optional<async::Completer<bool>> heldProbe;
    int probes = 0;
    // Declared last and so released first, while the fields its callbacks read through the fixture
    // still exist.
    std::shared_ptr<CallMediaPhysicalApplicationCoordinator> application;
};

}  // namespace trivalo::calls::testing
