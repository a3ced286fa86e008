/*
 * Checks the parts that can hang on a message: polls, contact cards, replies, forward references,
 * status replies and reactions. Strict readers throw, and their result is compared as "ok" or as
 * "format:" plus the message. The tryParse() readers give an empty optional instead, and the
 * reaction reader skips bad entries and keeps the rest. Polls get the most attention, because one
 * user's choice has to survive merging with updates that do not mention it.
 */
#include "features/conversations/domain/message_contact_card.h"
#include "features/conversations/domain/message_poll.h"
#include "features/conversations/domain/message_reaction.h"
#include "features/conversations/domain/message_reply.h"
#include "features/conversations/domain/message_status_reply.h"
#include "message_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;

Json option(const std::string& id, const Json& label, const Json& votes) {
    return {{"id", id}, {"label", label}, {"votes", votes}};
}

// The caller gives the total separately from the options, which lets a row make the two disagree.
Json poll(Json options, const Json& totalVotes) {
    return {{"question", "Onde?"}, {"options", std::move(options)}, {"totalVotes", totalVotes}, {"revision", 1}};
}

// The votes are 1 and 2, so 3 is the one total that fits.
Json twoOptions() { return Json::array({option("a", "Aqui", 1), option("b", "Ali", 2)}); }

TEST(MessagePollJson, RulesFailWithTheirTexts) {
    // Every option has 0 votes and the total is 0, so the sum is right and the number of options
    // is what gets refused.
    Json thirteen = Json::array();
    for (int i = 0; i < 13; ++i) thirteen.push_back(option(std::to_string(i), "x", 0));
    const Json maxLong = std::string(255, 'q');
    // There are three messages for three stages. Wrong shape or size gives "Invalid poll.", a bad
    // or repeated option gives "Invalid poll option.", and figures that do not fit together give
    // "Invalid poll result.". A total of 4 against 1 + 2 votes is such a misfit, and so is a
    // chosen id "c" that no option has. The question limit is pinned from both sides: 255
    // characters pass and 256 fail.
    const struct {
        Json json;
        std::string expected;
    } cases[] = {
        {poll(twoOptions(), 3), "ok"},
        {with(poll(twoOptions(), 3), {{"question", maxLong}}), "ok"},
        {with(poll(twoOptions(), 3), {{"question", std::string(256, 'q')}}), "format:Invalid poll."},
        {with(poll(twoOptions(), 3), {{"question", "   "}}), "format:Invalid poll."},
        {poll(Json::array({option("a", "x", 0)}), 0), "format:Invalid poll."},
        {poll(thirteen, 0), "format:Invalid poll."},
        {poll(twoOptions(), 3.0), "format:Invalid poll."},
        {with(poll(twoOptions(), 3), {{"revision", -1}}), "format:Invalid poll."},
        {Json("poll"), "format:Invalid poll."},
        {poll(Json::array({option("a", "x", 1), option("a", "y", 2)}), 3), "format:Invalid poll option."},
        {poll(Json::array({option("a", "x", 1), option("", "y", 2)}), 3), "format:Invalid poll option."},
        {poll(Json::array({option("a", "x", 1), option("b", "  ", 2)}), 3), "format:Invalid poll option."},
        {poll(Json::array({option("a", "x", 1), option("b", std::string(101, 'l'), 2)}), 3), "format:Invalid poll option."},
        {poll(Json::array({option("a", "x", 1), option("b", "y", 1.5)}), 3), "format:Invalid poll option."},
        {poll(Json::array({option("a", "x", 1), 7}), 1), "format:Invalid poll option."},
        {poll(twoOptions(), 4), "format:Invalid poll result."},
        {with(poll(twoOptions(), 3), {{"myOptionId", "c"}}), "format:Invalid poll result."},
        {with(poll(twoOptions(), 3), {{"myOptionId", 1}}), "format:Invalid poll result."},
        // Counts whose sum overflows 64 bits can never match.
        {poll(Json::array({option("a", "x", INT64_MAX), option("b", "y", INT64_MAX)}), INT64_MAX), "format:Invalid poll result."},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome([&] { MessagePoll::fromJson(c.json); }), c.expected) << c.json.dump();
}

