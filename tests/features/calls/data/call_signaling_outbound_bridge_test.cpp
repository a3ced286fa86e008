/*
 * Exercises the outbound half of call signaling: the privacy rules for SDP text and ICE
 * candidates, the bridge that applies them before a signal is emitted, the two media senders on
 * top of it, and the peer that hands a remote answer to the engine. The rule tests call static and
 * free functions directly. The bridge tests share one fixture in which a real signaling client
 * talks to a fake transport, so they can read the emitted payload and choose the ack. Work is
 * asynchronous and moves when the fake clock is flushed or pumped, so a result has to be read
 * after that step. Refusals are checked twice over, by the fault they raise and by the transport
 * having seen no emit.
 */
#include "features/calls/data/call_signaling_outbound_bridge.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_turn_credentials.h"
#include "fake_call_peer_connection.h"
#include "fake_call_signaling_transport.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::callId;
using testing::errorAs;
using testing::eventUuid;
using testing::FakeCallSignalingTransport;
using testing::observe;
using testing::Outcome;
using Type = CallSessionDescriptionType;
using Privacy = CallPeerSignalingOutboundFailureKind;

// ---- Fixtures, in the form the engine writes them (documentation addresses only) -------------

// A relay-only offer as the engine writes it before any candidate was gathered.
const QString relayOffer = QStringLiteral(
    "v=0\r\n"
    "o=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0\r\n"
    "a=extmap-allow-mixed\r\n"
    "a=msid-semantic: WMS stream\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 63 9 0 8 13 110 126\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=ice-ufrag:Qx7c\r\n"
    "a=ice-pwd:hJ0Zl7oS3vB8r2Ve5qXmN1dA\r\n"
    "a=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 4A:1F:0C:9E:57:2B:D8:63:AA:10:7E:C4:39:F2:65:8D:01:BB:2C:47:E9:56:A3:0D:7F:12:C8:94:5E:3B:60:DA\r\n"
    "a=setup:actpass\r\n"
    "a=mid:0\r\n"
    "a=sendrecv\r\n"
    "a=msid:stream audio0\r\n"
    "a=rtcp-mux\r\n"
    "a=rtpmap:111 opus/48000/2\r\n"
    "a=rtcp-fb:111 transport-cc\r\n"
    "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
    "a=ssrc:2877318394 cname:sW3kq8Lr0pZa1fYd\r\n");

// Relay candidates as gathered over UDP and TCP allocations; the first carries the related
// address the relay saw, as the engine writes it.
const QString relayUdp = QStringLiteral(
    "candidate:3329217036 1 udp 41885439 203.0.113.10 61022 typ relay raddr 198.51.100.7 rport 50210 generation 0 "
    "ufrag Qx7c network-id 1");
// Splits on single blanks into twelve fields, counting the prefixed foundation as the first. The
// all-zero related address belongs to a relay candidate that reveals no other address. The tests
// also cut and edit this line to make near misses, so changing its spacing or its " typ relay "
// part changes what those cases prove.
const QString relayTcp = QStringLiteral("candidate:1854722908 1 udp 8265471 203.0.113.10 59734 typ relay raddr 0.0.0.0 rport 0");
const QString relayIpv6 = QStringLiteral("candidate:90113471 1 udp 41886207 2001:db8::10 49777 typ relay raddr :: rport 0");
const QString hostIpv4 = QStringLiteral("candidate:2999745851 1 udp 2122260223 192.168.1.23 56143 typ host generation 0");
const QString hostIpv6 = QStringLiteral("candidate:1510613869 1 udp 2122197247 2001:db8::5c1 50331 typ host generation 0");
// The address is an mDNS name instead of an IP address, so nothing numeric is exposed, yet the
// tests still expect a refusal: the candidate type decides, not the form of the address.
const QString hostMdns =
    QStringLiteral("candidate:842163049 1 udp 2122262783 9b36eaac-bb2e-49bb-bb78-21c41c499900.local 61003 typ host generation 0");
const QString hostTcp = QStringLiteral("candidate:4233069003 1 tcp 1518280447 192.168.1.23 9 typ host tcptype active generation 0");
// The type is srflx, but the line holds both a public address and, after raddr, a private one.
const QString srflx = QStringLiteral(
    "candidate:842163049 1 udp 1686052607 198.51.100.7 50210 typ srflx raddr 192.168.1.23 rport 56143 generation 0");
