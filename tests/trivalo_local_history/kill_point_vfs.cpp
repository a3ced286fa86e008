// The counting file layer of the kill tests' child processes.
#include "kill_point_vfs.h"

#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace trivalo::history::testing {

namespace {

std::int64_t operations = 0;
// The counter starts at 0 and only goes up, so -1 never matches and the process runs to its end.
std::int64_t killPoint = -1;
bool counting = true;
sqlite3_vfs* realVfs = nullptr;
// SQLite keeps the pointer it is given at registration, so this must live as long as the process.
sqlite3_vfs countingVfs;

void step() {
    if (!counting) return;
    // Compares the old count and then adds one. With a kill point of 2, operations 0 and 1 go
    // through and the process dies before the third is carried out. SIGKILL cannot be caught, so
    // no destructor or cleanup handler runs.
    if (operations++ == killPoint) ::kill(::getpid(), SIGKILL);
}

// base must stay first, because SQLite holds a sqlite3_file pointer that realOf casts back to this
// type. The real file's own structure lies directly behind this one in the same block.
struct CountingFile {
    sqlite3_file base;
    sqlite3_io_methods methods;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<CountingFile*>(file)->real; }

int fileClose(sqlite3_file* file) {
    step();
    return realOf(file)->pMethods->xClose(realOf(file));
}
// Reads are not counted: they leave the file as it was, so dying before one adds no new state on
// disk to test.
int fileRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    return realOf(file)->pMethods->xRead(realOf(file), data, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    step();
    return realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    step();
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
int fileSync(sqlite3_file* file, int flags) {
    step();
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) { return realOf(file)->pMethods->xFileSize(realOf(file), size); }
int fileLock(sqlite3_file* file, int level) { return realOf(file)->pMethods->xLock(realOf(file), level); }
int fileUnlock(sqlite3_file* file, int level) { return realOf(file)->pMethods->xUnlock(realOf(file), level); }
int fileCheckReservedLock(sqlite3_file* file, int* out) {
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}
int fileControl(sqlite3_file* file, int op, void* arg) {
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}
int fileSectorSize(sqlite3_file* file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); }
int fileDeviceCharacteristics(sqlite3_file* file) {
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}
// Like the locks, the shared-memory calls are forwarded without being counted.
int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, out);
}
int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); }
int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* data) {
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, data);
}

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    step();
    auto* counting = reinterpret_cast<CountingFile*>(file);
    // Points just past this structure, into the extra room that installKillPointVfs requested
    // through szOsFile.
    counting->real = reinterpret_cast<sqlite3_file*>(counting + 1);
    const int rc = realVfs->xOpen(realVfs, name, counting->real, flags, outFlags);
    // A null method table tells SQLite that there is nothing to close. It must be passed on, since
    // SQLite calls xClose even after a failed open whenever the table is set.
    if (!counting->real->pMethods) {
        file->pMethods = nullptr;
        return rc;
    }
    sqlite3_io_methods& m = counting->methods;
    std::memset(&m, 0, sizeof m);
    // Takes the real file's version, so SQLite does not call newer methods, such as shared memory
    // or fetch, that the real table lacks.
    m.iVersion = counting->real->pMethods->iVersion;
    m.xClose = fileClose;
    m.xRead = fileRead;
    m.xWrite = fileWrite;
    m.xTruncate = fileTruncate;
    m.xSync = fileSync;
    m.xFileSize = fileSize;
    m.xLock = fileLock;
    m.xUnlock = fileUnlock;
    m.xCheckReservedLock = fileCheckReservedLock;
    m.xFileControl = fileControl;
    m.xSectorSize = fileSectorSize;
    m.xDeviceCharacteristics = fileDeviceCharacteristics;
    m.xShmMap = fileShmMap;
    m.xShmLock = fileShmLock;
    m.xShmBarrier = fileShmBarrier;
    m.xShmUnmap = fileShmUnmap;
    m.xFetch = fileFetch;
    m.xUnfetch = fileUnfetch;
    file->pMethods = &m;
    return rc;
}

// Counted because in SQLite's rollback mode deleting the journal can be the very step that commits
// a transaction.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
    step();
    return realVfs->xDelete(realVfs, name, syncDirectory);
}

}  // namespace

// Call this once, before any database is opened. A second call would find this layer as the
// default and make it forward to itself.
bool installKillPointVfs(std::int64_t point) {
    killPoint = point;
    realVfs = sqlite3_vfs_find(nullptr);
    // Copying the default layer keeps its other functions and settings; only the name, the size,
    // open and delete are replaced.
    countingVfs = *realVfs;
    countingVfs.zName = "counting";
    countingVfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + realVfs->szOsFile;
    countingVfs.xOpen = vfsOpen;
    countingVfs.xDelete = vfsDelete;
    // The 1 makes this layer the default, so connections that name no file layer go through it.
    return sqlite3_vfs_register(&countingVfs, 1) == SQLITE_OK;
}

// While off, operations are neither added nor able to trigger the kill; the count goes on from
// where it stood when turned on again.
void countFileOperations(bool on) { counting = on; }

// After a full run that counted n operations, the kill points 0 to n - 1 each fall on one of them.
std::int64_t countedFileOperations() { return operations; }

}  // namespace trivalo::history::testing
