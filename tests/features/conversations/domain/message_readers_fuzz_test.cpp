#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/message_contact_card.h"
#include "features/conversations/domain/message_poll.h"
#include "features/conversations/domain/message_reaction.h"
#include "features/conversations/domain/message_reply.h"
#include "features/conversations/domain/message_status_reply.h"
#include "features/conversations/domain/offline_queue_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using formatting::Json;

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

std::string mutate(std::string text, std::mt19937& random) {
    static const std::string tokens[] = {"null", "true", "0", "-1", "1.5", "1e3", "\"\"", "[]", "{}", "\"Z\"",
                                         "9223372036854775808", "\"\\u0000\"", "\"\\ud800\"", "\"%\"", "Z", ":", ","};
    const int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = random() % text.size();
        switch (random() % 4) {
        case 0: text[at] = char(random() % 256); break;
        case 1: text.erase(at, 1 + random() % 8); break;
        case 2: text.insert(at, tokens[random() % std::size(tokens)]); break;
        default: text.insert(at, text.substr(random() % text.size(), random() % 16)); break;
        }
    }
    return text;
}

// Replaces one value somewhere inside `node`, or drops one key, so most mutants stay well-formed
// records that reach the deeper rules.
void mutateValue(Json& node, std::mt19937& random) {
    static const char* const values[] = {"null", "true", "false", "0", "-1", "1", "2.5", "1e3", "\"\"", "\" \"",
                                         "[]", "{}", "\"Z\"", "\"2024-05-01T10:00:00\"", "\"2024-13-45T25:61:61Z\"",
                                         "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                                         "\"Contato: Ana\"", "\"Localização em tempo real\"", "\"geo:0.000000,0.000000\""};
    if (node.is_structured() && !node.empty() && random() % 4 != 0) {
        const std::size_t index = random() % node.size();
        if (node.is_object()) {
            auto it = std::next(node.begin(), std::ptrdiff_t(index));
            if (random() % 5 == 0) {
                node.erase(it.key());
                return;
            }
            mutateValue(it.value(), random);
        } else {
            mutateValue(node[index], random);
        }
        return;
    }
    node = Json::parse(values[random() % std::size(values)]);
}

// Runs a reader; only the two reader failures may leave it.
template <typename Read>
void expectOnlyReaderFailures(const char* name, const Json& input, Read&& read) {
    try {
        read();
    } catch (const formatting::FormatException&) {
    } catch (const formatting::JsonTypeError&) {
    } catch (const std::exception& error) {
        ADD_FAILURE() << name << " threw " << error.what() << " for " << input.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

template <typename Record>
void expectStableRoundTrip(const char* name, const Json& input) {
    std::optional<Record> record;
    try {
        record = Record::fromJson(input);
    } catch (const formatting::FormatException&) {
        return;
    } catch (const formatting::JsonTypeError&) {
        return;
    }
    const std::string written = record->toJson().dump();
    const std::string again = Record::fromJson(record->toJson()).toJson().dump();
    EXPECT_EQ(again, written) << name << " from " << input.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void feedEveryReader(const Json& value) {
    expectStableRoundTrip<ChatMessage>("ChatMessage", value);
    expectStableRoundTrip<AttachmentDto>("AttachmentDto", value);
    expectStableRoundTrip<MessagePoll>("MessagePoll", value);
    expectStableRoundTrip<OfflineMessage>("OfflineMessage", value);
    expectStableRoundTrip<MessageContactCard>("MessageContactCard", value);
    expectStableRoundTrip<MessageReply>("MessageReply", value);
    expectStableRoundTrip<MessageForwardReference>("MessageForwardReference", value);
    expectOnlyReaderFailures("PollUpdate", value, [&] { PollUpdate::tryParse(value); });
    expectOnlyReaderFailures("MessageStatusReply", value, [&] { MessageStatusReply::tryParse(value); });
    expectOnlyReaderFailures("reactions", value, [&] { readMessageReactions(value); });
    expectOnlyReaderFailures("attachments", value, [&] { readMessageAttachments(value); });
    if (value.is_string()) {
        const auto point = ChatMapPoint::fromMessage(formatting::toQString(value));
        if (point) {
            EXPECT_EQ(ChatMapPoint::fromMessage(point->content()), point);
        }
    }
}

void feedRecursively(const Json& value, int depth = 0) {
    feedEveryReader(value);
    if (depth >= 3 || !value.is_structured()) return;
    for (const Json& child : value) feedRecursively(child, depth + 1);
}

TEST(MessageReadersFuzz, MutatedRecordsOnlyFailAsReadersDo) {
    const char* configured = std::getenv("TRIVALO_FUZZ_ITERATIONS");
    const int iterations = configured != nullptr ? std::atoi(configured) : 4000;
    std::mt19937 random(20240501);
    for (const char* seed : kSeeds) feedRecursively(Json::parse(seed));
    for (int i = 0; i < iterations; ++i) {
        const char* seed = kSeeds[random() % std::size(kSeeds)];
        Json value;
        if (i % 2 == 0) {
            value = Json::parse(mutate(seed, random), nullptr, false);
            if (value.is_discarded()) continue;
        } else {
            value = Json::parse(seed);
            for (int edits = 1 + int(random() % 3); edits > 0; --edits) mutateValue(value, random);
        }
        feedRecursively(value);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace trivalo::conversations
