/*
 * Checks the requests the peer connection layer sends to the engine and how it reads the replies,
 * using a scripted fake engine. The operations return different types, so the textOf overloads
 * turn each result into one line of text, which lets tables hold very different operations side by
 * side. A table row supplies the operation, the method name, the reply and the expected text or
 * failure, and a common loop scripts the reply, runs the operation and compares. The first request
 * also has to initialize the engine, so the tests that inspect the full call list either expect
 * that call or connect beforehand.
 */
#include "quorvel_test_support.h"

#include "quorvel/webrtc.h"

#include <QStringList>

#include <functional>

namespace trivalo::quorvel {
namespace {

using Reply = FakeQuorvelEngine::Reply;

// Gives texts such as "mic(local/local)" or "t1-t(remote/pc1)": the track id, then the renderer
// domain and the owner tag. A track attributed to the wrong connection thus shows up in the
// comparison.
QString identityText(const MediaStreamTrackNative& track) {
    const NativeRendererTrackIdentity& identity = track.rendererIdentity();
    return QStringLiteral("%1(%2/%3)")
        .arg(track.id(), identity.rendererDomain == NativeRendererTrackDomain::Local ? "local" : "remote",
             identity.ownerTag);
}

// The receiver's track is dereferenced, so this works for transceivers read from a reply but not
// for those from someTransceiver(), whose tracks are null.
QString transceiverText(const RTCRtpTransceiverNative& transceiver) {
    return QStringLiteral("transceiver %1 mid %2 sender %3 receiver %4 %5")
        .arg(transceiver.transceiverId(), transceiver.mid(), transceiver.sender()->senderId(),
             transceiver.receiver()->receiverId(), identityText(*transceiver.receiver()->track()));
}

// Each operation's result as one text, so one table can hold them all.
QCoro::Task<QString> textOf(QCoro::Task<RTCSessionDescription> task) {
    // The type is put before the sdp, so a reply with sdp "v=1" and type "answer" reads "answer
    // v=1". Swapped fields would be noticed.
    const RTCSessionDescription description = co_await task;
    co_return description.type + QStringLiteral(" ") + description.sdp;
}
// There is no value to show, but the await still matters: a failure of the operation is thrown
// here and so reaches the caller's outcome.
QCoro::Task<QString> textOf(QCoro::Task<void> task) {
    co_await task;
    co_return QStringLiteral("done");
}
// A sender may have no track, so that case gets the word "none" and no null pointer is followed.
QCoro::Task<QString> textOf(QCoro::Task<std::shared_ptr<RTCRtpSenderNative>> task) {
    const auto sender = co_await task;
    co_return QStringLiteral("sender %1 track %2")
        .arg(sender->senderId(), sender->track() ? identityText(*sender->track()) : QStringLiteral("none"));
}
QCoro::Task<QString> textOf(QCoro::Task<std::shared_ptr<RTCRtpTransceiverNative>> task) {
    const auto transceiver = co_await task;
    co_return transceiverText(*transceiver);
}
// Transceivers are joined in the order of the reply, so the text also checks that the reader keeps
// that order.
QCoro::Task<QString> textOf(QCoro::Task<std::vector<std::shared_ptr<RTCRtpTransceiverNative>>> task) {
    QStringList texts;
    for (const auto& transceiver : co_await task) texts << transceiverText(*transceiver);
    co_return texts.join(QStringLiteral("; "));
}
// The brackets make an empty list visible as "stats []". The timestamp is left out of the text;
// that it is required is covered by the test of malformed replies.
QCoro::Task<QString> textOf(QCoro::Task<std::vector<StatsReport>> task) {
    QStringList texts;
    for (const StatsReport& report : co_await task)
        texts << report.id + QStringLiteral("/") + report.type + QStringLiteral(" ") +
                     EncodableValue(report.values).debugString();
    co_return QStringLiteral("stats [") + texts.join(QStringLiteral("; ")) + QStringLiteral("]");
}
// An empty optional becomes "none", which covers both a direction string that is not known and a
// missing reply.
QCoro::Task<QString> textOf(QCoro::Task<std::optional<TransceiverDirection>> task) {
    const std::optional<TransceiverDirection> direction = co_await task;
    co_return direction ? toWire(*direction) : QStringLiteral("none");
}
// The channel's id and state may both be absent and have words of their own, "none" and "unknown".
// The handle is printed apart from the id because the two are different values in the reply.
QCoro::Task<QString> textOf(QCoro::Task<RTCDataChannelPtr> task) {
    const RTCDataChannelPtr channel = co_await task;
    co_return QStringLiteral("channel %1 id %2 handle %3 state %4")
        .arg(channel->label(), channel->id() ? QString::number(*channel->id()) : QStringLiteral("none"),
             channel->quorvelId(), channel->state() ? toWire(*channel->state()) : QStringLiteral("unknown"));
}

// Creating a connection needs no existing one. This wrapper gives it the same result type as the
// other operations so that it fits into their tables, and a failure to create passes through the
// await unchanged.
QCoro::Task<QString> createdText() {
    const RTCPeerConnectionPtr connection = co_await createPeerConnection({});
    co_return connection->peerConnectionId();
}

using Operation = std::function<QCoro::Task<QString>(const RTCPeerConnectionPtr&)>;

// Makes an enabled track owned by the local side, with the id doubling as its label and with no
// settings. Requests refer to it by that id, as in the trackId "mic".
MediaStreamTrackPtr localTrack(const QString& id, const QString& kind) {
    return std::make_shared<MediaStreamTrackNative>(id, id, kind, true, localOwnerTag, EncodableMap());
}

// Built by hand with the ids pc1 and t1, which are what the direction requests send. Sender and
// receiver have no tracks, since those requests never look at them.
std::shared_ptr<RTCRtpTransceiverNative> someTransceiver() {
    return std::make_shared<RTCRtpTransceiverNative>(
        QStringLiteral("pc1"), QStringLiteral("t1"), QStringLiteral("0"),
        std::make_shared<RTCRtpSenderNative>(QStringLiteral("pc1"), QStringLiteral("s1"), nullptr),
        std::make_shared<RTCRtpReceiverNative>(QStringLiteral("r1"), nullptr));
}

class QuorvelRequestsTest : public QuorvelTest {};

// Initialization is remembered after a success and not after a failure. The first call below
// fails, the second initializes again, and the third goes straight to its own request.
TEST_F(QuorvelRequestsTest, TheFirstRequestInitializesTheEngineOnceAndAFailedInitializeIsRetried) {
    engine.script(QStringLiteral("initialize"), Reply::error(QStringLiteral("init"), QStringLiteral("not ready")));
    auto failed = run(WebRTC::invokeMethod(QStringLiteral("getSources"), EncodableMap{}));
    // The initialize failure reaches the caller as the engine gave it, and the request is not sent.
    EXPECT_EQ(failed->failure(), QStringLiteral("platform error init"));
    EXPECT_FALSE(WebRTC::initialized());
    // An ASSERT guards the two index accesses that follow; with fewer requests the test stops here
    // and does not read past the end.
    ASSERT_GE(engine.requests().size(), 2u);
    // The general event channel is listened to before initialize is sent, so events the engine
    // raises early have a listener.
    EXPECT_EQ(engine.requests()[0].channel, eventChannelName);
    EXPECT_EQ(engine.requests()[0].method, QStringLiteral("listen"));
    // methodNames() leaves out the "listen" call, which went to the event channel. The list
    // therefore shows that getSources was held back after the failed initialize.
    EXPECT_EQ(engine.methodNames(), (std::vector<QString>{QStringLiteral("initialize")}));

    engine.script(QStringLiteral("getSources"), Reply::success(EncodableMap{{"sources", EncodableList{}}}));
    auto first = run(WebRTC::invokeMethod(QStringLiteral("getSources"), EncodableMap{}));
    auto second = run(WebRTC::invokeMethod(QStringLiteral("getSources"), EncodableMap{}));
    EXPECT_EQ(*first->value, EncodableValue(EncodableMap{{"sources", EncodableList{}}}));
    EXPECT_TRUE(second->done && !second->error);
    EXPECT_TRUE(WebRTC::initialized());
    // Two initialize calls stand in front: the failed one and the successful repeat. The two
    // getSources calls then follow without a further one between them.
    EXPECT_EQ(engine.methodNames(),
              (std::vector<QString>{QStringLiteral("initialize"), QStringLiteral("initialize"),
                                    QStringLiteral("getSources"), QStringLiteral("getSources")}));
    // The options are the same on every attempt and turn the engine's own logging off.
    EXPECT_EQ(engine.lastArguments(QStringLiteral("initialize")),
              EncodableValue(EncodableMap{{"options", EncodableMap{{"logSeverity", "none"}}}}));
    // Listened once, although the general channel was asked for with every request.
    std::size_t listens = 0;
    // The comparison yields a bool that counts as 0 or 1, so the sum is the number of requests on
    // the event channel. One is expected over all three calls, the failed one included.
    for (const auto& request : engine.requests()) listens += request.channel == eventChannelName;
    EXPECT_EQ(listens, 1u);
}

// Requests that begin while initialize is still unanswered do not share it. Each sends its own and
// waits for its own answer.
TEST_F(QuorvelRequestsTest, RequestsStartedBeforeTheFirstAnswerEachInitialize) {
    // Two held replies are scripted, one for each of the two initialize calls, so that the test
    // can answer them separately.
    engine.script(QStringLiteral("initialize"), Reply::held());
    engine.script(QStringLiteral("initialize"), Reply::held());
    auto first = start(WebRTC::invokeMethod(QStringLiteral("a")));
    auto second = start(WebRTC::invokeMethod(QStringLiteral("b")));
    clock.pump();
    EXPECT_EQ(engine.methodNames(), (std::vector<QString>{QStringLiteral("initialize"), QStringLiteral("initialize")}));
    // Answers the older of the two held calls. The first request can go on and the engine counts
    // as initialized, while the second still waits for its own answer and has not sent "b".
    engine.answerHeld(QStringLiteral("initialize"), Reply::success());
    clock.pump();
    EXPECT_TRUE(first->done);
    EXPECT_FALSE(second->done);
    EXPECT_TRUE(WebRTC::initialized());
    engine.answerHeld(QStringLiteral("initialize"), Reply::success());
    clock.pump();
    EXPECT_TRUE(second->done);
    // The final order shows both initialize calls ahead of "a" and "b": neither request was sent
    // before its own initialize had been answered.
    EXPECT_EQ(engine.methodNames(), (std::vector<QString>{QStringLiteral("initialize"), QStringLiteral("initialize"),
                                                          QStringLiteral("a"), QStringLiteral("b")}));
}

// An empty constraints map is replaced by the defaults, whereas a map with entries is sent as it
// is and not merged with them.
TEST_F(QuorvelRequestsTest, CreatingAConnectionSendsTheDefaultConstraintsOnlyForAnEmptyMap) {
    const EncodableMap configuration{{"iceTransportPolicy", "relay"}, {"iceServers", EncodableList{}}};
    const EncodableMap given{{"mandatory", EncodableMap{{"x", 1}}}};
    struct Case {
        const char* name;
        EncodableMap constraints;
        EncodableMap sent;
    };
    // In the "given" row the same map is input and expectation. Had the defaults been mixed in, an
    // "optional" entry would appear and the comparison would fail.
    const std::vector<Case> cases = {
        {"none given", {}, RTCFactoryNative::defaultConstraints()},
        {"given", given, given},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearRequests();
        engine.script(QStringLiteral("createPeerConnection"),
                      Reply::success(EncodableMap{{"peerConnectionId", "pcX"}}));
        auto created = run(createPeerConnection(configuration, c.constraints));
        ASSERT_TRUE(created->value) << created->failure().toStdString();
        EXPECT_EQ((*created->value)->peerConnectionId(), QStringLiteral("pcX"));
        // The configuration is passed on unchanged, with its empty iceServers list still in it.
        EXPECT_EQ(engine.lastArguments(QStringLiteral("createPeerConnection")),
                  EncodableValue(EncodableMap{{"configuration", configuration}, {"constraints", c.sent}}));
        // The connection's event channel is named after the id in the reply, here pcX, so
        // listening can begin only once the engine has answered.
        EXPECT_TRUE(engine.isListened(QStringLiteral("Quorvel/peerConnectionEventpcX")));
    }
    // Pins the defaults by value. The table above takes its expectation from the same function and
    // would not notice if their content changed.
    EXPECT_EQ(RTCFactoryNative::defaultConstraints(),
              (EncodableMap{{"mandatory", EncodableMap{}},
                            {"optional", EncodableList{EncodableMap{{"DtlsSrtpKeyAgreement", true}}}}}));
}

// Each row checks both directions at once: the exact arguments sent and the text made from the
// reply. The rows behind "close" build a transceiver of their own and make no use of the closed
// connection.
TEST_F(QuorvelRequestsTest, EachOperationSendsItsRequestAndReadsItsReply) {
    const RTCPeerConnectionPtr pc = connect();
    ASSERT_TRUE(pc);
    // One local stream serves the rows for tracks and transceivers. Requests carry its id alone,
    // as "local-stream" in a list.
    const auto stream = std::make_shared<MediaStreamNative>(QStringLiteral("local-stream"), localOwnerTag);
    const RTCSessionDescription offer{QStringLiteral("v=0"), QStringLiteral("offer")};
    const EncodableMap description{{"sdp", "v=0"}, {"type", "offer"}};
    const EncodableMap answerReply{{"sdp", "v=1"}, {"type", "answer"}};
    struct Case {
        const char* name;
        Operation operation;
        const char* method;
        EncodableMap arguments;  // besides "peerConnectionId"
        Reply reply;
        QString result;
    };
    // Omitting the constraints of createAnswer differs from passing an empty map: the first sends
    // the two OfferToReceive flags as true, the second sends the empty map untouched. Absent
    // candidate fields are sent as explicit nulls, whereas absent transceiver streams leave their
    // key out altogether. Missing replies are accepted for statistics and for the current
    // direction, giving an empty list and no direction.
    const std::vector<Case> cases = {
        {"offer", [](auto& c) { return textOf(c->createOffer(EncodableMap{{"iceRestart", true}})); }, "createOffer",
         {{"constraints", EncodableMap{{"iceRestart", true}}}}, Reply::success(answerReply), "answer v=1"},
        {"answer, default constraints", [](auto& c) { return textOf(c->createAnswer()); }, "createAnswer",
         {{"constraints", EncodableMap{{"mandatory", EncodableMap{{"OfferToReceiveAudio", true}, {"OfferToReceiveVideo", true}}},
                                       {"optional", EncodableList{}}}}},
         Reply::success(answerReply), "answer v=1"},
        {"answer, empty constraints", [](auto& c) { return textOf(c->createAnswer(EncodableMap{})); },
         "createAnswer", {{"constraints", EncodableMap{}}}, Reply::success(answerReply), "answer v=1"},
        {"local description", [offer](auto& c) { return textOf(c->setLocalDescription(offer)); },
         "setLocalDescription", {{"description", description}}, Reply::success(), "done"},
        {"remote description", [offer](auto& c) { return textOf(c->setRemoteDescription(offer)); },
         "setRemoteDescription", {{"description", description}}, Reply::success(), "done"},
        {"candidate",
         [](auto& c) { return textOf(c->addCandidate(RTCIceCandidate{QStringLiteral("candidate:1"), QStringLiteral("0"), 0})); },
         "addCandidate", {{"candidate", EncodableMap{{"candidate", "candidate:1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}},
         Reply::success(), "done"},
        {"candidate without mid",
         [](auto& c) { return textOf(c->addCandidate(RTCIceCandidate{QStringLiteral("candidate:2"), std::nullopt, std::nullopt})); },
         "addCandidate", {{"candidate", EncodableMap{{"candidate", "candidate:2"}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}}}},
         Reply::success(), "done"},
        {"track", [stream](auto& c) { return textOf(c->addTrack(localTrack(QStringLiteral("mic"), "audio"), stream)); },
         "addTrack", {{"trackId", "mic"}, {"streamIds", EncodableList{"local-stream"}}},
         Reply::success(senderMap(QStringLiteral("s1"), trackMap(QStringLiteral("mic"), "audio"))),
         "sender s1 track mic(local/local)"},
        {"transceiver of a kind",
         [](auto& c) {
             // Without a track the request names the media kind and has no trackId. As no streams
             // are given, streamIds is missing from the init map too.
             return textOf(c->addTransceiver({nullptr, RTCRtpMediaType::Video,
                                              RTCRtpTransceiverInit{TransceiverDirection::RecvOnly, std::nullopt}}));
         },
         "addTransceiver", {{"mediaType", "video"}, {"transceiverInit", EncodableMap{{"direction", "recvonly"}}}},
         Reply::success(transceiverMap(QStringLiteral("t1"), "recvonly")),
         "transceiver t1 mid t1-mid sender t1-s receiver t1-r t1-t(remote/pc1)"},
        {"transceiver of a track with streams",
         [stream](auto& c) {
             // With a track the request carries its id in place of the media kind, and the streams
             // are reduced to their ids. The reply also shows that "stopped" is an accepted
             // direction and that a missing transceiverId does not fail the reading, unlike a
             // missing direction.
             return textOf(c->addTransceiver({localTrack(QStringLiteral("screen"), "video"), std::nullopt,
                                              RTCRtpTransceiverInit{TransceiverDirection::SendOnly,
                                                                    std::vector<MediaStreamPtr>{stream}}}));
         },
         "addTransceiver",
         {{"trackId", "screen"},
          {"transceiverInit", EncodableMap{{"direction", "sendonly"}, {"streamIds", EncodableList{"local-stream"}}}}},
         Reply::success(with(transceiverMap(QStringLiteral("t2"), "stopped"), "transceiverId", std::nullopt)),
         "transceiver  mid t2-mid sender t2-s receiver t2-r t2-t(remote/pc1)"},
        {"transceivers", [](auto& c) { return textOf(c->getTransceivers()); }, "getTransceivers", {},
         Reply::success(EncodableMap{{"transceivers", EncodableList{transceiverMap(QStringLiteral("a"), "sendrecv"),
                                                                    transceiverMap(QStringLiteral("b"), "inactive")}}}),
         "transceiver a mid a-mid sender a-s receiver a-r a-t(remote/pc1); "
         "transceiver b mid b-mid sender b-s receiver b-r b-t(remote/pc1)"},
        {"ICE restart", [](auto& c) { return textOf(c->restartIce()); }, "restartIce", {}, Reply::success(), "done"},
        {"data channel", [](auto& c) { return textOf(c->createDataChannel(QStringLiteral("bootstrap"), RTCDataChannelInit{})); },
         "createDataChannel",
         {{"label", "bootstrap"},
          {"dataChannelDict", EncodableMap{{"ordered", true}, {"protocol", "sctp"}, {"negotiated", false}, {"id", 0}}}},
         Reply::success(EncodableMap{{"id", nullptr}, {"quorvelId", "dc7"}}), "channel bootstrap id none handle dc7 state unknown"},
        {"statistics", [](auto& c) { return textOf(c->getStats()); }, "getStats", {{"trackId", nullptr}},
         Reply::success(EncodableMap{{"stats", EncodableList{EncodableMap{{"id", "in1"}, {"type", "inbound-rtp"},
                                                                          {"timestamp", 1.5},
                                                                          {"values", EncodableMap{{"packetsReceived", 9}}}}}}}),
         "stats [in1/inbound-rtp " + EncodableValue(EncodableMap{{"packetsReceived", 9}}).debugString() + "]"},
        {"statistics, no reply", [](auto& c) { return textOf(c->getStats()); }, "getStats", {{"trackId", nullptr}},
         Reply::success(), "stats []"},
        {"close", [](auto& c) { return textOf(c->close()); }, "peerConnectionClose", {}, Reply::success(), "done"},
        {"direction", [](auto&) { return textOf(someTransceiver()->setDirection(TransceiverDirection::Inactive)); },
         "rtpTransceiverSetDirection", {{"transceiverId", "t1"}, {"direction", "inactive"}}, Reply::success(), "done"},
        {"current direction", [](auto&) { return textOf(someTransceiver()->getCurrentDirection()); },
         "rtpTransceiverGetCurrentDirection", {{"transceiverId", "t1"}}, Reply::success(EncodableMap{{"result", "sendonly"}}),
         "sendonly"},
        {"current direction, unknown string", [](auto&) { return textOf(someTransceiver()->getCurrentDirection()); },
         "rtpTransceiverGetCurrentDirection", {{"transceiverId", "t1"}}, Reply::success(EncodableMap{{"result", "sideways"}}),
         "none"},
        {"current direction, no reply", [](auto&) { return textOf(someTransceiver()->getCurrentDirection()); },
         "rtpTransceiverGetCurrentDirection", {{"transceiverId", "t1"}}, Reply::success(), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the calls made by connect() and by earlier rows, so that the list compared below
        // can contain exactly one name.
        engine.clearRequests();
        engine.script(QString::fromLatin1(c.method), c.reply);
        auto outcome = run(c.operation(pc));
        // Stops with the failure text if the operation did not succeed, since the next line
        // dereferences the value.
        ASSERT_TRUE(outcome->value) << outcome->failure().toStdString();
        EXPECT_EQ(*outcome->value, c.result);
        // The connection id belongs to every request of this table, so the rows leave it out and
        // it is added here. For "ICE restart", which lists no arguments, the expected map is just
        // that one entry.
        EncodableMap expected{{"peerConnectionId", "pc1"}};
        for (const auto& [key, value] : c.arguments) expected.insert(key, value);
        // One call per row also proves that no operation initializes the engine again after
        // connect().
        EXPECT_EQ(engine.methodNames(), (std::vector<QString>{QString::fromLatin1(c.method)}));
        EXPECT_EQ(engine.lastArguments(QString::fromLatin1(c.method)), EncodableValue(expected));
    }
}

// A failing operation reports a fixed text that names it, followed by the engine's message. The
// engine's code "E" appears only where the error is handed on unwrapped.
TEST_F(QuorvelRequestsTest, ErrorRepliesFailWithTheOperationsTextAndTheEngineMessage) {
    const RTCPeerConnectionPtr pc = connect();
    ASSERT_TRUE(pc);
    const auto sender = std::make_shared<RTCRtpSenderNative>(QStringLiteral("pc1"), QStringLiteral("s1"), nullptr);
    struct Case {
        const char* name;
        Operation operation;
        const char* method;
        // An engine error may come without a message. The wrapped text then ends in "null", as the
        // ICE restart row expects.
        std::optional<QString> message;
        QString failure;
    };
    // The texts are compared letter by letter, including the class name in front of the operation,
    // which varies between connection, transceiver and sender. A change in wording breaks the row
    // concerned.
    const std::vector<Case> cases = {
        {"offer", [](auto& c) { return textOf(c->createOffer({})); }, "createOffer", QStringLiteral("m"),
         "failed: Unable to RTCPeerConnection::createOffer: m"},
        {"answer", [](auto& c) { return textOf(c->createAnswer()); }, "createAnswer", QStringLiteral("m"),
         "failed: Unable to RTCPeerConnection::createAnswer: m"},
        {"local description", [](auto& c) { return textOf(c->setLocalDescription({})); }, "setLocalDescription",
         QStringLiteral("m"), "failed: Unable to RTCPeerConnection::setLocalDescription: m"},
        {"remote description", [](auto& c) { return textOf(c->setRemoteDescription({})); }, "setRemoteDescription",
         QStringLiteral("m"), "failed: Unable to RTCPeerConnection::setRemoteDescription: m"},
        {"candidate", [](auto& c) { return textOf(c->addCandidate({})); }, "addCandidate", QStringLiteral("m"),
         "failed: Unable to RTCPeerConnection::addCandidate: m"},
        {"track",
         [](auto& c) {
             // The request needs a track and a stream to be built before the engine can refuse it,
             // so both are made on the spot.
             return textOf(c->addTrack(localTrack(QStringLiteral("mic"), "audio"),
                                       std::make_shared<MediaStreamNative>(QStringLiteral("s"), localOwnerTag)));
         },
         "addTrack", QStringLiteral("m"), "failed: Unable to RTCPeerConnection::addTrack: m"},
        {"transceiver", [](auto& c) { return textOf(c->addTransceiver({})); }, "addTransceiver", QStringLiteral("m"),
         "failed: Unable to RTCPeerConnection::addTransceiver: m"},
        {"transceivers", [](auto& c) { return textOf(c->getTransceivers()); }, "getTransceivers", QStringLiteral("gone"),
         "failed: Unable to RTCPeerConnection::getTransceivers: gone"},
        {"ICE restart, without a message", [](auto& c) { return textOf(c->restartIce()); }, "restartIce", std::nullopt,
         "failed: Unable to RTCPeerConnection::resartIce: null"},
        {"data channel", [](auto& c) { return textOf(c->createDataChannel(QStringLiteral("x"), {})); },
         "createDataChannel", QStringLiteral("m"), "failed: Unable to RTCPeerConnection::createDataChannel: m"},
        {"statistics", [](auto& c) { return textOf(c->getStats()); }, "getStats", QStringLiteral("m"),
         "failed: Unable to RTCPeerConnection::getStats: m"},
        {"close", [](auto& c) { return textOf(c->close()); }, "peerConnectionClose", QStringLiteral("m"),
         "failed: Unable to RTCPeerConnection::close: m"},
        {"direction", [](auto&) { return textOf(someTransceiver()->setDirection(TransceiverDirection::SendRecv)); },
         "rtpTransceiverSetDirection", QStringLiteral("m"), "failed: Unable to RTCRtpTransceiver::setDirection: m"},
        {"current direction", [](auto&) { return textOf(someTransceiver()->getCurrentDirection()); },
         "rtpTransceiverGetCurrentDirection", QStringLiteral("m"),
         "failed: Unable to RTCRtpTransceiver::getCurrentDirection: m"},
        {"replace track", [sender](auto&) { return textOf(sender->replaceTrack(nullptr)); }, "rtpSenderReplaceTrack",
         QStringLiteral("m"), "failed: Unable to RTCRtpSenderNative::replaceTrack: m"},
        // These three hand the engine's error on as it came.
        {"create", [](auto&) { return createdText(); },
         "createPeerConnection", QStringLiteral("m"), "platform error E"},
        {"dispose", [](auto& c) { return textOf(c->dispose()); }, "peerConnectionDispose", QStringLiteral("m"),
         "platform error E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets the same code, and the message comes from the row. The scripted error is
        // used up by the operation run in the next line, so rows do not disturb each other.
        engine.script(QString::fromLatin1(c.method), Reply::error(QStringLiteral("E"), c.message));
        auto outcome = run(c.operation(pc));
        EXPECT_EQ(outcome->failure(), c.failure);
    }
}

// Reading is all or nothing: a single bad field anywhere in the reply makes the operation fail
// with a format error, and the caller gets no partial result.
TEST_F(QuorvelRequestsTest, AReplyOfTheWrongShapeFailsTheWholeOperation) {
    const RTCPeerConnectionPtr pc = connect();
    ASSERT_TRUE(pc);
    // The rows start from this valid map and its nested sender and parameter maps and change one
    // field each. What fails is then down to that field and not to some other gap in the reply.
    const EncodableMap good = transceiverMap(QStringLiteral("a"), "sendrecv");
    const EncodableMap sender = good.value("sender").get<EncodableMap>();
    const EncodableMap parameters = rtpParameters();
    // Puts a valid transceiver in front of the broken one. The reader has therefore already
    // accepted an entry when it meets the fault, and the failure must still discard it.
    auto transceivers = [](EncodableMap second) {
        return Reply::success(EncodableMap{
            {"transceivers", EncodableList{transceiverMap(QStringLiteral("a"), "sendrecv"), std::move(second)}}});
    };
    struct Case {
        const char* name;
        Reply reply;
    };
    // Changing a deep field means rebuilding each map around it: the encodings go into the
    // parameters, those into the sender, and the sender into the transceiver. Types are checked
    // strictly, so an active flag of 1 is not taken for true, nor is a bitrate given as text
    // accepted.
    const std::vector<Case> cases = {
        {"a direction outside the five", transceivers(with(good, "direction", EncodableValue("sideways")))},
        {"no direction", transceivers(with(good, "direction", std::nullopt))},
        {"a sender without RTP parameters",
         transceivers(with(good, "sender", EncodableValue(with(sender, "rtpParameters", std::nullopt))))},
        {"an encoding whose active flag is a number",
         transceivers(with(good, "sender",
                           EncodableValue(with(sender, "rtpParameters",
                                               EncodableValue(with(parameters, "encodings",
                                                                   EncodableValue(EncodableList{EncodableMap{{"active", 1}}}))))))) },
        {"an encoding with a text bitrate",
         transceivers(with(good, "sender",
                           EncodableValue(with(sender, "rtpParameters",
                                               EncodableValue(with(parameters, "encodings",
                                                                   EncodableValue(EncodableList{EncodableMap{
                                                                       {"active", true}, {"maxBitrate", "fast"}}}))))))) },
        {"RTCP without its reduced-size flag",
         transceivers(with(good, "sender",
                           EncodableValue(with(sender, "rtpParameters",
                                               EncodableValue(with(parameters, "rtcp", EncodableValue(EncodableMap{})))))))},
        {"a sender whose ownership is a text",
         transceivers(with(good, "sender", EncodableValue(with(sender, "ownsTrack", EncodableValue("no")))))},
        {"a receiver without a track",
         transceivers(with(good, "receiver", EncodableValue(with(good.value("receiver").get<EncodableMap>(), "track",
                                                                 std::nullopt))))},
        {"a receiver track without its enabled flag",
         transceivers(with(good, "receiver",
                           EncodableValue(receiverMap(QStringLiteral("r"),
                                                      with(trackMap(QStringLiteral("t"), "video"), "enabled", std::nullopt)))))},
        {"an entry that is not a map", Reply::success(EncodableMap{{"transceivers", EncodableList{good, "x"}}})},
        {"no list", Reply::success(EncodableMap{})},
        {"no reply", Reply::success()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.script(QStringLiteral("getTransceivers"), c.reply);
        auto outcome = run(pc->getTransceivers());
        // Checks that no value exists at all, since a list holding just the valid first
        // transceiver would also be wrong.
        EXPECT_FALSE(outcome->value);
        EXPECT_EQ(outcome->failure(), QStringLiteral("format error"));
    }

    // The other readers are as strict.
    struct Other {
        // These rows differ from the ones above in needing their own operation and method, because
        // they exercise the readers of other replies.
        const char* name;
        Operation operation;
        const char* method;
        Reply reply;
    };
    // Covers fields that are missing and fields of the wrong type. The channel id shows the limit:
    // null is accepted in the earlier table, but the text "1" is not, and a connection id given as
    // the number 7 is not converted.
    const std::vector<Other> others = {
        {"offer without sdp", [](auto& c) { return textOf(c->createOffer({})); }, "createOffer",
         Reply::success(EncodableMap{{"type", "offer"}})},
        {"answer that is a list", [](auto& c) { return textOf(c->createAnswer()); }, "createAnswer",
         Reply::success(EncodableList{})},
        {"sender with a track of no kind",
         [](auto& c) {
             // The sender itself is well formed here; the fault lies in its track, which has no
             // kind. A present track is thus read as strictly as one in a receiver.
             return textOf(c->addTrack(localTrack(QStringLiteral("mic"), "audio"),
                                       std::make_shared<MediaStreamNative>(QStringLiteral("s"), localOwnerTag)));
         },
         "addTrack", Reply::success(senderMap(QStringLiteral("s1"), with(trackMap(QStringLiteral("mic"), "audio"), "kind", std::nullopt)))},
        {"statistics without a timestamp", [](auto& c) { return textOf(c->getStats()); }, "getStats",
         Reply::success(EncodableMap{{"stats", EncodableList{EncodableMap{{"id", "a"}, {"type", "t"}, {"values", EncodableMap{}}}}}})},
        {"data channel without a handle", [](auto& c) { return textOf(c->createDataChannel(QStringLiteral("x"), {})); },
         "createDataChannel", Reply::success(EncodableMap{{"id", 1}})},
        {"data channel with a text id", [](auto& c) { return textOf(c->createDataChannel(QStringLiteral("x"), {})); },
         "createDataChannel", Reply::success(EncodableMap{{"id", "1"}, {"quorvelId", "dc"}})},
        {"connection id as a number",
         [](auto&) { return createdText(); },
         "createPeerConnection", Reply::success(EncodableMap{{"peerConnectionId", 7}})},
    };
    for (const Other& c : others) {
        SCOPED_TRACE(c.name);
        engine.script(QString::fromLatin1(c.method), c.reply);
        auto outcome = run(c.operation(pc));
        EXPECT_EQ(outcome->failure(), QStringLiteral("format error"));
    }
    // Both data channel rows failed on reading the reply, so the connection must not have kept a
    // channel from either of them.
    EXPECT_EQ(pc->dataChannel(), nullptr);
}

// The sender's track follows the engine and not the request. It changes once a success has
// arrived, and stays as it was while waiting or after an error.
TEST_F(QuorvelRequestsTest, ASenderKeepsItsNewTrackOnlyOnceTheEngineHasAnswered) {
    const RTCPeerConnectionPtr pc = connect();
    const auto camera = localTrack(QStringLiteral("cam"), "video");
    const auto sender = std::make_shared<RTCRtpSenderNative>(QStringLiteral("pc1"), QStringLiteral("s1"), camera);

    // The reply is held so that the state between request and answer can be looked at.
    engine.script(QStringLiteral("rtpSenderReplaceTrack"), Reply::held());
    auto clearing = start(sender->replaceTrack(nullptr));
    clock.pump();
    EXPECT_EQ(engine.lastArguments(QStringLiteral("rtpSenderReplaceTrack")),
              EncodableValue(EncodableMap{{"peerConnectionId", "pc1"}, {"rtpSenderId", "s1"}, {"trackId", ""}}));
    // The request to clear the track has gone out by now, but the sender still reports the camera
    // because no answer has come.
    EXPECT_EQ(sender->track(), camera);
    engine.answerHeld(QStringLiteral("rtpSenderReplaceTrack"), Reply::success());
    clock.pump();
    EXPECT_TRUE(clearing->value);
    EXPECT_EQ(sender->track(), nullptr);

    // Now the reverse direction is tried with a refusal: the request names "cam", yet the sender
    // must stay without a track.
    engine.script(QStringLiteral("rtpSenderReplaceTrack"), Reply::error(QStringLiteral("E"), QStringLiteral("no")));
    auto refused = run(sender->replaceTrack(camera));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("rtpSenderReplaceTrack")),
              EncodableValue(EncodableMap{{"peerConnectionId", "pc1"}, {"rtpSenderId", "s1"}, {"trackId", "cam"}}));
    EXPECT_FALSE(refused->value);
    // Still null from the successful clearing above. Had the track been set before the answer, the
    // camera would show up here.
    EXPECT_EQ(sender->track(), nullptr);
}

// Limits that are not set have no key in the map, as opposed to being sent as null. The remaining
// fields are always written.
TEST_F(QuorvelRequestsTest, DataChannelInitSendsItsLimitsOnlyWhenSet) {
    RTCDataChannelInit limited;
    limited.ordered = false;
    limited.maxPacketLifeTime = 300;
    // A value of 0 is left out of the map just like an untouched limit, while the lifetime of 300
    // is sent. The expected map below therefore has five keys for the six fields set here.
    limited.maxRetransmits = 0;
    limited.protocol = QStringLiteral("p");
    limited.negotiated = true;
    limited.id = 5;
    EXPECT_EQ(limited.toMap(), (EncodableMap{{"ordered", false}, {"maxPacketLifeTime", 300}, {"protocol", "p"},
                                            {"negotiated", true}, {"id", 5}}));
    // An untouched init still sends four keys, including the id 0: for the id, unlike the limits,
    // 0 is written out.
    EXPECT_EQ(RTCDataChannelInit{}.toMap(),
              (EncodableMap{{"ordered", true}, {"protocol", "sctp"}, {"negotiated", false}, {"id", 0}}));
}

}  // namespace
}  // namespace trivalo::quorvel
