/*
 * Writes a password-protected copy of one history and restores it into others, comparing the full
 * visible contents before and after. The source history is filled with rooms in different states;
 * the copy is read or altered through a direct SQLCipher connection, and a fresh target with the
 * same rooms but no messages receives it. Two rules run through the tests: a merge adds what is
 * absent and visible and overwrites nothing, and a refused copy leaves the target exactly as it
 * was, with no database still attached.
 */
#include "store_test_support.h"

#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace trivalo::history::testing {
namespace {

const QString kPassword = QStringLiteral("correct horse battery");

// A fresh buffer per call: the store's callers wipe the texts they are given.
QString password(const QString& text = kPassword) { return QString(text.constData(), text.size()); }

// The copy opened with its password, bypassing the store: for reading it and for tampering.
class RawCopy {
public:
    // sqlite3_key does not test the password; a wrong one shows only when the first page is read.
    // The length is passed in UTF-8 bytes, not in characters.
    explicit RawCopy(const QString& path, const QString& key = kPassword) {
        if (sqlite3_open(path.toUtf8().constData(), &_db) != SQLITE_OK) throw std::runtime_error("open");
        const QByteArray utf8 = key.toUtf8();
        sqlite3_key(_db, utf8.constData(), static_cast<int>(utf8.size()));
    }
    // A temporary RawCopy closes at the end of its statement, so the store never meets a
    // connection that is still open from tampering.
    ~RawCopy() { sqlite3_close(_db); }

    void execute(const QString& sql) {
        char* error = nullptr;
        // sqlite3_exec runs several statements in one text, which the case that drops and
        // recreates a table needs. The error text belongs to SQLite, so it is copied before it is
        // freed.
        if (sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "error";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql.toStdString());
        }
    }
    // Returns the first column only, so queries that need more join their values with ||.
    QStringList texts(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(_db));
        }
        QStringList out;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The pointer is valid only until the next step, so the text is copied out at once.
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        // sqlite3_close refuses to close a connection that still has a statement, so it is
        // finalized before the destructor can run.
        sqlite3_finalize(statement);
        return out;
    }

private:
    sqlite3* _db = nullptr;
};

// One history of user-1 in its own folder.
struct History : StoreTest {
    // TestBody is pure virtual in googletest, so this empty one lets a History be created as a
    // plain object, several in one test. The names below are made public for the same use.
    void TestBody() override {}
    using StoreTest::addConversation;
    using StoreTest::addMessage;
    using StoreTest::addVisibility;
    using StoreTest::path;
    using StoreTest::raw;

    // googletest does not call SetUp on objects created by hand, so the store opens at the first
    // use and is kept for the later ones.
    LocalHistoryStore& store() {
        if (!_store) _store = openStore();
        return *_store;
    }

    // What the user sees: c1 cleared through m2 at 100, with a hidden and a deleted message; c2
    // removed, c3 unavailable and c4 deleted, each with a message that must never travel.
    void fillRooms(bool withMessages) {
        // Binds the history to an epoch. Without this row a copy can be neither written nor
        // restored.
        raw(QStringLiteral("INSERT INTO server_binding VALUES (1, '%1', 0)").arg(kEpoch));
        addConversation("c1");
        addVisibility("c1", true, false, 100, "m2");
        addConversation("c2");
        addVisibility("c2", true, true);
        addConversation("c3");
        addVisibility("c3", false, false);
        addConversation("c4", true);
        // A target stops here: it knows the rooms and what is visible in them but has no messages,
        // drafts or stars.
        if (!withMessages) return;
        // The boundary is the pair of time and id, (100, m2). m1 is earlier and m2 is the boundary
        // itself, so both are cleared; m3 has the same time but a higher id and stays visible, as
        // does m4.
        addMessage("m1", "c1", "u2", 50);
        addMessage("m2", "c1", "u2", 100);
        addMessage("m3", "c1", "u2", 100);
        addMessage("m4", "c1", "user-1", 150);
        addMessage("hidden", "c1", "u2", 160, false, true);
        addMessage("deleted", "c1", "u2", 170, true);
        addMessage("x-removed", "c2", "u2", 10);
        addMessage("x-unavailable", "c3", "u2", 10);
        addMessage("x-deleted", "c4", "u2", 10);
        raw("INSERT INTO conversation_drafts VALUES ('c1', 'half a thought'), ('c2', 'removed draft')");
        // Of these stars only the one on m3 can travel: m1 is cleared, and the third belongs to
        // the removed room.
        raw("INSERT INTO starred_messages VALUES ('c1', 'm3', '', 'u2', 100), ('c1', 'm1', '', 'u2', 50), "
            "('c2', 'x-removed', '', 'u2', 10)");
    }

