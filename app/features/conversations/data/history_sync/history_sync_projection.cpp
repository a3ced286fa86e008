/*
 * Turns the JSON answer to a projection request into a HistorySyncProjection or throws a
 * HistorySyncProtocolException. The public parse wraps parseProjection, which judges the request's
 * own arguments, then the fields around the page, then the messages, the conversation and the
 * visibility, and at last the paging rules that tie them together. The message and conversation
 * parsers check the raw JSON, build the domain model from it, write that model back to JSON and
 * compare the two, so a model that lost something is refused. No state outlives a call, and the
 * order of the checks decides which code a body with several errors gets.
 */
#include "features/conversations/data/history_sync/history_sync_projection.h"

#include "features/conversations/data/history_sync/history_sync_cursor.h"
#include "features/conversations/data/history_sync/history_sync_json.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"
#include "features/conversations/domain/message_status_reply.h"

#include <QHash>
#include <QSet>

#include <tuple>

namespace trivalo::conversations {

namespace hs = history_sync;
namespace codes = history_sync_codes;
using formatting::Instant;
using hs::detail::fail;
using hs::detail::Json;

QString toWire(HistorySyncProjectionStatus status) {
    return status == HistorySyncProjectionStatus::available ? QStringLiteral("available")
                                                            : QStringLiteral("unavailable");
}

namespace {

// Bounds the reactions of a message, the users of one reaction, and the deliveredTo and readBy
// lists.
constexpr std::size_t maxIdList = 1024;

// Messages are ordered by creation time, then by id as text.
using Position = std::tuple<Instant, QString>;
// The tuple compares the instant first and the id only on a tie: with equal times, id "a1" comes
// before "a2". Two different messages therefore never share a position, which the strict
// comparisons in parseProjection rely on.
Position positionOf(const ChatMessage& message) { return {message.createdAt(), message.id()}; }

// Drops the two client-side keys from the model's own JSON. parseMessage accepts neither of them
// from the server, so leaving one in would make the comparison in requireLossless fail.
Json wireFormOf(const ChatMessage& message) {
    Json json = message.toJson();
    json.erase("retryCount");
    json.erase("localStatus");
    return json;
}

// Key order does not count but array order does: {"a":1,"b":2} matches {"b":2,"a":1}, while [1,2]
// does not match [2,1]. A key missing on one side and null on the other is a difference too.
void requireLossless(const Json& received, const Json& rebuilt) {
    if (hs::detail::canonicalText(received) != hs::detail::canonicalText(rebuilt)) fail(codes::lossyModel);
}

// Only validates; the model's attachments are built later by ChatMessage::fromJson. For kind,
// status, fileName and mimeType just the presence is settled here, and their values go through the
// round trip in parseMessage. A size, width or height of 0 fails, while a duration of 0 passes.
void checkAttachments(const Json& value) {
    QSet<QString> ids;
    for (const Json& item : hs::detail::list(value, 10)) {
        hs::detail::strictObject(item,
                                 {"id", "kind", "status", "fileName", "mimeType", "size", "version",
                                  "createdAt", "updatedAt"},
                                 {"width", "height", "duration", "voiceNote", "previewAttachmentId"});
        const QString id = hs::detail::objectId(item.at("id"));
        if (ids.contains(id)) fail();
        ids.insert(id);
        hs::detail::integer(item.at("size"), 1);
        hs::detail::integer(item.at("version"), 1);
        if (item.contains("width")) hs::detail::integer(item.at("width"), 1);
        if (item.contains("height")) hs::detail::integer(item.at("height"), 1);
        if (item.contains("duration")) hs::detail::integer(item.at("duration"), 0);
        if (item.contains("previewAttachmentId")) hs::detail::objectId(item.at("previewAttachmentId"));
        hs::detail::timestamp(item.at("createdAt"));
        hs::detail::timestamp(item.at("updatedAt"));
    }
}

// An emoji may head only one entry, so a second entry for it fails even if its users differ. A
// user may stand under several emojis, since duplicates are looked for within one entry. The limit
// of 16 counts UTF-16 units, not visible signs: a family emoji of four people joined by three
// joiners takes 4 * 2 + 3 = 11.
void checkReactions(const Json& value) {
    QSet<QString> emojis;
    for (const Json& item : hs::detail::list(value, maxIdList)) {
        hs::detail::strictObject(item, {"emoji", "userIds"});
        const QString emoji = hs::detail::text(item.at("emoji"), 1, 16);
        if (emojis.contains(emoji)) fail();
        emojis.insert(emoji);
        hs::detail::idList(item.at("userIds"), maxIdList);
    }
}

// Serves both the messages of the page (allowHidden true) and the conversation's lastMessage
// (allowHidden false), where the key hiddenForMeAt is refused outright. The raw checks come before
// fromJson, so the model is built only from values of the right shape, and the caller gets no
// message that failed the round trip.
ChatMessage parseMessage(const Json& item, const QString& conversationId, bool allowHidden) {
    if (allowHidden) {
        hs::detail::strictObject(item,
                                 {"id", "conversationId", "senderId", "clientId", "content", "attachments",
                                  "deliveredTo", "readBy", "reactions", "createdAt"},
                                 {"editedAt", "deletedAt", "replyTo", "statusReply", "poll", "contactCard",
                                  "liveLocation", "forwardedFrom", "hiddenForMeAt"});
    } else {
        hs::detail::strictObject(item,
                                 {"id", "conversationId", "senderId", "clientId", "content", "attachments",
                                  "deliveredTo", "readBy", "reactions", "createdAt"},
                                 {"editedAt", "deletedAt", "replyTo", "statusReply", "poll", "contactCard",
                                  "liveLocation", "forwardedFrom"});
    }
    hs::detail::objectId(item.at("id"));
    hs::detail::objectId(item.at("senderId"));
    // Compared directly instead of through objectId, so that a value of the wrong type also gives
    // owner_mismatch and not invalid_payload.
    const Json& owner = item.at("conversationId");
    if (!owner.is_string() || formatting::toQString(owner) != conversationId) fail(codes::ownerMismatch);
    hs::detail::text(item.at("clientId"), 1, 128);
    hs::detail::text(item.at("content"), 0, 4000);
    hs::detail::timestamp(item.at("createdAt"));
    // hiddenForMeAt can stay in this list for both kinds of message: with allowHidden false,
    // strictObject has already refused the key.
    for (const char* key : {"editedAt", "deletedAt", "hiddenForMeAt"}) {
        if (item.contains(key)) hs::detail::timestamp(item.at(key));
    }
    hs::detail::idList(item.at("deliveredTo"), maxIdList);
    hs::detail::idList(item.at("readBy"), maxIdList);
    checkReactions(item.at("reactions"));
    checkAttachments(item.at("attachments"));

    // A message deleted or hidden for the user may keep its reply and forward references, but a
    // status reply or a live location on it fails below.
    const bool tombstone = item.contains("deletedAt") || item.contains("hiddenForMeAt");
    if (item.contains("replyTo")) {
        const Json& reply = hs::detail::strictObject(item.at("replyTo"),
                                                     {"messageId", "senderId", "senderName", "previewText"});
        hs::detail::objectId(reply.at("messageId"));
        hs::detail::objectId(reply.at("senderId"));
        hs::detail::text(reply.at("senderName"), 1, 80);
        hs::detail::text(reply.at("previewText"), 1, 120);
    }
    if (item.contains("forwardedFrom")) {
        hs::detail::objectId(hs::detail::strictObject(item.at("forwardedFrom"), {"messageId"}).at("messageId"));
    }
    if (item.contains("statusReply")) {
        const Json& statusReply = hs::detail::strictObject(item.at("statusReply"), {"statusId", "authorId", "kind"});
        if (!MessageStatusReply::tryParse(statusReply) || tombstone) fail();
    }
    if (item.contains("liveLocation")) {
        const Json& live = hs::detail::strictObject(item.at("liveLocation"), {"expiresAt"}, {"stoppedAt"});
        hs::detail::timestamp(live.at("expiresAt"));
        if (live.contains("stoppedAt")) hs::detail::timestamp(live.at("stoppedAt"));
        if (tombstone) fail();
    }

    ChatMessage message = ChatMessage::fromJson(item);
    // A poll repeats its question as the message's content and stands alone. If the question is
    // "Lunch?", the content must be exactly "Lunch?", and an attachment, reply, status reply or
    // forward beside it fails.
    if (message.poll()) {
        if (message.poll()->question != message.content() || !message.attachments().isEmpty() ||
            message.replyTo() || message.statusReply() || message.forwardedFrom()) {
            fail();
        }
    }
    // Catches what the single checks do not look at: a field that fromJson dropped, defaulted or
    // rewrote shows up here as lossy_model.
    requireLossless(item, wireFormOf(message));
    return message;
}

// lastMessage and lastMessageJson are set together or not at all. The pointer leads into the body
// being parsed and owns nothing, so it may be used only while that body lives; parseProjection
// reads it before it returns.
struct ParsedConversation {
    Conversation conversation;
    std::int64_t unreadCount = 0;
    std::optional<ChatMessage> lastMessage;
    const Json* lastMessageJson = nullptr;
};

// All thirteen keys must be present, and a value that does not apply is sent as null instead of
// being left out. The rules then differ for a group, a direct conversation of two, and a direct
// conversation of the user alone.
ParsedConversation parseConversation(const Json& object, const QString& conversationId, const QString& userId) {
    hs::detail::strictObject(object,
                             {"id", "type", "title", "members", "lastMessage", "updatedAt", "description",
                              "avatarUrl", "createdByUserId", "memberCount", "currentUserRole", "createdAt",
                              "unreadCount"});
    const Json& id = object.at("id");
    if (!id.is_string() || formatting::toQString(id) != conversationId) fail(codes::ownerMismatch);
    const QString type = hs::detail::text(object.at("type"));
    const bool isGroup = type == QLatin1String("group");
    if (!isGroup && type != QLatin1String("direct")) fail();
    hs::detail::text(object.at("title"), 1, 4096);

    QStringList memberIds;
    for (const Json& member : hs::detail::list(object.at("members"), 256)) {
        hs::detail::strictObject(member, {"id", "name", "avatarUrl"});
        const QString memberId = hs::detail::objectId(member.at("id"));
        if (memberIds.contains(memberId)) fail();
        memberIds.append(memberId);
        hs::detail::text(member.at("name"), 1, 80);
        hs::detail::nullableText(member.at("avatarUrl"));
    }

    const Json& createdBy = object.at("createdByUserId");
    const Json& memberCount = object.at("memberCount");
    // A conversation with oneself is a direct one with a single member, created by this user and
    // with a memberCount of 1. That the single member is this user follows from the next check,
    // which demands the user among the members in every case. A direct conversation with one
    // member and a null createdByUserId is not such a case, so its size of 1 instead of 2 gives
    // owner_mismatch.
    const bool isSelf = !isGroup && memberIds.size() == 1 && createdBy.is_string() &&
                        formatting::toQString(createdBy) == userId &&
                        formatting::integerValue(memberCount) == std::optional<std::int64_t>(1);
    if (!memberIds.contains(userId) || (!isGroup && !isSelf && memberIds.size() != 2)) fail(codes::ownerMismatch);

    hs::detail::timestamp(object.at("updatedAt"));
    hs::detail::timestamp(object.at("createdAt"));
    const std::int64_t unreadCount = hs::detail::integer(object.at("unreadCount"), 0);
    hs::detail::nullableText(object.at("description"));
    hs::detail::nullableText(object.at("avatarUrl"));

    if (isGroup) {
        hs::detail::objectId(createdBy);
        // The member list of a group must be complete: a memberCount of 5 with 4 members listed
        // fails. With the list capped at 256 above, that is also the largest group accepted.
        if (hs::detail::integer(memberCount, 1) != memberIds.size()) fail();
        const QString role = hs::detail::text(object.at("currentUserRole"));
        if (role != QLatin1String("owner") && role != QLatin1String("admin") && role != QLatin1String("member")) {
            fail();
        }
    } else {
        // Direct conversations have no description, avatar or role of their own. One between two
        // people must also leave createdByUserId and memberCount null, while isSelf has already
        // fixed both values for the user's own.
        if (!object.at("description").is_null() || !object.at("avatarUrl").is_null() ||
            !object.at("currentUserRole").is_null()) {
            fail();
        }
        if (!isSelf && (!createdBy.is_null() || !memberCount.is_null())) fail();
    }

    ParsedConversation parsed;
    parsed.unreadCount = unreadCount;
    if (const Json& last = object.at("lastMessage"); !last.is_null()) {
        parsed.lastMessage = parseMessage(last, conversationId, false);
        // last refers into the caller's object, not to a local copy, so the pointer stays valid
        // after this block.
        parsed.lastMessageJson = &last;
    }

    // isSelf is not a wire key, so it goes into a copy. The received object must stay as it came
    // for the comparison at the end.
    Json readable = object;
    if (isSelf) readable["isSelf"] = true;
    parsed.conversation = Conversation::fromJson(readable);
    if (parsed.lastMessage) {
        // Puts in the message that parseMessage has already checked, in place of the one
        // Conversation::fromJson may have built from the same JSON.
        Conversation::Changes changes;
        changes.lastMessage = std::make_shared<const ChatMessage>(*parsed.lastMessage);
        parsed.conversation = parsed.conversation.copyWith(changes);
    } else {
        parsed.conversation.lastMessage.reset();
    }

    // The wire form is put together by hand from the model. An empty optional must be written as
    // null and not skipped, because the server sends every key: a conversation without a
    // description needs "description": null to match.
    const Conversation& c = parsed.conversation;
    Json members = Json::array();
    for (const Contact& member : c.members) {
        Json entry = Json::object();
        entry["id"] = formatting::toUtf8(member.id);
        entry["name"] = formatting::toUtf8(member.name);
        entry["avatarUrl"] = member.avatarUrl ? Json(formatting::toUtf8(*member.avatarUrl)) : Json(nullptr);
        members.push_back(std::move(entry));
    }
    const auto nullable = [](const std::optional<QString>& text) {
        return text ? Json(formatting::toUtf8(*text)) : Json(nullptr);
    };
    Json rebuilt = Json::object();
    rebuilt["id"] = formatting::toUtf8(c.id);
    rebuilt["type"] = formatting::toUtf8(toWire(c.type));
    rebuilt["title"] = formatting::toUtf8(c.title);
    rebuilt["members"] = std::move(members);
    rebuilt["lastMessage"] = parsed.lastMessage ? wireFormOf(*parsed.lastMessage) : Json(nullptr);
    rebuilt["updatedAt"] = formatting::toUtf8(hs::timestampText(c.updatedAt));
    rebuilt["description"] = nullable(c.description);
    rebuilt["avatarUrl"] = nullable(c.avatarUrl);
    rebuilt["createdByUserId"] = nullable(c.createdByUserId);
    rebuilt["memberCount"] = c.memberCount ? Json(*c.memberCount) : Json(nullptr);
    rebuilt["currentUserRole"] = c.currentUserRole ? Json(formatting::toUtf8(toWire(*c.currentUserRole))) : Json(nullptr);
    rebuilt["createdAt"] = c.createdAt ? Json(formatting::toUtf8(hs::timestampText(*c.createdAt))) : Json(nullptr);
    // Taken from the value checked above and not from the model, so the comparison proves nothing
    // about an unread count held in the Conversation.
    rebuilt["unreadCount"] = unreadCount;
    requireLossless(object, rebuilt);
    return parsed;
}

// Nothing is returned until every rule has held, so a caller gets no half-filled page. The later
// steps lean on the earlier ones: the cursor needs the epoch, and the paging rules need the
// messages in order and the last message confirmed.
HistorySyncProjection parseProjection(const Json& body,
                                      const QString& conversationId,
                                      const std::optional<QString>& requestEpoch,
                                      const QString& userId,
                                      const std::optional<QString>& requestCursor,
                                      int limit) {
    if (!hs::isObjectId(userId)) fail();
    if (requestEpoch && !hs::isEpoch(*requestEpoch)) fail();
    if (limit < 1 || limit > hs::maxPageSize) fail(codes::invalidLimit);
    if (!hs::isObjectId(conversationId)) fail();

    hs::detail::strictObject(body,
                             {"schemaVersion", "userId", "conversationId", "epoch", "revision", "status",
                              "conversation", "visibility", "messages", "pageMessageIds", "nextCursor",
                              "hasMore"},
                             {"observedChangeRevision"});
    // Versions 1 and 2 are told apart as schema_mismatch; any other unsupported number is a plain
    // invalid_payload. observedChangeRevision is optional in the key list above so that an answer
    // of version 1 or 2 without it gets as far as this check. Once the version fits, the key is
    // required.
    const std::int64_t schemaVersion = hs::detail::integer(body.at("schemaVersion"), 1);
    if (schemaVersion == 1 || schemaVersion == 2) fail(codes::schemaMismatch);
    if (schemaVersion != hs::schemaVersion) fail();
    if (!body.contains("observedChangeRevision")) fail();
    const std::int64_t observed = hs::detail::integer(body.at("observedChangeRevision"), 0);

    for (const auto& [key, expected] : {std::pair{"userId", userId}, std::pair{"conversationId", conversationId}}) {
        const Json& value = body.at(key);
        if (!value.is_string() || formatting::toQString(value) != expected) fail(codes::ownerMismatch);
    }
    // A malformed epoch and a different one give the same code. A request without an epoch accepts
    // whichever well-formed one the answer names.
    const QString epoch = hs::detail::epoch(body.at("epoch"), codes::epochMismatch);
    if (requestEpoch && epoch != *requestEpoch) fail(codes::epochMismatch);
    const std::int64_t revision = hs::detail::integer(body.at("revision"), 1);

    std::optional<hs::DecodedCursor> request;
    if (requestCursor) {
        // Decoded against the epoch of the answer, which is why this waits until that epoch has
        // been settled.
        request = hs::decodeCursor(hs::CursorKind::projection, *requestCursor, userId, epoch, conversationId);
    }

    // One more message than the page size is allowed, for the latest message when it lies beyond
    // the page. With a limit of 50 there may be 51 messages but only 50 page ids.
    const Json& messagesJson = hs::detail::list(body.at("messages"), std::size_t(limit) + 1);
    const QStringList pageIds = hs::detail::idList(body.at("pageMessageIds"), std::size_t(limit));
    const bool hasMore = hs::detail::boolean(body.at("hasMore"));

    HistorySyncProjection page;
    page.schemaVersion = schemaVersion;
    page.userId = userId;
    page.conversationId = conversationId;
    page.epoch = epoch;
    page.revision = revision;
    page.observedChangeRevision = observed;
    page.cursor = requestCursor;

    const QString status = hs::detail::text(body.at("status"));
    if (status == QLatin1String("unavailable")) {
        // An unavailable conversation must come with nothing at all. The page then keeps
        // conversation, unreadCount and visibility unset, but still carries the revisions, the
        // request cursor and the body.
        if (!body.at("conversation").is_null() || !body.at("visibility").is_null() ||
            !body.at("nextCursor").is_null() || !messagesJson.empty() || !pageIds.isEmpty() || hasMore) {
            fail();
        }
        hs::detail::checkDepth(body);
        page.status = HistorySyncProjectionStatus::unavailable;
        page.payload = std::make_shared<const Json>(body);
        return page;
    }
    if (status != QLatin1String("available")) fail();

    // 1. Messages, unique and strictly rising by (createdAt, id).
    QList<ChatMessage> messages;
    QHash<QString, qsizetype> indexById;
    for (const Json& item : messagesJson) {
        ChatMessage message = parseMessage(item, conversationId, true);
        if (indexById.contains(message.id())) fail();
        if (!messages.isEmpty() && !(positionOf(messages.last()) < positionOf(message))) fail();
        // Inserted before the append, while size() is still the index the message is about to get
        // and its id has not been moved away.
        indexById.insert(message.id(), messages.size());
        messages.append(std::move(message));
    }

    // 2. The conversation itself.
    if (!body.at("conversation").is_object()) fail();
    ParsedConversation parsed = parseConversation(body.at("conversation"), conversationId, userId);

    // 3. Its last message is the newest message the user can see.
    qsizetype newestVisible = -1;
    // The messages rise, so the last one not hidden is the newest visible. For m1 visible and m2
    // hidden the result is 0 and lastMessage must be m1; if all are hidden it stays -1 and
    // lastMessage must be null.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (!messages[i].hiddenForMeAt()) newestVisible = i;
    }
    if ((newestVisible < 0) != !parsed.lastMessage) fail(codes::inconsistentLatest);
    if (parsed.lastMessage) {
        if (messages[newestVisible].id() != parsed.lastMessage->id()) fail(codes::inconsistentLatest);
        // The same message arrives twice, in the list and in the conversation, and both copies
        // must agree in full, not just by id.
        if (hs::detail::canonicalText(messagesJson[std::size_t(newestVisible)]) !=
            hs::detail::canonicalText(*parsed.lastMessageJson)) {
            fail(codes::lossyModel);
        }
    }

