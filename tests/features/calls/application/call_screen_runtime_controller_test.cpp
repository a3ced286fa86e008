/*
 * Takes the screen-sharing runtime from invitation to picture over fakes for its connections, its
 * engine and its renderers. A Scene wires them together and offers the steps of a share:
 * reconcile, accept or request, hand over relay credentials, negotiate, receive video. The steps
 * depend on that order, because each one answers something the step before caused to be sent. An
 * accepted share makes the runtime ask the peer factory for a peer, and the stream that peer
 * captures or receives goes to the frame controller, which binds it to a renderer. The tests check
 * what the runtime shows along the way and what it releases when a step fails or comes too late.
 */
#include "features/calls/application/call_screen_runtime_controller.h"

#include "features/calls/application/call_screen_consent_controller.h"
#include "features/calls/application/call_screen_control_script.h"
#include "features/calls/data/call_turn_credentials_realtime_client.h"
#include "features/calls/data/fake_call_screen_realtime_transport.h"
#include "features/calls/data/fake_call_screen_signal_connection.h"
#include "features/calls/data/screen_sdp_samples.h"
#include "quorvel/quorvel_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::EncodableValue;
using Reply = quorvel::FakeQuorvelEngine::Reply;
using Status = CallScreenShareStatus;
using Kind = CallScreenSourceKind;
using Phase = CallScreenMediaPhase;
using testing::accepted;
using testing::FakeCallScreenSignalConnection;
using testing::kCall;
using testing::kCallRevision;
using testing::kMe;
using testing::kPeer;
using testing::kPeerGeneration;
using testing::kShare;
using testing::ScriptedScreenTransport;
using testing::ShareFields;
using testing::stateJson;

// Far enough ahead for the rows of a table, whose scenes each move the shared clock on.
constexpr std::chrono::seconds kLongInvitation = std::chrono::hours(1);
// Built from the values stateJson() writes, so its states belong to this context.
const CallScreenContext kContext(kCall, kMe, kPeer, kCallRevision, kPeerGeneration);

// A share of the peer's, or (mine) of this device's, still open an hour from the start.
ShareFields watchedShare() { return {.mine = false, .expiresIn = kLongInvitation}; }
ShareFields ownShare(Kind kind, bool audio) {
    return {.mine = true, .expiresIn = kLongInvitation, .kind = kind, .audio = audio};
}

// The peer factory test writes the same url, username and credential out by hand to compare
// configurations, so the two places have to change together.
Json relayCredentials() {
    return Json{{"ok", true},
                {"urls", Json::array({"turn:relay.example.test:3478"})},
                {"username", "1767225600:aaaaaaaaaaaaaaaaaaaaaaaa"},
                {"credential", "c2VjcmV0"},
                {"expiresAt", "2026-01-01T00:00:00.000Z"}};
}

// The relay credentials' side of the connection: every fetch waits for the test.
class FakeTurnTransport final : public CallTurnCredentialsRealtimeTransport {
public:
    // One fetch: what was asked, and the completer with which the test settles it.
    struct Sent {
        Json payload;
        async::Completer<Json> reply;
    };
    async::Future<Json> emitWithAck(Json payload) override {
        // Held by shared pointer, so an entry stays where it is when the list grows during a later
        // fetch.
        sent.push_back(std::make_shared<Sent>(Sent{std::move(payload), {}}));
        return sent.back()->reply.future();
    }
    bool isConnected() const override { return true; }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnects.stream(); }

    std::vector<std::shared_ptr<Sent>> sent;
    async::StreamController<RealtimeSignal> disconnects;
};

// How the renderers the frame controller makes behave.
struct RendererPlan {
    // One plan serves the whole scene: each renderer it makes receives the same copy.
    bool failBind = false;
    bool failClose = false;
};

class FakeScreenRenderer final : public CallScreenRenderer {
public:
    FakeScreenRenderer(RendererPlan plan, QStringList& boundTracks) : _plan(plan), _boundTracks(boundTracks) {}
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<void> bind(quorvel::MediaStreamTrackPtr track) override {
        // Noted before the failure below, so boundTracks lists a track even when showing it fails.
        _boundTracks << track->id();
        if (_plan.failBind) throw CallScreenFrameException(QStringLiteral("no picture"));
        co_return;
    }
    QCoro::Task<void> close() override {
        if (_plan.failClose) throw CallScreenFrameException(QStringLiteral("stuck"));
        co_return;
    }
    quorvel::RTCVideoRenderer* viewHandle() const override { return nullptr; }
    // The callback is kept and not called, so binding alone never counts as a picture; drawFrame()
    // plays the moment when one appears.
    void setOnFirstFrame(std::function<void()> onFirstFrame) override { _onFirstFrame = std::move(onFirstFrame); }
    void drawFrame() {
        if (_onFirstFrame) _onFirstFrame();
    }

private:
    RendererPlan _plan;
    // Refers to the list inside the Scene, so a renderer must not be bound after its scene is
    // gone.
    QStringList& _boundTracks;
    std::function<void()> _onFirstFrame;
};

