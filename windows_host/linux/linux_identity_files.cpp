#include "linux_identity_files.h"

#include "qt_identity_primitives.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace trivalo::host {

namespace {

namespace fs = std::filesystem;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }
    // Closes now, reporting whether the close itself failed (a late write error shows here).
    bool close() {
        const int fd = std::exchange(_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int _fd;
};

// The lock goes with its open file: closing it is what lets another process take it.
class FlockHeld final : public HeldLock {
public:
    explicit FlockHeld(int fd) : _fd(fd) {}

private:
    FileDescriptor _fd;
};

// A rename only lasts a crash once the folder that lists it is on disk.
bool syncFolderOf(const fs::path& file) {
    const FileDescriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && ::fsync(folder.get()) == 0;
}

bool moveWithoutReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails just as well when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The store's own folders hold the consenting account: nobody but their owner reads them.
bool makePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if ((status.st_mode & 0077) != 0 && status.st_uid == ::geteuid()) return ::chmod(folder.c_str(), 0700) == 0;
    return true;
}

}  // namespace

fs::path LinuxIdentityFiles::defaultFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.parent_path().empty()) return {};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    QtIdentityPrimitives system;
    const std::string digest = programFolderDigest(QString::fromStdString(program.parent_path().string()).toStdU16String(), system);
    if (digest.empty()) return {};
    return fs::path(data.toStdString()) / "Trivalo" / "NotificationDevices" / digest;
}

bool LinuxIdentityFiles::makeFolder(const fs::path& folder) {
    // Only the last two components are the store's own; the data folder above them is the user's.
    const fs::path devices = folder.parent_path();
    std::error_code error;
    if (!devices.parent_path().empty()) fs::create_directories(devices.parent_path(), error);
    if (error) return false;
    return makePrivateFolder(devices) && makePrivateFolder(folder);
}

std::optional<std::string> LinuxIdentityFiles::readOnce(const fs::path& file, std::size_t limit) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return std::nullopt;
    std::string content(limit, '\0');
    const ssize_t count = ::read(fd.get(), content.data(), limit);
    if (count < 0) return std::nullopt;
    content.resize(static_cast<std::size_t>(count));
    return content;
}

bool LinuxIdentityFiles::writeNew(const fs::path& file, std::string_view bytes) {
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    const bool done = written == static_cast<ssize_t>(bytes.size()) && ::fsync(fd.get()) == 0 && fd.close();
    if (!done) {
        fd.close();
        ::unlink(file.c_str());
    }
    return done;
}

bool LinuxIdentityFiles::move(const fs::path& from, const fs::path& to, bool replace) {
    const bool moved = replace ? ::rename(from.c_str(), to.c_str()) == 0 : moveWithoutReplace(from, to);
    return moved && syncFolderOf(to);
}

DeviceIdentityFiles::Removal LinuxIdentityFiles::remove(const fs::path& file) {
    if (::unlink(file.c_str()) == 0) {
        // Gone either way; the sync only makes a crash keep it gone.
        syncFolderOf(file);
        return Removal::Removed;
    }
    return errno == ENOENT ? Removal::Missing : Removal::Failed;
}

std::unique_ptr<HeldLock> LinuxIdentityFiles::tryLock(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    // Per open file: a second store in this same process is kept out as another process is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FlockHeld>(fd);
}

bool LinuxIdentityFiles::randomBytes(std::span<uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace trivalo::host
