/*
 * Checks how a chat message is read from JSON, held and written back, along with the facts derived
 * from it. Small builders give a valid message of each special form, and the tests change single
 * fields of those. Some broken fields end the read with an error, while others are dropped or
 * replaced by a default, and separate tables keep the two groups apart. Rules about deleted
 * messages are also applied when a message is built from fields or copied. The last tests cover
 * previews, stickers, map points and the matching of two references to one message.
 */
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/message_reference.h"
#include "message_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;

const char* const kUser = "65f0aaaaaaaaaaaaaaaaaaaa";
const char* const kCardUser = "65f0bbbbbbbbbbbbbbbbbbbb";

// A complete message with none of the optional parts; the other message builders and nearly all
// the cases start from it.
Json baseMessage() {
    return parse(R"({"id":"65f000000000000000000001","clientId":"c-1","conversationId":"conv-1",
        "senderId":"u-1","content":"Oi","createdAt":"2024-05-01T10:00:00.000Z","deliveredTo":[],
        "readBy":[],"reactions":[],"attachments":[],"retryCount":0,"localStatus":"sent"})");
}

Json voiceNote() {
    return parse(R"({"id":"att-1","kind":"audio","status":"attached","fileName":"voz.m4a",
        "mimeType":"audio/mp4","size":2048,"version":1,"duration":4200,"voiceNote":true,
        "createdAt":"2024-05-01T10:00:00.000Z","updatedAt":"2024-05-01T10:00:01.000Z"})");
}

// The content must repeat the name on the card: with this card, "Contato: Bia" is refused.
Json contactCardMessage() {
    return with(baseMessage(), {{"content", "Contato: Ana"}, {"contactCard", {{"userId", kCardUser}, {"name", "Ana"}}}});
}

// The content is a fixed text; a shorter "Localização" makes the live location invalid.
Json liveLocationMessage() {
    return with(baseMessage(), {{"content", "Localização em tempo real"},
                                {"liveLocation", {{"expiresAt", "2024-05-01T11:00:00.000Z"}}}});
}

// A message hidden for one user. Its content must be empty, and its lists must be present and
// empty: leaving out the reactions or naming a reader breaks the rule.
Json privateTombstone() {
    return with(baseMessage(), {{"content", ""}, {"hiddenForMeAt", "2024-05-02T08:00:00.000Z"}});
}

// The votes must add up to the total, here 2 + 1 = 3; a total of 4 is refused below.
Json poll() {
    return parse(R"({"question":"Onde?","options":[{"id":"o1","label":"Aqui","votes":2},
        {"id":"o2","label":"Ali","votes":1}],"totalVotes":3,"revision":4})");
}

// Whatever the encrypted history stored must come back byte for byte.
TEST(ChatMessageJson, ReadingThenWritingGivesTheSameBytes) {
    const Json reactions = parse(R"([{"emoji":"👍","userIds":["u-2","u-3"]},{"emoji":"❤️","userIds":[]}])");
    const Json reply = parse(R"({"messageId":"m-0","senderId":"u-2","senderName":"Bia","previewText":"Olá"})");
    // The status id is in lower case on purpose. The same id in upper case is dropped when read.
    const Json statusReply = {{"statusId", "3f2b8c1e-5d4a-4b6c-9e7f-0a1b2c3d4e5f"}, {"authorId", kUser}, {"kind", "photo"}};
    const Json cases[] = {
        with(baseMessage(), {{"createdAt", "2024-05-01T10:00:00.123456Z"}, {"deliveredTo", {"u-2"}},
                             {"readBy", {"u-2"}}, {"reactions", reactions}}),
        with(baseMessage(), {{"replyTo", reply}, {"forwardedFrom", {{"messageId", "m-9"}}},
                             {"editedAt", "2024-05-01T10:05:00.000Z"}}),
        with(baseMessage(), {{"poll", with(poll(), {{"myOptionId", nullptr}})}}),
        with(baseMessage(), {{"poll", with(poll(), {{"myOptionId", "o2"}})}, {"retryCount", 3},
                             {"localStatus", "failed"}}),
        contactCardMessage(),
        with(liveLocationMessage(), {{"liveLocation", {{"expiresAt", "2024-05-01T11:00:00.000Z"},
                                                       {"stoppedAt", "2024-05-01T10:30:00.500Z"}}}}),
        with(baseMessage(), {{"statusReply", statusReply}}),
        with(baseMessage(), {{"content", ""}, {"attachments", Json::array({voiceNote()})}}),
        with(baseMessage(), {{"deletedAt", "2024-05-03T00:00:00.000Z"}, {"replyTo", reply}}),
        privateTombstone(),
        // Zone-less times are held, and written back, as local wall-clock times.
        with(baseMessage(), {{"createdAt", "2024-05-01T10:00:00.000"}, {"editedAt", "2024-05-01T10:01:02.003004"}}),
    };
    for (const Json& json : cases) {
        // The cases list keys in any order; the writer's order is checked below.
        const Json written = ChatMessage::fromJson(json).toJson();
        // Compares text, key order included: once a message has been written, reading and writing
        // it again must change nothing.
        EXPECT_EQ(ChatMessage::fromJson(written).toJson().dump(), written.dump());
        // The plain nlohmann::json type sorts its keys, so this compares the values with the input
        // whatever order the case used.
        EXPECT_EQ(nlohmann::json::parse(written.dump()), nlohmann::json::parse(json.dump())) << json.dump();
    }
}

