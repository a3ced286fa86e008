// The server epoch the history is bound to and the committed change-feed position.
#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/canonical_json.h"
#include "trivalo_local_history/value_rules.h"

namespace trivalo::history {

namespace {

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

// Every table a synchronisation write fills; an unbound store must hold none of their rows, or data
// from an unknown server generation would be mixed with the new one.
constexpr const char* kUnboundEmptyChecks[] = {
    "SELECT 1 FROM conversations LIMIT 1",
    "SELECT 1 FROM messages LIMIT 1",
    "SELECT 1 FROM revisions LIMIT 1",
    "SELECT 1 FROM cursors LIMIT 1",
    "SELECT 1 FROM deliveries LIMIT 1",
    "SELECT 1 FROM projection_imports LIMIT 1",
    "SELECT 1 FROM projection_cursors LIMIT 1",
    "SELECT 1 FROM conversation_visibility LIMIT 1",
    "SELECT 1 FROM projection_feed_observations LIMIT 1",
    "SELECT 1 FROM history_feed_checkpoint LIMIT 1",
    "SELECT 1 FROM history_reconciliation LIMIT 1",
    "SELECT 1 FROM history_reconciliation_work LIMIT 1",
};

}  // namespace

std::optional<QString> LocalHistoryStore::boundEpoch() {
    SqliteStatement row = _database->prepare("SELECT epoch FROM server_binding WHERE singleton = 1");
    if (!row.step()) return std::nullopt;
    const QString epoch = row.text(0);
    requireServerEpoch(epoch);
    return epoch;
}

void LocalHistoryStore::bindEpoch(const QString& epoch) {
    requireServerEpoch(epoch);
    if (const std::optional<QString> bound = boundEpoch()) {
        if (*bound != epoch) fail("server_epoch_mismatch");
        return;
    }
    for (const char* check : kUnboundEmptyChecks) {
        if (_database->prepare(check).step()) fail("projection_requires_empty_unbound_store");
    }
    _database->prepare("INSERT INTO server_binding (singleton, epoch, visibility_generation) VALUES (1, ?, 0)")
        .bind(1, epoch)
        .run();
}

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

HistoryFeedCheckpoint LocalHistoryStore::commitFeedCheckpoint(
    const std::optional<HistoryFeedCheckpoint>& previous, const HistoryFeedCheckpoint& next,
    const std::map<QString, std::int64_t>& requiredProjections) {
    Json required = Json::object();
    for (const auto& [conversationId, revision] : requiredProjections) {
        requireIdentifier(conversationId);
        requireChangeRevision(revision);
        required[conversationId.toStdString()] = revision;
    }
    if (previous && previous->epoch() != next.epoch()) fail("server_epoch_mismatch");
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
            if (_database->prepare("SELECT 1 FROM history_reconciliation LIMIT 1").step()) fail("reconciliation_active");
            bindEpoch(next.epoch());

            std::optional<HistoryFeedCheckpoint> current;
            QString storedFingerprint;
            {
                SqliteStatement stored = _database->prepare(
                    "SELECT epoch, revision, cursor, fingerprint FROM history_feed_checkpoint WHERE singleton = 1");
                if (stored.step()) {
                    current.emplace(stored.text(0), stored.integer(1), stored.text(2));
                    storedFingerprint = stored.text(3);
                }
            }
            const bool replay = current && *current == next && storedFingerprint == fingerprint;
            if (!replay && current != previous) fail("feed_checkpoint_conflict");
            checkFeedProgress(current, next);

            SqliteStatement proof = _database->prepare(
                "SELECT 1 FROM projection_feed_observations o "
                "JOIN conversation_visibility v ON v.conversation_id = o.conversation_id "
                "JOIN projection_imports i ON i.import_id = o.import_id "
                "WHERE o.conversation_id = ?1 AND o.observed_change_revision >= ?2 "
                "AND o.projection_revision = v.revision AND i.revision = o.projection_revision "
                "AND i.conversation_id = o.conversation_id AND i.server_epoch = ?3");
            for (const auto& [conversationId, revision] : requiredProjections) {
                proof.reset();
                proof.bind(1, conversationId).bind(2, revision).bind(3, next.epoch());
                if (!proof.step()) fail("feed_projection_unproven");
            }
            if (replay) return *current;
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
