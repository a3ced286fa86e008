// Paged lists, newest first, and single reads. Nothing here writes.
#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/value_rules.h"

#include <QByteArray>

namespace trivalo::history {

namespace {

// Builds filtered SQL, turns rows into records and pages through lists by sort key. A page token
// holds the sort key of the last row delivered together with the list's binding from pageBinding.
// decodeToken accepts it only while that binding is unchanged, so a new visibility revision
// between two pages sends the caller back to the first page. storedConversation, storedMessage and
// readVisibility run without argument check, guard or visibility filter.
[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

void requireLimit(int limit) {
    if (limit < 1 || limit > 1000) fail("invalid_limit");
}

VersionedPayload payloadAt(const SqliteStatement& row, int column) {
    return VersionedPayload::fromText(row.utf8(column));
}

// A message is out of sight when it is hidden for the owner, its conversation is unavailable, or a
// clear boundary covers it (older, or the same millisecond with an id at or before the boundary's).
constexpr const char* kVisibleMessage =
    "NOT EXISTS (SELECT 1 FROM message_hidden h WHERE h.message_id = messages.id) "
    "AND NOT EXISTS (SELECT 1 FROM conversation_visibility v WHERE v.conversation_id = messages.conversation_id "
    "AND (v.available = 0 OR (v.clear_created_at IS NOT NULL AND (messages.created_at < v.clear_created_at "
    "OR (messages.created_at = v.clear_created_at AND messages.id <= v.clear_message_id)))))";

// messageFrom reads these by position, 0 to 6, so their order is fixed. The table keeps its full
// name because kVisibleMessage refers to messages without an alias.
constexpr const char* kMessageColumns =
    "SELECT messages.id, messages.conversation_id, messages.sender_id, messages.version, messages.created_at, "
    "messages.deleted, messages.payload FROM messages";

// The default for hiddenForMe fits queries that use kVisibleMessage, which leaves hidden rows out;
// storedMessage passes the real flag.
MessageRecord messageFrom(const SqliteStatement& row, bool hiddenForMe = false) {
    return MessageRecord(row.text(0), row.text(1), row.text(2), row.integer(3), row.integer(4), payloadAt(row, 6),
                         row.integer(5) == 1, hiddenForMe);
}

// binding is taken by value, so adding the sort key leaves the caller's array as it was. A binding
// of 8 elements gives a token of 10, the size decodeToken then insists on.
std::string tokenText(Json binding, std::int64_t orderValue, const QString& id) {
    binding.push_back(orderValue);
    binding.push_back(id.toStdString());
    const std::string json = binding.dump();
    return QByteArray(json.data(), static_cast<qsizetype>(json.size())).toBase64(QByteArray::Base64UrlEncoding).toStdString();
}

struct Continuation {
    std::int64_t orderValue;
    QString id;
};

// Each failure, from broken base64 to a JSON parse error, ends as the same invalid_page_token
// through the outer catch, so callers have a single case to handle.
Continuation decodeToken(const QString& token, const Json& binding) {
    try {
        if (token.size() > 4096) fail("invalid_page_token");
        const auto decoded = QByteArray::fromBase64Encoding(
            token.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        // Latin-1 and UTF-8 bytes agree only for ASCII, so the last comparison refuses any other
        // character, including those that toLatin1 would replace.
        if (!decoded || token.contains(QChar(0)) || token.toLatin1() != token.toUtf8()) fail("invalid_page_token");
        const Json parsed = Json::parse(decoded.decoded.toStdString());
        if (!parsed.is_array() || parsed.size() != binding.size() + 2) fail("invalid_page_token");
        for (std::size_t i = 0; i < binding.size(); ++i) {
            if (parsed[i] != binding[i]) fail("invalid_page_token");
        }
        const Json& order = parsed[binding.size()];
        const Json& id = parsed[binding.size() + 1];
        if (!order.is_number_integer() || !id.is_string()) fail("invalid_page_token");
        const std::int64_t orderValue = order.get<std::int64_t>();
        // A JSON number above the signed 64-bit range turns negative in the conversion and is
        // caught by the lower bound.
        if (orderValue < 0 || orderValue > kMaxTimeMs) fail("invalid_page_token");
        const QString lastId = QString::fromStdString(id.get<std::string>());
        if (!isIdentifier(lastId)) fail("invalid_page_token");
        return {orderValue, lastId};
    } catch (...) {
        throw HistoryException(QStringLiteral("invalid_page_token"));
    }
}

}  // namespace

// Describes the list a token belongs to. With revision 5 a message list gives [2, environment,
// user, device, "messages", id, false, 5]; once the revision is 6 the last element differs and
// tokens made earlier are refused. The order of elements is part of the token format, since
// decodeToken compares index by index.
Json LocalHistoryStore::pageBinding(const char* table, const std::optional<QString>& conversationId,
                                    bool includeDeleted) {
    std::optional<std::int64_t> revision;
    if (conversationId) {
        SqliteStatement row = _database->prepare("SELECT revision FROM conversation_visibility WHERE conversation_id = ?");
        row.bind(1, *conversationId);
        if (row.step()) revision = row.integer(0);
    } else {
        // A list of conversations spans many rooms, so it is tied to the generation instead; a
        // value of 0 counts as none.
        SqliteStatement row = _database->prepare(
            "SELECT visibility_generation AS revision FROM server_binding WHERE visibility_generation > 0");
        if (row.step()) revision = row.integer(0);
    }
    Json binding = Json::array();
    // Tells the two shapes apart: 2 when a revision follows at the end, 1 when not.
    binding.push_back(revision ? 2 : 1);
    binding.push_back(_owner.environmentId().toStdString());
    binding.push_back(_owner.userId().toStdString());
    binding.push_back(_owner.deviceId().toStdString());
    binding.push_back(table);
    binding.push_back(conversationId ? Json(conversationId->toStdString()) : Json(nullptr));
    binding.push_back(includeDeleted);
    if (revision) binding.push_back(*revision);
    return binding;
}

namespace {

// The conversations a list shows, with what decides whether each belongs in the inbox.
std::string listedConversationsSql(bool includeDeleted) {
    // The text ends inside the WHERE clause, so callers can append AND conditions and an ORDER BY.
    // The LEFT JOIN keeps conversations that have no visibility row. has_local_message_history is
    // also true when a clear boundary exists but no message is stored.
    std::string sql =
        "SELECT conversations.id, conversations.version, conversations.updated_at, conversations.deleted, "
        "conversations.payload, (v.clear_message_id IS NOT NULL OR EXISTS (SELECT 1 FROM messages m "
        "WHERE m.conversation_id = conversations.id)) AS has_local_message_history, v.payload AS "
        "visibility_payload FROM conversations LEFT JOIN conversation_visibility v ON v.conversation_id = "
        "conversations.id WHERE ";
    if (!includeDeleted) sql += "conversations.deleted = 0 AND ";
    sql += "NOT EXISTS (SELECT 1 FROM conversation_visibility x WHERE x.conversation_id = conversations.id "
           "AND (x.available = 0 OR x.removed = 1))";
    return sql;
}

ConversationRecord listedConversationAt(SqliteStatement& rows) {
    std::optional<VersionedPayload> visibility;
    // Column 6 is NULL both when there is no visibility row and when that row has no payload.
    if (!rows.isNull(6)) visibility = payloadAt(rows, 6);
    return ConversationRecord(rows.text(0), rows.integer(1), rows.integer(2), payloadAt(rows, 4), rows.integer(3) == 1,
                              rows.integer(5) != 0, std::move(visibility));
}

}  // namespace

// Pages by sort key and not by offset, so rows added at the top between two calls do not shift the
// next page.
HistoryPage<ConversationRecord> LocalHistoryStore::conversations(bool includeDeleted, int limit,
                                                                 const std::optional<QString>& pageToken) {
    requireLimit(limit);
    return guard([&] {
        const Json binding = pageBinding("conversations", std::nullopt, includeDeleted);
        std::optional<Continuation> after;
        if (pageToken) after = decodeToken(*pageToken, binding);

        std::string sql = listedConversationsSql(includeDeleted);
        if (after) {
            // After a last row at time 1000 with id "c5", the next page takes rows older than 1000
            // and those at 1000 with an id below "c5". This has to mirror the ORDER BY, or rows
            // with equal times would be repeated or lost.
            sql += " AND (conversations.updated_at < ?1 OR (conversations.updated_at = ?1 AND conversations.id < ?2))";
        }
        sql += " ORDER BY conversations.updated_at DESC, conversations.id DESC LIMIT ?3";
        SqliteStatement rows = _database->prepare(sql.c_str());
        if (after) rows.bind(1, after->orderValue).bind(2, after->id);
        // One row beyond the limit shows whether another page exists: for a limit of 50, 51 are
        // asked for, and the 51st only sets more.
        rows.bind(3, static_cast<std::int64_t>(limit) + 1);

        HistoryPage<ConversationRecord> page;
        bool more = false;
        while (rows.step()) {
            if (static_cast<int>(page.items.size()) == limit) {
                more = true;
                break;
            }
            page.items.push_back(listedConversationAt(rows));
        }
        if (more) {
            // more is set only once limit items are in the page, and limit is at least 1, so
            // back() exists. The token names this last delivered row; naming the extra one would
            // skip it.
            const ConversationRecord& last = page.items.back();
            page.nextPageToken = QString::fromStdString(tokenText(binding, last.updatedAtMs(), last.id()));
        }
        return page;
    });
}

// Produces text only; the caller binds ?3 and ?4 in both forms, and ?1 and ?2 just when continued
// is true. First and later pages share the filter and the order, so they walk the same list.
std::string messagePageStatement(bool includeDeleted, bool continued) {
    std::string sql = std::string(kMessageColumns) + " WHERE ";
    if (!includeDeleted) sql += "messages.deleted = 0 AND ";
    sql += kVisibleMessage;
    sql += " AND messages.conversation_id = ?4";
    if (continued) sql += " AND (messages.created_at < ?1 OR (messages.created_at = ?1 AND messages.id < ?2))";
    sql += " ORDER BY messages.created_at DESC, messages.id DESC LIMIT ?3";
    return sql;
}

HistoryPage<MessageRecord> LocalHistoryStore::messages(const QString& conversationId, bool includeDeleted, int limit,
                                                       const std::optional<QString>& pageToken) {
    requireIdentifier(conversationId);
    requireLimit(limit);
    return guard([&] {
        // Tied to this conversation's own revision, so a change in another room does not
        // invalidate the token.
        const Json binding = pageBinding("messages", conversationId, includeDeleted);
        std::optional<Continuation> after;
        if (pageToken) after = decodeToken(*pageToken, binding);

        const std::string sql = messagePageStatement(includeDeleted, after.has_value());
        SqliteStatement rows = _database->prepare(sql.c_str());
        if (after) rows.bind(1, after->orderValue).bind(2, after->id);
        rows.bind(3, static_cast<std::int64_t>(limit) + 1).bind(4, conversationId);

        HistoryPage<MessageRecord> page;
        bool more = false;
        while (rows.step()) {
            if (static_cast<int>(page.items.size()) == limit) {
                more = true;
                break;
            }
            page.items.push_back(messageFrom(rows));
        }
        if (more) {
            const MessageRecord& last = page.items.back();
            page.nextPageToken = QString::fromStdString(tokenText(binding, last.createdAtMs(), last.id()));
        }
        return page;
    });
}

// Applies the list's own rules to one id, so a deleted, unavailable or removed conversation gives
// nullopt, just like an unknown id.
std::optional<ConversationRecord> LocalHistoryStore::listedConversation(const QString& conversationId) {
    requireIdentifier(conversationId);
    return guard([&]() -> std::optional<ConversationRecord> {
        const std::string sql = listedConversationsSql(false) + " AND conversations.id = ?1";
        SqliteStatement rows = _database->prepare(sql.c_str());
        rows.bind(1, conversationId);
        if (!rows.step()) return std::nullopt;
        return listedConversationAt(rows);
    });
}

// Looser than listedConversation: only an unavailable conversation is held back. A deleted one is
// returned with its flag set, and removed is not considered. The record is built without a history
// flag or visibility payload.
std::optional<ConversationRecord> LocalHistoryStore::getConversation(const QString& conversationId) {
    requireIdentifier(conversationId);
    return guard([&]() -> std::optional<ConversationRecord> {
        SqliteStatement row = _database->prepare(
            "SELECT id, version, updated_at, deleted, payload FROM conversations WHERE id = ? AND NOT EXISTS "
            "(SELECT 1 FROM conversation_visibility v WHERE v.conversation_id = conversations.id AND v.available = 0)");
        row.bind(1, conversationId);
        if (!row.step()) return std::nullopt;
        return ConversationRecord(row.text(0), row.integer(1), row.integer(2), payloadAt(row, 4), row.integer(3) == 1);
    });
}

// Uses the visibility filter of the lists but not their deleted test, so a deleted message is
// returned with its flag set.
std::optional<MessageRecord> LocalHistoryStore::getMessage(const QString& messageId) {
    requireIdentifier(messageId);
    return guard([&]() -> std::optional<MessageRecord> {
        const std::string sql = std::string(kMessageColumns) + " WHERE messages.id = ? AND " + kVisibleMessage;
        SqliteStatement row = _database->prepare(sql.c_str());
        row.bind(1, messageId);
        if (!row.step()) return std::nullopt;
        return messageFrom(row);
    });
}

// Reads a page of one, so argument checks, filter and order are those of messages; nullopt means
// no message passed them.
std::optional<MessageRecord> LocalHistoryStore::latestMessage(const QString& conversationId, bool includeDeleted) {
    HistoryPage<MessageRecord> page = messages(conversationId, includeDeleted, 1);
    if (page.items.empty()) return std::nullopt;
    return std::move(page.items.front());
}

std::optional<ConversationVisibility> LocalHistoryStore::readVisibility(const QString& conversationId) {
    SqliteStatement row = _database->prepare(
        "SELECT conversation_id, revision, available, removed, clear_created_at, clear_message_id, payload "
        "FROM conversation_visibility WHERE conversation_id = ?");
    row.bind(1, conversationId);
    if (!row.step()) return std::nullopt;
    std::optional<ClearBoundary> boundary;
    // clear_created_at alone decides whether a boundary exists, as it does in kVisibleMessage; the
    // message id is read along with it.
    if (!row.isNull(4)) boundary.emplace(row.integer(4), row.text(5));
    std::optional<VersionedPayload> payload;
    if (!row.isNull(6)) payload = payloadAt(row, 6);
    return ConversationVisibility(row.text(0), row.integer(1), row.integer(2) == 1, row.integer(3) == 1,
                                  std::move(boundary), std::move(payload));
}

std::optional<ConversationVisibility> LocalHistoryStore::getVisibility(const QString& conversationId) {
    requireIdentifier(conversationId);
    return guard([&] { return readVisibility(conversationId); });
}

std::optional<QString> LocalHistoryStore::cursorFor(const QString& streamId) {
    requireIdentifier(streamId);
    return guard([&]() -> std::optional<QString> {
        SqliteStatement row = _database->prepare("SELECT value FROM cursors WHERE stream_id = ?");
        row.bind(1, streamId);
        if (!row.step()) return std::nullopt;
        return row.text(0);
    });
}

// Unlike getConversation, this also finds a conversation marked unavailable.
std::optional<ConversationRecord> LocalHistoryStore::storedConversation(const QString& conversationId) {
    SqliteStatement row =
        _database->prepare("SELECT id, version, updated_at, deleted, payload FROM conversations WHERE id = ?");
    row.bind(1, conversationId);
    if (!row.step()) return std::nullopt;
    return ConversationRecord(row.text(0), row.integer(1), row.integer(2), payloadAt(row, 4), row.integer(3) == 1);
}

// Finds hidden and cleared messages too; of these two states, only the hidden one is marked in the
// record.
std::optional<MessageRecord> LocalHistoryStore::storedMessage(const QString& messageId) {
    // The hidden flag is an extra column after the message's own seven.
    SqliteStatement row = _database->prepare(
        "SELECT messages.id, messages.conversation_id, messages.sender_id, messages.version, messages.created_at, "
        "messages.deleted, messages.payload, EXISTS (SELECT 1 FROM message_hidden h WHERE h.message_id = "
        "messages.id) FROM messages WHERE messages.id = ?");
    row.bind(1, messageId);
    if (!row.step()) return std::nullopt;
    return messageFrom(row, row.integer(7) != 0);
}

}  // namespace trivalo::history
