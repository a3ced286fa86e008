/*
 * Holds the SQLite definitions of the history store as one ordered list, each tagged with the
 * schema version that introduced it. The list is built on the first call of historySchemaObjects()
 * and shared from then on; schemaObjectsOfVersion() copies out the part that a given version
 * contains. normalizedDefinition() works on any definition text and reduces it to a form in which
 * spacing and letter case no longer matter, so two definitions can be compared. Nothing here opens
 * a database or runs a statement.
 */
#include "trivalo_local_history/history_schema.h"

#include <QStringList>

namespace trivalo::history {

namespace {

// Column definitions and table constraints share one list, and SQLite wants the constraints after
// the columns. The "cursors" entry, for example, becomes "CREATE TABLE cursors (stream_id TEXT
// PRIMARY KEY, value TEXT NOT NULL)".
SchemaObject table(const char* name, int since, const QStringList& columns) {
    const QString n = QString::fromLatin1(name);
    // The two-argument arg() fills both places in one pass, so a percent sign followed by a digit
    // inside a column definition would not be taken for a placeholder, as it could be with chained
    // calls.
    return {n, since, QStringLiteral("CREATE TABLE %1 (%2)").arg(n, columns.join(QStringLiteral(", ")))};
}

// Takes the whole statement, so the index name is written twice and both spellings have to be kept
// equal by hand.
SchemaObject index(const char* name, int since, const char* statement) {
    return {QString::fromLatin1(name), since, QString::fromLatin1(statement)};
}

// The entries are in ascending version order, with a referenced table before the tables that refer
// to it and an index after its table, so the statements can be run from top to bottom. Each object
// has a single definition, whatever version is asked for. Editing an entry therefore also changes
// what schemaObjectsOfVersion() reports for older versions, while a new entry with a higher number
// leaves those untouched.
std::vector<SchemaObject> buildObjects() {
    // Shared by the three projection_stage tables. A staged row needs its work item to exist
    // first, and the pair it refers to is the primary key of history_reconciliation_work. Deleting
    // a plan removes its work items, and through them the staged scans, messages and revisions.
    // SQLite applies this only on connections that have foreign keys switched on.
    const QString workItem = QStringLiteral(
        "FOREIGN KEY(plan_id, conversation_id) REFERENCES history_reconciliation_work(plan_id, conversation_id) "
        "ON DELETE CASCADE");
    // A "singleton" key limited to 1 allows at most one row. A CHECK that evaluates to NULL passes
    // in SQLite, so "broad_revision >= 0" still admits a missing value; where nullable columns
    // belong together, IS NULL tests tie them. A work item at step 0 must have no cursor, import
    // or observation and be incomplete; at step 2 it needs its terminal import, its terminal
    // revision and min_observed, plus next_cursor unless complete. length() counts characters on
    // TEXT, so payload and confirmation are cast to BLOB to limit them to 65536 bytes.
    return {
        table("owner_scope", 1,
              {"singleton INTEGER PRIMARY KEY CHECK(singleton = 1)", "environment_id TEXT NOT NULL",
               "user_id TEXT NOT NULL", "device_id TEXT NOT NULL"}),
        table("conversations", 1,
              {"id TEXT PRIMARY KEY", "version INTEGER NOT NULL", "updated_at INTEGER NOT NULL",
               "deleted INTEGER NOT NULL CHECK(deleted IN (0,1))", "payload TEXT NOT NULL"}),
        index("conversations_page", 1, "CREATE INDEX conversations_page ON conversations(updated_at DESC, id DESC)"),
        table("messages", 1,
              {"id TEXT PRIMARY KEY", "conversation_id TEXT NOT NULL REFERENCES conversations(id)",
               "sender_id TEXT NOT NULL", "version INTEGER NOT NULL", "created_at INTEGER NOT NULL",
               "deleted INTEGER NOT NULL CHECK(deleted IN (0,1))", "payload TEXT NOT NULL"}),
        index("messages_page", 1,
              "CREATE INDEX messages_page ON messages(conversation_id, created_at DESC, id DESC)"),
        table("revisions", 1,
              {"kind TEXT NOT NULL", "id TEXT NOT NULL", "version INTEGER NOT NULL", "fingerprint TEXT NOT NULL",
               "PRIMARY KEY(kind, id, version)"}),
        table("cursors", 1, {"stream_id TEXT PRIMARY KEY", "value TEXT NOT NULL"}),
        table("deliveries", 1,
              {"sequence INTEGER PRIMARY KEY AUTOINCREMENT", "envelope_id TEXT NOT NULL UNIQUE",
               "fingerprint TEXT NOT NULL", "ack_pending INTEGER NOT NULL CHECK(ack_pending IN (0,1))"}),
        index("pending_ack", 1, "CREATE INDEX pending_ack ON deliveries(ack_pending, sequence)"),
        table("server_binding", 2,
              {"singleton INTEGER PRIMARY KEY CHECK(singleton = 1)", "epoch TEXT NOT NULL",
               "visibility_generation INTEGER NOT NULL DEFAULT 0"}),
        table("projection_imports", 2,
              {"import_id TEXT PRIMARY KEY", "conversation_id TEXT NOT NULL", "server_epoch TEXT NOT NULL",
               "revision INTEGER NOT NULL CHECK(revision > 0)", "fingerprint TEXT NOT NULL"}),
        table("projection_cursors", 2,
              {"conversation_id TEXT NOT NULL", "stream_id TEXT NOT NULL", "value TEXT",
               "revision INTEGER NOT NULL CHECK(revision > 0)", "PRIMARY KEY(conversation_id, stream_id)"}),
        table("conversation_visibility", 2,
              {"conversation_id TEXT PRIMARY KEY", "revision INTEGER NOT NULL CHECK(revision > 0)",
               "available INTEGER NOT NULL CHECK(available IN (0,1))",
               "removed INTEGER NOT NULL CHECK(removed IN (0,1))", "clear_created_at INTEGER",
               "clear_message_id TEXT", "payload TEXT",
               "CHECK((clear_created_at IS NULL AND clear_message_id IS NULL) OR (clear_created_at IS NOT NULL "
               "AND clear_message_id IS NOT NULL))",
               "CHECK(available = 0 OR payload IS NOT NULL)"}),
        table("projection_feed_observations", 3,
              {"conversation_id TEXT PRIMARY KEY REFERENCES conversation_visibility(conversation_id)",
               "projection_revision INTEGER NOT NULL CHECK(projection_revision > 0)",
               "observed_change_revision INTEGER NOT NULL CHECK(observed_change_revision >= 0)",
               "import_id TEXT NOT NULL REFERENCES projection_imports(import_id)"}),
        table("history_feed_checkpoint", 3,
              {"singleton INTEGER PRIMARY KEY CHECK(singleton = 1)", "epoch TEXT NOT NULL",
               "revision INTEGER NOT NULL CHECK(revision >= 0)", "cursor TEXT NOT NULL",
               "fingerprint TEXT NOT NULL"}),
        table("history_reconciliation", 4,
              {"singleton INTEGER PRIMARY KEY CHECK(singleton = 1)", "plan_id TEXT NOT NULL UNIQUE",
               "stream_id TEXT NOT NULL", "previous_epoch TEXT", "previous_revision INTEGER",
               "previous_cursor TEXT", "next_epoch TEXT NOT NULL",
               "next_revision INTEGER NOT NULL CHECK(next_revision >= 0)", "next_cursor TEXT NOT NULL",
               "feed_has_more INTEGER NOT NULL CHECK(feed_has_more IN (0,1))",
               "broad_revision INTEGER CHECK(broad_revision >= 0)",
               "max_conversations INTEGER NOT NULL CHECK(max_conversations BETWEEN 1 AND 10000)",
               "catalog_cursor TEXT", "catalog_step INTEGER NOT NULL CHECK(catalog_step >= 0)",
               "catalog_complete INTEGER NOT NULL CHECK(catalog_complete IN (0,1))", "fingerprint TEXT NOT NULL",
               "CHECK((previous_epoch IS NULL AND previous_revision IS NULL AND previous_cursor IS NULL) OR "
               "(previous_epoch IS NOT NULL AND previous_revision IS NOT NULL AND previous_revision >= 0 AND "
               "previous_cursor IS NOT NULL))",
               "CHECK(broad_revision IS NULL OR broad_revision <= next_revision)"}),
        table("history_reconciliation_work", 4,
              {"plan_id TEXT NOT NULL REFERENCES history_reconciliation(plan_id) ON DELETE CASCADE",
               "conversation_id TEXT NOT NULL", "required_revision INTEGER NOT NULL CHECK(required_revision >= 0)",
               "step INTEGER NOT NULL CHECK(step >= 0)", "next_cursor TEXT",
               "complete INTEGER NOT NULL CHECK(complete IN (0,1))",
               "min_observed INTEGER CHECK(min_observed >= 0)",
               "terminal_import_id TEXT REFERENCES projection_imports(import_id)", "terminal_revision INTEGER",
               "PRIMARY KEY(plan_id, conversation_id)",
               "CHECK((step = 0 AND next_cursor IS NULL AND complete = 0 AND min_observed IS NULL AND "
               "terminal_import_id IS NULL AND terminal_revision IS NULL) OR (step > 0 AND min_observed IS NOT "
               "NULL AND terminal_import_id IS NOT NULL AND terminal_revision IS NOT NULL AND terminal_revision > "
               "0))",
               "CHECK(complete = 1 OR step = 0 OR next_cursor IS NOT NULL)"}),
        table("message_hidden", 5, {"message_id TEXT PRIMARY KEY REFERENCES messages(id)"}),
        table("projection_stage_scans", 6,
              {"plan_id TEXT NOT NULL", "conversation_id TEXT NOT NULL", "PRIMARY KEY(plan_id, conversation_id)",
               workItem}),
        table("projection_stage_messages", 6,
              {"plan_id TEXT NOT NULL", "conversation_id TEXT NOT NULL", "message_id TEXT NOT NULL",
               "sender_id TEXT NOT NULL", "version INTEGER NOT NULL CHECK(version > 0)",
               "created_at INTEGER NOT NULL", "deleted INTEGER NOT NULL CHECK(deleted IN (0,1))",
               "hidden_for_me INTEGER NOT NULL CHECK(hidden_for_me IN (0,1))", "payload TEXT NOT NULL",
               "PRIMARY KEY(plan_id, conversation_id, message_id)", workItem}),
        table("projection_stage_revisions", 6,
              {"plan_id TEXT NOT NULL", "conversation_id TEXT NOT NULL", "message_id TEXT NOT NULL",
               "version INTEGER NOT NULL CHECK(version > 0)", "fingerprint TEXT NOT NULL",
               "PRIMARY KEY(plan_id, conversation_id, message_id, version)", workItem}),
        table("outgoing_messages", 7,
              {"client_id TEXT PRIMARY KEY CHECK(length(client_id) = 36)", "conversation_id TEXT NOT NULL",
               "created_at INTEGER NOT NULL CHECK(created_at >= 0)",
               "payload TEXT NOT NULL CHECK(length(CAST(payload AS BLOB)) <= 65536)",
               "fingerprint TEXT NOT NULL CHECK(length(fingerprint) = 64)",
               "state TEXT NOT NULL CHECK(state IN ('queued','dispatched','confirmed','failed'))",
               "confirmation TEXT CHECK(confirmation IS NULL OR length(CAST(confirmation AS BLOB)) <= 65536)",
               "CHECK((state = 'confirmed' AND confirmation IS NOT NULL) OR (state <> 'confirmed' AND "
               "confirmation IS NULL))"}),
        index("outgoing_messages_order", 7,
              "CREATE INDEX outgoing_messages_order ON outgoing_messages(created_at, client_id)"),
        index("outgoing_messages_conversation", 7,
              "CREATE INDEX outgoing_messages_conversation ON outgoing_messages(conversation_id, created_at, "
              "client_id)"),
        table("outgoing_retired", 7,
              {"client_id TEXT PRIMARY KEY CHECK(length(client_id) = 36)",
               "fingerprint TEXT NOT NULL CHECK(length(fingerprint) = 64)",
               "reason TEXT NOT NULL CHECK(reason IN ('cancelled','confirmed','canonical_observed'))"}),
        table("conversation_drafts", 8,
              {"conversation_id TEXT NOT NULL PRIMARY KEY", "draft_text TEXT NOT NULL CHECK(draft_text <> '')"}),
        table("starred_messages", 9,
              {"conversation_id TEXT NOT NULL", "message_id TEXT NOT NULL", "client_id TEXT NOT NULL",
               "sender_id TEXT NOT NULL", "created_at INTEGER NOT NULL",
               "PRIMARY KEY(conversation_id, sender_id, message_id, client_id)",
               "CHECK(message_id <> '' OR client_id <> '')"}),
    };
}

}  // namespace

const std::vector<SchemaObject>& historySchemaObjects() {
    // A function-local static is initialized once, even when several threads make the first call
    // together, and the returned reference stays valid until static destruction at exit.
    static const std::vector<SchemaObject> objects = buildObjects();
    return objects;
}

// Versions are cumulative: 1 gives nine objects, 2 gives those and four more, 0 gives an empty
// list, and a number above the newest gives the full list without an error.
std::vector<SchemaObject> schemaObjectsOfVersion(int version) {
    std::vector<SchemaObject> objects;
    for (const auto& object : historySchemaObjects()) {
        // Copies in list order, so the result keeps referenced tables ahead of those that need
        // them.
        if (object.since <= version) objects.push_back(object);
    }
    return objects;
}

// The result is for comparison only and can't be run: "CREATE TABLE a (id TEXT)" becomes
// "createtablea(idtext)". Both sides of a comparison have to go through this function.
QString normalizedDefinition(const QString& definition) {
    QString out;
    // Characters are only dropped or replaced one for one, so the input's length is enough room.
    out.reserve(definition.size());
    for (const QChar c : definition) {
        if (!c.isSpace()) out.append(c.toLower());
    }
    return out;
}

}  // namespace trivalo::history