    // 4. Visibility.
    HistorySyncVisibility visibility = HistorySyncVisibility::parse(body.at("visibility"));
    const bool isGroup = parsed.conversation.isGroup();
    // Only an explicit false counts; an unset value passes. False is accepted just for a direct
    // conversation without messages and without a cleared boundary.
    if (visibility.inboxEligible() == std::optional<bool>(false) &&
        (isGroup || !messages.isEmpty() || visibility.clearedThrough())) {
        fail(codes::visibilityMismatch);
    }
    // 5. Groups have no per-user list state.
    if (isGroup && (visibility.removedAt() || visibility.archivedAt() || visibility.pinnedAt() ||
                    visibility.mutedAt() || visibility.muteExpiresAt())) {
        fail();
    }

    // 6. Nothing at or before the cleared boundary; nothing outside the page but the latest.
    const QSet<QString> pageIdSet(pageIds.begin(), pageIds.end());
    for (const ChatMessage& message : messages) {
        // The boundary itself is cleared too: a message at exactly its time and id fails, and one
        // at the same time with a greater id passes.
        if (const auto& boundary = visibility.clearedThrough();
            boundary && !(Position{boundary->createdAt, boundary->messageId} < positionOf(message))) {
            fail(codes::visibilityMismatch);
        }
        const bool isLatest = parsed.lastMessage && parsed.lastMessage->id() == message.id();
        if (!pageIdSet.contains(message.id()) && !isLatest) fail();
    }

