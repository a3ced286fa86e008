/*
 * Checks how chat messages and conversation summaries are turned into stored records and back, and
 * how JSON values are compared and printed in canonical form. Fixtures start from a complete JSON
 * model, which a patch alters before the model is built. The refusal tests encode a good record,
 * change one part of its payload or columns, and compare the failure code on decoding. Round trips
 * encode, decode and encode again and require identical text, because a record that the codec
 * would not write itself is refused on reading.
 */
#include "features/conversations/data/history_model_codec.h"

#include "trivalo_local_history/versioned_payload.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using history::ConversationRecord;
using history::MessageRecord;
using history::VersionedPayload;

Json messageJson() {
    return Json::parse(R"({"id":"m1","clientId":"c1","conversationId":"conv1","senderId":"u1","content":"olá",
        "createdAt":"2026-03-04T10:20:30.123456Z","deliveredTo":["u2"],"readBy":[],"reactions":[],
        "attachments":[],"retryCount":0,"localStatus":"sent"})");
}

// Replaces whole top-level values and does not merge nested objects. A null in the patch stores
// null and does not remove the key. Call sites can pass brace lists, since the JSON library reads
// a list of pairs that each start with a string as an object.
Json with(Json base, const Json& patch) {
    for (const auto& [key, value] : patch.items()) base[key] = value;
    return base;
}

ChatMessage message(const Json& patch = Json::object()) { return ChatMessage::fromJson(with(messageJson(), patch)); }

// A message hidden for the user carries nothing but its identity.
ChatMessage hiddenMessage() {
    // Only content and deliveredTo need clearing, since the other lists of messageJson are already
    // empty.
    return message({{"content", ""}, {"deliveredTo", Json::array()}, {"hiddenForMeAt", "2026-03-05T00:00:00.000Z"}});
}

// The gaps are used by the tests: there is no createdAt or avatarUrl, the first member has a null
// email and no avatarUrl, and the second has neither email nor userNumber. The conversation is
// pinned and not archived, so setting isArchived alone makes a contradictory model.
Json directSummaryJson() {
    return Json::parse(R"({"id":"conv1","title":"Ana","type":"direct","updatedAt":"2026-03-04T10:20:30.123Z",
        "members":[{"id":"u1","name":"Ana","email":null,"userNumber":7},{"id":"u2","name":"Bia","avatarUrl":"https://a/b.png"}],
        "unreadCount":3,"isArchived":false,"isPinned":true,"isMuted":true,"muteExpiresAt":"2026-04-01T00:00:00.000Z",
        "isFavorite":true,"createdByUserId":"u1","memberCount":2})");
}

ConversationSummary summary(const Json& patch = Json::object()) {
    return ConversationSummary::fromJson(with(directSummaryJson(), patch));
}

// "ok", or the code of the codec's failure. Any other exception fails the test: the codec must
// never let one through.
std::string codeOf(const std::function<void()>& action) {
    try {
        action();
        return "ok";
    } catch (const HistoryModelCodecException& error) {
        return error.code().toStdString();
    }
}

// A copy of a record whose envelope data (and, optionally, columns) were changed by hand, the way a
// damaged or foreign row would look.
MessageRecord tamperedMessage(const MessageRecord& r, const std::function<void(Json&)>& editData,
                              const std::function<void(MessageRecord&)>& editColumns = {}) {
    // Works on a copy of the data and wraps it in a new VersionedPayload, so the outer envelope
    // stays well formed. The columns still come from r, which means that an edit of the data alone
    // can make payload and columns disagree.
    Json data = r.payload().data();
    editData(data);
    MessageRecord out(r.id(), r.conversationId(), r.senderId(), r.version(), r.createdAtMs(), VersionedPayload(data),
                      r.deleted(), r.hiddenForMe());
    // An empty std::function tests as false, so cases that pass {} keep the columns as they are.
    if (editColumns) editColumns(out);
    return out;
}

// The columns always stay those of r, so each conversation case tests a change in the payload
// only.
ConversationRecord tamperedConversation(const ConversationRecord& r, const std::function<void(Json&)>& editData) {
    Json data = r.payload().data();
    editData(data);
    return ConversationRecord(r.id(), r.version(), r.updatedAtMs(), VersionedPayload(data), r.deleted());
}

