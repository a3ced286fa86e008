/*
 * Drives a call's peer connection engine through creation, its one-at-a-time operations,
 * attachments, events and close, with a scripted factory and scripted handles in place of real
 * WebRTC connections. A test queues a handle in the factory, sets by operation name whether the
 * handle succeeds, fails, throws at the call or holds its answer, calls the engine, and pumps the
 * fake clock so that pending work runs. Futures are then judged by failure kind, exact message and
 * operation name, while the handle's log and call counts show what got past the engine and in
 * which order. A second fixture builds on the first to check how a remote video source is resolved
 * from the engine's current token, binding and published media. Teardown disposes the engine and
 * answers whatever is still held, so an operation left open by one test does not outlive it.
 */
#include "features/calls/data/call_peer_connection_engine.h"

#include "fake_call_peer_connection.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_peer_connection_media_peers.h"
#include "features/calls/data/call_peer_engine_remote_source_resolver.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

// GoogleTest finds a PrintTo by argument-dependent lookup, so this overload has to sit in the
// global namespace next to QString. Moved into the test's own namespace it would not be picked up,
// and a failed comparison would show the string in GoogleTest's fallback form.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace trivalo::calls {
namespace {

using testing::FakePeerConnectionFactory;
using testing::FakePeerConnectionHandle;
using testing::PlainPeerConnectionHandle;
using testing::Reply;
using Kind = CallPeerConnectionFailureKind;
using EngineState = CallPeerConnectionEngineState;

// The expected messages are spelled out here as literals, accents included, and expectFailure
// compares them whole. A change of wording in the engine therefore shows up as a test failure and
// has to be repeated here.
const QString kClosed = QStringLiteral("Engine WebRTC encerrada.");
const QString kNotReady = QStringLiteral("Engine WebRTC ainda não está pronta.");
const QString kBusy = QStringLiteral("Outra operação WebRTC ainda está em curso.");
const QString kOperationFailed = QStringLiteral("Falha na operação WebRTC.");
const QString kMedia = QStringLiteral("Falha na midia da conexao WebRTC.");
const QString kCreation = QStringLiteral("Falha ao criar a conexão WebRTC.");
const QString kCloseConnection = QStringLiteral("Falha ao fechar a conexão WebRTC.");
const QString kCloseAudio = QStringLiteral("Falha ao fechar observacao de audio WebRTC.");
const QString kCloseVideo = QStringLiteral("Falha ao fechar observacao de video WebRTC.");
const QString kCloseState = QStringLiteral("Falha ao fechar observacao do estado WebRTC.");

// The call kind is the one thing that varies between engines. The kind decides which operations an
// engine accepts: local video and initial reception need a video call, the transceiver preparation
// and the incoming binding need a voice call.
CallRelayPeerConnectionConfiguration configuration(DirectCallKind kind) {
    return CallRelayPeerConnectionConfiguration(
        CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user-secret"),
                            QStringLiteral("c2VjcmV0LWNyZWRlbnRpYWw="), QStringLiteral("2030-01-01T00:00:00.000Z")),
        kind);
}

// Builds a new track and a new stream on each call, even for the same id. A test about attaching
// "the same track" must keep the returned pointer and pass it again; a second call to this helper
// is not a substitute.
std::shared_ptr<QuorvelCallLocalAudioTrack> audioTrack(const QString& id = QStringLiteral("mic-1")) {
    return std::make_shared<QuorvelCallLocalAudioTrack>(
        std::make_shared<quorvel::MediaStreamTrackNative>(id, QStringLiteral("mic"), QStringLiteral("audio"), true,
                                                          QStringLiteral("local"), quorvel::EncodableMap{}),
        std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("local-audio"), QStringLiteral("local")));
}

// Passing false for `enabled` gives a camera track that the engine refuses before its handle is
// asked. The id comes second so that a test can blank it while the track stays enabled.
std::shared_ptr<QuorvelCallLocalVideoTrack> videoTrack(bool enabled = true, const QString& id = QStringLiteral("cam-1")) {
    return std::make_shared<QuorvelCallLocalVideoTrack>(
        std::make_shared<quorvel::MediaStreamTrackNative>(id, QStringLiteral("camera"), QStringLiteral("video"),
                                                          enabled, QStringLiteral("local"), quorvel::EncodableMap{}),
        std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("local-video"), QStringLiteral("local")));
}

// The first argument to create is the identity text, built from the track id: the default id gives
// "peer:remote-stream:remote-cam". Two calls with one id thus yield two objects with equal
// identity, which the source comparison test at the end depends on.
std::shared_ptr<QuorvelCallRemoteVideoMedia> remoteMedia(const QString& trackId = QStringLiteral("remote-cam")) {
    return QuorvelCallRemoteVideoMedia::create(
        QStringLiteral("peer:remote-stream:") + trackId,
        std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("remote-stream"), QStringLiteral("peer")),
        std::make_shared<quorvel::MediaStreamTrackNative>(trackId, QStringLiteral("remote"), QStringLiteral("video"),
                                                          true, QStringLiteral("peer"), quorvel::EncodableMap{}));
}

// What a future came to after the pending work ran.
struct Outcome {
    // Stays false while the future is open, which lets a test tell "still waiting" from
    // "succeeded". Both leave `error` empty, so checking the error alone would confuse them.
    bool done = false;
    std::exception_ptr error;

    // Gives a pointer to the failure inside the stored exception, and null when the error is of
    // another type. Tests compare these pointers to prove that two futures ended with the very
    // same failure object, not merely with equal texts.
    const CallPeerConnectionFailure* failure() const { return CallPeerConnectionFailure::of(error); }
    bool succeeded() const { return done && !error; }
};

template<class T>
std::shared_ptr<Outcome> watch(const async::Future<T>& future) {
    // The callbacks may run long after this function has returned, so they share ownership of the
    // outcome. A local captured by reference would dangle by the time the clock is pumped.
    auto outcome = std::make_shared<Outcome>();
    const auto onError = [outcome](std::exception_ptr error) {
        outcome->done = true;
        outcome->error = error;
    };
    // A void future hands its success callback no argument, so the two cases need different
    // lambdas. For other types the value is dropped; a test that needs it calls `then` itself.
    if constexpr (std::is_void_v<T>) {
        future.then([outcome] { outcome->done = true; }, onError);
    } else {
        future.then([outcome](const T&) { outcome->done = true; }, onError);
    }
    return outcome;
}

// Leaving out `operation` does not skip that check: it demands that the failure carries no
// operation name, as the shared closed failure does. The ASSERT lines return from this helper but
// not from the calling test, which carries on with its next statement.
void expectFailure(const Outcome& outcome, Kind kind, const QString& message,
                   std::optional<QString> operation = std::nullopt) {
    ASSERT_TRUE(outcome.done);
    const auto* failure = outcome.failure();
    // An error of another type ends the check here and prints its own text, which says more than a
    // null pointer would. It also guards the dereferences below.
    ASSERT_NE(failure, nullptr) << exceptionText(outcome.error).toStdString();
    EXPECT_EQ(failure->kind(), kind) << failure->toString().toStdString();
    EXPECT_EQ(failure->message(), message);
    EXPECT_EQ(failure->operation(), operation);
}

// A listener that keeps everything a stream delivered.
template<class T>
struct Recorder {
    std::vector<T> values;
    std::vector<std::exception_ptr> errors;
    bool done = false;
    // Declared after the vectors and the flag on purpose. Members are built in declaration order
    // and destroyed in reverse, so the containers exist before listen can deliver anything and
    // outlive the subscription whose callbacks write to them.
    async::ScopedSubscription subscription;

    // The three callbacks capture `this`, so a recorder has to stay at the address where it was
    // built; copying or moving one would leave the callbacks writing to the old object. Tests
    // therefore declare recorders as plain locals.
    explicit Recorder(const async::Stream<T>& stream)
        : subscription(stream.listen([this](const T& value) { values.push_back(value); },
                                     [this](std::exception_ptr error) { errors.push_back(error); },
                                     [this] { done = true; })) {}
};

class CallPeerConnectionEngineTest : public ::testing::Test {
protected:
    // Queues the current `handle` and makes an engine that has not been created yet, which is the
    // state the "not ready" checks need. Scripted replies may be set before or after this call,
    // but replacing the `handle` pointer must happen before it, since the factory is given the
    // pointer held at this moment.
    void build(DirectCallKind kind = DirectCallKind::voice) {
        factory->handles.push_back(handle);
        engine = std::make_shared<CallPeerConnectionEngine>(factory, configuration(kind));
    }

    // Brings the engine to ready with one pump. For a second engine in the same test, dispose the
    // old one and assign a fresh `handle` first; otherwise the old handle is queued again along
    // with its counts and scripted replies.
    void makeReady(DirectCallKind kind = DirectCallKind::voice) {
        build(kind);
        auto created = watch(engine->create());
        clock.pump();
        ASSERT_TRUE(created->succeeded());
        ASSERT_EQ(engine->state(), EngineState::ready);
    }

    // Answers everything still held, so that no work is left suspended at the end.
    void drain() {
        // Switches the scripted replies to succeed before anything is answered. An answer can let
        // the engine start its next operation on the handle, and with the old script that
        // operation could be held again.
        for (auto& entry : handle->replies) entry.second = Reply::succeed;
        factory->reply = Reply::succeed;
        // One answer may release work that starts another operation, so a single pass is not
        // enough. The loop stops after the first round that found nothing to answer; the limit of
        // 20 keeps a chain that never settles from hanging the run.
        for (int round = 0; round < 20; ++round) {
            bool any = factory->answer();
            for (const auto& made : factory->made) {
                // The factory's list mixes bare fakes with plain wrappers. When the dynamic cast
                // fails, the handle is taken to be a PlainPeerConnectionHandle without a check, so
                // a third handle type given to the factory would need its own branch here.
                auto fake = std::dynamic_pointer_cast<FakePeerConnectionHandle>(made);
                if (!fake) fake = std::static_pointer_cast<PlainPeerConnectionHandle>(made)->inner;
                for (const auto& operation : heldOperations) {
                    while (fake->answer(operation)) any = true;
                }
            }
            // Pumped once per round, after the answers, so that continuations get to run and can
            // hand the next round something to answer.
            clock.pump();
            if (!any) break;
        }
    }