    // 7. The page's own messages, in order and after the request cursor.
    std::optional<Position> previous;
    // A cursor marks the last message already delivered, so the page has to start strictly after
    // it.
    const std::optional<Position> cursorPosition =
        request ? std::optional<Position>(Position{*request->createdAt, *request->messageId}) : std::nullopt;
    for (const QString& id : pageIds) {
        const auto found = indexById.constFind(id);
        if (found == indexById.constEnd()) fail();
        const Position position = positionOf(messages[*found]);
        if (previous && !(*previous < position)) fail();
        if (cursorPosition && !(*cursorPosition < position)) fail(codes::cursorRegression);
        previous = position;
    }

    // 8. Completeness.
    const std::optional<Position> latest =
        parsed.lastMessage ? std::optional<Position>(positionOf(*parsed.lastMessage)) : std::nullopt;
    // More to come means a full page: with a limit of 50, 49 ids and hasMore fail. A last page
    // must reach the latest visible message, and may end after it when hidden messages follow. An
    // empty last page is right only if there is no visible message or the request cursor already
    // stands at or past the latest one.
    if (hasMore) {
        if (pageIds.size() != limit) fail();
    } else if (!pageIds.isEmpty()) {
        if (latest && *previous < *latest) fail();
    } else if (latest) {
        if (!cursorPosition || *cursorPosition < *latest) fail();
    }

