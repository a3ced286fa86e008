/*
 * Runs the app-side binding against a QuorvelHost in one process, so a call crosses the same
 * message boundary as in the program. A call on a binding object, or a raw invokeMethod, travels
 * over the link to the host and comes back as a task, which waitForTask runs to its end with a
 * time limit. Events such as onTrack travel the other way and need the event loop to run, hence
 * the pumping after a negotiation. The fixture binds the messenger after the host exists, and
 * disposes the connections before it unbinds and destroys the host. Tests that release connections
 * by other means must also take them out of its list.
 */
#include "quorvel_engine/quorvel_host.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/local_channel_link.h"
#include "quorvel/peer_connection.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;
using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using quorvel::RTCPeerConnectionPtr;
using quorvel::TransceiverDirection;
using testing::waitForTask;

// Relay only, toward a TURN address nobody answers on: nothing here depends on a server.
EncodableMap relayConfiguration() {
    // The well-formed shape that the malformed cases at the end depart from: iceServers is a list
    // of maps, urls a list of strings, and the policy a string.
    return EncodableMap{
        {"iceServers", EncodableList{EncodableMap{{"urls", EncodableList{"turn:127.0.0.1:9?transport=udp"}},
                                                  {"username", "1700000000:user"},
                                                  {"credential", "secret"}}}},
        {"iceTransportPolicy", "relay"}};
}

// How a request ended: "ok", or the failure as the binding raised it.
QString outcomeOf(QCoro::Task<EncodableValue> task) {
    // The first matching handler wins, so the general std::exception comes last; placed earlier it
    // would swallow the specific kinds derived from it.
    try {
        waitForTask(std::move(task), 10s);
        return QStringLiteral("ok");
    } catch (const platform::PlatformException& failure) {
        // Only the code is kept, giving for example "error peerConnectionNotFound", so the
        // expectations do not hang on the message wording.
        return QStringLiteral("error ") + failure.code();
    } catch (const platform::MissingPluginException&) {
        return QStringLiteral("not implemented");
    } catch (const quorvel::QuorvelException& failure) {
        return QStringLiteral("failed: ") + failure.message();
    } catch (const std::exception& failure) {
        return QStringLiteral("other: ") + QString::fromUtf8(failure.what());
    }
}

// For the binding's typed calls. The result is dropped and the whole message returned, because
// these tests check the wording, including the "Unable to ..." prefix that names the call.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        waitForTask(std::move(task), 10s);
        return QStringLiteral("ok");
    } catch (const quorvel::QuorvelException& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        // Another standard exception gets a prefix, so it cannot pass for the expected message.
        return QStringLiteral("other: ") + QString::fromUtf8(failure.what());
    }
}

// The real app-side binding against the host in one process, joined by a local link.
class QuorvelHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Synthetic audio and no camera keep the tests independent of the machine's hardware.
        host = std::make_unique<QuorvelHost>(
            link.hostSide(), QuorvelHostOptions{AudioDeviceChoice::synthetic, CameraChoice::none});
        // The binding is reached through static calls, so this messenger serves every call of the
        // test and is unbound again in TearDown.
        quorvel::WebRTC::bindMessenger(&link.appSide());
    }

    void TearDown() override {
        for (auto& connection : connections) {
            // Disposing is a request to the host, so it has to happen while the host exists and
            // the messenger is still bound.
            if (connection) waitForTask(connection->dispose(), 10s);
        }
        connections.clear();
        // Every test ends with this check, so a connection the host still holds after its disposal
        // fails the test that left it.
        EXPECT_EQ(host->openPeerConnectionCount(), 0u);
        quorvel::WebRTC::bindMessenger(nullptr);
        host.reset();
        testing::pumpTurns();
    }

    RTCPeerConnectionPtr create() {
        auto connection = waitForTask(quorvel::createPeerConnection(relayConfiguration()), 10s);
        // Remembered here so that TearDown disposes it even when the test itself never does.
        connections.push_back(connection);
        return connection;
    }

    // Offer from `offerer`, answer from `answerer`, both descriptions set on both sides.
    void negotiate(const RTCPeerConnectionPtr& offerer, const RTCPeerConnectionPtr& answerer) {
        const auto offer = waitForTask(offerer->createOffer(EncodableMap{}), 10s);
        EXPECT_EQ(offer.type, QStringLiteral("offer"));
        // The order follows the signaling states: a side can take an answer only after setting its
        // own offer, and can create one only after receiving the remote offer.
        waitForTask(offerer->setLocalDescription(offer), 10s);
        waitForTask(answerer->setRemoteDescription(offer), 10s);
        const auto answer = waitForTask(answerer->createAnswer(), 10s);
        EXPECT_EQ(answer.type, QStringLiteral("answer"));
        waitForTask(answerer->setLocalDescription(answer), 10s);
        waitForTask(offerer->setRemoteDescription(answer), 10s);
        // Events raised by the negotiation, such as a new remote track, are delivered here, so
        // callers can inspect them right after this returns.
        testing::pumpTurns();
    }

    // Declared before the host, which works over one side of it, and therefore destroyed after it.
    platform::LocalChannelLink link;
    std::unique_ptr<QuorvelHost> host;
    std::vector<RTCPeerConnectionPtr> connections;
};