TEST(ChatMessageJson, KeysFollowTheFixedOrder) {
    const Json json = with(liveLocationMessage(), {{"editedAt", "2024-05-01T10:05:00Z"}});
    std::string keys;
    const Json written = ChatMessage::fromJson(json).toJson();
    // Optional parts that are absent leave no key, not even a null, so just liveLocation and
    // editedAt join the basic keys.
    for (const auto& [key, value] : written.items()) keys += key + ",";
    EXPECT_EQ(keys, "id,clientId,conversationId,senderId,content,createdAt,deliveredTo,readBy,reactions,"
                    "attachments,liveLocation,editedAt,retryCount,localStatus,");
}

TEST(ChatMessageJson, TimesAreWrittenAsHeld) {
    // A time with a zone is converted to UTC and written with Z, so 12:00 at +02:00 becomes 10:00.
    // A time without one keeps its clock reading and gets no Z, and a date alone means midnight.
    // The third case shows that the compact form, a decimal comma and a small z are understood.
    const struct {
        const char* read;
        const char* written;
    } cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00.000Z"},
        {"20240501T100000,5z", "2024-05-01T10:00:00.500Z"},
        {"2024-05-01 10:00", "2024-05-01T10:00:00.000"},
        {"2024-05-01", "2024-05-01T00:00:00.000"},
    };
    for (const auto& c : cases) {
        const ChatMessage message = ChatMessage::fromJson(with(baseMessage(), {{"createdAt", c.read}}));
        EXPECT_EQ(message.toJson()["createdAt"], c.written) << c.read;
    }
    // The live location is always converted to UTC.
    const Json localLive = with(liveLocationMessage(), {{"liveLocation", {{"expiresAt", "2024-05-01T11:00:00"}}}});
    const auto expires = ChatMessage::fromJson(localLive).liveLocationExpiresAt();
    ASSERT_TRUE(expires.has_value());
    // Just the zone is checked, because the converted hour depends on the time zone of the
    // machine.
    EXPECT_TRUE(expires->isUtc());
}

