#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/direct_conversation_preferences.h"
#include "features/conversations/domain/direct_conversation_state.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/domain/group_conversation_event.h"
#include "features/conversations/domain/remote_presence.h"
#include "features/conversations/domain/shared_content.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace trivalo::conversations {
namespace {

using formatting::Json;

const char* const kSeeds[] = {
    R"({"id":"c1","title":"Ana","type":"direct","updatedAt":"2024-05-01T10:00:00.000001Z","members":[{"id":"u1",
        "name":"Ana","email":"","userNumber":7,"avatarUrl":null}],"lastMessage":{"id":"m","clientId":"k",
        "conversationId":"c1","senderId":"u1","content":"oi","createdAt":"2024-05-01T10:00:00"},"unreadCount":2,
        "isArchived":false,"isPinned":true,"isMuted":true,"muteExpiresAt":"2024-06-01T00:00:00+02:00",
        "isFavorite":false,"isSelf":true,"createdByUserId":"u1","memberCount":1,"currentUserRole":"member",
        "createdAt":"2024-04-01 09:00"})",
    R"({"type":"group","id":"g1","name":"F","description":"d","avatarUrl":null,"createdByUserId":"u1","memberCount":2,
        "currentUserRole":"owner","createdAt":"2024-04-01T00:00:00Z","updatedAt":"20240501T100000,5-0300"})",
    R"({"members":[{"userId":"u2","displayName":"Bia","avatarUrl":"x","role":"admin","joinedAt":"2024-04-02"}],
        "nextCursor":"n","hasMore":true})",
    R"({"eventId":"e1","conversationId":"g1","actorUserId":"u1","occurredAt":"2024-05-01T10:00:00Z","data":{
        "group":{"type":"group","id":"g1","name":"F","createdByUserId":"u1","memberCount":2,"currentUserRole":"admin",
        "createdAt":"2024-04-01T00:00:00Z","updatedAt":"2024-05-01T10:00:00Z"},"members":[],"member":{"userId":"u2",
        "displayName":"B","role":"member","joinedAt":"2024-04-02T00:00:00Z"},"previousRole":"admin","removed":false,
        "voluntary":true,"memberCount":1,"removedUserId":"u3","previousOwnerUserId":"u1","newOwnerUserId":"u2",
        "previousOwnerRole":"admin","newOwnerRole":"owner","deletedAt":"2024-05-02"}})",
    R"({"eventId":"123e4567-e89b-42d3-a456-426614174000","occurredAt":"2024-05-01T10:00:00.123Z",
        "conversationId":"0123456789abcdef01234567","revision":3,"action":"muted","preferences":{"isArchived":false,
        "isPinned":false,"isMuted":true,"muteExpiresAt":"2024-05-02T10:00:00+00:00"}})",
    R"({"eventId":"123e4567-e89b-12d3-8456-426614174000","occurredAt":"2024-05-01T10:00:00Z",
        "targetUserId":"0123456789abcdef01234567","availability":"unavailable","revision":0})",
    R"({"userId":"u1","status":"offline","lastSeen":"2024-05-01T10:00:00Z","timestamp":"2024-05-01T10:00:01",
        "epoch":"abcdef01-2345-6789-abcd-ef0123456789","revision":"1234567890123456789012345678901234567890",
        "lastSeenBasis":"background"})",
    R"({"items":[{"attachmentId":"a","messageId":"m","kind":"audio","mimeType":"audio/mp4","fileName":null,
        "size":0,"createdAt":"2024-02-29T23:59:59.999999-23:59","sender":{"userId":"u","displayName":"D"}}],
        "hasMore":false,"blockedByMe":true})",
};

const char* const kEventNames[] = {"group:created", "group:updated", "group:members_added", "group:member_removed",
                                   "group:member_role_updated", "group:ownership_transferred", "group:deleted"};