    // Messages, drafts, stars and the attached databases.
    QStringList contents() {
        // Closes each group with "|", so an empty one still shows: m4, |, |, |, main means one
        // message, no draft and no star. The database names come last, and "main" alone proves
        // that the copy was detached.
        QStringList out;
        for (const char* sql : {"SELECT id FROM messages ORDER BY id",
                                "SELECT conversation_id || ':' || draft_text FROM conversation_drafts ORDER BY 1",
                                "SELECT conversation_id || '/' || message_id || '/' || created_at "
                                "FROM starred_messages ORDER BY 1"}) {
            SqliteStatement rows = store().database().prepare(sql);
            while (rows.step()) out << rows.text(0);
            out << "|";
        }
        SqliteStatement databases = store().database().prepare("PRAGMA database_list");
        while (databases.step()) out << databases.text(1);
        return out;
    }
};

class PortableCopyTest : public ::testing::Test {
protected:
    QString write(const QString& file, const QString& key = kPassword) {
        // password() rebuilds the text from its characters and length, so a key with a NUL in it
        // reaches the store whole.
        return historyCode([&] { _source.store().writePortableSnapshot(file, password(key)); });
    }

    // A second history of the same user and epoch, holding the same rooms but none of their messages.
    static std::unique_ptr<History> emptyTarget() {
        // Built anew for each use, so what one restore merged cannot help or hide the result of
        // the next.
        auto target = std::make_unique<History>();
        target->fillRooms(false);
        return target;
    }

    QString path(const QString& name) const { return _source.path(name); }
    QString archive() const { return path("copy.trivalo"); }

    History _source;
};

TEST_F(PortableCopyTest, CopiesWhatTheUserSeesAndMergesItBackWithoutOverwriting) {
    _source.fillRooms(true);
    ASSERT_EQ(write(archive()), "");

    RawCopy copy(archive());
    // One room travels, with its visibility revision (1) and its boundary. The restore compares
    // both with the target's own values.
    EXPECT_EQ(copy.texts("SELECT id || '@' || revision || '@' || ifnull(boundary, '-') FROM rooms"),
              QStringList{"c1@1@m2"});
    EXPECT_EQ(copy.texts("SELECT id FROM records ORDER BY id"), (QStringList{"m3", "m4"}));
    EXPECT_EQ(copy.texts("SELECT id || ':' || body FROM drafts"), QStringList{"c1:half a thought"});
    EXPECT_EQ(copy.texts("SELECT message FROM stars"), QStringList{"m3"});
    // Format 1, environment, owner and epoch joined into one text; a restore checks all four
    // against the target.
    EXPECT_EQ(copy.texts("SELECT format || environment || owner || epoch FROM identity"),
              QStringList{"1dev-envuser-1" + kEpoch});

    // Into the history it came from: everything is there already.
    const QStringList before = _source.contents();
    EXPECT_EQ(historyCode([&] { _source.store().restorePortableSnapshot(archive(), password()); }), "");
    // Restoring over the source adds no duplicates and leaves its drafts alone.
    EXPECT_EQ(_source.contents(), before);

    // Into a history that has the rooms but lost the messages: the visible ones come back, with the
    // draft and the star; a draft already there stays.
    auto target = emptyTarget();
    target->raw("INSERT INTO conversation_drafts VALUES ('c1', 'newer words')");
    EXPECT_EQ(historyCode([&] { target->store().restorePortableSnapshot(archive(), password()); }), "");
    // The messages and the star were absent and come in; the copy's draft gives way to the one
    // already written.
    EXPECT_EQ(target->contents(),
              (QStringList{"m3", "m4", "|", "c1:newer words", "|", "c1/m3/100", "|", "main"}));
    // Through the ordinary write: the revision log knows the restored messages.
    EXPECT_EQ(target->store().database().queryInteger("SELECT count(*) FROM revisions WHERE kind = 'message'"), 2);
}

