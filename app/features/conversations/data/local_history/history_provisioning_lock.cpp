/*
 * Lets one run at a time work on a directory, first among the runs of this process and then
 * against other processes. run adds itself to a per-directory chain, waits for the run before it,
 * and calls runUnderFileLock, which can hold an exclusive file lock while the action runs. The
 * chain lives in an unguarded static map that holds just the newest run of each directory, so
 * calls and their resumptions belong on one thread.
 */
#include "features/conversations/data/local_history/history_provisioning_lock.h"

#include "core/async/completer.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trivalo::conversations {

namespace {

[[noreturn]] void fail(const char* code) { throw HistoryProvisioningLockException(QString::fromLatin1(code)); }

// The last run queued per lock key in this process. Kept for the whole process (never destroyed),
// so a run that ends during shutdown never reaches a destroyed map.
struct QueuedRun {
    std::shared_ptr<int> token;
    async::Future<void> finished;
};
std::map<QString, QueuedRun>& queuedRuns() {
    static auto* runs = new std::map<QString, QueuedRun>();
    return *runs;
}

void checkRoot(const QString& root) {
    struct stat info {};
    if (::stat(QFile::encodeName(root).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) fail("invalid_root");
        fail("lock_inspection_failed");
    }
    if (!S_ISDIR(info.st_mode)) fail("invalid_root");
}

// Resolving links and dots and lowering the case lets different spellings of one directory share a
// key, and so one queue.
QString lockKey(const QString& root) {
    checkRoot(root);
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(root).constData(), resolved) == nullptr) fail("invalid_root");
    return QFile::decodeName(resolved).toLower();
}

// The lock file's kind, without following a link: none when it is missing.
std::optional<bool> lockFileIsRegular(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        fail("lock_inspection_failed");
    }
    return S_ISREG(info.st_mode);
}

void requireRegularLockFile(const QString& path) {
    if (lockFileIsRegular(path) != std::optional<bool>(true)) fail("invalid_lock_file");
}

QCoro::Task<void> runUnderFileLock(QString root, HistoryProvisioningLock::Action action, bool mayCreateLockFile,
                                   HistoryLockContext context) {
    // Checked again because the run may have waited in the queue since lockKey looked.
    checkRoot(root);
    const QString path = HistoryProvisioningLock::lockFilePath(root);
    const std::optional<bool> regular = lockFileIsRegular(path);
    if (!regular && !mayCreateLockFile) {
        co_await action(context);
        co_return;
    }
    if (regular == std::optional<bool>(false)) fail("invalid_lock_file");

    // Close-on-exec: a child process must never inherit (and so keep) the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0) {
        if (errno == EWOULDBLOCK || errno == EAGAIN) fail("lock_busy");
        fail("lock_open_failed");
    }
    // Keeps the failure so that the lock and the descriptor are released first; it then takes
    // precedence over a failed release.
    std::exception_ptr failure;
    bool locked = false;
    try {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) fail("invalid_lock_file");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EAGAIN) fail("lock_busy");
            fail("lock_acquire_failed");
        }
        locked = true;
        // The directory and the file are looked at again under the lock, and the file once more
        // after the action, so an action that removes it makes the run fail.
        checkRoot(root);
        requireRegularLockFile(path);
        co_await action(context);
        requireRegularLockFile(path);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool unlocked = !locked || ::flock(fd, LOCK_UN) == 0;
    const bool closed = ::close(fd) == 0;
    if (failure) std::rethrow_exception(failure);
    if (!unlocked || !closed) fail("lock_release_failed");
}

}  // namespace

QString HistoryProvisioningLock::lockFilePath(const QString& root) {
    return QDir(root).filePath(QStringLiteral("trivalo_history_v1.provision.lock"));
}

QCoro::Task<void> HistoryProvisioningLock::run(QString root, Action action, bool mayCreateLockFile,
                                               HistoryLockContext context) {
    const QString key = lockKey(root);
    // Must come before queueing: a nested run would wait for the outer one, which cannot finish
    // until the nested one has.
    if (context.holds(key)) fail("lock_reentrant");

    auto& runs = queuedRuns();
    std::optional<async::Future<void>> previous;
    if (auto found = runs.find(key); found != runs.end()) previous = found->second.finished;
    async::Completer<void> mine;
    auto token = std::make_shared<int>(0);
    // There is no suspension between the lookup and this insert, so each run gets its own
    // predecessor: with A running, B waits for A, C waits for B, and the map holds C.
    runs.insert_or_assign(key, QueuedRun{token, mine.future()});

    std::exception_ptr failure;
    try {
        if (previous) {
            async::Future<void> before = *previous;
            co_await before;  // never fails: every run completes its signal
        }
        auto locked = runUnderFileLock(root, std::move(action), mayCreateLockFile, context.with(key));
        co_await locked;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after success and failure alike; otherwise the runs behind this one would wait
    // forever. The entry is erased only while it is still this run's, since a newer run may have
    // replaced it.
    mine.complete();
    if (auto found = runs.find(key); found != runs.end() && found->second.token == token) runs.erase(found);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace trivalo::conversations