TEST_F(QuorvelHostTest, TwoConnectionsNegotiateTransceiversAndTheAnswererHearsOfTheRemoteTrack) {
    auto a = create();
    auto b = create();
    EXPECT_NE(a->peerConnectionId(), b->peerConnectionId());
    EXPECT_EQ(host->openPeerConnectionCount(), 2u);

    std::vector<quorvel::RTCTrackEvent> tracks;
    // Set before the negotiation, because that is when the event is raised.
    b->onTrack = [&](const quorvel::RTCTrackEvent& event) { tracks.push_back(event); };

    const auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("camera-stream"), QStringLiteral("local"));
    // With no track given, the media type decides the kind. Video is added first and audio second,
    // which later gives them the mids "0" and "1".
    auto video = waitForTask(a->addTransceiver({nullptr, quorvel::RTCRtpMediaType::Video,
                                                quorvel::RTCRtpTransceiverInit{TransceiverDirection::SendRecv,
                                                                               std::vector<quorvel::MediaStreamPtr>{stream}}}),
                             10s);
    // Receive-only, so it announces nothing to the other side; that is why exactly one track event
    // is expected below.
    auto audio = waitForTask(
        a->addTransceiver({nullptr, quorvel::RTCRtpMediaType::Audio,
                           quorvel::RTCRtpTransceiverInit{TransceiverDirection::RecvOnly, std::nullopt}}),
        10s);
    EXPECT_FALSE(video->transceiverId().isEmpty());
    EXPECT_NE(video->transceiverId(), audio->transceiverId());
    EXPECT_EQ(video->sender()->track(), nullptr);  // no local track yet: an empty track map

    negotiate(a, b);

    // The remote side learns of the one sending transceiver, with its stream owned by b.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].track->kind(), QStringLiteral("video"));
    ASSERT_EQ(tracks[0].streams.size(), 1u);
    EXPECT_EQ(tracks[0].streams[0]->id(), QStringLiteral("camera-stream"));
    // Remote streams are tagged with the id of the connection that received them, while locally
    // made ones carry "local".
    EXPECT_EQ(tracks[0].streams[0]->ownerTag(), b->peerConnectionId());
    ASSERT_NE(tracks[0].transceiver, nullptr);
    EXPECT_EQ(tracks[0].transceiver->mid(), QStringLiteral("0"));
    ASSERT_EQ(b->remoteStreams().size(), 1u);
    ASSERT_EQ(b->remoteStreams()[0]->videoTracks().size(), 1u);
    // The event and the stream list must describe the same track.
    EXPECT_EQ(b->remoteStreams()[0]->videoTracks()[0]->id(), tracks[0].track->id());

    const auto offered = waitForTask(a->getTransceivers(), 10s);
    ASSERT_EQ(offered.size(), 2u);
    // The id returned by addTransceiver must be found again in the list, in the order of adding.
    EXPECT_EQ(offered[0]->transceiverId(), video->transceiverId());
    EXPECT_EQ(offered[0]->mid(), QStringLiteral("0"));
    EXPECT_EQ(offered[1]->mid(), QStringLiteral("1"));
    const auto answered = waitForTask(b->getTransceivers(), 10s);
    ASSERT_EQ(answered.size(), 2u);

    // b has nothing to send, so a only sends video and audio flows nowhere.
    EXPECT_EQ(waitForTask(offered[0]->getCurrentDirection(), 10s), TransceiverDirection::SendOnly);
    // The video was offered as sendrecv. The answerer has no track, so it only receives, and the
    // offerer is left with sending only.
    EXPECT_EQ(waitForTask(answered[0]->getCurrentDirection(), 10s), TransceiverDirection::RecvOnly);
    // The audio was offered as recvonly. The answerer could only send and has nothing to send, so
    // neither direction remains.
    EXPECT_EQ(waitForTask(offered[1]->getCurrentDirection(), 10s), TransceiverDirection::Inactive);

    // A direction set on the host reads back, and a transceiver not negotiated yet has none.
    waitForTask(answered[0]->setDirection(TransceiverDirection::Inactive), 10s);
    // The current direction is the last negotiated one, so the new setting does not show here
    // until another offer and answer are exchanged.
    EXPECT_EQ(waitForTask(answered[0]->getCurrentDirection(), 10s), TransceiverDirection::RecvOnly);
    auto later = waitForTask(a->addTransceiver({nullptr, quorvel::RTCRtpMediaType::Video, std::nullopt}), 10s);
    EXPECT_EQ(waitForTask(later->getCurrentDirection(), 10s), std::nullopt);

    // A sender without a track takes none again; an unknown local track is refused.
    waitForTask(video->sender()->replaceTrack(nullptr), 10s);
    // This track exists only as an object on the app side. The host looks it up by its id, finds
    // nothing, and the binding puts the name of the call before the host's message.
    EXPECT_EQ(failureOf(a->addTrack(std::make_shared<quorvel::MediaStreamTrackNative>(
                                        QStringLiteral("no-such-track"), QStringLiteral("x"), QStringLiteral("audio"),
                                        true, QStringLiteral("local"), EncodableMap()),
                                    stream)),
              QStringLiteral("Unable to RTCPeerConnection::addTrack: No local track \"no-such-track\"."));
}