    // 9. The next cursor points at the end of the page.
    std::optional<hs::DecodedCursor> next;
    if (const Json& nextJson = body.at("nextCursor"); !nextJson.is_null()) {
        if (!nextJson.is_string()) fail(codes::invalidCursor);
        next = hs::decodeCursor(hs::CursorKind::projection, formatting::toQString(nextJson), userId, epoch,
                                conversationId);
    }
    // An empty page must hand back the request's cursor unchanged, or null if there was none. A
    // page with ids needs a cursor even when hasMore is false, and it must name the page's last
    // id, not the latest message that may follow it.
    if (pageIds.isEmpty()) {
        const std::optional<QString> nextRaw = next ? std::optional<QString>(next->raw) : std::nullopt;
        if (hasMore || nextRaw != requestCursor) fail(codes::cursorMismatch);
    } else if (!next || Position{*next->createdAt, *next->messageId} != *previous) {
        fail(codes::cursorMismatch);
    }

    // From here nothing can break a rule any more, so the parts may be moved out of parsed and
    // messages. The payload is a copy of its own and does not depend on the caller's body.
    hs::detail::checkDepth(body);
    page.status = HistorySyncProjectionStatus::available;
    page.conversation = std::move(parsed.conversation);
    page.unreadCount = parsed.unreadCount;
    page.visibility = std::move(visibility);
    page.messages = std::move(messages);
    page.nextCursor = next ? std::optional<QString>(next->raw) : std::nullopt;
    page.hasMore = hasMore;
    page.payload = std::make_shared<const Json>(body);
    return page;
}

}  // namespace

// guarded runs the lambda at once, so capturing the arguments by reference is enough. Codes chosen
// by the parser pass through, and whatever the JSON library or the model classes throw comes out
// as invalid_payload.
HistorySyncProjection HistorySyncProjection::parse(const Json& body,
                                                   const QString& conversationId,
                                                   const std::optional<QString>& requestEpoch,
                                                   const QString& userId,
                                                   const std::optional<QString>& requestCursor,
                                                   int limit) {
    return hs::detail::guarded(
        [&] { return parseProjection(body, conversationId, requestEpoch, userId, requestCursor, limit); });
}

}  // namespace trivalo::conversations
