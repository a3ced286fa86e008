// The server epoch the history is bound to and the committed change-feed position.
#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/canonical_json.h"
#include "trivalo_local_history/value_rules.h"

#include <cstring>
#include <string>

namespace trivalo::history {

namespace {

// A conversation (?1) is proven at a change revision (?2) under an epoch (?3) when its newest feed
// observation saw that revision and is the import the visible state came from.
constexpr const char* kProjectionProof =
    "SELECT 1 FROM projection_feed_observations o "
    "JOIN conversation_visibility v ON v.conversation_id = o.conversation_id "
    "JOIN projection_imports i ON i.import_id = o.import_id "
    "WHERE o.conversation_id = ?1 AND o.observed_change_revision >= ?2 "
    "AND o.projection_revision = v.revision AND i.revision = o.projection_revision "
    "AND i.conversation_id = o.conversation_id AND i.server_epoch = ?3";

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

// Every table a synchronisation write fills; an unbound store must hold none of their rows, or data
// from an unknown server generation would be mixed with the new one.
constexpr const char* kSynchronisedTables[] = {
    "conversations",
    "messages",
    "revisions",
    "cursors",
    "deliveries",
    "projection_imports",
    "projection_cursors",
    "conversation_visibility",
    "projection_feed_observations",
    "history_feed_checkpoint",
    "history_reconciliation",
    "history_reconciliation_work",
};

// What the pages of a staged scan write before its last page: the record of pages never applied.
bool recordsUnappliedPages(const char* table) {
    // Rows in these two tables do not keep an epoch bound; releaseUnusedEpoch() deletes them
    // together with the binding.
    return std::strcmp(table, "projection_imports") == 0 || std::strcmp(table, "projection_cursors") == 0;
}

bool holdsRows(SqliteDatabase& db, const char* table) {
    // The table names are our own constants.
    const std::string sql = std::string("SELECT 1 FROM ") + table + " LIMIT 1";
    // One step answers the question, so the cost does not grow with the table.
    return db.prepare(sql.c_str()).step();
}

}  // namespace

// Opens no guard of its own: serverEpoch() adds one, and commitFeedCheckpoint() gets here through
// bindEpoch() inside its transaction. The stored text is checked again on each read, so a
// malformed epoch fails instead of being returned.
std::optional<QString> LocalHistoryStore::boundEpoch() {
    SqliteStatement row = _database->prepare("SELECT epoch FROM server_binding WHERE singleton = 1");
    if (!row.step()) return std::nullopt;
    const QString epoch = row.text(0);
    requireServerEpoch(epoch);
    return epoch;
}

// Ties the store to an epoch on first use and afterwards only confirms it: the same epoch returns
// without a write, another one fails. Call it before writing any synchronised row, because on an
// unbound store that row would itself make the binding fail.
void LocalHistoryStore::bindEpoch(const QString& epoch) {
    requireServerEpoch(epoch);
    if (const std::optional<QString> bound = boundEpoch()) {
        if (*bound != epoch) fail("server_epoch_mismatch");
        return;
    }
    for (const char* table : kSynchronisedTables) {
        if (holdsRows(*_database, table)) fail("projection_requires_empty_unbound_store");
    }
    _database->prepare("INSERT INTO server_binding (singleton, epoch, visibility_generation) VALUES (1, ?, 0)")
        .bind(1, epoch)
        .run();
}

// Undoes the binding as long as the store holds nothing beyond pages that were never applied. All
// tables are examined before the first delete, so one row in messages, for instance, leaves
// everything as it was.
void LocalHistoryStore::releaseUnusedEpoch() {
    for (const char* table : kSynchronisedTables) {
        if (!recordsUnappliedPages(table) && holdsRows(*_database, table)) return;
    }
    // These rows have to go along with the binding, since bindEpoch() refuses an unbound store
    // that still holds them.
    _database->execute("DELETE FROM projection_imports");
    _database->execute("DELETE FROM projection_cursors");
    _database->execute("DELETE FROM server_binding");
}

// The revision may not fall, and one revision has one cursor. From revision 12, a next of 11
// fails, 12 passes only with the same cursor, and 13 passes with any. Epochs are not compared
// here; commitFeedCheckpoint() does that itself.
void LocalHistoryStore::checkFeedProgress(const std::optional<HistoryFeedCheckpoint>& current,
                                          const HistoryFeedCheckpoint& next) {
    if (!current) return;
    if (next.revision() < current->revision()
        || (next.revision() == current->revision() && next.cursor() != current->cursor())) {
        fail("feed_checkpoint_regression");
    }
}

std::optional<HistoryFeedCheckpoint> LocalHistoryStore::readCheckpoint() {
    SqliteStatement row =
        _database->prepare("SELECT epoch, revision, cursor FROM history_feed_checkpoint WHERE singleton = 1");
    if (!row.step()) return std::nullopt;
    return HistoryFeedCheckpoint(row.text(0), row.integer(1), row.text(2));
}

std::optional<QString> LocalHistoryStore::serverEpoch() {
    return guard([this] { return boundEpoch(); });
}

std::optional<HistoryFeedCheckpoint> LocalHistoryStore::feedCheckpoint() {
    return guard([this] { return readCheckpoint(); });
}

// Answers which conversations already meet their required revision. For a requirement of 40, an
// observation at 42 can prove it and one at 39 cannot. Unproven conversations are simply missing
// from the result, which follows the map's order by id. Malformed ids or revisions fail before the
// database is read.
std::vector<QString> LocalHistoryStore::provenProjections(const std::map<QString, std::int64_t>& requiredProjections,
                                                         const QString& epoch) {
    for (const auto& [conversationId, revision] : requiredProjections) {
        requireIdentifier(conversationId);
        requireChangeRevision(revision);
    }
    return guard([&] {
        std::vector<QString> proven;
        SqliteStatement proof = _database->prepare(kProjectionProof);
        for (const auto& [conversationId, revision] : requiredProjections) {
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // reset comes first. On the first round it has nothing to undo.
            proof.reset();
            proof.bind(1, conversationId).bind(2, revision).bind(3, epoch);
            if (proof.step()) proven.push_back(conversationId);
        }
        return proven;
    });
}

// Moves the feed position from previous to next only if the store still stands at previous and
// every required projection is proven. Arguments are checked and the request's fingerprint is
// computed before the transaction starts. Sending an identical request again is answered with the
// stored position.
HistoryFeedCheckpoint LocalHistoryStore::commitFeedCheckpoint(
    const std::optional<HistoryFeedCheckpoint>& previous, const HistoryFeedCheckpoint& next,
    const std::map<QString, std::int64_t>& requiredProjections) {
    Json required = Json::object();
    for (const auto& [conversationId, revision] : requiredProjections) {
        requireIdentifier(conversationId);
        requireChangeRevision(revision);
        required[conversationId.toStdString()] = revision;
    }
    // A commit moves within one epoch; only a commit without a previous position may introduce an
    // epoch, and bindEpoch() still has to accept it.
    if (previous && previous->epoch() != next.epoch()) fail("server_epoch_mismatch");
    // Covers the owner, both positions and the required revisions, so two requests that lead to
    // the same next position but differ in any of these are told apart.
    Json commit = Json::object();
    commit["v"] = 1;
    commit["environmentId"] = _owner.environmentId().toStdString();
    commit["userId"] = _owner.userId().toStdString();
    commit["deviceId"] = _owner.deviceId().toStdString();
    commit["previous"] = previous ? previous->toJson() : Json(nullptr);
    commit["next"] = next.toJson();
    commit["requiredProjections"] = required;
    const QString fingerprint = canonicalFingerprint(commit);

    return guard([&] {
        return transaction([&]() -> HistoryFeedCheckpoint {
            // Tested before anything else, so an active reconciliation also turns away a replay.
            if (_database->prepare("SELECT 1 FROM history_reconciliation LIMIT 1").step()) fail("reconciliation_active");
            // Has to come before the checkpoint is inserted: history_feed_checkpoint is among the
            // tables that must be empty when an epoch is first bound.
            bindEpoch(next.epoch());

            std::optional<HistoryFeedCheckpoint> current;
            QString storedFingerprint;
            {
                // The enclosing block ends this read before the table is rewritten below; the
                // values needed later are copied out of the row.
                SqliteStatement stored = _database->prepare(
                    "SELECT epoch, revision, cursor, fingerprint FROM history_feed_checkpoint WHERE singleton = 1");
                if (stored.step()) {
                    current.emplace(stored.text(0), stored.integer(1), stored.text(2));
                    storedFingerprint = stored.text(3);
                }
            }
            // After a commit from revision 5 to 8, a retry still names 5 as previous while the
            // store is at 8. It passes because next and the fingerprint both match. The same retry
            // with other required projections has another fingerprint and is a conflict. For a
            // first commit, current and previous are both empty and so compare equal.
            const bool replay = current && *current == next && storedFingerprint == fingerprint;
            if (!replay && current != previous) fail("feed_checkpoint_conflict");
            checkFeedProgress(current, next);

            // The proofs are checked again for a replay as well, and a single unproven
            // conversation fails the whole commit.
            SqliteStatement proof = _database->prepare(kProjectionProof);
            for (const auto& [conversationId, revision] : requiredProjections) {
                proof.reset();
                proof.bind(1, conversationId).bind(2, revision).bind(3, next.epoch());
                if (!proof.step()) fail("feed_projection_unproven");
            }
            if (replay) return *current;
            // The old row goes first, so the table holds a single position. The fingerprint is
            // stored beside it for recognising a later replay.
            _database->prepare("DELETE FROM history_feed_checkpoint").run();
            _database
                ->prepare("INSERT INTO history_feed_checkpoint (singleton, epoch, revision, cursor, fingerprint) "
                          "VALUES (1, ?, ?, ?, ?)")
                .bind(1, next.epoch())
                .bind(2, next.revision())
                .bind(3, next.cursor())
                .bind(4, fingerprint)
                .run();
            return next;
        });
    });
}

}  // namespace trivalo::history
