#include "win32_identity_files.h"

#include "system_identity_primitives.h"
#include "utf16.h"

#include <windows.h>

#include <bcrypt.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <wctype.h>

#include <climits>
#include <system_error>
#include <vector>

namespace trivalo::host::win32 {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kMaxModulePath = 32767;

// The store's folder name lower-cases unit by unit as the C runtime does, so that a copy of the
// program finds the same store however its folder's name is written.
class UnitLowerCase final : public notices::IdentityPrimitives {
public:
    std::optional<std::u16string> lowerCase(std::u16string_view text) override {
        std::u16string lowered(text);
        for (char16_t& unit : lowered) unit = static_cast<char16_t>(towlower(static_cast<wint_t>(unit)));
        return lowered;
    }
    std::optional<std::array<uint8_t, 32>> sha256(std::span<const uint8_t> bytes) override {
        return _system.sha256(bytes);
    }

private:
    SystemIdentityPrimitives _system;
};

class HandleLock final : public HeldLock {
public:
    explicit HandleLock(HANDLE handle) : _handle(handle) {}
    ~HandleLock() override { CloseHandle(_handle); }

private:
    HANDLE _handle;
};

std::u16string programFolder() {
    std::vector<wchar_t> name(kMaxModulePath + 1);
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length > kMaxModulePath) return {};
    std::wstring_view path(name.data(), length);
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring_view::npos || separator == 0) return {};
    return utf16FromWide(path.substr(0, separator));
}

fs::path localAppData() {
    PWSTR path = nullptr;
    fs::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr) {
        folder = fs::path(path);
    }
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

fs::path Win32IdentityFiles::defaultFolder() {
    const std::u16string program = programFolder();
    if (program.empty()) return {};
    UnitLowerCase system;
    const std::string digest = programFolderDigest(program, system);
    const fs::path data = localAppData();
    if (digest.empty() || data.empty()) return {};
    return data / L"Trivalo" / L"NotificationDevices" / wideFromUtf8(digest);
}

bool Win32IdentityFiles::makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return !error && fs::is_directory(folder, error);
}

std::optional<std::string> Win32IdentityFiles::readOnce(const fs::path& file, std::size_t limit) {
    if (limit > MAXDWORD) return std::nullopt;
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content(limit, '\0');
    DWORD read = 0;
    const BOOL done = ReadFile(handle, content.data(), static_cast<DWORD>(limit), &read, nullptr);
    CloseHandle(handle);
    if (!done) return std::nullopt;
    content.resize(read);
    return content;
}

bool Win32IdentityFiles::writeNew(const fs::path& file, std::string_view bytes) {
    if (bytes.size() > MAXDWORD) return false;
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool done = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                      written == bytes.size() && FlushFileBuffers(handle);
    CloseHandle(handle);
    if (!done) DeleteFileW(file.c_str());
    return done;
}

bool Win32IdentityFiles::move(const fs::path& from, const fs::path& to, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE;
}

DeviceIdentityFiles::Removal Win32IdentityFiles::remove(const fs::path& file) {
    if (DeleteFileW(file.c_str())) return Removal::Removed;
    return GetLastError() == ERROR_FILE_NOT_FOUND ? Removal::Missing : Removal::Failed;
}

std::unique_ptr<HeldLock> Win32IdentityFiles::tryLock(const fs::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<HandleLock>(handle);
}

bool Win32IdentityFiles::randomBytes(std::span<uint8_t> bytes) {
    if (bytes.size() > ULONG_MAX) return false;
    return BCRYPT_SUCCESS(
        BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace trivalo::host::win32
