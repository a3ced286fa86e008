/*
 * Drives LocalHistoryFactory and HistoryProvisioningLock over a temporary root folder and a fake
 * secure store, so that files and key records can be removed or broken at will between opens. The
 * fixture builds a new factory for each open; what carries over from one open to the next is the
 * store and the folder. Tests arrange both, open signed in or retained, and compare failure codes,
 * files and the number of records written. Sessions are closed before their files are read or
 * reopened. The last tests also take the lock from inside its own action and from a second
 * process.
 */
#include "features/conversations/data/local_history/history_factory.h"
#include "features/conversations/data/local_history/history_provisioning_lock.h"

#include "local_history_test_support.h"
#include "support/fake_secure_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using testing::failureCode;
using testing::failureCodeOf;
using trivalo::testing::waitForTask;
using SessionPtr = std::shared_ptr<LocalHistorySession>;

// The opens of this file share one environment, so two scopes differ by their user or their
// installation alone.
const QString kEnvironment = QString(64, u'f');
const QString kInstallationRecord = QStringLiteral("trivalo_history_installation_v1");

// Creates an empty file, and empties one that is already there. The parent folder must exist. A
// failed ASSERT leaves this helper, not the test that called it.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class LocalHistoryFactoryTest : public ::testing::Test {
protected:
    // Builds a new factory over the same store and root at each call, as a restarted app would
    // find them. The write function must be wrapped before the two stores are made from the
    // access, so that both report to _writes in one common sequence.
    LocalHistoryFactory factory() {
        HistorySecretAccess access = HistorySecretAccess::over(_secrets);
        // Notes what exists on disk whenever a record is written, to show the order of creation.
        access.write = [this, write = access.write](QString name, QString value) {
            // The three flags are read before the record is stored. Listing a folder that does not
            // exist gives an empty list, so the last flag is false both without a folder and with
            // an empty one.
            _writes.push_back({name, QFileInfo::exists(lockFile()), QFileInfo::exists(folder()),
                               !QDir(folder()).entryList(QDir::Files).isEmpty()});
            // This write is the function captured before the member was replaced, so the call
            // reaches the store and not this lambda again.
            return write(std::move(name), std::move(value));
        };
        LocalHistoryFactory::Dependencies dependencies;
        dependencies.keys = std::make_shared<HistoryKeyStore>(access);
        dependencies.installation = std::make_shared<HistoryInstallationStore>(access);
        dependencies.supportDirectory = [this] {
            // Counted so that a test can tell whether an open was refused before the folder was
            // even asked for.
            ++_supportLookups;
            return root();
        };
        return LocalHistoryFactory(std::move(dependencies));
    }

    QCoro::Task<SessionPtr> openAuthenticated(const QString& user = "user-1", std::int64_t generation = 1) {
        // The callbacks read the two flags when they are called, not when the open is made, so a
        // test decides with _mayImport and _current what the factory is told.
        return factory().openAuthenticated(kEnvironment, [this] { return _mayImport; }, [this] { return _current; },
                                           generation, user);
    }
    QCoro::Task<SessionPtr> openRetained(const QString& user = "user-1") {
        return factory().openRetained(kEnvironment, [this] { return _current; }, 1, user);
    }

    QString root() const { return _dir.path(); }
    QString folder() const { return LocalHistoryFactory::historyFolder(root()); }
    QString lockFile() const { return HistoryProvisioningLock::lockFilePath(root()); }
    QString databaseOf(const SessionPtr& session) const {
        return LocalHistoryFactory::databasePath(root(), session->access().scope().scopeId());
    }
    // The database a user would get under the installation already provisioned.
    QString databaseFor(const QString& user) const {
        // Cuts the device id out of the stored JSON: the marker is 6 characters long and the id
        // 36, a UUID with its hyphens. In a record that begins {"version":1,"id":" the marker is
        // at 13 and the id at 19. An installation must have been provisioned first, as otherwise
        // there is no id to cut.
        const QString record = _secrets->entries().value(kInstallationRecord);
        const QString device = record.mid(record.indexOf("\"id\":\"") + 6, 36);
        return LocalHistoryFactory::databasePath(root(), HistoryKeyScope(device, kEnvironment, user).scopeId());
    }
    // Opens as another user, which leaves an installation record, the lock file and the history
    // folder in place while user-1 still has neither key nor database.
    void provisionInstallation() {
        auto session = waitForTask(openAuthenticated("someone-else"));
        waitForTask(session->close());
    }

    // One record write with the state of the disk just before it. The defaulted comparison lets a
    // test check the whole sequence at once.
    struct Write {
        QString name;
        bool lockFile;
        bool folder;
        bool database;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> _writes;
    QTemporaryDir _dir;
    std::shared_ptr<platform::FakeSecureStore> _secrets = std::make_shared<platform::FakeSecureStore>();
    int _supportLookups = 0;
    bool _current = true;
    bool _mayImport = true;
};

