#pragma once

#include "device_identity_store.h"

namespace trivalo::host::win32 {

// The identity store's files on Windows: the local application data folder, files created new,
// flushed and moved with write-through, lock files opened without sharing, ids from the system's
// preferred random generator.
class Win32IdentityFiles final : public DeviceIdentityFiles {
public:
    std::filesystem::path defaultFolder() override;
    bool makeFolder(const std::filesystem::path& folder) override;
    std::optional<std::string> readOnce(const std::filesystem::path& file, std::size_t limit) override;
    bool writeNew(const std::filesystem::path& file, std::string_view bytes) override;
    bool move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override;
    Removal remove(const std::filesystem::path& file) override;
    std::unique_ptr<HeldLock> tryLock(const std::filesystem::path& file) override;
    bool randomBytes(std::span<uint8_t> bytes) override;
};

}  // namespace trivalo::host::win32
