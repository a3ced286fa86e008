/*
 * Follows a call signal along its path: building and writing a record, reading it and the events
 * around it from Json, then filtering the events that were read. Constructors answer bad input by
 * throwing with a message, whereas the tryParse functions return an empty result. Helpers build
 * one valid payload and derive broken variants from it. The filter remembers the event ids it
 * accepted, so its cases depend on the order in which they run.
 */
#include "features/calls/data/call_signal.h"
#include "features/calls/data/call_signal_event_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

const std::string callIdText = "65a1f0c2b3d4e5f607182930";
const std::string uuid = "123e4567-e89b-42d3-a456-426614174000";

std::string repeated(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
}

// ---- Constructors --------------------------------------------------------------------------------

QString messageOf(const std::function<void()>& build) {
    // Success and refusal both come back as text, so one comparison covers either outcome. The
    // marker `<built>` cannot be confused with one of the expected error messages. Exceptions of
    // an unrelated type pass through and fail the test.
    try {
        build();
    } catch (const CallSignalFormatException& e) {
        return e.message();
    }
    return QStringLiteral("<built>");
}

// With several bad arguments the first check that fails picks the message, so these rows fix the
// order of the checks. For (-1, 0, empty) the offer complains about the generation and the answer
// about the media revision, though both take their arguments in the same order.
TEST(CallSignalRecordTest, ConstructorsRefuseInTheirOwnOrder) {
    const QString longSdp(65537, QLatin1Char('s'));
    const QString longCandidate(4097, QLatin1Char('c'));
    const QString longMid(257, QLatin1Char('m'));
    struct Case {
        const char* name;
        std::function<void()> build;
        const char* message;
    };
    // Generations run from 0 and media revisions from 1, both up to 2^53 - 1 = 9007199254740991,
    // below which a double holds each integer exactly. A candidate is checked in the order
    // generation, candidate, mid, index. A default QString passed as the mid is a present but
    // empty value and is refused, while std::nullopt means no mid and lets the check move on to
    // the index, as the -1 and 65536 rows show.
    const std::vector<Case> cases = {
        // The offer looks at the generation first, the answer at the media revision first.
        {"offer: all broken", [] { CallOfferSignal(-1, 0, QString()); }, "Geração de peer inválida."},
        {"answer: all broken", [] { CallAnswerSignal(-1, 0, QString()); }, "Revisão de mídia inválida."},
        {"offer: revision and sdp", [] { CallOfferSignal(0, 0, QString()); }, "Revisão de mídia inválida."},
        {"answer: generation and sdp", [] { CallAnswerSignal(-1, 1, QString()); }, "Geração de peer inválida."},
        {"offer: generation 2^53", [] { CallOfferSignal(9007199254740992LL, QStringLiteral("v")); }, "Geração de peer inválida."},
        {"offer: revision 2^53", [] { CallOfferSignal(0, 9007199254740992LL, QStringLiteral("v")); }, "Revisão de mídia inválida."},
        {"offer: empty sdp", [] { CallOfferSignal(0, QString()); }, "SDP inválido."},
        {"answer: long sdp", [&] { CallAnswerSignal(0, longSdp); }, "SDP inválido."},
        {"candidate: all broken", [&] { CallIceCandidateSignal(-1, QString(), QString(), 70000); }, "Geração de peer inválida."},
        {"candidate: candidate first", [&] { CallIceCandidateSignal(0, longCandidate, QString(), 70000); }, "ICE candidate inválido."},
        {"candidate: empty mid", [] { CallIceCandidateSignal(0, QStringLiteral("c"), QString(), 70000); }, "SDP mid inválido."},
        {"candidate: long mid", [&] { CallIceCandidateSignal(0, QStringLiteral("c"), longMid); }, "SDP mid inválido."},
        {"candidate: index -1", [] { CallIceCandidateSignal(0, QStringLiteral("c"), std::nullopt, -1); }, "SDP m-line index inválido."},
        {"candidate: index 65536", [] { CallIceCandidateSignal(0, QStringLiteral("c"), std::nullopt, 65536); }, "SDP m-line index inválido."},
        {"offer: limits", [] { CallOfferSignal(9007199254740991LL, 9007199254740991LL, QString(65536, QLatin1Char('s'))); }, "<built>"},
        {"candidate: limits",
         [] { CallIceCandidateSignal(0, QString(4096, QLatin1Char('c')), QString(256, QLatin1Char('m')), 65535); }, "<built>"},
        // The end of candidates takes anything; only writing it checks.
        {"ice end", [] { CallIceEndSignal(-1); }, "<built>"},
    };
    // The expected messages contain accented letters, so they must be decoded as UTF-8; Latin-1
    // would split each of those letters into two characters and no such message would match.
    for (const Case& c : cases) EXPECT_EQ(messageOf(c.build), QString::fromUtf8(c.message)) << c.name;
}

