/*
 * Drives the conversation readers with damaged JSON and checks how they fail. The run starts from
 * the sample records in kSeeds, and runReaderFuzz is given feedEveryReader as the callback that
 * takes a parsed value. That function passes one value through the readers in turn, whatever
 * record the value was modelled on. Types whose written form must be readable again get the
 * round-trip check, while the rest are checked for failures alone. To bring a new reader under the
 * run, add a call in feedEveryReader and a seed shaped like its record, so that mutations start
 * near valid input.
 */
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/direct_conversation_preferences.h"
#include "features/conversations/domain/direct_conversation_state.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/domain/group_conversation_event.h"
#include "features/conversations/domain/remote_presence.h"
#include "features/conversations/domain/shared_content.h"

#include "reader_fuzzing.h"

#include <gtest/gtest.h>

#include <string>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using fuzzing::expectOnlyReaderFailures;
using fuzzing::expectStableRoundTrip;

// The line breaks inside these raw strings fall between JSON tokens, where they are plain
// whitespace; a break inside a quoted value would make the seed invalid JSON. Dates are
// deliberately spelled in many ways: with and without a zone, with a space for the T, date only,
// and the compact form with a comma fraction. The offset -23:59 on 29 February moves
// 23:59:59.999999 to 23:58:59.999999 UTC on 1 March, crossing a leap day. The 40-digit revision is
// a string because it would not fit a 64-bit integer.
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

// The event name reaches the reader as an argument beside the JSON, so mutating the record can
// never vary it. Names missing from this list are not tried.
const char* const kEventNames[] = {"group:created", "group:updated", "group:members_added", "group:member_removed",
                                   "group:member_role_updated", "group:ownership_transferred", "group:deleted"};

// A value shaped for one reader is foreign input to the others, so a rejection here is normal;
// what matters is that the rejection is of the kind readers may give. The captured value is only
// borrowed by the lambdas, which return nothing, so parsed results are dropped.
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
        // The payload is tried under each name in turn, since the name may decide which parts of
        // data are read. The name also serves as the label of the check, which tells the seven
        // calls apart.
        expectOnlyReaderFailures(name, value, [&] { GroupConversationEvent::tryParse(QString::fromUtf8(name), value); });
    }
}

TEST(ConversationReadersFuzz, MutatedRecordsOnlyFailAsReadersDo) {
    // Designated initializers must follow the order in which the options type declares its
    // members. The text tokens include fragments such as a lone colon or comma, which are not JSON
    // by themselves, while each replacement value is a complete JSON text. 9223372036854775808 is
    // 2^63, one more than a signed 64-bit integer holds. "9999-12-31T23:00:00-05:00" is 04:00 UTC
    // on the first day of year 10000, the case that keeps shared content out of the round-trip
    // check. The random seed is a constant, so it does not differ between runs.
    fuzzing::runReaderFuzz({.seeds = {std::begin(kSeeds), std::end(kSeeds)},
                            .textTokens = {"null", "true", "0", "-1", "1.5", "1e3", "\"\"", "[]", "{}", "\"Z\"",
                                         "9223372036854775808", "\"\\u0000\"", "\"\\ufeff\"", ":", ",", "+99:99"},
                            .replacementValues = {"null", "true", "false", "0", "-1", "1", "2.0", "1e3", "\"\"", "\" \"", "[]", "{}", "\"group\"",
        "\"owner\"", "\"2024-05-01T10:00:00\"", "\"2024-13-45T25:61:61Z\"", "\"+275760-09-13T00:00:00Z\"",
        "\"-271821-04-20T00:00:00Z\"", "\"9999-12-31T23:00:00-05:00\"", "9223372036854775808", "\"0\"", "\"01\""},
                            .randomSeed = 20240502},
                           feedEveryReader);
}

}  // namespace
}  // namespace trivalo::conversations
