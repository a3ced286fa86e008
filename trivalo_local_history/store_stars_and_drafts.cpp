// Starred messages and composer drafts: kept on this computer only, and dropped with whatever the
// server says the user can no longer see.
#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/value_rules.h"

namespace trivalo::history {

namespace {

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

// Throws before any SQL runs. An empty senderId is accepted here. With messageId empty and
// clientId "c1" the message id check is skipped.
void validateStar(const StarReference& star) {
    requireIdentifier(star.conversationId);
    // A star needs a server id or a client id; a reference with neither fails on the message id.
    if (!star.messageId.isEmpty() || star.clientId.isEmpty()) requireIdentifier(star.messageId);
    if (!star.clientId.isEmpty()) requireIdentifier(star.clientId);
    if (!star.senderId.isEmpty()) requireIdentifier(star.senderId);
    requireTime(star.createdAtMs);
}

}  // namespace

// Adding a star is a delete followed by an insert, so starring the same message twice leaves one
// row. The deletes come before the refusal checks, so a refused star depends on the enclosing
// transaction to bring the earlier row back.
void LocalHistoryStore::setStar(const StarReference& star, bool starred) {
    validateStar(star);
    guard([&] {
        transaction([&] {
            SqliteDatabase& db = *_database;
            // Without this test an empty id would match the conversation's other stars that were
            // stored with an empty message id.
            if (!star.messageId.isEmpty()) {
                db.prepare("DELETE FROM starred_messages WHERE conversation_id = ? AND message_id = ?")
                    .bind(1, star.conversationId)
                    .bind(2, star.messageId)
                    .run();
            }
            // A star saved with only client id "c1" and set again with message id "m9", "c1" and
            // the same sender is missed by the first delete and removed by this one. The sender is
            // part of the match, so an equal client id from another sender keeps its star.
            if (!star.clientId.isEmpty()) {
                db.prepare("DELETE FROM starred_messages WHERE conversation_id = ? AND client_id = ? AND sender_id = ?")
                    .bind(1, star.conversationId)
                    .bind(2, star.clientId)
                    .bind(3, star.senderId)
                    .run();
            }
            // Leaves only the inner lambda. Removing a star skips the checks below, so it also
            // works in a conversation that is deleted or no longer available.
            if (!starred) return;

            // Only a row marked deleted refuses the star; a conversation with no row here passes.
            if (db.prepare("SELECT 1 FROM conversations WHERE id = ? AND deleted = 1").bind(1, star.conversationId).step()) {
                fail("star_unavailable");
            }
            {
                SqliteStatement visibility = db.prepare(
                    "SELECT available, removed, clear_created_at, clear_message_id FROM conversation_visibility "
                    "WHERE conversation_id = ?");
                visibility.bind(1, star.conversationId);
                // No visibility row means no restriction.
                if (visibility.step()) {
                    if (visibility.integer(0) == 0 || visibility.integer(1) == 1) fail("star_unavailable");
                    if (!visibility.isNull(2)) {
                        const std::int64_t boundaryTime = visibility.integer(2);
                        const QString boundaryId = visibility.text(3);
                        // The clear boundary is inclusive and ordered by time, then by id as plain
                        // text. With a boundary of time 1000 and id "m5", a star at 999 is refused
                        // whatever its id; at 1000, "m5" and "m10" are refused and "m6" passes. An
                        // empty message id sorts first, so a star with only a client id is refused
                        // at exactly the boundary time.
                        if (star.createdAtMs < boundaryTime
                            || (star.createdAtMs == boundaryTime
                                && QStringView(star.messageId).compare(QStringView(boundaryId)) <= 0)) {
                            fail("star_unavailable");
                        }
                    }
                }
            }
            if (!star.messageId.isEmpty()) {
                SqliteStatement message = db.prepare(
                    "SELECT conversation_id, sender_id, deleted, "
                    "EXISTS (SELECT 1 FROM message_hidden WHERE message_id = messages.id) "
                    "FROM messages WHERE id = ?");
                message.bind(1, star.messageId);
                // A message that is not stored locally passes, because there is nothing to
                // contradict the reference. A stored one must agree on conversation and sender, so
                // an empty senderId fails against a row that names a sender.
                if (message.step()
                    && (message.text(0) != star.conversationId || message.text(1) != star.senderId
                        || message.integer(2) != 0 || message.integer(3) != 0)) {
                    fail("star_unavailable");
                }
            }
            db.prepare("INSERT INTO starred_messages (conversation_id, message_id, client_id, sender_id, created_at) "
                       "VALUES (?, ?, ?, ?, ?)")
                .bind(1, star.conversationId)
                .bind(2, star.messageId)
                .bind(3, star.clientId)
                .bind(4, star.senderId)
                .bind(5, star.createdAtMs)
                .run();
        });
    });
}

void LocalHistoryStore::clearStars(const QString& conversationId) {
    requireIdentifier(conversationId);
    guard([&] {
        _database->prepare("DELETE FROM starred_messages WHERE conversation_id = ?").bind(1, conversationId).run();
    });
}

std::vector<StarReference> LocalHistoryStore::readStars() {
    return guard([this] {
        std::vector<StarReference> stars;
        // Stars with an empty message id come first within their conversation, and their order
        // among themselves is not defined.
        SqliteStatement rows = _database->prepare(
            "SELECT conversation_id, message_id, client_id, sender_id, created_at FROM starred_messages "
            "ORDER BY conversation_id, message_id");
        while (rows.step()) {
            stars.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3), rows.integer(4)});
        }
        return stars;
    });
}

// Empty text deletes the draft, and that path skips the availability test, so a draft can still be
// removed from a deleted conversation. Text made only of spaces is not empty and is stored.
void LocalHistoryStore::writeConversationDraft(const QString& conversationId, const QString& text) {
    requireIdentifier(conversationId);
    guard([&] {
        if (text.isEmpty()) {
            _database->prepare("DELETE FROM conversation_drafts WHERE conversation_id = ?").bind(1, conversationId).run();
            return;
        }
        // The draft table has no dependent rows, so replacing a draft row loses nothing.
        _database
            ->prepare("INSERT OR REPLACE INTO conversation_drafts (conversation_id, draft_text) SELECT ?1, ?2 "
                      "WHERE NOT EXISTS (SELECT 1 FROM conversations WHERE id = ?1 AND deleted = 1) "
                      "AND NOT EXISTS (SELECT 1 FROM conversation_visibility WHERE conversation_id = ?1 "
                      "AND (available = 0 OR removed = 1))")
            .bind(1, conversationId)
            .bind(2, text)
            .run();
        // The SELECT yields no row for a deleted or unavailable conversation, so a count of zero
        // is how the refusal shows. Read the count straight after the insert, since another write
        // on this connection would replace it.
        if (_database->changes() == 0) fail("conversation_unavailable");
    });
}

std::map<QString, QString> LocalHistoryStore::readConversationDrafts() {
    return guard([this] {
        std::map<QString, QString> drafts;
        // No ORDER BY is needed, as the map sorts by conversation id.
        SqliteStatement rows = _database->prepare("SELECT conversation_id, draft_text FROM conversation_drafts");
        while (rows.step()) drafts.emplace(rows.text(0), rows.text(1));
        return drafts;
    });
}

}  // namespace trivalo::history
