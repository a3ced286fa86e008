// The password-protected copy of the visible history: written from the live tables, and merged
// back into them without overwriting anything. The copy is a file from outside: its schema is
// compared before anything else in it is read, and each of its rows passes the same rules as a row
// from the server before any of them is merged.
#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/value_rules.h"

#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <array>
#include <string>

namespace trivalo::history {

namespace {

// Moves history between the live tables and an encrypted database attached under the name
// portable. Writing and restoring both check the password, attach the file through
// withPortableCopy and work in one transaction on the shared _database connection. Writing fills
// the tables in dependency order: rooms decide which records go in, and records decide which stars
// do. Restoring first runs four read-only checks, on format, owner, integrity and rows, and then
// merges messages, drafts and stars in that order. A copy that is refused surfaces as an archive_
// code.
[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

// Applies both ways: as a page limit while writing, and to the file size before a restore attaches
// the file.
constexpr std::int64_t kMaxCopyBytes = 1073741824;  // 1 GiB
constexpr int kMergeBatch = 128;
constexpr std::int64_t kMaxDraftCharacters = 32768;

// definition serves twice: it creates the table, and it is the text a restore expects in the
// schema. It has to start with exactly "CREATE TABLE ", because the writer replaces those 13
// characters. Any edit, even of spacing, makes copies written before it fail with archive_format.
struct CopyTable {
    const char* name;
    const char* definition;
};

// The copy's format is exactly these statements; a restore compares them character for character.
constexpr std::array<CopyTable, 5> kCopyTables = {{
    {"identity", "CREATE TABLE identity (format INTEGER, environment TEXT, owner TEXT, epoch TEXT)"},
    {"rooms", "CREATE TABLE rooms (id TEXT PRIMARY KEY, revision INTEGER NOT NULL, boundary TEXT)"},
    {"records",
     "CREATE TABLE records (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, sender_id TEXT NOT NULL, version "
     "INTEGER NOT NULL, created_at INTEGER NOT NULL, deleted INTEGER NOT NULL, payload TEXT NOT NULL)"},
    {"drafts", "CREATE TABLE drafts (id TEXT PRIMARY KEY, body TEXT NOT NULL)"},
    {"stars",
     "CREATE TABLE stars (room TEXT, message TEXT, client TEXT, sender TEXT, time INTEGER, PRIMARY KEY(room, "
     "message, client, sender))"},
}};

// Length has two measures: at least 12 UTF-16 units, and at most 1024 bytes as UTF-8. A password
// of 600 times "é" has 600 units but 1200 bytes, so it is refused.
void checkPassword(const QString& password) {
    if (password.size() < 12 || password.contains(QChar(0))) fail("archive_password");
    std::string utf8 = password.toStdString();
    const bool tooLong = utf8.size() > 1024;
    wipeBytes(utf8);
    if (tooLong) fail("archive_password");
}

bool reportsDamage(const SqliteError& error) {
    // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xFF gives 11, which is SQLITE_CORRUPT.
    const int primary = error.resultCode() & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Runs a step whose damage findings mean the copy is not sound, not that the store failed.
template <typename Step>
void asIntegrityCheck(Step&& step) {
    try {
        step();
    } catch (const SqliteError& error) {
        if (!reportsDamage(error)) throw;
        fail("archive_integrity");
    }
}

// A room of the live history that is listed, visible and not removed: the only kind a copy takes
// from or gives back to.
constexpr const char* kLiveRoom =
    "JOIN conversations c ON c.id = {room} AND c.deleted = 0 "
    "JOIN conversation_visibility v ON v.conversation_id = {room} AND v.available = 1 AND v.removed = 0";

// Fills both {room} places, so "d.id" gives c.id = d.id and v.conversation_id = d.id. Callers rely
// on the alias v in their WHERE clauses and in afterBoundary. The argument becomes SQL text, so it
// must be a constant from the code, and it must not contain {room} itself, or the loop would not
// end.
std::string liveRoom(const char* room) {
    std::string sql = kLiveRoom;
    for (std::size_t at = sql.find("{room}"); at != std::string::npos; at = sql.find("{room}")) {
        sql.replace(at, 6, room);
    }
    return sql;
}

// After the live clear boundary: a later time, or the same millisecond with a greater id.
std::string afterBoundary(const char* message) {
    // Needs conversation_visibility in scope as v. With a boundary at time 1000 and id "m5", a
    // message at 1000 with id "m7" passes, while "m5" itself and any message at 999 do not.
    const std::string m = message;
    return "(v.clear_created_at IS NULL OR " + m + ".created_at > v.clear_created_at OR (" + m
           + ".created_at = v.clear_created_at AND " + m + ".id > v.clear_message_id))";
}

}  // namespace

// Attaches the file, runs body and detaches again whether body succeeds or throws. SQLite refuses
// to detach a database that a transaction is still using, so body has to open and finish its
// transaction inside.
template <typename Body>
void LocalHistoryStore::withPortableCopy(const QString& path, const QString& password, Body&& body) {
    SqliteDatabase& db = *_database;
    db.execute("PRAGMA trusted_schema=OFF");
    std::string secret = password.toStdString();
    try {
        db.prepare("ATTACH DATABASE ? AS portable KEY ?")
            .bind(1, QFileInfo(path).absoluteFilePath())
            .bind(2, secret)
            .run();
    } catch (...) {
        wipeBytes(secret);
        throw;
    }
    wipeBytes(secret);
    try {
        body();
    } catch (...) {
        // A failure of the cleanup ends here so that it cannot replace the first one; the bare
        // throw below then rethrows what body threw.
        try {
            db.execute("DETACH DATABASE portable");
        } catch (...) {
            // The body's failure is the one to report.
        }
        throw;
    }
    db.execute("DETACH DATABASE portable");
}

void LocalHistoryStore::writePortableSnapshot(const QString& path, const QString& password) {
    guard([&] {
        checkPassword(password);
        const QFileInfo destination(path);
        // An existing file of zero length is accepted, because SQLite opens it as a new database.
        if (destination.exists() && destination.size() > 0) fail("archive_destination_not_empty");
        const std::optional<QString> epoch = boundEpoch();
        if (!epoch) fail("archive_history_not_ready");

        withPortableCopy(path, password, [&] {
            transaction([&] {
                SqliteDatabase& db = *_database;
                // The page size is the divisor for the limit, so a zero or missing answer stops
                // the export. With 4096-byte pages the limit is 1073741824 / 4096 = 262144 pages.
                const std::int64_t pageSize = db.queryInteger("PRAGMA portable.page_size").value_or(0);
                if (pageSize <= 0) fail("storage_failure");
                // The limit is computed from our own constants: PRAGMA takes no bound parameters.
                const std::string limit = "PRAGMA portable.max_page_count = " + std::to_string(kMaxCopyBytes / pageSize);
                db.queryInteger(limit.c_str());
                try {
                    for (const CopyTable& table : kCopyTables) {
                        std::string statement = table.definition;
                        // "CREATE TABLE rooms" becomes "CREATE TABLE portable.rooms". SQLite
                        // stores the statement without the schema prefix, so the text read back on
                        // a restore still equals definition.
                        statement.replace(0, 13, "CREATE TABLE portable.");
                        db.execute(statement.c_str());
                    }
                    db.prepare("INSERT INTO portable.identity VALUES (1, ?, ?, ?)")
                        .bind(1, _owner.environmentId())
                        .bind(2, _owner.userId())
                        .bind(3, *epoch)
                        .run();
                    // Revision and clear message id are kept as they stand now; a restore compares
                    // them with the live values to see whether the room has changed since.
                    db.execute("INSERT INTO portable.rooms SELECT v.conversation_id, v.revision, v.clear_message_id "
                               "FROM conversation_visibility AS v JOIN conversations AS c ON c.id = v.conversation_id "
                               "AND c.deleted = 0 WHERE v.available = 1 AND v.removed = 0");
                    db.execute(("INSERT INTO portable.records SELECT m.id, m.conversation_id, m.sender_id, "
                                "m.version, m.created_at, m.deleted, m.payload FROM messages AS m "
                                "JOIN portable.rooms AS pr ON pr.id = m.conversation_id "
                                "JOIN conversation_visibility AS v ON v.conversation_id = m.conversation_id "
                                "WHERE m.deleted = 0 AND NOT EXISTS (SELECT 1 FROM message_hidden AS h "
                                "WHERE h.message_id = m.id) AND "
                                + afterBoundary("m"))
                                   .c_str());
                    db.execute("INSERT INTO portable.drafts SELECT d.conversation_id, d.draft_text "
                               "FROM conversation_drafts AS d JOIN portable.rooms AS pr ON pr.id = d.conversation_id");
                    // Runs after the records, since a star goes in only if its message did.
                    db.execute("INSERT INTO portable.stars SELECT s.conversation_id, s.message_id, s.client_id, "
                               "s.sender_id, s.created_at FROM starred_messages AS s JOIN portable.records AS rec "
                               "ON rec.id = s.message_id AND rec.conversation_id = s.conversation_id");
                } catch (const SqliteError& error) {
                    // Going past max_page_count makes SQLite report SQLITE_FULL, which becomes the
                    // size error here.
                    if ((error.resultCode() & 0xFF) == SQLITE_FULL) fail("archive_size");
                    throw;
                }
                const std::int64_t pages = db.queryInteger("PRAGMA portable.page_count").value_or(0);
                if (pages > kMaxCopyBytes / pageSize) fail("archive_size");
            });
        });
    });
}

// All four checks come before the first insert, so a refused copy has changed no live row. Their
// order matters too: the owner and row checks read tables whose shape checkPortableFormat has
// proved, and the merge relies on values checkPortableRows has accepted. An empty checkMessage
// leaves only the built-in rules.
void LocalHistoryStore::restorePortableSnapshot(const QString& path, const QString& password,
                                                const ArchivedMessageCheck& checkMessage) {
    guard([&] {
        checkPassword(password);
        const QFileInfo source(path);
        // A missing path and an empty file are refused here, before ATTACH could take them for a
        // new, empty database.
        if (!source.isFile() || source.size() < 1 || source.size() > kMaxCopyBytes) fail("archive_size");

        withPortableCopy(path, password, [&] {
            transaction([&] {
                // The first read of the copy is of its schema: this library version ignores
                // trusted_schema, so nothing the copy defines may run before it is known to be ours.
                checkPortableFormat();
                checkPortableOwner();
                checkPortableIntegrity();
                checkPortableRows(checkMessage);
                mergePortableMessages();
                SqliteDatabase& db = *_database;
                // A draft comes back only if the room's clear boundary is the same message as when
                // the copy was made. IS treats two NULLs as equal, so rooms without a boundary
                // match too, where = would drop them. OR IGNORE lets a draft already in the live
                // table win. A body that is empty or over 32768 characters is skipped without
                // failing the restore.
                db.execute(("INSERT OR IGNORE INTO conversation_drafts (conversation_id, draft_text) "
                            "SELECT d.id, d.body FROM portable.drafts AS d JOIN portable.rooms AS pr ON pr.id = d.id "
                            + liveRoom("d.id")
                            + " WHERE v.clear_message_id IS pr.boundary AND length(d.body) BETWEEN 1 AND "
                            + std::to_string(kMaxDraftCharacters))
                               .c_str());
                // Has to follow mergePortableMessages, because a star is joined to its live
                // message and the merge may just have added it. Only the client id is taken from
                // the copy; room, sender and time come from the live row.
                db.execute(("INSERT OR IGNORE INTO starred_messages (conversation_id, message_id, client_id, "
                            "sender_id, created_at) SELECT m.conversation_id, m.id, s.client, m.sender_id, "
                            "m.created_at FROM portable.stars AS s JOIN messages AS m ON m.id = s.message "
                            "AND m.conversation_id = s.room AND m.sender_id = s.sender "
                            + liveRoom("m.conversation_id")
                            + " WHERE m.deleted = 0 AND NOT EXISTS (SELECT 1 FROM message_hidden AS h "
                              "WHERE h.message_id = m.id) AND "
                            + afterBoundary("m"))
                               .c_str());
            });
        });
    });
}

void LocalHistoryStore::checkPortableFormat() {
    SqliteDatabase& db = *_database;
    // The prefix is compared exactly: in a LIKE pattern "_" matches any character.
    SqliteStatement objects = db.prepare(
        "SELECT name, sql FROM portable.sqlite_master WHERE ifnull(substr(name, 1, 7), '') <> 'sqlite_'");
    std::array<bool, kCopyTables.size()> seen{};
    while (objects.step()) {
        // Indexes that SQLite makes for a PRIMARY KEY have NULL as their sql, but their names
        // begin with sqlite_ and the query leaves them out. A view, trigger or extra index fits no
        // entry and is refused.
        if (!objects.isText(0) || !objects.isText(1)) fail("archive_format");
        const std::string name = objects.utf8(0);
        const std::string definition = objects.utf8(1);
        bool known = false;
        for (std::size_t i = 0; i < kCopyTables.size(); ++i) {
            if (name == kCopyTables[i].name && definition == kCopyTables[i].definition && !seen[i]) {
                seen[i] = known = true;
                break;
            }
        }
        if (!known) fail("archive_format");
    }
    for (const bool found : seen) {
        if (!found) fail("archive_format");
    }
    // LIMIT 2 is enough to tell one row from several. The second step comes last in the condition
    // because it moves off the row whose format number is read.
    SqliteStatement identity = db.prepare("SELECT * FROM portable.identity LIMIT 2");
    if (!identity.step() || !identity.isInteger(0) || identity.integer(0) != 1 || identity.step()) {
        fail("archive_format");
    }
}

void LocalHistoryStore::checkPortableOwner() {
    SqliteStatement identity = _database->prepare("SELECT environment, owner, epoch FROM portable.identity");
    if (!identity.step() || !identity.isText(0) || !identity.isText(1) || !identity.isText(2)) fail("archive_owner");
    // The epoch must equal the one bound now, so a copy made under another epoch is refused even
    // for the same user and environment.
    const std::optional<QString> epoch = boundEpoch();
    if (identity.text(0) != _owner.environmentId() || identity.text(1) != _owner.userId() || !epoch
        || identity.text(2) != *epoch) {
        fail("archive_owner");
    }
}

void LocalHistoryStore::checkPortableIntegrity() {
    asIntegrityCheck([&] {
        SqliteStatement check = _database->prepare("PRAGMA portable.integrity_check(1)");
        // The argument 1 stops the check at its first finding; a sound database answers with the
        // single row "ok".
        if (!check.step() || !check.isText(0) || check.text(0) != QStringLiteral("ok")) fail("archive_integrity");
    });
    // This library version answers the cipher check without checking anything; the structural
    // check above has read every page, and a page whose authentication fails makes it fail.
    asIntegrityCheck([&] {
        if (_database->prepare("PRAGMA portable.cipher_integrity_check").step()) fail("archive_integrity");
    });
}

void LocalHistoryStore::checkPortableRows(const ArchivedMessageCheck& checkMessage) {
    SqliteDatabase& db = *_database;
    // Any value rule, codec or app check that refuses a row refuses the whole copy.
    const auto require = [](bool holds) {
        if (!holds) fail("archive_format");
    };
    const auto requireRule = [](auto&& rule) {
        try {
            rule();
        } catch (...) {
            fail("archive_format");
        }
    };
    const auto requireTexts = [&](const SqliteStatement& row, std::initializer_list<int> columns) {
        for (const int column : columns) require(row.isText(column) && isIdentifier(row.text(column)));
    };

    SqliteStatement rooms = db.prepare("SELECT id, revision, boundary FROM portable.rooms");
    while (rooms.step()) {
        requireTexts(rooms, {0});
        require(rooms.isInteger(1));
        requireRule([&] { requireVersion(rooms.integer(1)); });
        if (!rooms.isNull(2)) requireTexts(rooms, {2});
    }

    SqliteStatement records = db.prepare(
        "SELECT id, conversation_id, sender_id, version, created_at, deleted, payload FROM portable.records");
    while (records.step()) {
        requireTexts(records, {0, 1, 2});
        require(records.isInteger(3) && records.isInteger(4) && records.isInteger(5) && records.isText(6));
        const std::int64_t deleted = records.integer(5);
        // A deleted row is accepted here although the writer leaves such rows out; the merge
        // passes over it.
        require(deleted == 0 || deleted == 1);
        requireRule([&] {
            const std::string stored = records.utf8(6);
            const VersionedPayload payload = VersionedPayload::fromText(stored);
            // Our own writer only ever stores the canonical text of an envelope.
            if (payload.text() != stored) fail("archive_format");
            const MessageRecord record(records.text(0), records.text(1), records.text(2), records.integer(3),
                                       records.integer(4), payload, deleted == 1, false);
            if (checkMessage) {
                try {
                    checkMessage(record);
                } catch (...) {
                    fail("archive_format");
                }
            }
        });
    }

    SqliteStatement drafts = db.prepare("SELECT id, body FROM portable.drafts");
    while (drafts.step()) {
        requireTexts(drafts, {0});
        // Length is not tested here, because the insert in restorePortableSnapshot leaves out
        // bodies outside its range.
        require(drafts.isText(1));
    }

    SqliteStatement stars = db.prepare("SELECT room, message, client, sender, time FROM portable.stars");
    while (stars.step()) {
        requireTexts(stars, {0, 1, 3});
        require(stars.isText(2) && (stars.text(2).isEmpty() || isIdentifier(stars.text(2))));
        require(stars.isInteger(4));
        requireRule([&] { requireTime(stars.integer(4)); });
    }
}

// Walks the copy in id order, 128 records at a time: 300 candidates are taken as 128, 128 and 44,
// and a fourth, empty read ends the loop. A room whose live revision differs from the copied one
// gives nothing, and messages that already exist or are hidden are left as they are.
void LocalHistoryStore::mergePortableMessages() {
    SqliteDatabase& db = *_database;
    const std::string select =
        "SELECT r.id, r.conversation_id, r.sender_id, r.version, r.created_at, r.payload FROM portable.records AS r "
        "JOIN portable.rooms AS pr ON pr.id = r.conversation_id "
        + liveRoom("r.conversation_id")
        + " WHERE v.revision = pr.revision AND r.deleted = 0 AND r.id > ? AND " + afterBoundary("r")
        + " AND NOT EXISTS (SELECT 1 FROM messages AS m WHERE m.id = r.id) AND NOT EXISTS (SELECT 1 FROM "
          "message_hidden AS h WHERE h.message_id = r.id) ORDER BY r.id LIMIT "
        + std::to_string(kMergeBatch);
    QString after;
    for (;;) {
        std::vector<MessageRecord> batch;
        {
            // The inner block closes this read before putMessage starts writing to the tables it
            // reads.
            SqliteStatement rows = db.prepare(select.c_str());
            rows.bind(1, after);
            while (rows.step()) {
                batch.emplace_back(rows.text(0), rows.text(1), rows.text(2), rows.integer(3), rows.integer(4),
                                   VersionedPayload::fromText(rows.utf8(5)), false, false);
            }
        }
        if (batch.empty()) return;
        // The ordinary write keeps the revision log, the outbox and pending stars in step.
        for (const MessageRecord& record : batch) putMessage(record);
        // Moving past the last id, and not relying on NOT EXISTS alone, keeps the loop finite even
        // if putMessage leaves a record unstored.
        after = batch.back().id();
    }
}

}  // namespace trivalo::history