std::string mutate(std::string text, std::mt19937& random) {
    static const std::string tokens[] = {"null", "true", "0", "-1", "1.5", "1e3", "\"\"", "[]", "{}", "\"Z\"",
                                         "9223372036854775808", "\"\\u0000\"", "\"\\ufeff\"", ":", ",", "+99:99"};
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

// Replaces one value somewhere inside `node`, or drops one key, so most mutants still reach deep rules.
void mutateValue(Json& node, std::mt19937& random) {
    static const char* const values[] = {
        "null", "true", "false", "0", "-1", "1", "2.0", "1e3", "\"\"", "\" \"", "[]", "{}", "\"group\"",
        "\"owner\"", "\"2024-05-01T10:00:00\"", "\"2024-13-45T25:61:61Z\"", "\"+275760-09-13T00:00:00Z\"",
        "\"-271821-04-20T00:00:00Z\"", "\"9999-12-31T23:00:00-05:00\"", "9223372036854775808", "\"0\"", "\"01\""};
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

template <typename Read>
void expectOnlyReaderFailures(const char* name, const Json& input, Read&& read) {
    try {
        read();
    } catch (const formatting::FormatException&) {
    } catch (const formatting::JsonTypeError&) {
    } catch (const std::exception& error) {
        ADD_FAILURE() << name << " threw " << error.what() << " for "
                      << input.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// Whatever reads must write a form that reads back and writes the same bytes again.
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
    const Json written = record->toJson();
    std::string again;
    expectOnlyReaderFailures(name, input, [&] { again = Record::fromJson(written).toJson().dump(); });
    EXPECT_EQ(again, written.dump()) << name << " from " << input.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void feedEveryReader(const Json& value) {
    expectStableRoundTrip<Conversation>("Conversation", value);
    expectStableRoundTrip<ConversationSummary>("ConversationSummary", value);
    expectStableRoundTrip<Contact>("Contact", value);
    expectStableRoundTrip<DirectConversationPreferences>("DirectConversationPreferences", value);
    expectStableRoundTrip<GroupConversationDetails>("GroupConversationDetails", value);
    expectStableRoundTrip<GroupMember>("GroupMember", value);
    expectStableRoundTrip<GroupMemberPage>("GroupMemberPage", value);
    expectStableRoundTrip<AddGroupMembersResult>("AddGroupMembersResult", value);
    expectStableRoundTrip<SharedContentSender>("SharedContentSender", value);
    // Shared-content dates are read in a four-digit-year form only, so a written item is not always
    // readable (a year pushed past 9999 by its offset); these are checked for failures alone.
    expectOnlyReaderFailures("SharedContentPage", value, [&] { SharedContentPage::fromJson(value); });
    expectOnlyReaderFailures("DirectBlockStatus", value, [&] { DirectBlockStatus::fromJson(value); });
    expectOnlyReaderFailures("RemotePresence", value, [&] { RemotePresence::tryParse(value); });
    expectOnlyReaderFailures("DirectConversationUserStateEvent", value,
                             [&] { DirectConversationUserStateEvent::tryParse(value); });
    expectOnlyReaderFailures("DirectUserBlockEvent", value, [&] { DirectUserBlockEvent::tryParse(value); });
    for (const char* name : kEventNames) {
        expectOnlyReaderFailures(name, value, [&] { GroupConversationEvent::tryParse(QString::fromUtf8(name), value); });
    }
}

void feedRecursively(const Json& value, int depth = 0) {
    feedEveryReader(value);
    if (depth >= 3 || !value.is_structured()) return;
    for (const Json& child : value) feedRecursively(child, depth + 1);
}

TEST(ConversationReadersFuzz, MutatedRecordsOnlyFailAsReadersDo) {
    const char* configured = std::getenv("TRIVALO_FUZZ_ITERATIONS");
    const int iterations = configured != nullptr ? std::atoi(configured) : 4000;
    std::mt19937 random(20240502);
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