// What the runtime asked of the peer factory.
struct PeerCall {
    // The state the peer was asked for, and the capture request that goes with it: set for the
    // sharer, null for the watcher.
    CallScreenState state;
    std::shared_ptr<CallScreenCaptureRequest> capture;
};

// The failure code a settled operation ended with, "" when it succeeded, "unsettled" while it runs.
template<class T>
QString codeOf(const async::Future<T>& future, async::FakeClock& clock) {
    // Starts as "unsettled" and is overwritten when a callback runs. A CallScreenFailure gives its
    // code and another Exception its message, so a test compares with a code or a text depending
    // on what it expects. The string is shared because the callbacks may run after this function
    // has returned.
    auto outcome = std::make_shared<QString>(QStringLiteral("unsettled"));
    auto failed = [outcome](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const CallScreenFailure& failure) {
            *outcome = failure.code();
        } catch (const Exception& failure) {
            *outcome = failure.message();
        } catch (...) {
            *outcome = QStringLiteral("other");
        }
    };
    // The success callback of a void future takes no argument, so the two kinds need separate
    // calls.
    if constexpr (std::is_void_v<T>) {
        future.then([outcome] { *outcome = QString(); }, failed);
    } else {
        future.then([outcome](const T&) { *outcome = QString(); }, failed);
    }
    clock.pump();
    return *outcome;
}

// One signed-in session's runtime over scripted control, signal and relay-credential connections,
// the fake engine for its screen peers and fake renderers, with one call context made and shown.
struct Scene {
    // The clock and engine are the fixture's and may serve several scenes in one test. The
    // connection id tells the scenes' peers apart, and the plan decides how their renderers fail.
    Scene(async::FakeClock& clock, quorvel::FakeQuorvelEngine& engine, QString connection = QStringLiteral("pc1"),
          RendererPlan plan = {})
        : clock(clock), engine(engine), connection(std::move(connection)), rendererPlan(plan) {
        // The factory under test is the real one. The lambda below wraps it to note each call and
        // to prepare the engine's reply.
        const CallScreenPeerFactory engineFactory = callScreenPeerFactory(turn, clock);
        int eventIds = 0;
        runtime = CallScreenRuntimeController::create({
            .realtimeTransport = realtime,
            .signalTransport = signalling,
            .peerFactory =
                [this, engineFactory](const CallScreenState& state, std::function<bool()> isAuthorized,
                                      std::shared_ptr<CallScreenCaptureRequest> capture) {
                    peerCalls.push_back({state, capture});
                    // Scripted for each peer asked for, so the connection gets this scene's id
                    // once the credentials have arrived and it is created. Writing this-> reaches
                    // the members; the constructor's parameters have the same names but do not
                    // live as long as the lambda.
                    this->engine.script(QStringLiteral("createPeerConnection"),
                                        Reply::success(EncodableMap{{"peerConnectionId", this->connection}}));
                    return engineFactory(state, std::move(isAuthorized), std::move(capture));
                },
            .clock = &clock,
            .catalog = nullptr,
            .rendererFactory =
                [this] {
                    // All renderers write to one list, which keeps the order of binding across
                    // them.
                    renderers.push_back(std::make_shared<FakeScreenRenderer>(rendererPlan, boundTracks));
                    return renderers.back();
                },
            .requestIds = [] { return QStringLiteral("abcdefab-1234-4321-8765-0123456789ab"); },
            .signalEventIds =
                [eventIds]() mutable {
                    // Pads the count to twelve digits, so the first id ends in 000000000001 and
                    // the second in 000000000002. The lambda counts in its own copy, which is why
                    // it is mutable.
                    return QStringLiteral("00000000-0000-4000-8000-%1").arg(++eventIds, 12, 10, QLatin1Char('0'));
                },
        });
        QObject::connect(runtime.get(), &CallScreenRuntimeController::changed, [this] { ++notifications; });
        // The flag is read whenever the callback runs, so a test can make the binding stale by
        // clearing it.
        bound = runtime->create(kContext, [this] { return bindingCurrent; });
        runtime->present(bound.get());
    }

