#include "features/calls/data/quorvel_call_peer_connection_factory.h"

#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/call_transport_stats_report.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "quorvel/quorvel_test_support.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace trivalo::calls {
namespace {

using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::EncodableValue;
using quorvel::Outcome;
using Reply = quorvel::FakeQuorvelEngine::Reply;

CallTurnCredentials credentials() {
    return CallTurnCredentials({QStringLiteral("turn:relay.example:3478?transport=udp"),
                                QStringLiteral("turns:relay.example:5349")},
                               QStringLiteral("1766200000:user"), QStringLiteral("c2VjcmV0"),
                               QStringLiteral("2026-12-19T20:00:00.000Z"));
}

template <typename T>
QCoro::Task<T> awaited(async::Future<T> future) {
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}

// The failure's text, whatever layer raised it.
QString textOf(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const CallPeerVideoMediaBindingFailure& failure) {
        return failure.toString();
    } catch (const Exception& failure) {
        return failure.message();
    } catch (...) {
    }
    return QStringLiteral("other");
}

EncodableMap streamMap(const QString& id, const QString& ownerTag, EncodableList videoTracks,
                       EncodableList audioTracks = {}) {
    return EncodableMap{{"streamId", id}, {"ownerTag", ownerTag}, {"audioTracks", audioTracks}, {"videoTracks", videoTracks}};
}

// A remote track event: the track, its one stream (none when `streams` is given empty) and the
// transceiver whose receiver received it.
EncodableMap trackEvent(const QString& trackId, const QString& kind, std::optional<EncodableList> streams = std::nullopt,
                        const QString& transceiverId = QStringLiteral("x1")) {
    const EncodableMap track = quorvel::trackMap(trackId, kind);
    EncodableMap transceiver = quorvel::transceiverMap(transceiverId, "recvonly");
    transceiver.insert("receiver", quorvel::receiverMap(transceiverId + "-r", track));
    return EncodableMap{
        {"event", "onTrack"},
        {"streams", streams.value_or(EncodableList{streamMap("rs", "pc1", EncodableList{quorvel::trackMap(trackId, kind)})})},
        {"transceiver", transceiver},
        {"receiver", quorvel::receiverMap(transceiverId + "-r", track)},
        {"track", track}};
}

struct StreamLog {
    QStringList events;
    async::ScopedSubscription audio;
    async::ScopedSubscription video;
    async::ScopedSubscription states;
};

class QuorvelCallPeerConnectionHandleTest : public quorvel::QuorvelTest {
protected:
    void TearDown() override {
        if (handle && !handle->isClosed()) {
            run(awaited(handle->close()));
        }
        handle.reset();
        clock.pump();
    }

    // A new handle on a connection of its own; the previous one is closed first.
    void create(DirectCallKind kind) {
        if (handle && !handle->isClosed()) {
            run(awaited(handle->close()));
        }
        handle.reset();
        streams = {};
        clock.pump();
        connectionId = QStringLiteral("pc%1").arg(++connections);
        engine.script(QStringLiteral("createPeerConnection"),
                      Reply::success(EncodableMap{{"peerConnectionId", connectionId}}));
        QuorvelCallPeerConnectionFactory factory;
        auto outcome = run(awaited(factory.create(CallRelayPeerConnectionConfiguration(credentials(), kind),
                                                  [this](const CallLocalIceEventPtr& event) { ice.push_back(event); })));
        ASSERT_TRUE(outcome->value) << textOf(outcome->error).toStdString();
        handle = std::dynamic_pointer_cast<QuorvelCallPeerConnectionHandle>(*outcome->value);
        outcome->value.reset();
        ASSERT_TRUE(handle);
        engine.clearRequests();
    }

    void raise(const EncodableMap& event) {
        EXPECT_TRUE(engine.emitEvent(QStringLiteral("Quorvel/peerConnectionEvent") + connectionId, event));
    }

    // Every remote track, remote video and transport state event, and their errors and ends, as lines.
    void listen() {
        auto& log = streams.events;
        streams.audio = handle->remoteAudioTracks().listen([&log](const CallPeerRemoteAudioTrackEvent&) { log << "audio"; },
                                                           [&log](std::exception_ptr e) { log << "audio error " + textOf(e); },
                                                           [&log] { log << "audio done"; });
        streams.video = handle->remoteVideoTracks().listen(
            [&log](const CallPeerRemoteVideoTrackEvent& event) { log << "video " + event.media->identity(); },
            [&log](std::exception_ptr e) { log << "video error " + textOf(e); }, [&log] { log << "video done"; });
        streams.states = handle->connectionStates().listen(
            [&log](CallPeerConnectionTransportState state) { log << "state " + toName(state); },
            [&log](std::exception_ptr e) { log << "state error " + textOf(e); }, [&log] { log << "state done"; });
    }

    QStringList takeEvents() {
        clock.pump();
        return std::exchange(streams.events, {});
    }

    // A bootstrap channel whose release the engine holds, so that a close stays at its first wait
    // with the connection still reporting events.
    void holdCloseAtTheBootstrapChannel() {
        engine.script(QStringLiteral("createDataChannel"), Reply::success(EncodableMap{{"id", 0}, {"quorvelId", "dc1"}}));
        settle(handle->ensureTransportBootstrap());
        engine.script(QStringLiteral("dataChannelClose"), Reply::held());
    }

    template <typename T>
    std::shared_ptr<Outcome<T>> settle(async::Future<T> future) {
        return run(awaited(std::move(future)));
    }

    std::shared_ptr<QuorvelCallLocalAudioTrack> audioTrack(const QString& id = QStringLiteral("mic")) {
        return std::make_shared<QuorvelCallLocalAudioTrack>(
            std::make_shared<quorvel::MediaStreamTrackNative>(id, id, QStringLiteral("audio"), true,
                                                              quorvel::localOwnerTag, EncodableMap{}),
            std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("ls"), quorvel::localOwnerTag));
    }

    std::shared_ptr<QuorvelCallLocalVideoTrack> videoTrack(const QString& id = QStringLiteral("cam")) {
        return std::make_shared<QuorvelCallLocalVideoTrack>(
            std::make_shared<quorvel::MediaStreamTrackNative>(id, id, QStringLiteral("video"), true,
                                                              quorvel::localOwnerTag, EncodableMap{}),
            std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("lv"), quorvel::localOwnerTag));
    }

    std::shared_ptr<QuorvelCallPeerConnectionHandle> handle;
    QString connectionId;
    int connections = 0;
    std::vector<CallLocalIceEventPtr> ice;
    StreamLog streams;
};

// ---- creation ----