TEST(ChatMessageJson, BrokenRulesFailWithTheirTexts) {
    // Here a key that is present counts even when its value is null: a null hiddenForMeAt is a
    // broken tombstone and a null stoppedAt a broken live location, whereas leaving either out is
    // fine. A live location also refuses keys it does not know. The result "type" marks a value of
    // the wrong JSON type that no rule reports in its own words.
    const struct {
        Json json;
        std::string expected;
    } cases[] = {
        {without(baseMessage(), {"id"}), "format:Invalid message."},
        {with(baseMessage(), {{"senderId", ""}}), "format:Invalid message."},
        {with(baseMessage(), {{"content", nullptr}}), "format:Invalid message."},
        {with(baseMessage(), {{"createdAt", 1714557600000}}), "format:Invalid message."},
        {with(baseMessage(), {{"createdAt", "2024-05-01T10:00:00+0200x"}}), "format:Invalid message timestamp."},
        {with(baseMessage(), {{"createdAt", "01/05/2024"}}), "format:Invalid message timestamp."},
        // Private tombstones.
        {with(baseMessage(), {{"content", ""}, {"hiddenForMeAt", nullptr}}), "format:Invalid private message tombstone."},
        {without(privateTombstone(), {"reactions"}), "format:Invalid private message tombstone."},
        {with(privateTombstone(), {{"content", "x"}}), "format:Invalid private message tombstone."},
        {with(privateTombstone(), {{"readBy", {"u-2"}}}), "format:Invalid private message tombstone."},
        {with(privateTombstone(), {{"forwardedFrom", {{"messageId", "m"}}}}), "format:Invalid private message tombstone."},
        // Contact cards.
        {with(contactCardMessage(), {{"contactCard", {{"userId", "65f0"}, {"name", "Ana"}}}}), "format:Invalid contact card."},
        {with(contactCardMessage(), {{"attachments", Json::array({voiceNote()})}}), "format:Invalid contact card message."},
        {with(contactCardMessage(), {{"attachments", 5}}), "format:Invalid contact card message."},
        {with(contactCardMessage(), {{"content", "Contato: Bia"}}), "format:Invalid contact card message."},
        {with(contactCardMessage(), {{"editedAt", "2024-05-01T10:00:00Z"}}), "format:Invalid contact card message."},
        // Live locations.
        {with(liveLocationMessage(), {{"liveLocation", {{"expiresAt", "2024-05-01T11:00:00Z"}, {"x", 1}}}}),
         "format:Invalid live location reference."},
        {with(liveLocationMessage(), {{"liveLocation", {{"expiresAt", "2024-05-01T11:00:00Z"}, {"stoppedAt", nullptr}}}}),
         "format:Invalid live location reference."},
        {with(liveLocationMessage(), {{"liveLocation", Json::object()}}), "format:Invalid live location reference."},
        {with(liveLocationMessage(), {{"liveLocation", "2024-05-01T11:00:00Z"}}), "format:Invalid live location reference."},
        {with(liveLocationMessage(), {{"content", "Localização"}}), "format:Invalid live location reference."},
        {with(liveLocationMessage(), {{"replyTo", {{"messageId", "m"}}}}), "format:Invalid live location reference."},
        // Polls end the read, even on a deleted message.
        {with(baseMessage(), {{"deletedAt", "2024-05-03T00:00:00Z"}, {"poll", with(poll(), {{"totalVotes", 4}})}}),
         "format:Invalid poll result."},
        {with(baseMessage(), {{"poll", "sim"}}), "format:Invalid poll."},
        // A field read without a rule.
        {with(baseMessage(), {{"retryCount", "2"}}), "type"},
        {Json::array(), "type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { ChatMessage::fromJson(c.json); }), c.expected) << c.json.dump();
    }
}

TEST(ChatMessageJson, LenientFieldsAreDroppedOrDefaulted) {
    // Nearly every field here is damaged, yet the message can still be read. That works because
    // the required fields are left intact.
    const Json json = with(baseMessage(), {
        {"deliveredTo", {"u-2", 3, nullptr, "u-3"}},
        {"readBy", "u-2"},
        {"reactions", parse(R"([{"emoji":"","userIds":["u-2"]},7,{"emoji":"👍","userIds":["u-2","u-2","",4]}])")},
        {"attachments", Json::array({voiceNote(), with(voiceNote(), {{"size", 0}}), 12})},
        {"replyTo", {{"messageId", "m"}, {"senderId", "u"}, {"senderName", ""}, {"previewText", "p"}}},
        {"statusReply", {{"statusId", "3F2B8C1E-5D4A-4B6C-9E7F-0A1B2C3D4E5F"}, {"authorId", kUser}, {"kind", "photo"}}},
        {"forwardedFrom", {{"messageId", ""}}},
        {"editedAt", "ontem"},
        {"deletedAt", 5},
        {"retryCount", 2.9},
        {"localStatus", "Sent"},
    });
    const ChatMessage message = ChatMessage::fromJson(json);
    // Entries that are not strings are skipped, while the others keep their order.
    EXPECT_EQ(message.deliveredTo(), QStringList({"u-2", "u-3"}));
    EXPECT_TRUE(message.readBy().isEmpty());
    ASSERT_EQ(message.reactions().size(), 1);
    // The number 7 and the reaction with an empty emoji are dropped. In the one that remains, the
    // repeated user, the empty id and the number leave a single user.
    EXPECT_EQ(message.reactions().first().count(), 1);
    ASSERT_EQ(message.attachments().size(), 1);
    EXPECT_TRUE(message.attachments().first().voiceNote);
    // A reply with an empty sender name, a status id in upper case and a forward with an empty
    // message id are each dropped whole instead of being kept in part.
    EXPECT_FALSE(message.replyTo() || message.statusReply() || message.forwardedFrom());
    // An unusable deletion time counts as none, so the message is not treated as deleted.
    EXPECT_FALSE(message.editedAt() || message.deletedAt());
    EXPECT_EQ(message.retryCount(), 2);
    EXPECT_EQ(message.localStatus(), LocalMessageStatus::sent);

    // Fractions are cut toward zero; rounding down would give -3.
    EXPECT_EQ(ChatMessage::fromJson(with(baseMessage(), {{"retryCount", -2.9}})).retryCount(), -2);
    // A number too large for 64 bits is held at the maximum. Converting it directly would be
    // undefined behaviour in C++.
    EXPECT_EQ(ChatMessage::fromJson(with(baseMessage(), {{"retryCount", 1e300}})).retryCount(),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ChatMessage::fromJson(without(baseMessage(), {"retryCount", "localStatus"})).retryCount(), 0);
}

TEST(ChatMessageRules, TombstonesCarryNoPollStatusReplyCardOrLiveLocation) {
    // The poll is valid and still dropped, because the message is deleted. An invalid poll would
    // have ended the read, as the table above shows.
    const ChatMessage deleted = ChatMessage::fromJson(
        with(baseMessage(), {{"deletedAt", "2024-05-03T00:00:00Z"}, {"poll", poll()}}));
    EXPECT_FALSE(deleted.poll().has_value());

    const ChatMessage hidden = ChatMessage::fromJson(privateTombstone());
    EXPECT_TRUE(hidden.hiddenForMeAt().has_value());
    EXPECT_FALSE(hidden.poll() || hidden.statusReply() || hidden.contactCard() || hidden.liveLocationExpiresAt());

    const ChatMessage live = ChatMessage::fromJson(with(liveLocationMessage(), {{"liveLocation",
        {{"expiresAt", "2024-05-01T11:00:00Z"}, {"stoppedAt", "2024-05-01T10:30:00Z"}}}}));
    ASSERT_TRUE(live.liveLocationStoppedAt().has_value());
    // The copy follows the same rules as a message that was read: giving it a deletion time also
    // removes its live location and stop time.
    const ChatMessage stopped = live.copyWith({.deletedAt = live.createdAt()});
    EXPECT_FALSE(stopped.liveLocationExpiresAt() || stopped.liveLocationStoppedAt());

    // A stop time without an expiry is never kept.
    ChatMessage::Fields fields = ChatMessage::fromJson(baseMessage()).fields();
    // Sets the stop time directly in the fields, a combination that the JSON rules would refuse,
    // to show that the constructor enforces the rule itself.
    fields.liveLocationStoppedAt = live.createdAt();
    EXPECT_FALSE(ChatMessage(fields).liveLocationStoppedAt().has_value());
}

TEST(ChatMessageRules, CopyWithReplacesOnlyWhatIsGiven) {
    const ChatMessage original = ChatMessage::fromJson(with(baseMessage(), {{"editedAt", "2024-05-01T10:05:00Z"}}));
    // Members not named in the braces stay unset, which means that the original's value is kept.
    const ChatMessage copy = original.copyWith({.id = QStringLiteral("m-2"), .localStatus = LocalMessageStatus::read});
    EXPECT_EQ(copy.id(), "m-2");
    EXPECT_EQ(copy.localStatus(), LocalMessageStatus::read);
    EXPECT_EQ(copy.content(), original.content());
    EXPECT_EQ(copy.editedAt(), original.editedAt());
    EXPECT_EQ(copy.clientId(), original.clientId());
}

TEST(ChatMessageDerived, StickerMapPointAndPreview) {
    Json sticker = parse(R"({"id":"s-1","kind":"image","status":"attached","mimeType":"image/png","size":1000,
        "version":1,"width":512,"height":512,"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"})");
    // The file name is added here because it has to contain 64 digest characters; "a" serves as a
    // lower-case hex digit.
    sticker["fileName"] = "sticker-v1-" + std::string(64, 'a') + ".png";
    const Json stickerMessage = with(baseMessage(), {{"content", "Figurinha"}, {"attachments", Json::array({sticker})}});
    EXPECT_TRUE(ChatMessage::fromJson(stickerMessage).isSticker());
    // A sticker message holds exactly one attachment; a second one makes it an ordinary message
    // with images.
    EXPECT_FALSE(ChatMessage::fromJson(with(stickerMessage, {{"attachments", Json::array({sticker, sticker})}})).isSticker());
    EXPECT_FALSE(ChatMessage::fromJson(with(stickerMessage, {{"deletedAt", "2024-05-03T00:00:00Z"}})).isSticker());

    const ChatMessage place = ChatMessage::fromJson(with(baseMessage(), {{"content", "geo:-23.550520,-46.633308"}}));
    // The preview shows a word instead of the raw coordinates.
    EXPECT_EQ(place.displayPreview(), "Localização");
    // The same text next to an attachment is no longer a map point.
    EXPECT_TRUE(place.copyWith({.attachments = QList<Attachment>{ChatMessage::fromJson(stickerMessage).attachments()}})
                    .mapPoint() == std::nullopt);
    // The text passed in is used instead of the message's own content, which is "Oi" and not a
    // point.
    EXPECT_TRUE(ChatMessage::fromJson(baseMessage()).mapPoint(QStringLiteral("geo:1.000000,2.000000")).has_value());
    EXPECT_EQ(ChatMessage::fromJson(baseMessage()).displayPreview(), "Oi");
}