TEST(HistoryModelCodecTest, MessageRoundTripIsByteExactAndStoresUtcTimes) {
    // Times read without a zone are held as local time; the stored model must still say UTC.
    const ChatMessage original = message({{"createdAt", "2026-03-04T10:20:30.123456"},
                                          {"editedAt", "2026-03-04T11:00:00.000"}});
    const MessageRecord record = HistoryModelCodec::encodeMessage(original, 42);

    EXPECT_EQ(record.id(), "m1");
    EXPECT_EQ(record.conversationId(), "conv1");
    EXPECT_EQ(record.senderId(), "u1");
    EXPECT_EQ(record.version(), 42);
    // Expected times are derived from the parsed value and not written out, so the test gives the
    // same result in any time zone of the machine.
    EXPECT_EQ(record.createdAtMs(), original.createdAt().millisecondsSinceEpoch());
    EXPECT_FALSE(record.deleted());
    EXPECT_FALSE(record.hiddenForMe());

    const Json data = record.payload().data();
    EXPECT_EQ(data["kind"], "chat-message");
    EXPECT_EQ(data["schemaVersion"], 1);
    EXPECT_EQ(data["serverRevision"], 42);
    EXPECT_EQ(data["deleted"], false);
    // The four keys checked above and model make five, so the count rules out anything further in
    // the envelope.
    EXPECT_EQ(data.size(), 5u);
    EXPECT_EQ(data["model"]["createdAt"], original.createdAt().toUtcIso8601().toStdString());
    EXPECT_EQ(data["model"]["editedAt"], original.editedAt()->toUtcIso8601().toStdString());
    EXPECT_EQ(data["model"]["content"], "olá");

    const ChatMessage decoded = HistoryModelCodec::decodeMessage(record);
    EXPECT_TRUE(decoded.createdAt().isUtc());
    EXPECT_EQ(decoded.createdAt(), original.createdAt());
    // The decoded times are UTC while the input was held as local time, yet both must encode to
    // the same bytes. If they did not, a stored record would fail its own canonical check.
    EXPECT_EQ(HistoryModelCodec::encodeMessage(decoded, 42).payload().text(), record.payload().text());
}

TEST(HistoryModelCodecTest, EnvelopeTextIsCanonical) {
    // The input leaves out the lists, retryCount and localStatus; the text below shows them filled
    // in as empty lists, 0 and "sent". Unset optional times such as editedAt are left out instead
    // of being written as null.
    const auto record = HistoryModelCodec::encodeMessage(
        ChatMessage::fromJson(Json::parse(R"({"id":"m1","clientId":"c1","conversationId":"conv1","senderId":"u1",
            "content":"a\"é","createdAt":"2026-03-04T10:20:30.000Z"})")),
        7);
    // Keys are sorted at every level, the quote is escaped and é stays as UTF-8. There are two
    // schemaVersion values: the inner one belongs to the model and sits beside kind, the outer one
    // to the payload wrapper.
    EXPECT_EQ(record.payload().text(),
              R"({"data":{"deleted":false,"kind":"chat-message","model":{"attachments":[],"clientId":"c1",)"
              R"("content":"a\"é","conversationId":"conv1","createdAt":"2026-03-04T10:20:30.000Z","deliveredTo":[],)"
              R"("id":"m1","localStatus":"sent","reactions":[],"readBy":[],"retryCount":0,"senderId":"u1"},)"
              R"("schemaVersion":1,"serverRevision":7},"schemaVersion":1})");
}

// A deletion is recorded in both the column and the envelope's deleted flag. Hiding has no
// envelope flag of its own, so its column is matched against hiddenForMeAt in the model.
TEST(HistoryModelCodecTest, TombstonesSetTheirColumns) {
    const auto deleted = HistoryModelCodec::encodeMessage(
        message({{"content", ""}, {"deletedAt", "2026-03-05T00:00:00.000Z"}}), 1);
    EXPECT_TRUE(deleted.deleted());
    EXPECT_FALSE(deleted.hiddenForMe());
    EXPECT_EQ(deleted.payload().data()["deleted"], true);

    const auto hidden = HistoryModelCodec::encodeMessage(hiddenMessage(), 1);
    EXPECT_FALSE(hidden.deleted());
    EXPECT_TRUE(hidden.hiddenForMe());
    EXPECT_TRUE(HistoryModelCodec::decodeMessage(hidden).hiddenForMeAt().has_value());
}