TEST_F(LocalHistoryFactoryTest, AFreshOpenCreatesEverythingAndARetainedOpenFindsIt) {
    SessionPtr session = waitForTask(openAuthenticated());
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->isRetained());
    EXPECT_TRUE(QFileInfo(lockFile()).isFile());
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_TRUE(QFileInfo(databaseOf(session)).isFile());
    EXPECT_TRUE(_secrets->entries().contains(kInstallationRecord));
    EXPECT_TRUE(_secrets->entries().contains(HistoryKeyStore::recordName(session->access().scope())));
    EXPECT_EQ(session->access().generation(), 1);
    const QString keyRecord = HistoryKeyStore::recordName(session->access().scope());
    // The installation record is written under the lock but before the folder exists, the key
    // record once the folder is there but still empty. The database therefore comes last, and an
    // open cut short between these steps leaves a key without a database, not a database without
    // its key.
    EXPECT_EQ(_writes, (std::vector<Write>{{kInstallationRecord, true, false, false}, {keyRecord, true, true, false}}));
    waitForTask(session->writeConversationDraft("c1", "guardado"));
    waitForTask(session->close());

    SessionPtr retained = waitForTask(openRetained());
    ASSERT_TRUE(retained);
    EXPECT_TRUE(retained->isRetained());
    EXPECT_EQ(waitForTask(retained->readConversationDrafts()).at("c1"), "guardado");
    waitForTask(retained->close());
    EXPECT_EQ(_secrets->writeCount(), 2);  // the installation and one key record, never again
}

// Having no history is a normal answer for a retained open: a null session, no failure code, and
// not even a lock file left behind.
TEST_F(LocalHistoryFactoryTest, ARetainedOpenOnAFreshComputerFindsNothingAndCreatesNothing) {
    EXPECT_EQ(waitForTask(openRetained()), nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
    EXPECT_EQ(_secrets->writeCount(), 0);
}

TEST_F(LocalHistoryFactoryTest, FilesThatDoNotFitRefuseTheOpen) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool retained;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"history without installation record",
         [&] {
             // x.db carries no scope's name, yet with it in the folder a retained open has to fail
             // instead of answering null as on a fresh computer.
             QDir().mkpath(folder());
             touch(QDir(folder()).filePath("x.db"));
             _secrets->entries().remove(kInstallationRecord);
         },
         true, "missing_existing_installation"},
        {"database without its lock file",
         [&] {
             provisionInstallation();
             auto session = waitForTask(openAuthenticated());
             waitForTask(session->close());
             QFile::remove(lockFile());
         },
         true, "missing_provisioning_lock"},
        {"write-ahead log without its database",
         [&] {
             // SQLite finds its log by the database's name, so a new database made here would be
             // paired with a log that is not its own. That is why the signed-in open must refuse
             // too.
             provisionInstallation();
             touch(databaseFor("user-1") + "-wal");
         },
         false, "orphan_recovery_data"},
        {"journal without its database, retained",
         [&] {
             provisionInstallation();
             touch(databaseFor("user-1") + "-journal");
         },
         true, "orphan_recovery_data"},
        {"history folder is a file",
         [&] {
             // The folder has to go first, since a file cannot be created under the name of an
             // existing folder.
             provisionInstallation();
             QDir(folder()).removeRecursively();
             touch(folder());
         },
         false, "invalid_history_directory"},
        {"database path is a folder",
         [&] {
             provisionInstallation();
             QDir().mkpath(databaseFor("user-1"));
         },
         false, "invalid_database_path"},
        {"stored installation record is broken",
         [&] { _secrets->entries().insert(kInstallationRecord, "{\"version\":1,\"id\":\"X\"}"); }, false,
         "invalid_installation_record"},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so each starts from an emptied root and an emptied store.
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        _secrets->entries().clear();
        c.arrange();
        // Counted after arrange, which may provision and so write records itself; from here on a
        // refused open must add none.
        const auto writes = _secrets->writeCount();
        EXPECT_EQ(failureCode(c.retained ? openRetained() : openAuthenticated()), QString(c.code)) << c.name;
        EXPECT_EQ(_secrets->writeCount(), writes) << c.name;
    }
}