TEST_F(PortableCopyTest, MergesMessagesOnlyIntoRoomsWhoseVisibilityIsUnchanged) {
    _source.fillRooms(true);
    ASSERT_EQ(write(archive()), "");
    // Each change leaves the copy as it is and moves the target. Messages need an equal revision
    // and must lie after the target's present boundary; a draft needs the same boundary but not
    // the same revision. In the last case the boundary is (100, m3), so m3 and its star stay out
    // and m4 comes back.
    const struct {
        const char* what;
        const char* change;
        QStringList expected;
    } cases[] = {
        // The draft only asks for the same boundary.
        {"visibility revision moved", "UPDATE conversation_visibility SET revision = 2 WHERE conversation_id = 'c1'",
         {"|", "c1:half a thought", "|", "|", "main"}},
        {"now removed", "UPDATE conversation_visibility SET removed = 1 WHERE conversation_id = 'c1'",
         {"|", "|", "|", "main"}},
        // Same revision but another boundary: the messages after it come back, the draft does not.
        {"cleared further", "UPDATE conversation_visibility SET clear_created_at = 100, clear_message_id = 'm3' "
                            "WHERE conversation_id = 'c1'",
         {"m4", "|", "|", "|", "main"}},
    };
    for (const auto& c : cases) {
        auto target = emptyTarget();
        target->raw(c.change);
        // Leaving things out is no error: the restore succeeds even when it merges nothing.
        EXPECT_EQ(historyCode([&] { target->store().restorePortableSnapshot(archive(), password()); }), "")
            << c.what;
        EXPECT_EQ(target->contents(), c.expected) << c.what;
    }
}