// Revisions run from 1 to 2^53 - 1, the range in which a double still holds every integer exactly.
// 1969-12-31T23:59:59.999Z is -1 ms, just below the lowest accepted time, and 70000 bytes of
// content alone exceed the 65536 of 64 KiB.
TEST(HistoryModelCodecTest, EncodeMessageRefusals) {
    const ChatMessage ok = message();
    const struct {
        const char* name;
        std::function<void()> action;
        const char* code;
    } cases[] = {
        {"revision 0", [&] { HistoryModelCodec::encodeMessage(ok, 0); }, "invalid_server_revision"},
        {"revision 2^53", [&] { HistoryModelCodec::encodeMessage(ok, 9007199254740992); }, "invalid_server_revision"},
        {"revision 2^53-1", [&] { HistoryModelCodec::encodeMessage(ok, 9007199254740991); }, "ok"},
        {"negative retry count", [&] { HistoryModelCodec::encodeMessage(message({{"retryCount", -1}}), 1); },
         "invalid_model"},
        {"id with a trailing space", [&] { HistoryModelCodec::encodeMessage(message({{"id", "m1 "}}), 1); },
         "invalid_model"},
        {"created before 1970",
         [&] { HistoryModelCodec::encodeMessage(message({{"createdAt", "1969-12-31T23:59:59.999Z"}}), 1); },
         "invalid_model"},
        {"payload over 64 KiB",
         [&] { HistoryModelCodec::encodeMessage(message({{"content", std::string(70000, 'x')}}), 1); },
         "invalid_model"},
    };
    for (const auto& c : cases) EXPECT_EQ(codeOf(c.action), c.code) << c.name;
}

TEST(HistoryModelCodecTest, DecodeMessageRefusesRecordsItWouldNotWrite) {
    // Version 5 is both the column and the payload's serverRevision, so changing the payload to 6
    // breaks the binding between them.
    const MessageRecord good = HistoryModelCodec::encodeMessage(message(), 5);
    const struct {
        const char* name;
        std::function<void(Json&)> editData;
        std::function<void(MessageRecord&)> editColumns;
        const char* code;
    } cases[] = {
        {"unchanged", [](Json&) {}, {}, "ok"},
        {"other kind", [](Json& d) { d["kind"] = "conversation-summary"; }, {}, "unsupported_payload"},
        {"model schema 2", [](Json& d) { d["schemaVersion"] = 2; }, {}, "unsupported_payload"},
        {"model schema 1.0", [](Json& d) { d["schemaVersion"] = 1.0; }, {}, "unsupported_payload"},
        {"revision differs from version", [](Json& d) { d["serverRevision"] = 6; }, {}, "record_binding"},
        {"payload says deleted",
         [](Json& d) { d["deleted"] = true; }, {}, "record_binding"},
        {"deleted column set, payload not",
         [](Json&) {},
         [](MessageRecord& r) {
             // Rebuilds the record with the payload untouched and only the column flag set, the
             // reverse of the case before it. Disagreement is refused in both directions.
             r = MessageRecord(r.id(), r.conversationId(), r.senderId(), r.version(), r.createdAtMs(), r.payload(),
                               true, false);
         },
         "record_binding"},
        {"hidden column set, model not hidden",
         [](Json&) {},
         [](MessageRecord& r) {
             r = MessageRecord(r.id(), r.conversationId(), r.senderId(), r.version(), r.createdAtMs(), r.payload(),
                               false, true);
         },
         "record_binding"},
        {"id column differs",
         [](Json&) {},
         [](MessageRecord& r) {
             r = MessageRecord("m2", r.conversationId(), r.senderId(), r.version(), r.createdAtMs(), r.payload(),
                               false, false);
         },
         "record_binding"},
        {"created-at column one ms later",
         [](Json&) {},
         [](MessageRecord& r) {
             // A shift of one millisecond is enough, so the time column must match the model
             // exactly and not merely come close.
             r = MessageRecord(r.id(), r.conversationId(), r.senderId(), r.version(), r.createdAtMs() + 1,
                               r.payload(), false, false);
         },
         "record_binding"},
        {"model not an object", [](Json& d) { d["model"] = "text"; }, {}, "invalid_model"},
        {"extra envelope key", [](Json& d) { d["note"] = 1; }, {}, "noncanonical_model"},
        {"extra model key", [](Json& d) { d["model"]["isStarred"] = true; }, {}, "noncanonical_model"},
        {"created-at with an offset",
         [](Json& d) { d["model"]["createdAt"] = "2026-03-04T12:20:30.123456+02:00"; }, {}, "noncanonical_model"},
        {"retry count 0.0", [](Json& d) { d["model"]["retryCount"] = 0.0; }, {}, "noncanonical_model"},
        {"model the reader refuses", [](Json& d) { d["model"]["senderId"] = ""; }, {}, "invalid_model"},
    };
    for (const auto& c : cases) {
        // The tampered record is built inside the checked action, so an exception of another type
        // raised while building it also fails the test.
        EXPECT_EQ(codeOf([&] { HistoryModelCodec::decodeMessage(tamperedMessage(good, c.editData, c.editColumns)); }),
                  c.code)
            << c.name;
    }
}

