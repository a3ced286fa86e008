/*
 * Creates uniquely named private note files and removes stale ones from the same folder.
 * newNotePath builds the name and throws when any step fails, while sweepNotes works quietly and
 * skips what it cannot read. The two are tied by the name format: isNoteFileName must accept what
 * newNotePath produces, or old notes would never be swept.
 */
#include "notes_folder.h"

#include "error.h"

#include <array>
#include <cstdio>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace trivalo::host::voice {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "voice-{";
constexpr std::string_view kSuffix = "}.m4a";
constexpr std::size_t kNameLength = 48;
// Indexes into the whole file name, not the GUID. The prefix takes 7 characters and the first
// group 8, so the first dash is at 15, and each group of 4 moves the next one on by 5. The total
// is 7 + 36 + 5 = 48, which is kNameLength.
constexpr std::array<std::size_t, 4> kDashes = {15, 20, 25, 30};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A random (version 4) GUID in registry form: upper case, braces, 8-4-4-4-12.
std::string newGuid() {
    std::random_device device;
    std::array<uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    // Sets the version and variant bits and keeps the other random bits: 0xAB becomes 0x4B here,
    // and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::array<char, 3> hex{};
        std::snprintf(hex.data(), hex.size(), "%02X", bytes[i]);
        text += hex.data();
    }
    return text + "}";
}

// Creates the file, failing when it exists, so nothing else's file is ever taken over; only its
// owner may read it, as the note is the user's voice.
bool createPrivateFile(const fs::path& path) {
#ifdef _WIN32
    if (fs::exists(path)) return false;
    std::ofstream file(path, std::ios::binary);
    return file.good();
#else
    // O_EXCL makes the existence check and the creation one step, and also refuses a symbolic link
    // of that name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#endif
}

std::string nameOf(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    return {reinterpret_cast<const char*>(name.data()), name.size()};
}

}  // namespace

bool isNoteFileName(std::string_view name) {
    if (name.size() != kNameLength || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    for (std::size_t i = kPrefix.size(); i < kNameLength - kSuffix.size(); ++i) {
        const bool dash = i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3];
        if (dash ? name[i] != '-' : !isHexDigit(name[i])) return false;
    }
    return true;
}

fs::path newNotePath(const fs::path& folder) {
    std::error_code error;
    // This error is not examined, because the status call below overwrites it and decides: a
    // folder that could not be created shows up there as missing.
    fs::create_directories(folder, error);
    // A link in place of the folder is refused, not followed.
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error || status.type() != fs::file_type::directory) throw Error("recording_failed");
    // Replacing the permissions also narrows a folder that existed before with wider ones.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) throw Error("recording_failed");

    const fs::path path = folder / ("voice-" + newGuid() + ".m4a");
    if (!createPrivateFile(path)) throw Error("recording_failed");
    return path;
}

void sweepNotes(const fs::path& folder, const Clock& clock) {
    std::error_code error;
    fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    const auto now = clock.wallNow();
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) return;
        const fs::path path = entries->path();
        if (!isNoteFileName(nameOf(path))) continue;
        std::error_code entryError;
        // symlink_status looks at the entry itself, so a link named like a note is not a regular
        // file and stays.
        if (fs::symlink_status(path, entryError).type() != fs::file_type::regular || entryError) continue;
        const fs::file_time_type written = fs::last_write_time(path, entryError);
        if (entryError) continue;
        // File times count from a different epoch than the wall clock, hence the conversion. A
        // note exactly 24 hours old stays, as does one dated in the future, whose age is negative.
        if (now - std::chrono::file_clock::to_sys(written) > kStaleNoteAge) fs::remove(path, entryError);
    }
}

}  // namespace trivalo::host::voice
