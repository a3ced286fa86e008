/*
 * Drives a peer session coordinator through set-up, failure, teardown and lease loss against
 * in-memory fakes and a clock moved by hand. The fakes write what they are asked to do into one
 * shared string log, so a test can compare the order of steps across the lease, TURN, peer
 * connection, microphone, video, negotiation and screen as a single list. The fixture wires them
 * into the coordinator's dependencies, while the lease controller, audio capture and video
 * coordinator on top of them are the real classes. A test starts the session, answers the endpoint
 * claim, pumps the clock so that queued continuations run, and then checks the log and the settled
 * results. Tests that loop over cases must end the session and replace the fakes that can settle
 * only once before the next round.
 */
#include "features/calls/data/call_peer_session_coordinator.h"

#include "call_negotiation_test_fixture.h"
#include "calls_audio_test_support.h"
#include "fake_call_peer_connection.h"
#include "features/calls/data/call_endpoint_lease_controller.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_local_audio_mute_controller.h"
#include "features/calls/data/call_local_speakerphone.h"
#include "features/calls/data/call_local_video_camera_controller.h"
#include "features/calls/data/call_local_video_presentation.h"
#include "features/calls/data/call_media_physical_application_coordinator.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "features/calls/data/call_peer_audio_coordinator.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/call_peer_video_coordinator.h"
#include "features/calls/data/call_turn_credentials_realtime_client.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/conversations/data/realtime_exceptions.h"
#include "quorvel/webrtc.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using testing::FakePeerConnectionFactory;
using testing::FakePeerConnectionHandle;
using testing::settle;
using Kind = CallPeerSessionFailureKind;

// The ids are 24 hexadecimal characters. The validation test shows that a call id of another
// shape, such as "x", is refused before anything is built.
const QString kCallId = QStringLiteral("0123456789abcdef01234567");
const QString kCaller = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString kCallee = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");

// The text a settled result gives when it failed with this kind. It names the kind only; the
// message carried by the same failure is read through messageOf.
const QString leaseText = QStringLiteral("CallPeerSessionFailure(CallPeerSessionFailureKind.endpointLease)");
const QString cleanupText = QStringLiteral("CallPeerSessionFailure(CallPeerSessionFailureKind.cleanup)");

// Turns an error into its message for comparison. An error of another type gives a marker text, so
// the comparison fails readably and no null pointer is dereferenced.
QString messageOf(const std::exception_ptr& error) {
    const auto* failure = CallPeerSessionFailure::of(error);
    return failure ? failure->message() : QStringLiteral("<not a session failure>");
}

// The endpoint's realtime side: every emit is logged and waits for the test, or is answered at
// once when the fixture says so.
class EndpointTransport final : public CallEndpointRealtimeTransport {
public:
    // The fixture passes null here and assigns the callback in its own constructor. It must be set
    // before the first emit, because calling an empty std::function throws std::bad_function_call.
    explicit EndpointTransport(std::function<void(const QString&)> onEmit) : onEmit(std::move(onEmit)) {}

    // Reports the event before deciding how to answer, so the log shows the moment of the request
    // even when no answer ever comes. The payload is ignored.
    async::Future<Json> emitWithAck(const QString& event, Json) override {
        onEmit(event);
        // Releases are answered at once by default, which lets a teardown finish without help from
        // the test. With answerReleases false the release waits in the queue like any other emit.
        if (answerReleases && event == QStringLiteral("call:endpoint:release")) {
            return async::Future<Json>::ready(Json{{"ok", true}});
        }
        // The completer is kept with its event name until answer() or the fixture's TearDown
        // settles it; until then the caller's future stays pending.
        pending.emplace_back(event, async::Completer<Json>());
        return pending.back().second.future();
    }
    async::Stream<RealtimeSignal> connected() const override { return connectedEvents.stream(); }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnectedEvents.stream(); }
    bool isConnected() const override { return socketConnected; }
    async::Stream<Json> endpointReadyEvents() const override { return readyEvents.stream(); }
    bool isEndpointReadySourceActive() const override { return true; }

    // Answers the newest waiting emit of `event`; false when none waits.
    bool answer(const QString& event, Json acknowledgement) {
        // Searches from the back because an older emit of the same event may still be waiting.
        // After a drop and a reconnect two claims are queued; the answer must reach the second,
        // and the first stays unanswered.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            if (it->first != event) continue;
            // The completer is copied and its entry erased before it is completed, so a
            // continuation that emits again meets a queue without the answered entry and cannot
            // disturb the iterator in use here.
            auto completer = it->second;
            // erase needs a forward iterator, and a reverse iterator's base() points one element
            // further on. With entries a, b, c and `it` at b, it.base() is c, while
            // std::next(it).base() is b itself.
            pending.erase(std::next(it).base());
            completer.complete(std::move(acknowledgement));
            return true;
        }
        return false;
    }
    // The flag changes before the event goes out, so a listener that asks isConnected() while
    // handling the event already gets false. Emits still waiting are left unanswered.
    void drop() {
        socketConnected = false;
        disconnectedEvents.add({});
    }

    std::function<void(const QString&)> onEmit;
    bool answerReleases = true;
    bool socketConnected = true;
    // Waiting emits in the order they were made. Whatever is left at the end of a test is failed
    // by TearDown.
    std::deque<std::pair<QString, async::Completer<Json>>> pending;
    mutable async::StreamController<RealtimeSignal> connectedEvents;
    mutable async::StreamController<RealtimeSignal> disconnectedEvents;
    mutable async::StreamController<Json> readyEvents;
};

// Answers each request at once, with fixed credentials or with a refusal, so the TURN step never
// keeps the set-up waiting. Only the lease and the steps a test holds on purpose do that.
class TurnTransport final : public CallTurnCredentialsRealtimeTransport {
public:
    explicit TurnTransport(std::function<void()> onEmit) : onEmit(std::move(onEmit)) {}
    async::Future<Json> emitWithAck(Json) override {
        onEmit();
        // The refusal is a failed future, not a throw out of the call, so it reaches the code
        // under test where it waits for the answer.
        if (refuse) return async::Future<Json>::failed(std::make_exception_ptr(std::runtime_error("refused")));
        return async::Future<Json>::ready(Json::parse(R"({
            "ok": true,
            "urls": ["turns:relay.example.test:5349"],
            "username": "1767225600:aaaaaaaaaaaaaaaaaaaaaaaa",
            "credential": "c2VbnwJ9LZU1rc2ueCAtjm==",
            "expiresAt": "2030-01-01T00:00:00.000Z"
        })"));
    }
    bool isConnected() const override { return true; }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnects.stream(); }

    std::function<void()> onEmit;
    bool refuse = false;
    async::StreamController<RealtimeSignal> disconnects;
};

// Gives the media base in two ways: the refresh made after the lease, and the current value read
// at any time. A test can change `current` between the two, which is how a base switched during
// the peer's creation is played.
class BootstrapSource final : public CallPeerMediaBootstrapSource {
public:
    explicit BootstrapSource(QStringList& log) : log(log) {}
    std::optional<CallPeerMediaBootstrap> currentBootstrap() const override { return current; }
    QCoro::Task<std::optional<CallPeerMediaBootstrap>> refreshAfterLease(std::function<bool()> leaseIsCurrent) override {
        // Calls the predicate it was given and logs the answer, so the expected "yes" proves that
        // the lease was held when the refresh ran.
        log << QStringLiteral("refresh media (lease current: %1)").arg(leaseIsCurrent() ? "yes" : "no");
        // Affects the refresh alone; currentBootstrap() still returns a value. The failure under
        // test is therefore the one after the lease, not a missing bootstrap from the start.
        if (refreshGivesNothing) co_return std::nullopt;
        co_return current;
    }

    QStringList& log;
    std::optional<CallPeerMediaBootstrap> current = CallPeerMediaBootstrap{DirectCallKind::voice};
    bool refreshGivesNothing = false;
};

// Wraps the fake factory to log the base kind taken from the configuration. Tests rely on that
// entry to see whether the peer was made for voice or video, which can differ from what the media
// state asks for.
class LoggingPeerFactory final : public CallPeerConnectionFactory {
public:
    LoggingPeerFactory(QStringList& log, std::shared_ptr<FakePeerConnectionFactory> inner)
        : log(log), inner(std::move(inner)) {}
    async::Future<std::shared_ptr<CallPeerConnectionHandle>> create(const CallRelayPeerConnectionConfiguration& c,
                                                                    CallLocalIceCallback onLocalIce) override {
        log << QStringLiteral("create peer (%1)").arg(c.baseKind() == DirectCallKind::video ? "video" : "voice");
        // Runs after the entry is logged and before the inner factory is asked, so a change made
        // here falls inside the creation: after the refresh has returned and before the session
        // has its peer.
        if (onCreate) onCreate();
        return inner->create(c, std::move(onLocalIce));
    }
    QStringList& log;
    std::shared_ptr<FakePeerConnectionFactory> inner;
    std::function<void()> onCreate;
};