TEST(HistoryModelCodecTest, ConversationRoundTripWritesEighteenKeys) {
    const ConversationSummary original =
        summary({{"lastMessage", messageJson()}, {"description", "d"}, {"currentUserRole", nullptr}});
    const ConversationRecord record = HistoryModelCodec::encodeConversation(original, 9);

    EXPECT_EQ(record.id(), "conv1");
    EXPECT_EQ(record.version(), 9);
    // The column follows the model's updatedAt, not the time of the embedded message: moving that
    // key by one millisecond breaks the binding in the refusal test further down.
    EXPECT_EQ(record.updatedAtMs(), original.lastMessageAt().millisecondsSinceEpoch());
    EXPECT_FALSE(record.deleted());

    const Json data = record.payload().data();
    EXPECT_EQ(data["kind"], "conversation-summary");
    const Json& model = data["model"];
    // The 13 keys of directSummaryJson, the three of the patch, createdAt and avatarUrl add up to
    // 18. Unlike a message, a summary writes unknown values as null, so the number of keys does
    // not depend on what is known.
    EXPECT_EQ(model.size(), 18u);
    // These two are worked out when a record is decoded and are not stored. The decoded summary
    // below still reports inboxEligible, and a stored isSelf is refused as noncanonical.
    EXPECT_FALSE(model.contains("isSelf"));
    EXPECT_FALSE(model.contains("inboxEligible"));
    // The model is a const reference, through which a key must exist to be looked up, so this
    // expects a null that was written and not a key left out.
    EXPECT_TRUE(model["createdAt"].is_null());
    EXPECT_TRUE(model["avatarUrl"].is_null());
    EXPECT_EQ(model["muteExpiresAt"], "2026-04-01T00:00:00.000Z");
    // Members always carry email and avatarUrl (null when unknown), userNumber only when known.
    EXPECT_EQ(model["members"][0].dump(), R"({"avatarUrl":null,"email":null,"id":"u1","name":"Ana","userNumber":7})");
    EXPECT_EQ(model["members"][1].dump(), R"({"avatarUrl":"https://a/b.png","email":null,"id":"u2","name":"Bia"})");
    // The embedded message has the same form as the model of a message record. The comparison
    // ignores key order, so it does not depend on where the keys were sorted.
    EXPECT_TRUE(sameJson(model["lastMessage"], HistoryModelCodec::chatMessageModel(*original.lastMessage())));

    const ConversationSummary decoded = HistoryModelCodec::decodeConversation(record);
    EXPECT_EQ(decoded.unreadCount(), 3);
    EXPECT_TRUE(decoded.isPinned());
    EXPECT_TRUE(decoded.isMuted());
    EXPECT_TRUE(decoded.isFavorite());
    EXPECT_TRUE(decoded.inboxEligible());
    ASSERT_TRUE(decoded.lastMessage());
    EXPECT_EQ(decoded.lastMessage()->id(), "m1");
    EXPECT_EQ(HistoryModelCodec::encodeConversation(decoded, 9).payload().text(), record.payload().text());
}

// All conditions must hold together: a direct conversation, one member, a known member count of 1,
// and that member as its creator. Each false case changes just one of them.
TEST(HistoryModelCodecTest, PersonalConversationIsRecognisedByShape) {
    const Json self = {{"members", Json::parse(R"([{"id":"u1","name":"Ana"}])")}, {"createdByUserId", "u1"}};
    const struct {
        const char* name;
        Json patch;
        bool isSelf;
    } cases[] = {
        {"one member who created it", with(self, {{"memberCount", 1}}), true},
        {"member count 2", with(self, {{"memberCount", 2}}), false},
        {"member count unknown", with(self, {{"memberCount", nullptr}}), false},
        {"created by someone else", with(self, {{"memberCount", 1}, {"createdByUserId", "u9"}}), false},
        {"a group", with(self, {{"memberCount", 1}, {"type", "group"}}), false},
    };
    for (const auto& c : cases) {
        // The flag is read after a round trip because the record does not carry it; the decoder
        // has to derive it from the other fields.
        const auto record = HistoryModelCodec::encodeConversation(summary(c.patch), 1);
        EXPECT_EQ(HistoryModelCodec::decodeConversation(record).isSelf(), c.isSelf) << c.name;
    }
}

TEST(HistoryModelCodecTest, DecodeConversationRefusals) {
    const ConversationRecord good = HistoryModelCodec::encodeConversation(summary(), 3);
    const struct {
        const char* name;
        std::function<void(Json&)> editData;
        const char* code;
    } cases[] = {
        {"unchanged", [](Json&) {}, "ok"},
        {"stored isSelf", [](Json& d) { d["model"]["isSelf"] = true; }, "noncanonical_model"},
        {"missing isPinned", [](Json& d) { d["model"].erase("isPinned"); }, "invalid_model"},
        {"isMuted as text", [](Json& d) { d["model"]["isMuted"] = "true"; }, "invalid_model"},
        {"negative unread count", [](Json& d) { d["model"]["unreadCount"] = -1; }, "invalid_model"},
        {"unread count 3.0", [](Json& d) { d["model"]["unreadCount"] = 3.0; }, "invalid_model"},
        {"mute expiry not a date", [](Json& d) { d["model"]["muteExpiresAt"] = "soon"; }, "invalid_model"},
        {"archived and pinned", [](Json& d) { d["model"]["isArchived"] = true; }, "invalid_model"},
        {"deleted in payload", [](Json& d) { d["deleted"] = true; }, "record_binding"},
        {"other id in model", [](Json& d) { d["model"]["id"] = "conv2"; }, "record_binding"},
        {"updated one ms later",
         [](Json& d) { d["model"]["updatedAt"] = "2026-03-04T10:20:30.124Z"; }, "record_binding"},
        {"last message of another conversation",
         [](Json& d) {
             // The message is valid in itself, but it names conv9 inside conv1. The binding
             // therefore covers the embedded message as well as the columns.
             d["model"]["lastMessage"] = HistoryModelCodec::chatMessageModel(message({{"conversationId", "conv9"}}));
         },
         "record_binding"},
        {"last message hidden for me",
         [](Json& d) {
             // A message hidden for the user may be stored as a record of its own, but not as the
             // last message of a conversation.
             d["model"]["lastMessage"] = HistoryModelCodec::chatMessageModel(hiddenMessage());
         },
         "record_binding"},
        {"message kind", [](Json& d) { d["kind"] = "chat-message"; }, "unsupported_payload"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { HistoryModelCodec::decodeConversation(tamperedConversation(good, c.editData)); }),
                  c.code)
            << c.name;
    }
}