// A missing myOptionId and a null one mean different things. Null says that the user has no vote,
// while a missing key says nothing about the user. hasPersonalChoice keeps them apart, and
// toJson() must write the null back or the difference would be lost.
TEST(MessagePollJson, PersonalChoiceSurvivesTheRoundTrip) {
    const MessagePoll none = MessagePoll::fromJson(with(poll(twoOptions(), 3), {{"myOptionId", nullptr}}));
    EXPECT_TRUE(none.hasPersonalChoice);
    EXPECT_FALSE(none.myOptionId.has_value());
    EXPECT_TRUE(none.toJson().contains("myOptionId") && none.toJson()["myOptionId"].is_null());

    const MessagePoll anonymous = MessagePoll::fromJson(poll(twoOptions(), 3));
    EXPECT_FALSE(anonymous.hasPersonalChoice);
    EXPECT_FALSE(anonymous.toJson().contains("myOptionId"));

    for (const MessagePoll& p : {none, anonymous, MessagePoll::fromJson(with(poll(twoOptions(), 3), {{"myOptionId", "b"}}))}) {
        EXPECT_EQ(MessagePoll::fromJson(p.toJson()), p);
    }
}

TEST(MessagePollMerge, AnonymousUpdatesNeverEraseTheUsersChoice) {
    // Revision 5 with choice "a" is the local state that each merge below starts from.
    MessagePoll mine = MessagePoll::fromJson(with(poll(twoOptions(), 3), {{"myOptionId", "a"}, {"revision", 5}}));
    // Same revision, new counts of 4 + 2 = 6, and no word about the choice. The merge takes the
    // counts and keeps "a", so an equal revision is not treated as stale.
    const MessagePoll sameRevision = MessagePoll::fromJson(
        with(poll(Json::array({option("a", "Aqui", 4), option("b", "Ali", 2)}), 6), {{"revision", 5}}));
    const MessagePoll merged = mine.merge(sameRevision);
    EXPECT_EQ(merged.myOptionId, "a");
    EXPECT_TRUE(merged.hasPersonalChoice);
    EXPECT_EQ(merged.totalVotes, 6);

    // Revision 4 is below 5, so the whole update is ignored, its counts included.
    const MessagePoll older = MessagePoll::fromJson(with(sameRevision.toJson(), {{"revision", 4}}));
    EXPECT_EQ(mine.merge(older), mine);

    // The revision is still 5, but the explicit null is a statement about the user, so it replaces
    // "a".
    const MessagePoll newerChoice = MessagePoll::fromJson(with(sameRevision.toJson(), {{"myOptionId", nullptr}}));
    EXPECT_EQ(mine.merge(newerChoice), newerChoice);
}

// The mere presence of myOptionId is refused, even as null. A poll whose total of 9 does not fit
// its 3 votes gives an empty optional here, where MessagePoll::fromJson() would throw. An empty
// messageId is accepted.
TEST(PollUpdate, BroadcastsCarryNoPersonalChoice) {
    const Json payload = {{"conversationId", "c"}, {"messageId", ""}, {"poll", poll(twoOptions(), 3)}};
    EXPECT_TRUE(PollUpdate::tryParse(payload).has_value());
    EXPECT_FALSE(PollUpdate::tryParse(with(payload, {{"poll", with(poll(twoOptions(), 3), {{"myOptionId", nullptr}})}})).has_value());
    EXPECT_FALSE(PollUpdate::tryParse(with(payload, {{"poll", poll(twoOptions(), 9)}})).has_value());
    EXPECT_FALSE(PollUpdate::tryParse(with(payload, {{"conversationId", 1}})).has_value());
    EXPECT_FALSE(PollUpdate::tryParse(without(payload, {"poll"})).has_value());
}

