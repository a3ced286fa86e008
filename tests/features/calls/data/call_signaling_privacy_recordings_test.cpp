/*
 * Runs the candidate and description privacy checks, and the projection of local descriptions,
 * over text recorded from the engine. Recordings are read from the source tree, and the candidate
 * table is parsed into lines with an expected verdict. Those lines are then spliced into the
 * recorded offer to rebuild a description as it stands once candidates have been gathered. The
 * tests go from single candidates to untouched descriptions to spliced ones, which must either
 * come back as the original offer or be refused.
 */
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

// The privacy rules against what the real engine wrote in one call on the private test network:
// its offer and answer as created, and every local candidate it gathered under both transport
// policies. Hand-written fixtures can drift from the engine's format; these cannot.
namespace trivalo::calls {
namespace {

// Adjacent literals are joined at compile time, so the macro has to expand to a string literal;
// the path then depends on the source directory it names.
const QString recordings = QStringLiteral(TRIVALO_SOURCE_DIR "/tests/features/calls/data/engine_recordings/");

// A missing file marks the test failed but does not stop it, and the caller goes on with an empty
// string.
QString recorded(const QString& name) {
    QFile file(recordings + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing recording " << name.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

struct GatheredCandidate {
    QString line;
    // The expected verdict, read from the recorded text itself and so independent of the check
    // under test.
    bool isRelay = false;
};

std::vector<GatheredCandidate> gatheredCandidates() {
    std::vector<GatheredCandidate> candidates;
    for (const QString& row : recorded(QStringLiteral("gathered_candidates.tsv")).split(u'\n', Qt::SkipEmptyParts)) {
        if (row.startsWith(u'#')) continue;
        // Empty columns are kept by the split, so a row with three tabs has four columns even if
        // one of them is blank. The candidate is the second.
        const QStringList columns = row.split(u'\t');
        if (columns.size() != 4) {
            ADD_FAILURE() << "malformed row " << row.toStdString();
            continue;
        }
        candidates.push_back({columns[1], columns[1].contains(QStringLiteral(" typ relay "))});
    }
    return candidates;
}

// The description with `lines` written right after the first media section's "a=mid" line, where
// the engine writes gathered candidates into a local description.
QString withLinesInFirstMediaSection(const QString& sdp, const QStringList& lines) {
    // Expects an "a=mid:" line ended by CRLF. If "a=mid:0" starts at 100, its CRLF is found at 107
    // and the insertion point is 109, the start of the next line.
    const qsizetype mid = sdp.indexOf(QStringLiteral("a=mid:"));
    const qsizetype end = sdp.indexOf(QStringLiteral("\r\n"), mid) + 2;
    QString inserted;
    for (const QString& line : lines) inserted += line + QStringLiteral("\r\n");
    return QString(sdp).insert(end, inserted);
}

TEST(RecordedEnginePrivacy, OnlyTheRelayCandidatesTheEngineGatheredMayLeave) {
    const auto candidates = gatheredCandidates();
    int relay = 0;
    int other = 0;
    for (const auto& candidate : candidates) {
        EXPECT_EQ(callIcePrivacy::isRelayCandidate(candidate.line), candidate.isRelay) << candidate.line.toStdString();
        (candidate.isRelay ? relay : other)++;
    }
    // The recording holds both kinds, or the table proves nothing.
    EXPECT_GE(relay, 2);
    EXPECT_GE(other, 2);
}

// With no candidate lines to remove, the projection has to hand back an equal description.
TEST(RecordedEnginePrivacy, TheEnginesOwnDescriptionsAreSafeAndTheirProjectionIsTheSameValue) {
    for (const auto& [name, type] : {std::pair{QStringLiteral("relay_offer.sdp"), CallSessionDescriptionType::offer},
                                     std::pair{QStringLiteral("relay_answer.sdp"), CallSessionDescriptionType::answer}}) {
        const CallSessionDescription description(type, recorded(name));
        EXPECT_TRUE(callIcePrivacy::isSafeDescription(description.sdp())) << name.toStdString();
        EXPECT_EQ(CallPeerSignalingOutboundBridge::projectAppliedLocalDescriptionForTrickle(description), description)
            << name.toStdString();
    }
}

TEST(RecordedEnginePrivacy, AnAppliedDescriptionLosesItsRelayLinesButNoOtherCandidatePasses) {
    const QString offer = recorded(QStringLiteral("relay_offer.sdp"));
    QStringList relayLines;
    QStringList otherLines;
    for (const auto& candidate : gatheredCandidates()) {
        (candidate.isRelay ? relayLines : otherLines).append(QStringLiteral("a=") + candidate.line);
    }

    // Relay lines alone already make the full description unsafe to send. Getting exactly `offer`
    // back shows that the projection removes both them and the end-of-candidates line and touches
    // nothing else.
    const CallSessionDescription withRelay(CallSessionDescriptionType::offer,
                                           withLinesInFirstMediaSection(offer, relayLines + QStringList{QStringLiteral("a=end-of-candidates")}));
    EXPECT_FALSE(callIcePrivacy::isSafeDescription(withRelay.sdp()));
    EXPECT_EQ(CallPeerSignalingOutboundBridge::projectAppliedLocalDescriptionForTrickle(withRelay).sdp(), offer);

    for (const QString& line : otherLines) {
        // One non-relay line at a time, next to a permitted relay line, so a mixture is refused
        // too and a failure names the line that got through.
        const CallSessionDescription leaking(CallSessionDescriptionType::offer,
                                             withLinesInFirstMediaSection(offer, QStringList{relayLines.first(), line}));
        // The projection must throw and not quietly drop the line; the failure below it is reached
        // only when nothing was thrown.
        try {
            CallPeerSignalingOutboundBridge::projectAppliedLocalDescriptionForTrickle(leaking);
            ADD_FAILURE() << "projected a description with " << line.toStdString();
        } catch (const CallPeerSignalingOutboundFailure& failure) {
            EXPECT_EQ(failure.kind(), CallPeerSignalingOutboundFailureKind::descriptionPrivacy);
        }
    }
}

}  // namespace
}  // namespace trivalo::calls
