#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trivalo::host {

namespace notices {
class IdentityPrimitives;
}

// A lock file held open by this process; closing it (destruction) lets the next process in.
class HeldLock {
public:
    virtual ~HeldLock() = default;
};

// The file calls the identity store makes, one implementation per operating system. None waits
// for another process and none throws.
class DeviceIdentityFiles {
public:
    enum class Removal { Removed, Missing, Failed };

    virtual ~DeviceIdentityFiles() = default;

    // The store's folder of this installation: the user's data folder, "Trivalo",
    // "NotificationDevices" and the 64 hex digits of the program folder's digest. Empty when
    // any of it cannot be found.
    virtual std::filesystem::path defaultFolder() = 0;
    // Creates `folder` with every missing parent. The store's folders are readable by their
    // owner only, since the consent file names an account. True when it exists afterwards.
    virtual bool makeFolder(const std::filesystem::path& folder) = 0;
    // One read of at most `limit` bytes from an existing file; nothing when it cannot be opened
    // or read.
    virtual std::optional<std::string> readOnce(const std::filesystem::path& file, std::size_t limit) = 0;
    // Creates `file` as a new file (never opening an existing one), writes `bytes` in one call
    // and flushes them to disk. On any failure after creating it, it is deleted again.
    virtual bool writeNew(const std::filesystem::path& file, std::string_view bytes) = 0;
    // Moves `from` onto `to`, durably. Without `replace` it fails when `to` exists, so the
    // first writer of a file wins.
    virtual bool move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) = 0;
    virtual Removal remove(const std::filesystem::path& file) = 0;
    // Opens or creates `file` for this process alone; null at once when another holds it.
    virtual std::unique_ptr<HeldLock> tryLock(const std::filesystem::path& file) = 0;
    // Fills `bytes` from the system's secure random generator.
    virtual bool randomBytes(std::span<uint8_t> bytes) = 0;
};

// The installation id (a random version-4 UUID the push device registers under) and the
// consent record (the account that allowed push notices), kept in two small files that every
// process of one installation shares. The creation of the id is race-free between processes;
// one process at a time owns the consent record. Used on one thread only.
class DeviceIdentityStore {
public:
    // An empty `folder` is computed at first need (DeviceIdentityFiles::defaultFolder).
    explicit DeviceIdentityStore(std::unique_ptr<DeviceIdentityFiles> files, std::filesystem::path folder = {});
    ~DeviceIdentityStore();

    DeviceIdentityStore(const DeviceIdentityStore&) = delete;
    DeviceIdentityStore& operator=(const DeviceIdentityStore&) = delete;

    // Computes the folder if needed and creates it; true when it exists afterwards.
    bool ensureFolder();
    // True when this store owns the consent record; takes "owner.lock" if needed and keeps it
    // for the store's life. A failed attempt is retried on the next call.
    bool acquireOwner();
    // The installation id, made on first use; empty when it can be neither read nor made.
    std::string installationId();
    // The consenting account; empty without the owner lock (never taken here) or a readable,
    // valid record.
    std::string consent();
    // Stores `accountId` (24 lower-case hex digits), or deletes the record when it is empty.
    // False without the owner lock, for any other text, or when the files fail.
    bool writeConsent(const std::string& accountId);

    const std::filesystem::path& folder() const { return _folder; }

private:
    std::string readSmall(const char* name);
    bool writeAtomically(const std::filesystem::path& target, std::string_view bytes, bool replace);
    std::string newUuid();

    std::unique_ptr<DeviceIdentityFiles> _files;
    std::filesystem::path _folder;
    std::unique_ptr<HeldLock> _ownerLock;
};

// 36 characters: lower-case hex in 8-4-4-4-12 groups, "4" at 14 and one of 8, 9, a, b at 19.
bool isInstallationId(std::string_view text);
// 24 lower-case hexadecimal characters.
bool isConsentAccountId(std::string_view text);
// The version-4 UUID text of 16 random bytes (version and variant bits set here).
std::string uuidV4Text(std::span<const uint8_t, 16> bytes);

// The 64 lower-case hex digits naming the store's folder: the SHA-256 of the program's folder,
// each UTF-16 unit lower-cased on its own, as UTF-16LE without a terminator. Another copy of the
// program gets another store; the same folder written in another letter case the same one.
// Empty on failure.
std::string programFolderDigest(std::u16string_view programFolder, notices::IdentityPrimitives& system);

// Files of this size or more read as missing.
inline constexpr std::size_t kSmallFileLimit = 80;

}  // namespace trivalo::host