// The user id must be exactly 24 characters with lowercase letters: 23, 25 and uppercase all fail.
// Names pass at 80 characters and fail at 81, and unknown keys are refused.
TEST(MessageContactCardJson, Rules) {
    const std::string id(24, 'b');
    const struct {
        Json json;
        std::string expected;
    } cases[] = {
        {{{"userId", id}, {"name", " Ana "}}, "ok"},
        {{{"userId", id}, {"name", std::string(80, 'n')}}, "ok"},
        {{{"userId", id}, {"name", std::string(81, 'n')}}, "format:Invalid contact card."},
        {{{"userId", id}, {"name", "  "}}, "format:Invalid contact card."},
        {{{"userId", std::string(23, 'b')}, {"name", "Ana"}}, "format:Invalid contact card."},
        {{{"userId", std::string(25, 'b')}, {"name", "Ana"}}, "format:Invalid contact card."},
        {{{"userId", std::string(24, 'B')}, {"name", "Ana"}}, "format:Invalid contact card."},
        {{{"userId", id}, {"name", "Ana"}, {"phone", "1"}}, "format:Invalid contact card."},
        {Json::array(), "format:Invalid contact card."},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome([&] { MessageContactCard::fromJson(c.json); }), c.expected) << c.json.dump();
    // The name is kept as read, so its leading space follows the label's own and the preview shows
    // two.
    EXPECT_EQ(MessageContactCard::fromJson({{"userId", id}, {"name", " Ana "}}).preview(), "Contato:  Ana ");
}

// Surrounding spaces are preserved and the dump must match the input, but an empty senderName
// fails just like a missing one.
TEST(MessageReplyJson, EveryFieldIsRequiredAndKeptAsRead) {
    const Json reply = {{"messageId", "m"}, {"senderId", "u"}, {"senderName", " Bia "}, {"previewText", "p"}};
    EXPECT_EQ(MessageReply::fromJson(reply).senderName, " Bia ");
    EXPECT_EQ(MessageReply::fromJson(reply).toJson().dump(), reply.dump());
    EXPECT_EQ(outcome([&] { MessageReply::fromJson(with(reply, {{"senderName", ""}})); }), "format:Invalid message reply.");
    EXPECT_EQ(outcome([&] { MessageReply::fromJson(without(reply, {"senderName"})); }), "format:Invalid message reply.");
    EXPECT_EQ(outcome([&] { MessageForwardReference::fromJson({{"messageId", 3}}); }),
              "format:Invalid message forward reference.");
}

// The status id must be a lowercase version 4 UUID. The author id with a trailing newline guards
// the end of the match, since a plain $ in PCRE also matches just before a final newline.
TEST(MessageStatusReply, OnlyExactFormsParse) {
    const Json good = {{"statusId", "3f2b8c1e-5d4a-4b6c-9e7f-0a1b2c3d4e5f"}, {"authorId", std::string(24, 'a')}, {"kind", "video"}};
    ASSERT_TRUE(MessageStatusReply::tryParse(good).has_value());
    EXPECT_EQ(MessageStatusReply::tryParse(good)->kind, StatusReplyKind::video);
    const Json bad[] = {
        with(good, {{"statusId", "3F2B8C1E-5D4A-4B6C-9E7F-0A1B2C3D4E5F"}}),
        with(good, {{"statusId", "3f2b8c1e-5d4a-3b6c-9e7f-0a1b2c3d4e5f"}}),  // version 3
        with(good, {{"statusId", "3f2b8c1e-5d4a-4b6c-7e7f-0a1b2c3d4e5f"}}),  // wrong variant
        with(good, {{"authorId", std::string(24, 'a') + "\n"}}),
        with(good, {{"kind", "Video"}}),
        without(good, {"kind"}),
        Json(nullptr),
    };
    for (const Json& json : bad) EXPECT_FALSE(MessageStatusReply::tryParse(json).has_value()) << json.dump();
}

// Empty, repeated and non-text user ids are dropped, leaving u1 and u2. Entries with an empty
// emoji or that are not objects are skipped. The second 👍 entry stays separate with a count of 0,
// so equal emojis are not merged. copyWith() removes duplicates too, and input that is not an
// array gives an empty list.
TEST(MessageReaction, UserIdsFormASetInFirstSeenOrder) {
    const QList<MessageReaction> reactions = readMessageReactions(
        parse(R"([{"emoji":"👍","userIds":["u1","","u2","u1",5]},{"emoji":""},{"emoji":"👍"},"x"])"));
    ASSERT_EQ(reactions.size(), 2);
    EXPECT_EQ(reactions[0].userIds(), QStringList({"u1", "u2"}));
    EXPECT_TRUE(reactions[0].isBy("u2"));
    EXPECT_EQ(reactions[1].count(), 0);
    EXPECT_EQ(reactions[0].copyWith({"u3", "u3"}).count(), 1);
    EXPECT_TRUE(readMessageReactions(Json::object()).isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations
