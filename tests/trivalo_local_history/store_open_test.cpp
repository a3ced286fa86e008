/*
 * Opens, migrates, closes and damages encrypted history files, and checks what the store accepts,
 * what it keeps and which code it refuses with. Tests that need a file in a special state write it
 * with writeSchemaVersionFile or change it through RawHistoryFile, then open it the normal way.
 * The store is closed before its file is read or changed from outside, and raw files are closed by
 * the end of a block or statement before the store opens them. The expected version 10 and the 27
 * schema objects recur throughout and have to follow any schema change.
 */
#include "store_test_support.h"

#include "trivalo_local_history/history_schema.h"

#include <QFile>
#include <QFileInfo>

namespace trivalo::history::testing {
namespace {

// Leaves out the objects SQLite makes for itself, such as automatic indexes, whose names begin
// with sqlite_. The prefix is compared with substr because the underscore in a LIKE pattern would
// match any character.
constexpr const char* kObjectCount = "SELECT count(*) FROM sqlite_master WHERE substr(name, 1, 7) <> 'sqlite_'";

TEST_F(StoreTest, NewFileGetsTheWholeSchemaAndTheOwner) {
    auto store = openStore();
    SqliteDatabase& db = store->database();
    EXPECT_EQ(db.queryInteger(kObjectCount), 27);
    EXPECT_EQ(db.queryInteger("PRAGMA user_version"), 10);
    EXPECT_EQ(db.queryText("PRAGMA journal_mode"), "wal");
    // Unlike the WAL mode, which is stored in the file, foreign_keys and synchronous belong to the
    // connection, so each open has to set them again. The synchronous value 2 is FULL.
    EXPECT_EQ(db.queryInteger("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(db.queryInteger("PRAGMA synchronous"), 2);
    EXPECT_EQ(db.queryText("SELECT environment_id || '/' || user_id || '/' || device_id FROM owner_scope"),
              "dev-env/user-1/device-1");
    EXPECT_EQ(db.queryInteger("SELECT count(*) FROM owner_scope"), 1);
    store->close();

    // A second open finds the schema and the owner row in place and must not add either again.
    auto again = openStore();
    EXPECT_EQ(again->database().queryInteger(kObjectCount), 27);
    EXPECT_EQ(again->database().queryInteger("SELECT count(*) FROM owner_scope"), 1);
}

TEST_F(StoreTest, FileIsEncrypted) {
    // Closing the last connection moves the write-ahead log into the main file. Without that, the
    // names looked for below could be missing from the main file just because they were still in
    // the log, and the checks would prove nothing.
    openStore()->close();
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An unencrypted database begins with this text, and it holds table names and text values in
    // readable form, which the next two checks look for.
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("owner_scope"));
    EXPECT_FALSE(bytes.contains("user-1"));
}

TEST_F(StoreTest, RefusesBadArgumentsBeforeTouchingTheFile) {
    std::vector<int> shortKey = testKey();
    shortKey.pop_back();
    std::vector<int> high = testKey();
    // Key values are ints, so they can lie outside a byte. Cut down to a byte, 256 would become 0
    // and silently give a different key.
    high[5] = 256;
    std::vector<int> negative = testKey();
    negative[0] = -1;
    const struct {
        const char* what;
        QString file;
        std::vector<int> key;
        const char* code;
    } cases[] = {
        {"31 values", path(), shortKey, "invalid_key"},
        {"a 256", path(), high, "invalid_key"},
        {"a -1", path(), negative, "invalid_key"},
        {"empty path", QString(), testKey(), "invalid_path"},
        {"memory database", ":memory:", testKey(), "invalid_path"},
        {"NUL in path", path() + QChar(0) + "x", testKey(), "invalid_path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(historyCode([&] { LocalHistoryStore::open(c.file, c.key, testOwner()); }), c.code) << c.what;
    }
    // The key cases name this very path, and the path with a NUL would end up here too if it were
    // cut at the NUL. No file therefore means that the arguments were refused before anything was
    // created.
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(StoreTest, WrongKeyFailsToOpenAndLeavesTheFile) {
    openStore()->close();
    const QByteArray before = [&] {
        QFile f(path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // A failed open must not alter a single byte, as the file is still good for the holder of the
    // right key; the last check opens it with that key.
    EXPECT_EQ(historyCode([&] { LocalHistoryStore::open(path(), testKey(8), testOwner()); }), "open_failed");
    QFile after(path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(historyCode([&] { openStore(); }), "");
}

TEST_F(StoreTest, RefusesFilesOfUnknownSchemaOrAnotherOwner) {
    {
        QFile empty(path("empty.db"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // A file that exists with no content is not treated as a new history: creation is for a path
    // where no file exists.
    EXPECT_EQ(historyCode([&] { openStore(path("empty.db")); }), "unknown_schema");

    openStore(path("v11.db"))->close();
    // One above the current version, with the schema itself unchanged, so the version number alone
    // causes the refusal.
    RawHistoryFile(path("v11.db"), testKey()).execute("PRAGMA user_version = 11");
    EXPECT_EQ(historyCode([&] { openStore(path("v11.db")); }), "unknown_schema");

    openStore()->close();
    EXPECT_EQ(historyCode([&] { LocalHistoryStore::open(path(), testKey(), testOwner("user-2")); }), "owner_mismatch");
    EXPECT_EQ(historyCode([&] { LocalHistoryStore::open(path(), testKey(), OwnerScope("dev-env", "user-1", "device-2")); }),
              "owner_mismatch");
    // A missing owner row counts as a mismatch and is not filled in from the caller's scope. This
    // comes last because it spoils the file for the checks above.
    RawHistoryFile(path(), testKey()).execute("DELETE FROM owner_scope");
    EXPECT_EQ(historyCode([&] { openStore(); }), "owner_mismatch");
}

TEST_F(StoreTest, AnyChangedObjectIsAnUnknownSchemaAndStaysUntouched) {
    const struct {
        const char* what;
        int version;
        const char* change;
    } cases[] = {
        {"extra index at 10", 10, "CREATE INDEX extra ON messages(sender_id)"},
        {"extra index at 3", 3, "CREATE INDEX extra ON messages(sender_id)"},
        {"extra trigger", 10, "CREATE TRIGGER t AFTER INSERT ON cursors BEGIN SELECT 1; END"},
        {"extra table", 9, "CREATE TABLE extra (x)"},
        {"missing index", 10, "DROP INDEX pending_ack"},
        {"changed column", 8, "DROP TABLE conversation_drafts; CREATE TABLE conversation_drafts "
                              "(conversation_id TEXT NOT NULL PRIMARY KEY, draft_text TEXT NOT NULL)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("case%1.db").arg(n++));
        writeSchemaVersionFile(file, c.version, testKey(), testOwner());
        RawHistoryFile(file, testKey()).execute(c.change);
        // Files of older versions are compared with the schema of their own version before any
        // migration. The case at 3 would otherwise be carried up to 10 with its extra index.
        EXPECT_EQ(historyCode([&] { openStore(file); }), "unknown_schema") << c.what;
        RawHistoryFile check(file, testKey());
        EXPECT_EQ(check.integer("PRAGMA user_version"), c.version) << c.what;
        // The expected count follows from the first words of the change: an added object gives one
        // more and a dropped index one less. The changed column begins with DROP TABLE and creates
        // the table again, so it matches neither test and the count stays the same.
        EXPECT_EQ(check.integer(kObjectCount), static_cast<std::int64_t>(schemaObjectsOfVersion(c.version).size())
                                                    + (QString(c.change).startsWith("CREATE") ? 1 : 0)
                                                    - (QString(c.change).startsWith("DROP INDEX") ? 1 : 0))
            << c.what;
    }
}

TEST_F(StoreTest, DefinitionsWrittenWithOtherSpacingAndCaseStillMatch) {
    {
        RawHistoryFile file(path(), testKey());
        file.execute("BEGIN");
        for (const SchemaObject& object : historySchemaObjects()) {
            // SQLite keeps the body of a CREATE statement as it was typed, so these differences
            // reach the comparison. For example, "CREATE TABLE extra (x)" would become "create
            // table extra  ( x)".
            file.execute(object.definition.toLower().replace(", ", ",\n\t  ").replace("(", " ( "));
        }
        file.execute("PRAGMA user_version = 10");
        file.execute("INSERT INTO owner_scope VALUES (1, 'dev-env', 'user-1', 'device-1')");
        file.execute("COMMIT");
    }
    EXPECT_EQ(historyCode([&] { openStore(); }), "");
}

TEST_F(StoreTest, VersionThreeFileMigratesAndKeepsItsRecords) {
    writeSchemaVersionFile(path(), 3, testKey(), testOwner());
    {
        RawHistoryFile file(path(), testKey());
        file.execute("INSERT INTO conversations VALUES ('c1', 1, 5, 0, '{}')");
        file.execute("INSERT INTO messages VALUES ('m1', 'c1', 'u', 1, 5, 0, '{}')");
        file.execute("INSERT INTO conversation_visibility VALUES ('c1', 2, 1, 0, NULL, NULL, '{}')");
        file.execute("INSERT INTO history_feed_checkpoint VALUES (1, 'e', 4, 'cur', 'f')");
    }
    auto store = openStore();
    SqliteDatabase& db = store->database();
    EXPECT_EQ(db.queryInteger("PRAGMA user_version"), 10);
    EXPECT_EQ(db.queryInteger(kObjectCount), 27);
    EXPECT_EQ(db.queryInteger("SELECT count(*) FROM conversations"), 1);
    EXPECT_EQ(db.queryInteger("SELECT count(*) FROM messages"), 1);
    EXPECT_EQ(db.queryInteger("SELECT count(*) FROM conversation_visibility"), 1);
    // The table is there but empty: migration keeps the records and drops the feed position, and
    // feedCheckpoint() then reports none.
    EXPECT_EQ(db.queryInteger("SELECT count(*) FROM history_feed_checkpoint"), 0);
    EXPECT_EQ(store->feedCheckpoint(), std::nullopt);
}

TEST_F(StoreTest, VersionNineFileLosesItsPlanAndCheckpointOnly) {
    writeSchemaVersionFile(path(), 9, testKey(), testOwner());
    {
        RawHistoryFile file(path(), testKey());
        file.execute("INSERT INTO conversations VALUES ('c1', 1, 5, 0, '{}')");
        file.execute("INSERT INTO messages VALUES ('m1', 'c1', 'u', 1, 5, 0, '{}')");
        file.execute("INSERT INTO projection_imports VALUES ('i1', 'c1', 'e', 1, 'f')");
        file.execute("INSERT INTO conversation_drafts VALUES ('c1', 'draft')");
        file.execute("INSERT INTO starred_messages VALUES ('c1', 'm1', '', 'u', 5)");
        file.execute("INSERT INTO history_feed_checkpoint VALUES (1, 'e', 4, 'cur', 'f')");
        file.execute("INSERT INTO history_reconciliation (singleton, plan_id, stream_id, next_epoch, next_revision, "
                     "next_cursor, feed_has_more, max_conversations, catalog_step, catalog_complete, fingerprint) "
                     "VALUES (1, 'p1', 's', 'e', 5, 'n', 0, 10, 0, 0, 'f')");
        file.execute("INSERT INTO history_reconciliation_work VALUES ('p1', 'c1', 1, 1, 'x', 0, 0, 'i1', 1)");
        file.execute("INSERT INTO projection_stage_scans VALUES ('p1', 'c1')");
        file.execute("INSERT INTO projection_stage_messages VALUES ('p1', 'c1', 'm2', 'u', 1, 6, 0, 0, '{}')");
        file.execute("INSERT INTO projection_stage_revisions VALUES ('p1', 'c1', 'm2', 1, 'f')");
    }
    auto store = openStore();
    SqliteDatabase& db = store->database();
    EXPECT_EQ(db.queryInteger("PRAGMA user_version"), 10);
    for (const char* gone : {"history_reconciliation", "history_reconciliation_work", "projection_stage_scans",
                             "projection_stage_messages", "projection_stage_revisions", "history_feed_checkpoint"}) {
        // The query fails on a missing table, so 0 means that the table is still part of the
        // schema and has lost its rows.
        EXPECT_EQ(db.queryInteger(("SELECT count(*) FROM " + std::string(gone)).c_str()), 0) << gone;
    }
    for (const char* kept : {"conversations", "messages", "projection_imports", "conversation_drafts",
                             "starred_messages"}) {
        EXPECT_EQ(db.queryInteger(("SELECT count(*) FROM " + std::string(kept)).c_str()), 1) << kept;
    }
}

// These files hold no records beyond what the helper writes, so this covers the schema steps from
// each starting version; the two tests above cover what happens to records.
TEST_F(StoreTest, EveryOlderVersionMigratesToTheCurrentSchema) {
    for (int version = 1; version <= 9; ++version) {
        const QString file = path(QStringLiteral("v%1.db").arg(version));
        writeSchemaVersionFile(file, version, testKey(), testOwner());
        auto store = openStore(file);
        EXPECT_EQ(store->database().queryInteger("PRAGMA user_version"), 10) << version;
        EXPECT_EQ(store->database().queryInteger(kObjectCount), 27) << version;
    }
}

TEST_F(StoreTest, ClosedStoreRefusesEverything) {
    auto store = openStore();
    store->close();
    // Closing twice is allowed and does nothing the second time, so an owner need not track
    // whether it has already closed the store.
    store->close();
    EXPECT_TRUE(store->isClosed());
    EXPECT_EQ(historyCode([&] { store->feedCheckpoint(); }), "closed");
    EXPECT_EQ(historyCode([&] { store->readStars(); }), "closed");
    EXPECT_EQ(historyCode([&] { store->verifyIntegrity(); }), "closed");
}

TEST_F(StoreTest, GuardTurnsDatabaseFailuresIntoStorageFailure) {
    auto store = openStore();
    EXPECT_EQ(historyCode([&] { store->guard([&] { store->database().execute("SELECT * FROM nowhere"); }); }),
              "storage_failure");
    // A failed action rolls its transaction back.
    EXPECT_EQ(historyCode([&] {
                  store->guard([&] {
                      store->transaction([&] {
                          store->database().execute("INSERT INTO cursors VALUES ('s', 'v')");
                          // Repeats the key 's' and fails. The error passes through transaction(),
                          // which undoes the first insert, and then reaches guard(), which turns
                          // it into the code.
                          store->database().execute("INSERT INTO cursors VALUES ('s', 'w')");
                      });
                  });
              }),
              "storage_failure");
    EXPECT_EQ(store->database().queryInteger("SELECT count(*) FROM cursors"), 0);
}

TEST_F(StoreTest, IntegrityCheckPassesASoundFileAndReportsAFlippedByte) {
    {
        auto store = openStore();
        store->verifyIntegrity();
        // Enough rows that the last pages hold only draft data, which opening never reads.
        for (int i = 0; i < 400; ++i) {
            // 400 drafts of 200 characters make at least 80,000 bytes of draft text. The store
            // closes at the end of this block, which brings the rows into the main file before its
            // size is taken.
            store->writeConversationDraft(QStringLiteral("conversation-%1").arg(i), QString(200, QLatin1Char('d')));
        }
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Counted from the end, so the damage falls among the draft pages and the open below still
    // succeeds.
    const qint64 offset = file.size() - 300;
    ASSERT_TRUE(file.seek(offset));
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    // Reading the byte moved the position on by one, so it has to be set back before writing.
    ASSERT_TRUE(file.seek(offset));
    // Flipping one bit changes the byte whatever its value, while writing a fixed value could
    // happen to leave it as it was.
    ASSERT_TRUE(file.putChar(static_cast<char>(byte ^ 0x01)));
    file.close();

    auto store = openStore();
    const QString code = historyCode([&] { store->verifyIntegrity(); });
    // Either code will do, since the damage may be noticed by the encryption layer's check or by
    // the database's own.
    EXPECT_TRUE(code == "integrity_failure" || code == "cipher_integrity_failure") << code.toStdString();
}

}  // namespace
}  // namespace trivalo::history::testing