// A file that is missing or cannot be read gives an empty array, so two missing files would
// compare equal. A test should first make sure that its reference content is not empty.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A history whose key left the key store (a new keyring, a wiped profile) can never be read again.
// A retained open leaves it be; a signed-in open moves it aside, byte for byte with its recovery
// files, and starts a new one, so the person gets a working history and nothing is deleted.
TEST_F(LocalHistoryFactoryTest, AHistoryWhoseKeyIsGoneIsSetAsideAndANewOneStarts) {
    SessionPtr session = waitForTask(openAuthenticated());
    waitForTask(session->writeConversationDraft("c1", "guardado"));
    const QString database = databaseOf(session);
    const QString keyRecord = HistoryKeyStore::recordName(session->access().scope());
    waitForTask(session->close());
    // Added after the close, so that there is a recovery file for the move to take along.
    touch(database + "-journal");
    const QByteArray stored = contentOf(database);
    ASSERT_FALSE(stored.isEmpty());
    const QString aside = folder() + ".set-aside";

    // The installation record stays, so the scope and with it the database path stay the same: the
    // new history takes the very name the old file had.
    _secrets->entries().remove(keyRecord);
    EXPECT_EQ(failureCode(openRetained()), "missing_existing_key");
    EXPECT_EQ(contentOf(database), stored) << "a retained open moves nothing";
    EXPECT_FALSE(QFileInfo::exists(aside));

    session = waitForTask(openAuthenticated());
    ASSERT_TRUE(session);
    EXPECT_TRUE(waitForTask(session->readConversationDrafts()).empty()) << "a new history";
    EXPECT_EQ(databaseOf(session), database);
    waitForTask(session->close());
    // Set-asides are numbered from 1. When one key is missing, the files of that scope lie
    // directly in the numbered folder.
    EXPECT_EQ(contentOf(aside + "/1/" + QFileInfo(database).fileName()), stored);
    EXPECT_TRUE(QFileInfo::exists(aside + "/1/" + QFileInfo(database).fileName() + "-journal"));
    EXPECT_TRUE(_secrets->entries().contains(keyRecord)) << "the new history has a key of its own";

    // The whole key store gone: no installation names the histories' keys any more.
    const QByteArray second = contentOf(database);
    // Without the installation record the next open gets a new device id and so other scopes. The
    // whole history folder is moved then, which is why its own name appears below the 2.
    _secrets->entries().clear();
    session = waitForTask(openAuthenticated());
    ASSERT_TRUE(session);
    EXPECT_TRUE(waitForTask(session->readConversationDrafts()).empty());
    waitForTask(session->close());
    EXPECT_EQ(contentOf(aside + "/2/trivalo_history_v1/" + QFileInfo(database).fileName()), second);
    EXPECT_EQ(contentOf(aside + "/1/" + QFileInfo(database).fileName()), stored) << "earlier set-asides stay";
}

TEST_F(LocalHistoryFactoryTest, ArgumentsAndCurrencyAreCheckedBeforeAnythingIsTouched) {
    EXPECT_EQ(failureCode(openAuthenticated("user-1", 0)), "invalid_session_generation");
    EXPECT_EQ(failureCode(openAuthenticated(" user-1")), "invalid_scope");
    EXPECT_EQ(_supportLookups, 0);
    _current = false;
    EXPECT_EQ(failureCode(openAuthenticated()), "session_changed");
    // Set back to true so that the next refusal can come from _mayImport alone.
    _current = true;
    _mayImport = false;
    EXPECT_EQ(failureCode(openAuthenticated()), "session_changed");
    EXPECT_EQ(_supportLookups, 0);
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
}

TEST_F(LocalHistoryFactoryTest, OpensRunOneAfterTheOtherAndAFailureDoesNotBlockTheNext) {
    // The two opens go through separate factories, so their order cannot come from a queue that
    // belongs to one factory object.
    LocalHistoryFactory first = factory();
    bool firstCurrent = true;
    std::vector<QString> order;
    auto failing = first.openAuthenticated(
        kEnvironment, [] { return true; },
        [&] {
            // Each callback notes its name at most once, and "second" is noted only after "first".
            // Had the second open run first, it would have found the list empty and noted nothing,
            // and the final list would lack it.
            if (order.empty()) order.push_back("first");
            return firstCurrent;
        },
        1, "user-1");
    auto second = factory().openAuthenticated(
        kEnvironment, [] { return true; },
        [&] {
            if (order.size() == 1) order.push_back("second");
            return true;
        },
        1, "user-2");
    firstCurrent = false;  // before either has started: both are only queued
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(failureCode(std::move(failing)), "session_changed");
    SessionPtr session = waitForTask(std::move(second));
    ASSERT_TRUE(session);
    EXPECT_EQ(order, (std::vector<QString>{"first", "second"}));
    waitForTask(session->close());
}