TEST(ChatMessageDerived, ReplyPreview) {
    const QString longText(150, u'a');
    // Runs of spaces, tabs and line breaks become one space, and the ends are trimmed. If nothing
    // is left, a general word takes the text's place. The result is cut to 120 characters unless
    // the caller gives another limit.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("  um \t\n dois\r\n\ttrês  "), QStringLiteral("um dois três")},
        {QStringLiteral(" \t\n "), QStringLiteral("Mensagem")},
        {QString(), QStringLiteral("Mensagem")},
        {longText, longText.left(120)},
    };
    for (const auto& c : cases) EXPECT_EQ(messageReplyPreview(c.text), c.expected) << c.text.toStdString();
    EXPECT_EQ(messageReplyPreview(QStringLiteral("abcdef"), 3), "abc");
}

TEST(MessageReference, LocalAndConfirmedCopiesMatchThroughTheClientId) {
    const MessageReference local{"conv", "u-1", "local:c-1", "c-1"};
    // The message ids differ, but the conversation, sender and client id agree, which is enough.
    EXPECT_TRUE(local.matches({"conv", "u-1", "65f0", "c-1"}));
    // One side has no client id, so the equal message ids decide.
    EXPECT_TRUE(MessageReference({"conv", "u-1", "m-1", ""}).matches({"conv", "u-1", "m-1", "x"}));
    // Another sender rules out a match even when both ids are equal.
    EXPECT_FALSE(local.matches({"conv", "u-2", "local:c-1", "c-1"}));
    // Empty ids do not count as equal; otherwise any two references without ids from one sender in
    // a conversation would match.
    EXPECT_FALSE(MessageReference({"conv", "u-1", "", ""}).matches({"conv", "u-1", "", ""}));
    // The sender is not overridden because the base message already has "u-1".
    EXPECT_TRUE(local.matchesMessage(ChatMessage::fromJson(with(baseMessage(), {{"clientId", "c-1"}, {"conversationId", "conv"}}))));
}

}  // namespace
}  // namespace trivalo::conversations