TEST_F(QuorvelHostTest, RenegotiatingAwayTheSendingTransceiverRemovesTheRemoteTrack) {
    auto a = create();
    auto b = create();
    const auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("s"), QStringLiteral("local"));
    auto video = waitForTask(a->addTransceiver({nullptr, quorvel::RTCRtpMediaType::Video,
                                                quorvel::RTCRtpTransceiverInit{TransceiverDirection::SendRecv,
                                                                               std::vector<quorvel::MediaStreamPtr>{stream}}}),
                             10s);
    negotiate(a, b);
    ASSERT_EQ(b->remoteStreams().size(), 1u);
    // Saved now, because the track will be gone from the stream when the removal is checked.
    const QString remoteTrackId = b->remoteStreams()[0]->videoTracks().at(0)->id();

    QStringList removed;
    b->onRemoveTrack = [&](const quorvel::MediaStreamPtr& stream, const quorvel::MediaStreamTrackPtr& track) {
        removed << stream->id() + QStringLiteral("/") + track->id();
    };
    // The setting alone changes nothing for the other side; the second negotiation carries it
    // over.
    waitForTask(video->setDirection(TransceiverDirection::RecvOnly), 10s);
    negotiate(a, b);
    // Comparing the whole list also checks that the removal was reported exactly once.
    EXPECT_EQ(removed, QStringList{QStringLiteral("s/") + remoteTrackId});
    // The stream itself stays listed after losing its last track, so index 0 is still valid.
    EXPECT_TRUE(b->remoteStreams()[0]->videoTracks().empty());
}