    // Whatever a test leaves waiting ends here, so no coroutine outlives it.
    ~Scene() {
        // The controllers are invalidated and the runtime disposed before the waits are failed, so
        // the errors below arrive at parts already shut down.
        bound->invalidate();
        runtime->dispose();
        const auto over = std::make_exception_ptr(std::runtime_error("test over"));
        // Ending one wait can start another, so the sweep over control emits, relay fetches and
        // signals is repeated a few times.
        for (int round = 0; round < 6; ++round) {
            for (auto& sent : realtime->emits) {
                if (sent.answered) continue;
                sent.answered = true;
                sent.acknowledgement.completeError(over);
            }
            for (auto& sent : turnTransport->sent) {
                // A test may have settled this fetch already, and a completer is to be completed
                // once.
                if (!sent->reply.isCompleted()) sent->reply.completeError(over);
            }
            signalling->failPending();
            // Moves past the capture settle limit, so a wait bounded by that limit ends in this
            // round too.
            clock.advance(QuorvelCallScreenPeer::captureSettleLimit + 1s);
        }
        bound->dispose();
        clock.pump();
    }

    CallScreenSharingController& sharing() const { return *bound->sharing(); }
    CallScreenConsentController& consent() const { return sharing().consent(); }
    const std::shared_ptr<CallScreenMediaSession>& session() const { return sharing().mediaSession(); }

    // Settles the oldest open emit of this event and pumps, so its effects are visible on return.
    void answer(const char* event, Json acknowledgement) {
        for (auto& sent : realtime->emits) {
            if (!sent.answered && sent.event == QString::fromLatin1(event)) {
                sent.answered = true;
                sent.acknowledgement.complete(std::move(acknowledgement));
                clock.pump();
                return;
            }
        }
        FAIL() << "nothing sent for " << event;
    }
    // Counts every emit of the event, answered or not, so 0 means that none was sent during the
    // whole scene.
    int sent(const char* event) const {
        return int(std::count_if(realtime->emits.begin(), realtime->emits.end(),
                                 [event](const auto& sentEmit) { return sentEmit.event == QString::fromLatin1(event); }));
    }
    void reconcileTo(Json state) {
        bound->refresh();
        // Pumped first, so the read is in the list when answer() looks for it.
        clock.pump();
        answer("call:screen:get", accepted(std::move(state)));
    }
    void push(Json state) {
        realtime->states.add(std::move(state));
        clock.pump();
    }
    void giveRelayCredentials() {
        // Settles the newest fetch, which must still be open. Without a fetch the helper stops
        // here instead of reading the end of an empty list.
        ASSERT_FALSE(turnTransport->sent.empty());
        turnTransport->sent.back()->reply.complete(relayCredentials());
        clock.pump();
    }
    // Invited by the peer, accepted here and confirmed; the peer factory now waits for relay
    // credentials.
    void acceptInvitation() {
        // The invitation is revision 1 and the acceptance revision 2. negotiate() writes revision
        // 2 into its offer, so the two helpers have to agree.
        reconcileTo(stateJson(1, Status::pending, watchedShare()));
        sharing().accept();
        clock.pump();
        answer("call:screen:accept", accepted(stateJson(2, Status::accepted, watchedShare())));
        // The peer is asked for as soon as the acceptance is confirmed, although no credentials
        // have been given yet.
        ASSERT_EQ(peerCalls.size(), 1u);
    }
    void watching() {
        acceptInvitation();
        giveRelayCredentials();
    }
    // The sharer's offer arrives and this device's answer is acknowledged.
    void negotiate() {
        // Both replies are scripted before the offer goes in, because the engine is asked for them
        // during the pump that delivers it.
        engine.script(QStringLiteral("getTransceivers"),
                      Reply::success(EncodableMap{{"transceivers", EncodableList{quorvel::transceiverMap("x1", "sendrecv")}}}));
        engine.script(QStringLiteral("createAnswer"),
                      Reply::success(EncodableMap{{"sdp", testing::screenSdp("recvonly")}, {"type", "answer"}}));
        // Counts the offers sent so far. It gives each a new event id and the next sequence
        // number, starting at 1.
        ++received;
        // The offer has to name the same call, revisions, generation and share as the accepted
        // state, so it fits a scene that has gone through watching().
        signalling->rawSignals.add(
            Json{{"version", 1},
                 {"callId", kCall.toStdString()},
                 {"callRevision", kCallRevision},
                 {"screenRevision", 2},
                 {"peerGeneration", kPeerGeneration},
                 {"shareId", kShare},
                 {"eventId", QStringLiteral("99999999-0000-4000-8000-%1").arg(received, 12, 10, QLatin1Char('0')).toStdString()},
                 {"sequence", received},
                 {"signal", Json{{"type", "offer"}, {"sdp", testing::screenSdp("sendonly").toStdString()}}}});
        clock.pump();
        // The first pump lets this device send its answer; the acknowledgement confirms that
        // signal and the second pump takes the result in.
        signalling->acknowledge();
        clock.pump();
    }
    // The shared screen's video arrives on the watcher's peer.
    void receiveVideo() {
        // The same track map goes into the stream, the receiver and the event, so all three name
        // one track, "rv".
        const EncodableMap video = quorvel::trackMap(QStringLiteral("rv"), QStringLiteral("video"));
        const EncodableMap stream{{"streamId", "rs"},
                                  {"ownerTag", connection},
                                  {"audioTracks", EncodableList{}},
                                  {"videoTracks", EncodableList{video}}};
        // The channel name ends in the connection id, so the event reaches this scene's peer. The
        // expectation fails if the engine does not deliver it, for example because no peer was
        // made.
        EXPECT_TRUE(engine.emitEvent(QStringLiteral("Quorvel/peerConnectionEvent") + connection,
                                     EncodableMap{{"event", "onTrack"},
                                                  {"streams", EncodableList{stream}},
                                                  {"receiver", quorvel::receiverMap(QStringLiteral("rv-r"), video)},
                                                  {"track", video}}));
        clock.pump();
    }
    // Counts for the whole engine and not for this scene, so with several scenes it has to be
    // compared with an earlier count.
    std::size_t connectionsClosed() const { return engine.callCount(QStringLiteral("peerConnectionDispose")); }