    // The engine is disposed before held operations are answered, so late answers meet an engine
    // that is already shutting down, and the pointer is dropped only after they have been
    // delivered. The second drain runs for tests that hold no engine and for work started by its
    // release.
    void TearDown() override {
        if (engine) {
            engine->dispose();
            drain();
            engine.reset();
        }
        drain();
        clock.pump();
    }

    // These names must match the keys used in `replies` and `calls` exactly. An operation that a
    // test holds but that is absent here would not be answered by drain and would stay suspended
    // at the end. The initial reception has two entries because its argument is part of the name.
    const QStringList heldOperations{
        "createOffer", "createAnswer", "setLocalDescription", "setRemoteDescription", "addRemoteCandidate",
        "restartIce", "ensureTransportBootstrap", "attachLocalAudio", "attachLocalVideo",
        "prepareInitialVideoReception(true)", "prepareInitialVideoReception(false)",
        "prepareVideoTransceiverCapability", "armIncomingVideoMediaBindingExpectation", "close",
        "disposeLocalVideoSenderMutations", "readInboundMedia"};

    // Declared before the factory, handle and engine, so it is built first and destroyed last.
    // Anything those objects still do with pending work during destruction finds the clock in
    // place.
    async::FakeClock clock;
    std::shared_ptr<FakePeerConnectionFactory> factory = std::make_shared<FakePeerConnectionFactory>();
    // A test that needs a second engine assigns a new fake here before makeReady. The earlier one
    // stays reachable through the factory's list of made handles, which is where drain looks for
    // held operations.
    std::shared_ptr<FakePeerConnectionHandle> handle = std::make_shared<FakePeerConnectionHandle>();
    std::shared_ptr<CallPeerConnectionEngine> engine;
};

// ---- Creation ------------------------------------------------------------------------------------

TEST_F(CallPeerConnectionEngineTest, CreationIsJoinedWhileRunningAndNotRepeatedOnceReady) {
    // Holding the factory's answer keeps the first creation open while the second call arrives.
    // With an immediate reply the test could not show that both calls share one creation.
    factory->reply = Reply::hold;
    build();
    auto first = watch(engine->create());
    auto second = watch(engine->create());
    EXPECT_EQ(engine->state(), EngineState::creating);
    // No token may be seen while creating: a token stands for a handle the engine has accepted,
    // and none exists yet.
    EXPECT_EQ(engine->currentHandleToken(), nullptr);
    ASSERT_TRUE(factory->answer());
    clock.pump();
    EXPECT_TRUE(first->succeeded());
    EXPECT_TRUE(second->succeeded());
    EXPECT_EQ(factory->creations, 1);

    // Deliberately examined without a pump. If the engine went through another asynchronous step
    // when already ready, the future would still be open at this point.
    auto again = engine->create();
    EXPECT_TRUE(again.isCompleted()) << "a ready engine answers at once";
    EXPECT_EQ(factory->creations, 1);
    ASSERT_NE(engine->currentHandleToken(), nullptr);
    EXPECT_EQ(handle->boundToken, engine->currentHandleToken()) << "sender mutations are bound to the new token";
    EXPECT_EQ(factory->lastConfiguration->baseKind(), DirectCallKind::voice);
}

TEST_F(CallPeerConnectionEngineTest, CreateAfterCloseFailsWithTheSharedClosedFailure) {
    makeReady();
    engine->close();
    clock.pump();
    auto created = watch(engine->create());
    clock.pump();
    expectFailure(*created, Kind::closed, kClosed);
    // Compares addresses, not contents: the refusal has to be the one shared closed failure, not a
    // new failure with the same kind and text.
    EXPECT_EQ(created->failure(), CallPeerConnectionFailure::of(CallPeerConnectionFailure::closedError()));
    EXPECT_EQ(factory->creations, 1);
}

TEST_F(CallPeerConnectionEngineTest, FailedCreationReplacesTheErrorAndMayBeRetried) {
    // A factory can fail through its future or by throwing during the call itself. Both must end
    // in the same creation failure and in the failed state, from which create may be called again.
    for (Reply reply : {Reply::fail, Reply::throwAtCall}) {
        SCOPED_TRACE(int(reply));
        factory->reply = reply;
        engine = std::make_shared<CallPeerConnectionEngine>(factory, configuration(DirectCallKind::voice));
        auto created = watch(engine->create());
        clock.pump();
        expectFailure(*created, Kind::creation, kCreation);
        EXPECT_EQ(engine->state(), EngineState::failed);
        // The fake's own error carries a text that must not reach callers. This checks that the
        // engine substituted its own failure instead of passing the original on.
        EXPECT_NE(exceptionText(created->error), QStringLiteral("handle error with secret detail"));

        factory->reply = Reply::succeed;
        auto retried = watch(engine->create());
        clock.pump();
        EXPECT_TRUE(retried->succeeded());
        EXPECT_EQ(engine->state(), EngineState::ready);
        // Closes this round's engine before the pointer is overwritten by the next one, so the
        // second round starts with no live engine from the first.
        engine->dispose();
        clock.pump();
    }
}