TEST_F(QuorvelHostTest, ALocalTrackIsSentByIdAndItsSenderCarriesTheCaptureOwnTrackMap) {
    auto a = create();
    auto b = create();
    std::vector<quorvel::RTCTrackEvent> tracks;
    b->onTrack = [&](const quorvel::RTCTrackEvent& event) { tracks.push_back(event); };

    // Capture is requested by a raw call, since the test needs the reply map itself to build the
    // track and the stream from it.
    const auto captured = waitForTask(quorvel::WebRTC::invokeMethod(
                                          QStringLiteral("getUserMedia"),
                                          EncodableMap{{"constraints", EncodableMap{{"audio", true}, {"video", false}}}}),
                                      10s)
                              .get<EncodableMap>();
    const EncodableMap trackMap = captured.value("audioTracks").get<EncodableList>().at(0).get<EncodableMap>();
    // Built from the host's reply, so the track has an id the host knows, unlike the made-up one
    // in the first test.
    const auto track = quorvel::MediaStreamTrackNative::fromMap(trackMap, QStringLiteral("local"),
                                                                quorvel::NativeRendererTrackDomain::Local);
    const auto stream = std::make_shared<quorvel::MediaStreamNative>(captured.value("streamId").get<QString>(),
                                                                     QStringLiteral("local"));

    const auto sender = waitForTask(a->addTrack(track, stream), 10s);
    ASSERT_NE(sender->track(), nullptr);
    EXPECT_EQ(sender->track()->id(), track->id());
    // The media half's own form of the track, control keys included, reaches the binding.
    const auto transceivers = waitForTask(a->getTransceivers(), 10s);
    ASSERT_EQ(transceivers.size(), 1u);
    // Both routes, the addTrack reply and the transceiver list, must name the same sender.
    EXPECT_EQ(transceivers[0]->sender()->senderId(), sender->senderId());
    ASSERT_NE(transceivers[0]->sender()->track(), nullptr);
    EXPECT_EQ(transceivers[0]->sender()->track()->id(), track->id());
    ASSERT_TRUE(trackMap.contains("localAudioControlToken"));

    negotiate(a, b);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].track->kind(), QStringLiteral("audio"));
    ASSERT_EQ(tracks[0].streams.size(), 1u);
    EXPECT_EQ(tracks[0].streams[0]->id(), stream->id());
    // The other side has no track of its own, so the offered two-way audio ends up as sending
    // only.
    EXPECT_EQ(waitForTask(transceivers[0]->getCurrentDirection(), 10s), TransceiverDirection::SendOnly);

    // The sender lets go of the track and takes it back.
    waitForTask(sender->replaceTrack(nullptr), 10s);
    // The list is fetched again after each change, so the answer comes from the host and not from
    // the sender object already held here.
    EXPECT_EQ(waitForTask(a->getTransceivers(), 10s).at(0)->sender()->track(), nullptr);
    waitForTask(sender->replaceTrack(track), 10s);
    EXPECT_EQ(waitForTask(a->getTransceivers(), 10s).at(0)->sender()->track()->id(), track->id());
}

