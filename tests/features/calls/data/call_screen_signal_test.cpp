/*
 * Checks how strictly screen-sharing signals are read, on three levels: a bare signal object, the
 * envelope that carries one, and the section layout of an SDP text. Tables of cases go through
 * `rejects`, which turns a thrown FormatException into a bool, so a row holds its input and the
 * expected outcome. Envelope cases start from one valid message with a matching scope and change
 * one value. SDP cases edit two valid descriptions by text replacement, so those constants must
 * stay acceptable for a refusal to prove something.
 */
#include "features/calls/data/call_screen_signal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

QString t(const char* text) { return QString::fromUtf8(text); }

using formatting::FormatException;

const char* const shareUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Upper-case digits let the envelope test show that such an id is accepted and handed back letter
// for letter, not turned into lower case.
const char* const eventUuid = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

// Whether `read` refused with the one screen-signaling message.
template<class Read>
bool rejects(Read read) {
    // Only a FormatException counts as a refusal. An exception of an unrelated type leaves this
    // function and fails the running test instead of passing as a proper rejection.
    try {
        read();
    } catch (const FormatException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid screen signaling"));
        return true;
    }
    return false;
}

// Key sets are exact: type and sdp for an offer or answer; type, candidate, sdpMid and
// sdpMLineIndex for a candidate; type alone for iceEnd. An unknown sdpMid or index is sent as
// null, while leaving the key out is refused. Limits are inclusive: 65,536 for sdp, 4,096 for
// candidate, 256 for sdpMid and 65,535 for the index.
TEST(CallScreenSignalTest, ReadsExactlyTheKeysOfEachTypeWithinTheLimits) {
    const std::string sdpAtLimit(65536, 'a');
    const std::string candidateAtLimit(4096, 'c');
    const std::string midAtLimit(256, 'm');
    struct Case {
        const char* name;
        Json value;
        bool read;
    };
    const std::vector<Case> cases{
        {"offer at the sdp limit", {{"type", "offer"}, {"sdp", sdpAtLimit}}, true},
        {"answer one past the limit", {{"type", "answer"}, {"sdp", sdpAtLimit + "a"}}, false},
        // Two UTF-16 code units each: 32,768 of them fill the limit exactly.
        {"offer counted in UTF-16 units", {{"type", "offer"}, {"sdp", [] {
             // The unit appended here is four UTF-8 bytes, so a limit counted in bytes would see
             // 131,072 and refuse this row.
             std::string text;
             for (int i = 0; i < 32768; ++i) text += "\xF0\x9F\x98\x80";
             return text;
         }()}}, true},
        {"offer of 32,769 astral characters", {{"type", "offer"}, {"sdp", [] {
             // One character more gives 32,769 * 2 = 65,538 units, over the limit. A count of
             // whole code points would see 32,769 and accept, so this row rules that way of
             // counting out.
             std::string text;
             for (int i = 0; i < 32769; ++i) text += "\xF0\x9F\x98\x80";
             return text;
         }()}}, false},
        {"empty sdp", {{"type", "offer"}, {"sdp", ""}}, false},
        {"sdp not a string", {{"type", "offer"}, {"sdp", 5}}, false},
        {"offer with a third key", {{"type", "offer"}, {"sdp", "v=0"}, {"x", 1}}, false},
        {"candidate with nulls", {{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}}, true},
        {"candidate at every limit", {{"type", "iceCandidate"}, {"candidate", candidateAtLimit}, {"sdpMid", midAtLimit}, {"sdpMLineIndex", 65535}}, true},
        {"candidate too long", {{"type", "iceCandidate"}, {"candidate", candidateAtLimit + "c"}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}}, false},
        {"sdpMid too long", {{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMid", midAtLimit + "m"}, {"sdpMLineIndex", nullptr}}, false},
        {"empty sdpMid", {{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMid", ""}, {"sdpMLineIndex", nullptr}}, false},
        {"sdpMid missing", {{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMLineIndex", 0}}, false},
        {"index 65,536", {{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 65536}}, false},
        {"index -1", {{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", -1}}, false},
        {"index 1.5", {{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 1.5}}, false},
        {"index 1.0", {{"type", "iceCandidate"}, {"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 1.0}}, false},
        {"empty candidate", {{"type", "iceCandidate"}, {"candidate", ""}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}}, false},
        {"iceEnd", {{"type", "iceEnd"}}, true},
        {"iceEnd with a second key", {{"type", "iceEnd"}, {"sdpMid", nullptr}}, false},
        {"unknown type", {{"type", "renegotiate"}}, false},
        {"type not a string", {{"type", 1}}, false},
        {"no type", {{"sdp", "v=0"}}, false},
        {"a list", Json::array({"offer"}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!rejects([&] { CallScreenSignal::fromJson(c.value); }), c.read) << c.name;
    }
}

TEST(CallScreenSignalTest, KeepsTheKeysInTheirOrderAndTheNullsAsReceivedWithoutShowingThem) {
    // The keys go in reversed from the wire order, so a json() that merely echoed its input would
    // put sdpMLineIndex first and fail below.
    const auto candidate = CallScreenSignal::fromJson(
        Json{{"sdpMLineIndex", nullptr}, {"sdpMid", nullptr}, {"candidate", "candidate:1 1 udp 1 10.0.0.1 9 typ relay"}, {"type", "iceCandidate"}});
    EXPECT_EQ(candidate.type(), CallScreenSignalType::iceCandidate);
    // Both nulls have to be written out. Without them the text could not be read again, since
    // fromJson refuses a candidate that lacks the sdpMid key.
    EXPECT_EQ(candidate.json().dump(),
              R"({"type":"iceCandidate","candidate":"candidate:1 1 udp 1 10.0.0.1 9 typ relay","sdpMid":null,"sdpMLineIndex":null})");
    EXPECT_EQ(candidate.toString(), QStringLiteral("CallScreenSignal(iceCandidate, redacted)"));

    const auto offer = CallScreenSignal::fromJson(Json{{"sdp", "v=0\r\n"}, {"type", "offer"}});
    EXPECT_EQ(offer.sdp(), QStringLiteral("v=0\r\n"));
    EXPECT_EQ(offer.json().dump(), R"({"type":"offer","sdp":"v=0\r\n"})");
    EXPECT_FALSE(offer.toString().contains(QStringLiteral("v=0")));
}

// The numbers are call revision 7, peer generation 3 and screen revision 12, an order that differs
// from the envelope's. As they are all different, a comparison of the wrong pair of fields would
// refuse the valid envelope.
CallScreenSignalScope acceptedScope() {
    return CallScreenSignalScope{QStringLiteral("65a1f0c2b3d4e5f607182930"), 7, 3, 12, true, QString::fromLatin1(shareUuid)};
}

Json envelope() {
    return Json{{"version", 1},
                {"callId", "65a1f0c2b3d4e5f607182930"},
                {"callRevision", 7},
                {"screenRevision", 12},
                {"peerGeneration", 3},
                {"shareId", shareUuid},
                {"eventId", eventUuid},
                {"sequence", 1},
                {"signal", {{"type", "iceEnd"}}}};
}

// A well-formed envelope is still refused when its call, share, revisions or generation differ
// from the scope, or when the scope is not accepted. The sequence runs from 1 to 256, and the
// nested signal must itself read.
TEST(CallScreenSignalTest, ReadsAnEnvelopeOnlyForTheAcceptedShareItWasSentFor) {
    const auto event = CallScreenSignalEvent::fromJson(envelope(), acceptedScope());
    EXPECT_EQ(event.eventId, QString::fromLatin1(eventUuid));
    EXPECT_EQ(event.sequence, 1);
    EXPECT_EQ(event.signal.type(), CallScreenSignalType::iceEnd);
    EXPECT_EQ(event.toString(), QStringLiteral("CallScreenSignalEvent(1, redacted)"));

    struct Case {
        const char* name;
        const char* key;
        Json value;
    };
    // Numbers are judged by kind as well as value: 1.0 for version, 2.0 for sequence and the text
    // "7" for the call revision are refused. An event id needs its hyphens and no braces, although
    // the digits are the same.
    const std::vector<Case> changed{
        {"version 2", "version", 2},
        {"version 1.0", "version", 1.0},
        {"another call", "callId", "65a1f0c2b3d4e5f607182931"},
        {"another call revision", "callRevision", 8},
        {"call revision as text", "callRevision", "7"},
        {"another peer generation", "peerGeneration", 4},
        {"another screen revision", "screenRevision", 13},
        {"another share", "shareId", "0f8fad5b-d9cb-469f-a165-70867728950f"},
        {"event id not a uuid", "eventId", "7c9e6679742540de944be07fc1f90ae7"},
        {"event id with braces", "eventId", "{7c9e6679-7425-40de-944b-e07fc1f90ae7}"},
        {"sequence 0", "sequence", 0},
        {"sequence 257", "sequence", 257},
        {"sequence 2.0", "sequence", 2.0},
        {"signal that does not read", "signal", {{"type", "iceEnd"}, {"extra", true}}},
        {"a tenth key", "tenth", 1},
    };
    for (const auto& c : changed) {
        Json value = envelope();
        // Assignment through [] overwrites a key that exists and inserts one that does not, which
        // is how the "tenth" row adds an extra key with the same code.
        value[c.key] = c.value;
        EXPECT_TRUE(rejects([&] { CallScreenSignalEvent::fromJson(value, acceptedScope()); })) << c.name;
    }
    Json last = envelope();
    last["sequence"] = 256;
    EXPECT_EQ(CallScreenSignalEvent::fromJson(last, acceptedScope()).sequence, 256);
    Json missing = envelope();
    missing.erase("version");
    EXPECT_TRUE(rejects([&] { CallScreenSignalEvent::fromJson(missing, acceptedScope()); }));

    auto stopped = acceptedScope();
    stopped.accepted = false;
    EXPECT_TRUE(rejects([&] { CallScreenSignalEvent::fromJson(envelope(), stopped); }));
}

// A well-formed description; each case below breaks one rule of it.
const char* const videoOffer =
    "v=0\n"
    "o=- 4611731400430051336 2 IN IP4 127.0.0.1\n"
    "s=-\n"
    "t=0 0\n"
    "a=group:BUNDLE 0\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97\n"
    "c=IN IP4 0.0.0.0\n"
    "a=mid:0\n"
    "a=sendonly\n"
    "a=rtcp-mux\n"
    "a=rtpmap:96 VP8/90000\n";

// Mids 0 and 1 stand on the BUNDLE line in the order of their sections. There are no c= or rtpmap
// lines, and the text still reads, so the layout check does not demand them.
const char* const videoAndAudioOffer =
    "v=0\n"
    "o=- 4611731400430051336 2 IN IP4 127.0.0.1\n"
    "s=-\n"
    "t=0 0\n"
    "a=group:BUNDLE 0 1\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\n"
    "a=mid:0\n"
    "a=sendonly\n"
    "a=rtcp-mux\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
    "a=mid:1\n"
    "a=sendonly\n"
    "a=rtcp-mux\n";

QString replaced(const char* sdp, const QString& from, const QString& to) {
    return QString::fromLatin1(sdp).replace(from, to);
}

// The layout is one kind:mid pair per media section, in section order, joined by commas. The flags
// are includeSystemAudio and then offer. The first decides whether an audio section must follow
// the video, the second the required direction: sendonly for an offer, recvonly for an answer.
TEST(CallScreenSignalTest, TakesTheLayoutOfAWellFormedDescriptionWhateverItsLineEnds) {
    const QString lf = QString::fromLatin1(videoAndAudioOffer);
    QString crlf = lf;
    crlf.replace(t("\n"), t("\r\n"));
    EXPECT_EQ(callScreenSdpLayout(lf, true, true), QStringLiteral("video:0,audio:1"));
    EXPECT_EQ(callScreenSdpLayout(crlf, true, true), QStringLiteral("video:0,audio:1"));
    EXPECT_EQ(callScreenSdpLayout(QString::fromLatin1(videoOffer), false, true), QStringLiteral("video:0"));

    const QString answer = replaced(videoOffer, t("a=sendonly"), t("a=recvonly"));
    EXPECT_EQ(callScreenSdpLayout(answer, false, false), QStringLiteral("video:0"));
    // An answer with other mids is read, and its layout tells it apart from the offer's.
    const QString renamed = QString(answer).replace(t("a=mid:0"), t("a=mid:v")).replace(t("BUNDLE 0"), t("BUNDLE v"));
    EXPECT_EQ(callScreenSdpLayout(renamed, false, false), QStringLiteral("video:v"));
}

// The flags of a row matter as much as its text. The unedited video offer is refused with offer
// false, because an answer has to receive, and with includeSystemAudio true, because the audio
// section is absent.
TEST(CallScreenSignalTest, RefusesADescriptionThatBreaksTheLayout) {
    const QString v = QString::fromLatin1(videoOffer);
    const QString va = QString::fromLatin1(videoAndAudioOffer);
    struct Case {
        const char* name;
        QString sdp;
        bool includeSystemAudio;
        bool offer;
    };
    // Some edits touch two places to keep the rest consistent: the rows with a dotted and a
    // repeated mid also rewrite the BUNDLE line, so that the group still names the mids. The row
    // with the bundle inside a section takes the line from the top and appends it after the video
    // section's last line, where it belongs to that section and no longer to the session.
    const std::vector<Case> cases{
        {"video-only share given an audio section", va, false, true},
        {"system audio share given only video", v, true, true},
        {"two video sections", QString(va).replace(t("m=audio"), t("m=video")), true, true},
        {"first line not v=0", t("v=1") + v.mid(3), false, true},
        {"leading empty line", t("\n") + v, false, true},
        {"control character", QString(v).replace(t("s=-"), t("s=\x01")), false, true},
        {"vertical tab", QString(v).replace(t("s=-"), t("s=\x0b")), false, true},
        {"two mid lines", QString(v).replace(t("a=mid:0\n"), t("a=mid:0\na=mid:0\n")), false, true},
        {"no mid line", QString(v).replace(t("a=mid:0\n"), t("")), false, true},
        {"mid of 33 characters", QString(v).replace(t("0\n"), QString(33, u'a') + t("\n")), false, true},
        {"mid with a dot", QString(v).replace(t("a=mid:0"), t("a=mid:0.1")).replace(t("BUNDLE 0"), t("BUNDLE 0.1")), false, true},
        {"repeated mid", QString(va).replace(t("a=mid:1"), t("a=mid:0")).replace(t("BUNDLE 0 1"), t("BUNDLE 0 0")), true, true},
        {"port 0", QString(v).replace(t("video 9 "), t("video 0 ")), false, true},
        {"port 65,536", QString(v).replace(t("video 9 "), t("video 65536 ")), false, true},
        {"port with a sign", QString(v).replace(t("video 9 "), t("video +9 ")), false, true},
        {"other protocol", QString(v).replace(t("UDP/TLS/RTP/SAVPF"), t("RTP/AVP")), false, true},
        {"format with a letter", QString(v).replace(t("96 97"), t("96 9a")), false, true},
        {"double space between fields", QString(v).replace(t("96 97"), t("96  97")), false, true},
        {"no payload format", QString(v).replace(t(" 96 97"), t("")), false, true},
        {"no rtcp-mux", QString(v).replace(t("a=rtcp-mux\n"), t("")), false, true},
        {"rtcp-mux with a suffix", QString(v).replace(t("a=rtcp-mux\n"), t("a=rtcp-mux-only\n")), false, true},
        {"two direction lines", QString(v).replace(t("a=sendonly\n"), t("a=sendonly\na=inactive\n")), false, true},
        {"offer that receives", QString(v).replace(t("a=sendonly"), t("a=recvonly")), false, true},
        {"answer that sends and receives", QString(v).replace(t("a=sendonly"), t("a=sendrecv")), false, false},
        {"answer that sends", v, false, false},
        {"bundle in another order", QString(va).replace(t("BUNDLE 0 1"), t("BUNDLE 1 0")), true, true},
        {"bundle missing a mid", QString(va).replace(t("BUNDLE 0 1"), t("BUNDLE 0")), true, true},
        {"two bundle lines", QString(v).replace(t("a=group:BUNDLE 0\n"), t("a=group:BUNDLE 0\na=group:BUNDLE 0\n")), false, true},
        {"bundle only inside a section", QString(v).replace(t("a=group:BUNDLE 0\n"), t("")) + t("a=group:BUNDLE 0\n"), false, true},
        {"no media section", t("v=0\na=group:BUNDLE \n"), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(rejects([&] { callScreenSdpLayout(c.sdp, c.includeSystemAudio, c.offer); })) << c.name;
    }
    // The port is judged by value, not by its number of digits: 000065535 is 65,535, the highest
    // one accepted.
    EXPECT_EQ(callScreenSdpLayout(QString(v).replace(t("video 9 "), t("video 000065535 ")), false, true), t("video:0"));
    // 4294967305 is 2^32 + 9. Cut down to 32 bits it would turn into 9, the port of the valid
    // offer, so overflow must be noticed before the range is checked.
    EXPECT_TRUE(rejects([&] { callScreenSdpLayout(QString(v).replace(t("video 9 "), t("video 4294967305 ")), false, true); }));
    // Tabs and carriage returns inside a line are text, not control characters.
    EXPECT_EQ(callScreenSdpLayout(QString(v).replace(t("s=-"), t("s=\t-\r-")), false, true), t("video:0"));
}

}  // namespace
}  // namespace trivalo::calls