TEST(CallSignalRecordTest, WritesTheWireFormWithItsKeysInOrder) {
    struct Case {
        CallSignal signal;
        const char* wire;
    };
    // Absent values are written in two ways. An offer or answer without a media revision leaves
    // the key out, but a candidate without a mid or index writes null. The readers expect the same
    // difference, so changing one side alone breaks the round trip. An index of 0 is a real value
    // and must not be written as null.
    const std::vector<Case> cases = {
        {CallOfferSignal(3, QStringLiteral("v=0")), R"({"type":"offer","peerGeneration":3,"sdp":"v=0"})"},
        {CallOfferSignal(3, 2, QStringLiteral("v=0")), R"({"type":"offer","peerGeneration":3,"mediaRevision":2,"sdp":"v=0"})"},
        {CallAnswerSignal(0, 7, QStringLiteral("a")), R"({"type":"answer","peerGeneration":0,"mediaRevision":7,"sdp":"a"})"},
        {CallIceCandidateSignal(1, QStringLiteral("candidate:1")),
         R"({"type":"iceCandidate","peerGeneration":1,"candidate":"candidate:1","sdpMid":null,"sdpMLineIndex":null})"},
        {CallIceCandidateSignal(1, QStringLiteral("c"), QStringLiteral("0"), 0),
         R"({"type":"iceCandidate","peerGeneration":1,"candidate":"c","sdpMid":"0","sdpMLineIndex":0})"},
        {CallIceEndSignal(9007199254740991LL), R"({"type":"iceEnd","peerGeneration":9007199254740991})"},
    };
    // A failed parse cannot slip through the second check, because an empty optional never equals
    // a record.
    for (const Case& c : cases) {
        EXPECT_EQ(c.signal.toJson().dump(), c.wire);
        // What we write, we read back as the same record.
        EXPECT_EQ(CallSignal::tryParse(c.signal.toJson()), c.signal) << c.wire;
    }
}

// CallIceEndSignal accepts a generation outside the range, so the error shows up only in toJson().
// Code that builds an iceEnd must therefore be ready for the exception when it writes the signal,
// not when it creates it.
TEST(CallSignalRecordTest, AnIceEndOutsideTheRangeCannotBeWritten) {
    for (const std::int64_t generation : {std::int64_t{-1}, std::int64_t{9007199254740992LL}}) {
        const CallSignal signal = CallIceEndSignal(generation);
        try {
            signal.toJson();
            ADD_FAILURE() << generation;
        } catch (const CallSignalFormatException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Geração de peer inválida."));
        }
    }
}

// ---- Reading signals -----------------------------------------------------------------------------

