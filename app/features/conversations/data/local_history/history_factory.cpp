/*
 * Opens the local history database of one user and returns it as a session. Both public opens wait
 * in one process-wide queue; openHistory then runs provision under the provisioning lock, and
 * provision settles the installation id and hands over to openDatabase, which gets the key and
 * starts the worker. The authenticated flag decides what may be created: a signed-in open may set
 * unreadable histories aside and start anew, while a retained open without a history gives an
 * empty pointer. The request is checked again between steps, so an open whose session has changed
 * stops with "session_changed".
 */
#include "features/conversations/data/local_history/history_factory.h"

#include "core/async/completer.h"
#include "core/async/serial_queue.h"
#include "core/platform/file_locations.h"
#include "features/conversations/data/local_history/history_provisioning_lock.h"
#include "trivalo_local_history/history_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <exception>

namespace trivalo::conversations {

// Passed by value through the coroutines and lambdas, so each keeps its own copy while it is
// suspended.
struct LocalHistoryFactory::Request {
    bool authenticated = false;
    QString environmentId;
    QString userId;
    std::int64_t generation = 0;
    std::function<bool()> isCurrent;
    std::function<bool()> canImport;  // empty for a retained open

    // The open's one guard, made at its start and after every step that waits.
    void check() const {
        // A missing isCurrent counts as not current, whereas a missing canImport is simply not
        // asked.
        const bool current = isCurrent && isCurrent() && (!canImport || canImport());
        if (!current) throw LocalHistorySessionException(QStringLiteral("session_changed"));
    }
};

namespace {

using Request = LocalHistoryFactory::Request;
using Dependencies = LocalHistoryFactory::Dependencies;
using SessionPtr = std::shared_ptr<LocalHistorySession>;

[[noreturn]] void sessionFailure(const char* code) {
    throw LocalHistorySessionException(QString::fromLatin1(code));
}

// One chain of opens for the whole process; kept for the process's life.
async::SerialQueue& openQueue() {
    static auto* queue = new async::SerialQueue();
    return *queue;
}

// Whether a path exists in any form, links included (a dangling link counts).
bool existsInAnyForm(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A history nobody can read any more (its key, or the installation that names its keys, is gone
// from the key store: a new keyring, a wiped profile) is moved aside, never deleted: its owner may
// still bring the key back. Each set-aside gets a numbered folder of its own beside the history
// folder (so it counts as no history), holding the files under their own names, recovery files
// with their database. Returns the folder, or an empty text when a move failed (what was moved
// stays there; the open then fails as before).
QString setAside(const QString& supportDirectory, const QStringList& paths) {
    // Gives "trivalo_history_v1.set-aside" next to the history folder; inside that folder it would
    // itself count as a history in historyArtifactsExist.
    const QString root = LocalHistoryFactory::historyFolder(supportDirectory) + QStringLiteral(".set-aside");
    QString folder;
    // With folders 1 and 2 present, this takes 3. The search is needed because mkpath also
    // succeeds on a folder that already exists, which would mix two set-asides.
    for (int number = 1;; ++number) {
        folder = QDir(root).filePath(QString::number(number));
        if (!existsInAnyForm(folder)) break;
    }
    if (!QDir().mkpath(folder)) return {};
    for (const QString& path : paths) {
        // Recovery files are often absent, so a missing path is skipped and not treated as a
        // failed move.
        if (!existsInAnyForm(path)) continue;
        if (!QDir().rename(path, QDir(folder).filePath(QFileInfo(path).fileName()))) return {};
    }
    return folder;
}

// Tells whether the history folder holds anything; a missing folder counts as empty, but something
// other than a folder in its place is an error.
QCoro::Task<bool> historyArtifactsExist(Request request, QString supportDirectory) {
    request.check();
    const QString folder = LocalHistoryFactory::historyFolder(supportDirectory);
    const QFileInfo info(folder);
    bool exist = false;
    if (existsInAnyForm(folder)) {
        if (!info.isDir()) sessionFailure("invalid_history_directory");
        // Hidden and system entries count too, so a stray file is enough to make the folder a
        // history.
        exist = !QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                     .isEmpty();
    }
    request.check();
    co_return exist;
}

// Starts the worker and waits for its ready signal. The worker copies the key before this returns.
async::Future<std::shared_ptr<history::HistoryWorker>> startWorker(const HistoryKey& key,
                                                                    const history::OwnerScope& owner,
                                                                    const QString& databasePath,
                                                                    const LocalHistoryFactory::Dependencies& checks) {
    async::Completer<std::shared_ptr<history::HistoryWorker>> completer;
    // The ready callback is built before open() returns the worker, so it reaches the worker
    // through this shared box.
    auto handle = std::make_shared<std::shared_ptr<history::HistoryWorker>>();
    *handle = history::HistoryWorker::open(
        key.bytes(), owner, databasePath,
        [completer, handle](std::optional<QString> code) mutable {
            if (code) {
                completer.completeError(std::make_exception_ptr(history::HistoryException(*code)));
            } else {
                completer.complete(*handle);
            }
            // Emptying the box ends the loop in which the callback would hold the worker that
            // holds the callback.
            handle->reset();
        },
        checks.validateImport, checks.checkArchivedMessage);
    return completer.future();
}

// Completes whatever code the close reports, because it is used while another failure is on its
// way to the caller and that one must not be replaced.
async::Future<void> closeWorker(const std::shared_ptr<history::HistoryWorker>& worker) {
    async::Completer<void> completer;
    worker->close([completer](std::optional<QString>) mutable { completer.complete(); });
    return completer.future();
}

// Opens the database of one scope, or returns an empty pointer when a retained open finds none.
// Everything on disk is checked before a folder or key is made, so a refused open leaves no new
// key behind.
QCoro::Task<SessionPtr> openDatabase(std::shared_ptr<const Dependencies> dependencies, Request request,
                                     QString supportDirectory, LocalHistoryAccess access) {
    request.check();
    request.check();
    const QString folder = LocalHistoryFactory::historyFolder(supportDirectory);
    if (existsInAnyForm(folder) && !QFileInfo(folder).isDir()) sessionFailure("invalid_history_directory");
    request.check();
    const HistoryKeyScope& scope = access.scope();
    const QString database = LocalHistoryFactory::databasePath(supportDirectory, scope.scopeId());
    const QFileInfo databaseInfo(database);
    // A link does not count as a database, even when it points to a regular file; the next test
    // then refuses it with "invalid_database_path".
    const bool databaseExists = databaseInfo.isFile() && !databaseInfo.isSymLink();
    if (existsInAnyForm(database) && !databaseExists) sessionFailure("invalid_database_path");
    request.check();
    if (!databaseExists) {
        // Recovery files without their database are never deleted or reused: they may hold the
        // only copy of what was written last.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            const bool orphan = existsInAnyForm(database + QLatin1String(suffix));
            request.check();
            if (orphan) sessionFailure("orphan_recovery_data");
        }
    }
    // Nothing to retain is a normal result, not a failure. This stands after the orphan test, so
    // leftover recovery files are still reported to a retained open.
    if (!request.authenticated && !databaseExists) co_return SessionPtr();
    if (!request.authenticated && !existsInAnyForm(HistoryProvisioningLock::lockFilePath(supportDirectory))) {
        sessionFailure("missing_provisioning_lock");
    }
    request.check();
    if (!databaseExists && !QDir().mkpath(folder)) sessionFailure("invalid_history_directory");
    request.check();

    // The key comes from one of two places: an existing database needs the key it was written
    // with, and a new one is made only when there is no database or the old one has been set
    // aside.
    HistoryKey key;
    bool keyGone = false;
    if (databaseExists) {
        try {
            key = co_await dependencies->keys->reopenExisting(scope);
        } catch (const HistoryKeyStoreException& error) {
            // Only a signed-in user's open starts a new history; a retained one creates nothing.
            if (!request.authenticated || error.code() != QStringLiteral("missing_existing_key")) throw;
            // Only noted here, because C++ allows no co_await inside a catch block; the new key is
            // fetched further down.
            keyGone = true;
        }
    }
    if (keyGone) {
        // The recovery files must move with the database: a "-wal" left behind would make a later
        // open without a database fail with "orphan_recovery_data".
        const QString aside = setAside(supportDirectory, {database, database + QStringLiteral("-wal"),
                                                          database + QStringLiteral("-shm"),
                                                          database + QStringLiteral("-journal")});
        // Reports the same code as the key store did, so the caller sees the cause and not the
        // failed move.
        if (aside.isEmpty()) throw HistoryKeyStoreException(QStringLiteral("missing_existing_key"));
        qWarning().noquote() << "local history: the key of" << QDir::toNativeSeparators(database)
                             << "is gone from the key store, so it can never be read here again; it was set aside,"
                             << "unchanged, in" << QDir::toNativeSeparators(aside) << "and a new history starts";
        // Stops here if the session changed meanwhile, before a new key is provisioned.
        request.check();
    }
    if (!databaseExists || keyGone) key = co_await dependencies->keys->provisionNew(scope);

    std::shared_ptr<history::HistoryWorker> worker;
    SessionPtr session;
    // The failure is carried out of the try block because closing the worker has to be awaited,
    // which a catch block does not allow.
    std::exception_ptr failure;
    try {
        request.check();
        const history::OwnerScope owner(scope.environmentId(), scope.userId(), scope.deviceId());
        auto started = startWorker(key, owner, database, *dependencies);
        // The worker has its own copy once startWorker returns, so the key is wiped before the
        // wait and does not stay in memory during it. Wiping any earlier would hand over an empty
        // key.
        key.wipe();
        worker = co_await started;
        // The session may have changed while the worker started; the throw then leads to the close
        // below.
        request.check();
        session = std::make_shared<LocalHistorySession>(worker, access, request.isCurrent, request.canImport,
                                                        dependencies->encodeImport);
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers the paths that failed before the wipe above, such as a check that threw.
    key.wipe();
    if (failure) {
        // The worker is set only after its ready signal, so a start that failed has nothing to
        // close here. One that became ready without getting a session must be closed, or its
        // database would stay open without an owner.
        if (worker) {
            auto closing = closeWorker(worker);
            co_await closing;
        }
        std::rethrow_exception(failure);
    }
    co_return session;
}

// Finds or creates the installation id, then opens the database for the scope built from it. The
// session goes out through `result`, as the task itself returns nothing; leaving it empty means
// there is no history.
QCoro::Task<void> provision(std::shared_ptr<const Dependencies> dependencies, Request request,
                            QString supportDirectory, std::shared_ptr<SessionPtr> result) {
    request.check();
    std::optional<QString> installationId = co_await dependencies->installation->readExisting();
    request.check();
    if (!installationId) {
        // A retained open creates no installation: with an empty history folder it ends without a
        // session, and with histories present it fails, since their keys cannot be named.
        if (!request.authenticated) {
            const bool artifacts = co_await historyArtifactsExist(request, supportDirectory);
            if (artifacts) throw HistoryInstallationException(QStringLiteral("missing_existing_installation"));
            co_return;
        }
        // Histories exist but the key store no longer knows this installation, so none of their
        // keys can be found: they are set aside and a new installation starts.
        const bool orphaned = co_await historyArtifactsExist(request, supportDirectory);
        if (orphaned) {
            const QString folder = LocalHistoryFactory::historyFolder(supportDirectory);
            // Moves the whole folder in one step, so the databases of every scope go together and
            // the folder is empty for the check that follows.
            const QString aside = setAside(supportDirectory, {folder});
            if (aside.isEmpty()) throw HistoryInstallationException(QStringLiteral("missing_existing_installation"));
            qWarning().noquote() << "local history: the key store no longer knows this installation, so the histories in"
                                 << QDir::toNativeSeparators(folder) << "can never be read here again; they were set"
                                 << "aside, unchanged, in" << QDir::toNativeSeparators(aside)
                                 << "and a new history starts";
            request.check();
        }
        // Lets the installation store ask again whether histories exist. The lambda holds copies
        // of the request and directory, so it does not depend on this frame.
        std::function<QCoro::Task<bool>()> artifactsCheck = [request, supportDirectory] {
            return historyArtifactsExist(request, supportDirectory);
        };
        auto provisioning = dependencies->installation->provisionForNewHistory(std::move(artifactsCheck));
        installationId = co_await provisioning;
        request.check();
    }
    HistoryKeyScope scope(*installationId, request.environmentId, request.userId);
    LocalHistoryAccess access(std::move(scope), request.generation);
    *result = co_await openDatabase(dependencies, request, supportDirectory, std::move(access));
}

// Validates the request before the lock or the disk is touched, then runs provision under the lock
// and returns what it left in `result`.
QCoro::Task<SessionPtr> openHistory(std::shared_ptr<const Dependencies> dependencies, Request request) {
    request.check();
    HistoryKeyScope::validateComponent(request.environmentId);
    HistoryKeyScope::validateComponent(request.userId);
    // Generations count from 1, so a generation of 0 or below is refused.
    if (request.generation < 1) sessionFailure("invalid_session_generation");
    const QString supportDirectory = dependencies->supportDirectory();
    request.check();

    // Shared with the locked body, so a session made there can still be reached when the lock
    // fails afterwards.
    auto result = std::make_shared<SessionPtr>();
    std::exception_ptr failure;
    try {
        // provision takes its arguments by value, so its task stays valid even after this lambda
        // is gone.
        HistoryProvisioningLock::Action body = [dependencies, request, supportDirectory, result](HistoryLockContext) {
            return provision(dependencies, request, supportDirectory, result);
        };
        auto locked = HistoryProvisioningLock::run(supportDirectory, std::move(body), request.authenticated);
        co_await locked;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The open failed after the session was made (the lock could not be released): its
        // database stays with nobody, so it is closed here.
        if (*result) {
            auto closing = (*result)->close();
            try {
                co_await closing;
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
    co_return *result;
}

}  // namespace

// The dependencies are shared and constant: queued opens hold them too, so they outlive the
// factory if need be.
LocalHistoryFactory::LocalHistoryFactory(Dependencies dependencies)
    : _dependencies(std::make_shared<const Dependencies>(std::move(dependencies))) {}

// Both stores work over the same secret access, so keys and the installation id that names them
// live in one key store.
LocalHistoryFactory::Dependencies LocalHistoryFactory::platformDependencies() {
    const HistorySecretAccess access = HistorySecretAccess::over(HistorySecretAccess::platformStore());
    Dependencies dependencies;
    dependencies.keys = std::make_shared<HistoryKeyStore>(access);
    dependencies.installation = std::make_shared<HistoryInstallationStore>(access);
    // Runs at each open, not once, and creates the directory so that the lock and the history
    // folder have a place.
    dependencies.supportDirectory = [] {
        const QString directory = platform::FileLocations().applicationSupport();
        QDir().mkpath(directory);
        return directory;
    };
    return dependencies;
}

// Existing histories are found by this name alone; with another name they would be left behind
// unseen.
QString LocalHistoryFactory::historyFolder(const QString& supportDirectory) {
    return QDir(supportDirectory).filePath(QStringLiteral("trivalo_history_v1"));
}

// For scope id "abc" the file is "abc.db" in the history folder, so scopes with different ids do
// not share a database.
QString LocalHistoryFactory::databasePath(const QString& supportDirectory, const QString& scopeId) {
    return QDir(historyFolder(supportDirectory)).filePath(scopeId + QStringLiteral(".db"));
}

QCoro::Task<std::shared_ptr<LocalHistorySession>> LocalHistoryFactory::openAuthenticated(
    QString environmentId, std::function<bool()> canImport, std::function<bool()> isCurrent, std::int64_t generation,
    QString userId) {
    // Fields are filled by position, and the parameters above come in another order, so a change
    // to Request must be followed here.
    Request request{true, std::move(environmentId), std::move(userId), generation, std::move(isCurrent),
                    std::move(canImport)};
    auto dependencies = _dependencies;
    // Opens run one after another through the queue. The lambda captures copies and not `this`, so
    // a waiting open does not need the factory.
    auto queued = openQueue().enqueue([dependencies, request] { return openHistory(dependencies, request); });
    co_return co_await queued;
}

QCoro::Task<std::shared_ptr<LocalHistorySession>> LocalHistoryFactory::openRetained(QString environmentId,
                                                                                  std::function<bool()> isCurrent,
                                                                                  std::int64_t generation,
                                                                                  QString userId) {
    // The last, empty value is canImport, which makes check() ask isCurrent alone; the session
    // receives the same empty function.
    Request request{false, std::move(environmentId), std::move(userId), generation, std::move(isCurrent), {}};
    auto dependencies = _dependencies;
    auto queued = openQueue().enqueue([dependencies, request] { return openHistory(dependencies, request); });
    co_return co_await queued;
}

}  // namespace trivalo::conversations