    async::FakeClock& clock;
    quorvel::FakeQuorvelEngine& engine;
    QString connection;
    RendererPlan rendererPlan;
    std::shared_ptr<ScriptedScreenTransport> realtime = std::make_shared<ScriptedScreenTransport>();
    std::shared_ptr<FakeCallScreenSignalConnection> signalling = std::make_shared<FakeCallScreenSignalConnection>();
    std::shared_ptr<FakeTurnTransport> turnTransport = std::make_shared<FakeTurnTransport>();
    // Built from turnTransport, so it must stay declared after it.
    std::shared_ptr<CallTurnCredentialsRealtimeClient> turn =
        std::make_shared<CallTurnCredentialsRealtimeClient>(turnTransport);
    std::vector<PeerCall> peerCalls;
    std::vector<std::shared_ptr<FakeScreenRenderer>> renderers;
    // The tracks the renderers were given, in order.
    QStringList boundTracks;
    std::shared_ptr<CallScreenRuntimeController> runtime;
    std::shared_ptr<CallScreenBoundControllers> bound;
    bool bindingCurrent = true;
    int notifications = 0;
    int received = 0;
};

class CallScreenRuntimeTest : public quorvel::QuorvelTest {};

TEST_F(CallScreenRuntimeTest, TheWatcherSeesWhatItReceivesAndIsToldWhenNoFrameCameInFifteenSeconds) {
    Scene s(clock, engine);
    s.watching();
    ASSERT_TRUE(s.runtime->peer());
    // A watcher has nothing to capture, so its peer is asked for with a null capture request.
    EXPECT_FALSE(s.peerCalls[0].capture) << "the watcher captures nothing";
    EXPECT_EQ(s.peerCalls[0].state.screenRevision, 2);
    EXPECT_EQ(s.turnTransport->sent[0]->payload.dump(), R"({"callId":"0123456789abcdef01234567"})");
    EXPECT_FALSE(s.runtime->peer()->isSharer());

    s.negotiate();
    ASSERT_EQ(s.session()->phase(), Phase::negotiated);
    // Checks both sides of the limit: one millisecond before it there is no notice, and the next
    // millisecond brings it.
    clock.advance(CallScreenRuntimeController::firstFrameLimit - 1ms);
    EXPECT_FALSE(s.runtime->firstFrameOverdue());
    EXPECT_FALSE(s.runtime->needsVisibleControls());
    const int before = s.notifications;
    clock.advance(1ms);
    EXPECT_TRUE(s.runtime->firstFrameOverdue());
    EXPECT_TRUE(s.runtime->needsVisibleControls()) << "the call's controls stay while the picture is late";
    EXPECT_GT(s.notifications, before);

    // Later news about the same session (its stream arrives, still without a frame) neither
    // re-arms the watchdog nor forgets that it fired.
    const int heard = s.notifications;
    s.receiveVideo();
    ASSERT_TRUE(s.runtime->peer()->remoteStream());
    EXPECT_EQ(s.runtime->frameController().boundStream(), s.runtime->peer()->remoteStream());
    EXPECT_EQ(s.boundTracks, QStringList{"rv"}) << "the watcher is shown what it receives";
    EXPECT_GT(s.notifications, heard);
    EXPECT_TRUE(s.runtime->firstFrameOverdue());
    // A second full limit passes with the stream bound but no frame drawn, and the notice stays.
    clock.advance(CallScreenRuntimeController::firstFrameLimit);
    EXPECT_TRUE(s.runtime->firstFrameOverdue());
    s.runtime->showScreen();
    EXPECT_FALSE(s.runtime->expanded()) << "nothing to enlarge before a frame";
    // One renderer was made for the stream, and it is the one that draws below.
    ASSERT_EQ(s.renderers.size(), 1u);
    s.renderers.back()->drawFrame();
    clock.pump();
    EXPECT_TRUE(s.runtime->frameVisible());
    EXPECT_FALSE(s.runtime->firstFrameOverdue()) << "a late frame clears the notice";
    EXPECT_FALSE(s.runtime->needsVisibleControls());

    s.runtime->showScreen();
    EXPECT_TRUE(s.runtime->expanded());
    s.runtime->showCall();
    EXPECT_FALSE(s.runtime->expanded());
    // Enlarged again, so that the collapse checked after the stop is a real change.
    s.runtime->showScreen();

    // The sharer stops: the peer goes, the frame with it, and the view collapses.
    s.push(stateJson(3, Status::stopped, watchedShare()));
    EXPECT_FALSE(s.runtime->peer());
    EXPECT_FALSE(s.runtime->frameController().boundStream());
    EXPECT_FALSE(s.runtime->expanded());
    EXPECT_FALSE(s.runtime->firstFrameOverdue());
}

