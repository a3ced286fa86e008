// Fingerprints written long ago are compared with ones computed now, so the texts the records
// splice around their payloads must be byte for byte the canonical texts of their JSON forms.
#include "trivalo_local_history/history_records.h"
#include "trivalo_local_history/projection_import.h"

#include <gtest/gtest.h>

#include <limits>

namespace trivalo::history {
namespace {

// A record lies two levels deeper in an import than it does alone, inside the import's object and
// then its messages array, so the second limit is 22 + 2 = 24. The two have to move together.
constexpr int kRecordDepthLimit = 22;
constexpr int kImportDepthLimit = 24;
const QString kEpoch = QStringLiteral("0123abcd-ef01-2345-6789-abcdef012345");

// Wraps from the inside out: depth 0 gives the bare string, depth 2 gives [["bottom"]].
Json nestedTo(int depth) {
    Json value = "bottom";
    for (int i = 0; i < depth; ++i) value = Json::array({value});
    return value;
}

// Payload data that exercises the printer: key order in UTF-16, escapes, non-ASCII text, every
// kind of number, empty containers, and the deepest value an envelope allows.
std::vector<VersionedPayload> payloads() {
    Json model = Json::object();
    // The two orders disagree on this pair of keys. In UTF-16 the emoji U+1F600 begins with the
    // surrogate 0xD83D, below 0xFF61, and comes first; in UTF-8 its first byte 0xF0 is above 0xEF,
    // so a sort by bytes would put it last.
    model["\xF0\x9F\x98\x80"] = "emoji key sorts before U+FF61 in UTF-16";
    model["\xEF\xBD\xA1"] = 1;
    // JSON demands escapes for the quote, the backslash and characters below 0x20, but leaves a
    // choice for 0x7f, the slash, U+2028 and the emoji. Both ways of printing have to choose
    // alike.
    model["text"] = "Ol\xC3\xA1, \"mundo\"\\\n\t\x01\x1f\x7f/ \xE2\x80\xA8 \xF0\x9F\x91\x8B";
    // 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992, and the unsigned
    // maximum does not fit a signed 64-bit integer, so either changes if it passes through the
    // wrong type.
    model["numbers"] = Json::array({0, -5, 9007199254740993LL, std::numeric_limits<std::uint64_t>::max(), 1.5, 0.1,
                                    3.0, 1e300, -0.0, -1e-7});
    model["empty"] = Json::object({{"list", Json::array()}, {"object", Json::object()}, {"none", nullptr}});
    model["clientId"] = "00000000-0000-4000-8000-000000000001";
    Json deep = Json::object();
    deep["v"] = nestedTo(18);  // the innermost value at the envelope's depth limit
    return {
        VersionedPayload(Json{{"kind", "chat-message"}, {"model", model}}),
        VersionedPayload(deep),
        VersionedPayload(Json::object()),
        VersionedPayload::fromText(R"({"schemaVersion":1,"data":{"z":{"b":[{"d":1,"c":2}],"a":false}}})"),
    };
}

// Identifiers may hold quotes, backslashes, U+0085 and characters beyond the BMP; cursors may hold
// control characters, which the printer escapes.
const QString kOddId = QString::fromUtf8("id \"q\" \\ \xC2\x85 \xC3\xA9 \xF0\x9F\x98\x80");
const QString kOddCursor = QString::fromUtf8("cursor\n\x01\t\"\\ \xE2\x82\xAC");

// Crosses the four payloads with three sets of fields, twelve records in all. The flag pairs are
// false/false, true/true and true/false; false/true turns up in the import test's page.
std::vector<MessageRecord> messages() {
    std::vector<MessageRecord> out;
    for (const VersionedPayload& payload : payloads()) {
        out.emplace_back("m1", "c1", "user-2", 3, 1767225600000, payload, false, false);
        out.emplace_back(kOddId, kOddId, kOddId, 9007199254740991, 0, payload, true, true);
        out.emplace_back("m2", "c1", "user-1", 1, 253402300799999, payload, true, false);
    }
    return out;
}

// Each check gets the text in two ways: from the record's own canonicalText(), and from the free
// function that prints the whole tree of toJson(). A member added to one side alone, or escaped
// differently, shows up as a mismatch.
TEST(RecordFingerprint, SplicedTextsEqualTheCanonicalTextsOfTheJsonForms) {
    for (const MessageRecord& m : messages()) {
        EXPECT_EQ(m.canonicalText(), canonicalText(m.toJson(), kRecordDepthLimit)) << m.payload().text();
    }
    for (const VersionedPayload& payload : payloads()) {
        for (const ConversationRecord& c :
             {ConversationRecord("c1", 3, 1000, payload, false), ConversationRecord(kOddId, 1, 0, payload, true)}) {
            EXPECT_EQ(c.canonicalText(), canonicalText(c.toJson(), kRecordDepthLimit)) << payload.text();
        }
    }
    const VersionedPayload payload = payloads().front();
    // Boundary and payload are optional independently: payload alone, both, boundary alone. The
    // boundary at 0 must be printed as a value and not be taken for a missing one. The case with
    // neither is in the third import below.
    const ConversationVisibility visibilities[] = {
        ConversationVisibility("c1", 2, true, false, std::nullopt, payload),
        ConversationVisibility(kOddId, 7, true, true, ClearBoundary(5, kOddId), payloads()[1]),
        ConversationVisibility("c1", 2, false, true, ClearBoundary(0, "m"), std::nullopt),
        ConversationVisibility("c1", 2, false, false, std::nullopt, payload),
    };
    for (const ConversationVisibility& v : visibilities) {
        EXPECT_EQ(v.canonicalText(), canonicalText(v.toJson(), kRecordDepthLimit)) << v.toJson().dump();
    }
    const ReconciliationPage pages[] = {
        ReconciliationPage("plan", 0, std::nullopt, true),
        ReconciliationPage(kOddId, 9007199254740991, kOddCursor, false),
    };
    for (const ReconciliationPage& p : pages) {
        EXPECT_EQ(p.canonicalText(), canonicalText(p.toJson(), kRecordDepthLimit)) << p.toJson().dump();
    }
}

// The import's fingerprint as it was always computed: the whole tree, canonicalised and printed.
QString treeFingerprint(const ProjectionImport& i) {
    const auto optionalText = [](const std::optional<QString>& value) {
        return value ? Json(value->toStdString()) : Json(nullptr);
    };
    Json json = Json::object();
    json["v"] = 1;
    json["id"] = i.id().toStdString();
    json["environmentId"] = i.owner().environmentId().toStdString();
    json["userId"] = i.owner().userId().toStdString();
    json["deviceId"] = i.owner().deviceId().toStdString();
    json["serverEpoch"] = i.serverEpoch().toStdString();
    json["revision"] = i.revision();
    // The check is for presence, so an observed revision of 0, as in import-2, is still written.
    // This member, stageUntilTerminal and terminalDirectPeerId are left out when absent or false,
    // whereas previous, next and conversation become null. Moving a member from one form to the
    // other changes the text, and stored fingerprints would no longer match.
    if (i.observedChangeRevision()) json["observedChangeRevision"] = *i.observedChangeRevision();
    json["reconciliation"] = i.page().toJson();
    if (i.stageUntilTerminal()) json["stageUntilTerminal"] = true;
    if (i.terminalDirectPeerId()) json["terminalDirectPeerId"] = i.terminalDirectPeerId()->toStdString();
    json["conversationId"] = i.conversationId().toStdString();
    json["streamId"] = i.streamId().toStdString();
    json["previous"] = optionalText(i.previous());
    json["next"] = optionalText(i.next());
    json["visibility"] = i.visibility().toJson();
    json["conversation"] = i.conversation() ? i.conversation()->toJson() : Json(nullptr);
    // Starts as an array because a default Json value is null, and an import without messages must
    // print [] here.
    Json list = Json::array();
    for (const MessageRecord& m : i.messages()) list.push_back(m.toJson());
    json["messages"] = std::move(list);
    return canonicalFingerprint(json, kImportDepthLimit);
}

TEST(RecordFingerprint, AnImportFingerprintIsTheFingerprintOfItsWholeTree) {
    const OwnerScope owner(kOddId, "user-1", "device-1");
    const VersionedPayload payload = payloads().front();
    std::vector<MessageRecord> page;
    for (const VersionedPayload& p : payloads()) {
        // The size is read before the record is added, so the ids run from m0 to m3. The first
        // flag is set for m1 and m3, the second for m2.
        page.emplace_back(QStringLiteral("m%1").arg(page.size()), kOddId, kOddId, 4, 10, p, page.size() % 2 == 1,
                          page.size() == 2);
    }
    const ProjectionImport imports[] = {
        // A staged middle page with an odd conversation id and odd cursors.
        ProjectionImport("import-1", owner, kEpoch, 4, 10, ReconciliationPage("plan", 1, kOddCursor, true), true,
                         std::nullopt, kOddId, "history-sync-v2", kOddCursor, "next \xC3\xA9",
                         ConversationVisibility(kOddId, 4, true, false, ClearBoundary(5, "m0"), payload),
                         ConversationRecord(kOddId, 4, 1, payloads()[3], false), page),
        // The last page of a direct scan.
        ProjectionImport("import-2", owner, kEpoch, 4, 0, ReconciliationPage("plan", 2, "p", false), true, "user-2",
                         kOddId, "history-sync-v2", "p", std::nullopt,
                         ConversationVisibility(kOddId, 4, true, true, std::nullopt, payload),
                         ConversationRecord(kOddId, 4, 1, payload, false), {}),
        // Unstaged, unobserved, unavailable: every optional member left out or null.
        ProjectionImport("import-3", owner, kEpoch, 1, std::nullopt, ReconciliationPage("plan", 0, std::nullopt, false),
                         false, std::nullopt, "c1", "history-sync-v2", std::nullopt, std::nullopt,
                         ConversationVisibility("c1", 1, false, false, std::nullopt, std::nullopt), std::nullopt, {}),
    };
    for (const ProjectionImport& i : imports) EXPECT_EQ(i.fingerprint(), treeFingerprint(i)) << i.id().toStdString();
}

}  // namespace
}  // namespace trivalo::history