const QString prflx = QStringLiteral("candidate:1100482 1 udp 1853817087 198.51.100.7 50210 typ prflx raddr 192.168.1.23 rport 56143");

// The offer once gathering is over, with the lines the engine adds to the local description.
QString offerWithCandidates(const QString& ending, const std::vector<QString>& candidates, bool endOfCandidates) {
    // Endings are changed before the candidate lines go in, and those lines use the same ending,
    // so the result never mixes two styles unless a test adds a mix itself.
    QString text = relayOffer;
    text.replace(QStringLiteral("\r\n"), ending);
    QString lines;
    for (const QString& candidate : candidates) lines += QStringLiteral("a=") + candidate + ending;
    if (endOfCandidates) lines += QStringLiteral("a=end-of-candidates") + ending;
    // The lines go in ahead of ice-ufrag, in the middle of the audio section, not at the end of
    // the text. A projection that merely cut the tail would therefore fail; removing these lines
    // has to rejoin the text around them and give back relayOffer byte for byte.
    const QString anchor = QStringLiteral("a=ice-ufrag:");
    text.insert(text.indexOf(anchor), lines);
    return text;
}

// Takes its argument by value because replace() edits the string in place; the shared constants
// stay as they are.
QString lfOnly(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// ---- The rules themselves ---------------------------------------------------------------------

TEST(CallIcePrivacy, ProjectionDropsOnlyRelayCandidateAndEndLinesAndKeepsEveryOtherByteElseRefuses) {
    struct Case {
        const char* name;
        QString sdp;
        std::optional<QString> projected;  // none: refused
        // True when the result must share the text buffer of the input, which is expected where
        // there was nothing to remove.
        bool sameValue = false;
    };
    // Three relay lines plus the end marker: once they are dropped, the expected text is
    // relayOffer itself.
    const QString crlfWithRelays = offerWithCandidates("\r\n", {relayUdp, relayTcp, relayIpv6}, true);
    const QString lfWithRelay = offerWithCandidates("\n", {relayUdp}, true);
    // The refused rows fall into three groups: a candidate that isn't relay, even beside a relay
    // one; a line that resembles a candidate or end marker but is spelled differently; and broken
    // line endings or control characters. The second group matters because such a line must not
    // slip through as an ordinary attribute. In these rows mid(10) drops the ten characters of
    // "candidate:", so that another spelling can be put in front of the rest.
    const std::vector<Case> cases{
        {"no candidates: the same value", relayOffer, relayOffer, true},
        {"LF only, no candidates", lfOnly(relayOffer), lfOnly(relayOffer), true},
        {"empty", QString(), QString(), true},
        {"tab and candidates-with-s are fine", relayOffer + "a=candidates:1\r\na=x\tb\r\n", relayOffer + "a=candidates:1\r\na=x\tb\r\n",
         true},
        {"relay lines and end dropped, CR LF kept", crlfWithRelays, relayOffer},
        {"relay line and end dropped, LF kept", lfWithRelay, lfOnly(relayOffer)},
        {"last line without an ending", relayOffer + "a=" + relayUdp, relayOffer},
        {"trailing text after the last line", relayOffer + "a=end-of-candidates\r\nx=1", relayOffer + "x=1"},
        {"host candidate", offerWithCandidates("\r\n", {relayUdp, hostIpv4}, false), std::nullopt},
        {"IPv6 host candidate", offerWithCandidates("\r\n", {hostIpv6}, false), std::nullopt},
        {"mDNS host candidate", offerWithCandidates("\r\n", {hostMdns}, false), std::nullopt},
        {"TCP host candidate", offerWithCandidates("\r\n", {hostTcp}, false), std::nullopt},
        {"srflx candidate", offerWithCandidates("\r\n", {srflx}, false), std::nullopt},
        {"prflx candidate", offerWithCandidates("\r\n", {prflx}, false), std::nullopt},
        {"relay with a double space", relayOffer + "a=candidate:1 1 udp 1 203.0.113.10 3478  typ relay\r\n", std::nullopt},
        {"upper-case attribute letter", relayOffer + "A=candidate:" + relayTcp.mid(10) + "\r\n", std::nullopt},
        {"blanks around the equals sign", relayOffer + "a = " + relayTcp + "\r\n", std::nullopt},
        {"upper-case attribute name", relayOffer + "a=Candidate:" + relayTcp.mid(10) + "\r\n", std::nullopt},
        {"leading blank", relayOffer + " a=" + relayTcp + "\r\n", std::nullopt},
        {"bare candidate attribute", relayOffer + "a=candidate\r\n", std::nullopt},
        {"candidate attribute with a blank", relayOffer + "a=candidate\t1\r\n", std::nullopt},
        {"end-of-candidates spelled otherwise", relayOffer + "a=END-of-candidates\r\n", std::nullopt},
        {"end-of-candidates with a value", relayOffer + "a=end-of-candidates:x\r\n", std::nullopt},
        {"one bare LF among CR LF", relayOffer + "a=x\ny=2\r\n", std::nullopt},
        {"a lone CR", relayOffer + "a=x\ry=2\r\n", std::nullopt},
        {"a CR at the very end", relayOffer + "a=x\r", std::nullopt},
        {"a C0 control", relayOffer + "a=x\x01y\r\n", std::nullopt},
        {"DEL", relayOffer + "a=x\x7fy\r\n", std::nullopt},
        {"a C1 control", relayOffer + QStringLiteral("a=x\u0085y\r\n"), std::nullopt},
        {"a control inside a relay line", relayOffer + "a=" + relayTcp + "\x0b\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // The type is answer although the text was written for an offer. The later check on type()
        // then shows that the projection carries the type over and doesn't work it out from the
        // text.
        const CallSessionDescription description(Type::answer, c.sdp);
        if (!c.projected) {
            try {
                (void)CallPeerSignalingOutboundBridge::projectAppliedLocalDescriptionForTrickle(description);
                // Records the failure without leaving the loop, so one case that is wrongly
                // accepted doesn't hide the cases after it.
                ADD_FAILURE() << c.name << ": not refused";
            } catch (const CallPeerSignalingOutboundFailure& failure) {
                EXPECT_EQ(failure.kind(), Privacy::descriptionPrivacy) << c.name;
                EXPECT_EQ(failure.message(), QStringLiteral("Description outbound recusada pela politica de privacidade.")) << c.name;
            }
            // Needed because a refused case has no projected text; the comparisons below
            // dereference that optional.
            continue;
        }
        const CallSessionDescription projected = CallPeerSignalingOutboundBridge::projectAppliedLocalDescriptionForTrickle(description);
        EXPECT_EQ(projected.type(), Type::answer) << c.name;
        // Both sides become std::string so that a mismatch prints as readable text and not as a
        // list of QChar values.
        EXPECT_EQ(projected.sdp().toStdString(), c.projected->toStdString()) << c.name;
        // A projection that removed nothing hands back the caller's own text, not a copy.
        if (!c.sdp.isEmpty()) EXPECT_EQ(projected.sdp().constData() == description.sdp().constData(), c.sameValue) << c.name;
        // What the projection gives is always fit to send as it is.
        EXPECT_TRUE(callIcePrivacy::isSafeDescription(projected.sdp())) << c.name;
    }
}

// Tests the rule for one candidate string, as opposed to a whole description. The string must
// start directly with "candidate:", without the "a=" it has inside SDP.
TEST(CallIcePrivacy, OnlyStrictRelayCandidatesPass) {
    struct Case {
        const char* name;
        QString candidate;
        bool relay;
    };
    // The rows mark out the boundary from both sides. Eight fields ending in "typ relay" are
    // enough, while seven, ending at "typ", are not. The type counts only in its own place: srflx
    // with " typ relay" appended has "srflx" as its eighth field and is refused despite the later
    // words. Doubled, leading or trailing blanks are refused as well, since they shift the fields
    // or add empty ones.
    const std::vector<Case> cases{
        {"relay with related address, generation, ufrag, network id", relayUdp, true},
        {"twelve fields", relayTcp, true},
        {"IPv6 relay", relayIpv6, true},
        {"eight fields", QStringLiteral("candidate:x 1 udp 1 203.0.113.10 3478 typ relay"), true},
        {"srflx", QString(relayTcp).replace(" relay ", " srflx "), false},
        {"host", hostIpv4, false},
        {"IPv6 host", hostIpv6, false},
        {"mDNS host", hostMdns, false},
        {"prflx", prflx, false},
        {"srflx with a relay word later", srflx + " typ relay", false},
        {"trailing space", relayTcp + " ", false},
        {"leading space", " " + relayTcp, false},
        {"trailing line feed", relayTcp + "\n", false},
        {"double space", QString(relayTcp).replace(" typ ", "  typ "), false},
        {"cut to seven fields", QStringLiteral("candidate:1854722908 1 udp 8265471 203.0.113.10 59734 typ"), false},
        {"no foundation", QStringLiteral("candidate: 1 udp 1 203.0.113.10 3478 typ relay"), false},
        {"no prefix", QStringLiteral("1854722908 1 udp 1 203.0.113.10 3478 typ relay x"), false},
        {"with the attribute's a=", "a=" + relayTcp, false},
        {"upper-case prefix", QString(relayTcp).replace("candidate:", "Candidate:"), false},
        {"upper-case type", QString(relayTcp).replace(" relay ", " RELAY "), false},
        {"a tab between fields", QString(relayTcp).replace(" typ ", "\ttyp "), false},
        {"a C1 control", relayTcp + QStringLiteral("\u0085x"), false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(callIcePrivacy::isRelayCandidate(c.candidate), c.relay) << c.name;
}

// Pins the exact texts, down to the accent that only the ICE message carries in its last words.
// toString() is expected to be the type name, a colon and the message, with nothing of the refused
// SDP or candidate in it, so that logging the failure doesn't disclose an address.
TEST(CallIcePrivacy, TheFailureTextNamesOnlyTheRule) {
    const CallPeerSignalingOutboundFailure description(Privacy::descriptionPrivacy);
    const CallPeerSignalingOutboundFailure ice(Privacy::localIcePrivacy);
    EXPECT_EQ(description.toString(),
              QStringLiteral("CallPeerSignalingOutboundFailure: Description outbound recusada pela politica de privacidade."));
    EXPECT_EQ(ice.toString(), QStringLiteral("CallPeerSignalingOutboundFailure: ICE candidate local recusado pela política de privacidade."));
    EXPECT_EQ(toName(Privacy::descriptionPrivacy), QStringLiteral("descriptionPrivacy"));
    EXPECT_EQ(toName(Privacy::localIcePrivacy), QStringLiteral("localIcePrivacy"));
}

// ---- The bridge over the signaling client -------------------------------------------------------

Json okWithEventId(const char* id) { return {{"ok", true}, {"eventId", id}}; }
// An ack for a media send also repeats the generation and the revision. The tests pass the same
// two numbers here that they sent, for example 4 and 9.
Json mediaOk(std::int64_t generation, std::int64_t mediaRevision) {
    return {{"ok", true}, {"eventId", eventUuid}, {"peerGeneration", generation}, {"mediaRevision", mediaRevision}};
}
const QString mediaEventId = QString::fromLatin1(eventUuid);

// Holds the clock, the fake transport, the client and a bridge that has no generation bound yet.
// Tests derive bound bridges from that one, and all of them send through the same client and
// record into the same emits list.
class OutboundBridgeTest : public ::testing::Test {
protected:
    // Sends still waiting for an ack are failed, and the flush then lets them run to their end
    // while the client and the clock still exist. Without the flush, their continuations would
    // still be queued when the members are destroyed.
    void TearDown() override {
        transport->failPending();
        clock.flushMicrotasks();
    }

    // Runs the send and answers its emit with `ack` when there is one.
    template<class T>
    std::shared_ptr<Outcome<T>> sent(QCoro::Task<T> task, std::optional<Json> ack) {
        // Three steps in a fixed order: start the send, flush so that it can get as far as its
        // emit, then answer and flush again so that the result lands in the outcome. Answering
        // before the first flush could find nothing pending.
        auto outcome = observe(std::move(task));
        clock.flushMicrotasks();
        // A refused send leaves nothing pending, and its ack simply goes unused. Tests can
        // therefore offer a good ack to a send they expect to be refused: had it been emitted, it
        // would succeed and the test would fail.
        if (ack && transport->pendingCount() > 0) transport->answer(*ack);
        clock.flushMicrotasks();
        return outcome;
    }

    // The send failed with `E` and nothing reached the connection.
    template<class E, class T>
    std::optional<E> refusedUnsent(const std::shared_ptr<Outcome<T>>& outcome, const std::string& context) {
        EXPECT_TRUE(outcome->done) << context;
        EXPECT_TRUE(transport->emits.empty()) << context;
        // Emptied after the check so that one send that got through doesn't also fail the cases
        // after it.
        transport->emits.clear();
        // The error is read only once the send is done. An unfinished send gives an empty result,
        // so callers assert on the returned optional before they use it.
        return outcome->done ? errorAs<E>(outcome->error) : std::nullopt;
    }

    // Needs at least one recorded emit, since back() on an empty list is undefined. The reference
    // points into the last emit, so don't keep it across another send or a clear of the list.
    const Json& lastSignal() const { return transport->emits.back()->payload.at("signal"); }

    // The order of these members matters. Each initializer uses the ones above it: the client
    // takes the transport and the bridge takes the client. Destruction runs the other way, so the
    // clock goes last.
    async::FakeClock clock;
    std::shared_ptr<FakeCallSignalingTransport> transport = std::make_shared<FakeCallSignalingTransport>();
    std::shared_ptr<CallSignalingRealtimeClient> client = std::make_shared<CallSignalingRealtimeClient>(transport);
    CallPeerSignalingOutboundBridge unbound{client};
};

TEST_F(OutboundBridgeTest, EverySignalCarriesTheBoundGenerationAndTheUnboundBridgeStaysAtZero) {
    // Binding returns a separate bridge and leaves the original at 0, as the next check shows. One
    // unbound bridge can thus serve several generations without one caller changing the number
    // another caller sends.
    const auto bound = unbound.forPeerGeneration(7);
    EXPECT_EQ(unbound.peerGeneration(), 0);
    EXPECT_EQ(bound.client(), client);

    auto offer = sent(bound.sendDescription(callId, {Type::offer, relayOffer}), okWithEventId(eventUuid));
    EXPECT_EQ(offer->value, mediaEventId);
    // Compares the whole payload, so an extra key fails the test as well. An ordinary description
    // carries no event id of its own; the id returned to the caller matches the one in the ack.
    EXPECT_EQ(transport->emits.back()->payload.dump(),
              Json({{"callId", callId.toStdString()},
                    {"signal", {{"type", "offer"}, {"peerGeneration", 7}, {"sdp", relayOffer.toStdString()}}}})
                  .dump());

    // Sent after the bound bridge has used the same client, which shows that generation 7 wasn't
    // stored in the client.
    sent(unbound.sendDescription(callId, {Type::answer, relayOffer}), okWithEventId(eventUuid));
    EXPECT_EQ(lastSignal().at("type"), "answer");
    EXPECT_EQ(lastSignal().at("peerGeneration"), 0);
    EXPECT_FALSE(lastSignal().contains("mediaRevision"));

    auto candidate = sent(bound.sendLocalIceEvent(callId, std::make_shared<CallLocalIceCandidateEvent>(CallIceCandidate(relayUdp, "0", 0))),
                          okWithEventId(eventUuid));
    EXPECT_EQ(candidate->value, mediaEventId);
    EXPECT_EQ(lastSignal().dump(), Json({{"type", "iceCandidate"},
                                          {"peerGeneration", 7},
                                          {"candidate", relayUdp.toStdString()},
                                          {"sdpMid", "0"},
                                          {"sdpMLineIndex", 0}})
                                       .dump());

    // The end of gathering becomes a signal with only a type and a generation, without candidate
    // fields.
    sent(bound.sendLocalIceEvent(callId, CallLocalIceGatheringCompleteEvent::instance()), okWithEventId(eventUuid));
    EXPECT_EQ(lastSignal().dump(), Json({{"type", "iceEnd"}, {"peerGeneration", 7}}).dump());

    // This is 2^53 - 1, the top of the range in which a double can hold every whole number
    // exactly. It must be accepted and must reach the payload unrounded.
    const auto highest = unbound.forPeerGeneration(9007199254740991);
    sent(highest.sendLocalIceEvent(callId, std::make_shared<CallLocalIceCandidateEvent>(CallIceCandidate(relayIpv6, std::nullopt, std::nullopt))),
         okWithEventId(eventUuid));
    EXPECT_EQ(lastSignal().at("peerGeneration"), 9007199254740991);
    // An absent mid is sent as an explicit null. The at() call would throw if the key had been
    // left out.
    EXPECT_TRUE(lastSignal().at("sdpMid").is_null());
    // One emit for each of the five sends above, so none was lost or sent twice.
    EXPECT_EQ(transport->emits.size(), 5u);
}

TEST_F(OutboundBridgeTest, AGenerationOutsideTheWireRangeIsRefused) {
    // Values just outside both ends: -1 below 0, and 2^53 one above the highest accepted value.
    // The fault comes from the binding call itself, before there is a bridge to send with.
    for (const std::int64_t generation : {std::int64_t{-1}, std::int64_t{9007199254740992}, std::numeric_limits<std::int64_t>::min()}) {
        try {
            (void)unbound.forPeerGeneration(generation);
            ADD_FAILURE() << generation << " accepted";
        } catch (const CallSignalFormatException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Geração de peer inválida.")) << generation;
        }
    }
}

TEST_F(OutboundBridgeTest, OrdinaryDescriptionsAndCandidatesBreakingThePolicyAreRefusedBeforeSending) {
    const auto bound = unbound.forPeerGeneration(3);
    struct DescriptionCase {
        const char* name;
        QString sdp;
    };
    // The projection would have removed these lines; the send itself never does.
    for (const DescriptionCase& c : std::vector<DescriptionCase>{
             {"a relay candidate line", offerWithCandidates("\r\n", {relayUdp}, false)},
             {"end-of-candidates", relayOffer + "a=end-of-candidates\r\n"},
             {"a host candidate line", offerWithCandidates("\r\n", {hostIpv4}, false)},
             {"mixed endings", relayOffer + "a=x\n"},
         }) {
        // Both types are tried because the policy looks at the text: naming a description an
        // answer must not get it past a rule that stops it as an offer.
        for (const Type type : {Type::offer, Type::answer}) {
            const auto failure = refusedUnsent<CallPeerSignalingOutboundFailure>(
                sent(bound.sendDescription(callId, {type, c.sdp}), okWithEventId(eventUuid)), c.name);
            ASSERT_TRUE(failure) << c.name;
            EXPECT_EQ(failure->kind(), Privacy::descriptionPrivacy) << c.name;
        }
    }
    // Covers the non-relay types and then a relay candidate spoiled by one trailing blank, so a
    // correct type doesn't excuse a wrong form.
    for (const QString& candidate : {hostIpv4, hostIpv6, hostMdns, hostTcp, srflx, prflx, relayTcp + " "}) {
        // section(' ', 6, 7) counts from zero and labels a failing case by its type, for example
        // "typ host" for hostIpv4.
        const auto failure = refusedUnsent<CallPeerSignalingOutboundFailure>(
            sent(bound.sendLocalIceEvent(callId, std::make_shared<CallLocalIceCandidateEvent>(CallIceCandidate(candidate, "0", 0))),
                 okWithEventId(eventUuid)),
            candidate.section(' ', 6, 7).toStdString());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), Privacy::localIcePrivacy);
        EXPECT_EQ(failure->message(), QStringLiteral("ICE candidate local recusado pela política de privacidade."));
    }
    // The record is built before the policy is read: a description the wire cannot carry is a
    // format fault even when it is also unsafe.
    const QString huge = QString(callSignalLimits::maxSdpLength + 1, u'x');
    EXPECT_TRUE((refusedUnsent<CallSignalFormatException>(sent(bound.sendDescription(callId, {Type::offer, huge}), std::nullopt), "huge")));
    EXPECT_TRUE((refusedUnsent<formatting::ArgumentError>(sent(bound.sendLocalIceEvent(callId, nullptr), std::nullopt), "no event")));
}

TEST_F(OutboundBridgeTest, TheClientsFailuresPassUnchanged) {
    // The first two sends run while the socket is down and get no ack. It is raised again before
    // the media offer, because that one has to be emitted in order to be rejected by the backend's
    // answer.
    transport->socketConnected = false;
    auto description = sent(unbound.sendDescription(callId, {Type::offer, relayOffer}), std::nullopt);
    auto candidate = sent(unbound.sendLocalIceEvent(callId, CallLocalIceGatheringCompleteEvent::instance()), std::nullopt);
    transport->socketConnected = true;
    auto media = sent(unbound.sendMediaOffer(callId, {Type::offer, relayOffer}, mediaEventId, 2),
                      Json({{"ok", false}, {"code", "CALL_MEDIA_REVISION_CONFLICT"}, {"error", "Conflito."}}));
    // The errors must still be the client's own type. If the bridge wrapped them in its privacy
    // failure, callers could no longer tell a lost connection from a refused description.
    for (const auto& outcome : {description, candidate, media}) {
        ASSERT_TRUE(outcome->done);
        ASSERT_TRUE(errorAs<CallSignalingFailure>(outcome->error));
    }
    EXPECT_EQ(errorAs<CallSignalingFailure>(description->error)->kind(), CallSignalingFailureKind::disconnected);
    EXPECT_EQ(errorAs<CallSignalingFailure>(media->error)->kind(), CallSignalingFailureKind::backendRejection);
    // The code string in the ack arrives as an enum value, which lets a caller react to a revision
    // conflict without comparing text.
    EXPECT_EQ(errorAs<CallSignalingFailure>(media->error)->code(), CallSignalingErrorCode::callMediaRevisionConflict);
}

TEST_F(OutboundBridgeTest, MediaDescriptionsCarryTheClientsEventIdAndRevisionAndAreCheckedTypeFirst) {
    const auto bound = unbound.forPeerGeneration(4);
    // Unlike an ordinary description, a media one takes its event id and revision from the caller.
    // The id is placed beside the signal in the payload, the revision inside it.
    auto offer = sent(bound.sendMediaOffer(callId, {Type::offer, relayOffer}, mediaEventId, 9), mediaOk(4, 9));
    EXPECT_EQ(offer->value, mediaEventId);
    EXPECT_EQ(transport->emits.back()->payload.at("eventId"), eventUuid);
    EXPECT_EQ(lastSignal().dump(),
              Json({{"type", "offer"}, {"peerGeneration", 4}, {"mediaRevision", 9}, {"sdp", relayOffer.toStdString()}}).dump());
    auto answer = sent(bound.sendMediaAnswer(callId, {Type::answer, relayOffer}, mediaEventId, 9), mediaOk(4, 9));
    EXPECT_EQ(answer->value, mediaEventId);
    EXPECT_EQ(lastSignal().at("type"), "answer");
    // refusedUnsent expects an empty list, so the two successful sends above have to be removed
    // first.
    transport->emits.clear();

    // One end marker is enough to break the policy, and no address is involved. The same text
    // serves for the type-first case and for the plain privacy refusals.
    const QString unsafe = relayOffer + "a=end-of-candidates\r\n";
    struct Case {
        const char* name;
        bool offer;
        CallSessionDescription description;
        std::optional<QString> formatText;  // none: a privacy refusal
    };
    // The third row fixes the order of the checks: an answer with refused text given to the offer
    // method breaks both rules, and the type fault is the one that must come out.
    for (const Case& c : std::vector<Case>{
             {"offer carrying an answer", true, {Type::answer, relayOffer}, QStringLiteral("Media renegotiation exige uma offer.")},
             {"answer carrying an offer", false, {Type::offer, relayOffer}, QStringLiteral("Media renegotiation exige uma answer.")},
             {"wrong type wins over privacy", true, {Type::answer, unsafe}, QStringLiteral("Media renegotiation exige uma offer.")},
             {"unsafe offer", true, {Type::offer, unsafe}, std::nullopt},
             {"unsafe answer", false, {Type::answer, unsafe}, std::nullopt},
         }) {
        auto outcome = c.offer ? sent(bound.sendMediaOffer(callId, c.description, mediaEventId, 9), mediaOk(4, 9))
                               : sent(bound.sendMediaAnswer(callId, c.description, mediaEventId, 9), mediaOk(4, 9));
        if (c.formatText) {
            const auto failure = refusedUnsent<CallSignalFormatException>(outcome, c.name);
            ASSERT_TRUE(failure) << c.name;
            EXPECT_EQ(failure->message(), *c.formatText) << c.name;
        } else {
            const auto failure = refusedUnsent<CallPeerSignalingOutboundFailure>(outcome, c.name);
            ASSERT_TRUE(failure) << c.name;
            EXPECT_EQ(failure->kind(), Privacy::descriptionPrivacy) << c.name;
        }
    }
}

TEST_F(OutboundBridgeTest, MediaSendersBindProjectAndSendWithTheIntentsGeneration) {
    // The senders get the unbound bridge and take the generation as the last argument of each
    // send, so one sender can serve calls for generations 2 and 3.
    const CallPeerMediaOfferSender offers(unbound);
    const CallPeerMediaAnswerSender answers(unbound);
    // A direct bridge send refuses text with relay lines like these. The senders are expected to
    // accept it, because they project the description first.
    const QString gathered = offerWithCandidates("\r\n", {relayUdp, relayTcp}, true);

    auto offer = sent(offers.sendMediaOffer(callId, {Type::offer, gathered}, mediaEventId, 5, 2), mediaOk(2, 5));
    EXPECT_EQ(offer->value, mediaEventId);
    // The two relay lines and the end marker are gone from the payload, and the rest equals
    // relayOffer. Arguments 5 and 2 appear as revision and generation respectively.
    EXPECT_EQ(lastSignal().dump(),
              Json({{"type", "offer"}, {"peerGeneration", 2}, {"mediaRevision", 5}, {"sdp", relayOffer.toStdString()}}).dump());
    // Repeats this with LF endings, to show that the sender path doesn't turn them into CR LF.
    auto answer = sent(answers.sendMediaAnswer(callId, {Type::answer, lfOnly(gathered)}, mediaEventId, 5, 3), mediaOk(3, 5));
    EXPECT_EQ(answer->value, mediaEventId);
    EXPECT_EQ(lastSignal().at("sdp"), lfOnly(relayOffer).toStdString());
    EXPECT_EQ(lastSignal().at("peerGeneration"), 3);
    transport->emits.clear();

    // The generation is bound before anything else is read.
    const auto badGeneration = refusedUnsent<CallSignalFormatException>(
        sent(offers.sendMediaOffer(callId, {Type::answer, hostIpv4}, mediaEventId, 5, -1), std::nullopt), "generation");
    ASSERT_TRUE(badGeneration);
    EXPECT_EQ(badGeneration->message(), QStringLiteral("Geração de peer inválida."));
    // Projection drops relay lines but doesn't drop the srflx line to rescue the offer; the whole
    // description is refused.
    const auto hostOffer = refusedUnsent<CallPeerSignalingOutboundFailure>(
        sent(offers.sendMediaOffer(callId, {Type::offer, offerWithCandidates("\r\n", {relayUdp, srflx}, false)}, mediaEventId, 5, 2), mediaOk(2, 5)),
        "srflx in an offer");
    ASSERT_TRUE(hostOffer);
    EXPECT_EQ(hostOffer->kind(), Privacy::descriptionPrivacy);
    const auto wrongType = refusedUnsent<CallSignalFormatException>(
        sent(answers.sendMediaAnswer(callId, {Type::offer, gathered}, mediaEventId, 5, 2), mediaOk(2, 5)), "offer to the answer sender");
    ASSERT_TRUE(wrongType);
    EXPECT_EQ(wrongType->message(), QStringLiteral("Media renegotiation exige uma answer."));
}

// ---- The caller's remote description peer -------------------------------------------------------

// The handle keeps what it was asked to apply.
class RecordingHandle final : public testing::FakePeerConnectionHandle {
public:
    async::Future<void> setRemoteDescription(const CallSessionDescription& description) override {
        // Recorded before the base call, so the test can see the description while the reply is
        // still being held.
        applied.push_back(description);
        return FakePeerConnectionHandle::setRemoteDescription(description);
    }
    std::vector<CallSessionDescription> applied;
};

TEST(CallPeerMediaAnswerRemoteDescriptionPeer, HandsTheAnswerToTheEngineAndWaitsForIt) {
    async::FakeClock clock;
    auto factory = std::make_shared<testing::FakePeerConnectionFactory>();
    auto handle = std::make_shared<RecordingHandle>();
    // Queued before the engine is created, so that the connection it gets is the recording handle.
    factory->handles.push_back(handle);
    auto engine = std::make_shared<CallPeerConnectionEngine>(
        factory, CallRelayPeerConnectionConfiguration(
                     CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user"),
                                         QStringLiteral("c2VjcmV0"), QStringLiteral("2030-01-01T00:00:00.000Z")),
                     DirectCallKind::voice));
    // Creation has to finish before a description is applied, hence the pump and the fatal
    // assertion before going on.
    auto created = observe(engine->create());
    clock.pump();
    ASSERT_TRUE(created->done && !created->error);

    // Holding the reply separates two moments that would otherwise fall together: the description
    // reaching the handle and the handle finishing with it.
    handle->replies[QStringLiteral("setRemoteDescription")] = testing::Reply::hold;
    const CallPeerMediaAnswerRemoteDescriptionPeer peer(engine);
    const CallSessionDescription answer(Type::answer, relayOffer);
    auto applied = observe(peer.setRemoteDescription(answer));
    clock.pump();
    ASSERT_EQ(handle->applied.size(), 1u);
    EXPECT_EQ(handle->applied[0], answer);
    // The peer must not report success as soon as it has passed the answer on. It stays pending
    // until the held reply is released below, and completes after the next pump.
    EXPECT_FALSE(applied->done);
    ASSERT_TRUE(handle->answer(QStringLiteral("setRemoteDescription")));
    clock.pump();
    EXPECT_TRUE(applied->done && !applied->error);

    // Disposal can leave requests waiting at the factory. The loop below answers them one at a
    // time and pumps after each, because finishing one may lead to another, and it stops when
    // answer() returns false.
    engine->dispose();
    clock.pump();
    while (factory->answer()) clock.pump();
}

}  // namespace
}  // namespace trivalo::calls