TEST_F(CallScreenRuntimeTest, APeerReadyOnlyAfterItsControllerStoppedBeingShownIsClosedAndNeverShown) {
    struct Case {
        const char* name;
        // Runs after the acceptance and before the credentials, while the peer has been asked for
        // but cannot be made yet.
        std::function<void(Scene&)> meanwhile;
        // The shown controller's session fails on the refused peer; a disposed runtime's controller
        // was invalidated and closed it.
        Phase session;
    };
    // present() also takes bound controllers, so the cast says which kind of null pointer is
    // meant.
    const std::vector<Case> cases{
        {"another controller is shown",
         [](Scene& s) { s.runtime->present(static_cast<CallScreenSharingController*>(nullptr)); }, Phase::failed},
        {"the runtime is disposed", [](Scene& s) { s.runtime->dispose(); }, Phase::closed},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one engine, so each gets its own connection id: "late1", then "late2".
        Scene s(clock, engine, QStringLiteral("late%1").arg(++row));
        s.acceptInvitation();
        c.meanwhile(s);
        // The count includes connections closed by earlier rows, so the check below looks at the
        // difference.
        const std::size_t closedBefore = s.connectionsClosed();
        // The credentials the factory was waiting for arrive now, too late for the runtime to want
        // the peer.
        s.giveRelayCredentials();
        clock.advance(1s);
        EXPECT_FALSE(s.runtime->peer());
        EXPECT_FALSE(s.runtime->frameController().boundStream());
        ASSERT_TRUE(s.session());
        EXPECT_EQ(s.session()->phase(), c.session);
        // One more close means a connection was made and released, none means it was not made at
        // all. Both are accepted.
        EXPECT_LE(s.connectionsClosed(), closedBefore + 1) << "a connection made is released, none is left";
        // Both counts run over the whole test, so a connection left open by the first row would
        // still upset the balance in the second.
        EXPECT_EQ(engine.callCount(QStringLiteral("createPeerConnection")),
                  engine.callCount(QStringLiteral("peerConnectionDispose")));
    }
}

TEST_F(CallScreenRuntimeTest, APictureThatCannotBeShownEndsTheWatching) {
    // Binding throws in this scene, so negotiation succeeds and the failure comes when the video
    // is to be shown.
    Scene s(clock, engine, QStringLiteral("pc1"), {.failBind = true});
    s.watching();
    s.negotiate();
    s.receiveVideo();
    EXPECT_TRUE(s.runtime->frameController().failed());
    EXPECT_FALSE(s.runtime->peer());
    // The failure withdraws this device's authorisation and closes its session, while the control
    // connection sends nothing to the server about it.
    EXPECT_FALSE(s.sharing().authorizedShareId());
    ASSERT_TRUE(s.session());
    EXPECT_EQ(s.session()->phase(), Phase::closed);
    EXPECT_EQ(s.sent("call:screen:stop"), 0) << "only the sharer can stop the share";
    EXPECT_FALSE(s.runtime->firstFrameOverdue());
    EXPECT_TRUE(s.runtime->needsVisibleControls()) << "the share is live and needs a new invitation";
    // Twice the limit is enough for a watchdog still armed from the negotiation to fire.
    clock.advance(CallScreenRuntimeController::firstFrameLimit * 2);
    EXPECT_FALSE(s.runtime->firstFrameOverdue()) << "no watchdog for a picture that failed";
}

TEST_F(CallScreenRuntimeTest, TheSharerPreviewsItsCaptureAndAPreviewThatCannotBeShownStopsTheShare) {
    Scene s(clock, engine, QStringLiteral("pc1"), {.failBind = true});
    // The list offers window:7, the source the request below chooses.
    engine.setDefault(QStringLiteral("getDesktopSources"),
                      Reply::success(EncodableMap{
                          {"sources", EncodableList{EncodableMap{{"id", "window:7"},
                                                                 {"name", "Editor"},
                                                                 {"type", "window"},
                                                                 {"thumbnailSize", EncodableMap{{"width", 0}, {"height", 0}}}}}}}));
    // Held, because the reply must contain a token that exists once the call has been made.
    engine.script(QStringLiteral("getDisplayMedia"), Reply::held());
    engine.setDefault(QStringLiteral("addTransceiver"), Reply::success(quorvel::transceiverMap("x1", "sendonly")));
    engine.script(QStringLiteral("createOffer"),
                  Reply::success(EncodableMap{{"sdp", testing::screenSdp("sendonly")}, {"type", "offer"}}));

    s.reconcileTo(stateJson(0, Status::idle));
    // Here this device is the sharer. The request is acknowledged as pending, and the peer's
    // acceptance then arrives as an event with revision 2.
    s.runtime->request({QStringLiteral("window:7"), QStringLiteral("Editor"), Kind::window, false});
    clock.pump();
    s.answer("call:screen:request", accepted(stateJson(1, Status::pending, ownShare(Kind::window, false))));
    s.push(stateJson(2, Status::accepted, ownShare(Kind::window, false)));
    ASSERT_EQ(s.peerCalls.size(), 1u);
    s.giveRelayCredentials();
    // The engine answers the capture with the lifecycle token it was given.
    ASSERT_EQ(engine.heldCount(QStringLiteral("getDisplayMedia")), 1u);
    // The token is made at run time, so it is copied out of the constraints of the recorded call
    // and put into the reply.
    const EncodableValue lifecycle = engine.lastArguments(QStringLiteral("getDisplayMedia"))
                                         .get<EncodableMap>()
                                         .find("constraints")
                                         ->get<EncodableMap>()
                                         .value("displayCaptureLifecycle");
    engine.answerHeld(QStringLiteral("getDisplayMedia"),
                      Reply::success(EncodableMap{{"streamId", "d1"},
                                                  {"audioTracks", EncodableList{}},
                                                  {"videoTracks", EncodableList{quorvel::trackMap("v1", "video")}},
                                                  {"displayCaptureLifecycle", lifecycle}}));
    clock.pump();

    // The offer captured the window; its stream went to the frame controller as the preview,
    // which could not show it, so the share is stopped (the sharer may stop it).
    ASSERT_TRUE(s.peerCalls[0].capture);
    EXPECT_TRUE(s.peerCalls[0].capture->captured());
    // The id is listed although the picture failed, since the fake renderer notes a track before
    // it throws.
    EXPECT_EQ(s.boundTracks, QStringList{"v1"});
    EXPECT_TRUE(s.runtime->frameController().failed());
    EXPECT_FALSE(s.runtime->peer());
    // The opposite of the watcher's case, where the same failure sends no stop.
    EXPECT_EQ(s.sent("call:screen:stop"), 1);
    EXPECT_FALSE(s.sharing().authorizedShareId());
}

TEST_F(CallScreenRuntimeTest, RequestTakesTheChosenSourceToTheControllerWithACaptureRequestForIt) {
    Scene s(clock, engine);
    const CallScreenCaptureSelection window{QStringLiteral("window:7"), QStringLiteral("Editor"), Kind::window, true};
    // Fails before any read has been applied, with the code the consent controller uses for a
    // command it may not start.
    EXPECT_EQ(codeOf(s.runtime->request(window), clock), QString::fromLatin1(callScreenCodes::controlUnavailable))
        << "nothing reconciled yet";

    s.reconcileTo(stateJson(0, Status::idle));
    const CallScreenCaptureSelection picker{QStringLiteral("picker"), QStringLiteral("Picker"), Kind::systemPicker, false};
    // This selection is turned down with a text and not a code, although a request would be
    // allowed now. The count below shows that nothing was sent.
    EXPECT_EQ(codeOf(s.runtime->request(picker), clock), QString::fromLatin1(callScreenUnsupportedSelectionText));
    EXPECT_EQ(s.sent("call:screen:request"), 0);

    // Kept, because the future settles when the acknowledgement arrives; the emit is checked while
    // it is still open.
    const async::Future<void> requested = s.runtime->request(window);
    clock.pump();
    ASSERT_EQ(s.sent("call:screen:request"), 1);
    // A reference into the list of emits, read before the next step can add to it.
    const Json& payload = s.realtime->emits.back().payload;
    EXPECT_EQ(payload["sourceKind"], "window");
    EXPECT_EQ(payload["includeSystemAudio"], true);
    s.answer("call:screen:request",
             accepted(stateJson(1, Status::pending, ownShare(Kind::window, true))));
    EXPECT_EQ(codeOf(requested, clock), QString());
    s.push(stateJson(2, Status::accepted, ownShare(Kind::window, true)));

    ASSERT_EQ(s.peerCalls.size(), 1u);
    ASSERT_TRUE(s.peerCalls[0].capture);
    EXPECT_EQ(s.peerCalls[0].capture->selection(), window);
    // The capture request belongs to the accepted revision 2 and not to the pending revision 1
    // that the request itself produced.
    EXPECT_EQ(s.peerCalls[0].capture->state().screenRevision, 2);
    EXPECT_FALSE(s.peerCalls[0].capture->captured()) << "captured only when the peer makes its offer";

    // Without a shown controller the request has nowhere to go and is refused, even though the
    // share is still accepted.
    s.runtime->present(static_cast<CallScreenSharingController*>(nullptr));
    EXPECT_EQ(codeOf(s.runtime->request(window), clock), QString::fromLatin1(callScreenCodes::controlUnavailable));
}

TEST_F(CallScreenRuntimeTest, ARendererThatCouldNotBeReleasedRefusesNewPeersAndRequests) {
    Scene s(clock, engine, QStringLiteral("pc1"), {.failClose = true});
    // Made by hand, because a renderer can be bound and closed through the frame controller
    // without any peer.
    auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("cap"), QStringLiteral("local"));
    stream->addTrack(std::make_shared<quorvel::MediaStreamTrackNative>(
        QStringLiteral("v1"), QStringLiteral("v1"), QStringLiteral("video"), true, QStringLiteral("local"), EncodableMap{}));
    s.runtime->frameController().bind(stream);
    clock.pump();
    // Closing throws in this scene, which leaves the frame controller marked as having a renderer
    // it could not release.
    s.runtime->frameController().close();
    clock.pump();
    ASSERT_TRUE(s.runtime->frameController().rendererCleanupFailed());

    s.reconcileTo(stateJson(0, Status::idle));
    // The controller itself would allow a request, so the refusal that follows comes from the
    // runtime and its failed cleanup.
    ASSERT_TRUE(s.sharing().canRequest());
    const CallScreenCaptureSelection display{QStringLiteral("screen:0"), QStringLiteral("Tela"), Kind::display, false};
    EXPECT_EQ(codeOf(s.runtime->request(display), clock), QString::fromLatin1(callScreenCodes::controlUnavailable));

    // The same block is tried from the watcher's side. The invitation can still be accepted, but
    // the session gets no peer and fails.
    s.push(stateJson(1, Status::pending, watchedShare()));
    s.sharing().accept();
    clock.pump();
    s.answer("call:screen:accept", accepted(stateJson(2, Status::accepted, watchedShare())));
    EXPECT_TRUE(s.peerCalls.empty()) << "refused before any peer is asked for";
    ASSERT_TRUE(s.session());
    EXPECT_EQ(s.session()->phase(), Phase::failed);
}