TEST(HistoryModelCodecTest, FailureTextNamesTheCode) {
    EXPECT_EQ(HistoryModelCodecException(QStringLiteral("record_binding")).message(),
              "HistoryModelCodecException(record_binding)");
}

// Two values match when they would print alike once their keys are sorted. Array order counts, a
// null member differs from an absent one, and 3 differs from 3.0. The pair -1 and
// 18446744073709551615 has the same 64 bits, so integers must not be compared by a plain cast.
TEST(HistoryModelCodecTest, SameJsonIgnoresKeyOrderButNotNumberForm) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {R"({"a":1,"b":{"d":[1,{"y":1,"x":2}],"c":null}})", R"({"b":{"c":null,"d":[1,{"x":2,"y":1}]},"a":1})", true},
        {R"({"a":3})", R"({"a":3.0})", false},
        {R"({"a":0.0})", R"({"a":-0.0})", false},
        {R"({"a":[1,{"b":true}]})", R"({"a":[1,{"b":1}]})", false},
        {R"({"a":{"b":1}})", R"({"a":{"b":1,"c":null}})", false},
        {R"([1,2])", R"([2,1])", false},
        {R"({"a":null})", R"({})", false},
        {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
        {R"({"a":"x"})", R"({"a":"y"})", false},
        {R"({"a":true})", R"({"a":1})", false},
        {R"([-1])", R"([18446744073709551615])", false},
        {R"([1.5,{"k":-0.0}])", R"([1.5,{"k":-0.0}])", true},
    };
    for (const auto& c : cases) EXPECT_EQ(sameJson(Json::parse(c.a), Json::parse(c.b)), c.same) << c.a << " vs " << c.b;

    // The same value held as a signed and as an unsigned integer prints alike.
    EXPECT_TRUE(sameJson(Json(std::int64_t{7}), Json(std::uint64_t{7})));
    // Mixing signed and unsigned must not lose the sign: these print as -7 and 7.
    EXPECT_FALSE(sameJson(Json(std::int64_t{-7}), Json(std::uint64_t{7})));
    // Texts that are not UTF-8 are compared as printed, each bad byte as one replacement character.
    EXPECT_TRUE(sameJson(Json(std::string("a\xFF")), Json(std::string("a\xFE"))));
}