// A capture with one audio track and no video track. It wraps native track and stream objects in
// the real QuorvelCallLocalAudioTrack, so the attach step works on a genuine wrapper.
class FakeNativeMicrophone final : public CallLocalAudioNativeCapture {
public:
    explicit FakeNativeMicrophone(QStringList& log) : log(log) {
        auto track = std::make_shared<quorvel::MediaStreamTrackNative>(
            QStringLiteral("mic-1"), QStringLiteral("Microfone"), QStringLiteral("audio"), true, quorvel::localOwnerTag,
            quorvel::EncodableMap{}, std::nullopt, QStringLiteral("token-a"), std::int64_t{1});
        auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("stream-1"), quorvel::localOwnerTag);
        wrapper = std::make_shared<QuorvelCallLocalAudioTrack>(track, stream);
    }
    std::size_t audioTrackCount() const override { return 1; }
    std::size_t videoTrackCount() const override { return 0; }
    std::shared_ptr<QuorvelCallLocalAudioTrack> track() const override { return wrapper; }
    QCoro::Task<void> stopTracks() override {
        // This entry is how the tests see that the microphone was let go and where in the teardown
        // that happened. disposeStream leaves no entry, so expected lists do not mention it.
        log << QStringLiteral("stop microphone");
        co_return;
    }
    QCoro::Task<void> disposeStream() override { co_return; }

    QStringList& log;
    std::shared_ptr<QuorvelCallLocalAudioTrack> wrapper;
};

class MicrophoneAdapter final : public CallLocalAudioCaptureAdapter {
public:
    explicit MicrophoneAdapter(QStringList& log) : log(log) {}
    QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> create() override {
        log << QStringLiteral("open microphone");
        // The function is a coroutine because of its co_return, so this exception is stored in the
        // task and rethrown to whoever awaits it; the call itself does not throw. The "open
        // microphone" entry is already written by then.
        if (fails) throw std::runtime_error("no microphone");
        co_return std::make_shared<FakeNativeMicrophone>(log);
    }
    QStringList& log;
    bool fails = false;
};

// Plays the local camera for the real video coordinator. A successful call builds a new track each
// time and keeps no state, so one instance can serve several sessions in a looping test.
class FakeLocalVideo final : public CallPeerVideoLocalResources {
public:
    explicit FakeLocalVideo(QStringList& log) : log(log) {}
    async::Future<Outcome> ensureInitialVideo() override {
        log << QStringLiteral("ensure camera");
        // A capture failure is delivered as an ordinary value with a null track, not as a failed
        // future.
        if (failure) return async::Future<Outcome>::ready(Outcome{failure, nullptr});
        auto track = std::make_shared<QuorvelCallLocalVideoTrack>(
            std::make_shared<quorvel::MediaStreamTrackNative>(QStringLiteral("cam-1"), QStringLiteral("camera"),
                                                              QStringLiteral("video"), true, QStringLiteral("local"),
                                                              quorvel::EncodableMap{}),
            std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("local-video"), QStringLiteral("local")));
        return async::Future<Outcome>::ready(Outcome{std::nullopt, track});
    }
    async::Future<void> dispose() override {
        log << QStringLiteral("dispose local video");
        return async::Future<void>::ready();
    }
    QStringList& log;
    std::optional<CallPeerVideoFailureKind> failure;
};

// Plays the remote renderer. Both of its completers settle once and stay settled, so a looping
// video test needs a new instance for each session.
class FakeRemoteVideo final : public CallPeerVideoRemoteResources {
public:
    explicit FakeRemoteVideo(QStringList& log) : log(log) {}
    std::optional<async::Future<bool>> ensureInitialVideo(const CallRemoteVideoSource&) override { return std::nullopt; }
    async::Future<void> prepareInitialVideo() override {
        log << QStringLiteral("prepare remote renderer");
        // Guarded so that a second preparation does not complete the same completer again.
        if (!ready.isCompleted()) ready.complete();
        return async::Future<void>::ready();
    }
    async::Future<void> rendererReady() override { return ready.future(); }
    // Settles only when dispose() runs, so whoever waits for the end of the bootstrap waits until
    // the teardown.
    async::Future<void> initialVideoBootstrapEnded() override { return ended.future(); }
    async::Future<void> dispose() override {
        log << QStringLiteral("dispose remote video");
        if (!ended.isCompleted()) ended.complete();
        return async::Future<void>::ready();
    }
    QStringList& log;
    async::Completer<void> ready;
    async::Completer<void> ended;
};

// The negotiation as the session drives it: start waits until the test ends it, and its
// disposal settles at once unless held.
class FakeNegotiation final : public CallPeerSessionNegotiationLifecycle {
public:
    explicit FakeNegotiation(QStringList& log) : log(log) {}

    async::Future<void> start(QString, std::int64_t revision, CallPeerNegotiationRole role) override {
        // Revision and role are logged so that the last entry of a full set-up shows both, for
        // example "negotiation start (revision 3, caller)".
        log << QStringLiteral("negotiation start (revision %1, %2)").arg(revision).arg(toName(role));
        return ended.future();
    }
    async::Future<void> dispose() override {
        log << QStringLiteral("negotiation dispose");
        // The temporary completer is gone as soon as the call returns. `disposal` stays empty and
        // `ended` stays pending on this path, so a test using it has to end the negotiation
        // itself.
        if (abandonDisposal) return async::Completer<void>().future();
        // The first call creates the disposal and ends the pending start; later calls add a log
        // entry but return the same future. With holdDisposal the start still ends while the
        // disposal stays pending, so the two waits can be tested apart.
        if (!disposal) {
            disposal.emplace();
            if (!holdDisposal) disposal->complete();
            if (!ended.isCompleted()) ended.complete();
        }
        return disposal->future();
    }
    std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener l) override {
        listeners.push_back(std::move(l));
        // Removal is only logged; the listener stays in the vector. A test can therefore call it
        // after the teardown and prove that the session itself ignores late news.
        return [this] { log << QStringLiteral("eligibility listener removed"); };
    }
    CallMediaNegotiationPhysicalApplyEligibilityPtr currentPhysicalApplyEligibility() const override {
        return eligibility;
    }
    CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibilityPtr& requested) override {
        // Counted before any decision, so refused attempts count too. After that, busy wins over
        // the gate, and the gate wins over the plain "acquired" answer.
        ++admissionAttempts;
        if (busy) return CallMediaPhysicalMutationAdmissionResult::of(CallMediaPhysicalMutationAdmissionDisposition::busy);
        if (gate) return gate->tryAcquirePhysicalMutation(requested);
        return CallMediaPhysicalMutationAdmissionResult::of(CallMediaPhysicalMutationAdmissionDisposition::acquired);
    }
    CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const override {
        if (gate) return gate->physicalMutationAdmissionSnapshot();
        // Without a real gate the snapshot depends only on whether dispose() has created
        // `disposal`.
        return CallMediaPhysicalMutationAdmissionSnapshot::withoutLifecycle(disposal.has_value());
    }
    std::int64_t currentPeerGeneration() const override { return 0; }
    std::shared_ptr<CallPeerHandleLifetimeToken> separateScreenScopeToken() const override { return nullptr; }
    QString ordinaryNegotiationDiagnostic() const override { return diagnostic; }
    std::function<void()> listenOrdinaryMediaNegotiationState(std::function<void()> listener) override {
        stateListeners.push_back(std::move(listener));
        // As above, removal is counted and the listener is kept, so notifyState() still calls it
        // after the session has let go of it.
        return [this] { ++stateListenersRemoved; };
    }
    void notifyState() {
        // Works on a copy because a listener may register another one while it runs, which could
        // reallocate the vector being walked.
        const auto listeners = stateListeners;
        for (const auto& listener : listeners) listener();
    }

    QStringList& log;
    // Must stay on one line: the readout test takes everything before the first line break and
    // compares it with this text.
    QString diagnostic = QStringLiteral("callee phase=idle revision=null result=null outboundFailure=null generation=0");
    // The result of start(). Completing it before the session starts makes start() return a future
    // that is already done, which plays a negotiation that ends while the session is active.
    async::Completer<void> ended;
    std::optional<async::Completer<void>> disposal;
    bool holdDisposal = false;
    // Answers with a result whose completer it does not keep: nobody can ever settle it.
    bool abandonDisposal = false;
    CallMediaNegotiationPhysicalApplyEligibilityPtr eligibility;
    std::vector<CallMediaPhysicalApplyEligibilityListener> listeners;
    // A real admission gate to answer with, for a physical application that must be admitted.
    std::shared_ptr<CallMediaPhysicalMutationAdmissionGate> gate;
    // Answers busy, as while an ordinary negotiation holds its lease.
    bool busy = false;
    int admissionAttempts = 0;
    std::vector<std::function<void()>> stateListeners;
    int stateListenersRemoved = 0;
};

// Plays the screen binding and logs each step. Its close settles on the first call unless a test
// holds or abandons it, and later calls return the same future.
class FakeScreen final : public CallPeerSessionScreenBinding {
public:
    explicit FakeScreen(QStringList& log) : log(log) {}
    void start() override { log << QStringLiteral("screen start"); }
    void invalidate() override { log << QStringLiteral("screen invalidate"); }
    async::Future<void> close() override {
        log << QStringLiteral("screen close");
        if (abandonClose) return async::Completer<void>().future();
        // With holdClose the completer stays pending but is still owned here, so TearDown can
        // settle it after the test.
        if (!holdClose && !closing.isCompleted()) closing.complete();
        return closing.future();
    }
    QStringList& log;
    bool holdClose = false;
    // Answers with a result whose completer it does not keep: nobody can ever settle it.
    bool abandonClose = false;
    async::Completer<void> closing;
};