TEST_F(QuorvelHostTest, DataChannelsStatisticsCloseAndDispose) {
    auto a = create();
    auto b = create();
    std::vector<quorvel::RTCPeerConnectionState> states;
    a->onConnectionState = [&](quorvel::RTCPeerConnectionState state) { states.push_back(state); };

    // Created before the offer, because the channel is what puts the application section into it.
    auto channel = waitForTask(a->createDataChannel(QStringLiteral("quorvel"), quorvel::RTCDataChannelInit{}), 10s);
    EXPECT_EQ(channel->label(), QStringLiteral("quorvel"));
    EXPECT_FALSE(channel->quorvelId().isEmpty());
    EXPECT_EQ(a->dataChannel(), channel);
    // The stream id follows the DTLS role, so it is not known before negotiation.
    EXPECT_EQ(channel->id(), std::nullopt);
    // This offer is only read. negotiate() creates its own and sets that one.
    const auto offer = waitForTask(a->createOffer(EncodableMap{}), 10s);
    EXPECT_TRUE(offer.sdp.contains(QStringLiteral("m=application"))) << offer.sdp.toStdString();
    negotiate(a, b);

    // Reports in the binding's shape (its reader is strict); the connection's own is there.
    const auto reports = waitForTask(a->getStats(), 10s);
    QStringList types;
    for (const auto& report : reports) {
        types << report.type;
        EXPECT_FALSE(report.id.isEmpty());
    }
    // Asserted before the loop below, which would otherwise check nothing if the report were
    // missing.
    ASSERT_TRUE(types.contains(QStringLiteral("peer-connection"))) << types.join(u',').toStdString();
    for (const auto& report : reports) {
        if (report.type == QStringLiteral("peer-connection")) {
            EXPECT_TRUE(report.values.value("dataChannelsOpened").is<int64_t>());
        }
    }

    waitForTask(channel->close(), 10s);
    // Sent past the channel object, so the reply shows that the host itself has forgotten the
    // channel.
    EXPECT_EQ(outcomeOf(quorvel::WebRTC::invokeMethod(
                  QStringLiteral("dataChannelClose"),
                  EncodableMap{{"peerConnectionId", a->peerConnectionId()}, {"dataChannelId", channel->quorvelId()}})),
              QStringLiteral("error dataChannelNotFound"));

    // Closed, it still answers and still reports; requests that need the engine are refused.
    waitForTask(a->close(), 10s);
    // The closing state arrives as an event, so the loop must run before the list is read.
    testing::pumpTurns();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), quorvel::RTCPeerConnectionState::Closed);
    EXPECT_EQ(failureOf(a->getTransceivers()),
              QStringLiteral("Unable to RTCPeerConnection::getTransceivers: The peer connection is closed."));
    // Closing twice is allowed: a refusal would be thrown out of waitForTask and fail the test.
    waitForTask(a->close(), 10s);

    // Disposed, it is gone: its id is unknown from then on.
    const QString id = a->peerConnectionId();
    waitForTask(a->dispose(), 10s);
    // The first entry is the connection just disposed, as it was created first. Leaving it would
    // make TearDown dispose it a second time.
    connections.erase(connections.begin());
    EXPECT_EQ(host->openPeerConnectionCount(), 1u);
    EXPECT_EQ(outcomeOf(quorvel::WebRTC::invokeMethod(QStringLiteral("peerConnectionClose"),
                                                      EncodableMap{{"peerConnectionId", id}})),
              QStringLiteral("error peerConnectionNotFound"));
}

TEST_F(QuorvelHostTest, ARequestStillWithTheEngineWhenItsConnectionIsReleasedIsAnsweredWithAnError) {
    auto a = create();
    waitForTask(a->addTransceiver({nullptr, quorvel::RTCRtpMediaType::Audio, std::nullopt}), 10s);
    // The release reaches the host before the engine's offer does.
    auto offer = a->createOffer(EncodableMap{});
    // QCoro tasks start running when they are called, so both requests are on their way, in this
    // order, before anything waits. Waiting for the offer first would let it finish and miss the
    // case.
    auto released = quorvel::WebRTC::invokeMethod(QStringLiteral("peerConnectionDispose"),
                                                  EncodableMap{{"peerConnectionId", a->peerConnectionId()}});
    EXPECT_EQ(failureOf(std::move(offer)),
              QStringLiteral("Unable to RTCPeerConnection::createOffer: The peer connection was released."));
    EXPECT_EQ(outcomeOf(std::move(released)), QStringLiteral("ok"));
    EXPECT_EQ(host->openPeerConnectionCount(), 0u);
    // The host has already released this connection through the raw call, so TearDown must not
    // dispose it again.
    connections.clear();
}

