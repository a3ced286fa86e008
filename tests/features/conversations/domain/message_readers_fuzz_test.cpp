/*
 * Feeds intact and damaged message records to the conversation readers, and fails if an exception
 * other than the two known reader failures comes out or if a record that reads changes when
 * written and read again. runReaderFuzz parses the seeds, sends them through unchanged, then sends
 * mutants, calling feedEveryReader on the whole value and on nested values down to three levels.
 * Readers are not matched to shapes, so a poll reader also gets whole messages, arrays and bare
 * numbers.
 */
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/message_contact_card.h"
#include "features/conversations/domain/message_poll.h"
#include "features/conversations/domain/message_reaction.h"
#include "features/conversations/domain/message_reply.h"
#include "features/conversations/domain/message_status_reply.h"
#include "features/conversations/domain/offline_queue_entry.h"

#include "reader_fuzzing.h"

#include <gtest/gtest.h>

#include <string>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using fuzzing::expectOnlyReaderFailures;
using fuzzing::expectStableRoundTrip;

// A seed has to be valid JSON, because the driver parses it with the throwing form of parse,
// outside the checks around the readers. Dates come with Z, with an offset, without a zone and as
// a bare day. The last seed is a quoted JSON string, which gives the map point branch below a
// valid start.
const char* const kSeeds[] = {
    R"({"id":"65f000000000000000000001","clientId":"c-1","conversationId":"conv","senderId":"u-1","content":"Oi",
        "createdAt":"2024-05-01T10:00:00.123456Z","deliveredTo":["u-2"],"readBy":[],"reactions":[{"emoji":"x",
        "userIds":["u-2"]}],"attachments":[{"id":"a","kind":"audio","status":"attached","fileName":"v.m4a",
        "mimeType":"audio/mp4","size":5,"version":1,"duration":10,"voiceNote":true,"width":3,
        "previewAttachmentId":"p","createdAt":"2024-05-01T10:00:00+02:00","updatedAt":"2024-05-01T10:00:00Z"}],
        "replyTo":{"messageId":"m","senderId":"s","senderName":"n","previewText":"p"},"statusReply":{"statusId":
        "3f2b8c1e-5d4a-4b6c-9e7f-0a1b2c3d4e5f","authorId":"65f0aaaaaaaaaaaaaaaaaaaa","kind":"audio"},
        "poll":{"question":"q","options":[{"id":"a","label":"A","votes":1},{"id":"b","label":"B","votes":0}],
        "totalVotes":1,"revision":2,"myOptionId":null},"forwardedFrom":{"messageId":"f"},
        "editedAt":"2024-05-01 10:00","deletedAt":"20240501T1000","retryCount":1.5,"localStatus":"read"})",
    R"({"id":"i","clientId":"c","conversationId":"v","senderId":"s","content":"Contato: Ana","createdAt":"2024-05-01",
        "contactCard":{"userId":"65f0bbbbbbbbbbbbbbbbbbbb","name":"Ana"},"attachments":[]})",
    R"({"id":"i","clientId":"c","conversationId":"v","senderId":"s","content":"Localização em tempo real",
        "createdAt":"2024-05-01T10:00:00-03:00","liveLocation":{"expiresAt":"2024-05-01T11:00:00Z",
        "stoppedAt":"2024-05-01T10:30:00"}})",
    R"({"id":"i","clientId":"c","conversationId":"v","senderId":"s","content":"","createdAt":"2024-05-01T10:00:00Z",
        "hiddenForMeAt":"2024-05-02T10:00:00Z","deliveredTo":[],"readBy":[],"reactions":[],"attachments":[]})",
    R"({"clientId":"c","conversationId":"v","senderId":"s","content":"x","createdAt":"2024-05-01T10:00:00Z",
        "retryCount":2,"status":"failed"})",
    R"({"conversationId":"c","messageId":"m","poll":{"question":"q","options":[{"id":"a","label":"A","votes":0},
        {"id":"b","label":"B","votes":0}],"totalVotes":0,"revision":0}})",
    R"("geo:-23.550520,-46.633308;label=Caf%C3%A9")",
};

void feedEveryReader(const Json& value) {
    // A record that does not fit simply ends the check early. One that does is compared from its
    // first written form on, not with the input, so a reader may fill in defaults or normalize a
    // date as long as the second write gives the same bytes.
    expectStableRoundTrip<ChatMessage>("ChatMessage", value);
    expectStableRoundTrip<AttachmentDto>("AttachmentDto", value);
    expectStableRoundTrip<MessagePoll>("MessagePoll", value);
    expectStableRoundTrip<OfflineMessage>("OfflineMessage", value);
    expectStableRoundTrip<MessageContactCard>("MessageContactCard", value);
    expectStableRoundTrip<MessageReply>("MessageReply", value);
    expectStableRoundTrip<MessageForwardReference>("MessageForwardReference", value);
    // Results are dropped from here on: these four calls are checked for stray exceptions and not
    // for a round trip.
    expectOnlyReaderFailures("PollUpdate", value, [&] { PollUpdate::tryParse(value); });
    expectOnlyReaderFailures("MessageStatusReply", value, [&] { MessageStatusReply::tryParse(value); });
    expectOnlyReaderFailures("reactions", value, [&] { readMessageReactions(value); });
    expectOnlyReaderFailures("attachments", value, [&] { readMessageAttachments(value); });
    if (value.is_string()) {
        // This call has no guard, so even a FormatException would leave the test body and fail the
        // test.
        const auto point = ChatMapPoint::fromMessage(formatting::toQString(value));
        if (point) {
            // Text that gives a point must give an equal one again from its own content(); an
            // empty second result fails too.
            EXPECT_EQ(ChatMapPoint::fromMessage(point->content()), point);
        }
    }
}

TEST(MessageReadersFuzz, MutatedRecordsOnlyFailAsReadersDo) {
    // Text tokens are spliced in as raw bytes, so fragments such as ":" will do, and mutants that
    // no longer parse are skipped. Replacement values are parsed one by one and must be complete
    // JSON. 9223372036854775808 is one past the signed 64-bit maximum.
    fuzzing::runReaderFuzz({.seeds = {std::begin(kSeeds), std::end(kSeeds)},
                            .textTokens = {"null", "true", "0", "-1", "1.5", "1e3", "\"\"", "[]", "{}", "\"Z\"",
                                         "9223372036854775808", "\"\\u0000\"", "\"\\ud800\"", "\"%\"", "Z", ":", ","},
                            .replacementValues = {"null", "true", "false", "0", "-1", "1", "2.5", "1e3", "\"\"", "\" \"",
                                         "[]", "{}", "\"Z\"", "\"2024-05-01T10:00:00\"", "\"2024-13-45T25:61:61Z\"",
                                         "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                                         "\"Contato: Ana\"", "\"Localização em tempo real\"", "\"geo:0.000000,0.000000\""},
                            .randomSeed = 20240501},
                           feedEveryReader);
}

}  // namespace
}  // namespace trivalo::conversations