TEST_F(CallPeerConnectionEngineTest, CloseDuringCreationClosesTheLateHandleAfterTheCreationEnded) {
    // Each row scripts how the handle that arrives too late answers its close, and what follows
    // for both futures. A clean close gives the creation a closed failure and lets the close
    // succeed; a failing one gives a closing failure to the creation as well as to the close.
    struct Case {
        const char* name;
        Reply lateClose;
        std::optional<QString> closeFailure;  // none: the close completes
        Kind creationKind;
        QString creationMessage;
    };
    const std::vector<Case> cases = {
        {"late handle closes", Reply::succeed, std::nullopt, Kind::closed, kClosed},
        {"late handle fails to close", Reply::fail, kCloseConnection, Kind::closing, kCloseConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto late = std::make_shared<FakePeerConnectionHandle>();
        late->replies["close"] = c.lateClose;
        factory->handles.push_back(late);
        factory->reply = Reply::hold;
        engine = std::make_shared<CallPeerConnectionEngine>(factory, configuration(DirectCallKind::video));
        // Both calls are made before any pump, so the close is requested while the factory still
        // owes its handle. The engine cannot simply finish here, because the handle delivered
        // later would then be left open.
        auto created = watch(engine->create());
        auto closed = watch(engine->close());
        clock.pump();
        EXPECT_EQ(engine->state(), EngineState::closing);
        EXPECT_FALSE(closed->done) << "the close waits for the creation";

        ASSERT_TRUE(factory->answer());
        clock.pump();
        expectFailure(*created, c.creationKind, c.creationMessage);
        // The handle that arrives during the close is closed exactly once, although the engine
        // never became ready with it.
        EXPECT_EQ(late->calls("close"), 1);
        EXPECT_EQ(late->audio->listeners, 0) << "nothing subscribes to a handle that came too late";
        if (c.closeFailure) {
            expectFailure(*closed, Kind::closing, *c.closeFailure);
        } else {
            EXPECT_TRUE(closed->succeeded());
        }
        EXPECT_EQ(engine->state(), EngineState::closed);
        EXPECT_EQ(engine->currentHandleToken(), nullptr);
        factory->reply = Reply::succeed;
    }
}

TEST_F(CallPeerConnectionEngineTest, ACreationThatFailsDuringACloseLeavesTheEngineClosing) {
    factory->reply = Reply::hold;
    build();
    // Looked at from the creation's own failure, before the close has finished.
    std::optional<EngineState> stateAtFailure;
    std::shared_ptr<Outcome> again;
    // The error callback captures locals by reference, which works because it runs inside the
    // pumps below, while they are still in scope. It samples the state from within the failure
    // itself, the one moment when a wrong transition to failed would be visible before the close
    // covers it.
    engine->create().then([] {}, [&](std::exception_ptr) {
        stateAtFailure = engine->state();
        // Calls create again from inside the failure callback, where a caller with retry logic
        // would do it. Since the engine is still closing, the call is refused as closed and the
        // factory's creation count stays at 1.
        again = watch(engine->create());
    });
    auto closed = watch(engine->close());
    clock.pump();
    // Passing false makes the held creation fail instead of delivering a handle, so the close has
    // no handle to close and succeeds.
    ASSERT_TRUE(factory->answer(false));
    clock.pump();
    ASSERT_TRUE(stateAtFailure.has_value());
    EXPECT_EQ(*stateAtFailure, EngineState::closing) << "a failed state would let create() start again";
    ASSERT_NE(again, nullptr);
    expectFailure(*again, Kind::closed, kClosed);
    EXPECT_EQ(factory->creations, 1);
    EXPECT_TRUE(closed->succeeded());
    EXPECT_EQ(engine->state(), EngineState::closed);
}

TEST_F(CallPeerConnectionEngineTest, ABindingThatThrowsClosesTheNewHandleAndFailsTheCreation) {
    // The binding step comes after the factory has delivered, so the engine already owns a live
    // handle when the exception arrives and must close it. That path ends in closed, whereas a
    // failure of the factory itself ends in failed and may be retried.
    handle->bindThrows = true;
    build();
    auto created = watch(engine->create());
    clock.pump();
    expectFailure(*created, Kind::creation, kCreation);
    EXPECT_EQ(handle->calls("close"), 1);
    EXPECT_EQ(engine->state(), EngineState::closed);
}

TEST_F(CallPeerConnectionEngineTest, APlainHandleIsUsedWithoutTheRelayOnlyOperations) {
    auto plain = std::make_shared<PlainPeerConnectionHandle>(handle);
    // Queued by hand because build would queue the bare fake, which does offer the relay
    // operations. The wrapper forwards to the same `handle`, so its counters still tell what was
    // reached.
    factory->handles.push_back(plain);
    engine = std::make_shared<CallPeerConnectionEngine>(factory, configuration(DirectCallKind::voice));
    auto created = watch(engine->create());
    clock.pump();
    ASSERT_TRUE(created->succeeded());
    // Gives the inner fake a binding and a transceiver to report. The null answers below then show
    // that the engine does not ask a plain handle for them; without this step null would prove
    // nothing.
    handle->binding = std::make_shared<testing::NoBinding>();
    handle->transceiver = std::make_shared<CallPeerConnectionTransceiverReference>();

    EXPECT_EQ(engine->currentVideoMediaBinding(), nullptr);
    EXPECT_EQ(engine->currentVideoTransceiver(), nullptr);
    EXPECT_EQ(engine->currentLocalVideoSenderMutation().kind(), CallPeerLocalVideoSenderMutationSelectionKind::notReady);
    // With no relay support there is nothing to wait for, so both futures must be complete at
    // once, before a pump. The call counts below are added together; as counts cannot be negative,
    // a sum of 0 means that both are 0.
    auto inbound = engine->readInboundMedia();
    auto disposed = engine->disposeLocalVideoSenderMutations();
    EXPECT_TRUE(inbound.isCompleted());
    EXPECT_TRUE(disposed.isCompleted());
    EXPECT_EQ(handle->calls("readInboundMedia") + handle->calls("bindLocalVideoSenderMutationLifetime"), 0);
    // The gated operations still reach it.
    auto offer = watch(engine->createOffer());
    clock.pump();
    EXPECT_TRUE(offer->succeeded());
}

// ---- Close ---------------------------------------------------------------------------------------

TEST_F(CallPeerConnectionEngineTest, CloseIsJoinedAndCompletesAtOnceWhenClosed) {
    // The held close keeps the engine between "started" and "finished", so that the joined second
    // call and the early death of the token can be observed.
    handle->replies["close"] = Reply::hold;
    makeReady();
    // Keeps its own reference to the token, since the engine drops its own when the close starts.
    // Code that still holds a token from before can tell from isValid that its handle is gone.
    const auto token = engine->currentHandleToken();
    auto first = watch(engine->close());
    auto second = watch(engine->close());
    clock.pump();
    EXPECT_FALSE(token->isValid()) << "the token dies as the close starts";
    EXPECT_EQ(engine->currentHandleToken(), nullptr);
    EXPECT_FALSE(first->done);
    ASSERT_TRUE(handle->answer("close", false));
    clock.pump();
    expectFailure(*first, Kind::closing, kCloseConnection);
    expectFailure(*second, Kind::closing, kCloseConnection);
    EXPECT_EQ(first->failure(), second->failure()) << "one close, one outcome";
    EXPECT_EQ(handle->calls("close"), 1);

    // The failure was reported to the callers that joined the close. A later call finds a closed
    // engine and completes without error, so cleanup code may call close repeatedly.
    auto after = engine->close();
    EXPECT_TRUE(after.isCompleted());
    EXPECT_FALSE(after.hasError()) << "a closed engine completes at once, even after a failed close";
}

TEST_F(CallPeerConnectionEngineTest, CloseCancelsInOrderThenClosesTheHandleAndEndsEveryStream) {
    makeReady(DirectCallKind::video);
    Recorder<CallLocalIceEventPtr> ice(engine->localIceEvents());
    Recorder<CallPeerRemoteAudioTrackEvent> audio(engine->remoteAudioTracks());
    Recorder<CallPeerRemoteVideoTrackEvent> video(engine->remoteVideoTracks());
    Recorder<CallPeerConnectionTransportState> states(engine->connectionStates());
    // Drops what the creation wrote, so that the comparison below covers the close alone and its
    // exact order.
    handle->log.clear();
    auto closed = watch(engine->close());
    clock.pump();
    EXPECT_TRUE(closed->succeeded());
    // The subscriptions are cancelled before the handle is closed, so events the handle emits
    // while closing have no listener left in the engine. Local ICE events do not appear in the log
    // because they arrive by a callback and not by a handle stream, yet the engine's ICE stream
    // has to end too.
    EXPECT_EQ(handle->log, QStringList({"cancel remoteAudio", "cancel remoteVideo", "cancel connectionStates", "close"}));
    EXPECT_TRUE(ice.done && audio.done && video.done && states.done);
    EXPECT_EQ(engine->state(), EngineState::closed);
}

TEST_F(CallPeerConnectionEngineTest, CloseReportsOneFailureByFixedPrecedence) {
    // Several steps of a close can fail, but the caller gets one failure. The rows fix the
    // ranking: a handle close that throws at the call comes first, then the audio, video and state
    // cancels, and last a handle close that fails later through its future. With video and state
    // both throwing, for example, the video message is reported.
    struct Case {
        const char* name;
        bool audioThrows, videoThrows, stateThrows;
        Reply handleClose;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"all clean", false, false, false, Reply::succeed, std::nullopt},
        {"audio cancel", true, false, false, Reply::succeed, kCloseAudio},
        {"video before state", false, true, true, Reply::succeed, kCloseVideo},
        {"state cancel", false, false, true, Reply::succeed, kCloseState},
        {"handle close fails while awaited", false, false, false, Reply::fail, kCloseConnection},
        {"earlier cancel beats an awaited handle failure", true, false, false, Reply::fail, kCloseAudio},
        {"handle close throwing at its start beats the cancels", true, true, true, Reply::throwAtCall,
         kCloseConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakePeerConnectionHandle>();
        fake->audio->throwOnCancel = c.audioThrows;
        fake->video->throwOnCancel = c.videoThrows;
        fake->states->throwOnCancel = c.stateThrows;
        fake->replies["close"] = c.handleClose;
        factory->handles.push_back(fake);
        engine = std::make_shared<CallPeerConnectionEngine>(factory, configuration(DirectCallKind::video));
        // The returned future is ignored because the state check two lines down already covers the
        // outcome of the creation.
        engine->create();
        clock.pump();
        ASSERT_EQ(engine->state(), EngineState::ready);
        auto closed = watch(engine->close());
        clock.pump();
        if (c.expected) {
            expectFailure(*closed, Kind::closing, *c.expected);
        } else {
            EXPECT_TRUE(closed->succeeded());
        }
        // Whatever failed, the engine ends in closed. A state that depended on the failure would
        // leave callers with an engine they could neither use nor finish closing.
        EXPECT_EQ(engine->state(), EngineState::closed);
        EXPECT_EQ(fake->calls("close"), 1) << "a failed cancel never keeps the handle open";
    }
}

TEST_F(CallPeerConnectionEngineTest, DisposeRefusesEveryOperationAndAnswersNoneToEveryQuery) {
    // The binding and the sender are set so that the two checks before dispose see real objects.
    // The null answers afterwards can then be put down to the dispose and not to an empty handle.
    handle->binding = std::make_shared<testing::NoBinding>();
    handle->sender = std::make_shared<CallPeerConnectionSenderReference>();
    makeReady();
    EXPECT_EQ(engine->currentVideoMediaBinding(), handle->binding);
    EXPECT_EQ(engine->currentVideoSender(), handle->sender);
    engine->dispose();
    // No pump lies between the dispose and these calls: the refusal must hold from the moment
    // dispose returns. The list takes one gated operation, one attachment, the transceiver
    // preparation and the creation, since their preconditions differ and each could let a call
    // through.
    std::vector<std::shared_ptr<Outcome>> outcomes = {
        watch(engine->createOffer()), watch(engine->attachLocalAudio(audioTrack())),
        watch(engine->prepareVideoTransceiverCapability()), watch(engine->create())};
    clock.pump();
    for (const auto& outcome : outcomes) expectFailure(*outcome, Kind::closed, kClosed);
    EXPECT_EQ(engine->currentHandleToken(), nullptr);
    EXPECT_EQ(engine->currentVideoMediaBinding(), nullptr);
    EXPECT_EQ(engine->currentVideoSender(), nullptr);
    EXPECT_EQ(engine->currentVideoTransceiver(), nullptr);
    EXPECT_EQ(engine->currentRemoteVideoMedia(), nullptr);
}

// ---- The single-operation gate -------------------------------------------------------------------

struct GatedOperation {
    // The name the engine is expected to put into its failures. `handleOperation` is the key under
    // which the fake scripts and counts the call. They are equal in all six entries but answer
    // different questions, so the tests use each for its own purpose.
    QString name;
    QString handleOperation;
    // Takes the engine as an argument, so one table serves any engine a test builds. Nothing in an
    // entry refers to a particular fixture.
    std::function<std::shared_ptr<Outcome>(CallPeerConnectionEngine&)> run;
};

const std::vector<GatedOperation>& gatedOperations() {
    // Built once on first use and shared by the tests. The order of the entries matters: the test
    // of descriptions waiting for a candidate starts them in this order and compares the handle's
    // log with it.
    static const std::vector<GatedOperation> operations = {
        {"createOffer", "createOffer", [](auto& e) { return watch(e.createOffer()); }},
        {"createAnswer", "createAnswer", [](auto& e) { return watch(e.createAnswer()); }},
        {"setLocalDescription", "setLocalDescription",
         [](auto& e) { return watch(e.setLocalDescription({CallSessionDescriptionType::answer, "v=0"})); }},
        {"setRemoteDescription", "setRemoteDescription",
         [](auto& e) { return watch(e.setRemoteDescription({CallSessionDescriptionType::offer, "v=0"})); }},
        {"addRemoteCandidate", "addRemoteCandidate",
         [](auto& e) { return watch(e.addRemoteCandidate(CallIceCandidate("candidate:1", "0", 0))); }},
        {"restartIce", "restartIce", [](auto& e) { return watch(e.restartIce()); }},
    };
    return operations;
}

TEST_F(CallPeerConnectionEngineTest, GatedOperationsNameThemselvesInEveryRefusalAndFailure) {
    build();
    for (const auto& operation : gatedOperations()) {
        // The engine exists but create has not been called, so the refusal comes from the engine
        // and names the operation. The same engine is then created and used for the rest of the
        // test, which shows that early refusals do no lasting harm.
        auto early = operation.run(*engine);
        clock.pump();
        expectFailure(*early, Kind::negotiation, kNotReady, operation.name);
    }
    engine->create();
    clock.pump();
    for (const auto& operation : gatedOperations()) {
        SCOPED_TRACE(operation.name.toStdString());
        // A failed future and, below, an exception thrown at the call must look the same to the
        // caller. The third run then has to succeed: if either failure left the gate taken, it
        // would come back as busy.
        handle->replies[operation.handleOperation] = Reply::fail;
        auto failed = operation.run(*engine);
        clock.pump();
        expectFailure(*failed, Kind::negotiation, kOperationFailed, operation.name);

        handle->replies[operation.handleOperation] = Reply::throwAtCall;
        auto thrown = operation.run(*engine);
        clock.pump();
        expectFailure(*thrown, Kind::negotiation, kOperationFailed, operation.name);

        handle->replies[operation.handleOperation] = Reply::succeed;
        auto succeeded = operation.run(*engine);
        clock.pump();
        EXPECT_TRUE(succeeded->succeeded()) << "a failure leaves the gate open";
    }
}

TEST_F(CallPeerConnectionEngineTest, ASecondOperationFailsAtOnceWhileOneIsInTheHandleButACandidateWaits) {
    // An attachment is used to occupy the gate, which shows that attachments and negotiation steps
    // share one gate and do not each have their own.
    handle->replies["attachLocalAudio"] = Reply::hold;
    makeReady();
    auto attached = watch(engine->attachLocalAudio(audioTrack()));
    for (const auto& operation : gatedOperations()) {
        if (operation.name == QStringLiteral("addRemoteCandidate")) continue;
        auto busy = operation.run(*engine);
        clock.pump();
        expectFailure(*busy, Kind::negotiation, kBusy, operation.name);
    }
    // Tested on its own because it is not in the table. It is refused as busy with the negotiation
    // kind, although its other refusals on a live engine are of the media kind.
    auto preparation = watch(engine->prepareVideoTransceiverCapability());
    clock.pump();
    expectFailure(*preparation, Kind::negotiation, kBusy, QStringLiteral("prepareVideoTransceiverCapability"));
    // Counts ensureTransportBootstrap as well as createOffer, since an offer calls it first.
    // Looking at createOffer alone would miss an operation that was refused halfway.
    EXPECT_EQ(handle->calls("createOffer") + handle->calls("ensureTransportBootstrap"), 0) << "nothing is queued";
    // A remote candidate is the one exception: the peer trickles it while this side may still be
    // applying its own description, so it waits for the operation instead of failing the session.
    auto candidate = watch(engine->addRemoteCandidate(CallIceCandidate("candidate:1", "0", 0)));
    clock.pump();
    EXPECT_FALSE(candidate->done);
    EXPECT_EQ(handle->calls("addRemoteCandidate"), 0);

    ASSERT_TRUE(handle->answer("attachLocalAudio"));
    clock.pump();
    EXPECT_TRUE(attached->succeeded());
    EXPECT_TRUE(candidate->succeeded());
    EXPECT_EQ(handle->calls("addRemoteCandidate"), 1);
    // Clears the log to show that the gate is free again and that an offer consists of two handle
    // calls in a fixed order, with the bootstrap before the offer.
    handle->log.clear();
    auto offer = watch(engine->createOffer());
    clock.pump();
    EXPECT_TRUE(offer->succeeded());
    EXPECT_EQ(handle->log, QStringList({"ensureTransportBootstrap", "createOffer"}));
}

// The peer trickles the candidates of a new generation while a voice/video renegotiation already
// runs on it: a description that meets a candidate in the handle waits for it, in order, and only
// the descriptions do (restarting ICE or a media change is still refused at once).
TEST_F(CallPeerConnectionEngineTest, ADescriptionWaitsForACandidateInTheHandle) {
    // Here the roles are swapped: the candidate is inside the handle and the other operations
    // arrive. Of the six entries in the table the candidate itself is skipped, restartIce is
    // refused at once and the remaining four wait.
    handle->replies["addRemoteCandidate"] = Reply::hold;
    makeReady();
    auto candidate = watch(engine->addRemoteCandidate(CallIceCandidate("candidate:1", "0", 0)));
    clock.pump();
    ASSERT_EQ(handle->calls("addRemoteCandidate"), 1);

    // Keeps the outcomes together with their handle names, in the order of the calls, so that each
    // can be checked first as still open and later as succeeded.
    std::vector<std::pair<QString, std::shared_ptr<Outcome>>> waiting;
    for (const auto& operation : gatedOperations()) {
        if (operation.name == QStringLiteral("addRemoteCandidate")) continue;
        if (operation.name == QStringLiteral("restartIce")) {
            auto busy = operation.run(*engine);
            clock.pump();
            expectFailure(*busy, Kind::negotiation, kBusy, operation.name);
            continue;
        }
        waiting.emplace_back(operation.handleOperation, operation.run(*engine));
    }
    // Asked for after four descriptions are already waiting. It must still be refused at once and
    // must not join them.
    auto preparation = watch(engine->prepareVideoTransceiverCapability());
    clock.pump();
    expectFailure(*preparation, Kind::negotiation, kBusy, QStringLiteral("prepareVideoTransceiverCapability"));
    for (const auto& [name, outcome] : waiting) {
        EXPECT_FALSE(outcome->done) << name.toStdString();
        EXPECT_EQ(handle->calls(name), 0) << name.toStdString();
    }

    // Once the candidate is in, they reach the handle in the order they were asked for.
    handle->log.clear();
    ASSERT_TRUE(handle->answer("addRemoteCandidate"));
    clock.pump();
    EXPECT_TRUE(candidate->succeeded());
    for (const auto& [name, outcome] : waiting) EXPECT_TRUE(outcome->succeeded()) << name.toStdString();
    // Four waiting operations leave five entries because createOffer is preceded by
    // ensureTransportBootstrap. They run one after another: had they all rushed the gate when the
    // candidate finished, the later ones would have come back as busy.
    EXPECT_EQ(handle->log, QStringList({"ensureTransportBootstrap", "createOffer", "createAnswer", "setLocalDescription",
                                        "setRemoteDescription"}));
}

TEST_F(CallPeerConnectionEngineTest, ADescriptionWaitingForACandidateFailsClosedWhenTheEngineCloses) {
    handle->replies["addRemoteCandidate"] = Reply::hold;
    makeReady();
    auto candidate = watch(engine->addRemoteCandidate(CallIceCandidate("candidate:1", "0", 0)));
    auto applied = watch(engine->setRemoteDescription({CallSessionDescriptionType::offer, "v=0"}));
    clock.pump();
    ASSERT_FALSE(applied->done);
    // The candidate is not answered before the check below, so it is the close that releases the
    // waiting description. Waiting for the candidate's answer instead would leave the caller
    // hanging for as long as the handle stays silent.
    engine->close();
    clock.pump();
    expectFailure(*applied, Kind::closed, kClosed);
    // A waiter that is released by the close must not go on to touch the handle.
    EXPECT_EQ(handle->calls("setRemoteDescription"), 0);
}

TEST_F(CallPeerConnectionEngineTest, ACandidateWaitingForAnOperationFailsClosedWhenTheEngineCloses) {
    handle->replies["attachLocalAudio"] = Reply::hold;
    makeReady();
    auto attached = watch(engine->attachLocalAudio(audioTrack()));
    // The reverse of the test before: the candidate is the one waiting, behind an attachment. It
    // has to fail as closed without reaching the handle, and again with no answer from the
    // operation ahead of it.
    auto candidate = watch(engine->addRemoteCandidate(CallIceCandidate("candidate:1", "0", 0)));
    clock.pump();
    ASSERT_FALSE(candidate->done);
    engine->close();
    clock.pump();
    expectFailure(*candidate, Kind::closed, kClosed);
    EXPECT_EQ(handle->calls("addRemoteCandidate"), 0);
}

TEST_F(CallPeerConnectionEngineTest, AttachmentsAreRefusedAtOnceWhileAnotherOperationIsInTheHandle) {
    handle->replies["createOffer"] = Reply::hold;
    makeReady(DirectCallKind::video);
    auto offer = watch(engine->createOffer());
    // Both tracks are kept for the second attempt. Since an engine binds itself to one audio track
    // and returns that track's stored result, retrying with the same object is what shows that a
    // busy refusal was not stored.
    const auto microphone = audioTrack();
    const auto camera = videoTrack();
    auto audio = watch(engine->attachLocalAudio(microphone));
    auto video = watch(engine->attachLocalVideo(camera));
    clock.pump();
    expectFailure(*audio, Kind::negotiation, kBusy, QStringLiteral("attachLocalAudio"));
    expectFailure(*video, Kind::negotiation, kBusy, QStringLiteral("attachLocalVideo"));
    EXPECT_EQ(handle->calls("attachLocalAudio") + handle->calls("attachLocalVideo"), 0);

    ASSERT_TRUE(handle->answer("createOffer"));
    clock.pump();
    EXPECT_TRUE(offer->succeeded());
    auto audioAgain = watch(engine->attachLocalAudio(microphone));
    // The pump between the two attachments is needed: each takes the gate, so the video attachment
    // would be refused as busy while the audio one is still in the handle.
    clock.pump();
    auto videoAgain = watch(engine->attachLocalVideo(camera));
    clock.pump();
    EXPECT_TRUE(audioAgain->succeeded()) << "a busy refusal is not the track's attachment";
    EXPECT_TRUE(videoAgain->succeeded());
}

TEST_F(CallPeerConnectionEngineTest, AResultThatArrivesAfterACloseBecomesTheClosedFailure) {
    handle->replies["setRemoteDescription"] = Reply::hold;
    handle->replies["createAnswer"] = Reply::hold;
    makeReady();
    auto remote = watch(engine->setRemoteDescription({CallSessionDescriptionType::offer, "v=0"}));
    engine->close();
    clock.pump();
    // The handle reports a failure after the close has begun. The caller must see closed and not
    // the negotiation failure this answer would give on a live engine, since the close is the
    // reason the operation came to nothing.
    ASSERT_TRUE(handle->answer("setRemoteDescription", false));
    clock.pump();
    expectFailure(*remote, Kind::closed, kClosed);
}

TEST_F(CallPeerConnectionEngineTest, ASuccessThatArrivesAfterACloseIsNotReportedAsOne) {
    // Each row names the operation that is held and the kind of call that allows it. The gated
    // operations, the two attachments and the transceiver preparation are listed separately
    // because each could otherwise report its late success in its own way.
    struct Case {
        const char* name;
        DirectCallKind kind;
        QString heldOperation;
        std::function<std::shared_ptr<Outcome>(CallPeerConnectionEngine&)> run;
    };
    const std::vector<Case> cases = {
        {"gated operation", DirectCallKind::voice, "createAnswer", [](auto& e) { return watch(e.createAnswer()); }},
        {"local audio", DirectCallKind::voice, "attachLocalAudio",
         [](auto& e) { return watch(e.attachLocalAudio(audioTrack())); }},
        {"local video", DirectCallKind::video, "attachLocalVideo",
         [](auto& e) { return watch(e.attachLocalVideo(videoTrack())); }},
        {"video transceiver", DirectCallKind::voice, "prepareVideoTransceiverCapability",
         [](auto& e) { return watch(e.prepareVideoTransceiverCapability()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakePeerConnectionHandle>();
        fake->replies[c.heldOperation] = Reply::hold;
        factory->handles.push_back(fake);
        engine = std::make_shared<CallPeerConnectionEngine>(factory, configuration(c.kind));
        engine->create();
        clock.pump();
        ASSERT_EQ(engine->state(), EngineState::ready);
        auto outcome = c.run(*engine);
        // Called right after the operation, so the close overtakes it. That the handle can still
        // be told to answer afterwards proves the operation had reached it and was not stopped by
        // a precondition.
        engine->close();
        clock.pump();
        ASSERT_TRUE(fake->answer(c.heldOperation, true));
        clock.pump();
        expectFailure(*outcome, Kind::closed, kClosed);
    }
}

// ---- Attachments and preparations ----------------------------------------------------------------

TEST_F(CallPeerConnectionEngineTest, OneLocalAudioAttachmentPerEngine) {
    handle->replies["attachLocalAudio"] = Reply::fail;
    makeReady();
    // Held in a local because the attachment belongs to this track object. Calling audioTrack
    // again would make another object, which the engine may treat as a different track.
    const auto track = audioTrack();
    auto first = watch(engine->attachLocalAudio(track));
    clock.pump();
    expectFailure(*first, Kind::media, kMedia, QStringLiteral("attachLocalAudio"));

    auto same = watch(engine->attachLocalAudio(track));
    auto other = watch(engine->attachLocalAudio(audioTrack(QStringLiteral("mic-2"))));
    clock.pump();
    // The repeated call gets the stored failure object itself. A different track also gets a media
    // failure, but one of its own, and the handle sees neither call: its count stays at 1. A
    // failed attachment thus uses up the engine's one chance.
    EXPECT_EQ(same->failure(), first->failure()) << "the same track gets the kept result, failed or not";
    expectFailure(*other, Kind::media, kMedia, QStringLiteral("attachLocalAudio"));
    EXPECT_NE(other->failure(), first->failure());
    EXPECT_EQ(handle->calls("attachLocalAudio"), 1);

    engine->close();
    clock.pump();
    // Asking again with the attached track returns the earlier media failure even after a close,
    // and not the closed failure. The transceiver preparation differs here: its stored result
    // gives way to closed.
    auto afterClose = watch(engine->attachLocalAudio(track));
    clock.pump();
    EXPECT_EQ(afterClose->failure(), first->failure()) << "the close keeps the attachment's result";
}

TEST_F(CallPeerConnectionEngineTest, InvalidLocalTracksAreRefusedBeforeTheHandleSeesThem) {
    makeReady(DirectCallKind::video);
    struct Case {
        const char* name;
        // A function and not a finished outcome, so that each attachment starts inside its own
        // loop round. Started while the table is being built, they would all overlap.
        std::function<std::shared_ptr<Outcome>()> attach;
        QString operation;
    };
    // Whitespace counts as blank: two spaces and a single tab are refused like a missing track.
    // All of these fail with the media kind under the name of the attachment, and neither
    // attachment is ever called on the handle.
    const std::vector<Case> cases = {
        {"no audio track", [&] { return watch(engine->attachLocalAudio(nullptr)); }, "attachLocalAudio"},
        {"blank audio id", [&] { return watch(engine->attachLocalAudio(audioTrack("  "))); }, "attachLocalAudio"},
        {"disabled camera", [&] { return watch(engine->attachLocalVideo(videoTrack(false))); }, "attachLocalVideo"},
        {"blank camera id", [&] { return watch(engine->attachLocalVideo(videoTrack(true, "\t"))); },
         "attachLocalVideo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = c.attach();
        clock.pump();
        expectFailure(*outcome, Kind::media, kMedia, c.operation);
    }
    EXPECT_EQ(handle->calls("attachLocalAudio") + handle->calls("attachLocalVideo"), 0);
    auto valid = watch(engine->attachLocalAudio(audioTrack()));
    clock.pump();
    EXPECT_TRUE(valid->succeeded()) << "a refused track leaves no attachment behind";
}

TEST_F(CallPeerConnectionEngineTest, LocalVideoNeedsAVideoCallWithoutInitialReception) {
    {
        // The first half shows the kind of call as the reason for the refusal, the second half the
        // earlier reception. They need separate engines because the kind is fixed when the engine
        // is built.
        makeReady(DirectCallKind::voice);
        auto voice = watch(engine->attachLocalVideo(videoTrack()));
        clock.pump();
        expectFailure(*voice, Kind::media, kMedia, QStringLiteral("attachLocalVideo"));
        engine->dispose();
        clock.pump();
    }
    // A new fake, so that the count at the end covers the second engine alone and the closed
    // handle is not handed out again.
    handle = std::make_shared<FakePeerConnectionHandle>();
    makeReady(DirectCallKind::video);
    // The reception requires an attached microphone. Without this step it would be refused itself,
    // and the camera would then be tested against the wrong state.
    engine->attachLocalAudio(audioTrack());
    clock.pump();
    auto reception = watch(engine->prepareInitialVideoReception(true));
    clock.pump();
    ASSERT_TRUE(reception->succeeded());
    auto afterReception = watch(engine->attachLocalVideo(videoTrack()));
    clock.pump();
    expectFailure(*afterReception, Kind::media, kMedia, QStringLiteral("attachLocalVideo"));
    EXPECT_EQ(handle->calls("attachLocalVideo"), 0);
}

TEST_F(CallPeerConnectionEngineTest, InitialVideoReceptionPreconditionsAndItsOneRun) {
    // The scripted name includes the argument, so this failure applies to the call with false
    // alone. A later run with true would succeed, which makes it visible if the engine ran the
    // preparation again.
    handle->replies["prepareInitialVideoReception(false)"] = Reply::fail;
    makeReady(DirectCallKind::video);
    const QString operation = QStringLiteral("prepareInitialVideoReception");
    // Refused because no microphone is attached yet. This refusal has the media kind and is not
    // stored: the call after the attachment reaches the handle and fails there with the
    // negotiation kind.
    auto beforeAudio = watch(engine->prepareInitialVideoReception(false));
    clock.pump();
    expectFailure(*beforeAudio, Kind::media, kMedia, operation);

    engine->attachLocalAudio(audioTrack());
    clock.pump();
    auto first = watch(engine->prepareInitialVideoReception(false));
    clock.pump();
    expectFailure(*first, Kind::negotiation, kOperationFailed, operation);
    // Asks with the other argument on purpose. The engine returns the result of the first run and
    // ignores the new argument, so the two counts below add up to 1.
    auto again = watch(engine->prepareInitialVideoReception(true));
    clock.pump();
    EXPECT_EQ(again->failure(), first->failure()) << "later calls get the first result, also a failed one";
    EXPECT_EQ(handle->calls("prepareInitialVideoReception(false)") + handle->calls("prepareInitialVideoReception(true)"),
              1);
}

TEST_F(CallPeerConnectionEngineTest, InitialVideoReceptionIsRefusedAfterACameraAndInAVoiceCall) {
    makeReady(DirectCallKind::video);
    engine->attachLocalAudio(audioTrack());
    clock.pump();
    // The camera goes first here, the mirror image of the earlier test. Attaching a camera and
    // preparing the initial reception exclude each other, whichever comes first.
    engine->attachLocalVideo(videoTrack());
    clock.pump();
    auto afterCamera = watch(engine->prepareInitialVideoReception(true));
    clock.pump();
    expectFailure(*afterCamera, Kind::media, kMedia, QStringLiteral("prepareInitialVideoReception"));
    engine->dispose();
    clock.pump();

    handle = std::make_shared<FakePeerConnectionHandle>();
    makeReady(DirectCallKind::voice);
    engine->attachLocalAudio(audioTrack());
    clock.pump();
    auto voice = watch(engine->prepareInitialVideoReception(true));
    clock.pump();
    expectFailure(*voice, Kind::media, kMedia, QStringLiteral("prepareInitialVideoReception"));
}

TEST_F(CallPeerConnectionEngineTest, ABusyGateIsNotKeptAsTheInitialReceptionResult) {
    handle->replies["attachLocalAudio"] = Reply::hold;
    makeReady(DirectCallKind::video);
    engine->attachLocalAudio(audioTrack());
    // Set after the attachment was started, so the attachment can settle while the later offer is
    // held. This leaves the microphone in place and the gate taken, which makes the gate the sole
    // reason for the refusal below.
    handle->replies["createOffer"] = Reply::hold;
    // The attachment is stored at once; hold the gate with another operation after it settles.
    ASSERT_TRUE(handle->answer("attachLocalAudio"));
    clock.pump();
    auto offer = watch(engine->createOffer());
    auto busy = watch(engine->prepareInitialVideoReception(true));
    clock.pump();
    expectFailure(*busy, Kind::negotiation, kBusy, QStringLiteral("prepareInitialVideoReception"));
    ASSERT_TRUE(handle->answer("createOffer"));
    clock.pump();
    // Would return the stored result if the busy refusal had been kept as the one run. It
    // succeeds, and the handle's count of 1 shows that the refused attempt never arrived there.
    auto retried = watch(engine->prepareInitialVideoReception(true));
    clock.pump();
    EXPECT_TRUE(retried->succeeded());
    EXPECT_EQ(handle->calls("prepareInitialVideoReception(true)"), 1);
}

TEST_F(CallPeerConnectionEngineTest, VideoTransceiverPreparationRetriesAFailureAndKeepsASuccess) {
    handle->replies["prepareVideoTransceiverCapability"] = Reply::fail;
    makeReady(DirectCallKind::voice);
    const QString operation = QStringLiteral("prepareVideoTransceiverCapability");
    // A failure here is not stored, unlike that of the audio attachment or the initial reception.
    // Once a run succeeds, its result is kept and the handle is not asked again.
    auto failed = watch(engine->prepareVideoTransceiverCapability());
    clock.pump();
    expectFailure(*failed, Kind::media, kMedia, operation);

    handle->replies[operation] = Reply::succeed;
    auto succeeded = watch(engine->prepareVideoTransceiverCapability());
    clock.pump();
    EXPECT_TRUE(succeeded->succeeded());
    auto later = engine->prepareVideoTransceiverCapability();
    EXPECT_TRUE(later.isCompleted() && !later.hasError());
    // One failed run and one successful run make 2. The third request was answered from the stored
    // success, without a pump and without touching the handle.
    EXPECT_EQ(handle->calls(operation), 2);

    // Through the media switching's narrow view too.
    CallPeerConnectionMediaPreOfferPeer peer(engine);
    EXPECT_TRUE(peer.prepareVideoTransceiverCapability().isCompleted());
    EXPECT_EQ(handle->calls(operation), 2);

    engine->close();
    clock.pump();
    auto afterClose = watch(engine->prepareVideoTransceiverCapability());
    clock.pump();
    // The stored success does not survive the close: the transceiver belonged to a handle that no
    // longer exists, so reporting it as prepared would mislead the caller.
    expectFailure(*afterClose, Kind::closed, kClosed);
}

TEST_F(CallPeerConnectionEngineTest, VideoTransceiverPreparationNeedsAVoiceBasedCall) {
    // A video call is refused without a call on the handle. It is the opposite condition to
    // attaching a local camera, which needs a video call.
    makeReady(DirectCallKind::video);
    auto outcome = watch(engine->prepareVideoTransceiverCapability());
    clock.pump();
    expectFailure(*outcome, Kind::media, kMedia, QStringLiteral("prepareVideoTransceiverCapability"));
    EXPECT_EQ(handle->calls("prepareVideoTransceiverCapability"), 0);
}

TEST_F(CallPeerConnectionEngineTest, TheIncomingBindingExpectationIsRefusedOutsideAReadyVoiceCall) {
    // Runs the future and reduces its error to kind and message, so that one EXPECT_EQ covers
    // both. These failures have their own type, CallPeerVideoMediaBindingFailure, so expectFailure
    // cannot be used for them.
    auto failureOf = [this](const async::Future<std::shared_ptr<CallPeerVideoMediaBinding>>& future) {
        auto outcome = watch(future);
        clock.pump();
        EXPECT_TRUE(outcome->done);
        try {
            // Rethrown to reach the typed failure. With no error nothing is thrown, and control
            // falls through to the same ADD_FAILURE as an error of another type.
            if (outcome->error) std::rethrow_exception(outcome->error);
        } catch (const CallPeerVideoMediaBindingFailure& failure) {
            EXPECT_EQ(failure.operation(), QStringLiteral("armIncomingVideoMediaBindingExpectation"));
            return std::make_pair(failure.kind(), failure.message());
        } catch (...) {
        }
        ADD_FAILURE() << "not a binding failure";
        // The lambda has to return a pair on every path. The empty message matches neither
        // expected text, so the comparison fails as well and names the place of the call.
        return std::make_pair(CallPeerVideoMediaBindingFailureKind::nativeOperation, QString());
    };
    build(DirectCallKind::voice);
    EXPECT_EQ(failureOf(engine->armIncomingVideoMediaBindingExpectation()),
              std::make_pair(CallPeerVideoMediaBindingFailureKind::unavailable,
                             QStringLiteral("Video media binding is unavailable.")));
    engine->create();
    clock.pump();
    CallPeerConnectionMediaPreAnswerPeer peer(engine);
    auto armed = watch(peer.armIncomingVideoMediaBindingExpectation());
    clock.pump();
    EXPECT_TRUE(armed->succeeded());
    // Passed through to the handle while the engine is ready. After the close the same call does
    // nothing, so the count stays at 1 there.
    peer.invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure();
    EXPECT_EQ(handle->calls("invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure"), 1);
    engine->close();
    clock.pump();
    EXPECT_EQ(failureOf(engine->armIncomingVideoMediaBindingExpectation()),
              std::make_pair(CallPeerVideoMediaBindingFailureKind::closed,
                             QStringLiteral("Video media binding is closed.")));
    peer.invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure();
    EXPECT_EQ(handle->calls("invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure"), 1);

    // A fresh fake starts with a count of zero, so the last check speaks for the video call alone.
    // The arm call made on the first handle would otherwise be included.
    handle = std::make_shared<FakePeerConnectionHandle>();
    makeReady(DirectCallKind::video);
    EXPECT_EQ(failureOf(engine->armIncomingVideoMediaBindingExpectation()),
              std::make_pair(CallPeerVideoMediaBindingFailureKind::unavailable,
                             QStringLiteral("Video media binding is unavailable.")))
        << "a video-based call has its video from the start";
    EXPECT_EQ(handle->calls("armIncomingVideoMediaBindingExpectation"), 0);
}

// ---- Events and queries --------------------------------------------------------------------------

TEST_F(CallPeerConnectionEngineTest, HandleEventsArePublishedWhileReadyAndStreamEndsBecomeFailures) {
    makeReady(DirectCallKind::video);
    Recorder<CallPeerRemoteAudioTrackEvent> audio(engine->remoteAudioTracks());
    Recorder<CallPeerRemoteVideoTrackEvent> video(engine->remoteVideoTracks());
    Recorder<CallPeerConnectionTransportState> states(engine->connectionStates());
    const auto media = remoteMedia();

    // Events on three streams are queued before a single pump. Each has to arrive on the engine's
    // matching stream, with no mixing and no loss.
    handle->audio->controller.add({});
    handle->video->controller.add({media});
    handle->states->controller.add(CallPeerConnectionTransportState::connected);
    // The handle's state stream ends while the engine is ready. Listeners get the value first and
    // then a failure named connectionState, because losing the source of state changes is an error
    // in itself as long as the call runs.
    handle->states->controller.close();
    // The handle's raw error must not appear on the engine's stream. It is replaced by the media
    // failure with the operation remoteAudio.
    handle->audio->controller.addError(std::make_exception_ptr(testing::HandleError()));
    clock.pump();

    EXPECT_EQ(audio.values.size(), 1u);
    ASSERT_EQ(video.values.size(), 1u);
    EXPECT_EQ(video.values[0].media, media);
    EXPECT_EQ(engine->currentRemoteVideoMedia(), media);
    EXPECT_EQ(states.values, std::vector{CallPeerConnectionTransportState::connected});
    ASSERT_EQ(states.errors.size(), 1u);
    // Wraps the stream error as a finished outcome, so that it goes through the same check of
    // kind, message and operation as a failed future.
    expectFailure(Outcome{true, states.errors[0]}, Kind::negotiation, kOperationFailed,
                  QStringLiteral("connectionState"));
    ASSERT_EQ(audio.errors.size(), 1u);
    expectFailure(Outcome{true, audio.errors[0]}, Kind::media, kMedia, QStringLiteral("remoteAudio"));
    EXPECT_FALSE(states.done) << "the engine's stream stays open until the engine closes";

    // A plain end, without an error, of the video stream counts as a failure too, here with the
    // media kind. The state stream reports its own end with the negotiation kind.
    handle->video->controller.close();
    clock.pump();
    ASSERT_EQ(video.errors.size(), 1u);
    expectFailure(Outcome{true, video.errors[0]}, Kind::media, kMedia, QStringLiteral("remoteVideo"));
}

TEST_F(CallPeerConnectionEngineTest, AStateStreamEndAfterACloseIsSilent) {
    // Holding the handle's close keeps the engine in the middle of its own close while the stream
    // still emits. Otherwise the close could finish first and the events would prove nothing.
    handle->replies["close"] = Reply::hold;
    makeReady(DirectCallKind::voice);
    Recorder<CallPeerConnectionTransportState> states(engine->connectionStates());
    engine->close();
    // A last state and the stream's end, both after the close was requested. Neither reaches the
    // recorder: the end of a stream is a failure on a ready engine but an expected effect during a
    // close.
    handle->states->controller.add(CallPeerConnectionTransportState::closed);
    handle->states->controller.close();
    clock.pump();
    ASSERT_TRUE(handle->answer("close"));
    clock.pump();
    EXPECT_TRUE(states.values.empty());
    EXPECT_TRUE(states.errors.empty());
    EXPECT_TRUE(states.done);
}

TEST_F(CallPeerConnectionEngineTest, AVoiceBasedEngineHasNoRemoteVideoSubscription) {
    makeReady(DirectCallKind::voice);
    // Listener counts are read straight from the fake. A voice call listens to audio and
    // connection state and leaves the video stream without a listener.
    EXPECT_EQ(handle->video->listeners, 0);
    EXPECT_EQ(handle->audio->listeners, 1);
    EXPECT_EQ(handle->states->listeners, 1);
}

TEST_F(CallPeerConnectionEngineTest, LocalIceEventsPassOnlyUnderTheCreationThatMadeTheHandle) {
    // The first creation fails, but the factory was already given an ICE callback for it. That
    // gives the test a callback of a dead attempt next to the one of the running attempt.
    factory->reply = Reply::fail;
    build();
    Recorder<CallLocalIceEventPtr> ice(engine->localIceEvents());
    engine->create();
    clock.pump();
    ASSERT_EQ(engine->state(), EngineState::failed);
    factory->reply = Reply::hold;
    engine->create();
    ASSERT_EQ(factory->iceCallbacks.size(), 2u);
    // A callback belongs to the creation it was made for. Index 0 is the failed attempt and index
    // 1 the attempt that goes on to deliver the handle.
    const auto stale = factory->iceCallbacks[0];
    const auto& callback = factory->iceCallbacks[1];
    const auto candidate =
        std::make_shared<CallLocalIceCandidateEvent>(CallIceCandidate("candidate:1 1 udp 1 203.0.113.1 3478 typ relay", "0", 0));
    // Five deliveries are made and two pass. This one comes before ready and is dropped, the next
    // passes, the stale one is dropped, the gathering-complete event passes, and the one after the
    // close is dropped.
    callback(candidate);  // not ready yet
    ASSERT_TRUE(factory->answer());
    clock.pump();
    callback(candidate);
    stale(candidate);  // the failed attempt's connection
    callback(CallLocalIceGatheringCompleteEvent::instance());
    engine->close();
    callback(candidate);
    clock.pump();
    ASSERT_EQ(ice.values.size(), 2u);
    EXPECT_EQ(ice.values[0], candidate);
    EXPECT_EQ(ice.values[1], CallLocalIceGatheringCompleteEvent::instance());
}

TEST_F(CallPeerConnectionEngineTest, InboundMediaIsAnsweredOnlyForTheHandleItWasAskedOf) {
    handle->replies["readInboundMedia"] = Reply::hold;
    handle->inboundMedia = true;
    makeReady();
    // Two layers with different meanings: the outer one says whether the callback ran at all, the
    // inner one is the engine's answer, where none means that nothing is known. With a single
    // optional, "not answered yet" and "answered none" would look alike.
    std::optional<std::optional<bool>> answered;
    engine->readInboundMedia().then([&](const std::optional<bool>& value) { answered = value; });
    ASSERT_TRUE(handle->answer("readInboundMedia"));
    clock.pump();
    EXPECT_EQ(answered, std::optional<std::optional<bool>>(true));

    answered.reset();
    engine->readInboundMedia().then([&](const std::optional<bool>& value) { answered = value; });
    // The question is already in the handle when the close starts. The handle still answers true,
    // but the handle is no longer the engine's, so the caller gets none instead of a stale
    // reading.
    engine->close();
    clock.pump();
    ASSERT_TRUE(handle->answer("readInboundMedia"));
    clock.pump();
    ASSERT_TRUE(answered.has_value());
    EXPECT_FALSE(answered->has_value()) << "statistics after a close answer none";
}

TEST_F(CallPeerConnectionEngineTest, TheSenderSelectionIsNarrowedToTheCurrentToken) {
    makeReady(DirectCallKind::video);
    const auto token = engine->currentHandleToken();
    auto owner = detail::ExactVideoSenderMutationOwner::create(nullptr, nullptr, [] { return true; },
                                                                CallPeerLocalVideoSenderMutationOrigin::initialVideoSender,
                                                                {});
    // The capability is tied to the token of the handle it was made for, and the engine compares
    // that token with its current one. Binding comes before the capability is read.
    owner->bindLifetime(token);
    ASSERT_NE(owner->capability(), nullptr);
    handle->selection = CallPeerLocalVideoSenderMutationSelection::ready(owner->capability());
    EXPECT_EQ(engine->currentLocalVideoSenderMutation().capability(), owner->capability());

    auto stranger = detail::ExactVideoSenderMutationOwner::create(
        nullptr, nullptr, [] { return true; }, CallPeerLocalVideoSenderMutationOrigin::initialVideoSender, {});
    // Bound to a token that no engine issued. The handle offers this capability as ready, yet the
    // engine answers notReady because the tokens differ.
    stranger->bindLifetime(std::make_shared<CallPeerHandleLifetimeToken>());
    handle->selection = CallPeerLocalVideoSenderMutationSelection::ready(stranger->capability());
    EXPECT_EQ(engine->currentLocalVideoSenderMutation().kind(), CallPeerLocalVideoSenderMutationSelectionKind::notReady);

    // A conflict carries no capability and so no token to compare. It is passed on unchanged and
    // must not be turned into notReady, as the two kinds mean different things to the caller.
    handle->selection = CallPeerLocalVideoSenderMutationSelection::conflict();
    EXPECT_EQ(engine->currentLocalVideoSenderMutation().kind(), CallPeerLocalVideoSenderMutationSelectionKind::conflict);

    // Held separately, since the check needs the capability after its owner was disposed. It still
    // refers to the current token but is no longer valid, and the engine has to test both.
    const auto disposedCapability = owner->capability();
    owner->dispose();
    clock.pump();
    ASSERT_FALSE(disposedCapability->isValid());
    handle->selection = CallPeerLocalVideoSenderMutationSelection::ready(disposedCapability);
    EXPECT_EQ(engine->currentLocalVideoSenderMutation().kind(), CallPeerLocalVideoSenderMutationSelectionKind::notReady)
        << "the current token alone is not enough";
    stranger->dispose();
    clock.pump();
}

TEST_F(CallPeerConnectionEngineTest, TheVideoBindingAndSenderAreNoneOnceTheHandleHasClosed) {
    handle->binding = std::make_shared<testing::NoBinding>();
    handle->sender = std::make_shared<CallPeerConnectionSenderReference>();
    handle->transceiver = std::make_shared<CallPeerConnectionTransceiverReference>();
    makeReady();
    handle->closed = true;  // closed from below while the engine is still ready
    EXPECT_EQ(engine->currentVideoMediaBinding(), nullptr);
    EXPECT_EQ(engine->currentVideoSender(), nullptr);
    // The transceiver is still reported although the handle is closed, unlike the binding and the
    // sender. The three queries do not share one rule, so bringing them into line would change
    // what callers see.
    EXPECT_EQ(engine->currentVideoTransceiver(), handle->transceiver);
    CallPeerConnectionMediaPreAnswerPeer peer(engine);
    EXPECT_EQ(peer.currentVideoMediaBinding(), nullptr);
}

TEST(CallPeerConnectionValuesTest, CredentialsAndCandidatesNeverReachATextForm) {
    const auto config = configuration(DirectCallKind::video);
    std::ostringstream printed;
    PrintTo(config, &printed);
    QString logged;
    QDebug(&logged) << config;
    // Covers the three ways the value can end up as text: its own toString, GoogleTest's printer,
    // which runs when a comparison fails, and Qt's debug stream. The trim removes the space that
    // QDebug puts after a streamed value.
    for (const QString& text : {config.toString(), QString::fromStdString(printed.str()), logged.trimmed()}) {
        EXPECT_EQ(text, QStringLiteral("CallRelayPeerConnectionConfiguration(<redacted>)"));
    }
    const CallLocalIceCandidateEvent event(CallIceCandidate("candidate:1 1 udp 1 203.0.113.1 3478 typ relay", "0", 0));
    EXPECT_EQ(event.toString(), QStringLiteral("CallLocalIceCandidateEvent(<redacted>)"));
    // An empty candidate is refused when it is constructed, so the engine and the handle do not
    // have to deal with one.
    EXPECT_THROW(CallIceCandidate("", std::nullopt, std::nullopt), formatting::ArgumentError);
}

// ---- Remote source resolution --------------------------------------------------------------------

class RemoteSourceResolverTest : public CallPeerConnectionEngineTest {
protected:
    // Needs a ready engine, because the capability is bound to the current token. The origin
    // initialVideoSender is what leads the resolver to the engine's published remote media; an
    // ordinary binding leads it to the exact track.
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> bootstrapCapability() {
        auto owner = detail::ExactVideoSenderMutationOwner::create(
            nullptr, nullptr, [] { return true; }, CallPeerLocalVideoSenderMutationOrigin::initialVideoSender, {});
        owner->bindLifetime(engine->currentHandleToken());
        // Keeps the owner alive for the rest of the test, so that TearDown can dispose it. Each
        // call makes a separate owner, so two capabilities from one test share a token and nothing
        // else.
        owners.push_back(owner);
        return owner->capability();
    }

    // The observation's result once the pending work ran; none while it is still open.
    std::optional<std::optional<CallRemoteVideoSource>> resultOf(const std::shared_ptr<RemoteObservation>& observation) {
        // The outer optional stays empty while the observation is open; an inner none means that
        // it ended without a source. The storage is shared because an observation may settle after
        // this function has returned.
        auto result = std::make_shared<std::optional<std::optional<CallRemoteVideoSource>>>();
        observation->result().then([result](const std::optional<CallRemoteVideoSource>& source) { *result = source; });
        clock.pump();
        return *result;
    }

    void TearDown() override {
        // Owners are disposed and the clock is pumped before the base class takes down the engine,
        // so their cleanup runs while the engine and its handle still exist.
        for (const auto& owner : owners) owner->dispose();
        clock.pump();
        CallPeerConnectionEngineTest::TearDown();
    }

    std::vector<detail::ExactVideoSenderMutationOwnerPtr> owners;
};

TEST_F(RemoteSourceResolverTest, ACapabilityOfAnOlderHandleStopsTheApplication) {
    makeReady(DirectCallKind::video);
    const auto capability = bootstrapCapability();
    CallPeerEnginePhysicalApplicationRemoteSourceResolver resolver(engine);
    engine->close();
    clock.pump();
    try {
        // The capability was valid when it was made, but the close invalidated its token. The
        // resolver throws at once instead of returning an observation that could not settle on a
        // source.
        resolver.arm(capability);
        ADD_FAILURE() << "no stop";
    } catch (const ApplicationStopped& stopped) {
        // Needs a catch block because the exception's content matters: an outdated handle stops
        // the application without counting as a failure.
        EXPECT_FALSE(stopped.failure());
    }
}

TEST_F(RemoteSourceResolverTest, TheBootstrapSourceIsImmediateOncePublishedAndPendingBefore) {
    makeReady(DirectCallKind::video);
    CallPeerEnginePhysicalApplicationRemoteSourceResolver resolver(engine);
    auto pending = resolver.arm(bootstrapCapability());
    // A second observation is opened before any media is there. One published event has to settle
    // both, so one observation must not use up the event for the other.
    auto ending = resolver.arm(bootstrapCapability());
    EXPECT_FALSE(pending->isDone());
    EXPECT_EQ(resultOf(pending), std::nullopt);

    const auto media = remoteMedia();
    handle->video->controller.add({media});
    clock.pump();
    auto resolved = resultOf(pending);
    ASSERT_TRUE(resolved && *resolved);
    EXPECT_EQ((*resolved)->kind(), CallRemoteVideoSourceKind::legacyStream);
    EXPECT_EQ((*resolved)->media(), media);

    auto immediate = resolver.arm(bootstrapCapability());
    // Checked before a pump: once the engine holds remote media, the observation is settled when
    // arm returns and does not wait for a next event that might never come.
    EXPECT_TRUE(immediate->isDone());
    EXPECT_EQ((*resultOf(immediate))->media(), media);

    EXPECT_EQ((*resultOf(ending))->media(), media);
}

TEST_F(RemoteSourceResolverTest, APendingBootstrapObservationTakesTheEnginesCurrentMediaOnly) {
    makeReady(DirectCallKind::video);
    CallPeerEnginePhysicalApplicationRemoteSourceResolver resolver(engine);
    auto pending = resolver.arm(bootstrapCapability());
    const auto older = remoteMedia(QStringLiteral("older"));
    const auto newer = remoteMedia(QStringLiteral("newer"));
    // Both events are queued before the pump. When the observation hears of the older media, the
    // engine's current media is already the newer one, so the observation passes over the first
    // event and settles on the second.
    handle->video->controller.add({older});
    handle->video->controller.add({newer});
    clock.pump();
    const auto resolved = resultOf(pending);
    ASSERT_TRUE(resolved && *resolved);
    EXPECT_EQ((*resolved)->media(), newer) << "an event the engine has already replaced is ignored";
}

TEST_F(RemoteSourceResolverTest, APendingBootstrapObservationEndsWithNoneWhenTheEngineCloses) {
    makeReady(DirectCallKind::video);
    CallPeerEnginePhysicalApplicationRemoteSourceResolver resolver(engine);
    auto pending = resolver.arm(bootstrapCapability());
    engine->close();
    clock.pump();
    const auto result = resultOf(pending);
    // The observation has ended, as the outer optional shows, but with no source. Without this
    // rule whoever waits for the remote video would wait forever on a closed engine.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

TEST_F(RemoteSourceResolverTest, AnOrdinaryBindingIsTheSourceOnlyWhileItIsTheEnginesBinding) {
    makeReady(DirectCallKind::voice);
    auto receiverTrack = std::make_shared<quorvel::MediaStreamTrackNative>(
        "remote-video", "remote", "video", true, "peer", quorvel::EncodableMap{});
    auto receiver = std::make_shared<quorvel::RTCRtpReceiverNative>("receiver-1", receiverTrack);
    auto sender = std::make_shared<quorvel::RTCRtpSenderNative>("pc-1", "sender-1", nullptr);
    auto transceiver = std::make_shared<quorvel::RTCRtpTransceiverNative>("pc-1", "t-1", "1", sender, receiver);
    auto binding = QuorvelCallPeerVideoMediaBinding::create(CallPeerVideoMediaDirection::sendRecv, [] { return true; },
                                                            CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver,
                                                            receiver, receiverTrack, sender, transceiver);
    // Binds the capability to the engine's current token. The token check then passes, and the
    // refusal below can come from the binding alone.
    binding->mutationOwner()->bindLifetime(engine->currentHandleToken());
    const auto capability = binding->localVideoSenderMutation();
    ASSERT_NE(capability, nullptr);
    CallPeerEnginePhysicalApplicationRemoteSourceResolver resolver(engine);

    // The capability is current, but the engine does not report this binding yet, so arming it is
    // refused. Once the handle offers the same binding object, the same capability resolves.
    EXPECT_THROW(resolver.arm(capability), ApplicationStopped) << "not the engine's binding";
    handle->binding = binding;
    auto observation = resolver.arm(capability);
    auto source = resultOf(observation);
    ASSERT_TRUE(source && *source);
    // An ordinary binding yields the exact track, and the source carries the binding object
    // itself, so a later change of binding can be recognised by identity.
    EXPECT_EQ((*source)->kind(), CallRemoteVideoSourceKind::exactTrack);
    EXPECT_EQ((*source)->binding(), binding);
    // Lets the binding release its sender mutation and run the resulting work before the fixture
    // is taken down.
    binding->invalidate();
    clock.pump();
}

TEST(RemoteObservationTest, SettlesOnceAndLetsGoOfItsSubscription) {
    async::FakeClock clock;
    async::StreamController<int> events;
    auto observation = RemoteObservation::pending();
    // Hands the subscription to the observation, which has to keep it until it settles. A
    // subscription dropped here would end at once and the observation would miss its event.
    observation->install(events.stream().listen([](int) {}));
    EXPECT_TRUE(events.hasListener());
    observation->resolve(std::nullopt);
    EXPECT_FALSE(events.hasListener()) << "settling cancels the kept subscription";
    // The second settlement offers a real source after a none. It must change nothing, since a
    // caller may already have acted on the first result.
    observation->resolve(CallRemoteVideoSource::legacyStream(remoteMedia()));
    std::optional<std::optional<CallRemoteVideoSource>> result;
    observation->result().then([&](const std::optional<CallRemoteVideoSource>& source) { result = source; });
    clock.pump();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value()) << "the first settlement wins";

    // A subscription can arrive after the observation has settled, for instance when the event
    // fires while it is still being set up. It has to be cancelled immediately, or it would keep
    // listening with nobody left to cancel it.
    observation->install(events.stream().listen([](int) {}));
    EXPECT_FALSE(events.hasListener()) << "a subscription handed to a settled observation is cancelled at once";
}

TEST(CallRemoteVideoSourceTest, SourcesAreTheSameByMediaIdentityOrByBindingObject) {
    const auto media = remoteMedia();
    const auto twin = remoteMedia();  // another object, the same identity
    const auto other = remoteMedia(QStringLiteral("another"));
    const auto binding = std::make_shared<testing::NoBinding>();
    // Stream sources compare by the identity text of their media, so two objects with the same
    // stream and track ids count as one source.
    EXPECT_TRUE(CallRemoteVideoSource::legacyStream(media).same(CallRemoteVideoSource::legacyStream(twin)));
    EXPECT_FALSE(CallRemoteVideoSource::legacyStream(media).same(CallRemoteVideoSource::legacyStream(other)));
    EXPECT_TRUE(CallRemoteVideoSource::exactTrack(binding).same(CallRemoteVideoSource::exactTrack(binding)));
    // Bindings compare by object: two bindings of the same type are different sources, since each
    // stands for its own transceiver setup.
    EXPECT_FALSE(CallRemoteVideoSource::exactTrack(binding).same(
        CallRemoteVideoSource::exactTrack(std::make_shared<testing::NoBinding>())));
    // Sources of different kinds are never the same, so a switch from the published stream to an
    // exact track always registers as a change.
    EXPECT_FALSE(CallRemoteVideoSource::legacyStream(media).same(CallRemoteVideoSource::exactTrack(binding)));
}

}  // namespace
}  // namespace trivalo::calls