TEST_F(QuorvelHostTest, TheHostReleasesWhatTheAppLeftBehind) {
    auto a = create();
    auto b = create();
    waitForTask(a->addTransceiver({nullptr, quorvel::RTCRtpMediaType::Audio, std::nullopt}), 10s);
    waitForTask(a->createDataChannel(QStringLiteral("left"), quorvel::RTCDataChannelInit{}), 10s);
    negotiate(a, b);
    // Started but not awaited, so it is still open while the host is taken down.
    auto stats = a->getStats();
    // No dispose request is sent, so the host still holds both connections, the transceiver and
    // the data channel when it is destroyed.
    quorvel::WebRTC::bindMessenger(nullptr);
    connections.clear();
    host.reset();
    // Whatever the host still held, or never received, is answered, never left waiting.
    try {
        // A result, a binding failure and a missing plugin all count as an answer here; what
        // matters is that the task ends.
        waitForTask(std::move(stats), 10s);
    } catch (const quorvel::QuorvelException&) {
    } catch (const platform::MissingPluginException&) {
    }
    // TearDown asks the host for its open connections, so one has to exist again. A fresh one has
    // none.
    host = std::make_unique<QuorvelHost>(link.hostSide(), QuorvelHostOptions{AudioDeviceChoice::synthetic, CameraChoice::none});
}

TEST_F(QuorvelHostTest, TheEngineStartsWithTheFirstRequestOnly) {
    // The app binds the host at start-up; its threads and devices wait for a call.
    EXPECT_FALSE(host->isEngineRunning());
    EXPECT_EQ(host->openPeerConnectionCount(), 0u);
    EXPECT_EQ(host->textureCount(), 0u);
    // The returned connection is not needed here, as the fixture keeps it and disposes it.
    create();
    EXPECT_TRUE(host->isEngineRunning());
    EXPECT_EQ(host->openPeerConnectionCount(), 1u);
}