// Owns the clock, the fakes and the session, and offers the common paths: build() creates a
// session, grantLease() answers its claim, and running() does both around start().
class PeerSessionTest : public ::testing::Test {
public:
    PeerSessionTest() {
        // Points the WebRTC layer at the clock that tests move by hand. The destructor takes the
        // pointer back before the members, the clock among them, are destroyed.
        quorvel::WebRTC::bindClock(&clock);
        peers->handles.push_back(handle);
        endpoint->onEmit = [this](const QString& event) {
            log << QStringLiteral("emit %1").arg(event);
            if (event == QStringLiteral("call:endpoint:release")) {
                // Logs the state of the peer next to the release. "(peer closed)" proves that the
                // connection was closed before the endpoint was let go. The handle is read when
                // the emit happens, so a handle replaced between rounds is the one reported.
                log << QStringLiteral("(peer %1)").arg(handle->closed ? "closed" : "open");
            }
        };
    }
    ~PeerSessionTest() override { quorvel::WebRTC::bindClock(nullptr); }

    // GoogleTest calls this after each test, and looping tests also call it between rounds, so it
    // has to tolerate a session that is already disposed and completers that are already settled.
    void TearDown() override {
        if (session) {
            settle(session->dispose());
            // Each round moves six seconds, one more than the five-second bound on a teardown
            // step, so even several stuck steps in a row can expire. The release is answered in
            // each round for tests that switched the automatic answer off; when none waits the
            // call merely returns false.
            for (int i = 0; i < 5; ++i) {
                answerEndpoint(QStringLiteral("call:endpoint:release"), Json{{"ok", true}});
                clock.advance(6s);
                clock.pump();
            }
        }
        // Wakes a session still waiting for the call controller's verdict. The guard is needed
        // because tests often complete it themselves.
        if (!reconciliation.isCompleted()) reconciliation.complete(false);
        if (!screen->closing.isCompleted()) screen->closing.complete();
        // What the backend never answered ends as the real connection ends it when it goes away,
        // so no claim is left suspended past the test.
        while (!endpoint->pending.empty()) {
            auto completer = endpoint->pending.front().second;
            // Removed before it is failed, since the failure may cause another emit. The loop
            // tests the queue again each time, so such a new entry is drained as well.
            endpoint->pending.pop_front();
            completer.completeError(std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
            clock.pump();
        }
        clock.pump();
    }

    // An accepted call at revision 3, which passes the input validation as it is; tests change
    // single fields from here. The 3 is the revision seen in the negotiation's log entry.
    DirectCallSession call(DirectCallKind kind = DirectCallKind::voice) const {
        DirectCallSession c;
        c.callId = kCallId;
        c.callerUserId = kCaller;
        c.calleeUserId = kCallee;
        c.kind = kind;
        c.status = DirectCallStatus::accepted;
        c.revision = 3;
        return c;
    }

    // Some fakes are stored here directly, while others are read through `this` when their factory
    // runs. A test that replaces fakes must do so before calling this and after the previous
    // session is gone.
    CallPeerSessionDependencies dependencies(DirectCallSession c) {
        CallPeerSessionDependencies d;
        d.call = std::move(c);
        d.localUserId = localUser;
        d.mediaBootstrapSource = bootstrap;
        // The real controller and client run over the fake transport, so claiming, renewing and
        // reclaiming follow their real timing on the fake clock.
        d.endpointLeaseControllerFactory = [this] {
            log << QStringLiteral("build lease");
            return std::make_shared<CallEndpointLeaseController>(
                std::make_shared<CallEndpointRealtimeClient>(endpoint), &clock);
        };
        d.turnCredentialsClient = std::make_shared<CallTurnCredentialsRealtimeClient>(turn);
        d.peerConnectionFactory = peerFactory;
        d.localAudioCaptureFactory = [this] { return std::make_shared<CallLocalAudioCapture>(microphone); };
        // The real video coordinator over fake resources. The log entry appears only when the
        // session asks for one, so its absence shows that a voice base builds none.
        d.videoCoordinatorFactory = [this](std::shared_ptr<CallPeerConnectionEngine> engine, auto, auto) {
            log << QStringLiteral("build video");
            return std::make_shared<CallPeerVideoCoordinator>(engine, localVideo, remoteVideo);
        };
        d.hasNoLocalCamera = [this] {
            // The check answers at once with noCamera. Its entry lets tests see that the question
            // is asked on the video path and where it falls in the order.
            log << QStringLiteral("camera check");
            return async::Future<bool>::ready(noCamera);
        };
        d.localCaptureFailureReporter = [this](CallLocalCaptureFailure f) { captureFailures.push_back(f); };
        d.negotiationLifecycleFactory = [this](auto, auto, auto, auto) {
            log << QStringLiteral("build negotiation");
            return negotiation;
        };
        d.screenBindingFactory = [this](auto, auto) { return callPeerSessionScreenBindingOf(screen); };
        // The verdict comes from `reconciliation`, which the test completes: true means the call
        // has ended, false that it goes on. Left alone, the session has to rely on its own time
        // limit.
        d.endpointLeaseLossReconciler = [this] {
            log << QStringLiteral("ask call controller");
            return reconciliation.future();
        };
        // The negotiation comes from the factory above, which ignores its arguments, so no
        // signaling client is supplied.
        d.signalingClient = nullptr;
        d.outboundBridge = CallPeerSignalingOutboundBridge(nullptr);
        d.clock = &clock;
        return d;
    }

    void build(DirectCallKind kind = DirectCallKind::voice) {
        session = CallPeerSessionCoordinator::create(dependencies(call(kind)));
    }

    // Pumps after answering so that the continuations have run when it returns. The result tells
    // whether an emit was waiting: callers that depend on it assert it, TearDown ignores it.
    bool answerEndpoint(const QString& event, Json acknowledgement) {
        const bool answered = endpoint->answer(event, std::move(acknowledgement));
        clock.pump();
        return answered;
    }
    // The expiry is counted from the fake clock, one minute ahead. Tests that then advance 20 s
    // find a renewal waiting while the lease has 40 s left.
    Json leaseAck() const {
        return Json{{"ok", true},
                    {"leaseExpiresAt", Instant::fromDateTime(clock.now()).addMilliseconds(60000).toUtcIso8601().toStdString()}};
    }
    // Claim acknowledged and the endpoint pair ready: the lease is held with ownership.
    void grantLease() {
        // The first pump lets the session reach its claim; without it there would be nothing to
        // answer. A failed ASSERT leaves only this helper, so the calling test runs on and fails
        // at its own checks.
        clock.pump();
        ASSERT_TRUE(answerEndpoint(QStringLiteral("call:endpoint:claim"), leaseAck()));
        endpoint->readyEvents.add(Json{{"callId", kCallId.toStdString()}});
        clock.pump();
    }
    // Started and set up to the running negotiation.
    std::shared_ptr<testing::Settled<void>> running(DirectCallKind kind = DirectCallKind::voice) {
        // `kind` sets only the kind on the call record. The base of the peer comes from the
        // bootstrap source, so a video test must also set bootstrap->current. Nothing is asserted
        // about the outcome, because tests of failing set-ups use this helper too.
        build(kind);
        auto result = settle(session->start());
        grantLease();
        clock.pump();
        return result;
    }

    // Declared first so that it is destroyed last: the lease controller and the session
    // dependencies hold plain pointers to it.
    async::FakeClock clock;
    quorvel::FakeQuorvelEngine quorvelEngine;
    // The fakes keep references to this list, so it must be declared before them and outlive them.
    // Clear it, never replace the object behind those references.
    QStringList log;
    QString localUser = kCaller;
    std::shared_ptr<EndpointTransport> endpoint = std::make_shared<EndpointTransport>(nullptr);
    std::shared_ptr<TurnTransport> turn = std::make_shared<TurnTransport>([this] { log << QStringLiteral("fetch turn"); });
    std::shared_ptr<BootstrapSource> bootstrap = std::make_shared<BootstrapSource>(log);
    std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
    std::shared_ptr<FakePeerConnectionFactory> peers = std::make_shared<FakePeerConnectionFactory>();
    std::shared_ptr<LoggingPeerFactory> peerFactory = std::make_shared<LoggingPeerFactory>(log, peers);
    std::shared_ptr<MicrophoneAdapter> microphone = std::make_shared<MicrophoneAdapter>(log);
    std::shared_ptr<FakeLocalVideo> localVideo = std::make_shared<FakeLocalVideo>(log);
    std::shared_ptr<FakeRemoteVideo> remoteVideo = std::make_shared<FakeRemoteVideo>(log);
    std::shared_ptr<FakeNegotiation> negotiation = std::make_shared<FakeNegotiation>(log);
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>(log);
    async::Completer<bool> reconciliation;
    bool noCamera = false;
    std::vector<CallLocalCaptureFailure> captureFailures;
    // Declared last so that it is destroyed first, while the fakes, the log and the clock it uses
    // still exist.
    std::shared_ptr<CallPeerSessionCoordinator> session;
};

// ---- Set-up order -------------------------------------------------------------------------------

TEST_F(PeerSessionTest, AVoiceCallAcquiresEverythingInOrderAndHandsOverToTheNegotiation) {
    auto result = running();

    // Comparing the whole list also proves what did not happen: no camera check and no video build
    // for a voice call. The relay credentials come after the lease, and the microphone opens only
    // once the peer exists.
    EXPECT_EQ(log, (QStringList{"build lease", "emit call:endpoint:claim", "refresh media (lease current: yes)",
                                "fetch turn", "create peer (voice)", "open microphone", "build negotiation",
                                "screen start", "negotiation start (revision 3, caller)"}));
    EXPECT_EQ(handle->calls(QStringLiteral("attachLocalAudio")), 1);
    EXPECT_EQ(session->videoCoordinator(), nullptr) << "a voice base builds no video coordinator";
    EXPECT_EQ(session->phase(), CallPeerSessionPhase::negotiation);
    EXPECT_EQ(result->text(), "pending") << "the result stays pending while the session lives";
}

TEST_F(PeerSessionTest, AVideoCallWithACameraAttachesItBeforeTheRemoteRendererAndTheNegotiation) {
    // Both this and the call's kind are set to video; the "create peer (video)" entry follows from
    // the bootstrap.
    bootstrap->current = CallPeerMediaBootstrap{DirectCallKind::video};
    auto result = running(DirectCallKind::video);

    // The video steps all fall between opening the microphone and building the negotiation, so the
    // first negotiation already finds the video side prepared.
    EXPECT_EQ(log, (QStringList{"build lease", "emit call:endpoint:claim", "refresh media (lease current: yes)",
                                "fetch turn", "create peer (video)", "open microphone", "camera check", "build video",
                                "prepare remote renderer", "ensure camera", "build negotiation", "screen start",
                                "negotiation start (revision 3, caller)"}));
    // The two checks belong together: with a camera the track is attached, and the reception-only
    // preparation used without a camera must not run as well.
    EXPECT_EQ(handle->calls(QStringLiteral("attachLocalVideo")), 1);
    EXPECT_EQ(handle->calls(QStringLiteral("prepareInitialVideoReception(true)")), 0);
    EXPECT_EQ(result->text(), "pending");
}

TEST_F(PeerSessionTest, AVideoCallWithoutACameraPreparesReceptionOnlyAndMarksTheCameraUnavailable) {
    struct Case {
        QString localUser;
        QString role;
        QString reception;
    };
    // Only the caller adds the receive-only transceiver: the callee answers the caller's.
    for (const auto& c : {Case{kCaller, "caller", "prepareInitialVideoReception(true)"},
                          Case{kCallee, "callee", "prepareInitialVideoReception(false)"}}) {
        SCOPED_TRACE(c.role.toStdString());
        localUser = c.localUser;
        noCamera = true;
        bootstrap->current = CallPeerMediaBootstrap{DirectCallKind::video};
        auto result = running(DirectCallKind::video);

        EXPECT_FALSE(log.contains("ensure camera")) << "no camera to wait for";
        EXPECT_EQ(handle->calls(c.reception), 1);
        EXPECT_EQ(session->localVideoResources()->publishedPreview().state, CallLocalVideoRendererState::cameraUnavailable);
        EXPECT_EQ(log.last(), "negotiation start (revision 3, " + c.role + ")");
        EXPECT_EQ(result->text(), "pending");
        // Looping tests end a round in this order: dispose through TearDown, drop the session,
        // then replace the fakes. The handle is closed, and the negotiation and remote video have
        // settled completers, so none of them could serve a second session. The local video keeps
        // no such state and is reused.
        TearDown();
        session.reset();
        log.clear();
        handle = std::make_shared<FakePeerConnectionHandle>();
        peers->handles.push_back(handle);
        negotiation = std::make_shared<FakeNegotiation>(log);
        remoteVideo = std::make_shared<FakeRemoteVideo>(log);
    }
}

TEST_F(PeerSessionTest, AnAcceptedSwitchToVideoNotAppliedYetStartsAVoiceConnection) {
    DirectCallSession c = call(DirectCallKind::voice);
    DirectCallMediaState media;
    media.callId = kCallId;
    // The wanted mode is video at media revision 2, but only revision 1 has been applied. The
    // switch is agreed and still open, so the bootstrap resolved from this state must give the
    // voice base.
    media.mediaMode = DirectCallMediaMode::video;
    media.mediaRevision = 2;
    media.appliedMediaRevision = 1;
    media.transition = DirectCallMediaTransition{};
    media.transition->revision = 2;
    media.transition->requesterUserId = kCaller;
    media.transition->targetUserId = kCallee;
    media.transition->targetMode = DirectCallMediaMode::video;
    media.transition->status = DirectCallMediaTransitionStatus::accepted;
    bootstrap->current = CallPeerMediaBootstrap::resolve(c, media);
    ASSERT_TRUE(bootstrap->current);

    running();
    EXPECT_TRUE(log.contains("create peer (voice)"));
}

// ---- Input and start ------------------------------------------------------------------------------

TEST_F(PeerSessionTest, InputValidationRefusesTheStartWithTheFirstFailingCheck) {
    struct Case {
        const char* name;
        std::function<void(DirectCallSession&, QString&)> change;
        QString message;
    };
    // Each case breaks one input, and the last breaks two. 9007199254740992 is 2^53, one above the
    // largest accepted revision, 2^53 - 1.
    const std::vector<Case> cases = {
        {"call id", [](auto& c, auto&) { c.callId = "not-an-id"; }, "Identificador de chamada invalido."},
        {"revision above 2^53 - 1", [](auto& c, auto&) { c.revision = 9007199254740992LL; }, "Revisao de chamada invalida."},
        {"negative revision", [](auto& c, auto&) { c.revision = -1; }, "Revisao de chamada invalida."},
        {"outsider", [](auto&, auto& user) { user = "cccccccccccccccccccccccc"; }, "Utilizador nao participa desta chamada."},
        {"ringing", [](auto& c, auto&) { c.status = DirectCallStatus::ringing; },
         "Estado da chamada nao autoriza peer signaling."},
        {"bad id beats bad revision",
         [](auto& c, auto&) {
             // Both the id and the revision are wrong here, and the expected message is the one
             // about the id, which fixes the order of the checks.
             c.callId = "x";
             c.revision = -5;
         },
         "Identificador de chamada invalido."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = call();
        QString user = kCaller;
        c.change(record, user);
        // Set before dependencies() is called, because that copies the user id into the session's
        // dependencies.
        localUser = user;
        // A local session, not the fixture's, so TearDown does not see it; it is disposed at the
        // end of each round.
        auto s = CallPeerSessionCoordinator::create(dependencies(record));
        auto result = settle(s->start());
        clock.pump();
        EXPECT_EQ(messageOf(result->error), c.message);
        EXPECT_TRUE(s->isFailed());
        // The log is never cleared in this loop, so this holds for all the rounds so far: no
        // refused start got as far as building a lease.
        EXPECT_FALSE(log.contains("build lease"));
        auto again = settle(s->start());
        clock.pump();
        EXPECT_EQ(messageOf(again->error), "Uma peer session ja foi iniciada.") << "a refused start still counts as the one start";
        settle(s->dispose());
        clock.pump();
    }
}

TEST_F(PeerSessionTest, TheLargestSafeRevisionStartsAndASecondStartOrOneAfterDisposalIsRefused) {
    auto record = call();
    // 2^53 - 1, the highest revision that passes. The start is accepted and then stays pending,
    // since its claim is never answered.
    record.revision = 9007199254740991LL;
    session = CallPeerSessionCoordinator::create(dependencies(record));
    auto first = settle(session->start());
    // The refusal goes to the second caller alone; the first start goes on undisturbed.
    auto second = settle(session->start());
    clock.pump();
    EXPECT_EQ(first->text(), "pending");
    EXPECT_EQ(messageOf(second->error), "Uma peer session ja foi iniciada.");

    // Disposed before it was ever started: the later start fails with the kind "disposed" and not
    // with the message for a second start.
    auto other = CallPeerSessionCoordinator::create(dependencies(call()));
    settle(other->dispose());
    auto late = settle(other->start());
    clock.pump();
    EXPECT_EQ(messageOf(late->error), "Peer session encerrada.");
    EXPECT_EQ(late->text(), "CallPeerSessionFailure(CallPeerSessionFailureKind.disposed)");
}

// ---- Failures at each phase ------------------------------------------------------------------------

TEST_F(PeerSessionTest, AFailureAtEachPhaseEndsTheSessionWithThatPhasesFailureAndReleasesTheLease) {
    struct Case {
        const char* name;
        std::function<void(PeerSessionTest&)> arrange;
        QString message;
        bool retryable;
    };
    // Failures from the media refresh to the peer's creation are marked retryable; a failed
    // microphone or a negotiation that ended is not. The two cases that use onCreate change the
    // media state after the refresh succeeded, so they are caught only because the session looks
    // at it again once the peer has been created.
    const std::vector<Case> cases = {
        {"no media after the lease", [](auto& t) { t.bootstrap->refreshGivesNothing = true; },
         "Midia apos a posse indisponivel ou sem bootstrap seguro.", true},
        {"TURN refused", [](auto& t) { t.turn->refuse = true; }, "Falha ao obter configuracao relay temporaria.", true},
        {"engine creation", [](auto& t) { t.peers->reply = testing::Reply::fail; }, "Falha ao criar a peer connection.",
         true},
        {"base switched during creation",
         [](auto& t) { t.peerFactory->onCreate = [&t] { t.bootstrap->current = CallPeerMediaBootstrap{DirectCallKind::video}; }; },
         "Modo-base substituido durante a criacao do peer.", true},
        {"media state gone during creation",
         [](auto& t) { t.peerFactory->onCreate = [&t] { t.bootstrap->current.reset(); }; },
         "Midia autoritativa indisponivel para iniciar o peer.", true},
        {"microphone capture", [](auto& t) { t.microphone->fails = true; }, "Falha ao preparar audio da peer session.",
         false},
        {"negotiation ended while active", [](auto& t) { t.negotiation->ended.complete(); },
         "Falha na negociacao inicial da peer session.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Arranged before the session is built, because some of these changes must already be in
        // place at start, such as the negotiation result that is complete from the beginning.
        c.arrange(*this);
        auto result = running();
        clock.pump();
        ASSERT_TRUE(result->done);
        EXPECT_EQ(messageOf(result->error), c.message);
        EXPECT_EQ(isRetryableCallPeerSessionSetUpFailure(result->error), c.retryable);
        EXPECT_TRUE(log.contains("emit call:endpoint:release")) << "the lease is let go at the end of every failure";
        EXPECT_FALSE(session->isActive());

        TearDown();
        session.reset();
        log.clear();
        // The fixture is shared by all the rounds, so everything an arrange step may have changed
        // is put back here. A new case that touches another fake must add its own reset.
        captureFailures.clear();
        bootstrap->refreshGivesNothing = false;
        bootstrap->current = CallPeerMediaBootstrap{DirectCallKind::voice};
        turn->refuse = false;
        peers->reply = testing::Reply::succeed;
        peerFactory->onCreate = nullptr;
        microphone->fails = false;
        handle = std::make_shared<FakePeerConnectionHandle>();
        peers->handles.push_back(handle);
        negotiation = std::make_shared<FakeNegotiation>(log);
    }
}

TEST_F(PeerSessionTest, ACaptureFailurePublishesWhichDeviceFailed) {
    microphone->fails = true;
    auto result = running();
    clock.pump();
    // Exactly one report, so the comparison would also catch a failure published twice.
    EXPECT_EQ(captureFailures, (std::vector<CallLocalCaptureFailure>{CallLocalCaptureFailure::microphone}));
    EXPECT_FALSE(isRetryableCallPeerSessionSetUpFailure(result->error));
}

TEST_F(PeerSessionTest, ACameraCaptureFailurePublishesCamera) {
    bootstrap->current = CallPeerMediaBootstrap{DirectCallKind::video};
    // The camera is present and the capture itself fails, which the video coordinator receives as
    // a value. The session must turn it into its own message and name the camera as the device.
    localVideo->failure = CallPeerVideoFailureKind::capture;
    auto result = running(DirectCallKind::video);
    clock.pump();
    EXPECT_EQ(messageOf(result->error), "Falha ao preparar video da peer session.");
    EXPECT_EQ(captureFailures, (std::vector<CallLocalCaptureFailure>{CallLocalCaptureFailure::camera}));
}

TEST_F(PeerSessionTest, ALostLeaseWithAReconnectPendingKeepsWaitingAndARefusedReclaimFails) {
    build();
    auto result = settle(session->start());
    clock.pump();
    endpoint->drop();  // a drop while claiming: lost, and the next connect claims again
    clock.pump();
    ASSERT_EQ(session->endpointLeaseController()->state().phase, CallEndpointLeasePhase::lost);
    ASSERT_TRUE(session->endpointLeaseController()->state().reconnectPending);
    EXPECT_EQ(result->text(), "pending");

    endpoint->socketConnected = true;
    endpoint->connectedEvents.add({});
    clock.pump();
    // The first claim is still waiting unanswered in the transport's queue, so the refusal below
    // goes to the second one.
    EXPECT_EQ(log.count("emit call:endpoint:claim"), 2);
    answerEndpoint(QStringLiteral("call:endpoint:claim"),
                   Json{{"ok", false}, {"code", "CALL_ENDPOINT_ALREADY_CLAIMED"}, {"error", "Outro dispositivo"}});
    clock.pump();
    // While a reconnect was pending the loss did not end the session. A refused reclaim leaves
    // nothing to wait for, so the start now fails with the lease failure.
    EXPECT_EQ(result->text(), leaseText);
    EXPECT_FALSE(log.contains("fetch turn"));
}

TEST_F(PeerSessionTest, TheLeaseWaitIsBoundedToAMinute) {
    build();
    auto result = settle(session->start());
    clock.pump();
    // The claim is never answered. At 59 s the start is still pending, and the next second brings
    // it to the 60 s limit.
    clock.advance(59s);
    clock.pump();
    EXPECT_EQ(result->text(), "pending");
    clock.advance(1s);
    clock.pump();
    EXPECT_EQ(result->text(), leaseText);
    EXPECT_EQ(messageOf(result->error), "Falha ao adquirir ou manter ownership do endpoint.");
    EXPECT_TRUE(isRetryableCallPeerSessionSetUpFailure(result->error));
}

TEST_F(PeerSessionTest, DisposalDuringTheLeaseWaitWakesItAndBuildsNothingMore) {
    build();
    auto result = settle(session->start());
    clock.pump();
    // Disposes while the claim is still waiting. The late acknowledgement and the passing of the
    // one-minute limit that follow must neither resume the set-up nor turn the result into a
    // failure.
    auto disposal = settle(session->dispose());
    clock.pump();
    answerEndpoint(QStringLiteral("call:endpoint:claim"), leaseAck());
    clock.advance(61s);
    clock.pump();
    // Ending a session that had not failed gives its start a normal result, not an error.
    EXPECT_EQ(result->text(), "ok");
    EXPECT_EQ(disposal->text(), "ok");
    EXPECT_FALSE(log.contains("refresh media (lease current: yes)"));
    EXPECT_FALSE(log.contains("fetch turn"));
    EXPECT_EQ(session->engine(), nullptr);
}

// ---- Teardown --------------------------------------------------------------------------------------

TEST_F(PeerSessionTest, DisposalStopsPhysicalMediaFirstAndReleasesTheEndpointAfterThePeerConnection) {
    auto result = running();
    // Set after the set-up, since close() is called only by the teardown.
    screen->holdClose = true;
    log.clear();
    auto disposal = settle(session->dispose());
    // A second disposal does not run the steps again: the list below contains each of them once,
    // and both callers get the same outcome.
    auto again = settle(session->dispose());
    clock.pump();
    EXPECT_FALSE(log.contains("emit call:endpoint:release")) << "waits for the screen binding's close";
    // The limit for one step. Once it has passed, the teardown goes on without the screen
    // binding's answer.
    clock.advance(5s);
    clock.pump();

    // Invalidation of the screen comes first and the release last, with the peer already closed.
    // That order keeps the endpoint owned for as long as this device still has media running.
    EXPECT_EQ(log, (QStringList{"screen invalidate", "screen close", "negotiation dispose", "eligibility listener removed",
                                "stop microphone", "emit call:endpoint:release", "(peer closed)"}));
    EXPECT_EQ(result->text(), "ok");
    EXPECT_EQ(disposal->text(), cleanupText) << "a close that never settled is bounded and reported";
    EXPECT_EQ(again->text(), cleanupText);
}

TEST_F(PeerSessionTest, EveryTeardownStepRunsAfterAFailedOneAndTheFailureIsReportedOnce) {
    auto result = running();
    // One step fails outright and another never settles. Neither may keep the later steps from
    // running, and together they must give a single cleanup failure.
    handle->replies[QStringLiteral("close")] = testing::Reply::fail;
    negotiation->holdDisposal = true;  // never settles: bounded
    auto disposal = settle(session->dispose());
    clock.pump();
    // Two rounds of five seconds leave room for more than one bounded wait in succession.
    clock.advance(5s);
    clock.pump();
    clock.advance(5s);
    clock.pump();
    EXPECT_TRUE(log.contains("emit call:endpoint:release")) << "the release runs after failed and stuck steps";
    EXPECT_EQ(disposal->text(), cleanupText);
    EXPECT_EQ(messageOf(disposal->error), "Falha ao encerrar resources da peer session.");
    EXPECT_EQ(result->text(), "ok") << "a disposal of a session that had not failed ends it normally";
    EXPECT_TRUE(session->endpointLeaseController()->isDisposed());
}

TEST_F(PeerSessionTest, AReleaseThatNeverAnswersStillDisposesTheLeaseController) {
    endpoint->answerReleases = false;
    auto result = running();
    settle(session->dispose());
    clock.pump();
    ASSERT_TRUE(log.contains("emit call:endpoint:release"));
    EXPECT_FALSE(session->endpointLeaseController()->isDisposed());
    // The release has its own five-second limit. Before it passes the lease controller must still
    // be alive to receive the answer; afterwards it is disposed without one.
    clock.advance(5s);
    clock.pump();
    EXPECT_TRUE(session->endpointLeaseController()->isDisposed());
}

TEST_F(PeerSessionTest, AStepWhoseAnswerCanNeverComeStillLetsTheEndpointGoAfterFiveSeconds) {
    struct Case {
        const char* name;
        std::function<void(PeerSessionTest&)> abandon;
    };
    // The result of such a step is referenced by nobody but the teardown: its bound must not
    // depend on the step keeping the result alive.
    const std::vector<Case> cases = {
        {"screen close", [](auto& t) { t.screen->abandonClose = true; }},
        {"negotiation disposal", [](auto& t) { t.negotiation->abandonDisposal = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = running();
        // Applied after the set-up, because both switches change only what the teardown meets.
        c.abandon(*this);
        auto disposal = settle(session->dispose());
        clock.pump();
        EXPECT_FALSE(log.contains("emit call:endpoint:release"));
        clock.advance(5s);
        clock.pump();
        EXPECT_TRUE(log.contains("emit call:endpoint:release"));
        EXPECT_TRUE(session->endpointLeaseController()->isDisposed());
        EXPECT_EQ(disposal->text(), cleanupText);
        EXPECT_EQ(result->text(), "ok");

        // The set-up still waits on the negotiation's own result; end it so nothing stays suspended.
        if (!negotiation->ended.isCompleted()) negotiation->ended.complete();
        clock.pump();
        TearDown();
        session.reset();
        log.clear();
        // Replaced because abandonClose or abandonDisposal stays set on the old instances and
        // would carry over into the next round.
        screen = std::make_shared<FakeScreen>(log);
        handle = std::make_shared<FakePeerConnectionHandle>();
        peers->handles.push_back(handle);
        negotiation = std::make_shared<FakeNegotiation>(log);
    }
}

TEST_F(PeerSessionTest, AVideoCallLetsTheVideoCoordinatorDisposeBothVideoResources) {
    bootstrap->current = CallPeerMediaBootstrap{DirectCallKind::video};
    running(DirectCallKind::video);
    log.clear();
    settle(session->dispose());
    clock.pump();
    EXPECT_TRUE(log.contains("dispose local video"));
    EXPECT_TRUE(log.contains("dispose remote video"));
    // Both entries must exist for this comparison to mean anything, since indexOf gives -1 for a
    // missing one; the checks above make sure of the local video.
    EXPECT_LT(log.indexOf("dispose local video"), log.indexOf("emit call:endpoint:release"));
}

// ---- Lease loss ------------------------------------------------------------------------------------

TEST_F(PeerSessionTest, ALostLeaseTearsMediaDownAtOnceAndTheCallControllerDecidesTheResult) {
    struct Case {
        const char* name;
        std::optional<bool> controllerAnswer;  // none: it never answers
        QString result;
    };
    const std::vector<Case> cases = {
        {"the call has ended", true, "ok"},
        {"the call goes on", false, leaseText},
        {"no answer within 15 s", std::nullopt, leaseText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A completer settles once, so each round needs a new one. It must be in place before the
        // loss, because the reconciler takes its future at the moment it is called.
        reconciliation = async::Completer<bool>();
        auto result = running();
        log.clear();
        // After 20 s the controller has a renewal waiting. Answering it with "not owned" is how
        // these tests take away a lease that was held.
        clock.advance(20s);
        clock.pump();
        ASSERT_TRUE(answerEndpoint(QStringLiteral("call:endpoint:renew"),
                                   Json{{"ok", false}, {"code", "CALL_ENDPOINT_NOT_OWNED"}, {"error", "Lease expirado"}}));
        clock.pump();
        EXPECT_FALSE(session->isActive());
        EXPECT_TRUE(log.contains("ask call controller"));
        EXPECT_TRUE(log.contains("stop microphone")) << "the media is torn down without waiting for the controller";
        // Two things are separated here: the media stops at once, but the result waits, because
        // only the call controller can tell a finished call from a lost endpoint.
        EXPECT_EQ(result->text(), "pending");
        if (c.controllerAnswer) {
            reconciliation.complete(*c.controllerAnswer);
            clock.pump();
        } else {
            // Checks the exact limit: at 14999 ms the result is pending, and one more millisecond
            // makes 15 s and gives the lease failure.
            clock.advance(14999ms);
            clock.pump();
            EXPECT_EQ(result->text(), "pending");
            clock.advance(1ms);
            clock.pump();
        }
        EXPECT_EQ(result->text(), c.result);

        TearDown();
        session.reset();
        handle = std::make_shared<FakePeerConnectionHandle>();
        peers->handles.push_back(handle);
        negotiation = std::make_shared<FakeNegotiation>(log);
    }
}

TEST_F(PeerSessionTest, DisposalWhileALostLeaseWaitsForTheControllerEndsTheSessionNormally) {
    auto result = running();
    clock.advance(20s);
    clock.pump();
    ASSERT_TRUE(answerEndpoint(QStringLiteral("call:endpoint:renew"),
                               Json{{"ok", false}, {"code", "CALL_ENDPOINT_NOT_OWNED"}, {"error", "Lease expirado"}}));
    clock.pump();
    // The controller has not answered yet. The disposal decides the result instead, and five
    // seconds are enough, well before the 15 s limit would have made it a lease failure.
    auto disposal = settle(session->dispose());
    clock.advance(5s);
    clock.pump();
    EXPECT_EQ(result->text(), "ok");
    EXPECT_EQ(disposal->text(), "ok");
}


// ---- The physical application's questions ------------------------------------------------------------

TEST_F(PeerSessionTest, EligibilityAndAdmissionFollowTheNegotiationOnlyWhileTheSessionIsActive) {
    build();
    using Disposition = CallMediaPhysicalMutationAdmissionDisposition;
    // Its first argument is null: the fake negotiation answers without looking into it, so only
    // the identity of the pointer matters here.
    const auto eligibility = std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(nullptr, 4);

    // Before the negotiation exists: nothing eligible, an open idle gate.
    EXPECT_EQ(session->tryAcquirePhysicalMutation(eligibility).disposition, Disposition::notEligible);
    EXPECT_EQ(session->physicalMutationAdmissionSnapshot(), CallMediaPhysicalMutationAdmissionSnapshot::withoutLifecycle(false));
    EXPECT_EQ(session->currentLocalVideoSenderMutation().kind(), CallPeerLocalVideoSenderMutationSelectionKind::notReady);

    std::vector<CallMediaNegotiationPhysicalApplyEligibilityPtr> heard;
    // Registered before any negotiation exists. The session must remember the listener and pass on
    // what it later hears from the negotiation.
    auto removeListener = session->listenPhysicalApplyEligibility([&heard](const auto& e) { heard.push_back(e); });
    EXPECT_EQ(session->developerReadout(),
              QStringLiteral("negotiation: not constructed\nadmission: state=idle held=false disposed=false releasePending=false\n"
                             "physical: not constructed"));
    settle(session->start());
    grantLease();
    clock.pump();
    ASSERT_EQ(session->negotiationLifecycle(), negotiation);

    negotiation->eligibility = eligibility;
    // The session registers a single listener of its own with the negotiation and hands news on to
    // those registered with it.
    ASSERT_EQ(negotiation->listeners.size(), 1u);
    negotiation->listeners.front()(eligibility);
    EXPECT_EQ(session->currentPhysicalApplyEligibility(), eligibility);
    EXPECT_EQ(session->tryAcquirePhysicalMutation(eligibility).disposition, Disposition::acquired);
    EXPECT_EQ(heard, (std::vector<CallMediaNegotiationPhysicalApplyEligibilityPtr>{eligibility}));
    // The readout shows the negotiation's own line, and the physical application's on one line.
    EXPECT_EQ(session->developerReadout().section(u'\n', 0, 0), QStringLiteral("negotiation: ") + negotiation->diagnostic);
    EXPECT_EQ(session->developerReadout().section(u'\n', 2),
              QStringLiteral("physical: idle mediaRevision=none target=none logicallyCurrent=false privacySafe=true "
                             "structural=false"));

    settle(session->dispose());
    clock.pump();
    // The teardown tells every listener once, with nothing; the session then answers as closed.
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), nullptr);
    EXPECT_EQ(session->currentPhysicalApplyEligibility(), nullptr);
    EXPECT_EQ(session->tryAcquirePhysicalMutation(eligibility).disposition, Disposition::disposed);
    EXPECT_EQ(session->currentLocalVideoSenderMutation().kind(), CallPeerLocalVideoSenderMutationSelectionKind::notReady);
    int late = 0;
    // Registers after the teardown and calls the returned remover at once: both must be harmless,
    // and the listener must never be called.
    session->listenPhysicalApplyEligibility([&late](const auto&) { ++late; })();
    // The fake still holds the session's listener, so this plays news that arrives late. Neither
    // `late` nor `heard` may change.
    negotiation->listeners.front()(eligibility);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(heard.size(), 2u) << "listeners are dropped by the teardown";
    // By now the teardown has dropped the listener, so the remover finds nothing left to remove
    // and must cope with that.
    removeListener();
}

// A camera that never opens: the physical application waits for it for as long as it lives.
class NeverOpeningCamera final : public CallLocalVideoCaptureAdapter {
public:
    QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> create() override {
        ++opens;
        // The task stays suspended here until a test completes `never`. It then ends with an
        // exception and in no case with a camera, so the coroutine can be finished without leaving
        // a track behind.
        const auto opened = never.future();
        co_await opened;
        throw std::runtime_error("camera gone");
    }
    async::Completer<void> never;
    int opens = 0;
};

// Completion evidence of a caller's switch, as the physical application reads it.
class SwitchEvidence final : public CallMediaNegotiationCompletionEvidence {
public:
    // The 2 in the first argument is the media revision that appears as "mediaRevision=2" in the
    // readout. The token ties the evidence to one peer handle, so callers pass the engine's
    // current one.
    SwitchEvidence(std::shared_ptr<CallPeerHandleLifetimeToken> token, std::int64_t callRevision)
        : CallMediaNegotiationCompletionEvidence({kCallId, 0, 2}, callRevision, DirectCallMediaMode::video,
                                                 std::move(token), QStringLiteral("123e4567-e89b-42d3-a456-00000000bb01"),
                                                 QStringLiteral("123e4567-e89b-42d3-a456-00000000bb02"),
                                                 QStringLiteral("fingerprint")) {}
    CallMediaNegotiationEndpointRole role() const override { return CallMediaNegotiationEndpointRole::caller; }
};

TEST_F(PeerSessionTest, ATeardownWaitsForAHungPhysicalApplicationOnlyUpToItsBound) {
    using namespace testing;
    bootstrap->current = CallPeerMediaBootstrap{DirectCallKind::video};
    const auto camera = std::make_shared<NeverOpeningCamera>();
    auto d = dependencies(call(DirectCallKind::video));
    // The real capture over the camera that never opens, so the physical application hangs inside
    // its own acquisition step.
    d.localVideoCaptureFactory = [camera] { return std::make_shared<CallLocalVideoCapture>(camera); };
    session = CallPeerSessionCoordinator::create(std::move(d));
    settle(session->start());
    grantLease();
    clock.pump();
    const auto engine = session->engine();
    ASSERT_TRUE(engine && session->physicalApplication());

    // The session's connection negotiated for real, so that the admission gate can grant the lease.
    const auto transport = std::make_shared<FakeCallSignalingTransport>();
    const auto client = std::make_shared<CallSignalingRealtimeClient>(transport);
    const auto ownership = std::make_shared<FakeOwnershipSource>();
    const auto readiness = std::make_shared<CallSignalingSubscriberReadinessCoordinator>(ownership, client);
    const auto coordinator = std::make_shared<CallPeerNegotiationCoordinator>(
        engine, CallPeerSignalingOutboundBridge(client), client, readiness, clock);
    // Answers the oldest waiting emit of an event and reports a test failure if there is none. It
    // returns right after the pump because the pump may add emits to the list being walked.
    const auto reply = [&](const char* event, Json answer) {
        for (const auto& sent : transport->emits) {
            if (sent->event == QString::fromLatin1(event) && !sent->reply.isCompleted()) {
                sent->reply.complete(std::move(answer));
                clock.pump();
                return;
            }
        }
        ADD_FAILURE() << "nothing waits for " << event;
    };
    // A second, real negotiation on the session's engine, run at revision 1 while the session's
    // own call is at revision 3. Each reply below can be given only after the one before, because
    // the next emit appears once the previous one has been answered.
    observe(coordinator->start(callId, 1, Role::caller));
    clock.pump();
    reply("call:signal:generation:get", Json{{"ok", true}, {"peerGeneration", 0}});
    reply("call:signal:subscriber-ready", acknowledged);
    transport->rawPairReady.add(Json{{"callId", callId.toStdString()}});
    clock.pump();
    reply("call:signal:recovery:get", Json{{"ok", true}, {"recoveryRequest", nullptr}});
    reply("call:signal", Json{{"ok", true}, {"eventId", "123e4567-e89b-42d3-a456-000000000001"}});
    // The remote answer must match the running negotiation: same call, revision 1 and peer
    // generation 0, as given at the start and in the generation reply.
    transport->rawSignals.add(Json{{"eventId", "123e4567-e89b-42d3-a456-000000000002"},
                                   {"occurredAt", "2025-02-28T10:00:00Z"},
                                   {"callId", callId.toStdString()},
                                   {"callRevision", 1},
                                   {"signal", Json{{"type", "answer"}, {"peerGeneration", 0}, {"sdp", "v=0\r\n"}}}});
    clock.pump();
    handle->states->controller.add(TransportState::connected);
    clock.pump();
    ASSERT_TRUE(coordinator->isOrdinaryMediaNegotiationAvailable());
    // From here on the fake negotiation passes admission requests to this gate, so a lease is
    // granted and has to be given back for real.
    negotiation->gate = CallMediaPhysicalMutationAdmissionGate::create(coordinator, *negotiation);

    // The initial video sender of the connection, detached, for the switch to take.
    auto owner = detail::ExactVideoSenderMutationOwner::create(
        std::make_shared<quorvel::RTCRtpSenderNative>(QStringLiteral("pc1"), QStringLiteral("s1"), nullptr), nullptr,
        [] { return true; }, CallPeerLocalVideoSenderMutationOrigin::initialVideoSender, {});
    // Bound to the handle token that the evidence below also carries, so the sender and the switch
    // refer to the same connection.
    owner->bindLifetime(engine->currentHandleToken());
    handle->selection = CallPeerLocalVideoSenderMutationSelection::ready(owner->capability());

    negotiation->eligibility = std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(
        std::make_shared<const SwitchEvidence>(engine->currentHandleToken(), 3), 1);
    // Copied because a listener may cause another registration while the loop runs.
    const auto listeners = negotiation->listeners;
    for (const auto& listener : listeners) listener(negotiation->eligibility);
    clock.pump();
    // One opening shows that the application was admitted and is now stuck waiting for the camera,
    // which is the state the teardown has to meet.
    ASSERT_EQ(camera->opens, 1);
    ASSERT_TRUE(session->physicalApplication()->hasApplicationInProgress());
    EXPECT_EQ(session->developerReadout().section(u'\n', 2),
              QStringLiteral("physical: acquiringLocalVideo mediaRevision=2 target=video logicallyCurrent=true "
                             "privacySafe=false structural=false"));

    // The application cannot give its lease back before the camera answers; the end of the call
    // waits for it, but not for ever.
    auto disposal = settle(session->dispose());
    // 4900 ms is just short of the five-second limit, so the disposal is pending and the endpoint
    // is still held. Another 200 ms brings the total to 5100 ms and passes it.
    clock.advance(4900ms);
    clock.pump();
    EXPECT_EQ(disposal->text(), "pending");
    EXPECT_FALSE(log.contains("emit call:endpoint:release"));
    clock.advance(200ms);
    clock.pump();
    // Small further steps let waits that begin only after the limit has passed finish as well; the
    // loop stops as soon as the disposal is done.
    for (int i = 0; i < 3 && !disposal->done; ++i) {
        clock.advance(1ms);
        clock.pump();
    }
    // Reaching this limit is not reported as a cleanup failure, unlike a screen close or a
    // negotiation disposal that never settles.
    EXPECT_EQ(disposal->text(), "ok");
    EXPECT_TRUE(log.contains("emit call:endpoint:release"));
    EXPECT_TRUE(handle->closed);

    // Ends the suspended camera coroutine first, then the sender's owner, the gate and the
    // coordinator the gate was built on, and last the signaling requests that nobody answered.
    camera->never.complete();
    clock.pump();
    owner->dispose();
    observe(negotiation->gate->dispose());
    coordinator->dispose();
    transport->failPending();
    clock.pump();
}

TEST_F(PeerSessionTest, APhysicalApplicationFoundBusyIsAdmittedAgainOnAChangeOfNegotiationState) {
    running();
    const auto engine = session->engine();
    ASSERT_TRUE(engine && session->physicalApplication());
    ASSERT_EQ(negotiation->stateListeners.size(), 1u);

    // Set after the set-up, so the first request for admission is the one caused by the
    // eligibility announced below.
    negotiation->busy = true;
    negotiation->eligibility = std::make_shared<const CallMediaNegotiationPhysicalApplyEligibility>(
        std::make_shared<const SwitchEvidence>(engine->currentHandleToken(), 3), 1);
    const auto listeners = negotiation->listeners;
    for (const auto& listener : listeners) listener(negotiation->eligibility);
    clock.pump();
    clock.pump();
    // The second pump brings no further attempt: a refused application waits for news and does not
    // keep asking.
    EXPECT_EQ(negotiation->admissionAttempts, 1);

    negotiation->notifyState();
    clock.pump();
    EXPECT_EQ(negotiation->admissionAttempts, 2);

    settle(session->dispose());
    clock.pump();
    EXPECT_EQ(negotiation->stateListenersRemoved, 1);
    // The fake keeps removed listeners, so this still calls the session's old one. The count stays
    // at 2, which shows that a disposed session makes no new attempt.
    negotiation->notifyState();
    clock.pump();
    EXPECT_EQ(negotiation->admissionAttempts, 2);
}

TEST_F(PeerSessionTest, TheInboundMediaProbeAnswersOnlyWhileTheSessionRuns) {
    std::optional<CallPeerSessionInboundMediaProbe> probe;
    auto d = dependencies(call());
    // The session hands its probe to this binder during the set-up. The test keeps it beyond the
    // end of the session, where it must still be callable.
    d.mediaEstablishmentBinder = [&probe](CallPeerSessionInboundMediaProbe p) { probe = std::move(p); };
    session = CallPeerSessionCoordinator::create(std::move(d));
    settle(session->start());
    grantLease();
    clock.pump();
    ASSERT_TRUE(probe);

    handle->inboundMedia = true;
    auto flowing = settle((*probe)());
    clock.pump();
    ASSERT_TRUE(flowing->done);
    // The settled value is itself an optional: true or false is a reading, and an empty one means
    // that the session has no answer to give.
    EXPECT_EQ(*flowing->value, std::optional<bool>(true));

    // The reading is held open across the disposal and answered afterwards, so the probe completes
    // with a real reading at a time when it must no longer pass it on.
    handle->replies[QStringLiteral("readInboundMedia")] = testing::Reply::hold;
    auto late = settle((*probe)());
    clock.pump();
    settle(session->dispose());
    handle->answer(QStringLiteral("readInboundMedia"));
    clock.advance(5s);
    clock.pump();
    ASSERT_TRUE(late->done);
    EXPECT_EQ(*late->value, std::nullopt) << "an answer that arrives after the end is dropped";

    auto after = settle((*probe)());
    clock.pump();
    EXPECT_EQ(*after->value, std::nullopt);
}

// The statistics count from the connection's start, so after a loss only a transport connected
// again says media may flow: a fresh probe (the watchdog waits anew) when the transport drops after
// it had connected, which answers false until it is back, and another one then, asked at once.
TEST_F(PeerSessionTest, ALostTransportBindsAProbeThatWaitsForItAndAnotherOnceItIsBack) {
    using State = CallPeerConnectionTransportState;
    std::vector<CallPeerSessionInboundMediaProbe> probes;
    auto d = dependencies(call());
    d.mediaEstablishmentBinder = [&probes](CallPeerSessionInboundMediaProbe p) { probes.push_back(std::move(p)); };
    session = CallPeerSessionCoordinator::create(std::move(d));
    settle(session->start());
    grantLease();
    clock.pump();
    ASSERT_EQ(probes.size(), 1u);
    handle->inboundMedia = true;
    // Gives an empty optional both when the probe has not settled and when it answered with
    // nothing, so only the true and false results below tell the cases apart.
    const auto answer = [this](const CallPeerSessionInboundMediaProbe& probe) {
        auto reading = settle(probe());
        clock.pump();
        return reading->done ? *reading->value : std::optional<bool>();
    };
    const auto transport = [this](State state) {
        handle->states->controller.add(state);
        clock.pump();
    };

    // Connecting and then disconnecting without ever having been connected does not count as a
    // loss, so the first probe stays in place.
    transport(State::connecting);
    transport(State::disconnected);
    EXPECT_EQ(probes.size(), 1u) << "a transport that never connected is still being set up";
    transport(State::connected);
    EXPECT_EQ(probes.size(), 1u);
    EXPECT_EQ(answer(probes.back()), std::optional<bool>(true));

    transport(State::disconnected);
    ASSERT_EQ(probes.size(), 2u);
    // inboundMedia is still true on the handle, so this false comes from the lost transport and
    // not from the reading.
    EXPECT_EQ(answer(probes.back()), std::optional<bool>(false)) << "the statistics still count what came before";
    transport(State::failed);
    transport(State::connecting);
    EXPECT_EQ(probes.size(), 2u) << "one probe per loss";
    EXPECT_EQ(answer(probes.back()), std::optional<bool>(false));

    // Being connected again ends the loss and binds a third probe, which reports the reading once
    // more.
    transport(State::connected);
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(answer(probes.back()), std::optional<bool>(true));

    settle(session->dispose());
    clock.pump();
    transport(State::disconnected);
    EXPECT_EQ(probes.size(), 3u) << "nothing is bound after the end";
}

TEST_F(PeerSessionTest, AVoiceCallDisposesBothVideoResourceLifecyclesItself) {
    running();
    settle(session->dispose());
    clock.pump();
    // A voice session has no video coordinator to take over these two, so the session must dispose
    // them itself.
    EXPECT_TRUE(session->localVideoResources()->isDisposed());
    EXPECT_TRUE(session->remoteVideoResources()->isDisposed());
}

TEST_F(PeerSessionTest, DisposalDuringTheEngineCreationStopsTheRunBeforeItOpensTheMicrophone) {
    // The creation stays pending until answer(), so the disposal falls in the middle of it. When
    // the peer arrives, the set-up must notice that the session has ended and go no further.
    peers->reply = testing::Reply::hold;
    auto result = running();
    ASSERT_TRUE(log.contains("create peer (voice)"));
    auto disposal = settle(session->dispose());
    peers->answer();
    clock.advance(5s);
    clock.pump();
    EXPECT_FALSE(log.contains("open microphone"));
    EXPECT_EQ(result->text(), "ok");
    EXPECT_TRUE(log.contains("emit call:endpoint:release"));
}


TEST_F(PeerSessionTest, TheCallsControlsAreBoundWhileTheSessionRunsAndLetGoByItsTeardown) {
    for (const auto kind : {DirectCallKind::voice, DirectCallKind::video}) {
        SCOPED_TRACE(kind == DirectCallKind::video ? "video" : "voice");
        // These controllers live for one round on the stack and are passed as plain pointers, so
        // the session has to be gone before the round ends.
        CallLocalAudioMuteController mute;
        CallLocalSpeakerphoneController speaker;
        CallLocalVideoPresentationController preview;
        CallLocalVideoCameraController camera;
        std::vector<QString> remoteBindings;
        auto d = dependencies(call(kind));
        d.localAudioMuteController = &mute;
        d.localSpeakerphoneController = &speaker;
        d.localVideoPresentationController = &preview;
        d.localVideoCameraController = &camera;
        d.speakerphoneSessionFactory = [] {
            return std::make_shared<CallLocalSpeakerphoneSession>(std::make_shared<QuorvelCallLocalAudioOutputAdapter>());
        };
        d.bindRemoteVideoPresentation = [&remoteBindings](const QString& id, auto) { remoteBindings.push_back(id); };
        d.unbindRemoteVideoPresentation = [&remoteBindings](const auto&) { remoteBindings.push_back("unbound"); };
        bootstrap->current = CallPeerMediaBootstrap{kind};
        session = CallPeerSessionCoordinator::create(std::move(d));
        settle(session->start());
        grantLease();
        clock.pump();
        // Checks that the set-up ran to its end, so the bindings below are examined on a running
        // session.
        ASSERT_TRUE(log.last().startsWith("negotiation start"));

        EXPECT_EQ(mute.state().callId, kCallId);
        EXPECT_EQ(speaker.state().callId, kCallId);
        EXPECT_EQ(preview.state().callId, kCallId);
        EXPECT_EQ(camera.state().callId, kCallId);
        // Exactly one binding for the call. After the disposal the same list must show one
        // unbinding behind it.
        EXPECT_EQ(remoteBindings, std::vector<QString>{kCallId});

        auto disposal = settle(session->dispose());
        clock.advance(5s);
        clock.pump();
        EXPECT_EQ(disposal->text(), "ok");
        // An empty call id means the controller was let go. It could otherwise go on acting for a
        // session that has ended.
        EXPECT_EQ(mute.state().callId, std::nullopt);
        EXPECT_EQ(speaker.state().callId, std::nullopt);
        EXPECT_EQ(preview.state().callId, std::nullopt);
        EXPECT_EQ(camera.state().callId, std::nullopt);
        EXPECT_EQ(remoteBindings, (std::vector<QString>{kCallId, "unbound"}));

        // Dropped here and not left for the next assignment, since the session was given pointers
        // to the controllers declared in this round.
        session.reset();
        log.clear();
        handle = std::make_shared<FakePeerConnectionHandle>();
        peers->handles.push_back(handle);
        negotiation = std::make_shared<FakeNegotiation>(log);
        remoteVideo = std::make_shared<FakeRemoteVideo>(log);
        clock.pump();
    }
}


TEST_F(PeerSessionTest, ALeaseLostAfterItWasHeldDuringTheSetUpEndsThroughTheLeaseLossNotASetUpFailure) {
    // Holds the peer's creation so that the lease, already granted, can be lost while the set-up
    // is still under way.
    peers->reply = testing::Reply::hold;
    auto result = running();
    ASSERT_TRUE(log.contains("create peer (voice)"));
    clock.advance(20s);
    clock.pump();
    ASSERT_TRUE(answerEndpoint(QStringLiteral("call:endpoint:renew"),
                               Json{{"ok", false}, {"code", "CALL_ENDPOINT_NOT_OWNED"}, {"error", "Lease expirado"}}));
    EXPECT_TRUE(log.contains("ask call controller"));
    // The creation succeeds after the loss. The set-up must stop there, and the session must
    // report the lease loss and not a failure of the step that was running.
    peers->answer();
    clock.pump();
    EXPECT_FALSE(log.contains("open microphone")) << "the set-up stops at its next checkpoint";
    // The set-up has stopped, but the result still belongs to the call controller's verdict. Only
    // its "false" below turns it into the lease failure.
    EXPECT_EQ(result->text(), "pending");
    reconciliation.complete(false);
    clock.pump();
    EXPECT_EQ(result->text(), leaseText);
}

}  // namespace
}  // namespace trivalo::calls