TEST_F(PortableCopyTest, WritingChecksPasswordDestinationAndEpochFirst) {
    // No rooms are filled yet, so the history has no epoch. The 12-character password therefore
    // passes its own check and stops at the next one, which shows that the password is checked
    // first. 600 characters of two bytes each make 1,200 bytes in UTF-8, which is too long.
    const struct {
        const char* what;
        QString key;
        const char* code;
    } passwords[] = {
        {"11 characters", "abcdefghijk", "archive_password"},
        {"12 characters", "abcdefghijkl", "archive_history_not_ready"},
        {"600 two-byte characters", QString(600, QChar(0x00e9)), "archive_password"},
        {"a NUL", QStringLiteral("abcdefghijkl") + QChar(0), "archive_password"},
    };
    for (const auto& c : passwords) EXPECT_EQ(write(archive(), c.key), c.code) << c.what;
    // A refused write leaves no file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(archive()));

    // From here on the history is ready, so a refusal can only come from the destination.
    _source.fillRooms(true);
    QFile full(path("full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    full.write("keep me");
    full.close();
    EXPECT_EQ(write(path("full")), "archive_destination_not_empty");
    // The code alone would not show that the old file survived, so its bytes are read back.
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    EXPECT_EQ(full.readAll(), "keep me");

    QFile empty(path("empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // An existing file is accepted as long as it is empty. The two records read back, m3 and m4,
    // show that the copy is complete.
    EXPECT_EQ(write(path("empty")), "");
    EXPECT_EQ(RawCopy(path("empty")).texts("SELECT count(*) FROM records"), QStringList{"2"});
}

TEST_F(PortableCopyTest, RefusesForeignOrTamperedCopiesAndChangesNothing) {
    _source.fillRooms(true);
    ASSERT_EQ(write(archive()), "");
    QFile original(archive());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept in memory so that each case alters an untouched copy instead of what the case before
    // left behind.
    const QByteArray pristine = original.readAll();
    original.close();

    // The defaults let a case name only what it changes. The cases cover the schema, the identity
    // and then single values. A BLOB with the bytes of 'u2' still fails because the type a value
    // is stored with counts, and the non-canonical payload has valid JSON with its keys in the
    // wrong order.
    const struct {
        const char* what;
        QString tamper;  // SQL run on the copy, or "" for none
        const char* code;
        QString key = kPassword;
        ArchivedMessageCheck check = {};
    } cases[] = {
        {"wrong password", "", "storage_failure", QStringLiteral("incorrect horse battery")},
        {"extra table", "CREATE TABLE extra (x)", "archive_format"},
        {"extra index", "CREATE INDEX by_sender ON records(sender_id)", "archive_format"},
        {"extra trigger", "CREATE TRIGGER t AFTER INSERT ON drafts BEGIN DELETE FROM rooms; END", "archive_format"},
        // "_" in a LIKE pattern matches any character: this name must not pass for an internal one.
        {"object named like an internal one", "CREATE VIEW sqliteXtrap AS SELECT 1", "archive_format"},
        {"changed statement", "DROP TABLE drafts; CREATE TABLE drafts (id TEXT PRIMARY KEY, body TEXT)",
         "archive_format"},
        {"second identity", "INSERT INTO identity SELECT * FROM identity", "archive_format"},
        {"another format", "UPDATE identity SET format = 2", "archive_format"},
        {"another user", "UPDATE identity SET owner = 'user-2'", "archive_owner"},
        {"another environment", "UPDATE identity SET environment = 'other-env'", "archive_owner"},
        {"another epoch", QStringLiteral("UPDATE identity SET epoch = '%1'").arg(kOtherEpoch), "archive_owner"},
        {"bad message id", "UPDATE records SET id = ' m9' WHERE id = 'm4'", "archive_format"},
        {"bad version", "UPDATE records SET version = 0 WHERE id = 'm4'", "archive_format"},
        {"bytes for a text", "UPDATE records SET sender_id = CAST('u2' AS BLOB) WHERE id = 'm4'", "archive_format"},
        {"text for a number", "UPDATE records SET created_at = 'noon' WHERE id = 'm4'", "archive_format"},
        {"payload not canonical", "UPDATE records SET payload = '{\"schemaVersion\":1,\"data\":{}}' WHERE id = 'm4'",
         "archive_format"},
        {"payload not an envelope", "UPDATE records SET payload = '[]' WHERE id = 'm4'", "archive_format"},
        {"bad star time", "UPDATE stars SET time = -1", "archive_format"},
        {"bad draft room", "UPDATE drafts SET id = ''", "archive_format"},
        {"bad room revision", "UPDATE rooms SET revision = 'one'", "archive_format"},
        {"a message the app cannot read", "", "archive_format", kPassword,
         [](const MessageRecord& message) {
             // Only m4 is rejected, yet m3 must stay out as well: the merge is all or nothing. The
             // caller's own exception comes out as archive_format.
             if (message.id() == "m4") throw std::runtime_error("no such model");
         }},
    };
    for (const auto& c : cases) {
        QFile::remove(archive());
        QFile file(archive());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pristine);
        file.close();
        // The copy is altered with its right password, so its encryption stays valid and only the
        // store's own checks can refuse it.
        if (!c.tamper.isEmpty()) RawCopy(archive()).execute(c.tamper);

        auto target = emptyTarget();
        const QStringList before = target->contents();
        EXPECT_EQ(historyCode([&] { target->store().restorePortableSnapshot(archive(), password(c.key), c.check); }),
                  c.code)
            << c.what;
        EXPECT_EQ(target->contents(), before) << c.what;  // detached again, nothing merged
    }

    // A flipped byte in a page only the integrity check reads (an index of the stars) fails the
    // cipher's page check there.
    QByteArray flipped = pristine;
    // Declared outside the block so that the offset outlives it, while the connection opened
    // inside is closed before the file is written again.
    qsizetype at = 0;
    {
        QFile::remove(archive());
        QFile file(archive());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pristine);
        file.close();
        RawCopy copy(archive());
        const qsizetype pageSize = copy.texts("PRAGMA page_size").value(0).toLongLong();
        const qsizetype page = copy.texts("SELECT rootpage FROM sqlite_master WHERE name = "
                                          "'sqlite_autoindex_stars_1'").value(0).toLongLong();
        // A name that is not found gives 0, which would make the offset negative, and page 1 holds
        // the schema, which any reader loads. Both are ruled out here.
        ASSERT_GT(page, 1);
        // Pages count from 1, so page 5 with a size of 4,096 starts at 16,384, and the changed
        // byte would be at 16,484, well inside the page.
        at = (page - 1) * pageSize + 100;
    }
    // XOR with 1 changes the byte whatever its value is. SQLCipher keeps a check value for each
    // page, so one bit is enough to fail the page.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
    QFile::remove(archive());
    QFile file(archive());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(flipped);
    file.close();
    auto target = emptyTarget();
    const QStringList before = target->contents();
    // The code differs from that of a wrong password: the copy opens and its schema can be read,
    // and the damage shows only when the integrity check reaches that page.
    EXPECT_EQ(historyCode([&] { target->store().restorePortableSnapshot(archive(), password()); }),
              "archive_integrity");
    EXPECT_EQ(target->contents(), before);

    // Missing and empty files are refused before anything is attached.
    EXPECT_EQ(historyCode([&] { target->store().restorePortableSnapshot(path("none"), password()); }), "archive_size");
    QFile empty(path("empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(historyCode([&] { target->store().restorePortableSnapshot(path("empty"), password()); }), "archive_size");

    // A history without an epoch cannot be the owner of any copy.
    auto unbound = std::make_unique<History>();
    // The file still holds the flipped byte, so the good bytes are put back; otherwise the refusal
    // could come from the damage and not from the owner.
    QFile::remove(archive());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pristine);
    file.close();
    EXPECT_EQ(historyCode([&] { unbound->store().restorePortableSnapshot(archive(), password()); }), "archive_owner");
}

}  // namespace
}  // namespace trivalo::history::testing