TEST_F(QuorvelHostTest, MalformedOrUnknownRequestsGetAnErrorReply) {
    auto a = create();
    const QString id = a->peerConnectionId();
    // Takes the map by value and adds the id of a live connection, so a case gets past the
    // connection lookup and fails on the field it is about.
    auto withId = [&](EncodableMap map) {
        map.insert("peerConnectionId", id);
        return map;
    };
    waitForTask(a->addTransceiver({nullptr, quorvel::RTCRtpMediaType::Video, std::nullopt}), 10s);
    // A real sender id is needed to get past the sender lookup and reach the check of the track
    // id.
    const auto senderId = waitForTask(a->getTransceivers(), 10s).at(0)->sender()->senderId();

    struct Case {
        const char* method;
        // A general value and not a map, so that a case can send a number or null in place of the
        // arguments.
        EncodableValue arguments;
        // Written in the form outcomeOf returns.
        QString expected;
    };
    // The expected code shows how far a request got. A wrong shape gives invalidArguments: a
    // connection id of 3, or a line index of 1 << 40 (1099511627776), which does not fit 32 bits.
    // A well-shaped id that names nothing gives a "NotFound" code, as with "nope". Content that is
    // well formed but unusable gives a "Failed" code: the url "bogus:1" is a proper string and is
    // refused only when the connection is made. An unknown description type counts as such
    // content, while an unknown direction counts as a wrong argument.
    const std::vector<Case> cases{
        {"noSuchMethod", EncodableMap{}, "not implemented"},
        {"initialize", EncodableValue(7), "ok"},
        {"initialize", EncodableMap{{"options", EncodableMap{{"logSeverity", "loud"}}}}, "ok"},
        {"createPeerConnection", EncodableMap{{"configuration", "relay"}}, "error invalidArguments"},
        {"createPeerConnection", EncodableMap{{"configuration", EncodableMap{{"iceServers", "turn:x"}}}},
         "error invalidArguments"},
        {"createPeerConnection",
         EncodableMap{{"configuration", EncodableMap{{"iceServers", EncodableList{EncodableMap{{"urls", EncodableList{5}}}}}}}},
         "error invalidArguments"},
        {"createPeerConnection", EncodableMap{{"configuration", EncodableMap{{"iceTransportPolicy", "nearby"}}}},
         "error invalidArguments"},
        {"createPeerConnection",
         EncodableMap{{"configuration", EncodableMap{{"iceServers", EncodableList{EncodableMap{{"urls", "bogus:1"}}}}}}},
         "error createPeerConnectionFailed"},
        {"createOffer", EncodableValue(), "error invalidArguments"},
        {"createOffer", EncodableMap{{"peerConnectionId", 3}}, "error invalidArguments"},
        {"createOffer", EncodableMap{{"peerConnectionId", "nope"}}, "error peerConnectionNotFound"},
        {"setLocalDescription", withId({{"description", 5}}), "error invalidArguments"},
        {"setLocalDescription", withId({{"description", EncodableMap{{"type", "offer"}}}}), "error invalidArguments"},
        {"setRemoteDescription", withId({{"description", EncodableMap{{"type", "offer"}, {"sdp", "garbage"}}}}),
         "error setRemoteDescriptionFailed"},
        {"setRemoteDescription", withId({{"description", EncodableMap{{"type", "sideways"}, {"sdp", ""}}}}),
         "error setRemoteDescriptionFailed"},
        {"addCandidate", withId({{"candidate", EncodableMap{{"candidate", "garbage"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}}),
         "error addCandidateFailed"},
        {"addCandidate", withId({{"candidate", EncodableList{}}}), "error invalidArguments"},
        {"addCandidate",
         withId({{"candidate", EncodableMap{{"candidate", "candidate:1 1 udp 1 10.0.0.1 9 typ host"}, {"sdpMLineIndex", int64_t{1} << 40}}}}),
         "error invalidArguments"},
        {"addTransceiver", withId({{"mediaType", "data"}}), "error invalidArguments"},
        {"addTransceiver", withId({}), "error invalidArguments"},
        {"addTransceiver", withId({{"mediaType", "video"}, {"transceiverInit", EncodableMap{{"direction", "sideways"}}}}),
         "error invalidArguments"},
        {"addTransceiver", withId({{"mediaType", "video"}, {"transceiverInit", EncodableMap{{"streamIds", EncodableList{1}}}}}),
         "error invalidArguments"},
        {"addTrack", withId({{"trackId", "missing"}, {"streamIds", EncodableList{"s"}}}), "error trackNotFound"},
        {"rtpTransceiverSetDirection", withId({{"transceiverId", "99"}, {"direction", "inactive"}}),
         "error transceiverNotFound"},
        {"rtpTransceiverSetDirection", withId({{"transceiverId", "0"}, {"direction", "stopped"}}),
         "error invalidArguments"},
        {"rtpTransceiverGetCurrentDirection", withId({{"transceiverId", EncodableValue()}}), "error invalidArguments"},
        {"rtpSenderReplaceTrack", withId({{"rtpSenderId", "nobody"}, {"trackId", ""}}), "error senderNotFound"},
        {"rtpSenderReplaceTrack", withId({{"rtpSenderId", senderId}, {"trackId", "missing"}}), "error trackNotFound"},
        {"createDataChannel", withId({{"label", 1}}), "error invalidArguments"},
        {"createDataChannel", withId({{"label", "n"}, {"dataChannelDict", EncodableMap{{"negotiated", true}}}}),
         "error invalidArguments"},
        {"dataChannelClose", withId({{"dataChannelId", "nothing"}}), "error dataChannelNotFound"},
        {"getStats", EncodableMap{{"peerConnectionId", "nope"}, {"trackId", EncodableValue()}}, "error peerConnectionNotFound"},
        {"peerConnectionDispose", EncodableMap{{"peerConnectionId", "nope"}}, "error peerConnectionNotFound"},
    };
    // All cases run against the same host and connection, so damage done by one would show in
    // later ones. The method and arguments are printed on failure, because the table rows have no
    // names.
    for (const Case& item : cases) {
        EXPECT_EQ(outcomeOf(quorvel::WebRTC::invokeMethod(QString::fromUtf8(item.method), item.arguments)), item.expected)
            << item.method << " " << item.arguments.debugString().toStdString();
    }
    // None of it hurt the connection.
    EXPECT_EQ(waitForTask(a->getTransceivers(), 10s).size(), 1u);
    // The refused createPeerConnection requests must leave no half-made connection behind, and the
    // refused dispose must not have touched this one.
    EXPECT_EQ(host->openPeerConnectionCount(), 1u);
}

}  // namespace
}  // namespace trivalo::quorvel_engine