TEST_F(LocalHistoryFactoryTest, ASignInThatEndsWhileTheWorkerStartsGetsNoSessionAndTheWorkerCloses) {
    // The worker creates the database file while it starts; the sign-in ends at that moment.
    auto databaseExists = [this] { return !QDir(folder()).entryList({"*.db"}, QDir::Files).isEmpty(); };
    // The sign-in counts as current until a .db file appears in the folder. The checks before the
    // worker starts therefore pass, and a later one fails.
    auto opening = factory().openAuthenticated(kEnvironment, [] { return true; },
                                               [&] { return !databaseExists(); }, 1, "user-1");
    EXPECT_EQ(failureCode(std::move(opening)), "session_changed");
    EXPECT_TRUE(databaseExists());
    // A cleanly closed database leaves no write-ahead log behind.
    EXPECT_TRUE(QDir(folder()).entryList({"*-wal", "*-shm"}, QDir::Files).isEmpty());

    // The file left behind must still open with its key, so the abandoned start has not spoilt the
    // history for the next sign-in.
    SessionPtr session = waitForTask(openAuthenticated());
    ASSERT_TRUE(session);
    waitForTask(session->close());
}

// Takes its arguments by value, so they live in the coroutine's frame while it waits. The context
// handed on is the one the outer run gave to its action.
QCoro::Task<void> nestedRun(QString root, HistoryLockContext context) {
    HistoryProvisioningLock::Action action = [](HistoryLockContext) -> QCoro::Task<void> { co_return; };
    auto nested = HistoryProvisioningLock::run(root, std::move(action), true, std::move(context));
    co_await nested;
}

TEST_F(LocalHistoryFactoryTest, ANestedRunForTheSameRootFailsInsteadOfWaitingForItself) {
    QTemporaryDir other;
    QString nestedSame;
    QString nestedOther;
    auto outer = HistoryProvisioningLock::run(
        root(),
        [&](HistoryLockContext context) -> QCoro::Task<void> {
            // Waits here while the outer run still holds its lock. Without the refusal this would
            // never end, as the outer lock is released only after this action returns. Another
            // root is not held, so the second nested run goes through with the same context.
            nestedSame = failureCode(nestedRun(root(), context));
            nestedOther = failureCode(nestedRun(other.path(), context));
            // The lambda around this is a plain function, not a coroutine, and its work is done by
            // now; the inner coroutine just supplies the finished task it has to return.
            return []() -> QCoro::Task<void> { co_return; }();
        },
        true);
    waitForTask(std::move(outer));
    EXPECT_EQ(nestedSame, "lock_reentrant");
    EXPECT_EQ(nestedOther, "");

    // A root that does not exist is refused, not created.
    EXPECT_EQ(failureCode(HistoryProvisioningLock::run(
                  _dir.filePath("missing"), [](HistoryLockContext) -> QCoro::Task<void> { co_return; }, true)),
              "invalid_root");
}

// Another process holding the lock file: the open does not wait, it fails with "lock_busy"; once
// the other process lets go, the open goes through.
TEST_F(LocalHistoryFactoryTest, ASecondProcessHoldingTheLockMakesTheOpenBusy) {
    touch(lockFile());
    QProcess holder;
    // The shell prints "locked" once flock holds the file, so reading that word proves the lock is
    // taken. It then waits for a line of input and keeps the lock until one comes.
    holder.start("flock", {"-x", lockFile(), "-c", "echo locked; read line"});
    ASSERT_TRUE(holder.waitForStarted(30000));
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readAll().trimmed(), "locked");

    EXPECT_EQ(failureCode(openAuthenticated()), "lock_busy");
    EXPECT_FALSE(_secrets->entries().contains(kInstallationRecord));

    // The newline ends the shell's read, and the lock goes when the process exits; hence the wait
    // for its end before the next attempt.
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));

    // While an open holds the lock, another process cannot take it.
    int probe = -1;
    auto probing = HistoryProvisioningLock::run(
        root(),
        [&](HistoryLockContext) -> QCoro::Task<void> {
            // With -n flock does not wait: it exits with 1 when the lock is taken and with the 0
            // of "true" when it gets it. The same command after the run gives 0, so the 1 is owed
            // to the lock.
            probe = QProcess::execute("flock", {"-n", lockFile(), "true"});
            return []() -> QCoro::Task<void> { co_return; }();
        },
        true);
    waitForTask(std::move(probing));
    EXPECT_EQ(probe, 1);
    EXPECT_EQ(QProcess::execute("flock", {"-n", lockFile(), "true"}), 0);

    SessionPtr session = waitForTask(openAuthenticated());
    ASSERT_TRUE(session);
    waitForTask(session->close());
}

}  // namespace
}  // namespace trivalo::conversations
