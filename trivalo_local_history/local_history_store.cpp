#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/history_schema.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlcipher/sqlite3.h>

#include <string>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace trivalo::history {

namespace {

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

void setUserVersion(SqliteDatabase& database, int version) {
    // The version is one of our own constants: PRAGMA takes no bound parameters.
    const std::string sql = "PRAGMA user_version = " + std::to_string(version);
    database.execute(sql.c_str());
}

void validatePath(const QString& path) {
    if (path.isEmpty() || path == QStringLiteral(":memory:") || path.contains(QChar(0))) fail("invalid_path");
}

void validateKey(const std::vector<int>& key) {
    if (key.size() != 32) fail("invalid_key");
    for (const int value : key) {
        if (value < 0 || value > 255) fail("invalid_key");
    }
}

// "PRAGMA key = \"x'<64 hex digits>'\"": the key is used as it is, with no passphrase derivation.
void applyRawKey(SqliteDatabase& database, const std::vector<int>& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string sql = "PRAGMA key = \"x'";
    sql.reserve(sql.size() + 64 + 2);
    for (const int value : key) {
        sql.push_back(digits[(value >> 4) & 0xF]);
        sql.push_back(digits[value & 0xF]);
    }
    sql += "'\"";
    try {
        database.executeSecret(sql);
    } catch (...) {
        wipeMemory(sql.data(), sql.size());
        throw;
    }
    wipeMemory(sql.data(), sql.size());
}

// A new history is made under this name beside its final one and renamed into place only once its
// schema has committed: a process killed while creating it must never leave a file at the final name
// that every later open refuses as an unknown schema.
QString creationPath(const QString& path) { return path + QStringLiteral(".creating"); }

bool existsInAnyForm(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What an earlier creation left when it was cut short never held more than the empty schema.
void discardUnfinishedCreation(const QString& creating) {
    for (const QString& file : {creating + QStringLiteral("-journal"), creating + QStringLiteral("-wal"),
                                creating + QStringLiteral("-shm"), creating}) {
        if (existsInAnyForm(file) && !QFile::remove(file)) fail("open_failed");
    }
}

// Makes the rename that published a new history survive a power loss before anything is written
// under its name.
void syncDirectoryOf(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) fail("open_failed");
    const int synced = ::fsync(descriptor);
    ::close(descriptor);
    if (synced != 0) fail("open_failed");
#else
    Q_UNUSED(path);
#endif
}

// The database library's verdict that the file's pages are damaged or do not decrypt.
bool reportsDamage(const SqliteError& error) {
    const int primary = error.resultCode() & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

LocalHistoryStore::LocalHistoryStore(std::unique_ptr<SqliteDatabase> database, OwnerScope owner)
    : _database(std::move(database)), _owner(std::move(owner)) {}

LocalHistoryStore::~LocalHistoryStore() { close(); }

std::unique_ptr<LocalHistoryStore> LocalHistoryStore::openSchema(const QString& path, const std::vector<int>& key,
                                                                 const OwnerScope& owner, bool fileExisted) {
    auto database = std::make_unique<SqliteDatabase>(path);
    const std::optional<QString> cipherVersion = database->queryText("PRAGMA cipher_version");
    if (!cipherVersion || cipherVersion->trimmed().isEmpty()) fail("sqlcipher_required");
    applyRawKey(*database, key);
    database->execute("PRAGMA cipher_memory_security = ON");
    database->execute("PRAGMA busy_timeout = 5000");
    database->execute("PRAGMA foreign_keys = ON");
    database->execute("PRAGMA temp_store = MEMORY");
    database->execute("PRAGMA synchronous = FULL");
    // Messages arrive in no particular id order, so every staged or promoted row lands on a random
    // page of each id-keyed index. With the library's default of 2 MiB those pages are evicted
    // before they are met again, and each return costs a read and a decryption (half of a large
    // import's time went there). 64 MiB holds the indexes of a history of some hundred thousand
    // messages; pages are only taken as they are used.
    database->execute("PRAGMA cache_size = -65536");

    std::unique_ptr<LocalHistoryStore> store(new LocalHistoryStore(std::move(database), owner));
    store->transaction([&] { store->applySchema(fileExisted); });
    return store;
}

std::unique_ptr<LocalHistoryStore> LocalHistoryStore::open(const QString& path, const std::vector<int>& key,
                                                           const OwnerScope& owner) {
    validatePath(path);
    validateKey(key);
    try {
        const QString creating = creationPath(path);
        discardUnfinishedCreation(creating);
        if (!QFileInfo::exists(path)) {
            // The committed schema is on disk once the connection is closed (synchronous FULL, and
            // no journal is left behind), so the rename publishes a complete file or nothing.
            openSchema(creating, key, owner, false)->close();
            if (!QFile::rename(creating, path)) fail("open_failed");
            syncDirectoryOf(path);
        }
        std::unique_ptr<LocalHistoryStore> store = openSchema(path, key, owner, true);
        SqliteDatabase& db = *store->_database;
        const std::optional<QString> journal = db.queryText("PRAGMA journal_mode = WAL");
        if (!journal || journal->toLower() != QStringLiteral("wal")) fail("wal_required");
        db.execute("PRAGMA synchronous = FULL");
        if (db.queryInteger("PRAGMA foreign_keys") != std::optional<std::int64_t>(1)
            || db.queryInteger("PRAGMA synchronous") != std::optional<std::int64_t>(2)) {
            fail("durability_configuration");
        }
        return store;
    } catch (const HistoryException&) {
        throw;  // the store or the connection closed on the way out
    } catch (...) {
        throw HistoryException(QStringLiteral("open_failed"));
    }
}

void LocalHistoryStore::close() {
    if (_closed) return;
    _database->close();
    _closed = true;
}

void LocalHistoryStore::rollbackQuietly() noexcept {
    try {
        _database->execute("ROLLBACK");
    } catch (...) {
        // The transaction may already be gone (SQLite rolls back by itself after some errors).
    }
}

void LocalHistoryStore::applySchema(bool fileExisted) {
    SqliteDatabase& db = *_database;
    const std::int64_t v = db.queryInteger("PRAGMA user_version").value_or(0);
    if (v == 0 && !fileExisted) {
        if (db.prepare("SELECT name FROM sqlite_master").step()) fail("unknown_schema");
        createObjects(0, kCurrentSchemaVersion);
        setUserVersion(db, kCurrentSchemaVersion);
        db.prepare("INSERT INTO owner_scope VALUES (1, ?, ?, ?)")
            .bind(1, _owner.environmentId())
            .bind(2, _owner.userId())
            .bind(3, _owner.deviceId())
            .run();
        checkSchema(9);
        checkOwner();
        return;
    }
    if (v < 1 || v > kCurrentSchemaVersion) fail("unknown_schema");
    const int version = static_cast<int>(v);
    if (version <= 5) {
        checkSchema(version);
        checkOwner();
        for (int from = version; from < 6; ++from) {
            createObjects(from, from + 1);
            setUserVersion(db, from + 1);
            checkSchema(from + 1);
        }
    }
    // From 6 on each step checks what it starts from, so a file damaged between steps is refused.
    for (int from = 6; from <= 8; ++from) {
        if (version > from) continue;
        checkSchema(from);
        checkOwner();
        createObjects(from, from + 1);
        setUserVersion(db, from + 1);
        if (from == 6) checkSchema(7);
    }
    checkSchema(9);
    checkOwner();
    if (version <= 9) {
        // A file raised to 10 starts its next synchronisation without a plan and without a committed
        // feed position; deleting the plan cascades to its work items and staged rows.
        db.execute("DELETE FROM history_reconciliation");
        db.execute("DELETE FROM history_feed_checkpoint");
        setUserVersion(db, 10);
    }
}

void LocalHistoryStore::createObjects(int fromExclusive, int toInclusive) {
    for (const SchemaObject& object : historySchemaObjects()) {
        if (object.since > fromExclusive && object.since <= toInclusive) {
            _database->execute(object.definition.toUtf8().constData());
        }
    }
}

void LocalHistoryStore::checkSchema(int version) {
    QHash<QString, QString> expected;
    for (const SchemaObject& object : schemaObjectsOfVersion(version)) {
        expected.insert(object.name, normalizedDefinition(object.definition));
    }
    SqliteStatement rows = _database->prepare("SELECT name, sql FROM sqlite_master WHERE substr(name, 1, 7) <> 'sqlite_'");
    qsizetype count = 0;
    while (rows.step()) {
        ++count;
        const auto found = expected.constFind(rows.text(0));
        if (found == expected.constEnd() || !rows.isText(1) || normalizedDefinition(rows.text(1)) != *found) {
            fail("unknown_schema");
        }
    }
    if (count != expected.size()) fail("unknown_schema");
}

void LocalHistoryStore::checkOwner() {
    SqliteStatement rows = _database->prepare("SELECT environment_id, user_id, device_id FROM owner_scope");
    if (!rows.step()) fail("owner_mismatch");
    const bool same = rows.isText(0) && rows.isText(1) && rows.isText(2) && rows.text(0) == _owner.environmentId()
                      && rows.text(1) == _owner.userId() && rows.text(2) == _owner.deviceId();
    if (!same || rows.step()) fail("owner_mismatch");
}

void LocalHistoryStore::verifyIntegrity() {
    guard([this] {
        // A damaged page can make the check itself fail instead of reporting a row; either way the
        // file is not sound, and that must never pass as success. A busy lock or an I/O error says
        // nothing about the file, so it stays a storage failure.
        try {
            SqliteStatement quick = _database->prepare("PRAGMA quick_check");
            if (!quick.step() || quick.text(0) != QStringLiteral("ok") || quick.step()) fail("integrity_failure");
        } catch (const HistoryException&) {
            throw;
        } catch (const SqliteError& error) {
            if (!reportsDamage(error)) throw;
            fail("integrity_failure");
        }
        // This library version accepts the cipher check without checking anything; the quick check
        // above reads every page, and a page whose authentication fails makes it fail.
        try {
            if (_database->prepare("PRAGMA cipher_integrity_check").step()) fail("cipher_integrity_failure");
        } catch (const HistoryException&) {
            throw;
        } catch (const SqliteError& error) {
            if (!reportsDamage(error)) throw;
            fail("cipher_integrity_failure");
        }
    });
}

}  // namespace trivalo::history