TEST(CallSignalParseTest, ReadsOnlyTheExactWireForms) {
    const std::string sdp65536 = repeated("s", 65536);
    // 32768 characters outside the basic plane are 65536 UTF-16 units (and 131072 UTF-8 bytes).
    const std::string astral32768 = repeated("\xF0\x9F\x98\x80", 32768);
    struct Case {
        const char* name;
        Json value;
        bool parses;
    };
    // Null and absent are not interchangeable, and the rule differs by key. A mediaRevision may be
    // left out but not be null; sdpMid and sdpMLineIndex may be null but not be left out. Whole
    // numbers stored as floating point, such as 1.0, are refused, as are numbers sent as text.
    // Type names are case-sensitive, so "Offer" is unknown. Values that are not objects give an
    // empty result and no exception.
    const std::vector<Case> cases = {
        {"offer", {{"type", "offer"}, {"peerGeneration", 0}, {"sdp", "v=0"}}, true},
        {"offer with revision", {{"type", "offer"}, {"peerGeneration", 0}, {"mediaRevision", 1}, {"sdp", "v=0"}}, true},
        {"offer with revision 0", {{"type", "offer"}, {"peerGeneration", 0}, {"mediaRevision", 0}, {"sdp", "v=0"}}, false},
        {"offer with revision null", {{"type", "offer"}, {"peerGeneration", 0}, {"mediaRevision", nullptr}, {"sdp", "v=0"}}, false},
        {"offer with revision 1.0", {{"type", "offer"}, {"peerGeneration", 0}, {"mediaRevision", 1.0}, {"sdp", "v=0"}}, false},
        {"offer with an extra key", {{"type", "offer"}, {"peerGeneration", 0}, {"sdp", "v=0"}, {"x", 1}}, false},
        {"offer without sdp", {{"type", "offer"}, {"peerGeneration", 0}}, false},
        {"offer with empty sdp", {{"type", "offer"}, {"peerGeneration", 0}, {"sdp", ""}}, false},
        {"offer with sdp 65536", {{"type", "offer"}, {"peerGeneration", 0}, {"sdp", sdp65536}}, true},
        {"offer with sdp 65537", {{"type", "offer"}, {"peerGeneration", 0}, {"sdp", sdp65536 + "s"}}, false},
        {"offer with 65536 UTF-16 units", {{"type", "offer"}, {"peerGeneration", 0}, {"sdp", astral32768}}, true},
        {"offer with 65538 UTF-16 units", {{"type", "offer"}, {"peerGeneration", 0}, {"sdp", astral32768 + "\xF0\x9F\x98\x80"}}, false},
        {"offer with sdp null", {{"type", "offer"}, {"peerGeneration", 0}, {"sdp", nullptr}}, false},
        {"answer at 2^53 - 1", {{"type", "answer"}, {"peerGeneration", 9007199254740991LL}, {"sdp", "a"}}, true},
        {"answer at 2^53", {{"type", "answer"}, {"peerGeneration", 9007199254740992LL}, {"sdp", "a"}}, false},
        {"answer at -1", {{"type", "answer"}, {"peerGeneration", -1}, {"sdp", "a"}}, false},
        {"answer at 1.0", {{"type", "answer"}, {"peerGeneration", 1.0}, {"sdp", "a"}}, false},
        {"answer at \"1\"", {{"type", "answer"}, {"peerGeneration", "1"}, {"sdp", "a"}}, false},
        {"candidate", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}, true},
        {"candidate with nulls", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}}, true},
        {"candidate without sdpMid", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMLineIndex", 0}}, false},
        {"candidate without index", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", "0"}}, false},
        {"candidate 4096", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", repeated("c", 4096)}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}}, true},
        {"candidate 4097", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", repeated("c", 4097)}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}}, false},
        {"candidate empty", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", ""}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}}, false},
        {"sdpMid 256", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", repeated("m", 256)}, {"sdpMLineIndex", nullptr}}, true},
        {"sdpMid 257", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", repeated("m", 257)}, {"sdpMLineIndex", nullptr}}, false},
        {"sdpMid empty", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", ""}, {"sdpMLineIndex", nullptr}}, false},
        {"sdpMid a number", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", 0}, {"sdpMLineIndex", nullptr}}, false},
        {"index 65535", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", nullptr}, {"sdpMLineIndex", 65535}}, true},
        {"index 65536", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", nullptr}, {"sdpMLineIndex", 65536}}, false},
        {"index -1", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", nullptr}, {"sdpMLineIndex", -1}}, false},
        {"index 0.0", {{"type", "iceCandidate"}, {"peerGeneration", 0}, {"candidate", "c"}, {"sdpMid", nullptr}, {"sdpMLineIndex", 0.0}}, false},
        {"ice end", {{"type", "iceEnd"}, {"peerGeneration", 4}}, true},
        {"ice end with candidate", {{"type", "iceEnd"}, {"peerGeneration", 4}, {"candidate", "c"}}, false},
        {"unknown type", {{"type", "renegotiate"}, {"peerGeneration", 4}}, false},
        {"type case", {{"type", "Offer"}, {"peerGeneration", 0}, {"sdp", "v=0"}}, false},
        {"no type", {{"peerGeneration", 4}}, false},
        {"array", Json::array({"offer"}), false},
        {"null", nullptr, false},
        {"text", "offer", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CallSignal::tryParse(c.value).has_value(), c.parses) << c.name;
}

// Null for the mid and index, and a missing media revision, must all arrive as std::nullopt. A
// default such as 0 would be wrong, since 0 is a valid index of its own.
TEST(CallSignalParseTest, KeepsWhatIsAbsentAsAbsent) {
    const auto candidate = CallSignal::tryParse(
        {{"type", "iceCandidate"}, {"peerGeneration", 2}, {"candidate", "c"}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}});
    // A fatal assertion is needed here: the lines below dereference both the parsed signal and the
    // pointer-like result of as<>().
    ASSERT_TRUE(candidate && candidate->as<CallIceCandidateSignal>());
    EXPECT_EQ(candidate->as<CallIceCandidateSignal>()->sdpMid(), std::nullopt);
    EXPECT_EQ(candidate->as<CallIceCandidateSignal>()->sdpMLineIndex(), std::nullopt);
    EXPECT_EQ(candidate->peerGeneration(), 2);
    const auto offer = CallSignal::tryParse({{"type", "offer"}, {"peerGeneration", 0}, {"sdp", "v=0"}});
    ASSERT_TRUE(offer && offer->as<CallOfferSignal>());
    EXPECT_EQ(offer->as<CallOfferSignal>()->mediaRevision(), std::nullopt);
    EXPECT_EQ(offer->type(), CallSignalType::offer);
}

// ---- Inbound events ------------------------------------------------------------------------------

Json signalEvent() {
    // All five keys are required and no others are allowed. The cases below change one of them at
    // a time.
    return {{"eventId", uuid},
            {"occurredAt", "2025-02-28T10:00:00.123456Z"},
            {"callId", callIdText},
            {"callRevision", 3},
            {"signal", {{"type", "iceEnd"}, {"peerGeneration", 1}}}};
}

// The payload is taken by value, so the caller's Json stays intact and can serve several cases. A
// key that is not there yet gets inserted, which is how the extra-key cases are made.
Json with(Json value, const char* key, Json replacement) {
    value[key] = std::move(replacement);
    return value;
}

Json without(Json value, const char* key) {
    value.erase(key);
    return value;
}

TEST(CallSignalEventParseTest, ReadsTheEnvelopeStrictly) {
    struct Case {
        const char* name;
        Json payload;
        bool parses;
    };
    // The time must end in Z; even +00:00, which names the same instant, is refused. February 30
    // must fail and not roll over to March 2. The event id may be the nil UUID or use upper case.
    // A callRevision of 0 is valid, unlike a mediaRevision of 0. The broken signal lacks its
    // peerGeneration, and that refuses the whole event, not just the signal.
    const std::vector<Case> cases = {
        {"valid", signalEvent(), true},
        {"nil event id", with(signalEvent(), "eventId", "00000000-0000-0000-0000-000000000000"), true},
        {"upper-case event id", with(signalEvent(), "eventId", "123E4567-E89B-42D3-A456-426614174000"), true},
        {"event id not a UUID", with(signalEvent(), "eventId", "event-1"), false},
        {"event id a number", with(signalEvent(), "eventId", 1), false},
        {"time without Z", with(signalEvent(), "occurredAt", "2025-02-28T10:00:00"), false},
        {"time with an offset", with(signalEvent(), "occurredAt", "2025-02-28T10:00:00+00:00"), false},
        {"time rolling over", with(signalEvent(), "occurredAt", "2025-02-30T10:00:00Z"), false},
        {"call id not an object id", with(signalEvent(), "callId", "call-1"), false},
        {"revision 0", with(signalEvent(), "callRevision", 0), true},
        {"revision -1", with(signalEvent(), "callRevision", -1), false},
        {"revision null", with(signalEvent(), "callRevision", nullptr), false},
        {"signal broken", with(signalEvent(), "signal", Json{{"type", "iceEnd"}}), false},
        {"extra key", with(signalEvent(), "peerGeneration", 1), false},
        {"missing time", without(signalEvent(), "occurredAt"), false},
        {"not an object", Json::array(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(CallSignalEvent::tryParse(c.payload).has_value(), c.parses) << c.name;
    const auto event = CallSignalEvent::tryParse(signalEvent());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventId, QString::fromStdString(uuid));
    EXPECT_EQ(event->callId, QString::fromStdString(callIdText));
    EXPECT_EQ(event->callRevision, 3);
    EXPECT_EQ(event->signal, CallSignal(CallIceEndSignal(1)));
}

// These three messages follow the same exact-key rule with smaller sets: callId alone for
// pair-ready, five keys for a recovery request, and two numbers for its snapshot. A callId cut to
// 23 characters is refused.
TEST(CallSignalEventParseTest, ReadsPairReadyRecoveryAndItsSnapshot) {
    EXPECT_EQ(CallSignalingPairReadyEvent::tryParse({{"callId", callIdText}}),
              CallSignalingPairReadyEvent{QString::fromStdString(callIdText)});
    EXPECT_FALSE(CallSignalingPairReadyEvent::tryParse({{"callId", callIdText}, {"eventId", uuid}}));
    EXPECT_FALSE(CallSignalingPairReadyEvent::tryParse({{"callId", callIdText.substr(1)}}));
    EXPECT_FALSE(CallSignalingPairReadyEvent::tryParse({{"callId", nullptr}}));
    EXPECT_FALSE(CallSignalingPairReadyEvent::tryParse(Json::object()));

    const Json recovery = {{"eventId", uuid},
                           {"occurredAt", "2025-02-28T10:00:00Z"},
                           {"callId", callIdText},
                           {"callRevision", 2},
                           {"peerGeneration", 5}};
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments. The event id and time are not part of the expected value, yet the lines
    // below show that both are still validated.
    EXPECT_EQ(CallPeerRecoveryRequestedEvent::tryParse(recovery),
              (CallPeerRecoveryRequestedEvent{QString::fromStdString(callIdText), 2, 5}));
    EXPECT_FALSE(CallPeerRecoveryRequestedEvent::tryParse(without(recovery, "eventId")));
    EXPECT_FALSE(CallPeerRecoveryRequestedEvent::tryParse(with(recovery, "eventId", "x")));
    EXPECT_FALSE(CallPeerRecoveryRequestedEvent::tryParse(with(recovery, "occurredAt", "2025-13-01T00:00:00Z")));
    EXPECT_FALSE(CallPeerRecoveryRequestedEvent::tryParse(with(recovery, "peerGeneration", 9007199254740992LL)));
    // An unexpected key is refused even when its value is null.
    EXPECT_FALSE(CallPeerRecoveryRequestedEvent::tryParse(with(recovery, "signal", nullptr)));

    EXPECT_EQ(CallPeerRecoveryRequestSnapshot::tryParse({{"callRevision", 1}, {"peerGeneration", 0}}),
              (CallPeerRecoveryRequestSnapshot{1, 0}));
    EXPECT_FALSE(CallPeerRecoveryRequestSnapshot::tryParse({{"callRevision", 1}}));
    EXPECT_FALSE(CallPeerRecoveryRequestSnapshot::tryParse({{"callRevision", 1}, {"peerGeneration", 0}, {"callId", callIdText}}));
    EXPECT_FALSE(CallPeerRecoveryRequestSnapshot::tryParse({{"callRevision", -1}, {"peerGeneration", 0}}));
    EXPECT_FALSE(CallPeerRecoveryRequestSnapshot::tryParse(nullptr));
}

// ---- Filter --------------------------------------------------------------------------------------

CallSignalEvent eventOf(const QString& eventId, const QString& callId, std::int64_t revision, std::int64_t generation) {
    // An iceEnd is the lightest signal that carries a generation, and its constructor takes any
    // number, so the filter tests can pick generations freely.
    return CallSignalEvent{eventId, callId, revision, CallIceEndSignal(generation)};
}

// Pads the number with zeros to the twelve digits of a UUID's last group: 1 gives an id ending in
// 000000000001, and 257 one ending in 000000000257.
QString idOf(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// The checks run in the order call id, revision, generation, repeated id. The first row breaks the
// first three at once and is reported as ignoreCallId.
TEST(CallSignalEventFilterTest, TheFirstBrokenRuleDecides) {
    const QString call = QString::fromStdString(callIdText);
    const QString other = QStringLiteral("65a1f0c2b3d4e5f607182931");
    CallSignalEventFilter filter(call, 3, 1);
    using D = CallSignalEventFilterDecision;
    struct Case {
        CallSignalEvent event;
        D decision;
    };
    // One filter sees all rows, so their order is part of the test. The id idOf(1) is refused
    // three times before it is accepted in the fourth row, which shows that refused events leave
    // no id behind. Only after that acceptance does the same event count as a duplicate.
    const std::vector<Case> cases = {
        {eventOf(idOf(1), other, 9, 9), D::ignoreCallId},
        {eventOf(idOf(1), call, 2, 9), D::revisionMismatch},
        {eventOf(idOf(1), call, 3, 2), D::generationMismatch},
        {eventOf(idOf(1), call, 3, 1), D::accept},
        {eventOf(idOf(1), call, 3, 1), D::duplicateEvent},
        // A known id under another revision is still refused for its revision, not as a repeat.
        {eventOf(idOf(1), call, 4, 1), D::revisionMismatch},
        {eventOf(idOf(2), call, 3, 1), D::accept},
    };
    for (const Case& c : cases) EXPECT_EQ(toName(filter.evaluate(c.event)), toName(c.decision)) << c.event.eventId.toStdString();
}

TEST(CallSignalEventFilterTest, HoldsTwoHundredFiftySixIdsAndStillKnowsThem) {
    const QString call = QString::fromStdString(callIdText);
    CallSignalEventFilter filter(call, 0, 0);
    // Fills the filter to its limit. The fatal assertion stops at the first id that is not
    // accepted, as the checks below mean nothing unless all 256 are stored.
    for (int n = 1; n <= 256; ++n) ASSERT_EQ(filter.evaluate(eventOf(idOf(n), call, 0, 0)), CallSignalEventFilterDecision::accept) << n;
    EXPECT_EQ(filter.evaluate(eventOf(idOf(257), call, 0, 0)), CallSignalEventFilterDecision::eventIdBudgetExceeded);
    // The refused id was not stored: it is refused for the budget again, not as a repeat.
    EXPECT_EQ(filter.evaluate(eventOf(idOf(257), call, 0, 0)), CallSignalEventFilterDecision::eventIdBudgetExceeded);
    EXPECT_EQ(filter.acceptedEventIdCount(), 256);
    // The search for a repeat comes before the budget check, so a full filter still reports known
    // ids as duplicates. Testing both the first and the last id shows that no old entry was
    // dropped to make room.
    EXPECT_EQ(filter.evaluate(eventOf(idOf(1), call, 0, 0)), CallSignalEventFilterDecision::duplicateEvent);
    EXPECT_EQ(filter.evaluate(eventOf(idOf(256), call, 0, 0)), CallSignalEventFilterDecision::duplicateEvent);

    // Clearing forgets the ids but keeps the call, revision and generation. So idOf(1) is accepted
    // once more, while an event of revision 1 is still refused by a filter built for revision 0.
    filter.clear();
    EXPECT_EQ(filter.evaluate(eventOf(idOf(1), call, 0, 0)), CallSignalEventFilterDecision::accept);
    EXPECT_EQ(filter.evaluate(eventOf(idOf(1), call, 1, 0)), CallSignalEventFilterDecision::revisionMismatch);
    EXPECT_EQ(filter.callId(), call);
}

}  // namespace
}  // namespace trivalo::calls