// Import ids are derived from this text, and ids stored long ago must still be recognised: it is
// byte for byte the printed rewrite, keys in UTF-16 order, escapes as the printer writes them.
TEST(HistoryModelCodecTest, LenientCanonicalTextIsThePrintedRewrite) {
    // In UTF-16 this character is the surrogate pair D83D DE00, and D83D sorts before FF61. In
    // UTF-8 its first byte F0 sorts after EF. Plain byte order would therefore swap the two keys
    // and change every id derived from such a text.
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600: after U+FF61 in UTF-8, before it in UTF-16
    const std::string halfwidth = "\xEF\xBD\xA1";   // U+FF61
    // In UTF-16 order the first text gives the keys "", "B", "a", "b", and the third gives "z",
    // the surrogate pair, then U+FF61. The rest cover escapes in keys and values, the largest
    // unsigned 64-bit integer, negative zero, empty containers and bare scalars.
    const std::string texts[] = {
        R"({"b":{"d":[1,{"y":1,"x":2}],"c":null},"a":1,"B":true,"":false})",
        R"(["x\u0001y\n\"/\\", "caf\u00e9", -5, 18446744073709551615, 1.5, -0.0, 1E300, [], {}])",
        "{\"" + smile + "\":1,\"" + halfwidth + "\":2,\"z\":\"" + smile + "\"}",
        R"({"a\tb":{"k\"":"v"},"a":[{"z":1,"y":[{"b":0,"a":0}]}]})",
        R"("plain")",
        R"(null)",
    };
    for (const std::string& text : texts) {
        const Json value = Json::parse(text);
        // The direct text is held against the slower way of building the rewritten value and
        // printing it, so a change to either one alone is noticed.
        EXPECT_EQ(lenientCanonicalText(value), lenientCanonicalJson(value).dump()) << text;
    }

    const Json object = Json::parse(R"({"b":1,"a":{"y":2,"x":1}})");
    const Json body = Json::parse(R"([{"k":2,"j":1}])");
    // This form takes keys with pointers to values, so object and body must outlive the list and
    // stay unchanged while it is in use.
    std::vector<std::pair<std::string, const Json*>> members;
    for (auto it = object.begin(); it != object.end(); ++it) members.emplace_back(it.key(), &it.value());
    // Added last although it belongs between "a" and "b", so the function has to sort the members
    // itself and cannot rely on the order given.
    members.emplace_back("ab", &body);
    // A separate copy is extended, which leaves the values that members points to in place.
    Json whole = object;
    whole["ab"] = body;
    EXPECT_EQ(lenientCanonicalText(members), lenientCanonicalJson(whole).dump());

    // A text that is not UTF-8 is refused as the printer refuses it.
    EXPECT_THROW(lenientCanonicalText(Json(std::string("a\xFF"))), nlohmann::json::exception);
}

}  // namespace
}  // namespace trivalo::conversations