TEST_F(QuorvelCallPeerConnectionHandleTest, TheConfigurationNamesOnlyTheCallsRelaysAndTheRelayPolicy) {
    const EncodableMap expected{
        {"iceServers",
         EncodableList{EncodableMap{{"urls", EncodableList{"turn:relay.example:3478?transport=udp", "turns:relay.example:5349"}},
                                    {"username", "1766200000:user"},
                                    {"credential", "c2VjcmV0"}}}},
        {"iceTransportPolicy", "relay"}};
    const CallRelayPeerConnectionConfiguration configuration(credentials(), DirectCallKind::voice);
    EXPECT_EQ(QuorvelCallPeerConnectionFactory::configurationMap(configuration), expected);

    // The default native creation sends the map alone, so the binding's default constraints apply.
    create(DirectCallKind::voice);
    engine.script(QStringLiteral("createPeerConnection"), Reply::success(EncodableMap{{"peerConnectionId", "other"}}));
    QuorvelCallPeerConnectionFactory factory;
    auto second = settle(factory.create(configuration, [](const CallLocalIceEventPtr&) {}));
    const EncodableValue arguments = engine.lastArguments(QStringLiteral("createPeerConnection"));
    EXPECT_EQ(arguments.get<EncodableMap>().value("configuration"), EncodableValue(expected));
    EXPECT_EQ(arguments.get<EncodableMap>().value("constraints"),
              EncodableValue(quorvel::RTCFactoryNative::defaultConstraints()));
    ASSERT_TRUE(second->value);
    run(awaited((*second->value)->close()));
    second->value.reset();

    // An engine failure passes unchanged.
    engine.script(QStringLiteral("createPeerConnection"), Reply::error(QStringLiteral("boom"), QStringLiteral("no engine")));
    auto failed = settle(factory.create(configuration, [](const CallLocalIceEventPtr&) {}));
    EXPECT_EQ(failed->failure(), QStringLiteral("platform error boom"));
}

TEST_F(QuorvelCallPeerConnectionHandleTest, AnInjectedNativeCreationGetsTheSameMap) {
    std::optional<EncodableMap> seen;
    QuorvelCallPeerConnectionFactory factory([&seen](EncodableMap map) -> QCoro::Task<quorvel::RTCPeerConnectionPtr> {
        seen = map;
        return quorvel::createPeerConnection(map);
    });
    engine.script(QStringLiteral("createPeerConnection"), Reply::success(EncodableMap{{"peerConnectionId", "other"}}));
    const CallRelayPeerConnectionConfiguration configuration(credentials(), DirectCallKind::video);
    auto created = settle(factory.create(configuration, [](const CallLocalIceEventPtr&) {}));
    ASSERT_TRUE(created->value);
    EXPECT_EQ(seen, QuorvelCallPeerConnectionFactory::configurationMap(configuration));
    run(awaited((*created->value)->close()));
    created->value.reset();
}

// ---- local ICE and connection states ----

TEST_F(QuorvelCallPeerConnectionHandleTest, LocalCandidatesAndOneCompletionPerGatheringReachTheCallback) {
    create(DirectCallKind::voice);
    const auto candidate = [](std::optional<EncodableValue> text) {
        EncodableMap map{{"sdpMid", "0"}, {"sdpMLineIndex", 0}};
        if (text) map.insert("candidate", *text);
        return EncodableMap{{"event", "onCandidate"}, {"candidate", map}};
    };
    const auto gathering = [](const char* state) { return EncodableMap{{"event", "iceGatheringState"}, {"state", state}}; };

    raise(candidate(std::nullopt));
    raise(candidate(EncodableValue("")));
    raise(candidate(EncodableValue("candidate:1 1 udp 1 203.0.113.1 3478 typ relay")));
    for (const char* state : {"gathering", "complete", "complete", "gathering", "complete"}) {
        raise(gathering(state));
    }
    ASSERT_EQ(ice.size(), 3u);
    const auto* first = dynamic_cast<const CallLocalIceCandidateEvent*>(ice[0].get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->candidate(), CallIceCandidate(QStringLiteral("candidate:1 1 udp 1 203.0.113.1 3478 typ relay"),
                                                   QStringLiteral("0"), 0));
    EXPECT_EQ(ice[1], CallLocalIceGatheringCompleteEvent::instance());
    EXPECT_EQ(ice[2], CallLocalIceGatheringCompleteEvent::instance());

    // Events that arrive while the close runs (the engine still reports them) reach nobody.
    holdCloseAtTheBootstrapChannel();
    auto closing = start(awaited(handle->close()));
    raise(candidate(EncodableValue("candidate:2 1 udp 1 203.0.113.2 3478 typ relay")));
    raise(gathering("gathering"));
    raise(gathering("complete"));
    engine.answerHeld(QStringLiteral("dataChannelClose"), Reply::success());
    clock.pump();
    EXPECT_TRUE(closing->done);
    EXPECT_EQ(ice.size(), 3u);
}

TEST_F(QuorvelCallPeerConnectionHandleTest, EveryEngineConnectionStateIsPublishedUnderItsOwnName) {
    create(DirectCallKind::voice);
    listen();
    for (const char* state : {"new", "connecting", "connected", "connected", "disconnected", "failed", "closed"}) {
        raise({{"event", "peerConnectionState"}, {"state", state}});
    }
    EXPECT_EQ(takeEvents(), (QStringList{"state newConnection", "state connecting", "state connected", "state connected",
                                         "state disconnected", "state failed", "state closed"}));
}

// ---- remote tracks ----

TEST_F(QuorvelCallPeerConnectionHandleTest, RemoteTracksAreAcceptedOncePerKindAndAnythingElseFailsTheRemoteMediaOnce) {
    const QString failure = QStringLiteral("Falha na midia remota da conexao WebRTC.");
    const QStringList failed{"audio error " + failure, "video error " + failure};
    const EncodableMap video = trackEvent("v1", "video");
    struct Case {
        const char* name;
        DirectCallKind kind;
        std::vector<EncodableMap> events;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"blank id", DirectCallKind::video, {trackEvent(" ", "audio")}, failed},
        {"same audio twice", DirectCallKind::voice, {trackEvent("a1", "audio"), trackEvent("a1", "audio")}, {"audio"}},
        {"second audio id", DirectCallKind::voice, {trackEvent("a1", "audio"), trackEvent("a2", "audio")},
         QStringList{"audio"} + failed},
        {"other kind", DirectCallKind::video, {trackEvent("d1", "data")}, failed},
        {"nothing after the failure", DirectCallKind::voice,
         {trackEvent("a1", "audio"), trackEvent("a2", "audio"), trackEvent("a3", "audio")}, QStringList{"audio"} + failed},
        {"video published once", DirectCallKind::video, {video, video}, {"video pc1:rs:v1"}},
        {"second video id", DirectCallKind::video, {video, trackEvent("v2", "video")},
         QStringList{"video pc1:rs:v1"} + failed},
        {"two streams", DirectCallKind::video,
         {trackEvent("v1", "video", EncodableList{streamMap("rs", "pc1", {quorvel::trackMap("v1", "video")}),
                                                  streamMap("rt", "pc1", {quorvel::trackMap("v1", "video")})})},
         failed},
        {"stream with two video tracks", DirectCallKind::video,
         {trackEvent("v1", "video",
                     EncodableList{streamMap("rs", "pc1", {quorvel::trackMap("v1", "video"), quorvel::trackMap("v9", "video")})})},
         failed},
        {"stream holding another track", DirectCallKind::video,
         {trackEvent("v1", "video", EncodableList{streamMap("rs", "pc1", {quorvel::trackMap("v9", "video")})})}, failed},
        {"blank stream id", DirectCallKind::video,
         {trackEvent("v1", "video", EncodableList{streamMap(" ", "pc1", {quorvel::trackMap("v1", "video")})})}, failed},
        {"blank owner tag", DirectCallKind::video,
         {trackEvent("v1", "video", EncodableList{streamMap("rs", "", {quorvel::trackMap("v1", "video")})})}, failed},
        {"trimmed identity", DirectCallKind::video,
         {trackEvent("v1", "video", EncodableList{streamMap(" rs ", " pc1", {quorvel::trackMap("v1", "video")})})},
         {"video pc1:rs:v1"}},
        {"audio tracks of the stream are not looked at", DirectCallKind::video,
         {trackEvent("v1", "video",
                     EncodableList{streamMap("rs", "pc1", {quorvel::trackMap("v1", "video")},
                                             {quorvel::trackMap("a1", "audio"), quorvel::trackMap("a2", "audio")})})},
         {"video pc1:rs:v1"}},
        {"video in a voice call without a binding", DirectCallKind::voice, {video}, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create(c.kind);
        listen();
        for (const EncodableMap& event : c.events) raise(event);
        EXPECT_EQ(takeEvents(), c.expected);
        run(awaited(handle->close()));
        EXPECT_EQ(takeEvents(), (QStringList{"audio done", "video done", "state done"}));
        handle.reset();
    }
}

TEST_F(QuorvelCallPeerConnectionHandleTest, TheRemoteMediaFailureCarriesItsKindAndOperationAndRefusesALaterExpectation) {
    create(DirectCallKind::voice);
    std::exception_ptr seen;
    async::ScopedSubscription audio =
        handle->remoteAudioTracks().listen([](const CallPeerRemoteAudioTrackEvent&) {}, [&seen](std::exception_ptr e) { seen = e; });
    raise(trackEvent("v1", "video"));
    clock.pump();
    const CallPeerConnectionFailure* failure = CallPeerConnectionFailure::of(seen);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), CallPeerConnectionFailureKind::media);
    EXPECT_EQ(failure->operation(), QStringLiteral("remoteMedia"));

    auto expectation = settle(handle->armIncomingVideoMediaBindingExpectation());
    EXPECT_EQ(textOf(expectation->error),
              QStringLiteral("CallPeerVideoMediaBindingFailure(unavailable, armIncomingVideoMediaBindingExpectation): "
                             "Video media binding operation failed."));
}

TEST_F(QuorvelCallPeerConnectionHandleTest, AnArmedCalleeBuildsItsBindingFromTheCallersFirstVideoTrack) {
    create(DirectCallKind::voice);
    listen();
    auto armed = handle->armIncomingVideoMediaBindingExpectation();
    EXPECT_FALSE(armed.isCompleted());
    raise(trackEvent("v1", "video"));
    auto bound = settle(armed);
    ASSERT_TRUE(bound->value) << textOf(bound->error).toStdString();
    ASSERT_TRUE(*bound->value);
    EXPECT_EQ((*bound->value)->origin(), CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent);
    EXPECT_EQ(handle->videoMediaBinding(), *bound->value);
    EXPECT_TRUE(takeEvents().isEmpty());  // a voice call publishes no remote video event
    // The settled expectation is handed out again.
    auto again = settle(handle->armIncomingVideoMediaBindingExpectation());
    ASSERT_TRUE(again->value);
    EXPECT_EQ(*again->value, *bound->value);
    again->value.reset();
    bound->value.reset();

    // After a remote description failure the expectation is refused for good and the binding goes.
    handle->invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure();
    EXPECT_EQ(handle->videoMediaBinding(), nullptr);
    EXPECT_EQ(textOf(settle(handle->armIncomingVideoMediaBindingExpectation())->error),
              QStringLiteral("CallPeerVideoMediaBindingFailure(unavailable, armIncomingVideoMediaBindingExpectation): "
                             "Video media binding operation failed."));
}

TEST_F(QuorvelCallPeerConnectionHandleTest, ACalleeTrackThatDoesNotMatchItsTransceiverRejectsTheExpectation) {
    const auto withReceiver = [](const char* receiverId, const char* trackId) {
        EncodableMap event = trackEvent("v1", "video");
        event.insert("receiver", quorvel::receiverMap(receiverId, quorvel::trackMap(trackId, "video")));
        return event;
    };
    const auto withoutTransceiver = [] {
        EncodableMap event = trackEvent("v1", "video");
        event.remove(EncodableValue("transceiver"));
        return event;
    };
    const std::vector<std::pair<const char*, EncodableMap>> cases = {
        {"another receiver", withReceiver("other-r", "v1")},
        {"the receiver holds another track", withReceiver("x1-r", "v9")},
        {"no transceiver", withoutTransceiver()},
    };
    for (const auto& [name, event] : cases) {
        SCOPED_TRACE(name);
        create(DirectCallKind::voice);
        listen();
        auto armed = handle->armIncomingVideoMediaBindingExpectation();
        raise(event);
        EXPECT_EQ(textOf(settle(armed)->error),
                  QStringLiteral("CallPeerVideoMediaBindingFailure(inconsistentRemoteTrack, incomingVideoMediaBinding): "
                                 "Video media binding operation failed."));
        EXPECT_EQ(takeEvents().size(), 2);  // the media failure on both remote track streams
        EXPECT_EQ(handle->videoMediaBinding(), nullptr);
    }
}

TEST_F(QuorvelCallPeerConnectionHandleTest, ClosingFailsAPendingExpectationAndTheExpectationIsRefusedOnceClosed) {
    create(DirectCallKind::voice);
    auto pending = handle->armIncomingVideoMediaBindingExpectation();
    run(awaited(handle->close()));
    const QString closed = QStringLiteral(
        "CallPeerVideoMediaBindingFailure(closed, armIncomingVideoMediaBindingExpectation): Video media binding operation failed.");
    EXPECT_EQ(textOf(settle(pending)->error), closed);
    EXPECT_EQ(textOf(settle(handle->armIncomingVideoMediaBindingExpectation())->error), closed);

    create(DirectCallKind::video);
    EXPECT_EQ(textOf(settle(handle->armIncomingVideoMediaBindingExpectation())->error),
              QStringLiteral("CallPeerVideoMediaBindingFailure(unavailable, armIncomingVideoMediaBindingExpectation): "
                             "Video media binding operation failed."));
}

TEST_F(QuorvelCallPeerConnectionHandleTest, ARemovedRemoteVideoTrackEndsItsMediaAndCloseReleasesIt) {
    create(DirectCallKind::video);
    std::shared_ptr<QuorvelCallRemoteVideoMedia> media;
    async::ScopedSubscription video =
        handle->remoteVideoTracks().listen([&media](const CallPeerRemoteVideoTrackEvent& event) { media = event.media; });
    raise(trackEvent("v1", "video"));
    clock.pump();
    ASSERT_TRUE(media);
    int ended = 0;
    bool endedDone = false;
    async::ScopedSubscription endings =
        media->ended().listen([&ended](const std::monostate&) { ++ended; }, {}, [&endedDone] { endedDone = true; });
    // The engine's record of the remote stream, then the removal of another track and of this one.
    raise({{"event", "onAddTrack"}, {"streamId", "rs"}, {"track", quorvel::trackMap("a1", "audio")}});
    raise({{"event", "onAddTrack"}, {"streamId", "rs"}, {"track", quorvel::trackMap("v1", "video")}});
    raise({{"event", "onRemoveTrack"}, {"trackId", "a1"}});
    clock.pump();
    EXPECT_EQ(ended, 0);
    raise({{"event", "onRemoveTrack"}, {"trackId", "v1"}});
    clock.pump();
    EXPECT_EQ(ended, 1);
    run(awaited(handle->close()));
    EXPECT_TRUE(endedDone);
}

// ---- bootstrap channel ----

TEST_F(QuorvelCallPeerConnectionHandleTest, TheFirstOfferCarriesTheBootstrapChannelCreatedOnce) {
    create(DirectCallKind::voice);
    engine.setDefault(QStringLiteral("createDataChannel"), Reply::success(EncodableMap{{"id", 0}, {"quorvelId", "dc1"}}));
    engine.setDefault(QStringLiteral("createOffer"), Reply::success(EncodableMap{{"sdp", "v=0"}, {"type", "offer"}}));
    auto offer = settle(handle->createOffer());
    ASSERT_TRUE(offer->value) << textOf(offer->error).toStdString();
    EXPECT_EQ(*offer->value, CallSessionDescription(CallSessionDescriptionType::offer, QStringLiteral("v=0")));
    EXPECT_EQ(engine.methodNames(), (std::vector<QString>{"createDataChannel", "createOffer"}));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("createDataChannel")),
              EncodableValue(EncodableMap{{"peerConnectionId", "pc1"},
                                          {"label", "trivalo.internal.transport-bootstrap.v1"},
                                          {"dataChannelDict", EncodableMap{{"ordered", true},
                                                                           {"protocol", "sctp"},
                                                                           {"negotiated", false},
                                                                           {"id", 0}}}}));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("createOffer")),
              EncodableValue(EncodableMap{{"peerConnectionId", "pc1"}, {"constraints", EncodableMap{}}}));

    engine.clearRequests();
    settle(handle->createOffer());
    EXPECT_EQ(engine.methodNames(), (std::vector<QString>{"createOffer"}));

    // A bootstrap channel from the other side after this side asked is closed at once.
    engine.clearRequests();
    raise({{"event", "didOpenDataChannel"}, {"id", 1}, {"label", "trivalo.internal.transport-bootstrap.v1"}, {"quorvelId", "dc2"}});
    clock.pump();
    EXPECT_EQ(engine.methodNames(), (std::vector<QString>{"dataChannelClose"}));
}

TEST_F(QuorvelCallPeerConnectionHandleTest, TheAnsweringSideAdoptsTheBootstrapChannelUntilItAsksForItsOwn) {
    create(DirectCallKind::voice);
    raise({{"event", "didOpenDataChannel"}, {"id", 3}, {"label", "other"}, {"quorvelId", "dcx"}});
    raise({{"event", "didOpenDataChannel"}, {"id", 1}, {"label", "trivalo.internal.transport-bootstrap.v1"}, {"quorvelId", "dc1"}});
    raise({{"event", "didOpenDataChannel"}, {"id", 2}, {"label", "trivalo.internal.transport-bootstrap.v1"}, {"quorvelId", "dc2"}});
    clock.pump();
    // The other label and the second bootstrap are closed; the first one is held.
    std::vector<QString> closedChannels;
    for (const auto& call : engine.methodCalls()) {
        if (call.method == QLatin1String("dataChannelClose")) {
            closedChannels.push_back(call.arguments.get<EncodableMap>().value("dataChannelId").get<QString>());
        }
    }
    EXPECT_EQ(closedChannels, (std::vector<QString>{"dcx", "dc2"}));

    engine.clearRequests();
    engine.setDefault(QStringLiteral("createDataChannel"), Reply::success(EncodableMap{{"id", 0}, {"quorvelId", "dc9"}}));
    engine.setDefault(QStringLiteral("createAnswer"), Reply::success(EncodableMap{{"sdp", "v=0"}, {"type", "answer"}}));
    settle(handle->createAnswer());
    EXPECT_EQ(engine.methodNames(), (std::vector<QString>{"createAnswer"}));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("createAnswer")),
              EncodableValue(EncodableMap{{"peerConnectionId", "pc1"}, {"constraints", EncodableMap{}}}));

    engine.clearRequests();
    engine.setDefault(QStringLiteral("createOffer"), Reply::success(EncodableMap{{"sdp", "v=0"}, {"type", "offer"}}));
    settle(handle->createOffer());
    EXPECT_EQ(engine.methodNames(), (std::vector<QString>{"dataChannelClose", "createDataChannel", "createOffer"}));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("dataChannelClose")).get<EncodableMap>().value("dataChannelId"),
              EncodableValue("dc1"));
}

TEST_F(QuorvelCallPeerConnectionHandleTest, AFailedBootstrapCreationCanBeTriedAgainAndAClosedHandleRefusesIt) {
    create(DirectCallKind::voice);
    engine.script(QStringLiteral("createDataChannel"), Reply::error(QStringLiteral("dc"), QStringLiteral("no sctp")));
    engine.setDefault(QStringLiteral("createDataChannel"), Reply::success(EncodableMap{{"id", 0}, {"quorvelId", "dc1"}}));
    EXPECT_TRUE(settle(handle->ensureTransportBootstrap())->error);
    EXPECT_FALSE(settle(handle->ensureTransportBootstrap())->error);
    EXPECT_EQ(engine.callCount(QStringLiteral("createDataChannel")), 2u);
    run(awaited(handle->close()));
    EXPECT_EQ(textOf(settle(handle->ensureTransportBootstrap())->error), QStringLiteral("Peer connection is closed."));
    EXPECT_EQ(textOf(settle(handle->restartIce())->error), QStringLiteral("Peer connection is closed."));
}

// ---- descriptions and candidates ----

TEST_F(QuorvelCallPeerConnectionHandleTest, DescriptionsCrossInTheirOwnTypesOnly) {
    create(DirectCallKind::voice);
    engine.script(QStringLiteral("createAnswer"), Reply::success(EncodableMap{{"sdp", "v=0"}, {"type", "pranswer"}}));
    EXPECT_EQ(textOf(settle(handle->createAnswer())->error), QStringLiteral("Unsupported native session description."));

    settle(handle->setRemoteDescription(CallSessionDescription(CallSessionDescriptionType::offer, QStringLiteral("v=1"))));
    settle(handle->setLocalDescription(CallSessionDescription(CallSessionDescriptionType::answer, QStringLiteral("v=2"))));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("setRemoteDescription")).get<EncodableMap>().value("description"),
              EncodableValue(EncodableMap{{"sdp", "v=1"}, {"type", "offer"}}));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("setLocalDescription")).get<EncodableMap>().value("description"),
              EncodableValue(EncodableMap{{"sdp", "v=2"}, {"type", "answer"}}));

    settle(handle->addRemoteCandidate(CallIceCandidate(QStringLiteral("candidate:9"), QStringLiteral("1"), 1)));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("addCandidate")).get<EncodableMap>().value("candidate"),
              EncodableValue(quorvel::RTCIceCandidate{QStringLiteral("candidate:9"), QStringLiteral("1"), 1}.toMap()));

    engine.script(QStringLiteral("setRemoteDescription"), Reply::error(QStringLiteral("sdp"), QStringLiteral("bad")));
    EXPECT_EQ(settle(handle->setRemoteDescription(
                         CallSessionDescription(CallSessionDescriptionType::offer, QStringLiteral("v=3"))))->failure(),
              QStringLiteral("failed: Unable to RTCPeerConnection::setRemoteDescription: bad"));
}

