/*
 * Keeps a private folder of pictures open by descriptor and lists, creates and removes files
 * relative to it. open must succeed first; until then files returns an empty list, create returns
 * false and remove does nothing. The names given to create and remove must be single path
 * components, so they cannot lead out of the folder.
 */
#include "toast_avatar_folder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trivalo::host {
namespace {

// A single path component: no separator, not empty, not "." or "..".
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

ToastAvatarFolder::~ToastAvatarFolder() {
    if (_fd >= 0) ::close(_fd);
}

bool ToastAvatarFolder::open(const std::string& runtimeDir, const std::string& identity) {
    // A second call keeps the folder already open and ignores its arguments.
    if (_fd >= 0) return true;
    if (runtimeDir.empty() || runtimeDir.front() != '/' || !isPlainName(identity + ".avatars")) return false;
    std::string path = runtimeDir;
    if (path.back() != '/') path += '/';
    path += identity + ".avatars";
    // An existing entry is accepted here and judged by the checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // O_NOFOLLOW refuses a link in place of the folder; the checks then read what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    // The mode must match exactly: 0750 is refused, and so is 01700.
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 07777) != 0700) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    _path = std::move(path);
    return true;
}

std::vector<std::string> ToastAvatarFolder::files() const {
    std::vector<std::string> names;
    if (_fd < 0) return names;
    // closedir also closes the descriptor given to fdopendir, so the listing gets its own and _fd
    // stays open. Reopening "." also starts each listing at the first entry, whereas a duplicate
    // would share its read position with _fd.
    const int listing = ::openat(_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat status {};
        // Links are examined as links, not followed, so they are left out of the list.
        if (isPlainName(name) && ::fstatat(_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

bool ToastAvatarFolder::create(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    if (_fd < 0 || !isPlainName(name)) return false;
    const int fd = ::openat(_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t written = 0;
    // A write may take only part of the data: if 4096 of 10000 bytes go through, the next round
    // continues at offset 4096. An empty picture skips the loop and leaves an empty file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += std::size_t(n);
    }
    // The result of close counts too, since some file systems report a failed write only then.
    const bool closed = ::close(fd) == 0;
    if (written == bytes.size() && closed) return true;
    ::unlinkat(_fd, name.c_str(), 0);
    return false;
}

void ToastAvatarFolder::remove(const std::string& name) const {
    if (_fd >= 0 && isPlainName(name)) ::unlinkat(_fd, name.c_str(), 0);
}

}  // namespace trivalo::host