TEST_F(CallScreenRuntimeTest, ControllersServeTheirContextOnlyWhileTheRuntimeLivesAndTheBindingMatches) {
    Scene s(clock, engine);
    EXPECT_EQ(s.consent().context(), kContext);
    EXPECT_EQ(s.runtime->presentedController(), &s.sharing());
    s.reconcileTo(stateJson(0, Status::idle));
    EXPECT_TRUE(s.sharing().canRequest());
    // No event announces the change: the controller asks the binding again when canRequest() is
    // called.
    s.bindingCurrent = false;
    EXPECT_FALSE(s.sharing().canRequest());
    s.bindingCurrent = true;

    // A second set of controllers for the same context. It takes over as the one shown, while the
    // scene's own set stays alive.
    const std::shared_ptr<CallScreenBoundControllers> next = s.runtime->create(kContext, {});
    s.runtime->present(next.get());
    EXPECT_EQ(s.runtime->presentedController(), next->sharing());
    const int notified = s.notifications;
    s.runtime->present(next.get());
    EXPECT_EQ(s.notifications, notified) << "showing the shown controller again changes nothing";

    // The scene's controllers are no longer the ones shown at this point, yet they must stop being
    // current as well.
    s.runtime->dispose();
    EXPECT_TRUE(next->sharing()->invalidated()) << "the shown controller is invalidated with the runtime";
    EXPECT_FALSE(s.sharing().canRequest()) << "every controller of the runtime stops being current";
    EXPECT_EQ(s.runtime->presentedController(), nullptr);
    // Showing a controller after disposal has no effect, so the presented one stays null.
    s.runtime->present(s.bound.get());
    EXPECT_EQ(s.runtime->presentedController(), nullptr);
    EXPECT_TRUE(s.runtime->frameController().disposed());
    // The scene disposes only the set it made itself, so this one is left to the test.
    next->dispose();
}

TEST_F(CallScreenRuntimeTest, ThePeerFactoryFetchesFreshRelayCredentialsOnlyForAnAuthorisedShare) {
    // Calls the factory directly, without a Scene, so the fetch and the engine calls can be
    // watched one at a time.
    auto transport = std::make_shared<FakeTurnTransport>();
    auto turn = std::make_shared<CallTurnCredentialsRealtimeClient>(transport);
    const CallScreenPeerFactory factory = callScreenPeerFactory(turn, clock);
    // The share is the peer's, so this device is the watcher and a null capture request is passed
    // in the calls below.
    const CallScreenState watched =
        CallScreenState::fromJson(stateJson(2, Status::accepted, ShareFields{.mine = false, .audio = true}), kContext);

    // The authorisation is checked before the fetch: the factory fails and the transport has seen
    // no request.
    EXPECT_EQ(codeOf(factory(watched, [] { return false; }, nullptr), clock),
              QString::fromLatin1(callScreenCodes::endpointInvalidated));
    EXPECT_TRUE(transport->sent.empty()) << "no credentials for a share no longer authorised";

    engine.script(QStringLiteral("createPeerConnection"), Reply::success(EncodableMap{{"peerConnectionId", "pc9"}}));
    // The outer pointer is shared with the callback, which fills in the peer when it is ready,
    // after then() has returned.
    auto peer = std::make_shared<std::shared_ptr<QuorvelCallScreenPeer>>();
    factory(watched, [] { return true; }, nullptr).then([peer](const std::shared_ptr<QuorvelCallScreenPeer>& made) {
        *peer = made;
    });
    clock.pump();
    ASSERT_EQ(transport->sent.size(), 1u);
    // The fetch is open and no connection exists yet, so the credentials come before the
    // connection and can be part of its configuration.
    EXPECT_EQ(engine.callCount(QStringLiteral("createPeerConnection")), 0u) << "credentials first";
    transport->sent[0]->reply.complete(relayCredentials());
    clock.pump();
    ASSERT_TRUE(*peer);
    EXPECT_FALSE((*peer)->isSharer());
    const EncodableMap configuration =
        engine.lastArguments(QStringLiteral("createPeerConnection")).get<EncodableMap>().value("configuration").get<EncodableMap>();
    // Compares the whole configuration with one built from the same credential values, so a
    // difference in any entry shows.
    EXPECT_EQ(configuration, QuorvelCallScreenPeer::configuration(CallTurnCredentials(
                                 {QStringLiteral("turn:relay.example.test:3478")}, QStringLiteral("1767225600:aaaaaaaaaaaaaaaaaaaaaaaa"),
                                 QStringLiteral("c2VjcmV0"), QStringLiteral("2026-01-01T00:00:00.000Z"))));
    (*peer)->close();
    // Lets the close finish before the next part uses the engine.
    clock.pump();

    // A refused fetch makes no connection.
    factory(watched, [] { return true; }, nullptr);
    clock.pump();
    // back() is the second fetch, so the factory asked again and did not reuse the first
    // credentials.
    transport->sent.back()->reply.complete(Json{{"ok", false}, {"code", "CALL_NOT_FOUND"}, {"error", "gone"}});
    clock.pump();
    // Still 1, from the first part of the test: the refused fetch added no connection.
    EXPECT_EQ(engine.callCount(QStringLiteral("createPeerConnection")), 1u);
}

}  // namespace
}  // namespace trivalo::calls