TEST(QuorvelCallNonSendingVideoMid, OnlyOneCleanNonSendingVideoSectionGivesItsMid) {
    const QString audio = QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=sendrecv\r\n");
    struct Case {
        const char* name;
        QString offer;
        std::optional<QString> mid;
    };
    const std::vector<Case> cases = {
        {"recvonly", audio + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=recvonly\r\n", QStringLiteral("1")},
        {"inactive, line feeds only", "v=0\nm=video 9 RTP 96\na=inactive\na=mid:v\n", QStringLiteral("v")},
        {"sendrecv", audio + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=sendrecv\r\n", std::nullopt},
        {"sendonly", audio + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=sendonly\r\n", std::nullopt},
        {"two direction lines", audio + "m=video 9 RTP 96\r\na=mid:1\r\na=recvonly\r\na=inactive\r\n", std::nullopt},
        {"no direction line", audio + "m=video 9 RTP 96\r\na=mid:1\r\n", std::nullopt},
        {"two video sections",
         audio + "m=video 9 RTP 96\r\na=mid:1\r\na=recvonly\r\nm=video 9 RTP 96\r\na=mid:2\r\na=recvonly\r\n", std::nullopt},
        {"no mid", audio + "m=video 9 RTP 96\r\na=recvonly\r\n", std::nullopt},
        {"two mids", audio + "m=video 9 RTP 96\r\na=mid:1\r\na=mid:2\r\na=recvonly\r\n", std::nullopt},
        {"mid with white space", audio + "m=video 9 RTP 96\r\na=mid:1 2\r\na=recvonly\r\n", std::nullopt},
        {"empty mid", audio + "m=video 9 RTP 96\r\na=mid:\r\na=recvonly\r\n", std::nullopt},
        {"port 0 without bundle-only", audio + "m=video 0 RTP 96\r\na=mid:1\r\na=recvonly\r\n", std::nullopt},
        {"port 0 with bundle-only", audio + "m=video 0 RTP 96\r\na=bundle-only\r\na=mid:1\r\na=recvonly\r\n",
         QStringLiteral("1")},
        {"short media line", audio + "m=video 9\r\na=mid:1\r\na=recvonly\r\n", std::nullopt},
        {"direction in another section only", "v=0\r\nm=video 9 RTP 96\r\na=mid:1\r\nm=audio 9 RTP 111\r\na=recvonly\r\n",
         std::nullopt},
        {"no video section", audio, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nonSendingVideoMidOf(c.offer), c.mid) << c.name;
    }
}

// ---- local media ----

TEST_F(QuorvelCallPeerConnectionHandleTest, LocalMediaOperationsRefuseWhatTheCallKindOrAnEarlierChoiceRulesOut) {
    create(DirectCallKind::voice);
    EXPECT_EQ(textOf(settle(handle->attachLocalVideo(videoTrack()))->error), QStringLiteral("Local video is unavailable."));
    EXPECT_EQ(textOf(settle(handle->prepareInitialVideoReception(true))->error),
              QStringLiteral("Initial video reception is unavailable."));

    create(DirectCallKind::video);
    EXPECT_EQ(textOf(settle(handle->prepareVideoTransceiverCapability())->error),
              QStringLiteral("Video transceiver capability is unavailable."));
    EXPECT_FALSE(settle(handle->prepareInitialVideoReception(false))->error);
    EXPECT_TRUE(engine.methodNames().empty());
    EXPECT_EQ(textOf(settle(handle->prepareInitialVideoReception(false))->error),
              QStringLiteral("Initial video reception is unavailable."));
    EXPECT_EQ(textOf(settle(handle->attachLocalVideo(videoTrack()))->error), QStringLiteral("Local video is unavailable."));

    create(DirectCallKind::video);
    engine.setDefault(QStringLiteral("addTrack"), Reply::success(quorvel::senderMap("s-cam", quorvel::trackMap("cam", "video"))));
    auto camera = videoTrack();
    auto attached = settle(handle->attachLocalVideo(camera));
    EXPECT_FALSE(attached->error) << textOf(attached->error).toStdString();
    ASSERT_TRUE(handle->videoSenderReference());
    EXPECT_EQ(textOf(settle(handle->prepareInitialVideoReception(true))->error),
              QStringLiteral("Initial video reception is unavailable."));
    EXPECT_EQ(textOf(settle(handle->attachLocalVideo(videoTrack(QStringLiteral("cam2"))))->error),
              QStringLiteral("Local video already attached."));
    EXPECT_FALSE(settle(handle->attachLocalVideo(camera))->error);
    EXPECT_EQ(engine.callCount(QStringLiteral("addTrack")), 1u);
}

TEST_F(QuorvelCallPeerConnectionHandleTest, AnAudioAttachmentRunsOnceAndKeepsItsOutcomeForItsTrack) {
    create(DirectCallKind::voice);
    auto invalid = audioTrack();
    invalid->invalidate();
    EXPECT_EQ(textOf(settle(handle->attachLocalAudio(invalid))->error), QStringLiteral("Local audio is unavailable."));

    engine.script(QStringLiteral("addTrack"), Reply::error(QStringLiteral("track"), QStringLiteral("refused")));
    auto microphone = audioTrack();
    EXPECT_EQ(textOf(settle(handle->attachLocalAudio(microphone))->error), QStringLiteral("Local audio attachment failed."));
    EXPECT_EQ(textOf(settle(handle->attachLocalAudio(microphone))->error), QStringLiteral("Local audio attachment failed."));
    EXPECT_EQ(textOf(settle(handle->attachLocalAudio(audioTrack(QStringLiteral("mic2"))))->error),
              QStringLiteral("Local audio already attached."));
    EXPECT_EQ(engine.callCount(QStringLiteral("addTrack")), 1u);

    // A close while the engine adds the track fails the attachment.
    create(DirectCallKind::voice);
    engine.script(QStringLiteral("addTrack"), Reply::held());
    auto attaching = start(awaited(handle->attachLocalAudio(audioTrack())));
    clock.pump();
    auto closing = start(awaited(handle->close()));
    engine.answerHeld(QStringLiteral("addTrack"), Reply::success(quorvel::senderMap("s-mic", quorvel::trackMap("mic", "audio"))));
    clock.pump();
    EXPECT_EQ(textOf(attaching->error), QStringLiteral("Local audio attachment failed."));
    EXPECT_TRUE(closing->done);
}

// What changes while the engine adds the camera or a video transceiver is read again when it
// answers: nothing is recorded for a handle that closed or a sender lifetime that ended meanwhile.
TEST_F(QuorvelCallPeerConnectionHandleTest, WhatChangedDuringAnEngineCallIsReadAgainBeforeAnythingIsRecorded) {
    enum class Operation { camera, receiveOnly, capability };
    enum class Meanwhile { nothing, close, disposeSenders };
    struct Case {
        const char* name;
        Operation operation;
        Meanwhile meanwhile;
        QString expected;  // empty: succeeds
    };
    const QString cameraFailed = QStringLiteral("Local video attachment failed.");
    const std::vector<Case> cases = {
        {"camera", Operation::camera, Meanwhile::nothing, {}},
        {"camera, closed", Operation::camera, Meanwhile::close, cameraFailed},
        {"camera, senders disposed", Operation::camera, Meanwhile::disposeSenders, cameraFailed},
        {"receive-only", Operation::receiveOnly, Meanwhile::nothing, {}},
        {"receive-only, closed", Operation::receiveOnly, Meanwhile::close, QStringLiteral("Peer connection is closed.")},
        {"capability", Operation::capability, Meanwhile::nothing, {}},
        {"capability, closed", Operation::capability, Meanwhile::close,
         QStringLiteral("Video transceiver preparation failed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create(c.operation == Operation::capability ? DirectCallKind::voice : DirectCallKind::video);
        auto token = std::make_shared<CallPeerHandleLifetimeToken>();
        handle->bindLocalVideoSenderMutationLifetime(token);
        std::shared_ptr<Outcome<void>> outcome;
        QString held;
        switch (c.operation) {
        case Operation::camera:
            held = QStringLiteral("addTrack");
            engine.script(held, Reply::held());
            outcome = start(awaited(handle->attachLocalVideo(videoTrack())));
            break;
        case Operation::receiveOnly:
            held = QStringLiteral("addTransceiver");
            engine.script(held, Reply::held());
            outcome = start(awaited(handle->prepareInitialVideoReception(true)));
            break;
        case Operation::capability:
            held = QStringLiteral("addTransceiver");
            engine.script(held, Reply::held());
            outcome = start(awaited(handle->prepareVideoTransceiverCapability()));
            break;
        }
        clock.pump();
        ASSERT_EQ(engine.heldCount(held), 1u);
        std::shared_ptr<Outcome<void>> closing;
        switch (c.meanwhile) {
        case Meanwhile::nothing: break;
        case Meanwhile::close: closing = start(awaited(handle->close())); break;
        case Meanwhile::disposeSenders: handle->disposeLocalVideoSenderMutations(); break;
        }
        engine.answerHeld(held, c.operation == Operation::camera
                                    ? Reply::success(quorvel::senderMap("s-cam", quorvel::trackMap("cam", "video")))
                                    : Reply::success(quorvel::transceiverMap("x1", c.operation == Operation::capability
                                                                                       ? "sendrecv"
                                                                                       : "recvonly")));
        clock.pump();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(textOf(outcome->error), c.expected);
        if (closing) EXPECT_TRUE(closing->done);
        const bool recorded = c.expected.isEmpty();
        EXPECT_EQ(handle->currentLocalVideoSenderMutation().kind() == CallPeerLocalVideoSenderMutationSelectionKind::ready,
                  recorded);
        if (c.operation == Operation::camera) {
            EXPECT_EQ(handle->videoSenderReference() != nullptr, recorded);
        } else {
            EXPECT_EQ(handle->currentVideoTransceiver() != nullptr, recorded);
        }
        if (c.operation == Operation::capability) {
            EXPECT_EQ(handle->videoMediaBinding() != nullptr, recorded);
        }
    }
}

TEST_F(QuorvelCallPeerConnectionHandleTest, AReceiveOnlyTransceiverGivesTheInitialVideoSenderAndTheCallsTransceiver) {
    create(DirectCallKind::video);
    auto token = std::make_shared<CallPeerHandleLifetimeToken>();
    handle->bindLocalVideoSenderMutationLifetime(token);
    engine.setDefault(QStringLiteral("addTransceiver"), Reply::success(quorvel::transceiverMap("x1", "recvonly")));
    EXPECT_FALSE(settle(handle->prepareInitialVideoReception(true))->error);
    const EncodableMap arguments = engine.lastArguments(QStringLiteral("addTransceiver")).get<EncodableMap>();
    EXPECT_EQ(arguments.value("mediaType"), EncodableValue("video"));
    const CallPeerLocalVideoSenderMutationSelection selection = handle->currentLocalVideoSenderMutation();
    EXPECT_EQ(selection.kind(), CallPeerLocalVideoSenderMutationSelectionKind::ready);
    ASSERT_TRUE(selection.capability());
    EXPECT_EQ(selection.capability()->origin(), CallPeerLocalVideoSenderMutationOrigin::initialVideoSender);
    auto transceiver = handle->currentVideoTransceiver();
    ASSERT_TRUE(transceiver);
    EXPECT_EQ(handle->currentVideoTransceiver(), transceiver);  // the same reference, by identity

    token->invalidate();
    clock.pump();
    EXPECT_EQ(handle->currentLocalVideoSenderMutation().kind(), CallPeerLocalVideoSenderMutationSelectionKind::notReady);
    EXPECT_EQ(handle->currentVideoTransceiver(), nullptr);
}

TEST_F(QuorvelCallPeerConnectionHandleTest, WithoutAReceiveOnlyTransceiverTheFirstRemoteVideoGivesTheInitialSender) {
    create(DirectCallKind::video);
    handle->bindLocalVideoSenderMutationLifetime(std::make_shared<CallPeerHandleLifetimeToken>());
    settle(handle->prepareInitialVideoReception(false));
    EXPECT_EQ(handle->currentVideoTransceiver(), nullptr);
    raise(trackEvent("v1", "video"));
    const CallPeerLocalVideoSenderMutationSelection selection = handle->currentLocalVideoSenderMutation();
    ASSERT_EQ(selection.kind(), CallPeerLocalVideoSenderMutationSelectionKind::ready);
    EXPECT_EQ(selection.capability()->origin(), CallPeerLocalVideoSenderMutationOrigin::initialVideoSender);
    EXPECT_TRUE(handle->currentVideoTransceiver());

    // A camera call keeps the camera's sender instead, and the remote video changes nothing.
    create(DirectCallKind::video);
    handle->bindLocalVideoSenderMutationLifetime(std::make_shared<CallPeerHandleLifetimeToken>());
    engine.setDefault(QStringLiteral("addTrack"), Reply::success(quorvel::senderMap("s-cam", quorvel::trackMap("cam", "video"))));
    settle(handle->attachLocalVideo(videoTrack()));
    raise(trackEvent("v1", "video"));
    EXPECT_EQ(handle->currentLocalVideoSenderMutation().kind(), CallPeerLocalVideoSenderMutationSelectionKind::ready);
    EXPECT_EQ(handle->currentVideoTransceiver(), nullptr);
}

TEST_F(QuorvelCallPeerConnectionHandleTest, TheCalleeKeepsTheSenderOfTheOffersNonSendingVideoSectionAtItsAnswer) {
    const QString offer = QStringLiteral("v=0\r\nm=video 9 RTP 96\r\na=mid:1\r\na=recvonly\r\n");
    const auto transceiverWithMid = [](const QString& id, const QString& mid) {
        EncodableMap map = quorvel::transceiverMap(id, "sendrecv");
        map.insert("mid", mid);
        return EncodableValue(map);
    };
    struct Case {
        const char* name;
        EncodableList transceivers;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"exactly one", {transceiverWithMid("x0", "0"), transceiverWithMid("x1", "1")}, true},
        {"none", {transceiverWithMid("x0", "0")}, false},
        {"two", {transceiverWithMid("x1", "1"), transceiverWithMid("x2", "1")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create(DirectCallKind::video);
        auto token = std::make_shared<CallPeerHandleLifetimeToken>();
        handle->bindLocalVideoSenderMutationLifetime(token);
        settle(handle->prepareInitialVideoReception(false));
        settle(handle->setRemoteDescription(CallSessionDescription(CallSessionDescriptionType::offer, offer)));
        engine.script(QStringLiteral("getTransceivers"), Reply::success(EncodableMap{{"transceivers", c.transceivers}}));
        auto answer =
            settle(handle->setLocalDescription(CallSessionDescription(CallSessionDescriptionType::answer, QStringLiteral("v=0"))));
        EXPECT_FALSE(answer->error);
        EXPECT_EQ(engine.callCount(QStringLiteral("getTransceivers")), 1u);
        EXPECT_EQ(handle->currentLocalVideoSenderMutation().kind() == CallPeerLocalVideoSenderMutationSelectionKind::ready,
                  c.kept);
        EXPECT_EQ(handle->currentVideoTransceiver() != nullptr, c.kept);
        run(awaited(handle->close()));
        handle.reset();
        engine.clearRequests();
    }

    // A failing list leaves the answer applied.
    create(DirectCallKind::video);
    settle(handle->prepareInitialVideoReception(false));
    settle(handle->setRemoteDescription(CallSessionDescription(CallSessionDescriptionType::offer, offer)));
    engine.script(QStringLiteral("getTransceivers"), Reply::error(QStringLiteral("x"), QStringLiteral("gone")));
    EXPECT_FALSE(settle(handle->setLocalDescription(
                            CallSessionDescription(CallSessionDescriptionType::answer, QStringLiteral("v=0"))))->error);
}

TEST_F(QuorvelCallPeerConnectionHandleTest, AVoiceCallPreparesOneSendAndReceiveTransceiverWithItsBinding) {
    create(DirectCallKind::voice);
    engine.script(QStringLiteral("addTransceiver"), Reply::error(QStringLiteral("x"), QStringLiteral("no")));
    EXPECT_EQ(textOf(settle(handle->prepareVideoTransceiverCapability())->error),
              QStringLiteral("Video transceiver preparation failed."));
    engine.setDefault(QStringLiteral("addTransceiver"), Reply::success(quorvel::transceiverMap("x1", "sendrecv")));
    auto prepared = handle->prepareVideoTransceiverCapability();
    EXPECT_EQ(settle(handle->prepareVideoTransceiverCapability())->error, nullptr);
    EXPECT_FALSE(settle(prepared)->error);
    EXPECT_EQ(engine.callCount(QStringLiteral("addTransceiver")), 2u);
    EXPECT_EQ(engine.lastArguments(QStringLiteral("addTransceiver")).get<EncodableMap>().value("transceiverInit"),
              EncodableValue(EncodableMap{{"direction", "sendrecv"}}));
    auto binding = std::dynamic_pointer_cast<QuorvelCallPeerVideoMediaBinding>(handle->videoMediaBinding());
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->origin(), CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver);
    ASSERT_TRUE(handle->currentVideoTransceiver());
    // The caller's own binding answers an expectation at once.
    auto expectation = settle(handle->armIncomingVideoMediaBindingExpectation());
    ASSERT_TRUE(expectation->value);
    EXPECT_EQ(*expectation->value, binding);
    expectation->value.reset();

    // The binding takes the remote track of its own transceiver and refuses any other.
    listen();
    raise(trackEvent("x1-t", "video"));
    EXPECT_TRUE(takeEvents().isEmpty());
    EXPECT_EQ(handle->videoMediaBinding(), binding);
    raise(trackEvent("v2", "video", std::nullopt, QStringLiteral("x2")));
    EXPECT_EQ(takeEvents().size(), 2);
    EXPECT_EQ(handle->videoMediaBinding(), nullptr);
    EXPECT_TRUE(binding->isInvalidated());

    run(awaited(handle->close()));
    EXPECT_EQ(handle->videoMediaBinding(), nullptr);
    EXPECT_EQ(handle->currentVideoTransceiver(), nullptr);
}

// ---- close ----

TEST_F(QuorvelCallPeerConnectionHandleTest, CloseReleasesInItsOrderAndReportsTheFirstFailureExceptTheDisposalOne) {
    const QString transport = QStringLiteral("Falha ao liberar o transporte WebRTC.");
    const QString release = QStringLiteral("Falha ao liberar a conexão WebRTC.");
    const QString closing = QStringLiteral("Falha ao fechar a conexão WebRTC.");
    struct Case {
        bool channelFails;
        bool disposeFails;
        bool closeFails;
        QString expected;
    };
    const std::vector<Case> cases = {
        {false, false, false, {}},    {true, false, false, transport}, {false, true, false, release},
        {false, false, true, closing}, {true, true, false, release},   {true, false, true, transport},
        {false, true, true, release},  {true, true, true, release},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channelFails << c.disposeFails << c.closeFails);
        create(DirectCallKind::voice);
        engine.setDefault(QStringLiteral("createDataChannel"), Reply::success(EncodableMap{{"id", 0}, {"quorvelId", "dc1"}}));
        settle(handle->ensureTransportBootstrap());
        listen();
        engine.clearRequests();
        const auto failOrNot = [this](const char* method, bool fails) {
            engine.script(QString::fromLatin1(method), fails ? Reply::error(QStringLiteral("e"), QStringLiteral("x")) : Reply::success());
        };
        failOrNot("dataChannelClose", c.channelFails);
        failOrNot("peerConnectionDispose", c.disposeFails);
        failOrNot("peerConnectionClose", c.closeFails);
        auto closed = settle(handle->close());
        EXPECT_EQ(textOf(closed->error), c.expected);
        if (closed->error) {
            const CallPeerConnectionFailure* failure = CallPeerConnectionFailure::of(closed->error);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind(), CallPeerConnectionFailureKind::closing);
            EXPECT_EQ(failure->operation(), std::nullopt);
        }
        // Closed before it is released: the engine no longer knows a released connection.
        EXPECT_EQ(engine.methodNames(), (std::vector<QString>{"dataChannelClose", "peerConnectionClose", "peerConnectionDispose"}));
        EXPECT_EQ(takeEvents(), (QStringList{"audio done", "video done", "state done"}));
        // Finished, even with a failure: a later close completes at once.
        engine.clearRequests();
        EXPECT_FALSE(settle(handle->close())->error);
        EXPECT_TRUE(engine.methodNames().empty());
        handle.reset();
    }
}

TEST_F(QuorvelCallPeerConnectionHandleTest, OverlappingClosesShareOneOutcomeAndEventsStopAtOnce) {
    create(DirectCallKind::video);
    listen();
    holdCloseAtTheBootstrapChannel();
    engine.script(QStringLiteral("peerConnectionDispose"), Reply::error(QStringLiteral("e"), QStringLiteral("x")));
    auto first = start(awaited(handle->close()));
    auto second = start(awaited(handle->close()));
    EXPECT_TRUE(handle->isClosed());
    raise(trackEvent("a1", "audio"));
    raise(trackEvent("v1", "video"));
    raise({{"event", "peerConnectionState"}, {"state", "connected"}});
    raise({{"event", "didOpenDataChannel"}, {"id", 1}, {"label", "trivalo.internal.transport-bootstrap.v1"}, {"quorvelId", "dc2"}});
    clock.pump();
    EXPECT_FALSE(first->done);
    EXPECT_FALSE(second->done);
    engine.answerHeld(QStringLiteral("dataChannelClose"), Reply::success());
    clock.pump();
    EXPECT_EQ(textOf(first->error), QStringLiteral("Falha ao liberar a conexão WebRTC."));
    EXPECT_EQ(first->error, second->error);
    EXPECT_EQ(takeEvents(), (QStringList{"audio done", "video done", "state done"}));
    EXPECT_EQ(engine.callCount(QStringLiteral("peerConnectionClose")), 1u);
}

// A close that overtakes the bootstrap creation releases the new channel itself; that is a clean
// close, not a failure to release the transport.
TEST_F(QuorvelCallPeerConnectionHandleTest, ACloseDuringTheBootstrapCreationReleasesTheNewChannelAndSucceeds) {
    create(DirectCallKind::voice);
    engine.script(QStringLiteral("createDataChannel"), Reply::held());
    auto offer = start(awaited(handle->createOffer()));
    clock.pump();
    auto closing = start(awaited(handle->close()));
    clock.pump();
    engine.answerHeld(QStringLiteral("createDataChannel"), Reply::success(EncodableMap{{"id", 0}, {"quorvelId", "dc1"}}));
    clock.pump();
    EXPECT_EQ(textOf(offer->error), QStringLiteral("Peer connection is closed."));
    ASSERT_TRUE(closing->done);
    EXPECT_FALSE(closing->error) << textOf(closing->error).toStdString();
    EXPECT_EQ(engine.callCount(QStringLiteral("dataChannelClose")), 1u);
    EXPECT_EQ(engine.callCount(QStringLiteral("createOffer")), 0u);

    // When releasing that channel fails, the close says so.
    create(DirectCallKind::voice);
    engine.script(QStringLiteral("createDataChannel"), Reply::held());
    engine.script(QStringLiteral("dataChannelClose"), Reply::error(QStringLiteral("e"), QStringLiteral("x")));
    auto bootstrap = start(awaited(handle->ensureTransportBootstrap()));
    clock.pump();
    auto failing = start(awaited(handle->close()));
    engine.answerHeld(QStringLiteral("createDataChannel"), Reply::success(EncodableMap{{"id", 0}, {"quorvelId", "dc1"}}));
    clock.pump();
    EXPECT_EQ(textOf(failing->error), QStringLiteral("Falha ao liberar o transporte WebRTC."));
    EXPECT_TRUE(bootstrap->error);
}

// ---- inbound media ----

TEST_F(QuorvelCallPeerConnectionHandleTest, InboundMediaIsReadFromTheStatisticsWhileOpen) {
    create(DirectCallKind::voice);
    const auto report = [](const char* type, EncodableMap values) {
        return EncodableValue(EncodableMap{{"id", "r"}, {"type", type}, {"timestamp", 1.0}, {"values", values}});
    };
    engine.script(QStringLiteral("getStats"),
                  Reply::success(EncodableMap{{"stats", EncodableList{report("outbound-rtp", {{"kind", "audio"}, {"packetsSent", 5}}),
                                                                      report("inbound-rtp", {{"kind", "audio"}, {"packetsReceived", 3}})}}}));
    engine.script(QStringLiteral("getStats"),
                  Reply::success(EncodableMap{{"stats", EncodableList{report("inbound-rtp", {{"kind", "audio"}, {"packetsReceived", 0}})}}}));
    engine.script(QStringLiteral("getStats"), Reply::error(QStringLiteral("stats"), QStringLiteral("no")));
    EXPECT_EQ(settle(handle->readInboundMedia())->value, std::optional<std::optional<bool>>(true));
    EXPECT_EQ(settle(handle->readInboundMedia())->value, std::optional<std::optional<bool>>(false));
    EXPECT_EQ(settle(handle->readInboundMedia())->failure(), QStringLiteral("failed: Unable to RTCPeerConnection::getStats: no"));

    engine.script(QStringLiteral("getStats"), Reply::held());
    auto reading = start(awaited(handle->readInboundMedia()));
    clock.pump();
    auto closing = start(awaited(handle->close()));
    engine.answerHeld(QStringLiteral("getStats"), Reply::success(EncodableMap{
                                                      {"stats", EncodableList{report("inbound-rtp", {{"kind", "video"}, {"framesDecoded", 1}})}}}));
    clock.pump();
    EXPECT_EQ(reading->value, std::make_optional(std::optional<bool>()));
    EXPECT_EQ(settle(handle->readInboundMedia())->value, std::make_optional(std::optional<bool>()));
    EXPECT_TRUE(closing->done);
}

TEST(CallTransportStatsReportTest, OnlyWholePositiveInboundCountsOfAudioOrVideoShowMedia) {
    using Values = EncodableMap;
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QString type;
        Values values;
        bool inbound;
    };
    const std::vector<Case> cases = {
        {"audio packets", "inbound-rtp", {{"kind", "audio"}, {"packetsReceived", 1}}, true},
        {"video bytes as a double", "inbound-rtp", {{"kind", "video"}, {"bytesReceived", 1200.0}}, true},
        {"video frames", "inbound-rtp", {{"kind", "video"}, {"framesDecoded", 2}}, true},
        {"audio frames do not count", "inbound-rtp", {{"kind", "audio"}, {"framesDecoded", 2}}, false},
        {"media type when no kind", "inbound-rtp", {{"mediaType", "audio"}, {"packetsReceived", 1}}, true},
        {"kind wins over media type", "inbound-rtp", {{"kind", "data"}, {"mediaType", "audio"}, {"packetsReceived", 1}}, false},
        {"outbound", "outbound-rtp", {{"kind", "audio"}, {"packetsReceived", 1}}, false},
        {"zero", "inbound-rtp", {{"kind", "audio"}, {"packetsReceived", 0}}, false},
        {"negative", "inbound-rtp", {{"kind", "audio"}, {"packetsReceived", -1}}, false},
        {"fraction", "inbound-rtp", {{"kind", "audio"}, {"packetsReceived", 0.5}}, false},
        {"infinite", "inbound-rtp", {{"kind", "audio"}, {"bytesReceived", infinity}}, false},
        {"not a number", "inbound-rtp", {{"kind", "audio"}, {"bytesReceived", std::nan("")}}, false},
        {"text", "inbound-rtp", {{"kind", "audio"}, {"packetsReceived", "5"}}, false},
        {"largest safe integer", "inbound-rtp", {{"kind", "audio"}, {"packetsReceived", int64_t{9007199254740991}}}, true},
        {"beyond safe integers", "inbound-rtp", {{"kind", "audio"}, {"packetsReceived", int64_t{9007199254740992}}}, false},
        {"beyond safe as a double", "inbound-rtp", {{"kind", "audio"}, {"bytesReceived", 9007199254740992.0}}, false},
        {"no kind", "inbound-rtp", {{"packetsReceived", 1}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((CallTransportStatsReport{QStringLiteral("r"), c.type, c.values}.hasInboundMedia()), c.inbound) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::calls
