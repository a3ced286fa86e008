/*
 * Gives the history tests a fixed key and owner, two ways to run SQL, and helpers that plant rows.
 * RawHistoryFile opens the encrypted file on a connection of its own, while StoreTest::raw uses
 * the store's connection and opens the store if needed. The add helpers all go through raw, so
 * their rows skip the store's import path. Files opened by either route must share the same key to
 * be readable by the other.
 */
#include "store_test_support.h"

#include "trivalo_local_history/history_schema.h"

#include <QProcess>

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace trivalo::history::testing {

// Gives 32 byte values that depend only on the seed: with seed 1, index 7 gives (259 + 1) % 256 =
// 4. Keep seeds at zero or above, because % keeps the sign of a negative number.
std::vector<int> testKey(int seed) {
    std::vector<int> key;
    for (int i = 0; i < 32; ++i) key.push_back((i * 37 + seed) % 256);
    return key;
}

OwnerScope testOwner(const QString& userId) { return OwnerScope("dev-env", userId, "device-1"); }

ChildRun runKillChild(const QString& program, const QString& file, qint64 killPoint) {
    QString hexKey;
    // The zero padding matters: 5 must become 05, so that 32 values always make 64 digits.
    for (const int value : testKey()) hexKey += QString::asprintf("%02x", value);
    QProcess child;
    child.start(program, {file, hexKey, QString::number(killPoint)});
    EXPECT_TRUE(child.waitForFinished(30000));
    ChildRun run;
    // Any crash counts as killed, whether or not it came at the kill point. The exit code below
    // means something only when this is false.
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.output = child.readAllStandardOutput().trimmed();
    return run;
}

// Held through a unique_ptr, so the destructor has to be defined below, where this type is
// complete.
struct RawHistoryFile::Connection {
    sqlite3* db = nullptr;
};

RawHistoryFile::RawHistoryFile(const QString& path, const std::vector<int>& key)
    : _connection(std::make_unique<Connection>()) {
    if (sqlite3_open(path.toUtf8().constData(), &_connection->db) != SQLITE_OK) throw std::runtime_error("open");
    QString hex;
    for (int value : key) hex += QString::asprintf("%02x", value);
    // The key must be set before anything reads the file. The x'...' form passes the bytes as a
    // raw key instead of a passphrase. A wrong key is not reported here but when the file is first
    // read.
    execute(QStringLiteral("PRAGMA key = \"x'%1'\"").arg(hex));
    // SQLite keeps this setting per connection, so it has to be set on each new one.
    execute("PRAGMA foreign_keys = ON");
}

RawHistoryFile::~RawHistoryFile() { sqlite3_close(_connection->db); }

void RawHistoryFile::execute(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(_connection->db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied before sqlite3_free releases SQLite's buffer.
        const std::string message = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(message + " in " + sql.toStdString());
    }
}

// Returns the first column of each row; a NULL becomes an empty string.
QStringList RawHistoryFile::texts(const QString& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_connection->db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(_connection->db));
    }
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    // Finalized before the result is checked, so a failed step does not leave the statement open.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error("step");
    return out;
}

// Gives 0 when there is no row or the text is not a number, so a 0 does not prove that a row
// exists.
std::int64_t RawHistoryFile::integer(const QString& sql) { return texts(sql).value(0).toLongLong(); }

// Builds a file at the given schema version in one transaction. If a statement throws, closing the
// connection rolls everything back, the version number included.
void writeSchemaVersionFile(const QString& path, int version, const std::vector<int>& key, const OwnerScope& owner) {
    RawHistoryFile file(path, key);
    file.execute("BEGIN");
    for (const SchemaObject& object : schemaObjectsOfVersion(version)) file.execute(object.definition);
    file.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
    file.execute(QStringLiteral("INSERT INTO owner_scope VALUES (1, '%1', '%2', '%3')")
                     .arg(owner.environmentId(), owner.userId(), owner.deviceId()));
    file.execute("COMMIT");
}

std::unique_ptr<LocalHistoryStore> StoreTest::openStore(const QString& file) {
    return LocalHistoryStore::open(file.isEmpty() ? path() : file, testKey(), testOwner());
}

void StoreTest::raw(const QString& sql) {
    // Lets a test plant rows before opening the store itself; an open store is reused.
    if (!_store) _store = openStore();
    _store->database().execute(sql.toUtf8().constData());
}

void StoreTest::addConversation(const QString& id, bool deleted, std::int64_t updatedAtMs) {
    raw(QStringLiteral("INSERT INTO conversations VALUES ('%1', 1, %2, %3, '{\"data\":{},\"schemaVersion\":1}')")
            .arg(id)
            .arg(updatedAtMs)
            .arg(deleted ? 1 : 0));
}

void StoreTest::addMessage(const QString& id, const QString& conversationId, const QString& senderId,
                           std::int64_t createdAtMs, bool deleted, bool hidden) {
    raw(QStringLiteral("INSERT INTO messages VALUES ('%1', '%2', '%3', 1, %4, %5, '{\"data\":{},\"schemaVersion\":1}')")
            .arg(id, conversationId, senderId)
            .arg(createdAtMs)
            .arg(deleted ? 1 : 0));
    // Hiding is a separate row, not a column of the message.
    if (hidden) raw(QStringLiteral("INSERT INTO message_hidden VALUES ('%1')").arg(id));
}

// The boundary's time and id are written together: without clearAt both are NULL and clearId is
// ignored. An unavailable conversation gets a NULL payload. Ids are pasted into quoted SQL here
// and in the helpers above, so they must not contain a single quote.
void StoreTest::addVisibility(const QString& conversationId, bool available, bool removed,
                              std::optional<std::int64_t> clearAt, const QString& clearId) {
    raw(QStringLiteral("INSERT INTO conversation_visibility VALUES ('%1', 1, %2, %3, %4, %5, %6)")
            .arg(conversationId)
            .arg(available ? 1 : 0)
            .arg(removed ? 1 : 0)
            .arg(clearAt ? QString::number(*clearAt) : QStringLiteral("NULL"))
            .arg(clearAt ? QStringLiteral("'%1'").arg(clearId) : QStringLiteral("NULL"))
            .arg(available ? QStringLiteral("'{\"data\":{},\"schemaVersion\":1}'") : QStringLiteral("NULL")));
}

}  // namespace trivalo::history::testing
